#pragma once
// Logical sections: named, contiguous runs of body content stored as block content
// controls tagged "section:" + key, which may nest. The scan, the section list and the
// operations that define, replace and dissolve one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_cache.h"
#include "model/model_types.h"
#include "package/package.h"
#include "result.h"

namespace docx::edit {

struct SectionRecord {
  std::string key;
  std::optional<std::string> title;  // trimmed, none when blank
  bool locked = false;
  ByteRange element;                  // the whole w:sdt
  std::optional<ByteRange> content;   // inside w:sdtContent
  // The content element is self-closing: `content` is then the whole empty element, which a
  // replacement opens.
  bool content_self_closing = false;
};

// Sections of a document part in document order (those inside paragraphs or tables are not
// sections; those inside other content controls are).
Result<std::vector<SectionRecord>> scan_sections(std::string_view document_xml);

// Not empty, at most 64 characters, a letter or digit first, then letters, digits, "-", "_", ".".
bool is_valid_section_key(std::string_view key);

// The one section with this key, or the Spanish message of why there is none.
Result<SectionRecord> find_section(const std::vector<SectionRecord>& sections, std::string_view key);

// JSON list of SectionInfo. No undo step.
Result<std::string> sections_json(const Package& package);

// The exports; each one undo step with `selection`.
Result<std::string> define_section(Package& package, std::string_view key, std::uint32_t first, std::uint32_t last,
                                   std::optional<std::string_view> title, bool locked,
                                   std::optional<std::string> selection);
Result<std::string> replace_section(Package& package, ModelCache& models, std::string_view key,
                                    std::string_view paragraphs_json, bool keep_heading,
                                    std::optional<std::string> selection);
Status unwrap_section(Package& package, std::string_view key, std::optional<std::string> selection);

}  // namespace docx::edit
