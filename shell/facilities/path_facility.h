#pragma once
// The path helpers the page may call: plain text operations on "/"-separated paths, and
// the desktop's well-known folders (XDG) with the application's own below them.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::facilities::paths {

// "." and ".." resolved as text (no file system), "//" collapsed, a trailing "/" kept.
std::string normalize(std::string_view path);
// The non-empty parts joined with "/" and normalised; "." for none.
std::string join(const std::vector<std::string>& parts);
// From the right until a part is absolute, else from the working folder; normalised,
// without a trailing "/".
std::string resolve(const std::vector<std::string>& parts, const std::string& working_folder);
bool is_absolute(std::string_view path);
// Failures are the readable reason.
struct TextResult {
  bool ok = false;
  std::string text;
};
TextResult dirname(std::string_view path);
// The extension without its dot.
TextResult extname(std::string_view path);
// The last part, without `suffix` when it ends with it.
TextResult basename(std::string_view path, std::string_view suffix);

// The page names folders by number, in this order from 1.
enum class BaseDirectory {
  audio = 1, cache, config, data, local_data, document, download, picture, public_share, video, resource, temp,
  app_config, app_data, app_local_data, app_cache, app_log, desktop, executable, font, home, runtime, template_
};

// Where this desktop keeps its folders; an empty text is a folder it has none of.
struct BaseFolders {
  std::string home, config, data, cache, temp, runtime, executable_dir;
  // The user folders of xdg-user-dirs, by their directory number.
  std::map<BaseDirectory, std::string> user_folders;
  // The application's folders are named after it below the desktop's.
  std::string identifier;
};

// The desktop's folders as GLib reads them (XDG_* variables and user-dirs.dirs).
BaseFolders desktop_folders(const std::string& identifier);

// The folder, with `relative` joined below it when not empty.
TextResult resolve_directory(int directory, const std::string& relative, const BaseFolders& folders);

}  // namespace shell::facilities::paths
