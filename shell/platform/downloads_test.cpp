// The page's downloads under a private X server, the save dialog answered through the
// test seam once it is on the screen. HOME is a fresh folder (see main).
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "platform/test_pump.h"

namespace shell::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_until;
using test_hooks::SaveDialogReply;
using test_hooks::SaveDialogSeen;

// Offers a download as the editor does: a link to a blob with a download name, clicked.
constexpr const char* kDownloadPage = R"(<!doctype html><body><script>
  const query = new URLSearchParams(location.search);
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([query.get('text')], { type: 'application/octet-stream' }));
  link.download = query.get('name');
  document.body.appendChild(link);
  link.click();
</script></body>)";

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "<missing>";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Every file under the folder whose name contains the text.
std::vector<fs::path> files_named(const fs::path& folder, const std::string& text) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied)) {
    if (entry.path().filename().string().find(text) != std::string::npos) found.push_back(entry.path());
  }
  return found;
}

std::string download_url(const std::string& name, const std::string& text) {
  return "quillorydl://app/download.html?name=" + name + "&text=" + text;
}

TEST(Downloads, MainWindowSavesWhereTheDialogSaysAndOtherWindowsWriteNothing) {
  std::string error;
  ASSERT_TRUE(init(&error)) << error;
  register_scheme("quillorydl", [](std::string_view path) {
    if (path == "/download.html") return AssetResponse{200, "text/html", kDownloadPage, {}};
    return AssetResponse{404, "text/plain", "missing", {}};
  });
  const fs::path home = g_get_home_dir();
  const fs::path chosen = fs::path(home).parent_path() / (home.filename().string() + "-elegida");
  fs::create_directories(chosen);

  std::vector<SaveDialogSeen> seen;
  std::deque<SaveDialogReply> replies;
  test_hooks::answer_save_dialogs([&](const SaveDialogSeen& dialog) {
    seen.push_back(dialog);
    SaveDialogReply reply = replies.empty() ? SaveDialogReply{} : replies.front();
    if (!replies.empty()) replies.pop_front();
    return reply;
  });
  auto main = WebWindow::create({.label = "main", .title = "descargas", .width = 500, .height = 400});
  main->save_downloads_with_dialog();

  // A document: the dialog proposes its name with the Word filter; it lands where chosen.
  replies = {{(chosen / "Informe final.docx").string(), false}};
  main->load(download_url("Informe.docx", "uno"));
  ASSERT_TRUE(pump_until([&] { return read_file(chosen / "Informe final.docx") == "uno"; }, 30s));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "Guardar como");
  EXPECT_EQ(seen[0].suggested_name, "Informe.docx");
  EXPECT_EQ(seen[0].filter_name, "Documento de Word (.docx)");
  EXPECT_EQ(seen[0].filter_patterns, std::vector<std::string>{"*.docx"});
  EXPECT_TRUE(seen[0].confirms_replace);

  // A PDF gets the PDF filter.
  replies = {{(chosen / "Informe.pdf").string(), false}};
  main->load(download_url("Informe.pdf", "pdf"));
  ASSERT_TRUE(pump_until([&] { return read_file(chosen / "Informe.pdf") == "pdf"; }, 30s));
  EXPECT_EQ(seen.back().filter_name, "Documento PDF (.pdf)");
  EXPECT_EQ(seen.back().filter_patterns, std::vector<std::string>{"*.pdf"});

  // An existing file: the dialog asks; "no" brings the dialog back, and cancelling it
  // leaves the old file as it was.
  write_file(chosen / "Existente.docx", "viejo");
  replies = {{(chosen / "Existente.docx").string(), false}, {}};
  const std::size_t before = seen.size();
  main->load(download_url("Existente.docx", "nuevo"));
  ASSERT_TRUE(pump_until([&] { return seen.size() == before + 2; }, 30s));
  EXPECT_TRUE(seen.back().replace_refused);
  pump_for(1500ms);
  EXPECT_EQ(read_file(chosen / "Existente.docx"), "viejo");
  // "Yes" replaces it.
  replies = {{(chosen / "Existente.docx").string(), true}};
  main->load(download_url("Existente.docx", "nuevo"));
  ASSERT_TRUE(pump_until([&] { return read_file(chosen / "Existente.docx") == "nuevo"; }, 30s));

  // Cancelled: nothing is written anywhere.
  replies = {{}};
  const std::size_t asked = seen.size();
  main->load(download_url("Cancelado.docx", "nada"));
  ASSERT_TRUE(pump_until([&] { return seen.size() == asked + 1; }, 30s));
  pump_for(1500ms);
  EXPECT_TRUE(files_named(home, "Cancelado").empty());
  EXPECT_TRUE(files_named(chosen, "Cancelado").empty());

  // Another window's download is refused without a dialog.
  auto other = WebWindow::create({.label = "other", .title = "otra", .width = 300, .height = 200});
  other->load(download_url("Ajeno.docx", "ajeno"));
  pump_for(3s);
  EXPECT_EQ(seen.size(), asked + 1);
  EXPECT_TRUE(files_named(home, "Ajeno").empty());
  EXPECT_TRUE(files_named(chosen, "Ajeno").empty());

  test_hooks::answer_save_dialogs(nullptr);
  fs::remove_all(chosen);
}

}  // namespace
}  // namespace shell::platform
