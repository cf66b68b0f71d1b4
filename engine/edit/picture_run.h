#pragma once
// The DrawingML an inserted picture is written as: an inline picture run, the namespace
// declarations it needs on the document's root and the next free drawing id.
#include <cstdint>
#include <string>
#include <string_view>

namespace docx::edit {

inline constexpr std::string_view kWordDrawingNamespace =
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// w:r holding a wp:inline picture of the related media part; EMU = round(pixels × 9525).
std::string inline_picture_run(std::string_view relationship_id, std::uint32_t drawing_id, double width_px,
                               double height_px, std::string_view alt);

// The document part with xmlns:wp and xmlns:r declared on its "<w:document" start tag.
std::string with_drawing_namespaces(std::string document_xml);

// One more than the largest numeric id of the part's wp:docPr elements, or 1.
std::uint32_t next_drawing_id(std::string_view document_xml);

}  // namespace docx::edit
