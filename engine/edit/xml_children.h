#pragma once
// Child lists of property elements (w:pPr, w:rPr) edited in the order the schema gives,
// so a child written by the editor never lands where Word refuses the file.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace docx::edit {

// ECMA-376 child order of CT_PPr and CT_RPr (local names).
std::span<const std::string_view> paragraph_property_order();
std::span<const std::string_view> run_property_order();

// The bytes of the whole element that starts at `begin` (a start or empty tag): up to its
// matching end tag.
Result<std::size_t> element_end(std::string_view xml, std::size_t begin);

// A property element split into its start tag, children and end tag. An empty element
// (<w:pPr/>) is opened so children can be added.
class PropertyElement {
 public:
  static Result<PropertyElement> parse(std::string_view element);
  // A new empty element with this qualified name.
  static PropertyElement make(std::string qualified_name);

  bool has(std::string_view local) const;
  // The child's bytes, or empty.
  std::string child(std::string_view local) const;
  void remove(std::string_view local);
  // Replaces every child with that local name by `bytes`, placed before the first child
  // that comes later in `order`; unknown children keep their places.
  void set(std::string_view local, std::string bytes, std::span<const std::string_view> order);
  bool empty() const { return children_.empty(); }
  std::string str() const;

 private:
  struct Child {
    std::string local;  // empty for text and comments
    std::string bytes;
  };
  std::string start_;
  std::string end_;
  std::vector<Child> children_;
};

// "w" of "w:p"; empty without a prefix.
std::string prefix_of(std::string_view qualified_name);
// prefix + ":" + local, or local alone.
std::string qualified(std::string_view prefix, std::string_view local);

}  // namespace docx::edit
