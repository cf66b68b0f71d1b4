// Project folders through the real core-engine: folders that may not be projects, and a
// folder swapped for a symlink (or another folder) after it was added.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "engine_api.h"

namespace quillory::backend::testing {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Compared in full with the message of each 409 reply, so a change of wording in the engine has to
// be copied here.
const std::string kSwapped =
    "La carpeta del proyecto cambió desde que se agregó (ahora es un enlace u otra carpeta); por seguridad no se abre. "
    "Si es la carpeta correcta, vuelve a agregarla.";

class ProjectFolderTest : public EngineTest {
 protected:
  // Dereferences the reply, so callers first assert that there is one. A JSON object without a
  // message gives an empty string, while a body that is not JSON throws and fails the test.
  std::string message_of(const httplib::Result& reply) { return Json::parse(reply->body).value("message", ""); }
  fs::path config_dir() const { return home_.path() / "config" / "quillory"; }
};

TEST_F(ProjectFolderTest, SystemHiddenAndForeignFoldersAreRefused) {
  const std::string system = "Esa carpeta es del sistema operativo";
  const std::string hidden =
      "Las carpetas ocultas de la carpeta personal (como .ssh o .config) guardan claves y ajustes; elige otra.";
  const std::string foreign = "Esa carpeta es de otro usuario; elige una carpeta tuya.";
  fs::create_directories(home_.path() / ".ssh");
  // The folder inside the hidden one checks that the rule covers everything below it, since its
  // own name has no dot.
  fs::create_directories(home_.path() / ".proyectos-ocultos" / "uno");
  // A folder of another user: made ours and handed over when we can, else a system one.
  fs::path other = "/tmp";
  // Only root may give a folder away with chown. For root /tmp would be its own folder, so that
  // fallback serves just the other case.
  if (::geteuid() == 0) {
    other = home_.path() / "ajena";
    fs::create_directories(other);
    ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
  }
  struct Case {
    std::string path;
    bool create;
    std::string message;  // the start of it
  };
  // The bracketed part names the top system folder, not the path asked for: /usr/share/doc is
  // expected to be refused as (/usr). The /lib entry leaves the brackets out because the name
  // reported depends on whether /lib is a link.
  const std::vector<Case> cases = {
      {"/etc", false, system + " (/etc)"},
      {"/usr", false, system + " (/usr)"},
      {"/usr/share/doc", false, system + " (/usr)"},
      {"/var/tmp", false, system + " (/var)"},
      {"/proc", false, system + " (/proc)"},
      {"/lib", false, system},  // /usr/lib where /lib is a link to it
      {"/proc/quillory-nueva", true, system + " (/proc)"},
      {(home_.path() / ".ssh").string(), false, hidden},
      {(home_.path() / ".proyectos-ocultos" / "uno").string(), false, hidden},
      {(home_.path() / ".config-nueva").string(), true, hidden},
      {other.string(), false, foreign},
  };
  for (const Case& c : cases) {
    auto reply = api_->post("/api/projects", {{"path", c.path}, {"create", c.create}, {"name", "x"}});
    ASSERT_TRUE(reply) << c.path;
    EXPECT_EQ(reply->status, 400) << c.path << ": " << reply->body;
    // Searching backwards from position 0 can only match at the very start, so the result is 0
    // when the message begins with the expected text and npos otherwise.
    EXPECT_EQ(message_of(reply).rfind(c.message, 0), 0u) << c.path << ": " << reply->body;
  }
  // The refusal must come before the creation: this path was sent with create set to true, yet no
  // folder may be left behind.
  EXPECT_FALSE(fs::exists(home_.path() / ".config-nueva"));
  EXPECT_TRUE(Json::parse(api_->get("/api/projects")->body)["projects"].empty());

  // A folder of the user's own outside the home folder (a data disk, say) stays allowed.
  TempDir disk;
  auto mounted = api_->post("/api/projects", {{"path", (disk.path() / "trabajo").string()}, {"create", true}});
  ASSERT_TRUE(mounted);
  EXPECT_EQ(mounted->status, 200) << mounted->body;
}

TEST_F(ProjectFolderTest, ASwappedFolderIsRefusedBeforeAnythingIsReadOrWritten) {
  // Plants a recognisable key, so that searching each reply for it shows a leak through the link
  // to the configuration folder.
  ASSERT_EQ(api_->put_json("/api/llm/providers/openai/key", {{"apiKey", "sk-secreta"}})->status, 204);
  const std::string id = add_project("cambiada");
  const fs::path root = home_.path() / "cambiada";
  write_text(root / "documentos" / "a.md", "propio");
  const fs::path kept = home_.path() / "cambiada-original";
  const std::string base = "/api/projects/" + id;

  struct Swap {
    std::string name;
    std::function<void()> apply;
    std::string read;  // a file of the swapped-in folder
    bool writes;       // also try to change it (never where the system's own files are)
  };
  // Each apply expects root to have been moved to kept already, since making a link fails where
  // something exists. The lambdas hold references to locals of this test and run only inside it.
  const std::vector<Swap> swaps = {
      {"a link to the service's own folder", [&] { fs::create_directory_symlink(config_dir(), root); }, "secrets.json",
       true},
      {"a link to the system root", [&] { fs::create_directory_symlink("/", root); }, "etc/passwd", false},
      {"another folder", [&] {
         fs::create_directories(root / "documentos");
         write_text(root / "documentos" / "a.md", "ajeno");
       }, "documentos/a.md", true},
      {"a link to the very same folder", [&] {
         // Contents and directory stay the same here and only the way to reach them becomes a
         // link, which must be refused too. This is the one swap that moves kept elsewhere, so the
         // undo step has to look for it.
         fs::create_directories(home_.path() / "enlace");
         fs::rename(kept, home_.path() / "enlace" / "cambiada");
         fs::create_directory_symlink(home_.path() / "enlace" / "cambiada", root);
       }, "documentos/a.md", true},
  };
  for (const Swap& swap : swaps) {
    // A rename moves the directory itself instead of copying it, so moving it back later restores
    // the very folder that was added.
    fs::rename(root, kept);
    swap.apply();
    std::string file = "/file?path=";
    // Slashes are escaped to fit in the query value: etc/passwd becomes /file?path=etc%2Fpasswd.
    for (char c : swap.read) file += c == '/' ? std::string("%2F") : std::string(1, c);
    struct Call {
      std::string method;
      std::string path;
    };
    const std::vector<Call> calls = {{"GET", file},
                                     {"PUT", file},
                                     {"PUT", "/file?path=documentos%2Fnuevo.md"},
                                     {"DELETE", file},
                                     {"GET", "/tree"},
                                     {"GET", "/files/documentos"},
                                     {"GET", "/files/documentos/a.md"},
                                     {"POST", "/folder"},
                                     {"POST", "/activate"}};
    for (const Call& call : calls) {
      // With the link to the system root, a PUT or DELETE that got through would hit the real
      // etc/passwd, so only reads are tried there.
      if (!swap.writes && call.method != "GET") continue;
      httplib::Request request;
      request.method = call.method;
      request.path = base + call.path;
      request.headers = {{"X-Auth-Token", engine_->token()}};
      // The words nueva and ESCRITO are markers: the checks after the loop look for a folder of
      // that name and for changed file text.
      request.body = call.method == "POST" ? R"({"path":"nueva"})" : call.method == "PUT" ? "ESCRITO" : "";
      auto reply = api_->raw().send(request);
      ASSERT_TRUE(reply) << swap.name;
      EXPECT_EQ(reply->status, 409) << swap.name << ": " << call.method << " " << call.path << ": " << reply->body;
      EXPECT_EQ(message_of(reply), kSwapped) << swap.name << ": " << call.path;
      EXPECT_EQ(reply->body.find("sk-secreta"), std::string::npos) << swap.name;
    }
    // The test adds a single project, so it is at index 0. It stays listed but counts as not
    // existing, although something does lie at its path.
    const Json listed = Json::parse(api_->get("/api/projects")->body)["projects"][0];
    EXPECT_EQ(listed["exists"], false) << swap.name;

    // Undo the swap: the original folder is back and usable.
    if (fs::is_symlink(root)) {
      // Removes the link itself and leaves its target alone, which for one swap is the system
      // root.
      fs::remove(root);
    } else {
      fs::remove_all(root);
    }
    if (!fs::exists(kept)) fs::rename(home_.path() / "enlace" / "cambiada", kept);
    fs::rename(kept, root);
    auto back = api_->get(base + "/files/documentos/a.md");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, 200) << swap.name << ": " << back->body;
    EXPECT_EQ(back->body, "propio");
  }
  // Nothing was written anywhere the swaps pointed.
  EXPECT_FALSE(fs::exists(config_dir() / "documentos"));
  EXPECT_FALSE(fs::exists(config_dir() / "nueva"));
  EXPECT_EQ(read_text(root / "documentos" / "a.md"), "propio");
  EXPECT_FALSE(fs::exists(root / "documentos" / "nuevo.md"));

  // Adding the folder again after a real replacement is the user accepting it.
  fs::rename(root, kept);
  fs::create_directories(root / "documentos");
  write_text(root / "documentos" / "a.md", "nuevo");
  EXPECT_EQ(api_->get(base + "/files/documentos/a.md")->status, 409);
  auto again = api_->post("/api/projects", {{"path", root.string()}, {"create", false}});
  ASSERT_EQ(again->status, 200) << again->body;
  // Adding the same path again keeps the id, so base still addresses the project afterwards.
  EXPECT_EQ(Json::parse(again->body)["project"]["id"], id);
  EXPECT_EQ(api_->get(base + "/files/documentos/a.md")->body, "nuevo");
}

TEST_F(ProjectFolderTest, AFolderHandedToAnotherUserIsRefusedOnOpen) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can hand a folder to another user";
  const std::string id = add_project("prestada");
  ASSERT_EQ(::chown((home_.path() / "prestada").c_str(), 65534, 65534), 0);
  auto reply = api_->get("/api/projects/" + id + "/tree");
  ASSERT_TRUE(reply);
  // The status differs from the 409 of a swap: this is still the folder that was added, and only
  // its owner has changed.
  EXPECT_EQ(reply->status, 403);
  EXPECT_EQ(message_of(reply), "Esa carpeta es de otro usuario; elige una carpeta tuya.");
}

}  // namespace
}  // namespace quillory::backend::testing
