#pragma once
// Text widths from the installed fonts, chosen by fontconfig the way a desktop renderer
// chooses them (Calibri → Carlito, Cambria → Caladea, Times New Roman → Tinos, ...), so a
// layout can be held against another program's rendering of the same document.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "layout/text_measure.h"

namespace docx::tools {

class FontFileMeasurer : public docx::layout::TextMeasurer {
 public:
  FontFileMeasurer();
  ~FontFileMeasurer() override;
  FontFileMeasurer(const FontFileMeasurer&) = delete;
  FontFileMeasurer& operator=(const FontFileMeasurer&) = delete;

  // Sum of the glyph advances, unhinted, at size_px. Nothing when no font file matches.
  std::optional<double> measure(std::string_view text, std::string_view family, double size_px, bool bold,
                                bool italic) override;

  // The same with the font's pair kerning, shaped as a text engine shapes it.
  std::optional<double> measure_kerned(std::string_view text, std::string_view family, double size_px, bool bold,
                                       bool italic) override;

  // The file fontconfig picks for the first name of a CSS family list ("" when none).
  std::string font_file(std::string_view family, bool bold, bool italic);

 private:
  struct Face;
  Face* face_for(std::string_view family, bool bold, bool italic);

  struct Library;
  std::unique_ptr<Library> library_;
  std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<Face>> faces_;
};

// "Calibri" from "Calibri, Carlito, 'Segoe UI', sans-serif" or from "'Noto Sans', serif".
std::string first_family(std::string_view family_list);

}  // namespace docx::tools
