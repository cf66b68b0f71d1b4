#include "wasm/host_calls.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdlib>
#include <exception>

// Returns NaN when the slot holds no function, the call throws or gives no finite number.
EM_JS(double, quillory_host_measure,
      (std::uint32_t slot, const char* text, std::uint32_t text_length, const char* family,
       std::uint32_t family_length, double size, int bold, int italic, int kerning),
      {
        const refs = Module['hostRefs'];
        const fn = refs ? refs[slot] : undefined;
        if (typeof fn !== 'function') return NaN;
        // One decoder for every call: making a new one per text cost more than the text.
        const decoder = Module['measureDecoder'] || (Module['measureDecoder'] = new TextDecoder());
        const decode = (ptr, len) => decoder.decode(HEAPU8.subarray(ptr >>> 0, (ptr >>> 0) + len));
        try {
          // A sixth argument, only for text the document kerns.
          const args = [decode(text, text_length), decode(family, family_length), size, bold !== 0, italic !== 0];
          if (kerning !== 0) args.push(true);
          const width = fn.apply(null, args);
          return typeof width === 'number' ? width : NaN;
        } catch (e) {
          Module['lastHostException'] = e;
          return NaN;
        }
      });

EM_JS(void, quillory_report_fault, (const char* message), {
  console.error(UTF8ToString(message) + '\n' + new Error().stack);
});

namespace docx::wasm {

namespace {
std::optional<double> host_measure(std::uint32_t slot, std::string_view text, std::string_view family, double size_px,
                                   bool bold, bool italic, bool kerning) {
  const double width = quillory_host_measure(slot, text.data(), static_cast<std::uint32_t>(text.size()), family.data(),
                                             static_cast<std::uint32_t>(family.size()), size_px, bold ? 1 : 0,
                                             italic ? 1 : 0, kerning ? 1 : 0);
  if (!std::isfinite(width)) return std::nullopt;
  return width;
}
}  // namespace

std::optional<double> HostMeasurer::measure(std::string_view text, std::string_view family, double size_px,
                                            bool bold, bool italic) {
  return host_measure(slot_, text, family, size_px, bold, italic, false);
}

std::optional<double> HostMeasurer::measure_kerned(std::string_view text, std::string_view family, double size_px,
                                                   bool bold, bool italic) {
  return host_measure(slot_, text, family, size_px, bold, italic, true);
}

void report_fault(const char* message) {
  quillory_report_fault(message);
  std::abort();
}

void install_fault_reporter() {
  std::set_terminate([] { report_fault("docx engine: internal fault"); });
}

}  // namespace docx::wasm
