#pragma once
// A package with styles and a header, its model cache and typing state: what the editing
// operations run against in the tests.
#include <map>
#include <string>
#include <vector>

#include "edit/testing/docx_fixture.h"
#include "edit/testing/model_paragraph.h"
#include "edit/text_edit.h"
#include "model/model_cache.h"

namespace docx::testing {

inline std::string plain_paragraph(std::string_view text, std::string_view properties = "") {
  return "<w:p>" + std::string(properties) + "<w:r><w:t xml:space=\"preserve\">" + std::string(text) +
         "</w:t></w:r></w:p>";
}

inline std::string header_xml(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:hdr " + std::string(kWordNamespaces) + ">" +
         std::string(body) + "</w:hdr>";
}

struct EditSession {
  explicit EditSession(std::string_view body, std::string_view header_body = "<w:p><w:r><w:t>cabecera</w:t></w:r></w:p>")
      : package(make_package({{"word/document.xml", document_xml(body)},
                              {"word/styles.xml", std::string(kTestStyles)},
                              {"word/header1.xml", header_xml(header_body)}})),
        models(load_style_sheet(package)),
        original_document(part(package, "word/document.xml")) {}

  // Body and cell paragraph texts in index order.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    auto model = models.read_document(package);
    if (!model) return out;
    for (const ParagraphInfo* paragraph : (*model)->paragraphs) out.push_back(paragraph->text);
    return out;
  }

  Package package;
  ModelCache models;
  edit::TypingStep typing;
  std::string original_document;
};

}  // namespace docx::testing
