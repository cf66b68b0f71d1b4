// Test-only exports: run engine code in WebAssembly so node tests can compare its
// results with the native build byte for byte.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "package/deflate.h"

namespace {
std::size_t g_last_size = 0;

std::uint8_t* hand_out(const std::vector<std::uint8_t>& bytes) {
  g_last_size = bytes.size();
  auto* out = static_cast<std::uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (out != nullptr && !bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return out;
}
}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE std::size_t probe_result_size() { return g_last_size; }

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
}
