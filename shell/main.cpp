// The desktop application's entry: everything happens in the shell's run.
#include "app_areas.h"

int main() { shell::run(shell::application_options()); }
