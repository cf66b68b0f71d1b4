#include "renderer/address_filter_proxy.h"

#include <gtest/gtest.h>

#include "renderer/test_http_client.h"

namespace shell::renderer {
namespace {

using testing::connect_loopback;
using testing::http_exchange;
using testing::port_of;
using testing::read_all;

// A loopback server that records what reaches it and answers "hello".
struct RecordingServer : testing::FixedPageServer {
  RecordingServer() : FixedPageServer("text/plain", "hello") {}
  std::string seen() { return received(); }
};

AddressCheck allow_everything() {
  return [](const std::vector<sockaddr_storage>&) { return true; };
}

TEST(AddressFilterProxy, ForwardsPlainRequestsInOriginFormAndClosesAfter) {
  RecordingServer server;
  auto proxy = AddressFilterProxy::start(allow_everything());
  ASSERT_TRUE(proxy.ok()) << proxy.error();
  const std::string request = "GET http://127.0.0.1:" + std::to_string(server.port) +
                              "/a/b?c=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nProxy-Connection: keep-alive\r\n"
                              "Connection: keep-alive\r\nAccept: */*\r\n\r\n";
  const std::string answer = http_exchange(port_of(proxy.value()->url()), request);
  EXPECT_TRUE(answer.ends_with("hello")) << answer;
  const std::string seen = server.seen();
  EXPECT_TRUE(seen.starts_with("GET /a/b?c=1 HTTP/1.1\r\n")) << seen;
  EXPECT_NE(seen.find("Connection: close\r\n"), std::string::npos);
  EXPECT_EQ(seen.find("keep-alive"), std::string::npos);
  EXPECT_NE(seen.find("Accept: */*\r\n"), std::string::npos);
}

TEST(AddressFilterProxy, TunnelsConnectRequests) {
  RecordingServer server;
  auto proxy = AddressFilterProxy::start(allow_everything());
  ASSERT_TRUE(proxy.ok());
  const int fd = connect_loopback(port_of(proxy.value()->url()));
  const std::string connect = "CONNECT 127.0.0.1:" + std::to_string(server.port) + " HTTP/1.1\r\n\r\n";
  const std::string inner = "GET /inside HTTP/1.1\r\n\r\n";
  ::send(fd, connect.data(), connect.size(), MSG_NOSIGNAL);
  ::send(fd, inner.data(), inner.size(), MSG_NOSIGNAL);
  const std::string answer = read_all(fd);
  ::close(fd);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 Connection established\r\n\r\nHTTP/1.1 200 OK")) << answer;
  EXPECT_EQ(server.seen(), inner);
}

TEST(AddressFilterProxy, RefusesNonPublicAndMalformedTargetsWithoutConnecting) {
  RecordingServer server;
  auto proxy = AddressFilterProxy::start();  // the public-address rule
  ASSERT_TRUE(proxy.ok());
  const std::string port = std::to_string(server.port);
  const std::string requests[] = {
      "GET http://127.0.0.1:" + port + "/ HTTP/1.1\r\n\r\n",
      "GET http://localhost:" + port + "/ HTTP/1.1\r\n\r\n",
      "CONNECT 127.0.0.1:" + port + " HTTP/1.1\r\n\r\n",
      "CONNECT [::ffff:127.0.0.1]:" + port + " HTTP/1.1\r\n\r\n",
      "GET http://user@127.0.0.1:" + port + "/ HTTP/1.1\r\n\r\n",
      "GET /relative HTTP/1.1\r\n\r\n",
      "GET file:///etc/passwd HTTP/1.1\r\n\r\n",
      "CONNECT 127.0.0.1 HTTP/1.1\r\n\r\n",
  };
  for (const auto& request : requests) {
    const std::string answer = http_exchange(port_of(proxy.value()->url()), request);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 403 Forbidden")) << request << answer;
  }
  EXPECT_EQ(server.connections.load(), 0);
}

}  // namespace
}  // namespace shell::renderer
