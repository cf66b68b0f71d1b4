#pragma once
// Scripts evaluated in the page being read. Each one's last value is a string.
#include <string_view>

namespace shell::renderer {

inline constexpr std::string_view kTextLengthScript =
    "String(document.body ? document.body.innerText.length : 0)";

inline constexpr std::string_view kScrollAndLengthScript =
    "window.scrollBy(0, window.innerHeight); String(document.body ? document.body.innerText.length : 0)";

inline constexpr std::string_view kScrollTopScript = "window.scrollTo(0, 0); 'ok'";

// Refuses oversized markup inside the page, so an 8 MiB+ text never crosses to the shell.
inline constexpr std::string_view kExtractScript = R"JS((() => {
  const html = document.documentElement.outerHTML;
  const bytes = new Blob([html]).size;
  if (bytes > 8388608) return JSON.stringify({ too_large: bytes });
  return JSON.stringify({ url: location.href, title: document.title, html: html });
})())JS";

// Hides cookie banners, modals and other overlays before a screenshot, then scrolls so a
// main heading far down the page comes into view.
inline constexpr std::string_view kHideOverlaysScript = R"JS((() => {
  window.scrollTo(0, 0);
  const hide = (el) => el.style.setProperty('display', 'none', 'important');
  const overlayWords = ['cookie', 'consent', 'modal', 'popup', 'popover', 'tooltip', 'onboarding', 'newsletter', 'gdpr'];
  for (const el of document.querySelectorAll('body *')) {
    const style = window.getComputedStyle(el);
    if (style.position === 'fixed') {
      const box = el.getBoundingClientRect();
      const topBar = box.top <= 1 && box.height < 160 && box.width > 0.8 * window.innerWidth;
      if (!topBar) hide(el);
    } else if (style.position === 'absolute') {
      const cls = String(el.className).toLowerCase();
      if (overlayWords.some((word) => cls.includes(word))) hide(el);
    }
  }
  document.querySelectorAll('[role=dialog], [role=alertdialog], [aria-modal=true]').forEach(hide);
  for (const frame of document.querySelectorAll('iframe')) {
    const src = String(frame.src || '').toLowerCase();
    if (['accounts.google.com', 'recaptcha', 'consent', 'cookie'].some((word) => src.includes(word))) hide(frame);
  }
  const heading = Array.from(document.querySelectorAll('h1'))
      .find((h) => h.offsetParent !== null && h.innerText.trim() !== '');
  if (heading) {
    const top = heading.getBoundingClientRect().top;
    if (top > 0.45 * window.innerHeight) window.scrollTo(0, Math.max(0, top - 200));
  }
  return 'ok';
})())JS";

}  // namespace shell::renderer
