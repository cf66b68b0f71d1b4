/*
 * Drives WebKitPageHost against a small local page server, through a real AddressFilterProxy and a
 * real GTK loop. The main thread runs the loop while a worker makes the host calls, since those
 * calls block until the main thread has answered. The page tests share one path: open and show the
 * page, wait for its load signal, evaluate or capture, then destroy it. Script results, capture
 * size, time-outs, proxy credentials and refused navigation are checked through returned values
 * and through the servers' connection counts.
 */
#include "renderer/webkit_page_host.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <thread>

#include "renderer/address_filter_proxy.h"
#include "renderer/render_page.h"
#include "renderer/test_http_client.h"

namespace shell::renderer {
namespace {

using namespace std::chrono_literals;

// Runs `work` on a worker thread while this (main) thread runs the GTK loop.
template <class Work>
void with_main_loop(Work work) {
  // The test body has to leave the main thread: if it waited there for an answer, the loop that
  // produces that answer would not be running.
  std::thread worker([&] {
    work();
    // A failed ASSERT_ inside `work` returns only from that lambda, so the quit is still posted
    // and gtk_main() below ends. Posting also puts gtk_main_quit() on the thread that owns the
    // loop.
    post_to_main_thread([] { gtk_main_quit(); });
  });
  gtk_main();
  worker.join();
}

class WebKitPageHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This check approves any address list, so the loopback test servers can be reached through
    // the proxy.
    auto started = AddressFilterProxy::start([](const std::vector<sockaddr_storage>&) { return true; });
    ASSERT_TRUE(started.ok());
    proxy = std::move(started.value());
  }
  std::unique_ptr<AddressFilterProxy> proxy;
  testing::FixedPageServer server{"text/html; charset=utf-8",
                                  "<html><head><title>Hola</title></head><body><h1>Prueba</h1><p>texto</p></body></html>"};
};

// Blocks for up to 60 seconds, so call it from the worker in with_main_loop; on the main thread it
// would stop the loop that has to deliver the load signal.
Outcome<bool> open_and_wait(WebKitPageHost& host, const std::string& label, const std::string& url) {
  auto [sender, loaded] = make_one_shot<bool>();
  auto opened = host.open_page(label, url, std::move(sender));
  if (!opened.ok()) return opened;
  host.show_page(label);
  if (!loaded.wait_for(60s)) return Failure{"no load"};
  return true;
}

TEST(PostToMainThread, RunsOnTheMainLoopEvenWhenItIsNotIteratingYet) {
  const std::thread::id main_id = std::this_thread::get_id();
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  std::thread worker([&] {
    post_to_main_thread([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  // Joining before the first iteration makes sure the work was posted while nothing was running
  // the loop.
  worker.join();
  while (!ran) g_main_context_iteration(nullptr, TRUE);
  // Reading `ran_on` needs no lock: it is written before the atomic `ran`, and the loop above ends
  // only once `ran` is seen as true.
  EXPECT_EQ(ran_on, main_id);
}

TEST_F(WebKitPageHostTest, ScriptResultsAreTextOrTheBridgeErrors) {
  WebKitPageHost host(proxy->url(), proxy->credential(), [](const std::string&) { return true; });
  with_main_loop([&] {
    ASSERT_TRUE(open_and_wait(host, "renderer-t1", server.url("/page")).ok());
    // Only a JavaScript string counts as text. `String(1 + 1)` gives "2", while the bare number,
    // null and the object all give the same error instead of being converted.
    const std::pair<const char*, std::string> cases[] = {
        {"document.title", "Hola"},
        {"String(1 + 1)", "2"},
        {"1 + 1", "el script no devolvió texto"},
        {"null", "el script no devolvió texto"},
        {"({a: 1})", "el script no devolvió texto"},
    };
    for (const auto& [script, expected] : cases) {
      auto result = host.eval_in_page("renderer-t1", script);
      EXPECT_EQ(result.ok() ? result.value() : result.error(), expected) << script;
    }
    auto thrown = host.eval_in_page("renderer-t1", "throw new Error('boom')");
    ASSERT_FALSE(thrown.ok());
    EXPECT_TRUE(thrown.error().starts_with("error de JavaScript: ")) << thrown.error();
    host.destroy_page("renderer-t1");
    // After destroy_page the label is unknown, so both calls must fail with an error naming the
    // window rather than run into the time-out.
    auto gone = host.eval_in_page("renderer-t1", "'x'");
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error(), "WebView no disponible: la ventana renderer-t1 no existe");
    auto gone_capture = host.capture_page("renderer-t1");
    EXPECT_EQ(gone_capture.error(), "WebView no disponible: la ventana renderer-t1 no existe");
  });
}

TEST_F(WebKitPageHostTest, CaptureIsA1280By900Png) {
  WebKitPageHost host(proxy->url(), proxy->credential(), [](const std::string&) { return true; });
  with_main_loop([&] {
    ASSERT_TRUE(open_and_wait(host, "renderer-t2", server.url("/page")).ok());
    auto png = host.capture_page("renderer-t2");
    ASSERT_TRUE(png.ok()) << png.error();
    // The header reads below reach up to byte 23, so a shorter answer must stop the test here.
    ASSERT_GT(png.value().size(), 24u);
    EXPECT_EQ(png.value().substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // PNG stores sizes as big-endian 32-bit numbers. The 8-byte signature, 4-byte chunk length and
    // 4-byte chunk type put the width at 16 and the height at 20. A height of 900 is stored as 00
    // 00 03 84: 3 * 256 + 132.
    const auto be32 = [&](size_t at) {
      const auto* b = reinterpret_cast<const unsigned char*>(png.value().data() + at);
      return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
    };
    EXPECT_EQ(be32(16), 1280u);
    EXPECT_EQ(be32(20), 900u);
    host.destroy_page("renderer-t2");
  });
}

TEST_F(WebKitPageHostTest, BlockedMainThreadTimesOutAndTheLateAnswerIsDropped) {
  WebKitPageHost host(proxy->url(), proxy->credential(), [](const std::string&) { return true; }, 300ms);
  with_main_loop([&] {
    ASSERT_TRUE(open_and_wait(host, "renderer-t3", server.url("/page")).ok());
    // The 800 ms block outlasts both calls: with a 300 ms limit, the script gives up at about 300
    // ms and the capture at about 600 ms.
    post_to_main_thread([] { std::this_thread::sleep_for(800ms); });
    EXPECT_EQ(host.eval_in_page("renderer-t3", "'late'").error(), "el WebView no respondió");
    EXPECT_EQ(host.capture_page("renderer-t3").error(), "la captura no respondió");
    // Gives the loop time to wake and work through the two abandoned requests, so their late
    // answers exist before the next call. That call must receive "next", not "late".
    std::this_thread::sleep_for(1s);
    auto next = host.eval_in_page("renderer-t3", "'next'");
    ASSERT_TRUE(next.ok()) << next.error();
    EXPECT_EQ(next.value(), "next");
    host.destroy_page("renderer-t3");
  });
}

TEST_F(WebKitPageHostTest, TheViewsHoldTheProxyCredentialForPagesAndTunnels) {
  // An https fetch goes through a CONNECT tunnel: the handshake then fails against this
  // plain server, but only after the proxy has let the tunnel through to it.
  testing::FixedPageServer tunnel_end{"text/plain", "x"};
  WebKitPageHost host(proxy->url(), proxy->credential(), [](const std::string&) { return true; });
  with_main_loop([&] {
    ASSERT_TRUE(open_and_wait(host, "renderer-t5", server.url("/page")).ok());
    EXPECT_EQ(host.eval_in_page("renderer-t5", "document.title").value(), "Hola");
    // The script's value is the trailing 'ok', so the evaluation does not wait for the fetch. The
    // catch absorbs the failed handshake.
    const std::string fetch =
        "fetch('https://127.0.0.1:" + std::to_string(tunnel_end.port) + "/x').catch(() => 0); 'ok'";
    EXPECT_EQ(host.eval_in_page("renderer-t5", fetch).value(), "ok");
    // Polls for at most 100 * 50 ms = 5 s, and keeps the page alive meanwhile so that its fetch is
    // not cut off.
    for (int i = 0; i < 100 && tunnel_end.connections.load() == 0; ++i) std::this_thread::sleep_for(50ms);
    host.destroy_page("renderer-t5");
  });
  EXPECT_GT(tunnel_end.connections.load(), 0);
}

TEST_F(WebKitPageHostTest, RefusedNavigationLoadsNothing) {
  WebKitPageHost host(proxy->url(), proxy->credential(), [](const std::string&) { return false; });
  with_main_loop([&] {
    auto [sender, loaded] = make_one_shot<bool>();
    ASSERT_TRUE(host.open_page("renderer-t4", server.url("/page"), std::move(sender)).ok());
    // The result is ignored on purpose: the wait only gives a wrongly allowed load time to reach
    // the server.
    loaded.wait_for(3s);
    auto href = host.eval_in_page("renderer-t4", "location.href");
    EXPECT_NE(href.ok() ? href.value() : href.error(), server.url("/page"));
    host.destroy_page("renderer-t4");
  });
  EXPECT_EQ(server.connections.load(), 0);
}

}  // namespace
}  // namespace shell::renderer

// RUN_ALL_TESTS runs on the thread that initialised GTK, which is also the one with_main_loop
// blocks in gtk_main(). Without a display the program exits with 1 before running a test.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
