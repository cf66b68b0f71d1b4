#pragma once
// DrawingML pictures for the image-editing tests, with their namespaces declared on the
// drawing element so any body can hold them.
#include <string>
#include <string_view>

namespace docx::testing {

inline std::string picture_graphic(long cx, long cy) {
  const std::string size = "cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"";
  return "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
         "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"foto\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>"
         "<a:blip r:embed=\"rIdImg1\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
         "<a:off x=\"0\" y=\"0\"/><a:ext " +
         size + "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
         "</a:graphic>";
}

inline constexpr std::string_view kDrawingStart =
    "<w:drawing xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";

// An inline picture of width × height pixels.
inline std::string inline_drawing(long width, long height, std::string_view alt = "viejo") {
  const long cx = width * 9525, cy = height * 9525;
  return std::string(kDrawingStart) + "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" +
         std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
         "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"5\" name=\"Imagen 5\" descr=\"" +
         std::string(alt) +
         "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>" +
         picture_graphic(cx, cy) + "</wp:inline></w:drawing>";
}

// A floating picture in front of the text, placed at offsets of the column and paragraph.
inline std::string anchored_drawing(long width, long height, std::string_view wrap = "<wp:wrapNone/>") {
  const long cx = width * 9525, cy = height * 9525;
  return std::string(kDrawingStart) +
         "<wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" relativeHeight=\"251659264\" "
         "behindDoc=\"0\" locked=\"1\" layoutInCell=\"1\" allowOverlap=\"0\" wp14:anchorId=\"12AB\" "
         "xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\"><wp:simplePos x=\"0\" y=\"0\"/>"
         "<wp:positionH relativeFrom=\"page\"><wp:posOffset>95250</wp:posOffset></wp:positionH>"
         "<wp:positionV relativeFrom=\"paragraph\"><wp:align>top</wp:align></wp:positionV><wp:extent cx=\"" +
         std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/>" + std::string(wrap) +
         "<wp:docPr id=\"7\" name=\"Imagen 7\"/>" + picture_graphic(cx, cy) + "</wp:anchor></w:drawing>";
}

inline std::string picture_run(std::string_view drawing, std::string_view run_properties = "") {
  return "<w:r>" + std::string(run_properties) + std::string(drawing) + "</w:r>";
}

}  // namespace docx::testing
