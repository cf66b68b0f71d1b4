// The desktop application's entry: everything happens in the shell's run.
#include "app.h"

int main() { shell::run({}); }
