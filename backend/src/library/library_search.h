#pragma once
// Turning a searcher's words into a full-text query of the index.
#include <string>
#include <string_view>

namespace quillory::backend {

// The words of `query` as an FTS5 expression: every word required, or with `any` at
// least one. Each word is quoted, so no text can become query syntax; words of four
// letters or more also match as prefixes, with a plural "s" dropped, so "contratos"
// finds "contrato". Empty when the query holds no word.
std::string words_match_expression(std::string_view query, bool any);

}  // namespace quillory::backend
