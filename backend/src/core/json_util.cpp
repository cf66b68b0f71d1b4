#include "core/json_util.h"

#include "core/api_error.h"

namespace quillory::backend {

std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool json_nesting_exceeds(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

Json parse_json_bounded(std::string_view text) {
  if (json_nesting_exceeds(text)) return Json(Json::value_t::discarded);
  return Json::parse(text.begin(), text.end(), nullptr, false);
}

Json parse_json_object(std::string_view body) {
  if (body.size() > kMaxJsonBody) throw ApiError(413, "El cuerpo de la petición es demasiado grande.");
  if (json_nesting_exceeds(body)) {
    throw bad_request("El cuerpo de la petición anida demasiados niveles (como mucho " + std::to_string(kMaxJsonDepth) +
                      ").");
  }
  Json value = Json::parse(body.begin(), body.end(), nullptr, false);
  if (value.is_discarded()) throw bad_request("El cuerpo de la petición no es JSON válido.");
  if (!value.is_object()) throw bad_request("El cuerpo de la petición debe ser un objeto JSON.");
  return value;
}

std::string require_string(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    throw bad_request(std::string("Falta el texto \"") + key + "\".", key);
  }
  return it->get<std::string>();
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, min = 0x80, cp = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, min = 0x800, cp = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, min = 0x10000, cp = c & 0x07u;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace quillory::backend
