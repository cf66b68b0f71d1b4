#pragma once
// Routes on the raw request target: the path is split at "/" first and each segment is
// percent-decoded afterwards, so an encoded "/" stays inside its segment.
#include <httplib.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::backend {

// nullopt when a "%" is not followed by two hex digits.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space);

struct ParsedTarget {
  std::vector<std::string> segments;  // decoded, without the leading empty one
  std::map<std::string, std::string> query;
};

// Throws ApiError 400 on a malformed target.
ParsedTarget parse_target(std::string_view target);

struct RequestContext {
  const httplib::Request& request;
  httplib::Response& response;
  std::map<std::string, std::string> params;
  std::map<std::string, std::string> query;

  const std::string& param(const std::string& name) const { return params.at(name); }
  std::optional<std::string> query_value(const std::string& name) const;
};

using RouteHandler = std::function<void(RequestContext&)>;

class Router {
 public:
  // pattern like "/api/projects/{id}/files/{dir}"
  void add(std::string method, std::string_view pattern, RouteHandler handler);

  enum class Outcome { Handled, NotFound, MethodNotAllowed };
  // Runs the matching handler; ApiErrors thrown by it propagate to the caller.
  Outcome dispatch(const httplib::Request& request, httplib::Response& response) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> parts;  // literal, or "{name}"
    RouteHandler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace quillory::backend
