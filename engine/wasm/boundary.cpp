#include "wasm/boundary.h"

#include <cstring>
#include <memory>
#include <unordered_map>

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

// Results at least this long are lent rather than copied: a copy holds the text twice at the
// module's peak (a long document's display list is megabytes), and module memory never
// shrinks once grown.
constexpr std::size_t kLendFrom = 64 * 1024;

std::unordered_map<std::uint32_t, std::unique_ptr<std::string>>& lent() {
  static std::unordered_map<std::uint32_t, std::unique_ptr<std::string>> texts;
  return texts;
}

}  // namespace

void put_text(ReturnArea* ret, std::string&& text) {
  if (text.size() < kLendFrom) return put_text(ret, std::string_view(text));
  auto held = std::make_unique<std::string>(std::move(text));
  ret->data = address_of(held->data());
  ret->length = static_cast<std::uint32_t>(held->size());
  lent().emplace(ret->data, std::move(held));
}

bool release_lent(const void* data) { return lent().erase(address_of(data)) > 0; }

void put_bytes(ReturnArea* ret, std::span<const std::uint8_t> bytes) { copy_out(ret, bytes.data(), bytes.size()); }

void put_text(ReturnArea* ret, std::string_view text) { copy_out(ret, text.data(), text.size()); }

void put_value(ReturnArea* ret, std::uint32_t value) { ret->value = value; }

void put_error(ReturnArea* ret, std::string_view message) {
  copy_out(ret, message.data(), message.size());
  ret->failed = 1;
}

}  // namespace docx::wasm
