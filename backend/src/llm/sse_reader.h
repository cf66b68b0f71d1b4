#pragma once
// Incremental reader of a server-sent event stream: bytes may arrive split anywhere,
// even inside a line or a UTF-8 character; events come out whole.
#include <functional>
#include <string>
#include <string_view>

namespace quillory::backend {

class SseReader {
 public:
  using Handler = std::function<void(const std::string& event, const std::string& data)>;
  explicit SseReader(Handler handler) : handler_(std::move(handler)) {}

  void feed(std::string_view bytes);
  // Dispatches an event left without its closing blank line.
  void finish();

 private:
  void line(std::string_view text);
  void dispatch();

  Handler handler_;
  std::string pending_;
  std::string event_;
  std::string data_;
  bool has_data_ = false;
};

}  // namespace quillory::backend
