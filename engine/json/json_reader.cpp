// GCC 12 at -O2 takes std::variant's moves of JsonValue for reads of uninitialised storage.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "json/json_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "json/json_number.h"
#include "model/utf8.h"

namespace docx::json {
namespace {

std::string located(std::string_view message, TextPosition at) {
  return std::string(message) + " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<JsonValue> document() {
    skip_blanks();
    auto value = parse_value(0);
    if (!value) return value;
    skip_blanks();
    if (pos_ < text_.size()) {
      advance();
      return fail("trailing characters");
    }
    return value;
  }

 private:
  Error fail(std::string_view message) const { return make_error(located(message, where_)); }

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  // Consumes one byte and tracks the line and column of the last byte consumed.
  char advance() {
    const char c = text_[pos_++];
    if (c == '\n') {
      ++where_.line;
      where_.column = 0;
    } else {
      ++where_.column;
    }
    return c;
  }
  void skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) advance();
  }

  Result<JsonValue> finished(JsonValue value) {
    value.set_end_position(where_);
    return value;
  }

  Result<JsonValue> parse_value(std::size_t depth) {
    if (at_end()) return fail("EOF while parsing a value");
    const char c = peek();
    switch (c) {
      case '{': return parse_object(depth + 1);
      case '[': return parse_array(depth + 1);
      case '"': {
        auto s = parse_string();
        if (!s) return s.take_error();
        return finished(JsonValue::of_string(std::move(*s)));
      }
      case 't': return parse_word("true", JsonValue::of_bool(true));
      case 'f': return parse_word("false", JsonValue::of_bool(false));
      case 'n': return parse_word("null", JsonValue());
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number();
        advance();
        return fail("expected value");
    }
  }

  Result<JsonValue> parse_word(std::string_view word, JsonValue value) {
    for (char expected : word) {
      if (at_end()) return fail("EOF while parsing a value");
      if (advance() != expected) return fail("expected ident");
    }
    return finished(std::move(value));
  }

  Result<JsonValue> parse_number() {
    const std::size_t start = pos_;
    bool negative = false;
    bool integral = true;
    if (peek() == '-') {
      negative = true;
      advance();
    }
    auto digits = [&]() {
      std::size_t n = 0;
      while (!at_end() && peek() >= '0' && peek() <= '9') {
        advance();
        ++n;
      }
      return n;
    };
    if (at_end()) return fail("EOF while parsing a value");
    if (peek() == '0') {
      advance();
      if (!at_end() && peek() >= '0' && peek() <= '9') {
        advance();
        return fail("invalid number");
      }
    } else if (digits() == 0) {
      if (!at_end()) advance();
      return fail("invalid number");
    }
    if (!at_end() && peek() == '.') {
      integral = false;
      advance();
      if (digits() == 0) {
        if (!at_end()) advance();
        return fail(at_end() ? "EOF while parsing a value" : "invalid number");
      }
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integral = false;
      advance();
      if (!at_end() && (peek() == '+' || peek() == '-')) advance();
      if (digits() == 0) {
        if (!at_end()) advance();
        return fail(at_end() ? "EOF while parsing a value" : "invalid number");
      }
    }
    const std::string literal(text_.substr(start, pos_ - start));
    if (integral) {
      errno = 0;
      if (negative) {
        const long long v = std::strtoll(literal.c_str(), nullptr, 10);
        if (errno != ERANGE) return finished(JsonValue::of_int(v));
      } else {
        const unsigned long long v = std::strtoull(literal.c_str(), nullptr, 10);
        if (errno != ERANGE) return finished(JsonValue::of_uint(v));
      }
    }
    const double v = std::strtod(literal.c_str(), nullptr);
    if (!std::isfinite(v)) return fail("number out of range");
    return finished(JsonValue::of_float(v));
  }

  Result<unsigned> parse_hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return fail("EOF while parsing a string");
      const char c = advance();
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return fail("invalid escape");
      }
    }
    return value;
  }

  // The reader is on the opening quote.
  Result<std::string> parse_string() {
    advance();
    std::string out;
    while (true) {
      if (at_end()) return fail("EOF while parsing a string");
      const char c = advance();
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) {
        return fail("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end()) return fail("EOF while parsing a string");
      switch (advance()) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto unit = parse_hex4();
          if (!unit) return unit.take_error();
          unsigned cp = *unit;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (at_end() || peek() != '\\') return fail("unexpected end of hex escape");
            advance();
            if (at_end() || advance() != 'u') return fail("unexpected end of hex escape");
            auto low = parse_hex4();
            if (!low) return low.take_error();
            if (*low < 0xDC00 || *low > 0xDFFF) return fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(out, static_cast<char32_t>(cp));
          break;
        }
        default: return fail("invalid escape");
      }
    }
  }

  Result<JsonValue> parse_array(std::size_t depth) {
    if (depth > kMaxDepth) return fail("recursion limit exceeded");
    advance();
    JsonValue array = JsonValue::array();
    skip_blanks();
    if (!at_end() && peek() == ']') {
      advance();
      return finished(std::move(array));
    }
    while (true) {
      skip_blanks();
      if (at_end()) return fail("EOF while parsing a list");
      if (peek() == ']') {
        advance();
        return fail("trailing comma");
      }
      auto item = parse_value(depth);
      if (!item) return item;
      array.push(std::move(*item));
      skip_blanks();
      if (at_end()) return fail("EOF while parsing a list");
      const char c = advance();
      if (c == ']') return finished(std::move(array));
      if (c != ',') return fail("expected `,` or `]`");
    }
  }

  Result<JsonValue> parse_object(std::size_t depth) {
    if (depth > kMaxDepth) return fail("recursion limit exceeded");
    advance();
    JsonValue object = JsonValue::object();
    skip_blanks();
    if (!at_end() && peek() == '}') {
      advance();
      return finished(std::move(object));
    }
    while (true) {
      skip_blanks();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() == '}') {
        advance();
        return fail("trailing comma");
      }
      if (peek() != '"') {
        advance();
        return fail("key must be a string");
      }
      auto key = parse_string();
      if (!key) return key.take_error();
      skip_blanks();
      if (at_end()) return fail("EOF while parsing an object");
      if (advance() != ':') return fail("expected `:`");
      skip_blanks();
      auto item = parse_value(depth);
      if (!item) return item;
      object.set(std::move(*key), std::move(*item));
      skip_blanks();
      if (at_end()) return fail("EOF while parsing an object");
      const char c = advance();
      if (c == '}') return finished(std::move(object));
      if (c != ',') return fail("expected `,` or `}`");
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  TextPosition where_;
};

// How the reader names a value it did not expect.
std::string describe(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::null: return "null";
    case JsonValue::Kind::boolean: return std::string("boolean `") + (value.as_bool() ? "true" : "false") + "`";
    case JsonValue::Kind::integer:
      return "integer `" + (value.is_negative_integer() ? std::to_string(value.as_int64())
                                                        : std::to_string(value.as_uint64())) + "`";
    case JsonValue::Kind::floating:
      return "floating point `" + format_float(value.as_double()).value_or("NaN") + "`";
    case JsonValue::Kind::string: return "string " + quote(value.as_string());
    case JsonValue::Kind::array: return "sequence";
    case JsonValue::Kind::object: return "map";
  }
  return "value";
}

Error invalid_type(const JsonValue& value, std::string_view expected) {
  return make_error(located("invalid type: " + describe(value) + ", expected " + std::string(expected),
                            value.end_position()));
}

Error invalid_value(const JsonValue& value, std::string_view expected) {
  return make_error(located("invalid value: " + describe(value) + ", expected " + std::string(expected),
                            value.end_position()));
}

}  // namespace

Result<JsonValue> parse(std::string_view text) { return Parser(text).document(); }

Result<const JsonValue::Object*> read_object(const JsonValue& value, std::string_view expected) {
  if (value.kind() != JsonValue::Kind::object) return invalid_type(value, expected);
  return &value.as_object();
}

Result<const JsonValue::Array*> read_array(const JsonValue& value, std::string_view expected) {
  if (value.kind() != JsonValue::Kind::array) return invalid_type(value, expected);
  return &value.as_array();
}

Result<const JsonValue*> read_field(const JsonValue& object, std::string_view name) {
  if (const JsonValue* field = object.find(name)) return field;
  return make_error(located("missing field `" + std::string(name) + "`", object.end_position()));
}

Result<std::uint32_t> read_u32(const JsonValue& value) {
  if (value.kind() != JsonValue::Kind::integer) return invalid_type(value, "u32");
  if (value.is_negative_integer() || value.as_uint64() > std::numeric_limits<std::uint32_t>::max()) {
    return invalid_value(value, "u32");
  }
  return static_cast<std::uint32_t>(value.as_uint64());
}

Result<std::int64_t> read_i64(const JsonValue& value) {
  if (value.kind() != JsonValue::Kind::integer) return invalid_type(value, "i64");
  if (!value.is_negative_integer() &&
      value.as_uint64() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return invalid_value(value, "i64");
  }
  return value.as_int64();
}

Result<double> read_f64(const JsonValue& value) {
  if (value.kind() != JsonValue::Kind::integer && value.kind() != JsonValue::Kind::floating) {
    return invalid_type(value, "f64");
  }
  return value.as_double();
}

Result<bool> read_bool(const JsonValue& value) {
  if (value.kind() != JsonValue::Kind::boolean) return invalid_type(value, "a boolean");
  return value.as_bool();
}

Result<std::string> read_string(const JsonValue& value) {
  if (value.kind() != JsonValue::Kind::string) return invalid_type(value, "a string");
  return value.as_string();
}

}  // namespace docx::json
