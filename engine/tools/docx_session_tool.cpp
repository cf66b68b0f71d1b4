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
//   docx_session_tool apply FILE SCRIPT      runs SCRIPT's editing calls on FILE and prints
//     {"results":[…],"docx":"<base64 of the edited package>"}; SCRIPT is a JSON list of
//     calls ["insert_paragraphs", 0, 0, "[…]", null], pictures as base64 texts; each result
//     is the call's text ("true" or "null" for calls without one) or "error: " + message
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

#include "edit/image_edits.h"
#include "edit/logical_sections.h"
#include "edit/new_paragraphs.h"
#include "edit/page_background.h"
#include "edit/paragraph_ranges.h"
#include "edit/picture_data.h"
#include "edit/picture_insert.h"
#include "edit/table_edits.h"
#include "edit/table_insert.h"
#include "json/json_reader.h"
#include "json/json_writer.h"
#include "model/document_info.h"
#include "session/docx_session.h"
#include "session/sample_documents.h"

namespace {

constexpr int kRefused = 2;
constexpr int kUsage = 64;

int usage() {
  std::cerr << "usage: docx_session_tool sample | blank [SIZE] |\n"
               "       {export|text|stats|elements|paragraphs|tables|header-footer|images|layout} FILE|- |\n"
               "       apply FILE|- SCRIPT\n";
  return kUsage;
}

int refused(std::string_view message) {
  std::cerr << message << '\n';
  return kRefused;
}

// A short write returns 1, a code apart from the refused and usage ones. Document bytes go out
// through stdio and JSON through std::cout; no single run mixes the two on standard output.
int write_bytes(const docx::Bytes& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}

// Gives nothing only when a named file cannot be opened. An empty input gives empty bytes, left
// for the later open or parse to judge. Buffer iterators read raw characters, so whitespace bytes
// are kept.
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

// The arguments of one scripted call, read by position.
class ScriptArgs {
 public:
  // Keeps a reference, so the parsed script must outlive this object. Index 0 holds the call's
  // name, and arguments count from 1.
  explicit ScriptArgs(const docx::json::JsonValue::Array& list) : list_(list) {}
  // A missing argument, or one that is not an integer, reads as 0. Where 0 must differ from
  // absent, run_call asks is_null first.
  std::uint32_t whole(std::size_t i) const {
    return i < list_.size() && list_[i].kind() == docx::json::JsonValue::Kind::integer
               ? static_cast<std::uint32_t>(list_[i].as_int64())
               : 0u;
  }
  // Nothing for a missing, null or non-string argument. Callers add value_or("") where the edit
  // takes a plain text and pass the optional on where absence has its own meaning.
  std::optional<std::string> text(std::size_t i) const {
    if (i >= list_.size() || list_[i].kind() != docx::json::JsonValue::Kind::string) return std::nullopt;
    return list_[i].as_string();
  }
  // Positions past the end count as null, so a script can leave off trailing optional arguments.
  bool is_null(std::size_t i) const { return i >= list_.size() || list_[i].is_null(); }
  bool flag(std::size_t i) const {
    return i < list_.size() && list_[i].kind() == docx::json::JsonValue::Kind::boolean && list_[i].as_bool();
  }

 private:
  const docx::json::JsonValue::Array& list_;
};

// Matches the name to an engine function and picks its arguments by position. Edits work directly
// on the session's package, and some also take its model, so their changes are there for the next
// call. Success comes back as text and failure as an error value.
docx::Result<std::string> run_call(docx::DocxSession& s, std::string_view name, const ScriptArgs& a) {
  namespace edit = docx::edit;
  auto& package = s.package();
  auto& models = s.model();
  // For edits that return only a status: an error passes through, and success becomes the fixed
  // text, "true" for add_table and "null" for the others.
  const auto done = [](const docx::Status& status, std::string text) -> docx::Result<std::string> {
    if (!status) return status.error();
    return text;
  };
  if (name == "insert_paragraphs") {
    return edit::insert_paragraphs(package, models, a.whole(1), a.whole(2), a.text(3).value_or(""), a.text(4));
  }
  if (name == "replace_paragraphs") {
    return edit::replace_paragraphs(package, models, a.whole(1), a.whole(2), a.text(3).value_or(""), a.text(4));
  }
  if (name == "insert_table") {
    return edit::insert_table(package, models, a.whole(1), a.whole(2), a.text(3).value_or(""), a.text(4));
  }
  if (name == "add_table") return done(edit::add_table(package, a.whole(1), a.whole(2), a.text(3).value_or("")), "true");
  if (name == "insert_image") {
    // When decoding fails the edit gets empty bytes, so any complaint comes from insert_image and
    // not from the decoder.
    const docx::Bytes picture = edit::decode_base64(a.text(3).value_or("")).value_or(docx::Bytes());
    return edit::insert_image(package, models, a.whole(1), a.whole(2), picture, a.text(4).value_or(""), a.text(5));
  }
  if (name == "sections_json") return edit::sections_json(package);
  if (name == "define_section") {
    // The view passed to define_section points into this string, so it is held in a local that
    // lives through the call.
    const std::optional<std::string> title = a.text(4);
    return edit::define_section(package, a.text(1).value_or(""), a.whole(2), a.whole(3),
                                title ? std::optional<std::string_view>(*title) : std::nullopt, a.flag(5), a.text(6));
  }
  if (name == "replace_section") {
    return edit::replace_section(package, models, a.text(1).value_or(""), a.text(2).value_or(""), a.flag(3), a.text(4));
  }
  if (name == "unwrap_section") return done(edit::unwrap_section(package, a.text(1).value_or(""), a.text(2)), "null");
  if (name == "tables_json") return edit::table_directory_json(package, models);
  if (name == "set_table_cell") {
    return done(edit::set_table_cell(package, models, a.whole(1), a.whole(2), a.whole(3), a.text(4).value_or(""), a.text(5)),
                "null");
  }
  if (name == "insert_table_rows") {
    // Null or absent must stay distinct from 0: null passes no source at all, while 0 passes the
    // number 0.
    const std::optional<std::uint32_t> source = a.is_null(4) ? std::nullopt : std::optional<std::uint32_t>(a.whole(4));
    return edit::insert_table_rows(package, a.whole(1), a.whole(2), a.text(3).value_or(""), source, a.text(5));
  }
  if (name == "delete_table_rows") {
    return done(edit::delete_table_rows(package, a.whole(1), a.whole(2), a.whole(3), a.text(4)), "null");
  }
  if (name == "update_image") {
    return edit::update_image(package, models, a.whole(1), a.whole(2), a.text(3).value_or(""), a.text(4));
  }
  if (name == "delete_image") return done(edit::delete_image(package, models, a.whole(1), a.whole(2), a.text(3)), "null");
  if (name == "set_background_color") return done(edit::set_background_color(package, a.text(1).value_or("")), "null");
  if (name == "set_background_image") {
    const docx::Bytes picture = edit::decode_base64(a.text(1).value_or("")).value_or(docx::Bytes());
    return done(edit::set_background_image(package, picture, a.text(2).value_or("")), "null");
  }
  if (name == "undo") return s.undo();
  if (name == "redo") return s.redo();
  if (name == "get_raw_text") return s.raw_text();
  if (name == "document_elements_changes_json") {
    // Keeps "not given" apart from 0: the name alone passes two empty values, while arguments 0
    // and 5 pass 0 and 5.
    const auto optional = [&](std::size_t i) { return a.is_null(i) ? std::nullopt : std::optional<std::uint64_t>(a.whole(i)); };
    return s.element_changes_json(optional(1), optional(2));
  }
  // An unknown name is an ordinary error, so it shows up in the results and later calls still run.
  return docx::make_error("unknown call " + std::string(name));
}

// Runs the calls in order on one session, so each sees the edits made before it. A call that fails
// adds its error text and the loop goes on, which keeps the results in step with the script, one
// per call. Output is gathered in memory and printed at the end, so a refusal leaves standard
// output empty.
int apply_script(docx::DocxSession& s, const std::string& script_path) {
  const auto script = read_input(script_path);
  if (!script) return refused("cannot read " + script_path);
  auto parsed = docx::json::parse(std::string_view(reinterpret_cast<const char*>(script->data()), script->size()));
  if (!parsed) return refused(parsed.message());
  auto calls = docx::json::read_array(*parsed, "a sequence");
  if (!calls) return refused(calls.message());
  docx::json::JsonWriter out;
  out.begin_object().key("results").begin_array();
  for (const docx::json::JsonValue& call : **calls) {
    auto args = docx::json::read_array(call, "a sequence");
    // A malformed entry ends the whole run, and edits already made are not exported. The emptiness
    // test has to come before the look at element 0.
    if (!args || (*args)->empty() || (**args)[0].kind() != docx::json::JsonValue::Kind::string) {
      return refused("every call is a list that starts with its name");
    }
    auto result = run_call(s, (**args)[0].as_string(), ScriptArgs(**args));
    out.string(result ? *result : "error: " + result.message());
  }
  out.end_array();
  auto bytes = s.export_bytes();
  if (!bytes) return refused(bytes.message());
  out.key("docx").string(docx::base64_encode(*bytes)).end_object();
  std::cout << out.str();
  return std::cout.good() ? 0 : 1;
}

}  // namespace

// The sample and blank commands build their bytes and return before any input is read. The others
// open FILE as a session, then export, query or script it.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "sample" && argc == 2) {
    auto bytes = docx::build_sample_docx();
    return bytes ? write_bytes(*bytes) : refused(bytes.message());
  }
  // With no SIZE, nullopt selects the default page. An extra word after SIZE fails this test and
  // ends in usage() below.
  if (command == "blank" && argc <= 3) {
    auto bytes = docx::build_blank_docx(argc == 3 ? std::optional<std::string_view>(argv[2]) : std::nullopt);
    return bytes ? write_bytes(*bytes) : refused(bytes.message());
  }
  // These commands share one signature, so another query of that kind needs just a row here to be
  // accepted; the usage text lists the names separately.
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
  const bool scripted = command == "apply" && argc == 4;
  // Plain commands need exactly one argument and apply exactly two. "text a.docx" has argc 3 and
  // passes; "apply a.docx" also has 3 but is no plain command, so it gets the usage text.
  if ((argc != 3 || !known) && !scripted) return usage();

  const auto input = read_input(argv[2]);
  if (!input) return refused("cannot read " + std::string(argv[2]));
  auto session = docx::DocxSession::open(*input);
  if (!session) return refused(session.message());
  if (scripted) return apply_script(**session, argv[3]);
  if (command == "export") {
    auto bytes = (*session)->export_bytes();
    return bytes ? write_bytes(*bytes) : refused(bytes.message());
  }
  // Export has already returned and the check above let only known commands through, so unless
  // this is layout, query points at a table row and can be dereferenced.
  auto result = command == "layout" ? (*session)->canvas_layout_json(docx::layout::CanvasLayoutRequest{})
                                    : ((**session).*(query->second))();
  if (!result) return refused(result.message());
  std::cout << *result;
  return std::cout.good() ? 0 : 1;
}
