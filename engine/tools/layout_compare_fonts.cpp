/*
 * Measures text by finding an installed font file and adding up glyph advances. Both measuring
 * methods go through face_for, which gets a path from font_file, opens the font for FreeType and
 * HarfBuzz, and keeps the result in faces_. Plain widths sum per-character advances cached in the
 * face, while kerned widths shape the whole text on each call. Widths stay in ems or font units
 * until the last step multiplies by the pixel size.
 */
#include "tools/layout_compare_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <hb.h>

#include <unordered_map>

#include "layout/code_points.h"

namespace docx::tools {

// Either handle may be null after a failed start; font_file and face_for check for that and then
// find no font.
struct FontFileMeasurer::Library {
  FT_Library freetype = nullptr;
  FcConfig* config = nullptr;
  Library() {
    if (FT_Init_FreeType(&freetype) != 0) freetype = nullptr;
    config = FcInitLoadConfigAndFonts();
  }
  ~Library() {
    if (config) FcConfigDestroy(config);
    if (freetype) FT_Done_FreeType(freetype);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

struct FontFileMeasurer::Face {
  FT_Face face = nullptr;
  double units_per_em = 1000.0;
  std::unordered_map<char32_t, double> em_advances;  // per code point, in ems
  hb_font_t* shaper = nullptr;  // for kerned widths, from the same file
  // A font that states no em size gets 1000, which keeps the later divisions from dividing by
  // zero.
  Face(FT_Face opened, const std::string& file)
      : face(opened), units_per_em(opened->units_per_EM ? opened->units_per_EM : 1000) {
    hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
    hb_face_t* shaped_face = hb_face_create(blob, 0);
    shaper = hb_font_create(shaped_face);
    // With the scale set to the em size, shaped advances come out in font units.
    hb_font_set_scale(shaper, static_cast<int>(units_per_em), static_cast<int>(units_per_em));
    // The font holds its own reference to the face, and the face to the blob, so the local ones
    // can go.
    hb_face_destroy(shaped_face);
    hb_blob_destroy(blob);
  }
  ~Face() {
    hb_font_destroy(shaper);
    FT_Done_Face(face);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // FT_LOAD_NO_SCALE yields font units: an advance of 1024 in a face of 2048 units per em gives
  // 0.5 em. The result is cached, the fallback included.
  double advance(char32_t code_point) {
    if (auto found = em_advances.find(code_point); found != em_advances.end()) return found->second;
    const FT_UInt glyph = FT_Get_Char_Index(face, code_point);
    FT_Fixed units = 0;
    // A character the face lacks is drawn from another font; half an em stands in for it.
    const double em = glyph != 0 && FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &units) == 0
                          ? static_cast<double>(units) / units_per_em
                          : 0.5;
    em_advances.emplace(code_point, em);
    return em;
  }
};

std::string first_family(std::string_view family_list) {
  std::string_view first = family_list.substr(0, family_list.find(','));
  const auto is_trimmed = [](char c) { return c == ' ' || c == '\'' || c == '"'; };
  while (!first.empty() && is_trimmed(first.front())) first.remove_prefix(1);
  while (!first.empty() && is_trimmed(first.back())) first.remove_suffix(1);
  return std::string(first);
}

FontFileMeasurer::FontFileMeasurer() : library_(std::make_unique<Library>()) {}
FontFileMeasurer::~FontFileMeasurer() {
  faces_.clear();  // faces go before the library that opened them
}

std::string FontFileMeasurer::font_file(std::string_view family, bool bold, bool italic) {
  if (!library_->config) return {};
  const std::string name = first_family(family);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Configured family aliases and default values must be filled in before FcFontMatch compares
  // fonts.
  FcConfigSubstitute(library_->config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(library_->config, pattern, &result);
  std::string file;
  FcChar8* path = nullptr;
  // The path belongs to match, so it is copied before match is destroyed.
  if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<char*>(path);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return file;
}

// A failed lookup is stored as null too, so fontconfig is not asked again for the same family list
// and style. Returned pointers stay valid as the map grows, because each face is allocated on its
// own.
FontFileMeasurer::Face* FontFileMeasurer::face_for(std::string_view family, bool bold, bool italic) {
  auto key = std::make_tuple(std::string(family), bold, italic);
  if (auto found = faces_.find(key); found != faces_.end()) return found->second.get();
  std::unique_ptr<Face> face;
  const std::string file = font_file(family, bold, italic);
  FT_Face opened = nullptr;
  if (library_->freetype && !file.empty() && FT_New_Face(library_->freetype, file.c_str(), 0, &opened) == 0)
    face = std::make_unique<Face>(opened, file);
  return faces_.emplace(std::move(key), std::move(face)).first->second.get();
}

std::optional<double> FontFileMeasurer::measure(std::string_view text, std::string_view family, double size_px,
                                                bool bold, bool italic) {
  Face* face = face_for(family, bold, italic);
  if (!face) return std::nullopt;
  double em = 0.0;
  // The loop has no step of its own: next_code_point moves pos forward.
  for (std::size_t pos = 0; pos < text.size();) em += face->advance(docx::layout::next_code_point(text, pos));
  return em * size_px;
}

std::optional<double> FontFileMeasurer::measure_kerned(std::string_view text, std::string_view family,
                                                       double size_px, bool bold, bool italic) {
  Face* face = face_for(family, bold, italic);
  if (!face) return std::nullopt;
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, -1);
  // Shaping needs a script and direction, which are guessed here from the text.
  hb_buffer_guess_segment_properties(buffer);
  // Pair kerning only: ligatures are a separate run property the engine does not read.
  hb_feature_t features[2];
  hb_feature_from_string("liga=0", -1, &features[0]);
  hb_feature_from_string("clig=0", -1, &features[1]);
  hb_shape(face->shaper, buffer, features, 2);
  unsigned count = 0;
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  double units = 0.0;
  for (unsigned i = 0; i < count; ++i) units += positions[i].x_advance;
  hb_buffer_destroy(buffer);
  // For example, 3072 units in a face of 2048 per em is 1.5 em, or 24 px at size 16.
  return units / face->units_per_em * size_px;
}

}  // namespace docx::tools
