#include "llm/sse_reader.h"

namespace quillory::backend {

void SseReader::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = pending_.find('\n', start);
    if (end == std::string::npos) break;
    std::string_view text(pending_.data() + start, end - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    line(text);
    start = end + 1;
  }
  pending_.erase(0, start);
}

void SseReader::finish() {
  if (!pending_.empty()) {
    const std::string rest = std::move(pending_);
    pending_.clear();
    line(rest);
  }
  dispatch();
}

void SseReader::line(std::string_view text) {
  if (text.empty()) {
    dispatch();
    return;
  }
  if (text.front() == ':') return;
  const std::size_t colon = text.find(':');
  const std::string_view field = text.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (field == "event") {
    event_ = std::string(value);
  } else if (field == "data") {
    if (has_data_) data_.push_back('\n');
    data_.append(value);
    has_data_ = true;
  }
}

void SseReader::dispatch() {
  if (has_data_) handler_(event_, data_);
  event_.clear();
  data_.clear();
  has_data_ = false;
}

}  // namespace quillory::backend
