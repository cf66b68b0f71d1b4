/*
 * Prepares one step just before it starts. token_values gathers what the earlier finished steps
 * left behind, and prepare_step hands those values to the helper for the step's type, which fills
 * the tokens, checks source files and picks free output names. The recorded output links the
 * parts: later steps read it through token_values, and a retry gets it back as earlier_output.
 * Problems the user can act on leave as StepFailure with a text to show.
 */
#include "automations/step_preparation.h"

#include <sys/stat.h>

#include <filesystem>

#include "automations/definition.h"
#include "automations/matching.h"
#include "core/api_error.h"
#include "files/project_files.h"

namespace quillory::backend {
namespace fs = std::filesystem;
namespace {

// "ACME/../../x" becomes "ACME-..-..-x". Dots stay, so a value that is just ".." is left to the
// resolver. The cast matters where char is signed: bytes of accented letters would be negative and
// be replaced as control characters.
std::string plain_name(std::string value) {
  for (char& c : value) {
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '-';
  }
  return value;
}

// Cuts at the last dot, so "a.b.docx" gives "a.b". A leading dot starts no extension: ".docx"
// stays whole.
std::string without_extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A token that filled in nothing must not leave a hidden ".docx" the user never sees.
std::string visible(const std::string& relative) {
  // "documentos/.docx" becomes "documentos/documento.docx": the word goes before the dot, which
  // keeps the extension. This works only after the tokens are filled in.
  const std::string name = base_name(relative);
  if (name.empty() || name.front() != '.') return relative;
  const std::string folder = parent_folder(relative);
  return (folder.empty() ? std::string() : folder + "/") + "documento" + name;
}

// Goes through the text once, from left to right. Inserted values are not scanned again, so a
// "{{date}}" inside a webhook field stays plain text.
std::string fill_tokens(std::string_view text, const TokenValues& values, bool path) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find("{{", at);
    // Without an opening mark there is no closing one either, so the check below covers both cases
    // and copies the rest unchanged.
    const std::size_t close = open == std::string_view::npos ? open : text.find("}}", open + 2);
    if (close == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, open - at));
    const std::string name(text.substr(open + 2, close - open - 2));
    // Empty optional and empty string differ: the first is an unknown token, kept as written, the
    // second a known token with nothing to insert.
    std::optional<std::string> value;
    if (name == "file.name") {
      value = path ? without_extension(base_name(values.file_path)) : base_name(values.file_path);
    } else if (name == "file.path") {
      value = values.file_path;
    } else if (name == "date") {
      value = values.date;
    } else if (name == "document") {
      value = values.document;
    } else if (name == "pdf") {
      value = values.pdf;
    } else if (name.rfind("evento.", 0) == 0) {
      const auto found = values.notice.find(name.substr(7));
      // A field the notice lacks becomes empty text instead of staying visible as a token.
      value = found == values.notice.end() ? std::string() : found->second;
    }
    if (value) {
      // Only the value is cleaned, so slashes written in the template itself still make folders.
      out.append(path ? plain_name(*value) : *value);
    } else {
      out.append(text.substr(open, close + 2 - open));  // not a token of ours: left as written
    }
    at = close + 2;
  }
  return out;
}

// stat follows links, so a link to a regular file passes. A missing path or a folder does not.
bool regular_file(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Resolves a path for a step; any refusal of the resolver fails the step with its text.
fs::path resolve_for_step(const PathResolver& resolver, const std::string& relative) {
  try {
    return resolver.resolve(relative);
  } catch (const ApiError& error) {
    throw StepFailure("La ruta «" + relative + "» no es válida: " + error.what());
  }
}

// An empty path gets the caller's text, because there is no name to put in the general one. The
// path comes back unchanged, so callers can check and assign in one expression.
std::string existing_file(const PathResolver& resolver, const std::string& relative, std::string_view missing) {
  if (relative.empty()) throw StepFailure(std::string(missing));
  if (!regular_file(resolve_for_step(resolver, relative))) throw StepFailure("El archivo «" + relative + "» ya no existe.");
  return relative;
}

// Empty text stands for "not there", also when the output is null or no object.
std::string earlier(const Json& output, const char* key) {
  return output.is_object() ? output.value(key, "") : std::string();
}

std::string with_extension(const std::string& relative, const std::string& extension) {
  const std::string name = base_name(relative);
  const std::string folder = parent_folder(relative);
  return (folder.empty() ? std::string() : folder + "/") + without_extension(name) + extension;
}

// "trigger" and "file" give the step a base document; with another source the "base" key is left
// out altogether.
PreparedStep prepare_agent(const Json& step, const TokenValues& values, const PathResolver& resolver,
                           const Json& earlier_output) {
  Json prepared{{"type", "agent"}};
  const std::string source = step.value("source", "blank");
  if (source == "trigger") {
    if (!ends_with_ignoring_case(values.file_path, ".docx")) {
      throw StepFailure("El archivo que llegó no es un documento de Word (.docx).");
    }
    prepared["base"] = existing_file(resolver, values.file_path, "La ejecución no vino de un archivo.");
  } else if (source == "file") {
    prepared["base"] = existing_file(resolver, step.value("file", ""), "Falta el documento base.");
  }
  // A retry keeps the first attempt's name. Searching again would find a document that attempt had
  // already written and move on to "(2)".
  std::string output = earlier(earlier_output, "document");
  if (output.empty()) {
    output = visible(fill_path_tokens(step.value("output", ""), values));
    // The extension must be added before the search for a free name, which has to test the final
    // name: "informe" is looked up as "informe.docx".
    if (!ends_with_ignoring_case(output, ".docx")) output += ".docx";
    output = unused_project_path(resolver, output);
  }
  prepared["output"] = output;
  prepared["instruction"] = fill_text_tokens(step.value("instruction", ""), values);
  return {prepared, {{"document", output}}};
}

PreparedStep prepare_pdf(const Json& step, const TokenValues& values, const PathResolver& resolver,
                         const Json& earlier_output) {
  std::string source;
  if (step.value("source", "previous") == "trigger") {
    if (!ends_with_ignoring_case(values.file_path, ".docx")) {
      throw StepFailure("El archivo que llegó no es un documento de Word (.docx).");
    }
    source = existing_file(resolver, values.file_path, "La ejecución no vino de un archivo.");
  } else {
    source = existing_file(resolver, values.document, "Ningún paso anterior hizo un documento que pasar a PDF.");
  }
  std::string pdf = earlier(earlier_output, "pdf");
  // The PDF sits beside its source under the same name: "documentos/informe.docx" gives
  // "documentos/informe.pdf", or "informe (2).pdf" if that is taken.
  if (pdf.empty()) pdf = unused_project_path(resolver, with_extension(source, ".pdf"));
  return {{{"type", "pdf"}, {"source", source}, {"pdf", pdf}}, {{"pdf", pdf}}};
}

PreparedStep carry_out_move(const Json& step, const TokenValues& values, const PathResolver& resolver) {
  const bool from_trigger = step.value("source", "trigger") == "trigger";
  // The source is checked first, so a move with nothing to move creates no folders.
  const std::string from = existing_file(resolver, from_trigger ? values.file_path : values.previous,
                                         from_trigger ? "La ejecución no vino de un archivo."
                                                      : "Ningún paso anterior hizo un archivo que mover.");
  std::string to = fill_path_tokens(step.value("to", ""), values);
  while (!to.empty() && to.back() == '/') to.pop_back();
  // Done before the test for an extension: ".pdf" becomes "documento.pdf" and so counts as a new
  // file name, not a folder.
  to = visible(to);
  // A last name with an extension renames; otherwise it is the folder that receives the file.
  if (base_name(to).find('.', 1) == std::string::npos) to += "/" + base_name(from);
  // Resolved before any folder is made, so a refused target leaves nothing behind on disk.
  const fs::path target = resolve_for_step(resolver, to);
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) throw StepFailure("No se pudo crear la carpeta de destino «" + parent_folder(to) + "».");
  const std::string destination = unused_project_path(resolver, to);
  try {
    move_project_entry(resolver, resolve_for_step(resolver, from), resolve_for_step(resolver, destination));
  } catch (const ApiError& error) {
    throw StepFailure(std::string("No se pudo mover el archivo: ") + error.what());
  }
  // The null step says the work is done. "from" lets token_values see whether the moved file was
  // the trigger file.
  return {Json(), {{"moved", destination}, {"from", from}}};
}

PreparedStep prepare_email(const Json& step, const TokenValues& values) {
  const std::string attach = step.value("attach", "pdf");
  Json attachments = Json::array();
  // Prefers the file an earlier step produced and falls back to the trigger file if its extension
  // fits. If neither applies, nothing is attached and the step still goes on.
  const auto add = [&](const std::string& produced, const char* extension) {
    if (!produced.empty()) attachments.push_back(produced);
    else if (ends_with_ignoring_case(values.file_path, extension)) attachments.push_back(values.file_path);
  };
  if (attach == "docx" || attach == "both") add(values.document, ".docx");
  if (attach == "pdf" || attach == "both") add(values.pdf, ".pdf");
  return {{{"type", "email"},
           {"to", step.value("to", Json::array())},
           {"cc", step.value("cc", Json::array())},
           {"subject", fill_text_tokens(step.value("subject", ""), values)},
           {"body", fill_text_tokens(step.value("body", ""), values)},
           {"attachments", attachments}},
          Json::object()};
}

}  // namespace

// For "Carta: Ana.docx", {{file.name}} gives "Carta: Ana.docx" in a text and "Carta- Ana" in a
// path.
std::string fill_text_tokens(std::string_view text, const TokenValues& values) { return fill_tokens(text, values, false); }
std::string fill_path_tokens(std::string_view path, const TokenValues& values) { return fill_tokens(path, values, true); }

std::string unused_project_path(const PathResolver& resolver, const std::string& relative) {
  struct stat st{};
  // lstat does not follow links, so even a link whose target is gone counts as a taken name.
  if (::lstat(resolve_for_step(resolver, relative).c_str(), &st) != 0) return relative;
  const std::string folder = parent_folder(relative);
  const std::string name = base_name(relative);
  const std::string stem = without_extension(name);
  // Keeps the dot, and is empty for a name without an extension, so the number lands before the
  // extension.
  const std::string extension = name.substr(stem.size());
  // Tries the numbers 2 to 999 and then fails the step.
  for (int copy = 2; copy < 1000; ++copy) {
    const std::string candidate =
        (folder.empty() ? std::string() : folder + "/") + stem + " (" + std::to_string(copy) + ")" + extension;
    if (::lstat(resolve_for_step(resolver, candidate).c_str(), &st) != 0) return candidate;
  }
  throw StepFailure("Hay demasiados archivos con el nombre «" + name + "».");
}

// `index` is the step about to start; only steps before it count, and later ones override earlier
// ones.
TokenValues token_values(const Json& run, std::size_t index, const Json& context, TimePoint now) {
  TokenValues values;
  values.file_path = run.value("triggerFile", "");
  values.date = local_date(now);
  const Json steps = run.value("steps", Json::array());
  for (std::size_t i = 0; i < index && i < steps.size(); ++i) {
    // Skipped, failed and discarded steps add nothing, even if they carry an output.
    if (steps[i].value("status", "") != "done") continue;
    const Json output = steps[i].value("output", Json::object());
    const std::string document = earlier(output, "document");
    const std::string pdf = earlier(output, "pdf");
    const std::string moved = earlier(output, "moved");
    if (!document.empty()) values.document = document;
    if (!pdf.empty()) values.pdf = pdf;
    // Later steps find a moved trigger file at its new place.
    if (!moved.empty() && earlier(output, "from") == values.file_path) values.file_path = moved;
    // A moved Word file or PDF becomes the current one, so later steps do not look for it at its
    // old path.
    if (ends_with_ignoring_case(moved, ".docx")) values.document = moved;
    if (ends_with_ignoring_case(moved, ".pdf")) values.pdf = moved;
    if (!pdf.empty()) values.previous = pdf;
    else if (!document.empty()) values.previous = document;
    else if (!moved.empty()) values.previous = moved;
  }
  // A context without an object under "fields" leaves the notice empty, and fields that are not
  // text are dropped.
  if (const auto fields = context.find("fields"); fields != context.end() && fields->is_object()) {
    for (const auto& [name, value] : fields->items()) {
      if (value.is_string()) values.notice[name] = value.get<std::string>();
    }
  }
  return values;
}

// For a move, the file has already changed place when this returns; the other types only describe
// work for the page.
PreparedStep prepare_step(const Json& definition_step, const TokenValues& values, const PathResolver& resolver,
                          const Json& earlier_output) {
  const std::string type = definition_step.value("type", "");
  if (type == "agent") return prepare_agent(definition_step, values, resolver, earlier_output);
  if (type == "pdf") return prepare_pdf(definition_step, values, resolver, earlier_output);
  if (type == "move") return carry_out_move(definition_step, values, resolver);
  if (type == "email") return prepare_email(definition_step, values);
  throw StepFailure("Tipo de paso desconocido.");
}

}  // namespace quillory::backend
