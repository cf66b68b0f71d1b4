// Command-line access to the engine's session operations, with the same code the page's
// module runs, so results can be compared byte for byte.
//
//   docx_session_tool sample                 the built-in sample document (.docx bytes)
//   docx_session_tool blank [SIZE]           a blank document: a4 (default), letter, legal
//   docx_session_tool COMMAND FILE           FILE is a .docx path, or - for standard input
//     export      the package written back (.docx bytes)
//     text        plain text
//     stats       statistics JSON
//     elements    document elements JSON
//     paragraphs  body paragraphs JSON
//     tables      tables JSON
//     header-footer  header and footer paragraphs JSON
//     images      picture list JSON
//     layout      page display list JSON (text widths estimated)
//
// Exit codes: 0 success, 2 the engine refused (message on standard error), 64 bad usage.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "session/docx_session.h"
#include "session/sample_documents.h"

namespace {

constexpr int kRefused = 2;
constexpr int kUsage = 64;

int usage() {
  std::cerr << "usage: docx_session_tool sample | blank [SIZE] |\n"
               "       {export|text|stats|elements|paragraphs|tables|header-footer|images|layout} FILE|-\n";
  return kUsage;
}

int refused(std::string_view message) {
  std::cerr << message << '\n';
  return kRefused;
}

int write_bytes(const docx::Bytes& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}

std::optional<docx::Bytes> read_input(const std::string& path) {
  if (path == "-") {
    std::cin >> std::noskipws;
    return docx::Bytes(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return docx::Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

using Query = docx::Result<std::string> (docx::DocxSession::*)();

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "sample" && argc == 2) {
    auto bytes = docx::build_sample_docx();
    return bytes ? write_bytes(*bytes) : refused(bytes.message());
  }
  if (command == "blank" && argc <= 3) {
    auto bytes = docx::build_blank_docx(argc == 3 ? std::optional<std::string_view>(argv[2]) : std::nullopt);
    return bytes ? write_bytes(*bytes) : refused(bytes.message());
  }
  static const std::map<std::string, Query, std::less<>> queries = {
      {"text", &docx::DocxSession::raw_text},
      {"stats", &docx::DocxSession::stats_json},
      {"elements", &docx::DocxSession::document_elements_json},
      {"paragraphs", &docx::DocxSession::paragraphs_json},
      {"tables", &docx::DocxSession::tables_json},
      {"header-footer", &docx::DocxSession::header_footer_paragraphs_json},
      {"images", &docx::DocxSession::image_list_json},
  };
  const auto query = queries.find(command);
  const bool known = command == "export" || command == "layout" || query != queries.end();
  if (argc != 3 || !known) return usage();

  const auto input = read_input(argv[2]);
  if (!input) return refused("cannot read " + std::string(argv[2]));
  auto session = docx::DocxSession::open(*input);
  if (!session) return refused(session.message());
  if (command == "export") {
    auto bytes = (*session)->export_bytes();
    return bytes ? write_bytes(*bytes) : refused(bytes.message());
  }
  auto result = command == "layout" ? (*session)->canvas_layout_json(docx::layout::CanvasLayoutRequest{})
                                    : ((**session).*(query->second))();
  if (!result) return refused(result.message());
  std::cout << *result;
  return std::cout.good() ? 0 : 1;
}
