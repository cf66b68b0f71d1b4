#include "http/router.h"

#include <gtest/gtest.h>

#include "core/api_error.h"

namespace quillory::backend {
namespace {

TEST(PercentDecode, DecodesAndRejectsMalformedEscapes) {
  struct Case {
    const char* in;
    bool plus_is_space;
    std::optional<std::string> out;
  };
  const std::vector<Case> cases = {
      {"a%2Fb", false, "a/b"},       {"%41%62", false, "Ab"},      {"a+b", false, "a+b"},
      {"a+b", true, "a b"},          {"%00", false, std::string(1, '\0')}, {"%", false, std::nullopt},
      {"%4", false, std::nullopt},   {"%ZZ", false, std::nullopt}, {"ok%", true, std::nullopt},
      {"%C3%B1", false, "\xC3\xB1"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_decode(c.in, c.plus_is_space), c.out) << c.in;
}

TEST(ParseTarget, SplitsBeforeDecodingSoAnEncodedSlashStaysInItsSegment) {
  const ParsedTarget t = parse_target("/api/projects/a%2Fb/files/documentos/x%3Fy.md?path=c%2Fd&after=7&path=ignored");
  EXPECT_EQ(t.segments, (std::vector<std::string>{"api", "projects", "a/b", "files", "documentos", "x?y.md"}));
  EXPECT_EQ(t.query.at("path"), "c/d");
  EXPECT_EQ(t.query.at("after"), "7");
  EXPECT_THROW(parse_target("/api/%G0"), ApiError);
  EXPECT_THROW(parse_target("api/x"), ApiError);
}

TEST(Router, MatchesPlaceholdersAndTellsMissingMethodsFromMissingRoutes) {
  Router router;
  std::map<std::string, std::string> seen;
  router.add("GET", "/api/projects/{id}/files/{dir}/{name}", [&](RequestContext& c) { seen = c.params; });
  router.add("PUT", "/api/projects/{id}", [](RequestContext&) {});

  httplib::Request request;
  httplib::Response response;
  request.method = "GET";
  request.target = "/api/projects/p%201/files/contexto/a%2F..%2Fb.md";
  EXPECT_EQ(router.dispatch(request, response), Router::Outcome::Handled);
  EXPECT_EQ(seen.at("id"), "p 1");
  EXPECT_EQ(seen.at("name"), "a/../b.md");  // one segment: the resolver refuses it later

  request.target = "/api/projects/p1";
  EXPECT_EQ(router.dispatch(request, response), Router::Outcome::MethodNotAllowed);
  request.target = "/api/projects/p1/files/contexto/a/b.md";
  EXPECT_EQ(router.dispatch(request, response), Router::Outcome::NotFound);
}

}  // namespace
}  // namespace quillory::backend
