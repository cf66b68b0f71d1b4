/*
 * Treats part names as plain text and scans relationships XML for a single target; nothing here
 * checks that a part exists. part_folder keeps its trailing slash, and the other path functions
 * rely on that when they join a folder to a name or strip it off as a prefix.
 */
#include "package/part_names.h"

#include <vector>

#include "package/xml.h"

namespace docx {

std::string_view part_folder(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
}

std::string relationships_part_for(std::string_view part) {
  const std::string_view folder = part_folder(part);
  return std::string(folder) + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
}

std::string resolve_target(std::string_view source_part, std::string_view target) {
  std::vector<std::string_view> segments;
  std::string_view path = target;
  // The segments are views into this string for relative targets, so it has to outlive both loops.
  std::string joined;
  if (path.starts_with('/')) {
    path.remove_prefix(1);
  } else {
    joined = std::string(part_folder(source_part)) + std::string(path);
    path = joined;
  }
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // With nothing left to pop the step is ignored: "../../../../x.xml" from "word/" drops
      // "word" once, then stays at the root.
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string out;
  for (std::string_view segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

std::string relative_target(std::string_view source_part, std::string_view part) {
  const std::string_view folder = part_folder(source_part);
  if (part.starts_with(folder)) return std::string(part.substr(folder.size()));
  std::string out;
  // Climbs to the root even when the two share outer folders: from "a/b/m.xml", "a/c.xml" becomes
  // "../../a/c.xml".
  for (char c : folder) {
    if (c == '/') out += "../";
  }
  return out + std::string(part);
}

std::optional<std::string> relationship_target_of_kind(std::string_view relationships_xml, std::string_view kind) {
  // The leading slash stops a kind from matching the tail of a longer last segment.
  const std::string suffix = "/" + std::string(kind);
  std::optional<std::string> found;
  const Status read = for_each_element(relationships_xml, [&](const XmlToken& t) {
    if (local_name(t.name) != "Relationship") return true;
    if (attribute_value(t, "TargetMode").value_or("") == "External") return true;
    const auto type = attribute_value(t, "Type");
    if (!type || !type->ends_with(suffix)) return true;
    found = attribute_value(t, "Target");
    return !found;
  });
  if (!read) return std::nullopt;
  return found;
}

}  // namespace docx
