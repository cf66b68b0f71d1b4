// The page's entry points into the engine. Every export is extern "C", takes and returns
// plain numbers and pointers, and never lets a C++ exception cross the boundary.
#include <cstdlib>

extern "C" {
// malloc and free are exported by the link flags; the session exports live beside them.
}
