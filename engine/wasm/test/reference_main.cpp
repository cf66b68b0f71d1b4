// Native reference for the WebAssembly identity tests: deflates standard input to
// standard output with the same engine code the module runs.
#include <cstdio>
#include <iterator>
#include <vector>

#include "package/deflate.h"

int main() {
  std::vector<std::uint8_t> input;
  for (int c; (c = std::getchar()) != EOF;) input.push_back(static_cast<std::uint8_t>(c));
  const auto out = docx::deflate_raw(input);
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
