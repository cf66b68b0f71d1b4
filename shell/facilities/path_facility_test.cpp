#include "facilities/path_facility.h"

#include <gtest/gtest.h>

namespace shell::facilities::paths {
namespace {

TEST(PathHelpers, NormaliseJoinAndResolveAsText) {
  const std::pair<const char*, const char*> normalised[] = {
      {"", "."},
      {"/a/b/../c/./d", "/a/c/d"},
      {"a//b/", "a/b/"},
      {"../../a", "../../a"},
      {"/../a", "/a"},
      {"a/..", "."},
      {"/", "/"},
  };
  for (const auto& [path, expected] : normalised) EXPECT_EQ(normalize(path), expected) << path;

  EXPECT_EQ(join({"/home/ana", "proyectos", "../notas", "a.md"}), "/home/ana/notas/a.md");
  EXPECT_EQ(join({"", "a", ""}), "a");
  EXPECT_EQ(join({}), ".");
  EXPECT_EQ(resolve({"docs", "a.docx"}, "/home/ana"), "/home/ana/docs/a.docx");
  EXPECT_EQ(resolve({"/x", "/etc/", "b/"}, "/home/ana"), "/etc/b");
  EXPECT_EQ(resolve({}, "/home/ana"), "/home/ana");
  EXPECT_TRUE(is_absolute("/a"));
  EXPECT_FALSE(is_absolute("a/b"));
  EXPECT_FALSE(is_absolute(""));
}

TEST(PathHelpers, PartsOfAPathOrWhyThereAreNone) {
  struct Case {
    TextResult (*part)(std::string_view);
    const char* path;
    bool ok;
    const char* text;
  };
  const auto base = [](std::string_view path) { return basename(path, ""); };
  const Case cases[] = {
      {dirname, "/home/ana/a.docx", true, "/home/ana"},
      {dirname, "/home/ana//", true, "/home"},
      {dirname, "/a", true, "/"},
      {dirname, "a.docx", true, "."},
      {dirname, "/", false, "la ruta no tiene carpeta superior: /"},
      {dirname, "", false, "la ruta no tiene carpeta superior: "},
      {extname, "/docs/informe.final.docx", true, "docx"},
      {extname, "/docs/.bashrc", false, "la ruta no tiene extensión: /docs/.bashrc"},
      {extname, "/docs/notas", false, "la ruta no tiene extensión: /docs/notas"},
      {extname, "a.", false, "la ruta no tiene extensión: a."},
      {base, "/docs/informe.docx", true, "informe.docx"},
      {base, "/docs/", true, "docs"},
      {base, "/", false, "la ruta no tiene nombre de archivo: /"},
      {base, "a/..", false, "la ruta no tiene nombre de archivo: a/.."},
  };
  for (const auto& c : cases) {
    const TextResult result = c.part(c.path);
    EXPECT_EQ(result.ok, c.ok) << c.path;
    EXPECT_EQ(result.text, c.text) << c.path;
  }
  EXPECT_EQ(basename("/docs/app.conf", ".conf").text, "app");
  EXPECT_EQ(basename("/docs/.conf", ".conf").text, ".conf");
}

TEST(PathHelpers, WellKnownFoldersAndTheApplicationsOwn) {
  BaseFolders folders;
  folders.home = "/home/ana";
  folders.config = "/home/ana/.config";
  folders.data = "/home/ana/.local/share";
  folders.cache = "/home/ana/.cache";
  folders.temp = "/tmp";
  folders.executable_dir = "/opt/quillory";
  folders.user_folders = {{BaseDirectory::document, "/home/ana/Documentos"}, {BaseDirectory::download, ""}};
  folders.identifier = "net.example.app";
  struct Case {
    BaseDirectory directory;
    const char* relative;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {BaseDirectory::document, "", true, "/home/ana/Documentos"},
      {BaseDirectory::document, "informes/a.docx", true, "/home/ana/Documentos/informes/a.docx"},
      {BaseDirectory::app_config, "", true, "/home/ana/.config/net.example.app"},
      {BaseDirectory::app_data, "db", true, "/home/ana/.local/share/net.example.app/db"},
      {BaseDirectory::app_local_data, "", true, "/home/ana/.local/share/net.example.app"},
      {BaseDirectory::app_cache, "", true, "/home/ana/.cache/net.example.app"},
      {BaseDirectory::app_log, "", true, "/home/ana/.local/share/net.example.app/logs"},
      {BaseDirectory::executable, "", true, "/home/ana/.local/bin"},
      {BaseDirectory::font, "", true, "/home/ana/.local/share/fonts"},
      {BaseDirectory::resource, "", true, "/opt/quillory"},
      {BaseDirectory::home, "", true, "/home/ana"},
      {BaseDirectory::temp, "x", true, "/tmp/x"},
      {BaseDirectory::download, "", false, "este equipo no tiene carpeta de descargas"},
      {BaseDirectory::video, "", false, "este equipo no tiene carpeta de vídeos"},
      {BaseDirectory::runtime, "", false, "este equipo no tiene carpeta de ejecución (XDG_RUNTIME_DIR)"},
  };
  for (const auto& c : cases) {
    const TextResult result = resolve_directory(static_cast<int>(c.directory), c.relative, folders);
    EXPECT_EQ(result.ok, c.ok) << static_cast<int>(c.directory);
    EXPECT_EQ(result.text, c.text) << static_cast<int>(c.directory);
  }
  EXPECT_EQ(resolve_directory(0, "", folders).text, "carpeta desconocida: 0");
  EXPECT_EQ(resolve_directory(24, "", folders).text, "carpeta desconocida: 24");
}

}  // namespace
}  // namespace shell::facilities::paths
