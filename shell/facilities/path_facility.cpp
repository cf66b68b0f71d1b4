#include "facilities/path_facility.h"

#include <glib.h>

namespace shell::facilities::paths {
namespace {

TextResult ok(std::string text) { return {true, std::move(text)}; }
TextResult fail(std::string text) { return {false, std::move(text)}; }

std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) parts.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The last part of the path, or empty when it has none ("", "/", "..").
std::string_view file_name(std::string_view path) {
  path = without_trailing_slashes(path);
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name == ".." || name == "." ? std::string_view() : name;
}

std::string below(const std::string& base, std::string_view name) {
  return base.empty() ? std::string() : join({base, std::string(name)});
}

std::string special_folder(GUserDirectory which) {
  const char* folder = g_get_user_special_dir(which);
  return folder != nullptr ? folder : "";
}

std::string_view folder_label(BaseDirectory directory) {
  switch (directory) {
    case BaseDirectory::audio: return "de música";
    case BaseDirectory::document: return "de documentos";
    case BaseDirectory::download: return "de descargas";
    case BaseDirectory::picture: return "de imágenes";
    case BaseDirectory::public_share: return "pública";
    case BaseDirectory::video: return "de vídeos";
    case BaseDirectory::desktop: return "del escritorio";
    case BaseDirectory::template_: return "de plantillas";
    case BaseDirectory::runtime: return "de ejecución (XDG_RUNTIME_DIR)";
    default: return "pedida";
  }
}

std::string base_folder(BaseDirectory directory, const BaseFolders& folders) {
  const std::string& id = folders.identifier;
  switch (directory) {
    case BaseDirectory::cache: return folders.cache;
    case BaseDirectory::config: return folders.config;
    case BaseDirectory::data:
    case BaseDirectory::local_data: return folders.data;
    case BaseDirectory::resource: return folders.executable_dir;
    case BaseDirectory::temp: return folders.temp;
    case BaseDirectory::app_config: return below(folders.config, id);
    case BaseDirectory::app_data:
    case BaseDirectory::app_local_data: return below(folders.data, id);
    case BaseDirectory::app_cache: return below(folders.cache, id);
    case BaseDirectory::app_log: return below(below(folders.data, id), "logs");
    case BaseDirectory::executable: return below(folders.data, "../bin");
    case BaseDirectory::font: return below(folders.data, "fonts");
    case BaseDirectory::home: return folders.home;
    case BaseDirectory::runtime: return folders.runtime;
    default: {
      const auto found = folders.user_folders.find(directory);
      return found != folders.user_folders.end() ? found->second : std::string();
    }
  }
}

}  // namespace

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  for (std::string_view part : split(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  if (out.empty()) return ".";
  if (trailing && out.back() != '/') out += '/';
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, const std::string& working_folder) {
  std::string resolved;
  for (auto part = parts.rbegin(); part != parts.rend() && !is_absolute(resolved); ++part) {
    if (part->empty()) continue;
    resolved = resolved.empty() ? *part : *part + "/" + resolved;
  }
  if (!is_absolute(resolved)) resolved = working_folder + "/" + resolved;
  return std::string(without_trailing_slashes(normalize(resolved)));
}

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

TextResult dirname(std::string_view path) {
  const std::string_view trimmed = without_trailing_slashes(path);
  if (trimmed.empty() || trimmed == "/") return fail("la ruta no tiene carpeta superior: " + std::string(path));
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return ok(".");
  return ok(slash == 0 ? "/" : std::string(without_trailing_slashes(trimmed.substr(0, slash))));
}

TextResult extname(std::string_view path) {
  const std::string_view name = file_name(path);
  const std::size_t dot = name.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
    return fail("la ruta no tiene extensión: " + std::string(path));
  }
  return ok(std::string(name.substr(dot + 1)));
}

TextResult basename(std::string_view path, std::string_view suffix) {
  std::string_view name = file_name(path);
  if (name.empty() || name == "/") return fail("la ruta no tiene nombre de archivo: " + std::string(path));
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) name.remove_suffix(suffix.size());
  return ok(std::string(name));
}

BaseFolders desktop_folders(const std::string& identifier) {
  BaseFolders folders;
  folders.home = g_get_home_dir();
  folders.config = g_get_user_config_dir();
  folders.data = g_get_user_data_dir();
  folders.cache = g_get_user_cache_dir();
  folders.temp = g_get_tmp_dir();
  // GLib falls back to the cache folder; only a real runtime folder counts.
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  folders.runtime = runtime != nullptr && runtime[0] == '/' ? runtime : "";
  if (gchar* executable = g_file_read_link("/proc/self/exe", nullptr)) {
    gchar* folder = g_path_get_dirname(executable);
    folders.executable_dir = folder;
    g_free(folder);
    g_free(executable);
  }
  folders.user_folders = {
      {BaseDirectory::audio, special_folder(G_USER_DIRECTORY_MUSIC)},
      {BaseDirectory::document, special_folder(G_USER_DIRECTORY_DOCUMENTS)},
      {BaseDirectory::download, special_folder(G_USER_DIRECTORY_DOWNLOAD)},
      {BaseDirectory::picture, special_folder(G_USER_DIRECTORY_PICTURES)},
      {BaseDirectory::public_share, special_folder(G_USER_DIRECTORY_PUBLIC_SHARE)},
      {BaseDirectory::video, special_folder(G_USER_DIRECTORY_VIDEOS)},
      {BaseDirectory::desktop, special_folder(G_USER_DIRECTORY_DESKTOP)},
      {BaseDirectory::template_, special_folder(G_USER_DIRECTORY_TEMPLATES)},
  };
  folders.identifier = identifier;
  return folders;
}

TextResult resolve_directory(int directory, const std::string& relative, const BaseFolders& folders) {
  if (directory < static_cast<int>(BaseDirectory::audio) || directory > static_cast<int>(BaseDirectory::template_)) {
    return fail("carpeta desconocida: " + std::to_string(directory));
  }
  const auto which = static_cast<BaseDirectory>(directory);
  const std::string base = base_folder(which, folders);
  if (base.empty()) return fail("este equipo no tiene carpeta " + std::string(folder_label(which)));
  return ok(relative.empty() ? base : join({base, relative}));
}

}  // namespace shell::facilities::paths
