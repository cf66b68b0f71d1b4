#pragma once
// Turns a definition step into the step the page carries out: tokens replaced, paths
// resolved inside the project, outputs given names that overwrite nothing. A move step
// is carried out here, since it needs neither the editor nor the user.
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "automations/schedule.h"
#include "core/json_util.h"
#include "files/path_resolver.h"

namespace quillory::backend {

// What the tokens of a step stand for at the moment it starts.
struct TokenValues {
  std::string file_path;  // the trigger file, project-relative
  std::string date;       // local "YYYY-MM-DD"
  std::string document;   // latest .docx an earlier step produced
  std::string pdf;        // latest PDF an earlier step produced
  std::string previous;   // what the latest earlier step produced (document, PDF or moved file)
  std::map<std::string, std::string> notice;  // webhook fields
};

// Texts get values as they are. In paths every value is made one plain name ("/", "\" and
// ":" become "-") so no value can add folders, and {{file.name}} drops its extension
// there ("{{file.name}}.docx" names a document after the file that arrived).
std::string fill_text_tokens(std::string_view text, const TokenValues& values);
std::string fill_path_tokens(std::string_view path, const TokenValues& values);

// `relative` itself when nothing is there, else "name (2).ext", "name (3).ext"...
std::string unused_project_path(const PathResolver& resolver, const std::string& relative);

struct PreparedStep {
  Json step;    // for the page; null when the backend did the work itself
  Json output;  // recorded on the run step: {document} / {pdf} / {moved}
};

// Throws StepFailure with the text to record on the step.
struct StepFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TokenValues token_values(const Json& run, std::size_t index, const Json& context, TimePoint now);
// `earlier_output` is what an earlier attempt of the same step was given, reused on a retry.
PreparedStep prepare_step(const Json& definition_step, const TokenValues& values, const PathResolver& resolver,
                          const Json& earlier_output);

}  // namespace quillory::backend
