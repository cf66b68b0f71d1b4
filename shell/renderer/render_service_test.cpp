/*
 * Runs RenderService over real loopback sockets with stub hooks in place of WebKit, and checks
 * status, content type and exact body bytes. The fixture starts a fresh service for each test;
 * post() writes a raw request, http_exchange returns what arrives until the server closes, and
 * parse_answer splits it. The stub render runs on the service's request threads, so it records
 * requests under seen_mutex and readiness is an atomic. Tests that need broken framing or other
 * hooks write their own bytes or start a second service.
 */
#include "renderer/render_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "renderer/page_limits.h"
#include "renderer/test_http_client.h"

namespace shell::renderer {
namespace {

using testing::http_exchange;
using testing::port_of;

struct Answer {
  int status = 0;
  std::string content_type;
  std::string body;
};

Answer parse_answer(const std::string& raw) {
  Answer answer;
  // The status line has a fixed layout: in "HTTP/1.1 200 OK" the version fills positions 0 to 7
  // and the code 9 to 11. Anything under 12 bytes cannot hold a code and leaves status at 0, which
  // no expectation matches.
  if (raw.size() < 12) return answer;
  answer.status = std::stoi(raw.substr(9, 3));
  const size_t head_end = raw.find("\r\n\r\n");
  std::smatch match;
  const std::string head = raw.substr(0, head_end);
  if (std::regex_search(head, match, std::regex("\r\nContent-Type: ([^\r]*)"))) answer.content_type = match[1];
  answer.body = raw.substr(head_end + 4);
  return answer;
}

class RenderServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first hook answers from `ready`; the second plays the page reader, where the request's
    // url picks the outcome: a throw, a Failure or a page. Each request is recorded before that
    // choice, so failing renders count in `seen` too.
    auto started = RenderService::start({[this] { return ready.load(); },
                                         [this](const RenderRequest& request) -> Outcome<ExtractedPage> {
                                           std::lock_guard lock(seen_mutex);
                                           seen.push_back(request);
                                           if (request.url == "https://throws.example/") {
                                             throw std::runtime_error("sin memoria");
                                           }
                                           if (request.url == "https://fails.example/") {
                                             return Failure{"la página tardó demasiado en cargar"};
                                           }
                                           ExtractedPage page{request.url, "Título", "<html></html>", std::nullopt};
                                           if (request.screenshot) page.screenshot = "iVBORw0K";
                                           return page;
                                         }});
    ASSERT_TRUE(started.ok()) << started.error();
    service = std::move(started.value());
    port = port_of(service->info().url);
  }

  // token_header is pasted in as it stands, so it may hold several header lines joined by CRLF,
  // and an empty one leaves the header out. An empty body still goes out with a Content-Length of
  // 0.
  std::string post(std::string_view target, std::string_view token_header, std::string_view body,
                   std::string_view method = "POST") {
    std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token_header.empty()) request += std::string(token_header) + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    return http_exchange(port, request);
  }

  std::string token_header() const { return "X-Renderer-Token: " + service->info().token; }

  std::atomic<bool> ready{true};
  std::mutex seen_mutex;
  std::vector<RenderRequest> seen;
  std::unique_ptr<RenderService> service;
  int port = 0;
};

TEST_F(RenderServiceTest, AddressRecordIsLoopbackUrlAndRandomHexToken) {
  EXPECT_TRUE(std::regex_match(service->info().url, std::regex(R"(http://127\.0\.0\.1:[0-9]+)")));
  EXPECT_TRUE(std::regex_match(service->info().token, std::regex("[0-9a-f]{64}")));
  // No request reaches this second service, so its render hook can stay empty. Both services are
  // alive at once, which forces their ports, and so their urls, to differ.
  auto other = RenderService::start({[] { return true; }, nullptr});
  ASSERT_TRUE(other.ok());
  EXPECT_NE(other.value()->info().token, service->info().token);
  EXPECT_NE(other.value()->info().url, service->info().url);
}

struct Case {
  const char* name;
  const char* method;
  const char* target;
  int token;  // 0 none, 1 right, 2 wrong digit, 3 extra character, 4 lower-case header name
  std::string body;
  int status;
  const char* answer;  // exact body
};

// One service takes the whole table in order. The row after the throwing render therefore shows
// that the exception neither ended the service nor left the shared render lock held.
TEST_F(RenderServiceTest, AnswersEachRequestInTheCheckOrder) {
  // Compared byte for byte, so key order counts and "screenshot" must be absent, not null, when
  // none was taken. Both strings must outlive `cases`, which keeps their c_str() pointers.
  const std::string page_answer =
      R"({"url":"https://example.org/","title":"Título","html":"<html></html>"})";
  const std::string shot_answer =
      R"({"url":"https://example.org/","title":"Título","html":"<html></html>","screenshot":"iVBORw0K"})";
  const Case cases[] = {
      {"only url", "POST", "/render", 1, R"({"url":"https://example.org/"})", 200, page_answer.c_str()},
      {"screenshot true", "POST", "/render", 1, R"({"url":"https://example.org/","screenshot":true})", 200,
       shot_answer.c_str()},
      {"unknown keys ignored", "POST", "/render", 1, R"({"url":"https://example.org/","extra":[1,{"a":2}]})", 200,
       page_answer.c_str()},
      {"array of one", "POST", "/render", 1, R"(["https://example.org/"])", 200, page_answer.c_str()},
      {"array of two", "POST", "/render", 1, R"(["https://example.org/", true])", 200, shot_answer.c_str()},
      {"trailing blanks", "POST", "/render", 1, "{\"url\":\"https://example.org/\"}\n\t ", 200, page_answer.c_str()},
      {"header name in lower case", "POST", "/render", 4, R"({"url":"https://example.org/"})", 200,
       page_answer.c_str()},
      {"render failure", "POST", "/render", 1, R"({"url":"https://fails.example/"})", 502,
       R"({"message":"la página tardó demasiado en cargar"})"},
      {"render throws", "POST", "/render", 1, R"({"url":"https://throws.example/"})", 502,
       R"({"message":"error interno del lector: sin memoria"})"},
      {"renders again after a throw", "POST", "/render", 1, R"({"url":"https://example.org/"})", 200,
       page_answer.c_str()},
      // Token first: a wrong token on a wrong path is 401.
      {"no token", "POST", "/render", 0, R"({"url":"https://example.org/"})", 401, R"({"message":"no autorizado"})"},
      {"wrong token wrong path", "GET", "/elsewhere", 2, "", 401, R"({"message":"no autorizado"})"},
      {"one wrong digit", "POST", "/render", 2, R"({"url":"https://example.org/"})", 401,
       R"({"message":"no autorizado"})"},
      {"extra character", "POST", "/render", 3, R"({"url":"https://example.org/"})", 401,
       R"({"message":"no autorizado"})"},
      // Then the route, before the body is looked at.
      {"get", "GET", "/render", 1, "", 404, R"({"message":"no encontrado"})"},
      {"query", "POST", "/render?x=1", 1, R"({"url":"https://example.org/"})", 404, R"({"message":"no encontrado"})"},
      {"trailing slash", "POST", "/render/", 1, "not json", 404, R"({"message":"no encontrado"})"},
      {"lower-case method", "post", "/render", 1, "", 404, R"({"message":"no encontrado"})"},
      // Then the request body.
      {"empty body", "POST", "/render", 1, "", 400, R"({"message":"cuerpo no válido"})"},
      {"not json", "POST", "/render", 1, "url=https://example.org/", 400, R"({"message":"cuerpo no válido"})"},
      {"trailing text", "POST", "/render", 1, R"({"url":"https://example.org/"} x)", 400,
       R"({"message":"cuerpo no válido"})"},
      {"url missing", "POST", "/render", 1, R"({"screenshot":true})", 400, R"({"message":"cuerpo no válido"})"},
      {"url not text", "POST", "/render", 1, R"({"url":5})", 400, R"({"message":"cuerpo no válido"})"},
      {"screenshot null", "POST", "/render", 1, R"({"url":"https://example.org/","screenshot":null})", 400,
       R"({"message":"cuerpo no válido"})"},
      {"screenshot text", "POST", "/render", 1, R"({"url":"https://example.org/","screenshot":"yes"})", 400,
       R"({"message":"cuerpo no válido"})"},
      {"repeated key", "POST", "/render", 1, R"({"url":"https://a.example/","url":"https://example.org/"})", 400,
       R"({"message":"cuerpo no válido"})"},
      {"empty array", "POST", "/render", 1, "[]", 400, R"({"message":"cuerpo no válido"})"},
      {"array of three", "POST", "/render", 1, R"(["https://example.org/", true, 1])", 400,
       R"({"message":"cuerpo no válido"})"},
      {"not utf-8", "POST", "/render", 1, "{\"url\":\"https://example.org/\xff\"}", 400,
       R"({"message":"cuerpo no válido"})"},
  };
  for (const auto& c : cases) {
    std::string header;
    const std::string& token = service->info().token;
    switch (c.token) {
      case 1: header = token_header(); break;
      // Keeps 63 digits and replaces the last with one sure to differ: '0' becomes '1', any other
      // digit becomes '0'. The length stays 64, so only a comparison that reaches the last digit
      // can refuse it.
      case 2: header = "X-Renderer-Token: " + token.substr(0, 63) + (token[63] == '0' ? "1" : "0"); break;
      // 65 characters with the first 64 right, which a prefix comparison would accept.
      case 3: header = token_header() + "0"; break;
      case 4: header = "x-renderer-TOKEN: " + token; break;
      default: break;
    }
    const Answer answer = parse_answer(post(c.target, header, c.body, c.method));
    EXPECT_EQ(answer.status, c.status) << c.name;
    EXPECT_EQ(answer.content_type, "application/json") << c.name;
    EXPECT_EQ(answer.body, c.answer) << c.name;
  }
}

TEST_F(RenderServiceTest, AnyTokenHeaderAmongSeveralMayCarryTheToken) {
  // The wrong value comes first, so a service that looked only at the first X-Renderer-Token would
  // answer 401.
  const Answer answer =
      parse_answer(post("/render", "X-Renderer-Token: wrong\r\n" + token_header(), R"({"url":"https://example.org/"})"));
  EXPECT_EQ(answer.status, 200);
}

TEST_F(RenderServiceTest, NotReadyBeforeSetUpAndNothingRendered) {
  ready = false;
  const Answer early = parse_answer(post("/render", token_header(), R"({"url":"https://example.org/"})"));
  EXPECT_EQ(early.status, 503);
  EXPECT_EQ(early.body, R"({"message":"la app aún no está lista"})");
  // An invalid body is still 400: readiness is checked after the request.
  EXPECT_EQ(parse_answer(post("/render", token_header(), "{}")).status, 400);
  EXPECT_TRUE(seen.empty());
  // The hook is asked again for the next request, so the earlier 503 is not remembered and no
  // restart is needed.
  ready = true;
  EXPECT_EQ(parse_answer(post("/render", token_header(), R"({"url":"https://example.org/"})")).status, 200);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(RenderServiceTest, BodyIsCutAtSixteenKibibytes) {
  const std::string request = R"({"url":"https://example.org/"})";
  // A complete request followed only by blanks up to the cut, then anything.
  std::string padded = request + std::string(kMaxRenderBody - request.size(), ' ') + "garbage after the cut";
  // The request is 30 bytes, so kMaxRenderBody - 30 blanks fill the kept part exactly. If the text
  // behind it reached the parser, the answer would be 400, as in the "trailing text" row.
  EXPECT_EQ(parse_answer(post("/render", token_header(), padded)).status, 200);
  // Exactly at the limit is read whole.
  std::string exact = request + std::string(kMaxRenderBody - request.size(), ' ');
  EXPECT_EQ(parse_answer(post("/render", token_header(), exact)).status, 200);
  // A request whose closing brace lies past the cut is incomplete.
  std::string long_url = R"({"url":"https://example.org/)" + std::string(kMaxRenderBody, 'a') + R"("})";
  // The opening part is 28 bytes, so the cut falls among the 'a's and the JSON string is never
  // closed.
  EXPECT_EQ(parse_answer(post("/render", token_header(), long_url)).status, 400);
}

TEST_F(RenderServiceTest, ChunkedBodyIsReadAndCutToo) {
  const std::string body = R"({"url":"https://example.org/","screenshot":true})";
  std::string request = "POST /render HTTP/1.1\r\n" + token_header() + "\r\nTransfer-Encoding: chunked\r\n\r\n";
  request += "10\r\n" + body.substr(0, 16) + "\r\n";
  char size[16];
  std::snprintf(size, sizeof size, "%zx", body.size() - 16);
  request += std::string(size) + "\r\n" + body.substr(16) + "\r\n0\r\n\r\n";
  const Answer answer = parse_answer(http_exchange(port, request));
  EXPECT_EQ(answer.status, 200);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].screenshot);
}

TEST_F(RenderServiceTest, MalformedOrTruncatedRequestsAreRefused) {
  const std::string cases[] = {
      "NONSENSE\r\n\r\n",
      "POST /render HTTP/2\r\n\r\n",
      // Content-Length says more than arrives before the client stops sending.
      "POST /render HTTP/1.1\r\n" + token_header() + "\r\nContent-Length: 100\r\n\r\n{\"url\":\"x\"}",
      "POST /render HTTP/1.1\r\n" + token_header() + "\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
  };
  for (const auto& request : cases) {
    // http_exchange would not do, because the client must end its sending side and still read. The
    // end of input tells the service that the promised bytes will not come: the third request
    // announces 100 and delivers 11, a complete JSON object that would parse if the length were
    // ignored.
    const int fd = testing::connect_loopback(port);
    ASSERT_GE(fd, 0);
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    const Answer answer = parse_answer(testing::read_all(fd));
    ::close(fd);
    EXPECT_EQ(answer.status, 400) << request;
  }
}

TEST_F(RenderServiceTest, RendersOneAtATime) {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  // This needs a service of its own: the fixture's hook holds seen_mutex for its whole run and
  // would keep renders apart even if the service did not.
  auto started = RenderService::start({[] { return true; }, [&](const RenderRequest& request) -> Outcome<ExtractedPage> {
                                         const int now = ++inside;
                                         int seen_most = most.load();
                                         // Raises `most` to `now` unless a value at least as high
                                         // is stored already. A failed exchange reloads seen_most,
                                         // so the loop compares against the newest maximum.
                                         while (now > seen_most && !most.compare_exchange_weak(seen_most, now)) {
                                         }
                                         // Holds the render open so that other clients arrive
                                         // meanwhile; an overlapping one would count itself as 2.
                                         std::this_thread::sleep_for(std::chrono::milliseconds(30));
                                         --inside;
                                         return ExtractedPage{request.url, "", "", std::nullopt};
                                       }});
  ASSERT_TRUE(started.ok());
  const int other_port = port_of(started.value()->info().url);
  // ["https"] is the one-element array form, 9 bytes to match Content-Length; the hook only echoes
  // the url.
  const std::string request = "POST /render HTTP/1.1\r\nX-Renderer-Token: " + started.value()->info().token +
                              "\r\nContent-Length: 9\r\n\r\n[\"https\"]";
  std::vector<std::thread> clients;
  std::atomic<int> ok{0};
  for (int i = 0; i < 6; ++i) {
    clients.emplace_back([&] {
      if (parse_answer(http_exchange(other_port, request)).status == 200) ++ok;
    });
  }
  for (auto& client : clients) client.join();
  // Renders that find the lock taken wait for it and are not turned away; six clients stay below
  // kMaxOpenConnections.
  EXPECT_EQ(ok.load(), 6);
  EXPECT_EQ(most.load(), 1);
}

}  // namespace
}  // namespace shell::renderer
