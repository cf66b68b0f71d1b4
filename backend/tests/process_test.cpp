// Runs the real core-engine process on a free loopback port with a fresh token.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "engine_api.h"
#include "engine_process.h"
#include "event_follower.h"
#include "test_support/temp_dir.h"

namespace quillory::backend::testing {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The routes name a project that was never added, and one path does not exist, yet all must answer
// 401 rather than 404. That pins the order inside the service: the token is checked before
// anything is looked up, so a caller without it learns nothing about what exists.
TEST_F(EngineTest, HealthAnswersWithoutTokenAndEveryOtherRouteNeedsTheRightOne) {
  httplib::Client anonymous("127.0.0.1", engine_->port());
  auto health = anonymous.Get("/api/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_TRUE(Json::parse(health->body).is_object());

  const std::vector<std::pair<std::string, std::string>> routes = {
      {"GET", "/api/events"},
      {"GET", "/api/agent/runs/r1/events?after=0"},
      {"GET", "/api/projects"},
      {"POST", "/api/projects"},
      {"GET", "/api/projects/p"},
      {"POST", "/api/projects/p/activate"},
      {"DELETE", "/api/projects/p"},
      {"PUT", "/api/projects/p/meta"},
      {"GET", "/api/projects/p/files/documentos"},
      {"GET", "/api/projects/p/files/documentos/a.md"},
      {"PUT", "/api/projects/p/files/documentos/a.md"},
      {"DELETE", "/api/projects/p/files/documentos/a.md"},
      {"GET", "/api/projects/p/tree"},
      {"GET", "/api/projects/p/file?path=a.md"},
      {"PUT", "/api/projects/p/file?path=a.md"},
      {"DELETE", "/api/projects/p/file?path=a.md"},
      {"POST", "/api/projects/p/folder"},
      {"DELETE", "/api/projects/p/folder?path=a"},
      {"POST", "/api/projects/p/move"},
      {"GET", "/api/projects/p/conversations"},
      {"GET", "/api/projects/p/conversations/c"},
      {"PUT", "/api/projects/p/conversations/c"},
      {"DELETE", "/api/projects/p/conversations/c"},
      {"GET", "/api/projects/p/plans/c"},
      {"GET", "/api/profile"},
      {"PUT", "/api/profile"},
      {"GET", "/api/onboarding"},
      {"PUT", "/api/onboarding"},
      {"GET", "/api/skills"},
      {"PUT", "/api/skills/web_search"},
      {"GET", "/api/llm/providers"},
      {"PUT", "/api/llm/providers/openai/key"},
      {"DELETE", "/api/llm/providers/openai/key"},
      {"PUT", "/api/llm/preferences"},
      {"POST", "/api/health"},
      {"GET", "/api/unknown"},
  };
  // Four ways to lack the token: no header, a wrong value, the right value with one extra
  // character, and an empty value. The third catches a comparison that looks only at the length of
  // the expected token.
  const std::vector<httplib::Headers> bad_headers = {
      {}, {{"X-Auth-Token", "wrong"}}, {{"X-Auth-Token", engine_->token() + "0"}}, {{"X-Auth-Token", ""}}};
  for (const auto& [method, path] : routes) {
    for (const auto& headers : bad_headers) {
      httplib::Request request;
      request.method = method;
      request.path = path;
      request.headers = headers;
      // POST and PUT carry a well-formed JSON object, so the 401 comes from the token and not from
      // a missing body.
      if (method != "GET" && method != "DELETE") request.body = "{}";
      auto reply = anonymous.send(request);
      ASSERT_TRUE(reply) << method << " " << path;
      EXPECT_EQ(reply->status, 401) << method << " " << path;
      // value() turns a missing message into an empty string, so an absent message and an empty
      // one both fail here.
      EXPECT_FALSE(Json::parse(reply->body).value("message", "").empty());
    }
  }
}

// Covers the two checks that do not depend on the token: which page may call the service (Origin)
// and under which name it was reached (Host).
TEST_F(EngineTest, PreflightAndHostChecks) {
  httplib::Client client("127.0.0.1", engine_->port());
  httplib::Request preflight;
  preflight.method = "OPTIONS";
  preflight.path = "/api/projects";
  // A browser's preflight only lists the names of the headers it wants to send, never their
  // values. The request therefore has no token, and the service must answer it 204 all the same,
  // or the page could never make its real call.
  preflight.headers = {{"Origin", "quillory://app"},
                       {"Access-Control-Request-Method", "PUT"},
                       {"Access-Control-Request-Headers", "content-type,x-auth-token"}};
  auto allowed = client.send(preflight);
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->status, 204);
  EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Origin"), "quillory://app");
  EXPECT_NE(allowed->get_header_value("Access-Control-Allow-Headers").find("X-Auth-Token"), std::string::npos);

  // Only the shell's origin; the dev server's needs --dev.
  for (const char* origin : {"http://localhost:5173", "https://evil.example", "null"}) {
    // The assignment replaces the whole header set, so the accepted Origin of the first request
    // does not linger. Browsers send the literal "null" for opaque origins such as sandboxed
    // frames, so it must be refused like a foreign site.
    preflight.headers = {{"Origin", origin}, {"Access-Control-Request-Method", "GET"}};
    auto refused = client.send(preflight);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403) << origin;
    EXPECT_FALSE(refused->has_header("Access-Control-Allow-Origin")) << origin;
  }

  // Passing the preflight is not enough: without the allow-origin header on the real reply as
  // well, the browser would hide the body from the page.
  auto with_origin = client.Get("/api/projects", {{"Origin", "quillory://app"}, {"X-Auth-Token", engine_->token()}});
  ASSERT_TRUE(with_origin);
  EXPECT_EQ(with_origin->status, 200);
  EXPECT_EQ(with_origin->get_header_value("Access-Control-Allow-Origin"), "quillory://app");

  // These go to the health route, which needs no token, so the 403 can only come from the Host
  // check. The last value has the right address and the wrong port, which shows that the port is
  // compared too.
  for (const std::string& host : std::vector<std::string>{"evil.example", "evil.example:" + std::to_string(engine_->port()), "127.0.0.1:1"}) {
    auto reply = client.Get("/api/health", {{"Host", host}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 403) << host;
  }
}

// Plants marker texts outside the project and in its hidden folder, then tries to reach them
// through every file route below. Refusals are judged twice: by the status of each reply, and at
// the end by looking at the disk.
TEST_F(EngineTest, PathAttacksNeitherReadNorWriteOutsideTheProject) {
  const std::string id = add_project("proyecto");
  const fs::path root = home_.path() / "proyecto";
  const fs::path outside = home_.path() / "fuera";
  write_text(outside / "secreto.txt", "SECRETO");
  write_text(root / ".quillory" / "papelera" / "viejo.md", "BASURA");
  // Three links with different traps: a folder link that leaves the project, a file link that
  // leaves it, and a folder link that stays inside the root but leads into the hidden folder.
  // Checking only the text of a path would miss all three.
  fs::create_directory_symlink(outside, root / "documentos" / "enlace-fuera");
  fs::create_symlink(outside / "secreto.txt", root / "documentos" / "secreto.md");
  fs::create_directory_symlink(root / ".quillory", root / "documentos" / "enlace-oculto");

  const std::string base = "/api/projects/" + id;
  // The encoded forms must be judged after decoding. For example,
  // documentos%2F..%2F..%2Ffuera%2Fsecreto.txt becomes documentos/../../fuera/secreto.txt: the
  // first ".." returns to the project root, the second to the home folder, and the rest names the
  // outside file. Others use backslashes, a NUL byte, another letter case for the hidden folder,
  // an empty path, an empty segment or a folder the files route does not accept.
  const std::vector<std::string> attacks = {
      "/file?path=..%2Ffuera%2Fsecreto.txt",
      "/file?path=%2Fetc%2Fpasswd",
      "/file?path=" + (outside / "secreto.txt").string(),
      "/file?path=documentos%2F..%2F..%2Ffuera%2Fsecreto.txt",
      "/file?path=documentos%5C..%5C..%5Cfuera%5Csecreto.txt",
      "/file?path=documentos%2Fa%00.md",
      "/file?path=documentos%2Fenlace-fuera%2Fsecreto.txt",
      "/file?path=documentos%2Fsecreto.md",
      "/file?path=.quillory%2Fpapelera%2Fviejo.md",
      "/file?path=.QUILLORY%2Fpapelera%2Fviejo.md",
      "/file?path=documentos%2Fenlace-oculto%2Fpapelera%2Fviejo.md",
      "/file?path=",
      "/file?path=documentos%2F%2Fx.md",
      "/file?path=.",
      "/files/documentos/..%2F..%2Ffuera%2Fsecreto.txt",
      "/files/documentos/..",
      "/files/documentos/%2E%2E",
      "/files/documentos/secreto.md",
      "/files/documentos/enlace-fuera%2Fsecreto.txt",
      "/files/..%2Ffuera/secreto.txt",
      "/files/otra/secreto.txt",
      "/files/.quillory/viejo.md",
  };
  // Each path is tried as a read, a write and a delete. Any status from 400 up counts as a
  // refusal, because the paths fail for different reasons; the marker texts must not leak through
  // an error body either.
  for (const std::string& attack : attacks) {
    auto read = api_->get(base + attack);
    ASSERT_TRUE(read) << attack;
    EXPECT_GE(read->status, 400) << attack;
    EXPECT_EQ(read->body.find("SECRETO"), std::string::npos) << attack;
    EXPECT_EQ(read->body.find("BASURA"), std::string::npos) << attack;
    auto write = api_->put(base + attack, "ESCRITO");
    ASSERT_TRUE(write) << attack;
    EXPECT_GE(write->status, 400) << attack;
    auto trash = api_->del(base + attack);
    ASSERT_TRUE(trash) << attack;
    EXPECT_GE(trash->status, 400) << attack;
  }
  // A move has two ends and both must be checked. The first three start from a link that leaves
  // the project or from the hidden folder; the last has an ordinary source and only its
  // destination is forbidden.
  const std::vector<Json> moves = {
      {{"from", "documentos/secreto.md"}, {"to", "../robado.md"}},
      {{"from", "documentos/enlace-fuera/secreto.txt"}, {"to", "documentos/robado.txt"}},
      {{"from", ".quillory/papelera/viejo.md"}, {"to", "documentos/viejo.md"}},
      {{"from", "contexto"}, {"to", ".quillory/contexto"}},
  };
  for (const Json& move : moves) {
    auto reply = api_->post(base + "/move", move);
    ASSERT_TRUE(reply);
    EXPECT_GE(reply->status, 400) << move.dump();
  }
  for (const char* folder : {"../nueva", "/tmp/nueva", ".quillory/nueva", "documentos/enlace-fuera/nueva"}) {
    auto reply = api_->post(base + "/folder", {{"path", folder}});
    ASSERT_TRUE(reply);
    EXPECT_GE(reply->status, 400) << folder;
  }

  // Nothing outside changed, nothing new appeared next to the project.
  EXPECT_EQ(read_text(outside / "secreto.txt"), "SECRETO");
  // One entry means secreto.txt alone, so a file or folder created through the outside link would
  // show up here.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(home_.path() / "robado.md"));
  EXPECT_FALSE(fs::exists(home_.path() / "nueva"));
  EXPECT_EQ(read_text(root / ".quillory" / "papelera" / "viejo.md"), "BASURA");
  // The link itself must survive: a delete that acted on the link instead of refusing the path
  // would have removed it.
  EXPECT_TRUE(fs::is_symlink(root / "documentos" / "secreto.md"));

  // A symlink that stays inside the project is usable.
  write_text(root / "documentos" / "real.md", "dentro");
  // The target is an absolute path, yet it resolves inside the root. What decides is where a link
  // leads, not that it is a link.
  fs::create_symlink(root / "documentos" / "real.md", root / "contexto" / "atajo.md");
  auto inside = api_->get(base + "/files/contexto/atajo.md");
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->status, 200);
  EXPECT_EQ(inside->body, "dentro");
}

TEST_F(EngineTest, FilesRoundTripAndEncodedNamesStayOneSegment) {
  const std::string id = add_project("archivos");
  const std::string base = "/api/projects/" + id;
  // The explicit length 14 is needed because the text holds a zero byte; built from the pointer
  // alone, the string would stop after the first four bytes. The bytes are also not valid UTF-8,
  // so a route that treated content as text would damage them.
  const std::string bytes("PK\x03\x04\x00\xff binario", 14);
  // %3F is an encoded question mark. It has to stay part of the file name; decoded too early, it
  // would start the query string and the file would be saved as "informe final".
  auto write = api_->put(base + "/files/documentos/informe%20final%3F.docx", bytes);
  ASSERT_TRUE(write);
  EXPECT_EQ(write->status, 204);
  EXPECT_EQ(read_text(home_.path() / "archivos" / "documentos" / "informe final?.docx"), bytes);

  auto read = api_->get(base + "/file?path=documentos%2Finforme%20final%3F.docx");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->body, bytes);

  auto list = api_->get(base + "/files/documentos");
  ASSERT_TRUE(list);
  const Json files = Json::parse(list->body)["files"];
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]["name"], "informe final?.docx");

  // The test never creates notas/sub, so this write has to make the missing parent folders itself.
  ASSERT_EQ(api_->put(base + "/file?path=notas%2Fsub%2Fidea.md", "# Idea", "text/markdown; charset=utf-8")->status, 204);
  const Json tree = Json::parse(api_->get(base + "/tree")->body);
  std::map<std::string, std::string> kinds;
  // Indexing the map with a path that the tree did not list yields an empty string, so a missing
  // entry fails the comparisons below instead of throwing. The kind is "folder" for a folder and
  // the extension without its dot for these files.
  for (const Json& entry : tree["entries"]) kinds[entry["path"]] = entry["kind"];
  EXPECT_EQ(kinds["notas/sub/idea.md"], "md");
  EXPECT_EQ(kinds["notas/sub"], "folder");
  EXPECT_EQ(kinds["documentos/informe final?.docx"], "docx");
  EXPECT_FALSE(tree["truncated"].get<bool>());

  auto missing = api_->get(base + "/files/documentos/nada.docx");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_FALSE(Json::parse(missing->body)["message"].get<std::string>().empty());
}

// The trash mirrors the project's layout under its hidden folder, and the steps below depend on
// the files left by earlier ones, so their order matters.
TEST_F(EngineTest, TrashKeepsEveryCopyAndMoveRefusesOverwritesAndSelfNesting) {
  const std::string id = add_project("papelera");
  const std::string base = "/api/projects/" + id;
  const fs::path root = home_.path() / "papelera";
  const fs::path trash = root / ".quillory" / "papelera";

  // The same path is written and deleted twice. The second copy finds nota.md already in the trash
  // and must become "nota (2).md" rather than replace the first.
  for (const char* text : {"primera", "segunda"}) {
    ASSERT_EQ(api_->put(base + "/files/contexto/nota.md", text)->status, 204);
    ASSERT_EQ(api_->del(base + "/files/contexto/nota.md")->status, 204);
  }
  EXPECT_FALSE(fs::exists(root / "contexto" / "nota.md"));
  EXPECT_EQ(read_text(trash / "contexto" / "nota.md"), "primera");
  EXPECT_EQ(read_text(trash / "contexto" / "nota (2).md"), "segunda");

  write_text(root / "carpeta" / "dentro" / "a.md", "a");
  ASSERT_EQ(api_->del(base + "/folder?path=carpeta")->status, 204);
  EXPECT_FALSE(fs::exists(root / "carpeta"));
  EXPECT_EQ(read_text(trash / "carpeta" / "dentro" / "a.md"), "a");
  EXPECT_EQ(api_->del(base + "/file?path=contexto")->status, 400);  // a folder through the file route

  write_text(root / "documentos" / "a.md", "A");
  write_text(root / "documentos" / "b.md", "B");
  write_text(root / "plantillas" / "sub" / "x.md", "X");
  struct MoveCase {
    const char* from;
    const char* to;
    int status;
  };
  // The order matters: the five refused moves run first and must leave their sources in place,
  // because the last two then move documentos/a.md and plantillas/sub for real. The codes separate
  // the reasons: 409 for an occupied destination, 400 for a folder moved onto or into itself, and
  // 404 for a missing source or a missing destination folder.
  const std::vector<MoveCase> cases = {
      {"documentos/a.md", "documentos/b.md", 409},
      {"plantillas", "plantillas/sub/plantillas", 400},
      {"plantillas", "plantillas", 400},
      {"documentos/nada.md", "documentos/c.md", 404},
      {"documentos/a.md", "no-existe/a.md", 404},
      {"documentos/a.md", "documentos/c.md", 204},
      {"plantillas/sub", "documentos/sub", 204},
  };
  for (const MoveCase& move : cases) {
    auto reply = api_->post(base + "/move", {{"from", move.from}, {"to", move.to}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, move.status) << move.from << " -> " << move.to << ": " << reply->body;
  }
  // b.md still holding "B" shows that the 409 move wrote nothing, and c.md holding "A" shows that
  // the refusals did not damage a.md.
  EXPECT_EQ(read_text(root / "documentos" / "b.md"), "B");
  EXPECT_EQ(read_text(root / "documentos" / "c.md"), "A");
  EXPECT_EQ(read_text(root / "documentos" / "sub" / "x.md"), "X");

  // One call creates both levels. That is why the next request, for the parent alone, finds it
  // already there and gets 409.
  EXPECT_EQ(api_->post(base + "/folder", {{"path", "documentos/nueva/honda"}})->status, 204);
  EXPECT_TRUE(fs::is_directory(root / "documentos" / "nueva" / "honda"));
  EXPECT_EQ(api_->post(base + "/folder", {{"path", "documentos/nueva"}})->status, 409);
}

// Adding and removing a project changes the registry entry; the user's files stay where they are.
// The id must also survive removal, so the value kept here is compared again at the end.
TEST_F(EngineTest, ProjectRegistryNeverTouchesFilesAndRefusesRootAndHome) {
  const std::string id = add_project("registro");
  const fs::path root = home_.path() / "registro";
  for (const char* folder : {"contexto", "documentos", "plantillas", "imagenes"}) {
    EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
  }
  write_text(root / "documentos" / "guardado.docx", "datos");

  const Json list = Json::parse(api_->get("/api/projects")->body);
  // A newly added project becomes the active one without a separate call to the activate route.
  EXPECT_EQ(list["active"], id);
  ASSERT_EQ(list["projects"].size(), 1u);
  EXPECT_EQ(list["projects"][0]["exists"], true);
  EXPECT_FALSE(list["defaultBaseDir"].get<std::string>().empty());

  auto renamed = api_->put_json("/api/projects/" + id + "/meta", {{"name", "Nuevo nombre"}});
  ASSERT_EQ(renamed->status, 200);
  EXPECT_EQ(Json::parse(renamed->body)["project"]["name"], "Nuevo nombre");
  // Fields are sent in separate requests, each with only what changes. The two refused requests
  // that follow show that values are validated as well: a level out of range, and a pinned path
  // that climbs out of the project.
  auto pinned = api_->put_json("/api/projects/" + id + "/meta", {{"pinned", {"a.md", "b.md"}}, {"semanticSearch", false}});
  ASSERT_EQ(pinned->status, 200);
  EXPECT_EQ(Json::parse(pinned->body)["meta"]["pinned"], Json({"a.md", "b.md"}));
  EXPECT_EQ(Json::parse(pinned->body)["meta"]["semanticSearch"], false);
  EXPECT_EQ(api_->put_json("/api/projects/" + id + "/meta", {{"level", 7}})->status, 400);
  EXPECT_EQ(api_->put_json("/api/projects/" + id + "/meta", {{"pinned", {"../x.md"}}})->status, 400);

  // Deleting a project only unregisters it: the document remains on disk, while the list empties,
  // the active project becomes null and the id answers 404.
  ASSERT_EQ(api_->del("/api/projects/" + id)->status, 204);
  EXPECT_EQ(read_text(root / "documentos" / "guardado.docx"), "datos");
  const Json after = Json::parse(api_->get("/api/projects")->body);
  EXPECT_TRUE(after["projects"].empty());
  EXPECT_TRUE(after["active"].is_null());
  EXPECT_EQ(api_->get("/api/projects/" + id)->status, 404);

  struct AddCase {
    std::string path;
    bool create;
    int status;
  };
  // Paths are judged by the folder they resolve to, not by their spelling: registro/.. and the
  // home path with a trailing slash are both the home folder, so they get the same 400. The
  // relative path is refused even with create set, and a missing folder without create is a 404.
  // The config and data entries are refused because the service keeps its own files there.
  const std::vector<AddCase> refused = {
      {"/", false, 400},
      {home_.path().string(), false, 400},
      {home_.path().string() + "/", false, 400},
      {(home_.path() / "registro" / "..").string(), false, 400},
      {(home_.path() / "config").string(), false, 400},
      {(home_.path() / "data" / "quillory").string(), false, 400},
      {"relativa/carpeta", true, 400},
      {(home_.path() / "no-existe").string(), false, 404},
      {"", false, 400},
  };
  for (const AddCase& add : refused) {
    auto reply = api_->post("/api/projects", {{"path", add.path}, {"create", add.create}, {"name", "x"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, add.status) << add.path << ": " << reply->body;
  }

  // Registering the folder again brings back the same project and its history.
  const std::string again = add_project("registro");
  EXPECT_EQ(again, id);
}

// Follows one provider key through its life: stored, listed without its text, refused in bad
// forms, and deleted. Preferences share the providers reply, so they are checked here too.
TEST_F(EngineTest, ProviderKeysAreStoredPrivatelyAndNeverReturned) {
  const std::string key = "sk-prueba-0123456789abcdef";
  ASSERT_EQ(api_->put_json("/api/llm/providers/openai/key", {{"apiKey", key}})->status, 204);
  const fs::path secrets = home_.path() / "config" / "quillory" / "secrets.json";
  struct stat st{};
  ASSERT_EQ(::stat(secrets.c_str(), &st), 0);
  // The mask drops the file-type bits that st_mode also carries; 0600 leaves reading and writing
  // to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const auto providers = api_->get("/api/llm/providers");
  ASSERT_EQ(providers->status, 200);
  // Searches the raw body rather than one field, so the key is caught wherever it might be echoed.
  EXPECT_EQ(providers->body.find(key), std::string::npos);
  const Json state = Json::parse(providers->body);
  for (const Json& provider : state["providers"]) {
    // The right-hand side is the expected flag for this provider: true for openai and false for
    // the others, so storing one key must not mark another provider as configured.
    EXPECT_EQ(provider["configured"], provider["id"] == "openai") << provider.dump();
  }
  // The file API cannot reach the service's own folders either.
  EXPECT_EQ(api_->post("/api/projects", {{"path", secrets.parent_path().string()}, {"create", false}})->status, 400);

  // A line break inside a key could split a header line if the key were sent in one, so it must be
  // refused before it is stored. The next two differ on purpose: quillory is a known provider that
  // accepts no key (400), while nadie is unknown (404).
  EXPECT_EQ(api_->put_json("/api/llm/providers/openai/key", {{"apiKey", "con\r\ncabecera"}})->status, 400);
  EXPECT_EQ(api_->put_json("/api/llm/providers/quillory/key", {{"apiKey", key}})->status, 400);
  EXPECT_EQ(api_->put_json("/api/llm/providers/nadie/key", {{"apiKey", key}})->status, 404);
  ASSERT_EQ(api_->del("/api/llm/providers/openai/key")->status, 204);
  EXPECT_EQ(read_text(secrets).find(key), std::string::npos);

  // Three requests set three different preferences, and the single read at the end must show all
  // of them. A request that replaced the whole record would lose the earlier ones, and the refused
  // level 0 must leave the level at 3.
  ASSERT_EQ(api_->put_json("/api/llm/preferences", {{"models", {{"openai", "gpt-x"}}}})->status, 204);
  ASSERT_EQ(api_->put_json("/api/llm/preferences", {{"level", 3}})->status, 204);
  ASSERT_EQ(api_->put_json("/api/llm/preferences", {{"research", {{"orchestrator", false}, {"judge", "modelo_barato"}}}})->status, 204);
  EXPECT_EQ(api_->put_json("/api/llm/preferences", {{"level", 0}})->status, 400);
  EXPECT_EQ(api_->put_json("/api/llm/preferences", {{"defaultProvider", "nadie"}})->status, 400);
  const Json updated = Json::parse(api_->get("/api/llm/providers")->body);
  EXPECT_EQ(updated["level"], 3);
  EXPECT_EQ(updated["research"], Json({{"orchestrator", false}, {"judge", "modelo_barato"}}));
  // This looks the provider up by position, so changing the order of the provider list breaks this
  // line even when the preference was stored correctly.
  EXPECT_EQ(updated["providers"][2]["model"], "gpt-x");
}

TEST_F(EngineTest, DatabasesArePrivateAndWritesCutShortLeaveNothingAfterARestart) {
  const std::string id = add_project("privada");
  ASSERT_EQ(api_->put_json("/api/projects/" + id + "/conversations/c1", {{"title", "T"}})->status, 204);
  const fs::path data = home_.path() / "data" / "quillory";
  // A file that cannot be examined gives -1, which equals no permission value, so a missing
  // database fails the comparison instead of going unnoticed.
  const auto mode_of = [](const fs::path& file) {
    struct stat st{};
    return ::stat(file.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  // SQLite keeps recent writes in the -wal file and its index in -shm. The first can hold the same
  // private content as the database, so a strict mode on the main file alone would not be enough.
  const std::vector<std::string> databases = {"quillory.db", "quillory.db-wal", "quillory.db-shm",
                                              "library.db",  "library.db-wal",  "library.db-shm"};
  for (const std::string& name : databases) EXPECT_EQ(mode_of(data / name), 0600) << name;

  // Stop it, loosen the files and leave what a kill in the middle of a write leaves.
  engine_.reset();
  for (const std::string& name : databases) {
    // The existence check is needed because SQLite normally removes the -wal and -shm files when
    // the last connection closes. Those that remain are opened to 0644 so that the restart has
    // something to repair.
    if (fs::exists(data / name)) fs::permissions(data / name, fs::perms(0644));
  }
  const fs::path config = home_.path() / "config" / "quillory";
  const fs::path documents = home_.path() / "privada" / "documentos";
  fs::create_directories(documents / "sub");
  struct Leftover {
    fs::path path;
    bool removed;
  };
  // A leftover is a hidden file with a name, then ".tmp-", then exactly six letters or digits at
  // the very end. ".nota.md.tmp-abc12" has five and stays; with "!" as the sixth character, or
  // ".bak" after the six, it stays too. The three that go are spread over the config folder, a
  // project folder and a subfolder, so the cleanup must look in all of them.
  const std::vector<Leftover> files = {
      {config / ".secrets.json.tmp-Ab3dE9", true},
      {documents / ".informe.docx.tmp-x1Y2z3", true},
      {documents / "sub" / ".nota.md.tmp-QWErty", true},
      {documents / ".nota.md.tmp-abc12", false},    // not six characters
      {documents / "nota.md.tmp-abc123", false},    // not hidden
      {documents / ".tmp-abc123", false},           // no name before it
      {documents / ".nota.md.tmp-abc12!", false},
      {documents / ".nota.md.tmp-abc123.bak", false},
  };
  for (const Leftover& file : files) write_text(file.path, "a medias");
  // The name fits the pattern, but this is a folder. It must survive, since the cleanup removes
  // files only.
  fs::create_directories(documents / ".carpeta.tmp-abc123");

  // The second process gets the same home, so it meets the databases and leftovers of the first.
  // The checks follow the first healthy answer without further waiting, so cleanup and permissions
  // must be finished by then.
  engine_ = std::make_unique<EngineProcess>(home_.path());
  ASSERT_TRUE(engine_->wait_healthy());
  for (const std::string& name : databases) EXPECT_EQ(mode_of(data / name), 0600) << name;
  for (const Leftover& file : files) EXPECT_EQ(fs::exists(file.path), !file.removed) << file.path;
  EXPECT_TRUE(fs::is_directory(documents / ".carpeta.tmp-abc123"));
}

TEST_F(EngineTest, ConversationsProfileOnboardingAndSkillsPersist) {
  const std::string id = add_project("charlas");
  const std::string base = "/api/projects/" + id;
  const Json conversation = {{"id", "c1"},
                             {"title", "Primera"},
                             {"createdAt", "2026-01-01T00:00:00.000Z"},
                             {"updatedAt", "2026-01-02T00:00:00.000Z"},
                             {"messages", {{{"role", "user"}, {"content", "hola"}}}}};
  // The id in the URL decodes to "c/1" while the body says "c1". The list below must show "c/1":
  // the URL decides, and the encoded slash does not split the id into two segments.
  ASSERT_EQ(api_->put_json(base + "/conversations/c%2F1", conversation)->status, 204);
  const Json list = Json::parse(api_->get(base + "/conversations")->body)["conversations"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], "c/1");
  EXPECT_EQ(list[0]["title"], "Primera");
  const Json read = Json::parse(api_->get(base + "/conversations/c%2F1")->body);
  EXPECT_EQ(read["messages"], conversation["messages"]);
  // A conversation without a plan answers with a null plan.
  EXPECT_TRUE(Json::parse(api_->get(base + "/plans/c%2F1")->body)["plan"].is_null());
  ASSERT_EQ(api_->del(base + "/conversations/c%2F1")->status, 204);
  EXPECT_EQ(api_->get(base + "/conversations/c%2F1")->status, 404);

  EXPECT_EQ(Json::parse(api_->get("/api/profile")->body)["exists"], false);
  const auto saved = api_->put_json("/api/profile", {{"markdown", "# Perfil del cliente\n"}});
  ASSERT_EQ(saved->status, 200);
  EXPECT_EQ(Json::parse(saved->body), Json({{"exists", true}, {"markdown", "# Perfil del cliente\n"}}));

  auto onboarding = api_->put_json("/api/onboarding", {{"skipped", {"cuenta"}}});
  ASSERT_EQ(onboarding->status, 200);
  Json state = Json::parse(onboarding->body);
  // The steps are worked out from the current state: cuenta was skipped in this request, perfil is
  // done because the profile was saved just above, and proyecto is pending until the project has
  // its profile file.
  EXPECT_EQ(state["steps"], Json({{"cuenta", "saltado"}, {"perfil", "hecho"}, {"proyecto", "pendiente"}}));
  // Written straight to disk, without the API, so proyecto can become "hecho" only if the service
  // looks at the file again. The request that closes the onboarding says nothing about the steps.
  write_text(home_.path() / "charlas" / "contexto" / "perfil-del-proyecto.md", "# Perfil del proyecto: charlas\n");
  ASSERT_EQ(api_->put_json("/api/onboarding", {{"closed", true}})->status, 200);
  state = Json::parse(api_->get("/api/onboarding")->body);
  EXPECT_EQ(state["closed"], true);
  EXPECT_EQ(state["steps"]["proyecto"], "hecho");
  EXPECT_EQ(api_->put_json("/api/onboarding", {{"skipped", {"otro"}}})->status, 400);

  const auto skills = api_->put_json("/api/skills/web_search", {{"enabled", false}});
  ASSERT_EQ(skills->status, 200);
  const Json skill_list = Json::parse(skills->body)["skills"];
  for (const Json& skill : skill_list) {
    // Expects every other skill to be enabled from the start, so switching one off must leave the
    // rest alone.
    EXPECT_EQ(skill["enabled"], skill["id"] != "web_search") << skill.dump();
    EXPECT_FALSE(skill["privacy"].get<std::string>().empty());
  }
  EXPECT_EQ(api_->put_json("/api/skills/nada", {{"enabled", true}})->status, 404);
}

TEST_F(EngineTest, BadBodiesGetClearErrors) {
  const std::string id = add_project("cuerpos");
  // Goes through the raw client because the other helpers take a JSON value, which cannot express
  // a broken body.
  auto not_json = api_->raw().Post("/api/projects", {{"X-Auth-Token", engine_->token()}}, "{no", "application/json");
  ASSERT_TRUE(not_json);
  EXPECT_EQ(not_json->status, 400);
  EXPECT_FALSE(Json::parse(not_json->body)["message"].get<std::string>().empty());
  // The bytes 0xff and 0xfe never occur in UTF-8. The JSON around them is well formed, so the
  // encoding is the only reason to refuse it.
  const std::string invalid_utf8 = "{\"markdown\":\"\xff\xfe\"}";
  EXPECT_EQ(api_->raw().Put("/api/profile", {{"X-Auth-Token", engine_->token()}}, invalid_utf8, "application/json")->status, 400);
  // Valid JSON of the wrong shape: the route needs an object, and an array must give a 400 rather
  // than an internal error.
  EXPECT_EQ(api_->post("/api/projects", Json::array())->status, 400);
  auto bad_type = api_->post("/api/projects/" + id + "/move", {{"from", 1}, {"to", "x"}});
  EXPECT_EQ(bad_type->status, 400);
  // The reply names the field that was wrong, here the numeric "from".
  EXPECT_EQ(Json::parse(bad_type->body)["card"], "from");
  // %ZZ is not a valid escape, so this must be a bad request and not a 404 for a file with an odd
  // name.
  EXPECT_EQ(api_->get("/api/projects/" + id + "/files/documentos/a%ZZ")->status, 400);
  EXPECT_EQ(api_->raw().Patch("/api/projects", {{"X-Auth-Token", engine_->token()}}, "{}", "application/json")->status, 405);

  // A name that is not UTF-8 on disk still lists as valid JSON.
  write_text(home_.path() / "cuerpos" / "documentos" / "mal\xff.md", "x");
  auto list = api_->get("/api/projects/" + id + "/files/documentos");
  ASSERT_EQ(list->status, 200);
  EXPECT_EQ(Json::parse(list->body)["files"].size(), 1u);
}

TEST_F(EngineTest, DeeplyNestedBodiesAreRefusedAndTheServiceStaysUp) {
  const std::string id = add_project("anidado");
  const std::string base = "/api/projects/" + id;
  // Builds an object with one key that holds depth nested arrays: nested("a", 2) gives {"a":[[]]}.
  // The object itself is a level, so depth 64 makes 65 levels and is refused, while depth 63 makes
  // exactly 64.
  const auto nested = [](const std::string& key, int depth) {
    return "{\"" + key + "\":" + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "}";
  };
  struct Case {
    std::string method;
    std::string path;
    std::string body;
  };
  // Very deep input can exhaust the stack of recursive code, so the limit must act while reading.
  // The second body never closes its brackets and the others put arrays where some routes want
  // text, yet all expect the depth message: this check comes before syntax and field errors.
  const std::vector<Case> cases = {
      {"PUT", base + "/conversations/c1", nested("messages", 100000)},
      {"PUT", base + "/conversations/c1", std::string(100000, '[')},
      {"PUT", base + "/conversations/c1", nested("messages", 5000)},
      {"PUT", base + "/conversations/c1", nested("messages", 64)},
      {"POST", "/api/projects", nested("path", 100000)},
      {"PUT", base + "/meta", nested("pinned", 100000)},
      {"POST", "/api/agent/runs", nested("messages", 100000)},
      {"POST", base + "/automations", nested("steps", 100000)},
      {"PUT", "/api/profile", nested("markdown", 100000)},
  };
  for (const Case& c : cases) {
    httplib::Request request;
    request.method = c.method;
    request.path = c.path;
    request.headers = {{"X-Auth-Token", engine_->token()}};
    request.body = c.body;
    request.set_header("Content-Type", "application/json");
    auto reply = api_->raw().send(request);
    ASSERT_TRUE(reply) << c.method << " " << c.path << " " << c.body.size() << ": the service went down";
    EXPECT_EQ(reply->status, 400) << c.path << ": " << reply->body;
    EXPECT_EQ(Json::parse(reply->body)["message"], "El cuerpo de la petición anida demasiados niveles (como mucho 64).")
        << c.path;
  }
  // One level less is a record like any other, and the service is still there.
  const std::string deepest = nested("messages", 63);
  ASSERT_EQ(api_->put(base + "/conversations/c1", deepest, "application/json")->status, 204);
  auto read = api_->get(base + "/conversations/c1");
  ASSERT_TRUE(read);
  // Reading it back shows that the deepest accepted record can also be loaded, so writing and
  // reading share the same limit.
  EXPECT_EQ(Json::parse(read->body)["messages"], Json::parse(deepest)["messages"]);
  EXPECT_EQ(api_->get("/api/health")->status, 200);
}

TEST_F(EngineTest, EventStreamDeliversAnOutsideWriteWithinOneSecond) {
  const std::string id = add_project("eventos");
  EventFollower follower(engine_->port(), engine_->token());
  // Some text must have arrived before the file is written. Otherwise the stream might not be open
  // yet and the event could be missed.
  ASSERT_FALSE(follower.received().empty());
  // The clock starts before the write, so the second covers the write, its detection and the
  // delivery. wait_for also looks at events already received, so an event that arrives before the
  // call is not lost.
  const auto written = std::chrono::steady_clock::now();
  write_text(home_.path() / "eventos" / "documentos" / "externo.docx", "cambio");
  const auto event = follower.wait_for(
      [](const Json& candidate) { return candidate.value("path", "") == "documentos/externo.docx"; },
      std::chrono::seconds(1));
  ASSERT_TRUE(event) << follower.received();
  EXPECT_LT(std::chrono::steady_clock::now() - written, std::chrono::milliseconds(1000));
  EXPECT_EQ((*event)["projectId"], id);
  EXPECT_EQ((*event)["dir"], "documentos");
  // The follower splits blocks at "\n\n", which never appears when lines end in CR LF.
  EXPECT_EQ(follower.received().find('\r'), std::string::npos);

  EXPECT_EQ(api_->get("/api/agent/runs/desconocida/events?after=0")->status, 404);
}

// Each thread has its own client and so its own connection. The threads only count successes in an
// atomic; the single check comes after all have been joined, so one refused or timed-out
// connection shows as a total below 50.
TEST_F(EngineTest, FiftyClientsConnectingAtOnceAllGetAnswers) {
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 50; ++i) {
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", engine_->port());
      client.set_connection_timeout(std::chrono::seconds(5));
      if (auto reply = client.Get("/api/projects", {{"X-Auth-Token", engine_->token()}}); reply && reply->status == 200) {
        ++answered;
      }
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(answered.load(), 50);
}

// What the page keeps open while the shell lives: the event stream and kept-alive
// connections that have carried requests.
class PageConnections {
 public:
  explicit PageConnections(const EngineProcess& engine) : stream_("127.0.0.1", engine.port()) {
    stream_.set_read_timeout(std::chrono::seconds(30));
    // The Get blocks for as long as the stream lasts, so it needs its own thread. The token is
    // copied into the lambda, which therefore does not depend on the engine object.
    reader_ = std::thread([this, token = engine.token()] {
      stream_.Get("/api/events", {{"X-Auth-Token", token}}, [](const char*, size_t) { return true; });
    });
    for (auto& client : kept_) {
      client = std::make_unique<httplib::Client>("127.0.0.1", engine.port());
      client->set_keep_alive(true);
      // httplib connects on the first request, so without this call there would be no open
      // connection for the stop to deal with.
      EXPECT_EQ(client->Get("/api/projects", {{"X-Auth-Token", engine.token()}})->status, 200);
    }
  }
  ~PageConnections() {
    // Must come before join(): if the engine is still running, this is what makes the blocked Get
    // return.
    stream_.stop();
    reader_.join();
  }

 private:
  httplib::Client stream_;
  std::thread reader_;
  std::array<std::unique_ptr<httplib::Client>, 2> kept_;
};

TEST(EngineLifetime, EndsWithinTwoSecondsOfStdinEndOrParentDeathWhileThePageIsConnected) {
  TempDir home;
  // The shell's SIGKILL is seen at once (standard input ends, the parent's pidfd fires), so
  // the whole stop, connections of the page included, must fit in the two seconds.
  std::vector<double> times;
  // Records the time before the assertions, so a slow stop also appears in the printed figures. An
  // ASSERT inside a lambda leaves only the lambda, so the remaining runs go on and add their
  // times.
  const auto ends_in_time = [&times](EngineProcess& engine, Clock::time_point since, const std::string& what) {
    const auto exit = engine.wait_exit(std::chrono::seconds(2));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    times.push_back(ms);
    std::printf("[figures] %s: ended after %.0f ms\n", what.c_str(), ms);
    ASSERT_TRUE(exit.has_value()) << what << ": still running 2 s later";
    EXPECT_EQ(*exit, 0) << what << ": the watchdog had to end it";
  };
  for (int run = 0; run < 3; ++run) {
    {
      EngineProcess engine(home.path());
      ASSERT_TRUE(engine.wait_healthy());
      // Declared after the engine and therefore destroyed before it, so the page stays connected
      // during the whole measured stop. The enclosing block ends this engine before the next one
      // opens the same home.
      PageConnections page(engine);
      const auto since = Clock::now();
      engine.close_stdin();
      ends_in_time(engine, since, "run " + std::to_string(run) + ", standard input ended");
    }
    {
      // A sleeping process plays the parent. Its arguments are writable arrays because posix_spawn
      // takes char* entries, which string literals cannot supply.
      pid_t parent = 0;
      char sleep_path[] = "/bin/sleep";
      char seconds[] = "60";
      char* argv[] = {sleep_path, seconds, nullptr};
      ASSERT_EQ(posix_spawn(&parent, sleep_path, nullptr, nullptr, argv, nullptr), 0);
      EngineLaunch launch;
      launch.parent_pid = parent;
      EngineProcess engine(home.path(), launch);
      ASSERT_TRUE(engine.wait_healthy());
      PageConnections page(engine);
      // Standard input stays open in this half, so only the death of the parent can end the
      // engine. The test started the sleeping process itself and must also collect it with
      // waitpid, or it would remain as a zombie.
      const auto since = Clock::now();
      ::kill(parent, SIGKILL);
      ::waitpid(parent, nullptr, 0);
      ends_in_time(engine, since, "run " + std::to_string(run) + ", parent killed");
    }
  }
  // Waiting for the page's idle connections took about 1.6 s every time; a busy machine
  // may slow one stop, not the middle one.
  std::sort(times.begin(), times.end());
  // Three runs of two stops give six times, so index 3 is the fourth smallest. Two slow stops
  // still pass, for example 300, 310, 320, 330, 1500 and 1600 ms, but three of 1000 ms or more do
  // not.
  EXPECT_LT(times[times.size() / 2], 1000.0);
}

TEST(EngineLaunchRules, RefusesToStartWithoutTokenUnlessInDevelopment) {
  TempDir home;
  {
    EngineLaunch launch;
    launch.with_token = false;
    EngineProcess engine(home.path(), launch);
    // It stops at once; the long wait is for sanitizer builds on a busy machine.
    const auto exit = engine.wait_exit(std::chrono::seconds(30));
    ASSERT_TRUE(exit.has_value());
    EXPECT_NE(*exit, 0);
  }
  {
    EngineLaunch launch;
    launch.with_token = false;
    // With --dev the same launch without a token must come up, and the projects route must answer
    // without the token header.
    launch.extra_arguments = {"--dev"};
    EngineProcess engine(home.path(), launch);
    ASSERT_TRUE(engine.wait_healthy());
    httplib::Client client("127.0.0.1", engine.port());
    auto projects = client.Get("/api/projects");
    ASSERT_TRUE(projects);
    EXPECT_EQ(projects->status, 200);
    httplib::Request preflight;
    preflight.method = "OPTIONS";
    preflight.path = "/api/projects";
    preflight.headers = {{"Origin", "http://localhost:5173"}};
    // This is the origin that the preflight test expects to be refused with 403; only the --dev
    // argument makes the difference.
    auto dev_origin = client.send(preflight);
    ASSERT_TRUE(dev_origin);
    EXPECT_EQ(dev_origin->status, 204);
  }
}

}  // namespace
}  // namespace quillory::backend::testing
