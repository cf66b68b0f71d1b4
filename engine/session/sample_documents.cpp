/*
 * Builds two small Word packages in memory by joining strings: an empty document in a chosen paper
 * size, and a Spanish contract with headings, tables and {{...}} markers. The XML helpers nest,
 * from run to paragraph to table cell to body, and the finished body and style sheet go to
 * zip_parts, which adds the content types and relationships and writes the archive. Only run text
 * is escaped, so properties, colors, style ids and bodies handed between helpers must already be
 * valid XML. Part names and style ids are repeated in several strings and have to agree.
 */
#include "session/sample_documents.h"

#include <array>
#include <string>
#include <utility>

#include "package/xml.h"
#include "package/zip_writer.h"

namespace docx {
namespace {

// Starts each generated part. An XML declaration is valid only at the very start of the text, so
// nothing may be put before it.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// The xml extension defaults to a generic type, so the document and the style sheet need an
// override to be recognized for what they are. A further part with a type of its own would need
// one too. Names here begin with a slash, while the zip entries in zip_parts do not.
std::string content_types_xml() {
  return std::string(kDeclaration) +
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/word/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
         "</Types>";
}

// Makes a relationships part with a single entry, so the fixed id rId1 can't clash. The type is
// the last segment of the relationship URI. The target is relative to the folder of the source
// part: "styles.xml" from the document means word/styles.xml, while the package root needs the
// full "word/document.xml".
std::string relationships_xml(std::string_view type, std::string_view target) {
  return std::string(kDeclaration) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
         std::string(type) + "\" Target=\"" + std::string(target) + "\"/></Relationships>";
}

// The spacing arguments are the defaults for paragraphs whose style or own properties set nothing
// else. Space after is in twentieths of a point and the line value, under the auto rule, in 240ths
// of a line: "160" and "259" give 8 pt and about 1.08 lines. The font size is in half-points, so
// 22 is 11 pt. The extra styles follow the built-in ones and may be empty.
std::string styles_xml(std::string_view spacing_after, std::string_view line, std::string_view extra_styles) {
  return std::string(kDeclaration) + "<w:styles xmlns:w=\"" + std::string(kMainNamespace) +
         "\"><w:docDefaults><w:rPrDefault><w:rPr>"
         "<w:rFonts w:ascii=\"Calibri\" w:eastAsia=\"Calibri\" w:hAnsi=\"Calibri\" w:cs=\"Calibri\"/>"
         "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/>"
         "<w:lang w:val=\"es-CO\" w:eastAsia=\"es-CO\" w:bidi=\"ar-SA\"/></w:rPr></w:rPrDefault>"
         "<w:pPrDefault><w:pPr><w:spacing w:after=\"" + std::string(spacing_after) + "\" w:line=\"" +
         std::string(line) + "\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
         "<w:qFormat/></w:style>"
         "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"Fuentedeprrafopredeter\">"
         "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/>"
         "<w:unhideWhenUsed/></w:style>"
         "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"Tablanormal\"><w:name w:val=\"Normal Table\"/>"
         "<w:uiPriority w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr>"
         "<w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
         "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
         "<w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>" +
         std::string(extra_styles) + "</w:styles>";
}

// These styles build on Normal and Tablanormal from styles_xml, so those two ids must stay. The
// body refers to a style by its styleId, such as "Ttulo1", not by its display name "heading 1". A
// heading has keepNext so that it isn't left alone at the foot of a page, away from the table it
// introduces.
constexpr std::string_view kSampleStyles =
    "<w:style w:type=\"paragraph\" w:styleId=\"Titulo\"><w:name w:val=\"Title\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
    "<w:pPr><w:spacing w:after=\"60\"/><w:jc w:val=\"center\"/></w:pPr>"
    "<w:rPr><w:b/><w:color w:val=\"1E3A8A\"/><w:sz w:val=\"40\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Subtitulo\"><w:name w:val=\"Subtitle\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
    "<w:pPr><w:spacing w:after=\"360\"/><w:jc w:val=\"center\"/></w:pPr>"
    "<w:rPr><w:i/><w:color w:val=\"64748B\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Ttulo1\"><w:name w:val=\"heading 1\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
    "<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\"360\" w:after=\"120\"/>"
    "<w:outlineLvl w:val=\"0\"/></w:pPr>"
    "<w:rPr><w:b/><w:color w:val=\"1E3A8A\"/><w:sz w:val=\"28\"/></w:rPr></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"TablaContrato\"><w:name w:val=\"Tabla Contrato\"/>"
    "<w:basedOn w:val=\"Tablanormal\"/><w:tblPr><w:tblBorders>"
    "<w:top w:val=\"single\" w:sz=\"8\" w:space=\"0\" w:color=\"1E3A8A\"/>"
    "<w:left w:val=\"none\" w:sz=\"0\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:bottom w:val=\"single\" w:sz=\"8\" w:space=\"0\" w:color=\"1E3A8A\"/>"
    "<w:right w:val=\"none\" w:sz=\"0\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"CBD5E1\"/>"
    "<w:insideV w:val=\"none\" w:sz=\"0\" w:space=\"0\" w:color=\"auto\"/>"
    "</w:tblBorders><w:tblCellMar><w:top w:w=\"60\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>"
    "<w:bottom w:w=\"60\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>";

// Margins are 1440 twips, one inch, on all sides. On A4 this leaves 11906 - 2 * 1440 = 9026 twips
// of text width, the figure both sample tables are built to; changing the margins means changing
// their widths as well.
std::string section_properties(const PaperSize& size) {
  return "<w:sectPr><w:pgSz w:w=\"" + std::to_string(size.width_twips) + "\" w:h=\"" +
         std::to_string(size.height_twips) +
         "\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
         "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/><w:cols w:space=\"708\"/></w:sectPr>";
}

std::string document_xml(std::string_view body) {
  return std::string(kDeclaration) + "<w:document xmlns:w=\"" + std::string(kMainNamespace) +
         "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
         std::string(body) + "</w:body></w:document>";
}

// A run: optional properties, then its text in one preserved w:t.
struct Run {
  // Holds views, not copies, so the text and color must outlive the run. The callers here pass
  // string literals or views of them. An empty color means that no color is written.
  Run(std::string_view t, bool b = false, std::string_view c = {}) : text(t), bold(b), color(c) {}
  std::string_view text;
  bool bold;
  std::string_view color;
};

std::string run_xml(const Run& run) {
  std::string out = "<w:r>";
  // The properties element is left out when it would be empty. When present it has to come before
  // the text, with bold ahead of color as the schema orders them.
  if (run.bold || !run.color.empty()) {
    out += "<w:rPr>";
    if (run.bold) out += "<w:b/>";
    if (!run.color.empty()) out += "<w:color w:val=\"" + std::string(run.color) + "\"/>";
    out += "</w:rPr>";
  }
  // Without the preserve attribute a reader may drop spaces at the ends of the text, and "En la
  // ciudad de " would run into the marker after it. Escaping turns the ampersand in "Interfaz &
  // QA" into an entity.
  return out + "<w:t xml:space=\"preserve\">" + xml_escape_text(run.text) + "</w:t></w:r>";
}

// The properties are raw XML and must come first in the paragraph, with their own elements in
// schema order, such as spacing before jc. With no properties and no runs the result is an empty
// paragraph.
std::string paragraph_xml(std::string_view properties, std::initializer_list<Run> runs) {
  std::string out = "<w:p>";
  if (!properties.empty()) out += "<w:pPr>" + std::string(properties) + "</w:pPr>";
  for (const Run& run : runs) out += run_xml(run);
  return out + "</w:p>";
}

std::string styled_paragraph(std::string_view style, std::string_view text) {
  return paragraph_xml("<w:pStyle w:val=\"" + std::string(style) + "\"/>", {Run{text}});
}

std::string milestone_table() {
  // The widths are used twice, for the grid and for the cells, and their sum must match the table
  // width of 9026 written below.
  constexpr std::array<int, 4> widths = {2000, 3526, 1600, 1900};  // 9026 in all
  constexpr std::array<std::string_view, 4> aligns = {"left", "left", "center", "right"};
  std::string out =
      "<w:tbl><w:tblPr><w:tblStyle w:val=\"TablaContrato\"/><w:tblW w:w=\"9026\" w:type=\"dxa\"/>"
      "<w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"0\" w:lastColumn=\"0\" "
      "w:noHBand=\"1\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>";
  for (int w : widths) out += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
  out += "</w:tblGrid>";
  // Appends one row straight to out, so the calls below set the row order. The header flag marks
  // the row to be repeated at the top of each page the table reaches, and shades its cells.
  auto row = [&](const std::array<Run, 4>& cells, bool header) {
    out += header ? "<w:tr><w:trPr><w:tblHeader/></w:trPr>" : "<w:tr>";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      out += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(widths[i]) + "\" w:type=\"dxa\"/>";
      if (header) out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"EEF2FF\"/>";
      out += "</w:tcPr>";
      // Zero spacing overrides the default space after paragraphs, leaving the padding from the
      // table style to set the row height.
      out += paragraph_xml("<w:spacing w:before=\"0\" w:after=\"0\"/><w:jc w:val=\"" + std::string(aligns[i]) + "\"/>",
                           {cells[i]});
      out += "</w:tc>";
    }
    out += "</w:tr>";
  };
  constexpr std::string_view kHead = "1E3A8A";
  row({Run{"Hito / Fase", true, kHead}, Run{"Descripción del Entregable", true, kHead},
       Run{"Plazo Estimado", true, kHead}, Run{"Valor / Importe", true, kHead}},
      true);
  row({Run{"Fase 1: Arquitectura"}, Run{"Diseño de base de datos y especificación técnica"}, Run{"Semana 2"},
       Run{"$5,000,000 COP"}},
      false);
  row({Run{"Fase 2: Motor de documentos en el navegador"}, Run{"Implementación de algoritmos de procesamiento local"},
       Run{"Semana 6"}, Run{"$12,000,000 COP"}},
      false);
  // The marker sits whole in one run, so its text isn't split across elements and a plain search
  // of the XML finds it.
  row({Run{"Fase 3: Interfaz & QA"}, Run{"Editor visual directo y pruebas de compatibilidad"}, Run{"Semana 8"},
       Run{"{{VALOR_PROYECTO}}", true, "059669"}},
      false);
  return out + "</w:tbl>";
}

// Names no table style, so the default one applies and no borders are drawn; the row of
// underscores serves as the signature line. The two columns of 4513 make up the same 9026 as the
// milestone table.
std::string signature_table() {
  std::string out =
      "<w:tbl><w:tblPr><w:tblW w:w=\"9026\" w:type=\"dxa\"/></w:tblPr>"
      "<w:tblGrid><w:gridCol w:w=\"4513\"/><w:gridCol w:w=\"4513\"/></w:tblGrid><w:tr>";
  // The first pair spells out its type because the loop's list takes its element type from it; the
  // bare braces of the second pair could not supply one.
  for (const auto& [label, marker] : {std::pair<std::string_view, std::string_view>{"Por El Cliente", "{{NOMBRE_CLIENTE}}"},
                                      {"Por El Proveedor", "{{NOMBRE_PROVEEDOR}}"}}) {
    out += "<w:tc><w:tcPr><w:tcW w:w=\"4513\" w:type=\"dxa\"/></w:tcPr>";
    // The 480 twips before the line, 24 pt, leave room to sign above it.
    out += paragraph_xml("<w:spacing w:before=\"480\" w:after=\"0\"/><w:jc w:val=\"center\"/>",
                         {Run{"______________________________"}});
    out += paragraph_xml("<w:spacing w:after=\"0\"/><w:jc w:val=\"center\"/>", {Run{label, true}});
    out += paragraph_xml("<w:spacing w:after=\"0\"/><w:jc w:val=\"center\"/>", {Run{marker, false, "64748B"}});
    out += "</w:tc>";
  }
  return out + "</w:tr></w:tbl>";
}

std::string sample_body() {
  std::string body;
  body += styled_paragraph("Titulo", "CONTRATO DE PRESTACIÓN DE SERVICIOS");
  body += styled_paragraph("Subtitulo", "Documento generado y gestionado en tiempo real con WebAssembly");
  body += paragraph_xml("<w:jc w:val=\"both\"/>",
                        {Run{"En la ciudad de "}, Run{"{{CIUDAD}}", true, "0284C7"}, Run{", a los "},
                         Run{"{{FECHA_CONTRATO}}", true, "0284C7"},
                         Run{", se celebra el presente acuerdo entre "}, Run{"{{NOMBRE_CLIENTE}}", true, "1E40AF"},
                         Run{" (en adelante \"El Cliente\") y "}, Run{"{{NOMBRE_PROVEEDOR}}", true, "1E40AF"},
                         Run{" (en adelante \"El Proveedor\"), para el desarrollo del proyecto "},
                         Run{"{{NOMBRE_PROYECTO}}", true, "059669"}, Run{"."}});
  body += styled_paragraph("Ttulo1", "Cláusula Primera: Hitos y Cronograma de Entregas");
  body += milestone_table();
  body += styled_paragraph("Ttulo1", "Cláusula Segunda: Firmas de Conformidad");
  body += signature_table();
  // The section properties must be the last child of the body, so new content goes above this
  // call.
  body += section_properties(PaperSize{});
  return body;
}

// Writes the five parts in a fixed order, starting each entry before its data. The first failure
// ends the work with an error naming the part, and no partial archive is returned.
Result<Bytes> zip_parts(std::string_view styles, std::string_view document) {
  // The array owns its strings, which keeps the byte views passed to the writer valid throughout
  // the loop.
  const std::array<std::pair<std::string_view, std::string>, 5> parts = {{
      {"[Content_Types].xml", content_types_xml()},
      {"_rels/.rels", relationships_xml("officeDocument", "word/document.xml")},
      {"word/_rels/document.xml.rels", relationships_xml("styles", "styles.xml")},
      {"word/styles.xml", std::string(styles)},
      {"word/document.xml", std::string(document)},
  }};
  ZipWriter zip;
  for (const auto& [name, text] : parts) {
    if (auto started = zip.start_entry(name); !started) {
      return make_error("Failed to create " + std::string(name) + ": " + started.message());
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    if (auto written = zip.write_entry_data({data, text.size()}); !written) {
      return make_error("Failed to write " + std::string(name) + ": " + written.message());
    }
  }
  auto bytes = zip.finish();
  if (!bytes) return make_error("Failed to finalize blank docx zip: " + bytes.message());
  return std::move(bytes).value();
}

}  // namespace

// Accepts a name in any ASCII case with blanks around it: " Letter\n" becomes "letter". No name,
// an empty one and one made of blanks all mean A4. Sizes are in twips, 1440 to the inch, so 12240
// by 15840 is 8.5 by 11 inches. An unknown name is an error that quotes the trimmed, lowercased
// key.
Result<PaperSize> paper_size_named(std::optional<std::string_view> name) {
  std::string key;
  if (name) {
    std::string_view text = *name;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // Changes A to Z alone, independent of the locale, and leaves the bytes of accented UTF-8
    // letters as they are.
    for (char c : text) key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (key.empty() || key == "a4") return PaperSize{11906, 16838};
  if (key == "letter" || key == "carta") return PaperSize{12240, 15840};
  if (key == "legal" || key == "oficio") return PaperSize{12240, 20160};
  return make_error("Unknown page size '" + key + "': use a4, letter or legal");
}

// The size is checked before anything is built, so an unknown name costs no zip work. The body is
// one empty paragraph, which gives an editor a place to type, followed by the section properties.
Result<Bytes> build_blank_docx(std::optional<std::string_view> size_name) {
  auto size = paper_size_named(size_name);
  if (!size) return size.take_error();
  return zip_parts(styles_xml("160", "259", ""), document_xml("<w:p/>" + section_properties(*size)));
}

// Uses tighter paragraph spacing and looser lines than the blank document: 6 pt after and 276 /
// 240 = 1.15 lines. The sample styles must be passed along, since the body refers to their ids.
Result<Bytes> build_sample_docx() {
  return zip_parts(styles_xml("120", "276", kSampleStyles), document_xml(sample_body()));
}

}  // namespace docx
