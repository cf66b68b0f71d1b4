// State rules of one run and of the commands, driven by a scripted updater facility.
#include "update_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "updater_commands.h"

namespace shell::updater {

// Readable failures: each status prints as its wire form.
template <typename T>
  requires std::is_constructible_v<UpdateStatus, T>
void PrintTo(const T& status, std::ostream* out) {
  *out << update_status_serialize(status).text;
}

namespace {

// One scripted call of the progress callback; a total of nullopt or 0 stands for an unknown size.
struct Chunk {
  std::uint64_t length;
  std::optional<std::uint64_t> total;
};

// A facility whose answers the test sets; records what the run asked of it.
struct Script {
  CheckResult check{CheckResult::Kind::kNoUpdate, {}, std::nullopt};
  std::vector<Chunk> chunks;
  bool download_fails = false;
  std::optional<std::string> install_error;
  // When set, the fixture's factory returns no updater and this text as the reason, so the run
  // fails before any check.
  std::optional<std::string> build_error;

  int checks = 0;
  int downloads = 0;
  std::vector<std::string> installed;             // versions
  std::vector<UpdateStatus> status_after_chunk;   // as a poller would see it
  // The same object the host holds, so the scripted download can read the status the run has just
  // published.
  std::shared_ptr<Updates> updates;
};

// Keeps a reference to the fixture's Script, not a copy. An updater stored with a held update
// therefore still follows later changes to the script, which lets a test make a first install fail
// and the next one succeed.
class ScriptedUpdater final : public Updater {
 public:
  explicit ScriptedUpdater(Script& script) : script_(script) {}
  CheckResult check() override {
    ++script_.checks;
    return script_.check;
  }
  DownloadResult download(const ReleaseUpdate& update, const ChunkCallback& on_chunk) override {
    ++script_.downloads;
    for (const auto& chunk : script_.chunks) {
      on_chunk(chunk.length, chunk.total);
      // Recorded after each chunk, whether or not that chunk changed the percentage, so the list
      // has one entry per chunk.
      script_.status_after_chunk.push_back(script_.updates->status());
    }
    if (script_.download_fails) return {false, {}, "conexión cortada"};
    // The payload is the version text itself, which lets install check that the bytes it gets
    // belong to the update it gets.
    return {true, std::vector<std::uint8_t>(update.version.begin(), update.version.end()), {}};
  }
  std::optional<std::string> install(const ReleaseUpdate& update, std::span<const std::uint8_t> bytes) override {
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), update.version);
    if (script_.install_error) return script_.install_error;
    script_.installed.push_back(update.version);
    return std::nullopt;
  }

 private:
  Script& script_;
};

// Builds a found update as a feed would give it. The extra fields are merged into the raw JSON;
// notes are also copied to their own field, while minimum_version stays in the JSON alone, where
// the run looks for it.
CheckResult offer(const std::string& version, nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json feed = {{"version", version}};
  feed.update(extra);
  std::optional<std::string> notes;
  if (feed.contains("notes")) notes = feed["notes"].get<std::string>();
  return {CheckResult::Kind::kUpdate, {}, ReleaseUpdate{version, notes, "https://example.test/i", "sig", feed}};
}

class UpdateRun : public ::testing::Test {
 protected:
  // Table tests call this again for each case to start from a new script and new shared state. It
  // assigns script in place, so references to it stay valid, but it does not empty actions or log.
  void SetUp() override {
    script = Script{};
    script.updates = std::make_shared<Updates>();
    host.settings.current_version = "0.2.1";
    host.updates = script.updates;
    host.stop_backend = [this] { actions.push_back("stop"); };
    host.restart_application = [this] { actions.push_back("restart"); };
    host.log_error = [this](std::string_view line) { log.emplace_back(line); };
    host.updater_factory = [this](const UpdaterHost&) -> BuildResult {
      if (script.build_error) return {nullptr, *script.build_error};
      return {std::make_shared<ScriptedUpdater>(script), {}};
    };
  }
  UpdateStatus status() { return script.updates->status(); }

  Script script;
  UpdaterHost host;
  std::vector<std::string> actions;
  std::vector<std::string> log;
};

// Thirds give 100/3 = 33, 200/3 = 66 and 300/3 = 100, rounded down. In the overshoot case the
// second chunk makes 400/3 = 133, capped to 100, and the third is capped to the same value, so it
// writes nothing. An unknown size writes once, when the initial 0 gives way to no value.
TEST(DownloadProgressRule, WritesOnlyWhenTheWholePercentChanges) {
  const struct {
    const char* name;
    std::vector<Chunk> chunks;
    std::vector<std::optional<std::uint8_t>> writes;
  } cases[] = {
      {"thirds", {{1, 3}, {1, 3}, {1, 3}}, {33, 66, 100}},
      {"zero total is unknown", {{5, 0}, {5, 0}}, {std::nullopt}},
      {"no total", {{5, std::nullopt}, {5, std::nullopt}}, {std::nullopt}},
      {"overshoot capped", {{2, 3}, {2, 3}, {2, 3}}, {66, 100}},
      {"small chunks share a percent", {{1, 1000}, {9, 1000}, {1, 1000}}, {1}},
  };
  for (const auto& c : cases) {
    DownloadProgress progress;
    std::vector<std::optional<std::uint8_t>> writes;
    for (const auto& chunk : c.chunks) {
      if (progress.add_chunk(chunk.length, chunk.total)) writes.push_back(progress.value());
    }
    EXPECT_EQ(writes, c.writes) << c.name;
  }
}

TEST_F(UpdateRun, DownloadsWithProgressThenHoldsTheUpdate) {
  script.check = offer("0.3.0", {{"notes", "Mejoras"}});
  script.chunks = {{1, 3}, {1, 3}, {1, 3}};
  EXPECT_EQ(run_update_check(host, false), UpdateStatus(UpdateReady{"0.3.0", "Mejoras"}));
  EXPECT_EQ(script.status_after_chunk,
            (std::vector<UpdateStatus>{UpdateDownloading{"0.3.0", 33}, UpdateDownloading{"0.3.0", 66},
                                       UpdateDownloading{"0.3.0", 100}}));
  EXPECT_TRUE(holds_update(*script.updates));
}

// The running version is 0.2.1, so a minimum equal to it does not make the update required. Outer
// spaces and leading v letters are tolerated, while the incomplete version 0.3 and values that are
// not strings count as no minimum.
TEST_F(UpdateRun, MinimumVersionMakesTheUpdateRequired) {
  const struct {
    nlohmann::json minimum;
    bool required;
  } cases[] = {
      {" v0.3.0 ", true}, {"vv0.2.2", true}, {"0.2.1", false}, {"0.3", false},
      {0.3, false},       {nullptr, false},  {nlohmann::json::array({"0.3.0"}), false},
  };
  for (const auto& c : cases) {
    SetUp();
    script.check = offer("0.3.0", {{"minimum_version", c.minimum}});
    // A zero total makes the progress absent, so the required status seen during the download has
    // no percentage. The final status still says 100, because the run sets that itself once the
    // download succeeds.
    script.chunks = {{4, 0}};
    const UpdateStatus end = run_update_check(host, false);
    if (c.required) {
      EXPECT_EQ(script.status_after_chunk, (std::vector<UpdateStatus>{UpdateRequired{"0.3.0", std::nullopt, false}}));
      EXPECT_EQ(end, UpdateStatus(UpdateRequired{"0.3.0", 100, true})) << c.minimum.dump();
    } else {
      EXPECT_EQ(end, UpdateStatus(UpdateReady{"0.3.0", std::nullopt})) << c.minimum.dump();
    }
  }
}

// The first run has an empty slot, so the old error gives way to none. After 0.3.0 has been
// downloaded, an answer of no update must leave the ready status alone, since the installer is
// still held.
TEST_F(UpdateRun, NoUpdateClearsOnlyWhenNothingIsHeld) {
  script.updates->set_status(UpdateError{"antes"});
  EXPECT_EQ(run_update_check(host, true), UpdateStatus(UpdateNone{}));

  script.check = offer("0.3.0");
  run_update_check(host, true);
  script.check = {CheckResult::Kind::kNoUpdate, {}, std::nullopt};
  EXPECT_EQ(run_update_check(host, true), UpdateStatus(UpdateReady{"0.3.0", std::nullopt}));
}

TEST_F(UpdateRun, SameVersionHeldIsNeitherDownloadedNorTouched) {
  script.check = offer("0.3.0");
  run_update_check(host, false);
  // Set by hand to show that the second run returns early: the error survives even though the held
  // update could be reported as ready.
  script.updates->set_status(UpdateError{"un error anterior"});
  EXPECT_EQ(run_update_check(host, true), UpdateStatus(UpdateError{"un error anterior"}));
  EXPECT_EQ(script.downloads, 1);
}

// Each case starts from the status in before, fails at one stage and compares what is left.
// Failures at the build or check stage leave before in place until the error rule is applied,
// whereas a download failure finds the in-progress status that the run has already published.
TEST_F(UpdateRun, FailuresFollowReportErrorsAndRequired) {
  const struct {
    const char* name;
    bool build_fails, check_fails, required, report_errors;
    UpdateStatus before;
    UpdateStatus after;
  } cases[] = {
      {"background download", false, false, false, false, UpdateNone{}, UpdateNone{}},
      {"command download", false, false, false, true, UpdateNone{}, UpdateError{kDownloadFailedMessage}},
      {"background required", false, false, true, false, UpdateNone{}, UpdateError{kDownloadFailedMessage}},
      {"command required", false, false, true, true, UpdateNone{}, UpdateError{kDownloadFailedMessage}},
      {"background check keeps ready", false, true, false, false, UpdateReady{"0.2.5", std::nullopt},
       UpdateReady{"0.2.5", std::nullopt}},
      {"command check", false, true, false, true, UpdateReady{"0.2.5", std::nullopt}, UpdateError{kCheckFailedMessage}},
      {"background check while required", false, true, false, false, UpdateRequired{"0.2.5", 100, true},
       UpdateError{kCheckFailedMessage}},
      {"command build", true, false, false, true, UpdateNone{}, UpdateError{kCheckFailedMessage}},
  };
  for (const auto& c : cases) {
    SetUp();
    script.updates->set_status(c.before);
    if (c.build_fails) script.build_error = "sin clave";
    if (c.check_fails) script.check = {CheckResult::Kind::kError, "feed caído", std::nullopt};
    else script.check = offer("0.3.0", c.required ? nlohmann::json{{"minimum_version", "1.0.0"}} : nlohmann::json::object());
    script.chunks = {{1, 2}};
    script.download_fails = true;
    // SetUp leaves the log alone, so without this the count of one line per case would fail from
    // the second case on.
    log.clear();
    EXPECT_EQ(run_update_check(host, c.report_errors), c.after) << c.name;
    ASSERT_EQ(log.size(), 1u) << c.name;
    // The log gets the specific cause, while the status compared above carries only the general
    // message for the user.
    const char* detail = c.build_fails ? "sin clave" : c.check_fails ? "feed caído" : "conexión cortada";
    EXPECT_EQ(log[0], std::string("Actualización: ") + detail) << c.name;
  }
}

TEST_F(UpdateRun, FailedNewerDownloadKeepsTheOlderUpdateForInstall) {
  script.check = offer("0.2.5");
  run_update_check(host, false);
  script.check = offer("0.3.0");
  script.download_fails = true;
  // The new download replaced the ready status before it failed, so the status falls back to none,
  // yet the slot is written only on success and still holds 0.2.5.
  EXPECT_EQ(run_update_check(host, false), UpdateStatus(UpdateNone{}));

  // Shows that installing uses the held update directly, without asking the feed again.
  const int checks_before = script.checks;
  EXPECT_TRUE(update_install_and_restart(host).ok);
  EXPECT_EQ(script.installed, (std::vector<std::string>{"0.2.5"}));
  EXPECT_EQ(script.checks, checks_before);
  // The scripted install calls no host hooks, so both actions come from the command, and the
  // backend must stop before the restart.
  EXPECT_EQ(actions, (std::vector<std::string>{"stop", "restart"}));
}

// With an empty slot the command runs a check first. Finding no update and failing to check give
// different messages, and neither may stop the backend or restart.
TEST_F(UpdateRun, InstallWithNothingOffered) {
  const TextResult result = update_install_and_restart(host);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.text, kNothingToInstallMessage);
  EXPECT_EQ(status(), UpdateStatus(UpdateNone{}));

  script.check = {CheckResult::Kind::kError, "feed caído", std::nullopt};
  EXPECT_EQ(update_install_and_restart(host).text, kCheckFailedMessage);
  EXPECT_TRUE(actions.empty());
}

// The first command checks, downloads and then fails to install. The second succeeds from the held
// bytes, which is why both counters are still 1 at the end.
TEST_F(UpdateRun, FailedInstallKeepsTheBytesForAnotherTry) {
  script.check = offer("0.3.0");
  script.install_error = "disco lleno";
  const TextResult failed = update_install_and_restart(host);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.text, kInstallFailedMessage);
  EXPECT_EQ(status(), UpdateStatus(UpdateError{kInstallFailedMessage}));
  EXPECT_EQ(log.back(), "Actualización: no se pudo instalar: disco lleno");
  EXPECT_TRUE(holds_update(*script.updates));
  // A failed install must leave the running application alone, with its backend neither stopped
  // nor restarted.
  EXPECT_TRUE(actions.empty());

  script.install_error.reset();
  EXPECT_TRUE(update_install_and_restart(host).ok);
  EXPECT_EQ(script.installed, (std::vector<std::string>{"0.3.0"}));
  EXPECT_EQ(script.downloads, 1);
  EXPECT_EQ(script.checks, 1);
}

// The text of a finished check and that of a later status query must be identical, so a caller can
// treat both answers alike.
TEST_F(UpdateRun, CommandsAnswerInTheWireForm) {
  EXPECT_EQ(update_status(host).text, R"({"state":"none"})");
  script.check = offer("0.3.0", {{"notes", "Notas"}});
  const TextResult checked = update_check(host);
  EXPECT_TRUE(checked.ok);
  EXPECT_EQ(checked.text, R"({"state":"ready","version":"0.3.0","notes":"Notas"})");
  EXPECT_EQ(update_status(host).text, checked.text);
}

// Exercises the real build_updater, with no factory set. The override variable belongs to the
// whole process, so it is cleared before and after each test to keep one test's value out of the
// next.
class BuildUpdater : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv(kUpdateUrlVariable);
    host.settings.current_version = "0.2.1";
    host.settings.endpoints = {"https://updates.example.test/actualizaciones/latest.json"};
    host.settings.pubkey = "RWSUEzfJtJqaWYrtOuFLkDhIS4TUdQRi4pwRWs1Hrker3092GQPxKEsF";
    host.updates = std::make_shared<Updates>();
    host.stop_backend = [] {};
  }
  void TearDown() override { unsetenv(kUpdateUrlVariable); }
  UpdaterHost host;
};

// The error cases compare only the start of the message, because some messages end with the
// parser's reason or the address. No request is sent, since building an updater does not contact
// an endpoint.
TEST_F(BuildUpdater, OverrideAndSettingsAreChecked) {
  const struct {
    const char* name;
    const char* override_url;  // nullptr: unset
    std::string pubkey;
    std::string error_prefix;  // empty: builds
  } cases[] = {
      {"configured", nullptr, host.settings.pubkey, ""},
      {"valid override", "https://127.0.0.1:9/actualizaciones/latest.json", host.settings.pubkey, ""},
      {"not unicode keeps configured", "https://\xff/", host.settings.pubkey, ""},
      {"no scheme", "updates.example.test/latest.json", host.settings.pubkey,
       "QUILLORY_UPDATE_URL no es una URL válida: "},
      {"plain http", "http://updates.example.test/latest.json", host.settings.pubkey,
       "las direcciones de actualización deben usar https"},
      {"no key disables updates", nullptr, "", "las actualizaciones están desactivadas"},
      {"bad key", nullptr, "abc", "la clave pública de actualizaciones no es una clave minisign válida"},
  };
  for (const auto& c : cases) {
    if (c.override_url) setenv(kUpdateUrlVariable, c.override_url, 1);
    else unsetenv(kUpdateUrlVariable);
    host.settings.pubkey = c.pubkey;
    const BuildResult built = build_updater(host);
    if (c.error_prefix.empty()) {
      EXPECT_TRUE(built.updater) << c.name << ": " << built.error;
    } else {
      EXPECT_FALSE(built.updater) << c.name;
      // rfind with position 0 can match only at the start of the string, so this is a prefix test.
      EXPECT_EQ(built.error.rfind(c.error_prefix, 0), 0u) << c.name << ": " << built.error;
    }
  }
}

// Follows a bad override through a whole run: the precise reason reaches the log, and the caller
// sees the general check message as an error status.
TEST_F(BuildUpdater, BuildFailureIsLoggedAndShownAsTheCheckMessage) {
  setenv(kUpdateUrlVariable, "no-scheme", 1);
  std::vector<std::string> log;
  host.log_error = [&](std::string_view line) { log.emplace_back(line); };
  EXPECT_EQ(update_check(host).text, std::string(R"({"state":"error","message":")") + kCheckFailedMessage + "\"}");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Actualización: QUILLORY_UPDATE_URL no es una URL válida: ", 0), 0u) << log[0];
}

// The mixed-case %7b and %7B check that encoded braces match in either case. Dropping the 6
// characters of "linux-" from the platform key leaves the architecture, so the test holds on any
// processor.
TEST(EndpointTemplate, ReplacesPlainAndEncodedVariables) {
  EXPECT_EQ(expand_endpoint("https://h/{{target}}/{{arch}}/%7b%7Bcurrent_version%7D%7d?b={{bundle_type}}", "0.2.1"),
            "https://h/linux/" + platform_key().substr(6) + "/0.2.1?b=bin");
}

}  // namespace
}  // namespace shell::updater
