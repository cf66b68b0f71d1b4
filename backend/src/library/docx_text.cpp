#include "library/docx_text.h"

#include <cstdint>
#include <span>

#include "model/document_reader.h"
#include "session/docx_session.h"

namespace quillory::backend {

std::optional<std::vector<SourceParagraph>> docx_paragraphs(std::string_view bytes) {
  auto session = docx::DocxSession::open(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!session) return std::nullopt;
  auto model = (*session)->model().read_document((*session)->package());
  if (!model) return std::nullopt;
  std::vector<SourceParagraph> out;
  for (const auto* paragraph : (*model)->paragraphs) {
    if (paragraph) out.push_back({paragraph->text, paragraph->is_heading});
  }
  return out;
}

}  // namespace quillory::backend
