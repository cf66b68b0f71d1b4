#pragma once
// The web interface's files, compiled into the executable as Brotli streams and served
// to the web view from memory.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell::config {

struct EmbeddedAsset {
  std::string_view path;    // begins with "/"
  std::string_view brotli;  // the file's bytes as one Brotli stream
};
// Sorted by path, paths unique.
using AssetTable = std::span<const EmbeddedAsset>;

// The table generated from the web build when the shell was built.
AssetTable embedded_assets();

struct ServedAsset {
  std::string content_type;
  std::string body;
};

// Serves one request path: the path itself, then with ".html", then with "/index.html",
// and finally "/index.html", so client-side routes get the main page.
std::optional<ServedAsset> serve_asset(AssetTable table, std::string_view request_path);

// Percent-decodes a path; invalid UTF-8 in the result becomes U+FFFD.
std::string percent_decode_path(std::string_view path);
// From the content's signature where it has one, else from the path's extension.
std::string content_type_for(std::string_view path, std::string_view body);
std::optional<std::string> brotli_decompress(std::string_view stream);

}  // namespace shell::config
