#pragma once
// Where parts are: a part's folder and relationships part, relationship targets resolved
// against the part that holds them, and relationships looked up by their type.
#include <optional>
#include <string>
#include <string_view>

namespace docx {

// "word/" for "word/document.xml"; empty for a part at the package root.
std::string_view part_folder(std::string_view part);
// "word/_rels/document.xml.rels" for "word/document.xml"; "_rels/.rels" for the package ("").
std::string relationships_part_for(std::string_view part);
// The part a relative target ("media/a.png", "../b.xml", "./c.xml") or an absolute one
// ("/word/d.xml") names, seen from the source part; ".." never climbs above the root.
std::string resolve_target(std::string_view source_part, std::string_view target);
// The relative target that names `part` from the source part ("media/a.png" from
// "word/document.xml", "../word/media/a.png" from "other/document.xml").
std::string relative_target(std::string_view source_part, std::string_view part);
// The Target of the first internal relationship whose Type ends in "/" + kind (the
// transitional and the strict namespaces end alike), or nothing. Unreadable XML gives nothing.
std::optional<std::string> relationship_target_of_kind(std::string_view relationships_xml, std::string_view kind);

}  // namespace docx
