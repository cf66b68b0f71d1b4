#include "log.h"

#include <cstdio>

namespace shell {
namespace {

void write_line(std::FILE* stream, std::string_view line) {
  std::fprintf(stream, "%.*s %.*s\n", static_cast<int>(kLogTag.size()), kLogTag.data(), static_cast<int>(line.size()),
               line.data());
  std::fflush(stream);
}

}  // namespace

void log_info(std::string_view line) { write_line(stdout, line); }
void log_error(std::string_view line) { write_line(stderr, line); }

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace shell
