/*
 * Replaces text across the word/ XML parts of a package while leaving the markup around it byte
 * for byte. Each part is read once into text nodes and into groups of nodes that are searched as
 * one string. The replacers run in turn over each group, and the nodes whose text changed are
 * spliced back at the byte offsets noted while reading. Both public calls open an edit before the
 * first part is written and mark it succeeded only once every part is done, so an early return
 * leaves it unconfirmed.
 */
#include "edit/find_replace.h"

#include <algorithm>
#include <array>
#include <optional>

#include "edit/unicode_text.h"
#include "json/json_reader.h"
#include "json/json_writer.h"
#include "package/xml.h"
#include "package/xml_reader.h"

namespace docx::edit {
namespace {

// Elements whose tags end a text group: what separates one searchable text from the next.
constexpr std::array<std::string_view, 19> kGroupBoundaries = {
    "p",      "tab",    "ptab",        "br",        "cr",
    "drawing", "pict",  "object",      "sym",       "fldChar",
    "instrText", "footnoteReference", "endnoteReference", "commentReference", "noBreakHyphen",
    "softHyphen", "delText", "txbxContent", "tc"};

// Compares local names, so a boundary element counts under whatever prefix it carries. Start,
// empty and end tags are all tested, which closes a group both where a drawing opens and where it
// ends.
bool is_group_boundary(std::string_view local) {
  return std::find(kGroupBoundaries.begin(), kGroupBoundaries.end(), local) != kGroupBoundaries.end();
}

// One text element. The offsets refer to the part as it was read and stay fixed, while `text`
// holds the unescaped characters and is updated by each replacer in turn.
struct TextNode {
  std::size_t start_begin = 0, start_end = 0;  // the start tag
  std::size_t end_begin = 0, end_end = 0;      // the end tag
  std::string text;
  bool has_space = false;  // carries xml:space already
  bool changed = false;
};

struct TextGroup {
  std::vector<std::size_t> nodes;  // into the part's node list
  bool in_fallback = false;
};

struct PartTexts {
  std::vector<TextNode> nodes;
  std::vector<TextGroup> groups;
};

// Walks the tokens once. Nodes are gathered into the current group until a boundary element or the
// end of the part closes it.
Result<PartTexts> collect_texts(std::string_view xml) {
  PartTexts out;
  XmlReader reader(xml);
  TextGroup group;
  std::optional<TextNode> open;
  std::size_t fallback_depth = 0;
  std::size_t moved_depth = 0;
  const auto end_group = [&] {
    // Groups without nodes are dropped, so replace_in_group can rely on at least one node when it
    // takes the last index.
    if (!group.nodes.empty()) out.groups.push_back(std::move(group));
    group = TextGroup{};
  };
  while (true) {
    auto next = reader.next();
    if (!next) return make_error("XML error: " + next.message());
    const XmlToken* token = *next;
    if (token == nullptr) break;
    if (open) {
      switch (token->kind) {
        case XmlTokenKind::text: open->text += xml_unescape(token->content); break;
        // CDATA holds literal characters, so unescaping it would turn a written "&amp;" into "&".
        case XmlTokenKind::cdata: open->text += token->content; break;
        case XmlTokenKind::end_element:
          if (local_name(token->name) == "t") {
            open->end_begin = token->begin;
            open->end_end = token->end;
            if (group.nodes.empty()) group.in_fallback = fallback_depth > 0;
            group.nodes.push_back(out.nodes.size());
            out.nodes.push_back(std::move(*open));
            open.reset();
          }
          break;
        default: break;
      }
      continue;
    }
    if (!token->is_element_start() && token->kind != XmlTokenKind::end_element) continue;
    const std::string_view local = local_name(token->name);
    if (local == "Fallback") {
      // An empty element has no end tag to bring the depth back down, so it must not raise it.
      if (token->kind == XmlTokenKind::start_element) ++fallback_depth;
      if (token->kind == XmlTokenKind::end_element && fallback_depth > 0) --fallback_depth;
    }
    if (local == "moveFrom") {
      if (token->kind == XmlTokenKind::start_element) ++moved_depth;
      if (token->kind == XmlTokenKind::end_element && moved_depth > 0) --moved_depth;
    }
    // Boundaries inside the moved range are skipped too, so the texts before and after it can
    // still join in one group.
    if (moved_depth > 0) continue;  // moved-away text is not searched
    // An empty text element yields no node: it has no end tag to record and nothing to search.
    if (local == "t" && token->kind == XmlTokenKind::start_element) {
      open = TextNode{token->begin, token->end, 0, 0, {}, false, false};
      for (const XmlAttribute& attribute : token->attributes) {
        if (attribute.name == "xml:space") open->has_space = true;
      }
    } else if (is_group_boundary(local)) {
      end_group();
    }
  }
  end_group();
  return out;
}

// Applies one replacer to a group; gives the number of matches.
Result<std::size_t> replace_in_group(std::vector<TextNode>& nodes, const TextGroup& group, const Replacer& replacer) {
  std::string joined;
  // For the nodes "Ho", "la mu" and "ndo" the bounds are 0, 2, 7 and 10.
  std::vector<std::size_t> bounds;  // node k spans [bounds[k], bounds[k + 1])
  for (std::size_t index : group.nodes) {
    bounds.push_back(joined.size());
    joined += nodes[index].text;
  }
  bounds.push_back(joined.size());
  auto matches = replacer.regex.find_all(joined, replacer.replacement, replacer.expand);
  if (!matches) return matches.take_error();
  if (matches->empty()) return std::size_t{0};

  const std::size_t count = group.nodes.size();
  std::vector<std::string> fresh(count);
  // Hands the unmatched range [from, to) back to the nodes it came from, cutting it at the bounds,
  // so kept text stays in its own run with its own formatting.
  const auto copy_kept = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = 0; k < count && from < to; ++k) {
      const std::size_t begin = std::max(from, bounds[k]);
      const std::size_t end = std::min(to, bounds[k + 1]);
      if (begin < end) fresh[k].append(joined, begin, end - begin);
    }
  };
  std::size_t at = 0;
  for (const RegexMatch& match : *matches) {
    copy_kept(at, match.begin);
    // The whole replacement goes to the node where the match begins. An empty match at the very
    // end of the joined text lies in no node's span and falls to the last one.
    std::size_t holder = count - 1;
    for (std::size_t k = 0; k < count; ++k) {
      if (bounds[k] <= match.begin && match.begin < bounds[k + 1]) {
        holder = k;
        break;
      }
    }
    fresh[holder] += match.replacement;
    at = match.end;
  }
  copy_kept(at, joined.size());
  for (std::size_t k = 0; k < count; ++k) {
    TextNode& node = nodes[group.nodes[k]];
    // Replacing "b" with "b" leaves the node unmarked, yet the match still counts in the returned
    // number.
    if (fresh[k] != node.text) {
      node.text = std::move(fresh[k]);
      node.changed = true;
    }
  }
  return matches->size();
}

std::string rewritten_node(std::string_view xml, const TextNode& node) {
  std::string start(xml.substr(node.start_begin, node.start_end - node.start_begin));
  // Nodes come only from start tags, never empty ones, so the last byte is the ">" and the
  // attribute goes in just before it. An xml:space already there is kept whatever its value.
  if (!node.has_space) start.insert(start.size() - 1, " xml:space=\"preserve\"");
  return start + xml_character_data(std::string_view(node.text)) +
         std::string(xml.substr(node.end_begin, node.end_end - node.end_begin));
}

std::string result_json(const ReplaceOutcome& outcome, const std::string& message) {
  json::JsonWriter out;
  out.begin_object();
  out.key("occurrences_replaced").unsigned_integer(outcome.occurrences);
  out.key("affected_files").begin_array();
  for (const std::string& part : outcome.affected_parts) out.string(part);
  out.end_array();
  out.key("message").string(message);
  out.end_object();
  return out.take();
}

}  // namespace

Result<ReplaceOutcome> replace_in_all_parts(Package& package, const std::vector<Replacer>& replacers) {
  std::vector<std::string> names;
  for (const std::string& name : package.part_names()) {
    if (name.starts_with("word/") && name.ends_with(".xml")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  ReplaceOutcome outcome;
  for (const std::string& name : names) {
    auto text = package.part_text(name);
    if (!text) return make_error("XML error: " + text.message());
    // The node offsets index into this copy, which must stay as it is until the splices are
    // applied.
    const std::string xml(*text);
    auto texts = collect_texts(xml);
    if (!texts) return texts.take_error();
    std::uint64_t counted = 0;
    bool matched = false;
    for (const TextGroup& group : texts->groups) {
      // Each replacer sees the text its predecessors left: after a first one puts in "Ana {x}", a
      // later one for "{x}" changes that too.
      for (const Replacer& replacer : replacers) {
        auto found = replace_in_group(texts->nodes, group, replacer);
        if (!found) return found.take_error();
        // Kept apart from the count, since a match found only in a fallback adds nothing to the
        // count but its part must still be written.
        if (*found > 0) matched = true;
        if (!group.in_fallback) counted += *found;
      }
    }
    if (!matched) continue;
    // Nodes were stored in reading order and do not overlap, so the splices come out ascending.
    // The list is empty when each replacement equals what it replaced; the part is still set and
    // reported.
    std::vector<Splice> splices;
    for (const TextNode& node : texts->nodes) {
      if (node.changed) splices.push_back({node.start_begin, node.end_end, rewritten_node(xml, node)});
    }
    auto rewritten = apply_splices(xml, splices);
    if (!rewritten) return rewritten.take_error();
    if (Status written = package.set_part(name, *rewritten); !written) return written.take_error();
    outcome.affected_parts.push_back(name);
    outcome.occurrences += counted;
  }
  return outcome;
}

Result<std::string> find_and_replace(Package& package, std::string_view search, std::string_view replacement,
                                     bool match_case, bool regular_expression) {
  auto call = package.begin_edit(std::nullopt);
  if (search.empty()) return make_error("El término de búsqueda no puede estar vacío.");
  std::string pattern = regular_expression ? std::string(search) : escape_regex(search);
  // Added after the escaping, which would otherwise turn the case flag into literal text.
  if (!match_case) pattern.insert(0, "(?i)");
  auto regex = Regex::compile(pattern);
  if (!regex) return make_error("Expresión regular inválida: " + regex.message());
  std::vector<Replacer> replacers;
  // References such as "$1" are expanded only in regular-expression mode; a literal search inserts
  // them as written.
  replacers.push_back({std::move(*regex), std::string(replacement), regular_expression});
  auto outcome = replace_in_all_parts(package, replacers);
  if (!outcome) return outcome.take_error();
  call.succeed();
  return result_json(*outcome, "Se reemplazaron exitosamente " + std::to_string(outcome->occurrences) + " coincidencias.");
}

Result<std::string> batch_replace(Package& package, std::string_view pairs_json) {
  const std::string prefix = "JSON inválido para batch replace: ";
  auto parsed = json::parse(pairs_json);
  if (!parsed) return make_error(prefix + parsed.message());
  auto list = json::read_array(*parsed, "a sequence");
  if (!list) return make_error(prefix + list.message());
  std::vector<Replacer> replacers;
  for (const json::JsonValue& item : **list) {
    auto object = json::read_object(item, "struct KeyValuePair");
    if (!object) return make_error(prefix + object.message());
    auto key_field = json::read_field(item, "key");
    if (!key_field) return make_error(prefix + key_field.message());
    auto key = json::read_string(**key_field);
    if (!key) return make_error(prefix + key.message());
    auto value_field = json::read_field(item, "value");
    if (!value_field) return make_error(prefix + value_field.message());
    auto value = json::read_string(**value_field);
    if (!value) return make_error(prefix + value.message());
    const std::string trimmed = trim_white_space(std::string_view(*key));
    // An empty pattern would match at every position. The pair's value has been checked by now, so
    // a blank key does not excuse a malformed value.
    if (trimmed.empty()) continue;
    // No case flag is added, so keys match case-sensitively. When a key is repeated, the first
    // pair takes the occurrences and the later one finds only what earlier values brought in.
    auto regex = Regex::compile(escape_regex(trimmed));
    if (!regex) return make_error("Expresión regular inválida: " + regex.message());
    replacers.push_back({std::move(*regex), std::move(*value), false});
  }
  // Opened only after the whole list has been read, so malformed JSON fails before any edit
  // begins.
  auto call = package.begin_edit(std::nullopt);
  auto outcome = replace_in_all_parts(package, replacers);
  if (!outcome) return outcome.take_error();
  call.succeed();
  return result_json(*outcome,
                     "Reemplazo por lotes completado: " + std::to_string(outcome->occurrences) + " variables reemplazadas.");
}

}  // namespace docx::edit
