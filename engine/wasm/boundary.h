#pragma once
// The calling convention of the module's exports. Every export takes a return area first:
// a result text or byte array (start and length, released by the page with docx_release),
// a whole-number value (handles, booleans) and an error flag; with the flag set, the text
// is the error message the page throws. Argument texts and bytes are allocated by the page
// with docx_alloc and owned by the engine from the call on.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "result.h"

namespace docx::wasm {

struct ReturnArea {
  std::uint32_t data;
  std::uint32_t length;
  std::uint32_t value;
  std::uint32_t failed;
};
static_assert(sizeof(ReturnArea) == 16);

// An argument buffer, freed when the call ends. A null start is an absent optional text.
class OwnedInput {
 public:
  OwnedInput(const std::uint8_t* start, std::uint32_t length) : start_(start), length_(length) {}
  OwnedInput(const OwnedInput&) = delete;
  OwnedInput& operator=(const OwnedInput&) = delete;
  ~OwnedInput() { std::free(const_cast<std::uint8_t*>(start_)); }

  bool present() const { return start_ != nullptr; }
  std::string_view text() const {
    return present() ? std::string_view(reinterpret_cast<const char*>(start_), length_) : std::string_view();
  }
  std::optional<std::string_view> optional_text() const {
    return present() ? std::optional<std::string_view>(text()) : std::nullopt;
  }
  std::span<const std::uint8_t> bytes() const { return {start_, present() ? length_ : 0u}; }

 private:
  const std::uint8_t* start_;
  std::uint32_t length_;
};

void put_bytes(ReturnArea* ret, std::span<const std::uint8_t> bytes);
void put_text(ReturnArea* ret, std::string_view text);
// A text the engine no longer needs: a long one is lent to the page as it is (no copy).
void put_text(ReturnArea* ret, std::string&& text);
// Ends the loan of a result lent by put_text; false when `data` was not one.
bool release_lent(const void* data);
void put_value(ReturnArea* ret, std::uint32_t value);
void put_error(ReturnArea* ret, std::string_view message);

template <typename T>
bool put_failure(ReturnArea* ret, const Result<T>& result) {
  if (result) return false;
  put_error(ret, result.message());
  return true;
}

inline void put_text_result(ReturnArea* ret, Result<std::string> result) {
  if (!put_failure(ret, result)) put_text(ret, std::move(result).value());
}

}  // namespace docx::wasm
