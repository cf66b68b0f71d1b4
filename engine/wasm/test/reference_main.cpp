// Native reference for the WebAssembly identity tests, run with the same engine code the
// module runs: with no argument it deflates standard input to standard output; with
// "package" it opens standard input as a package and writes its export (or, failing, the
// message, with exit code 2).
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "package/deflate.h"
#include "package/package.h"

int main(int argc, char** argv) {
  std::vector<std::uint8_t> input;
  for (int c; (c = std::getchar()) != EOF;) input.push_back(static_cast<std::uint8_t>(c));
  if (argc > 1 && std::strcmp(argv[1], "package") == 0) {
    auto pkg = docx::Package::open(input, docx::PackageLimits{});
    auto out = pkg ? pkg->export_bytes() : docx::Result<docx::Bytes>(pkg.error());
    if (!out) {
      std::fwrite(out.message().data(), 1, out.message().size(), stdout);
      return 2;
    }
    return std::fwrite(out->data(), 1, out->size(), stdout) == out->size() ? 0 : 1;
  }
  const auto out = docx::deflate_raw(input);
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
