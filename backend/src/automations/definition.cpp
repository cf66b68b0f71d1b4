/*
 * Turns the JSON that the editor sends into a normalized automation definition, or throws a bad
 * request with a Spanish message for the user. validate_definition checks the name, then the
 * trigger, whose type decides which conditions and step sources are allowed, then the conditions
 * and steps. Each part is read through a Fields object that ties failures to a card of the editor.
 * Results are built afresh from the known keys, so defaults are filled in and unknown keys are
 * dropped. Checking stops at the first failure.
 */
#include "automations/definition.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "core/api_error.h"
#include "core/text.h"
#include "files/path_resolver.h"

namespace quillory::backend {
namespace {

constexpr std::array<std::string_view, 4> kFileKinds = {"docx", "pdf", "md", "image"};

template <std::size_t N>
bool one_of(std::string_view value, const std::array<std::string_view, N>& allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Reads one field of a record; `card` is where the editor shows a failure.
class Fields {
 public:
  // The record is held by reference, not copied, so it must outlive the reader for as long as
  // fields are read.
  Fields(const Json& object, std::string card) : object_(object), card_(std::move(card)) {}

  [[noreturn]] void fail(const std::string& message) const { throw bad_request(message, card_); }

  // An absent key and an explicit null both give a null pointer, so {"folder": null} acts as if
  // folder had been left out. The pointer leads into the record itself.
  const Json* find(const char* key) const {
    const auto it = object_.find(key);
    return it == object_.end() || it->is_null() ? nullptr : &*it;
  }
  // Only absence counts as missing here: a present but empty string passes even when required.
  // Callers that need content follow up with check_length or a path check.
  std::string text(const char* key, const char* label, bool required = true) const {
    const Json* value = find(key);
    if (!value) {
      if (required) fail(std::string("Falta ") + label + ".");
      return {};
    }
    if (!value->is_string()) fail(std::string("El campo \"") + key + "\" debe ser un texto.");
    return value->get<std::string>();
  }
  // An empty fallback makes the field required. A value that is not a string and a string outside
  // the list end in the same error, and a wrong value is not replaced by the fallback.
  std::string choice(const char* key, std::initializer_list<std::string_view> allowed, std::string_view fallback) const {
    const Json* value = find(key);
    if (!value) {
      if (fallback.empty()) fail(std::string("Falta el campo \"") + key + "\".");
      return std::string(fallback);
    }
    if (value->is_string()) {
      const std::string got = value->get<std::string>();
      if (std::find(allowed.begin(), allowed.end(), got) != allowed.end()) return got;
    }
    fail(std::string("El valor de \"") + key + "\" no es válido.");
  }
  bool flag(const char* key, bool fallback) const {
    const Json* value = find(key);
    if (!value) return fallback;
    if (!value->is_boolean()) fail(std::string("El campo \"") + key + "\" debe ser verdadero o falso.");
    return value->get<bool>();
  }
  std::vector<std::string> texts(const char* key, std::size_t limit) const {
    const Json* value = find(key);
    if (!value) return {};
    if (!value->is_array()) fail(std::string("El campo \"") + key + "\" debe ser una lista.");
    // The limit applies to the list as sent, before callers drop blanks or duplicates.
    if (value->size() > limit) fail(std::string("La lista \"") + key + "\" es demasiado larga.");
    std::vector<std::string> out;
    for (const Json& item : *value) {
      if (!item.is_string()) fail(std::string("La lista \"") + key + "\" solo admite textos.");
      out.push_back(item.get<std::string>());
    }
    return out;
  }
  const std::string& card() const { return card_; }

 private:
  const Json& object_;
  std::string card_;
};

// Limits are in characters, not bytes, so accented text is not cut short. A minimum of 0 makes the
// text optional, since the first test can then not fail.
void check_length(const Fields& fields, const std::string& text, std::size_t min, std::size_t max, const char* label) {
  const std::size_t length = utf8_length(text);
  if (length < min) fields.fail(std::string("Falta ") + label + ".");
  if (length > max) {
    fields.fail(std::string("El texto de ") + label + " supera los " + std::to_string(max) + " caracteres.");
  }
}

// A project-relative path (tokens allowed inside names). Hidden names are refused: the
// file watcher never reports them, and the service's own folder lives there.
std::string check_project_path(const Fields& fields, std::string path, const char* label, bool allow_empty) {
  // Trimming and dropping trailing slashes come before the empty test, so "docs/" becomes "docs"
  // and a lone "/" becomes empty. Where empty is allowed, "/" is therefore accepted as an empty
  // path instead of being refused as absolute.
  path = trim(path);
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) {
    if (allow_empty) return path;
    fields.fail(std::string("Falta ") + label + ".");
  }
  if (path.size() > kMaxPathBytes) fields.fail(std::string("La ruta de ") + label + " es demasiado larga.");
  if (path.front() == '/') fields.fail(std::string("La ruta de ") + label + " debe ser relativa al proyecto.");
  std::size_t start = 0;
  // Walks the names between slashes; for "a/b" it checks "a" at 0, then "b" at 2, and stops when
  // start reaches 4. The min turns a missing slash into the end of the path, so the last name is
  // checked too.
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view segment = std::string_view(path).substr(start, slash - start);
    // The error is thrown again through fields so that it carries the editor card and says which
    // path is wrong.
    try {
      validate_segment(segment);
    } catch (const ApiError& error) {
      fields.fail(std::string("La ruta de ") + label + " no es válida: " + error.what());
    }
    // This also refuses ".." and ".", since both begin with a dot.
    if (segment.front() == '.') fields.fail(std::string("La ruta de ") + label + " no puede usar carpetas ocultas.");
    start = slash + 1;
  }
  return path;
}

// Whether the last name has an extension, tokens aside ("{{file.name}}" is not one).
bool has_extension(std::string_view path) {
  // Cutting at the last slash keeps a dot in a folder name, as in "v1.2/nota", from counting as an
  // extension.
  std::string name(path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1));
  // Each closed token is erased with its braces: "informe-{{file.name}}.pdf" becomes
  // "informe-.pdf", whose remaining dot marks an extension. An unclosed "{{" ends the loop and
  // stays as plain text.
  for (std::size_t open; (open = name.find("{{")) != std::string::npos;) {
    const std::size_t close = name.find("}}", open);
    if (close == std::string::npos) break;
    name.erase(open, close + 2 - open);
  }
  return name.find('.', 1) != std::string::npos;
}

Json validate_trigger(const Json& value) {
  Fields fields(value, "trigger");
  if (!value.is_object()) fields.fail("Falta el disparador.");
  const std::string type = fields.choice("type", {"file", "schedule", "webhook", "manual"}, {});
  if (type == "file") {
    Json kinds = Json::array();
    // Up to eight entries are accepted because repeats are tolerated and dropped, keeping the
    // first of each: pdf, pdf, md is stored as pdf, md.
    for (const std::string& kind : fields.texts("kinds", kFileKinds.size() * 2)) {
      if (!one_of(kind, kFileKinds)) fields.fail("Tipo de archivo desconocido: " + kind + ".");
      if (std::find(kinds.begin(), kinds.end(), Json(kind)) == kinds.end()) kinds.push_back(kind);
    }
    if (kinds.empty()) fields.fail("Elige al menos un tipo de archivo.");
    return {{"type", type},
            {"folder", check_project_path(fields, fields.text("folder", "la carpeta", false), "la carpeta", true)},
            {"on", fields.choice("on", {"created", "created_or_changed"}, "created")},
            {"kinds", kinds}};
  }
  if (type == "schedule") {
    const std::string every = fields.choice("every", {"day", "weekdays", "weekly"}, {});
    int weekday = 1;
    // A supplied weekday is checked whatever the frequency, so a bad number is refused even for a
    // daily schedule.
    if (const Json* day = fields.find("weekday")) {
      if (!day->is_number_integer() || day->get<int>() < 1 || day->get<int>() > 7) {
        fields.fail("El día de la semana debe ser un número del 1 al 7.");
      }
      weekday = day->get<int>();
    }
    const std::string time = fields.text("time", "la hora");
    const bool well_formed = time.size() == 5 && std::isdigit(static_cast<unsigned char>(time[0])) &&
                             std::isdigit(static_cast<unsigned char>(time[1])) && time[2] == ':' &&
                             std::isdigit(static_cast<unsigned char>(time[3])) &&
                             std::isdigit(static_cast<unsigned char>(time[4]));
    // The shape is tested first because stoi throws on text that does not start with a number.
    // "07:30" passes, "7:30" fails on its length, and "24:00" fails because 24 is above 23.
    if (!well_formed || std::stoi(time.substr(0, 2)) > 23 || std::stoi(time.substr(3, 2)) > 59) {
      fields.fail("La hora debe tener la forma HH:MM (de 00:00 a 23:59).");
    }
    Json trigger{{"type", type}, {"every", every}, {"time", time}, {"guaranteed", fields.flag("guaranteed", false)}};
    // A weekly schedule without a weekday is stored with 1. For other frequencies the key appears
    // only if it was sent.
    if (every == "weekly" || fields.find("weekday")) trigger["weekday"] = weekday;
    return trigger;
  }
  // Webhook and manual triggers have no settings, so the type is all that is kept.
  return {{"type", type}};
}

Json validate_conditions(const Json* value, const std::string& trigger_type) {
  Json out = Json::array();
  if (!value) return out;
  Fields list(Json::object(), "conditions");
  if (!value->is_array()) list.fail("Las condiciones deben ser una lista.");
  // An empty list is accepted before the trigger type is looked at, so schedule and manual
  // triggers may send one.
  if (value->empty()) return out;
  if (trigger_type != "file" && trigger_type != "webhook") {
    list.fail("Las condiciones solo sirven con un disparador de archivo o de webhook.");
  }
  // The message spells out the number 10, so it has to change together with kMaxConditions.
  if (value->size() > kMaxConditions) list.fail("Una automatización admite como mucho 10 condiciones.");
  for (const Json& item : *value) {
    Fields fields(item, "conditions");
    if (!item.is_object()) fields.fail("Cada condición debe ser un objeto.");
    const std::string field = trim(fields.text("field", "el campo de la condición"));
    if (trigger_type == "file" && field != "file.name") {
      fields.fail("Con un disparador de archivo la condición mira el nombre del archivo (file.name).");
    }
    // The 7 is the length of "evento.", and something other than spaces must follow the prefix.
    if (trigger_type == "webhook" && (field.rfind("evento.", 0) != 0 || trim(field.substr(7)).empty())) {
      fields.fail("Escribe el campo del aviso que debe mirar la condición.");
    }
    if (field.size() > 200) fields.fail("El nombre del campo es demasiado largo.");
    const std::string op = fields.choice("op", {"equals", "contains", "starts_with", "ends_with", "exists"}, {});
    if (op == "exists" && trigger_type != "webhook") fields.fail("«viene en el aviso» solo sirve con un webhook.");
    // Spaces around the part after the prefix are removed, so "evento. pais" is stored as
    // "evento.pais".
    Json condition{{"field", trigger_type == "webhook" ? "evento." + trim(field.substr(7)) : field}, {"op", op}};
    if (op != "exists") {
      // The value is kept as typed, spaces included, because they can matter in a comparison. For
      // "exists" no value is read or stored.
      const std::string text = fields.text("value", "el valor de la condición");
      check_length(fields, text, 1, kMaxConditionValueChars, "el valor de la condición");
      condition["value"] = text;
    }
    out.push_back(std::move(condition));
  }
  return out;
}

// A shape check only: one "@" with text on both sides and at most 254 bytes. "a@" fails because
// nothing follows the sign.
bool is_mail_address(std::string_view address) {
  const std::size_t at = address.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 >= address.size() || address.size() > 254) return false;
  if (address.find('@', at + 1) != std::string_view::npos) return false;
  // Separators and brackets are refused so that one entry holds one bare address, not a list or a
  // display name. The unsigned cast matters: with a signed char, bytes from 0x80 up would be
  // negative and count as control characters.
  return std::none_of(address.begin(), address.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == ';' || c == '<' || c == '>' || c == '"' ||
           c == '(' || c == ')' || c == 0x7F;
  });
}

Json recipients(const Fields& fields, const char* key, bool required) {
  Json out = Json::array();
  for (std::string address : fields.texts(key, kMaxRecipients)) {
    address = trim(address);
    // Blank entries are skipped rather than refused, so the required test below looks at what is
    // left: a list of empty strings fails for "to" but gives an empty "cc".
    if (address.empty()) continue;
    if (!is_mail_address(address)) fields.fail("La dirección «" + address + "» no es válida.");
    out.push_back(address);
  }
  if (required && out.empty()) fields.fail("Escribe al menos un destinatario.");
  return out;
}

Json validate_step(const Json& value, std::size_t index, const std::string& trigger_type) {
  // The card uses the zero-based index, so the first step reports as "steps[0]".
  Fields fields(value, "steps[" + std::to_string(index) + "]");
  if (!value.is_object()) fields.fail("Cada paso debe ser un objeto.");
  const std::string type = fields.choice("type", {"agent", "pdf", "move", "email"}, {});
  // Checks a source against the step's position and the trigger, then hands it back so it can wrap
  // choice(). It also sees the defaults: a first pdf step without a source gets "previous" and is
  // refused, so it has to name "trigger".
  const auto check_source = [&](const std::string& source) {
    if (source == "trigger" && trigger_type != "file") fields.fail("«El archivo que llegó» solo existe con un disparador de archivo.");
    if (source == "previous" && index == 0) fields.fail("El primer paso no tiene un paso anterior.");
    return source;
  };
  if (type == "agent") {
    const std::string source = check_source(fields.choice("source", {"blank", "trigger", "file"}, "blank"));
    Json step{{"type", type}, {"source", source}};
    if (source == "file") {
      const std::string file = check_project_path(fields, fields.text("file", "el documento base"), "el documento base", false);
      if (!ends_with_ignoring_case(file, ".docx")) fields.fail("El documento base debe ser un archivo .docx.");
      step["file"] = file;
    }
    std::string output = check_project_path(fields, fields.text("output", "la ruta del documento nuevo"),
                                            "la ruta del documento nuevo", false);
    // "informe" becomes "informe.docx", "informe.DOCX" is kept as written, and "informe.pdf" is
    // refused.
    if (!ends_with_ignoring_case(output, ".docx")) {
      // A name typed without an extension is the document's name; another extension is a mistake.
      if (has_extension(output)) fields.fail("El documento nuevo debe terminar en .docx.");
      output += ".docx";
    }
    step["output"] = output;
    const std::string instruction = fields.text("instruction", "la instrucción para el asistente");
    // The length is measured without outer spaces, so an instruction of blanks counts as missing,
    // but the text is stored as typed.
    check_length(fields, trim(instruction), 1, kMaxInstructionChars, "la instrucción para el asistente");
    step["instruction"] = instruction;
    Json context = Json::array();
    for (const std::string& file : fields.texts("contextFiles", kMaxContextFiles)) {
      const std::string path = check_project_path(fields, file, "un archivo de contexto", false);
      if (!ends_with_ignoring_case(path, ".md")) fields.fail("Los archivos de contexto deben ser Markdown (.md).");
      // Duplicates are compared after the path is normalized, so "notas.md" and " notas.md" are
      // stored once.
      if (std::find(context.begin(), context.end(), Json(path)) == context.end()) context.push_back(path);
    }
    step["contextFiles"] = context;
    step["research"] = fields.flag("research", false);
    return step;
  }
  if (type == "pdf") return {{"type", type}, {"source", check_source(fields.choice("source", {"previous", "trigger"}, "previous"))}};
  if (type == "move") {
    return {{"type", type},
            {"source", check_source(fields.choice("source", {"trigger", "previous"}, "trigger"))},
            {"to", check_project_path(fields, fields.text("to", "el destino"), "el destino", false)}};
  }
  // choice() has limited the type to four values and the other three have returned, so what
  // remains is an email. A new type needs its own branch above this point.
  const std::string subject = fields.text("subject", "el asunto");
  check_length(fields, trim(subject), 1, kMaxSubjectChars, "el asunto");
  // A line break in a subject would become a header of the message.
  if (subject.find_first_of("\r\n") != std::string::npos) fields.fail("El asunto no puede tener saltos de línea.");
  const std::string body = fields.text("body", "el mensaje", false);
  // The minimum of 0 lets a mail go out with no text; a missing body is stored as an empty string.
  check_length(fields, body, 0, kMaxMailBodyChars, "el mensaje");
  return {{"type", type},
          {"provider", fields.choice("provider", {"smtp"}, "smtp")},
          {"to", recipients(fields, "to", true)},
          {"cc", recipients(fields, "cc", false)},
          {"subject", subject},
          {"body", body},
          {"attach", fields.choice("attach", {"pdf", "docx", "both"}, "pdf")}};
}

}  // namespace

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), which gives one per
// code point. "año" has 4 bytes, one of them a continuation, so its length is 3.
std::size_t utf8_length(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  // Without this test the subtraction below would wrap around for a text shorter than the suffix.
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

Json validate_definition(const Json& body) {
  // A body that is not an object has no keys to find, so it fails here as a missing name.
  Fields top(body, "name");
  const std::string name = trim(top.text("name", "el nombre"));
  check_length(top, name, 1, kMaxAutomationNameChars, "el nombre");
  const Json* trigger_value = top.find("trigger");
  // A missing trigger is passed on as null, so validate_trigger reports it on the trigger card.
  Json trigger = validate_trigger(trigger_value ? *trigger_value : Json());
  // The type is copied out as a string because later checks need it and trigger is moved into the
  // result at the end.
  const std::string trigger_type = trigger["type"].get<std::string>();
  Json conditions = validate_conditions(top.find("conditions"), trigger_type);

  const Json* steps_value = top.find("steps");
  if (!steps_value || !steps_value->is_array() || steps_value->empty()) {
    throw bad_request("La automatización necesita al menos un paso.");
  }
  if (steps_value->size() > kMaxSteps) throw bad_request("Una automatización admite como mucho 10 pasos.");
  Json steps = Json::array();
  // The index goes along because a first step may not refer to a previous one.
  for (std::size_t i = 0; i < steps_value->size(); ++i) steps.push_back(validate_step((*steps_value)[i], i, trigger_type));

  // A second reader with an empty card keeps a bad "enabled" value from being shown as a fault of
  // the name. A missing value means enabled.
  Fields flags(body, {});
  return {{"name", name},
          {"enabled", flags.flag("enabled", true)},
          {"trigger", std::move(trigger)},
          {"conditions", std::move(conditions)},
          {"steps", std::move(steps)}};
}

}  // namespace quillory::backend
