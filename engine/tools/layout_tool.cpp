// Layout on the command line, the native side of the WebAssembly identity test and the
// document source of the layout benchmark script:
//   layout_tool generate SEED PAGES        a generated .docx on standard output
//   layout_tool layout MEASURER [MARK]     the display list of the .docx on standard input
// MEASURER is "estimate" (no callback) or "half-em" (every character half the size wide,
// the same function the identity test gives the module).
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/layout_documents.h"
#include "layout/code_points.h"
#include "session/docx_session.h"

namespace {

class HalfEm : public docx::layout::TextMeasurer {
 public:
  std::optional<double> measure(std::string_view text, std::string_view, double size_px, bool, bool) override {
    return static_cast<double>(docx::layout::code_point_count(text)) * size_px * 0.5;
  }
};

int usage() {
  std::cerr << "usage: layout_tool generate SEED PAGES | layout estimate|half-em [WATERMARK]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "generate") {
    auto bytes = docx::bench::generated_docx(static_cast<unsigned>(std::stoul(args[1])), std::stoi(args[2]));
    if (!bytes.ok()) {
      std::cerr << bytes.message() << "\n";
      return 1;
    }
    std::fwrite(bytes.value().data(), 1, bytes.value().size(), stdout);
    return 0;
  }
  if ((args.size() == 2 || args.size() == 3) && args[0] == "layout" && (args[1] == "estimate" || args[1] == "half-em")) {
    const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    auto session = docx::DocxSession::open(input);
    if (!session.ok()) {
      std::cerr << session.message() << "\n";
      return 1;
    }
    HalfEm half_em;
    docx::layout::CanvasLayoutRequest request;
    if (args[1] == "half-em") request.measurer = &half_em;
    if (args.size() == 3) {
      request.watermark_text = args[2];
      request.watermark_opacity = 0.5;
    }
    auto json = session.value()->canvas_layout_json(request);
    if (!json.ok()) {
      std::cerr << json.message() << "\n";
      return 1;
    }
    std::cout << json.value();
    return 0;
  }
  return usage();
}
