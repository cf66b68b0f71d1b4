/*
 * Filters an XML token stream down to the content of one story and numbers the paragraphs on the
 * way. Callers pull tokens with next() and ask for the paragraph index right after a token, since
 * the next pull clears it. The open paragraph, the skipped Fallback and the table nesting are
 * remembered by depth between pulls. Byte ranges are stored when a paragraph closes, and
 * enumerate_paragraphs simply drains the stream and hands them over.
 */
#include "model/paragraph_enumerator.h"

#include "package/xml.h"

namespace docx {

std::string too_many_paragraphs_message(std::string_view part, std::uint32_t capacity) {
  return "La parte '" + std::string(part) + "' tiene más de " + std::to_string(capacity) +
         " párrafos; no se abre por seguridad.";
}

ParagraphEnumerator::ParagraphEnumerator(std::string_view xml, std::string part, IndexSpace space)
    : reader_(xml), part_(std::move(part)), space_(space) {}

// Begins inside the story, so no root tag is awaited. The root is taken to lie one level above the
// content, with 0 kept from wrapping round. Starting the count at `before` gives the first
// paragraph the index first + before, and the earlier paragraphs also use up capacity.
ParagraphEnumerator::ParagraphEnumerator(std::string_view xml, std::size_t begin, std::size_t end, std::size_t depth,
                                         std::string part, IndexSpace space, std::uint32_t before)
    : reader_(xml, begin, end, depth), part_(std::move(part)), space_(space), in_story_(true),
      root_depth_(depth > 0 ? depth - 1 : 0), count_(before) {}

Result<const XmlToken*> ParagraphEnumerator::fail_overflow() {
  overflowed_ = true;
  done_ = true;
  return make_error(too_many_paragraphs_message(part_, space_.capacity));
}

Result<const XmlToken*> ParagraphEnumerator::next() {
  // An index belongs only to the token returned by this call.
  current_index_.reset();
  while (!done_) {
    auto read = reader_.next();
    if (!read) {
      // Once done, whether by end, error or overflow, later calls give a null token and do not
      // repeat the failure.
      done_ = true;
      return read.take_error();
    }
    const XmlToken* token = *read;
    if (token == nullptr) {
      done_ = true;
      break;
    }
    const XmlToken& t = *token;
    const bool element = t.kind == XmlTokenKind::start_element || t.kind == XmlTokenKind::empty_element ||
                         t.kind == XmlTokenKind::end_element;
    const std::string_view name = element ? local_name(t.name) : std::string_view{};

    if (!in_story_) {
      if (t.is_element_start() && (name == "body" || name == "hdr" || name == "ftr" || name == "footnotes" || name == "endnotes")) {
        // An empty root has no content and no end tag to wait for.
        if (t.kind == XmlTokenKind::empty_element) {
          done_ = true;
          break;
        }
        in_story_ = true;
        root_depth_ = t.depth;
      }
      continue;
    }
    if (t.kind == XmlTokenKind::end_element && t.depth == root_depth_) {
      done_ = true;
      break;
    }
    // Markup compatibility: only the Choice of an AlternateContent is content. Inside a
    // paragraph the reader skips the Fallback itself, or shows its picture for a chart.
    if (fallback_depth_) {
      // Matching the depth as well as the kind keeps the end tags of elements inside the Fallback
      // from ending the skip.
      if (t.kind == XmlTokenKind::end_element && t.depth == *fallback_depth_) fallback_depth_.reset();
      continue;
    }
    if (name == "Fallback" && t.is_element_start() && !paragraph_depth_) {
      if (t.kind == XmlTokenKind::start_element) fallback_depth_ = t.depth;
      continue;
    }

    // Everything inside an open paragraph is passed on before the checks for p and tbl. Text box
    // paragraphs therefore take no index, and text box tables do not change the table depth.
    if (paragraph_depth_) {
      if (t.kind == XmlTokenKind::end_element && t.depth == *paragraph_depth_) {
        // The count already moved on at the start tag, so this paragraph is count_ - 1. Nothing
        // nested can have raised it since.
        const std::uint32_t index = space_.first + (count_ - 1);
        locations_.push_back({index, part_, {paragraph_begin_, t.end}, table_depth_ > 0});
        paragraph_depth_.reset();
      }
      return token;
    }
    if (name == "p" && t.is_element_start()) {
      // Checked before counting: with a capacity of 2, the third paragraph is refused and the
      // count stays at 2.
      if (count_ >= space_.capacity) return fail_overflow();
      const std::uint32_t index = space_.first + count_++;
      current_index_ = index;
      if (t.kind == XmlTokenKind::start_element) {
        paragraph_depth_ = t.depth;
        paragraph_begin_ = t.begin;
      } else {
        locations_.push_back({index, part_, {t.begin, t.end}, table_depth_ > 0});
      }
      return token;
    }
    if (name == "tbl") {
      if (t.kind == XmlTokenKind::start_element) ++table_depth_;
      if (t.kind == XmlTokenKind::end_element && table_depth_ > 0) --table_depth_;
    }
    return token;
  }
  return static_cast<const XmlToken*>(nullptr);
}

Result<std::vector<ParagraphLocation>> enumerate_paragraphs(std::string_view xml, std::string part,
                                                            IndexSpace space) {
  ParagraphEnumerator enumerator(xml, std::move(part), space);
  while (true) {
    auto token = enumerator.next();
    if (!token) {
      // An overflow is a refusal, while an XML error just ends the list with the paragraphs closed
      // so far.
      if (enumerator.overflowed()) return token.take_error();
      break;
    }
    if (*token == nullptr) break;
  }
  return enumerator.take_locations();
}

}  // namespace docx
