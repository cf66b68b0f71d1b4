#pragma once
// One walk over the paragraphs of a story: body paragraphs and the paragraphs of table cells,
// in document order (text-box paragraphs are the caller's: they hang off pictures).
#include <type_traits>
#include <variant>
#include <vector>

#include "model/model_types.h"

namespace docx {

// `visit` takes a ParagraphInfo (const when the elements are); when it returns bool, false
// stops the walk. Gives false when the walk was stopped.
template <typename Elements, typename Visit>
  requires std::is_same_v<std::remove_const_t<Elements>, std::vector<BodyElement>>
bool for_each_story_paragraph(Elements& elements, Visit&& visit) {
  const auto call = [&](auto& paragraph) {
    if constexpr (std::is_same_v<decltype(visit(paragraph)), bool>) {
      return visit(paragraph);
    } else {
      visit(paragraph);
      return true;
    }
  };
  for (auto& element : elements) {
    if (auto* paragraph = std::get_if<ParagraphInfo>(&element)) {
      if (!call(*paragraph)) return false;
      continue;
    }
    for (auto& row : std::get<TableInfo>(element).rich_rows) {
      for (auto& cell : row.cells) {
        for (auto& paragraph : cell.paragraphs) {
          if (!call(paragraph)) return false;
        }
      }
    }
  }
  return true;
}

}  // namespace docx
