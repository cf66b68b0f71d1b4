#pragma once
// The page display list as compact JSON: one text per page, its fingerprint, and the outer
// record with stubs for pages that did not change.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "layout/display_items.h"

namespace docx::layout {

std::string page_json(const DisplayPage& page);

// SipHash-1-3 with zero keys of the page text followed by one 0xFF byte.
std::uint64_t page_fingerprint(const std::string& page_text);

// "{"page_number":n,"unchanged":true}"
std::string unchanged_page_stub(std::uint32_t page_number);

// The outer record around the page texts, sizes in their shortest form.
std::string display_list_json(double page_width, double page_height, const std::vector<std::string_view>& page_texts);

}  // namespace docx::layout
