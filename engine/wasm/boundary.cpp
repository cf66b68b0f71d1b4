#include "wasm/boundary.h"

#include <cstring>

namespace docx::wasm {
namespace {

std::uint32_t address_of(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

void copy_out(ReturnArea* ret, const void* data, std::size_t length) {
  void* out = std::malloc(length == 0 ? 1 : length);
  if (out == nullptr) {
    // Nothing can be handed back: leave the area empty and flagged.
    *ret = ReturnArea{0, 0, 0, 1};
    return;
  }
  if (length > 0) std::memcpy(out, data, length);
  ret->data = address_of(out);
  ret->length = static_cast<std::uint32_t>(length);
}

}  // namespace

void put_bytes(ReturnArea* ret, std::span<const std::uint8_t> bytes) { copy_out(ret, bytes.data(), bytes.size()); }

void put_text(ReturnArea* ret, std::string_view text) { copy_out(ret, text.data(), text.size()); }

void put_value(ReturnArea* ret, std::uint32_t value) { ret->value = value; }

void put_error(ReturnArea* ret, std::string_view message) {
  copy_out(ret, message.data(), message.size());
  ret->failed = 1;
}

}  // namespace docx::wasm
