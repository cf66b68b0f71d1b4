/*
 * Turns a request for one web address into extracted markup and, if asked, a base64 screenshot, by
 * driving a PageHost step by step. The address is checked before a window exists; from then on a
 * guard object has the duty to destroy the window, so each later step can simply return its
 * Failure. Settling compares repeated text-length readings, in which 0 stands for an empty page as
 * well as an unusable answer.
 */
#include "renderer/render_page.h"

#include <glib.h>

#include <atomic>
#include <thread>

#include "renderer/address_rules.h"
#include "renderer/page_limits.h"
#include "renderer/page_scripts.h"

namespace shell::renderer {
namespace {

std::atomic<uint64_t> next_render_id{1};

// Destroys the page window on every way out of render_page.
class PageWindowGuard {
 public:
  PageWindowGuard(PageHost& host, std::string label) : host_(host), label_(std::move(label)) {}
  PageWindowGuard(const PageWindowGuard&) = delete;
  PageWindowGuard& operator=(const PageWindowGuard&) = delete;
  ~PageWindowGuard() { host_.destroy_page(label_); }

 private:
  // Held by reference, so the host must outlive the guard; the label is the guard's own copy.
  PageHost& host_;
  std::string label_;
};

}  // namespace

void PageHost::sleep_for(std::chrono::steady_clock::duration pause) { std::this_thread::sleep_for(pause); }

uint64_t take_render_id() { return next_render_id.fetch_add(1); }

uint64_t read_text_length(const std::string& text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // Nineteen digits at most: even 9999999999999999999 fits in 64 bits, so the sum below cannot
  // overflow.
  if (digits.empty() || digits.size() > 19) return 0;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

void settle_page(PageHost& host, const std::string& label) {
  const auto start = host.now();
  int stable = 0;
  int polls = 0;
  uint64_t previous = 0;
  while (host.now() - start < kSettleLimit) {
    host.sleep_for(kSettleInterval);
    const std::string_view script = polls < kScrollPolls ? kScrollAndLengthScript : kTextLengthScript;
    const auto answer = host.eval_in_page(label, std::string(script));
    ++polls;
    const uint64_t reading = answer.ok() ? read_text_length(answer.value()) : 0;
    // A reading of 0 never counts as stable, so a blank or unresponsive page is polled until the
    // limit.
    if (reading == 0 || reading != previous) {
      stable = 0;
      previous = reading;
      continue;
    }
    // Two repeats mean three equal readings in a row. Readings 10, 20, 30, 30, 30 stop at poll 5;
    // a constant 300 has its two repeats at poll 3 but goes on to poll 4, so the scrolling polls
    // are completed.
    if (++stable >= 2 && polls >= kScrollPolls) return;
  }
}

Outcome<ExtractedPage> render_page(const RenderRequest& request, PageHost& host) {
  const std::string address = trim_unicode_space(request.url);
  const auto parsed = parse_absolute_url(address);
  if (!parsed) return Failure{std::string(kBadUrl)};
  if (!is_public_http_url(*parsed)) return Failure{std::string(kRefusedUrl)};

  const std::string label = std::string(kPageLabelPrefix) + std::to_string(take_render_id());
  auto [loaded_sender, loaded] = make_one_shot<bool>();
  // A window that comes up after its opening failed is still destroyed.
  PageWindowGuard guard(host, label);
  const auto opened = host.open_page(label, address, std::move(loaded_sender));
  if (!opened.ok()) return Failure{std::string(kWindowFailurePrefix) + opened.error()};

  host.show_page(label);
  if (!loaded.wait_for(kLoadTimeout)) return Failure{std::string(kLoadTimedOut)};

  settle_page(host, label);
  (void)host.eval_in_page(label, std::string(kScrollTopScript));

  const auto extracted = host.eval_in_page(label, std::string(kExtractScript));
  if (!extracted.ok()) return Failure{extracted.error()};
  auto page = parse_extracted_page(extracted.value());
  if (!page.ok()) return page;
  if (page.value().html.size() > kMaxHtmlBytes) return Failure{std::string(kPageTooLarge)};

  // Overlays are hidden only after extraction, so the returned markup still contains them. A
  // failed capture fails the whole read, although the markup is already in hand.
  if (request.screenshot) {
    (void)host.eval_in_page(label, std::string(kHideOverlaysScript));
    host.sleep_for(kScreenshotDelay);
    const auto png = host.capture_page(label);
    if (!png.ok()) return Failure{png.error()};
    page.value().screenshot = base64_encode(png.value());
  }
  return page;
}

std::string base64_encode(const std::string& bytes) {
  // GLib allocates this text, so it is copied and then released with g_free.
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

}  // namespace shell::renderer
