/*
 * Finds the handler for a request by comparing its path, piece by piece, with the registered
 * patterns. The target is parsed first, so a malformed one throws a bad request error before any
 * route is tried. Routes are tried in the order they were added and the first that fits both path
 * and method runs, so a literal pattern must be added before a placeholder pattern that would also
 * match.
 */
#include "http/router.h"

#include "core/api_error.h"

namespace quillory::backend {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Keeps empty pieces and returns at least one: "a//b" gives "a", "" and "b". The pieces are views
// into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// Needs at least one character between the braces, so "{}" is compared as literal text.
bool is_placeholder(const std::string& part) { return part.size() > 2 && part.front() == '{' && part.back() == '}'; }

}  // namespace

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must be present: "%41" passes, while "%4" is refused.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      // Decoded output is not read again, so "%2541" becomes "%41" and not "A".
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

ParsedTarget parse_target(std::string_view target) {
  ParsedTarget parsed;
  const std::size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  if (path.empty() || path.front() != '/') throw bad_request("Ruta de la petición no válida.");
  // Splitting before decoding keeps an encoded slash inside its piece: "/a%2Fb" is one segment,
  // "a/b". A trailing slash adds an empty segment, so "/a/" does not match the pattern "/a".
  for (std::string_view raw : split(path.substr(1), '/')) {
    auto decoded = percent_decode(raw, false);
    if (!decoded) throw bad_request("Ruta de la petición mal codificada.");
    parsed.segments.push_back(std::move(*decoded));
  }
  if (question != std::string_view::npos) {
    for (std::string_view pair : split(target.substr(question + 1), '&')) {
      if (pair.empty()) continue;
      const std::size_t eq = pair.find('=');
      auto key = percent_decode(pair.substr(0, eq), true);
      // A key without an equals sign gets an empty value, and only the first sign separates:
      // "a=b=c" gives "b=c".
      auto value = percent_decode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1), true);
      if (!key || !value) throw bad_request("Consulta de la petición mal codificada.");
      parsed.query.emplace(std::move(*key), std::move(*value));  // first value wins
    }
  }
  return parsed;
}

std::optional<std::string> RequestContext::query_value(const std::string& name) const {
  const auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

void Router::add(std::string method, std::string_view pattern, RouteHandler handler) {
  Route route{std::move(method), {}, std::move(handler)};
  // The first character is dropped unchecked, so a pattern must not be empty and should start with
  // a slash.
  for (std::string_view part : split(pattern.substr(1), '/')) route.parts.emplace_back(part);
  routes_.push_back(std::move(route));
}

Router::Outcome Router::dispatch(const httplib::Request& request, httplib::Response& response) const {
  ParsedTarget target = parse_target(request.target);
  bool path_matched = false;
  for (const Route& route : routes_) {
    if (route.parts.size() != target.segments.size()) continue;
    // Created anew for each route, so values captured by a failed candidate do not leak into the
    // next.
    std::map<std::string, std::string> params;
    bool ok = true;
    for (std::size_t i = 0; i < route.parts.size() && ok; ++i) {
      const std::string& part = route.parts[i];
      if (is_placeholder(part)) {
        params[part.substr(1, part.size() - 2)] = target.segments[i];
      } else {
        ok = part == target.segments[i];
      }
    }
    if (!ok) continue;
    // Noted before the method is compared, so a known path with an unsupported method is told
    // apart from an unknown path.
    path_matched = true;
    if (route.method != request.method) continue;
    // The query can be moved out because the loop ends with this route.
    RequestContext context{request, response, std::move(params), std::move(target.query)};
    route.handler(context);
    return Outcome::Handled;
  }
  return path_matched ? Outcome::MethodNotAllowed : Outcome::NotFound;
}

}  // namespace quillory::backend
