// Test-only exports: run engine code in WebAssembly so node tests can compare its
// results with the native build byte for byte.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "package/deflate.h"
#include "json/json_number.h"
#include "package/package.h"
#include "wasm/host_calls.h"

namespace {
std::size_t g_last_size = 0;
int g_last_failed = 0;

std::uint8_t* hand_out(const std::vector<std::uint8_t>& bytes) {
  g_last_size = bytes.size();
  auto* out = static_cast<std::uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (out != nullptr && !bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return out;
}
}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE std::size_t probe_result_size() { return g_last_size; }
EMSCRIPTEN_KEEPALIVE int probe_last_failed() { return g_last_failed; }

EMSCRIPTEN_KEEPALIVE std::uint8_t* probe_deflate(const std::uint8_t* data, std::size_t size) {
  return hand_out(docx::deflate_raw({data, size}));
}

// Returns null when the stream does not inflate within max_output bytes.
EMSCRIPTEN_KEEPALIVE std::uint8_t* probe_inflate(const std::uint8_t* data, std::size_t size,
                                                 std::size_t max_output) {
  auto out = docx::inflate_raw({data, size}, max_output);
  if (!out) return nullptr;
  return hand_out(*out);
}

// Opens a package and exports it again; on failure the result is the message text and
// probe_last_failed() is 1.
EMSCRIPTEN_KEEPALIVE std::uint8_t* probe_package_roundtrip(const std::uint8_t* data, std::size_t size) {
  auto pkg = docx::Package::open({data, size}, docx::PackageLimits{});
  auto out = pkg ? pkg->export_bytes() : docx::Result<docx::Bytes>(pkg.error());
  g_last_failed = out ? 0 : 1;
  if (!out) return hand_out(std::vector<std::uint8_t>(out.message().begin(), out.message().end()));
  return hand_out(*out);
}

// The engine's float text of a double ("" when it has none).
EMSCRIPTEN_KEEPALIVE std::uint8_t* probe_format_float(double value) {
  const std::string text = docx::json::format_float(value).value_or("");
  return hand_out(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Calls the measure callback in the host's reference slot; -1 when it gave no answer.
EMSCRIPTEN_KEEPALIVE double probe_measure(std::uint32_t slot, const char* text, std::uint32_t text_length,
                                          const char* family, std::uint32_t family_length, double size, int bold,
                                          int italic, int kerning) {
  if (slot == 0) return -2;
  docx::wasm::HostMeasurer measurer(slot);
  const auto width = kerning != 0
                         ? measurer.measure_kerned({text, text_length}, {family, family_length}, size, bold != 0, italic != 0)
                         : measurer.measure({text, text_length}, {family, family_length}, size, bold != 0, italic != 0);
  return width.value_or(-1);
}
}
