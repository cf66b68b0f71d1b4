#include "llm/sse_reader.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quillory::backend {
namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

Events read_in_two(const std::string& stream, std::size_t split) {
  Events events;
  SseReader reader([&](const std::string& event, const std::string& data) { events.emplace_back(event, data); });
  reader.feed(std::string_view(stream).substr(0, split));
  reader.feed(std::string_view(stream).substr(split));
  reader.finish();
  return events;
}

TEST(SseReader, SameEventsWhereverTheBytesAreSplit) {
  // CRLF and LF endings, a comment, a multi-line data field, a named event, a two-byte
  // and a three-byte character, and a last event without its blank line.
  const std::string stream =
      ": hola\r\ndata: {\"t\":\"año\"}\r\n\r\nevent: delta\ndata: uno\ndata: dos\n\ndata:sin espacio €\n\ndata: fin";
  const Events expected = {{"", "{\"t\":\"año\"}"}, {"delta", "uno\ndos"}, {"", "sin espacio €"}, {"", "fin"}};
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    EXPECT_EQ(read_in_two(stream, split), expected) << "split at " << split;
  }
}

}  // namespace
}  // namespace quillory::backend
