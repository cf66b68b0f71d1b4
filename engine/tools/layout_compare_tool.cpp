// The display list of a .docx laid out with the advances of the installed fonts (picked
// by fontconfig), for comparing our pages with another renderer's:
//   layout_compare_tool FILE|-            page display list JSON on standard output
//   layout_compare_tool font FAMILY       the font file used for FAMILY (regular, bold)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "session/docx_session.h"
#include "tools/layout_compare_fonts.h"

namespace {

int usage() {
  std::cerr << "usage: layout_compare_tool FILE|- | font FAMILY\n";
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  docx::tools::FontFileMeasurer measurer;
  if (args.size() == 2 && args[0] == "font") {
    std::cout << measurer.font_file(args[1], false, false) << "\n" << measurer.font_file(args[1], true, false) << "\n";
    return 0;
  }
  if (args.size() != 1) return usage();
  std::vector<std::uint8_t> input;
  if (args[0] == "-") {
    std::cin >> std::noskipws;
    input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream file(args[0], std::ios::binary);
    if (!file) {
      std::cerr << args[0] << ": cannot read\n";
      return 1;
    }
    input.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  auto session = docx::DocxSession::open(input);
  if (!session.ok()) {
    std::cerr << session.message() << "\n";
    return 2;
  }
  docx::layout::CanvasLayoutRequest request;
  request.measurer = &measurer;
  auto json = session.value()->canvas_layout_json(request);
  if (!json.ok()) {
    std::cerr << json.message() << "\n";
    return 2;
  }
  std::cout << json.value();
  return 0;
}
