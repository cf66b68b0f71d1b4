/*
 * Drives the loopback proxy with raw request text over real sockets and checks both ends: the
 * answer the client gets, and what reached a local recording server. Each test starts its own
 * server and proxy, so no state passes between them. Forwarding tests compare the bytes the server
 * saw, while refusal tests also require its connection count to stay at zero.
 */
#include "renderer/address_filter_proxy.h"

#include <glib.h>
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

// The header line carries its own line end, so a caller that puts it last adds just one more
// "\r\n" to close the head.
std::string credential(const AddressFilterProxy& proxy) {
  return "Proxy-Authorization: " + proxy.authorization() + "\r\n";
}

TEST(AddressFilterProxy, ForwardsPlainRequestsInOriginFormAndClosesAfter) {
  RecordingServer server;
  auto proxy = AddressFilterProxy::start(allow_everything());
  ASSERT_TRUE(proxy.ok()) << proxy.error();
  // The target is in absolute form, as clients send it to a proxy. The head mixes connection
  // headers that must be replaced with an Accept header that must pass through.
  const std::string request = "GET http://127.0.0.1:" + std::to_string(server.port) +
                              "/a/b?c=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nProxy-Connection: keep-alive\r\n" +
                              credential(*proxy.value()) + "Connection: keep-alive\r\nAccept: */*\r\n\r\n";
  const std::string answer = http_exchange(port_of(proxy.value()->url()), request);
  EXPECT_TRUE(answer.ends_with("hello")) << answer;
  const std::string seen = server.seen();
  // Scheme, host and port are cut from the target, while the path and the query both stay.
  EXPECT_TRUE(seen.starts_with("GET /a/b?c=1 HTTP/1.1\r\n")) << seen;
  EXPECT_NE(seen.find("Connection: close\r\n"), std::string::npos);
  // Proxy-Connection and Connection both came in with this value, so one search shows that neither
  // was passed on.
  EXPECT_EQ(seen.find("keep-alive"), std::string::npos);
  EXPECT_NE(seen.find("Accept: */*\r\n"), std::string::npos);
  EXPECT_EQ(seen.find("Proxy-Authorization"), std::string::npos) << "the credential stays with the proxy";
}

TEST(AddressFilterProxy, TunnelsConnectRequests) {
  RecordingServer server;
  auto proxy = AddressFilterProxy::start(allow_everything());
  ASSERT_TRUE(proxy.ok());
  const int fd = connect_loopback(port_of(proxy.value()->url()));
  const std::string connect =
      "CONNECT 127.0.0.1:" + std::to_string(server.port) + " HTTP/1.1\r\n" + credential(*proxy.value()) + "\r\n";
  // Sent without waiting for the 200, so these bytes may reach the proxy in the same read as the
  // CONNECT head. It has to pass them on, not drop them with the head.
  const std::string inner = "GET /inside HTTP/1.1\r\n\r\n";
  ::send(fd, connect.data(), connect.size(), MSG_NOSIGNAL);
  ::send(fd, inner.data(), inner.size(), MSG_NOSIGNAL);
  const std::string answer = read_all(fd);
  ::close(fd);
  // The proxy's own answer ends at the first blank line, and the server's answer follows on the
  // same stream.
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 Connection established\r\n\r\nHTTP/1.1 200 OK")) << answer;
  // Exact equality shows that the tunnel adds and loses nothing, and that the CONNECT head with
  // its credential does not reach the server.
  EXPECT_EQ(server.seen(), inner);
}

TEST(AddressFilterProxy, RefusesNonPublicAndMalformedTargetsWithoutConnecting) {
  RecordingServer server;
  auto proxy = AddressFilterProxy::start();  // the public-address rule
  ASSERT_TRUE(proxy.ok());
  const std::string port = std::to_string(server.port);
  // Every request below carries the right credential, so a refusal must come from the target (403)
  // and not from a missing credential (407).
  const std::string with = credential(*proxy.value()) + "\r\n";
  const std::string requests[] = {
      "GET http://127.0.0.1:" + port + "/ HTTP/1.1\r\n" + with,
      "GET http://localhost:" + port + "/ HTTP/1.1\r\n" + with,
      "CONNECT 127.0.0.1:" + port + " HTTP/1.1\r\n" + with,
      "CONNECT [::ffff:127.0.0.1]:" + port + " HTTP/1.1\r\n" + with,
      "CONNECT [::127.0.0.1]:" + port + " HTTP/1.1\r\n" + with,
      "CONNECT [64:ff9b::7f00:1]:" + port + " HTTP/1.1\r\n" + with,
      "CONNECT [2002:7f00:1::]:" + port + " HTTP/1.1\r\n" + with,
      "GET http://user@127.0.0.1:" + port + "/ HTTP/1.1\r\n" + with,
      "GET /relative HTTP/1.1\r\n" + with,
      "GET file:///etc/passwd HTTP/1.1\r\n" + with,
      "CONNECT 127.0.0.1 HTTP/1.1\r\n" + with,
  };
  for (const auto& request : requests) {
    const std::string answer = http_exchange(port_of(proxy.value()->url()), request);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 403 Forbidden")) << request << answer;
  }
  // The status alone could also be sent after a connection was made; the zero count shows that the
  // check comes first.
  EXPECT_EQ(server.connections.load(), 0);
}

TEST(AddressFilterProxy, AsksEveryOtherClientForTheCredentialAndConnectsNowhere) {
  RecordingServer server;
  // Every address is allowed here, so only the credential can cause a refusal.
  auto proxy = AddressFilterProxy::start(allow_everything());
  ASSERT_TRUE(proxy.ok());
  // Supplies a credential that is well formed but belongs to another proxy.
  auto other = AddressFilterProxy::start(allow_everything());
  ASSERT_TRUE(other.ok());
  const std::string& right = proxy.value()->authorization();
  ASSERT_TRUE(right.starts_with("Basic "));
  EXPECT_NE(right, other.value()->authorization()) << "a new credential at every start";
  const std::string target = "127.0.0.1:" + std::to_string(server.port);
  // Near misses of the right header. "lector:" and 64 digits make 71 bytes, whose Base64 ends in
  // one "=", so the shortened value lacks only its padding and must still fail. substr(6) drops
  // "Basic " to put another scheme before the same data.
  const std::string heads[] = {
      "",
      "Proxy-Authorization: \r\n",
      "Proxy-Authorization: " + other.value()->authorization() + "\r\n",
      "Proxy-Authorization: " + right.substr(0, right.size() - 1) + "\r\n",
      "Proxy-Authorization: " + right + "x\r\n",
      "Proxy-Authorization: Bearer " + right.substr(6) + "\r\n",
      "Authorization: " + right + "\r\n",
      "X-Proxy-Authorization: " + right + "\r\n",
  };
  for (const std::string& head : heads) {
    // Tunnels and plain requests are both tried, as each must ask for the credential.
    for (const std::string& request : {"CONNECT " + target + " HTTP/1.1\r\n" + head + "\r\n",
                                       "GET http://" + target + "/ HTTP/1.1\r\n" + head + "\r\n"}) {
      const std::string answer = http_exchange(port_of(proxy.value()->url()), request);
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 407 Proxy Authentication Required\r\n")) << request << answer;
      EXPECT_NE(answer.find("Proxy-Authenticate: Basic"), std::string::npos) << answer;
    }
  }
  // Has to stay ahead of the accepted request below, which does connect to the server.
  EXPECT_EQ(server.connections.load(), 0);
  // The header's name in any letter case, as HTTP allows.
  const std::string lower = "GET http://" + target + "/ HTTP/1.1\r\nproxy-authorization: " + right + "\r\n\r\n";
  EXPECT_TRUE(http_exchange(port_of(proxy.value()->url()), lower).ends_with("hello"));
  // What the web views are given to answer with.
  const ProxyCredential& given = proxy.value()->credential();
  const std::string user_password = given.user + ":" + given.password;
  // GLib allocates the encoded text, and g_free below releases it.
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(user_password.data()), user_password.size());
  EXPECT_EQ(right, std::string("Basic ") + encoded);
  g_free(encoded);
  EXPECT_EQ(given.user, "lector");
  EXPECT_EQ(given.password.size(), 64u);
}

}  // namespace
}  // namespace shell::renderer
