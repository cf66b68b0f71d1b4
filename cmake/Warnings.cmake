# Warnings are errors for our own code only; third-party sources get their defaults.
option(QUILLORY_WERROR "Treat warnings in our code as errors" ON)
add_library(quillory_warnings INTERFACE)
target_compile_options(quillory_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wconversion -Wno-sign-conversion
  $<$<BOOL:${QUILLORY_WERROR}>:-Werror>)

# Floating point must give the same results natively and in WebAssembly.
add_compile_options(-ffp-contract=off)
