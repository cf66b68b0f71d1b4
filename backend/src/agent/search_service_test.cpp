// The two search protocols on the wire: where a query goes and how replies are read.
#include "agent/search_service.h"

#include <gtest/gtest.h>

namespace quillory::backend {
namespace {

TEST(SearchServiceTest, QueriesGoWhereEachProtocolExpectsThem) {
  struct Case {
    SearchService service;
    const char* url;
  };
  const std::vector<Case> cases = {
      {{SearchProtocol::Searxng, "http://127.0.0.1:8888", std::nullopt}, "http://127.0.0.1:8888/search?q=a%20%C3%B1%26b&format=json"},
      {{SearchProtocol::Searxng, "https://s.example/search", std::nullopt}, "https://s.example/search?q=a%20%C3%B1%26b&format=json"},
      {{SearchProtocol::Searxng, "https://s.example/search?language=es", std::nullopt},
       "https://s.example/search?q=a%20%C3%B1%26b&format=json&language=es"},
      {{SearchProtocol::Brave, "https://b.example/res/v1/web/search", "k"}, "https://b.example/res/v1/web/search?q=a%20%C3%B1%26b&count=5"},
  };
  for (const Case& c : cases) {
    const HttpRequest request = search_request(c.service, "a ñ&b", 5);
    EXPECT_EQ(request.url, c.url);
    const bool keyed = std::count(request.headers.begin(), request.headers.end(),
                                  std::make_pair(std::string("X-Subscription-Token"), std::string("k"))) == 1;
    EXPECT_EQ(keyed, c.service.protocol == SearchProtocol::Brave) << c.url;
  }
}

TEST(SearchServiceTest, RepliesGiveWebHitsOnly) {
  struct Case {
    SearchProtocol protocol;
    const char* body;
    std::optional<std::size_t> hits;
  };
  const std::vector<Case> cases = {
      {SearchProtocol::Searxng,
       R"j({"results": [{"url": "https://a.example", "title": "A", "content": "x"}, {"url": "javascript:alert(1)"}, 3,
                       {"url": "http://b.example", "title": "B"}, {"url": "http://c.example"}]})j",
       2},  // the count asked for
      {SearchProtocol::Searxng, R"({"results": []})", 0},
      {SearchProtocol::Searxng, R"({"answers": []})", std::nullopt},
      {SearchProtocol::Searxng, "<html>Too many requests</html>", std::nullopt},
      {SearchProtocol::Brave, R"({"web": {"results": [{"url": "https://a.example", "title": "<strong>A</strong> &amp; B"}]}})", 1},
      {SearchProtocol::Brave, R"({"query": {"original": "x"}})", 0},  // nothing from the web at all
      {SearchProtocol::Brave, R"({"web": {}})", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto hits = parse_search_reply(c.protocol, c.body, 2);
    ASSERT_EQ(hits.has_value(), c.hits.has_value()) << c.body;
    if (hits) {
      EXPECT_EQ(hits->size(), *c.hits) << c.body;
    }
  }
  const auto brave = parse_search_reply(SearchProtocol::Brave, cases[4].body, 2);
  EXPECT_EQ(brave->at(0).title, "A & B");
}

}  // namespace
}  // namespace quillory::backend
