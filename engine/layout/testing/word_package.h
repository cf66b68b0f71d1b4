#pragma once
// Documents written as Word writes them (document, headers, footers, notes, settings, each
// with its relationship), opened as packages and laid out through the session's own path
// with the fixed half-em measurer.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "edit/testing/docx_fixture.h"
#include "layout/canvas_layout.h"
#include "layout/layout_test_support.h"
#include "model/model_cache.h"

namespace docx::layout::testing {

inline constexpr std::string_view kRelationshipBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// One part related to the document part: relationship id, type (the last path piece of
// the relationship type: header, footer, footnotes, endnotes, settings), target and text.
struct RelatedPart {
  std::string id;
  std::string type;
  std::string target;  // relative to word/
  std::string xml;
};

inline std::string word_part(std::string_view root, std::string_view inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:" + std::string(root) + " " +
         std::string(docx::testing::kWordNamespaces) + ">" + std::string(inner) + "</w:" + std::string(root) + ">";
}

inline std::string text_paragraph(std::string_view text, std::string_view properties = "") {
  return "<w:p>" + std::string(properties) + "<w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r></w:p>";
}

// Word always writes a settings part; an empty one stands in unless `related` holds one.
inline Package word_package(std::string_view body, std::vector<RelatedPart> related = {}) {
  if (std::none_of(related.begin(), related.end(), [](const RelatedPart& part) { return part.type == "settings"; }))
    related.push_back({"rIdSettings", "settings", "settings.xml", word_part("settings", "")});
  std::map<std::string, std::string> parts{{"word/document.xml", docx::testing::document_xml(body)}};
  std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const RelatedPart& part : related) {
    rels += "<Relationship Id=\"" + part.id + "\" Type=\"" + std::string(kRelationshipBase) + part.type +
            "\" Target=\"" + part.target + "\"/>";
    parts["word/" + part.target] = part.xml;
  }
  parts["word/_rels/document.xml.rels"] = rels + "</Relationships>";
  return docx::testing::make_package(parts);
}

// The package laid out as docxsession_compute_canvas_layout_json lays it out, with the
// fixed measurer; the layout kept by the state is returned.
inline DocumentLayout lay_out_package(const Package& package, LayoutState& state) {
  ModelCache models(load_style_sheet(package));
  FixedMeasurer measurer;
  CanvasLayoutRequest request;
  request.measurer = &measurer;
  auto json = compute_document_layout_json(package, models, request, state);
  EXPECT_TRUE(json.ok()) << (json.ok() ? "" : json.message());
  return state.last_layout ? *state.last_layout : DocumentLayout{};
}

inline DocumentLayout lay_out_package(const Package& package) {
  LayoutState state;
  return lay_out_package(package, state);
}

// The texts of a page's text items whose paragraph index lies in [from, to), in item order.
inline std::vector<std::string> page_texts(const DisplayPage& page, std::uint32_t from = 0,
                                           std::uint32_t to = TEXT_BOX_PARAGRAPH_BASE) {
  std::vector<std::string> out;
  for (const TextItem* item : text_items(page))
    if (item->paragraph_index >= from && item->paragraph_index < to) out.push_back(item->text);
  return out;
}

// The first text item whose text is `text`, or null.
inline const TextItem* find_text(const DisplayPage& page, std::string_view text) {
  for (const TextItem* item : text_items(page))
    if (item->text == text) return item;
  return nullptr;
}

}  // namespace docx::layout::testing
