#pragma once
// Small .docx packages built in code for the editing tests, and the checks every edited
// part must pass: an independent XML parser (libxml2) reads it and child order is kept.
#include <libxml/parser.h>

#include <map>
#include <string>
#include <string_view>

#include "package/package.h"
#include "package/testing/zip_fixture.h"

namespace docx::testing {

inline constexpr std::string_view kWordNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

inline std::string document_xml(std::string_view body, std::string_view root = "w:document",
                                 std::string_view story = "w:body") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><" + std::string(root) + " " +
         std::string(kWordNamespaces) + "><" + std::string(story) + ">" + std::string(body) + "</" +
         std::string(story) + "></" + std::string(root) + ">";
}

inline constexpr std::string_view kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";

inline constexpr std::string_view kRootRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

// A package with the given parts besides the content types and root relationships.
inline Package make_package(const std::map<std::string, std::string>& parts) {
  ZipFixture zip;
  zip.add("[Content_Types].xml", kContentTypes).add("_rels/.rels", kRootRelationships);
  for (const auto& [name, text] : parts) zip.add(name, text);
  const Bytes bytes = zip.build();
  auto package = Package::open(bytes, PackageLimits{});
  if (!package) std::abort();
  return std::move(*package);
}

inline std::string part(const Package& package, std::string_view name) {
  auto text = package.part_text(name);
  return text ? std::string(*text) : std::string();
}

// Empty when libxml2 reads the text as well-formed, namespace-correct XML; else its error.
inline std::string independent_parse_error(std::string_view xml) {
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    const xmlError* error = xmlGetLastError();
    return error && error->message ? error->message : "unreadable";
  }
  xmlFreeDoc(doc);
  return {};
}

}  // namespace docx::testing
