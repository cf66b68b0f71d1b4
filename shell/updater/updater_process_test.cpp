// The updater against a real HTTPS release feed on loopback (a certificate made for the
// run and trusted only by it), with real child processes for the backend and the
// installer.
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "test_support.h"
#include "updater.h"

extern char** environ;

namespace shell::updater {
namespace {

using namespace std::chrono_literals;
using testing::bytes_of;
using testing::read_text;
using testing::run_program;
using testing::ScratchDir;
using testing::TestSigner;

// A release server: the feed, the installer (sent slowly in four parts so polling
// sees the progress), and a redirect that leaves https.
class ReleaseServer {
 public:
  // Makes the certificate, registers the handlers, binds a free port and waits for the server
  // loop, so a finished constructor means that requests are accepted. The directory must exist
  // already, because both PEM files are written there.
  explicit ReleaseServer(const ScratchDir& dir) {
    const auto cert = dir.path() / "cert.pem";
    const auto key = dir.path() / "key.pem";
    // Clients connect by number, and certificate checks match an IP address against
    // subjectAltName. The certificate signs itself, so the same file also serves as the authority
    // to trust.
    if (run_program({OPENSSL_PROGRAM, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-nodes", "-keyout", key.string(), "-out", cert.string(), "-days", "1", "-subj",
                     "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}) != 0) {
      throw std::runtime_error("openssl could not make a certificate");
    }
    ca_file = cert.string();
    server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    server_->Get("/actualizaciones/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      // Handlers run on the server's threads while publish runs on the test's, so the feed and the
      // installer are read under the lock.
      std::lock_guard lock(mutex_);
      if (feed_.empty()) {
        res.status = 204;
      } else {
        res.set_content(feed_, "application/json");
      }
    });
    server_->Get("/download/installer", [this](const httplib::Request&, httplib::Response& res) {
      ++downloads;
      std::string body;
      {
        // Copying the body lets the lock go before the slow sending starts, so a later publish
        // neither waits for it nor changes bytes already on their way.
        std::lock_guard lock(mutex_);
        body = installer_;
      }
      const std::size_t size = body.size();
      res.set_content_provider(size, "application/octet-stream",
                               [body = std::move(body)](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(100ms);
                                 // httplib calls this again with the next offset until the whole
                                 // size is sent. For 4000 bytes a part is 1000, so four calls at
                                 // 100 ms each take about 400 ms; for 9 bytes a part is 2 and a
                                 // fifth call sends the last byte. The lower bound of 1 keeps a
                                 // body under four bytes moving.
                                 const std::size_t part = std::max<std::size_t>(1, body.size() / 4);
                                 sink.write(body.data() + offset, std::min(part, body.size() - offset));
                                 return true;
                               });
    });
    server_->Get("/download/leaves-https", [this](const httplib::Request&, httplib::Response& res) {
      // The port is read when the request arrives, since it is not yet bound when this handler is
      // registered.
      res.set_redirect("http://127.0.0.1:" + std::to_string(port) + "/download/installer");
    });
    port = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(1ms);
  }
  ~ReleaseServer() {
    server_->stop();
    thread_.join();
  }

  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port) + path; }

  // Publishes `installer` as `version`, signed by `signer` with the given comment.
  void publish(const std::string& version, const std::string& installer, const TestSigner& signer,
               nlohmann::json extra = nlohmann::json::object(), std::string trusted_comment = {},
               const std::string& download_path = "/download/installer") {
    // The default comment names the version being published. Passing another one gives a correctly
    // signed installer whose comment contradicts the feed.
    if (trusted_comment.empty()) trusted_comment = "timestamp:1 version:" + version;
    nlohmann::json feed = {{"version", version},
                           {"notes", "Novedades de " + version},
                           {"platforms",
                            {{platform_key(),
                              {{"url", url(download_path)},
                               {"signature", testing::base64(signer.sign(bytes_of(installer), trusted_comment))}}}}}};
    feed.update(extra);
    std::lock_guard lock(mutex_);
    feed_ = feed.dump();
    installer_ = installer;
  }

  std::string ca_file;
  int port = 0;
  std::atomic<int> downloads{0};

 private:
  std::mutex mutex_;
  std::string feed_;
  std::string installer_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
};

// A stand-in backend: a sleeping child that the before-exit hook stops.
class StandInBackend {
 public:
  StandInBackend() {
    char sleep_program[] = "/bin/sleep";
    char seconds[] = "600";
    char* argv[] = {sleep_program, seconds, nullptr};
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0) throw std::runtime_error("spawn");
  }
  ~StandInBackend() { stop(); }
  void stop() {
    std::lock_guard lock(mutex_);
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    stopped_pid_ = pid_;
    pid_ = 0;
  }
  bool running() {
    std::lock_guard lock(mutex_);
    return pid_ > 0 && ::kill(pid_, 0) == 0;
  }
  pid_t pid() {
    std::lock_guard lock(mutex_);
    return pid_ > 0 ? pid_ : stopped_pid_;
  }

 private:
  std::mutex mutex_;
  pid_t pid_ = 0;
  pid_t stopped_pid_ = 0;
};

// Runs the tests against one shared server, certificate and signing key, while each test has its
// own backend and event list. The host's callbacks append to events_, so a test can compare the
// order in which the shell's actions were called.
class UpdaterProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir();
    server_ = new ReleaseServer(*dir_);
    signer_ = new TestSigner();
  }
  static void TearDownTestSuite() {
    delete signer_;
    delete server_;
    delete dir_;
  }
  // A value left in the environment would replace the feed address that make_host sets.
  void SetUp() override { unsetenv(kUpdateUrlVariable); }

  std::shared_ptr<UpdaterHost> make_host() {
    auto host = std::make_shared<UpdaterHost>();
    host->settings.endpoints = {server_->url("/actualizaciones/latest.json")};
    host->settings.pubkey = signer_->public_key_setting();
    host->settings.current_version = "0.2.1";
    host->settings.ca_file = server_->ca_file;
    host->settings.install_directory_base = dir_->path();
    host->updates = std::make_shared<Updates>();
    host->stop_backend = [this] {
      record("stop");
      backend_.stop();
    };
    // Returns instead of ending the process, so the test survives an install and the command goes
    // on to its own stop and restart.
    host->exit_for_install = [this] { record("exit"); };
    host->restart_application = [this] { record("restart"); };
    host->log_error = [this](std::string_view line) { record("log " + std::string(line)); };
    return host;
  }
  // Locked because callbacks can run on a checking thread while the test reads the list.
  void record(const std::string& event) {
    std::lock_guard lock(events_mutex_);
    events_.push_back(event);
  }
  std::vector<std::string> events() {
    std::lock_guard lock(events_mutex_);
    return events_;
  }
  // A stand-in installer: records whether the backend was already gone, and its arguments.
  std::string stand_in_installer(const std::filesystem::path& record_file) {
    // The script tests the backend's number with signal 0, then writes its line to a .tmp file and
    // renames it. wait_for_file looks only for existence, so without the rename it could read a
    // half-written file.
    return "#!/bin/sh\nif kill -0 " + std::to_string(backend_.pid()) +
           " 2>/dev/null; then s=alive; else s=gone; fi\necho \"$s $*\" > '" + record_file.string() + ".tmp' && mv '" +
           record_file.string() + ".tmp' '" + record_file.string() + "'\n";
  }
  static std::string wait_for_file(const std::filesystem::path& path) {
    for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i) std::this_thread::sleep_for(50ms);
    return read_text(path);
  }

  static inline ScratchDir* dir_ = nullptr;
  static inline ReleaseServer* server_ = nullptr;
  static inline TestSigner* signer_ = nullptr;
  StandInBackend backend_;
  std::mutex events_mutex_;
  std::vector<std::string> events_;
};

std::string state_of(const std::string& json) { return nlohmann::json::parse(json).at("state").get<std::string>(); }

TEST_F(UpdaterProcess, BackgroundThreadDownloadsWhileTheStatusIsPolled) {
  // The 4000 bytes go out in four parts 100 ms apart while the loop below polls every 5 ms, which
  // leaves time to see a progress below 100.
  server_->publish("0.3.0", std::string(4000, 'x'), *signer_);
  auto host = make_host();
  std::vector<std::string> seen{state_of(update_status(*host).text)};
  std::vector<int> progress;
  start_update_check_thread(host);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (seen.back() != "ready" && std::chrono::steady_clock::now() < deadline) {
    const auto json = nlohmann::json::parse(update_status(*host).text);
    const auto state = json.at("state").get<std::string>();
    // Only changes are kept, so many polls of one state count once and the list becomes the
    // sequence of states.
    if (state != seen.back()) seen.push_back(state);
    if (state == "downloading" && json.at("progress").is_number()) progress.push_back(json.at("progress").get<int>());
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"none", "downloading", "ready"}));
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  ASSERT_FALSE(progress.empty());
  EXPECT_LT(progress.front(), 100);
  EXPECT_EQ(update_status(*host).text, R"({"state":"ready","version":"0.3.0","notes":"Novedades de 0.3.0"})");
}

TEST_F(UpdaterProcess, TwoConcurrentChecksDownloadOnce) {
  server_->publish("0.3.1", "installer", *signer_);
  auto host = make_host();
  // The counter belongs to the server shared by the suite, so only the difference counts for this
  // test.
  const int before = server_->downloads;
  TextResult first, second;
  std::thread a([&] { first = update_check(*host); });
  std::thread b([&] { second = update_check(*host); });
  a.join();
  b.join();
  // check_lock lets one check run at a time; the second must find the update held and answer ready
  // without another download.
  EXPECT_EQ(server_->downloads - before, 1);
  EXPECT_EQ(first.text, R"({"state":"ready","version":"0.3.1","notes":"Novedades de 0.3.1"})");
  EXPECT_EQ(second.text, first.text);
}

TEST_F(UpdaterProcess, MinimumVersionInTheFeedMakesTheUpdateRequired) {
  // The spaces and the leading v show that the minimum is accepted in a loose form. The running
  // 0.2.1 is below 0.4.0, so the update is required, and with the download finished its progress
  // is 100.
  server_->publish("0.4.0", "installer", *signer_, {{"minimum_version", " v0.4.0 "}});
  auto host = make_host();
  EXPECT_EQ(update_check(*host).text, R"({"state":"required","version":"0.4.0","progress":100,"ready":true})");
}

TEST_F(UpdaterProcess, FeedProblemsBecomeTheCheckOrDownloadMessage) {
  const struct {
    const char* name;
    bool trust_test_certificate;
    std::string trusted_comment;
    std::string download_path;
    std::uint64_t max_installer_bytes;
    const char* message;
    const char* logged_reason;
  } cases[] = {
      {"certificate not trusted", false, "", "/download/installer", 1 << 20, kCheckFailedMessage, "certificate"},
      {"signature names another version", true, "version:9.9.9", "/download/installer", 1 << 20,
       kDownloadFailedMessage, "la firma no nombra la versión publicada"},
      {"redirect to plain http", true, "", "/download/leaves-https", 1 << 20, kDownloadFailedMessage, "\"http\""},
      {"installer above the size cap", true, "", "/download/installer", 100, kDownloadFailedMessage,
       "supera el tamaño máximo"},
  };
  for (const auto& c : cases) {
    // The body of 1000 bytes fits the cap of 1 << 20, which is 1048576, but not the cap of 100, so
    // size is the cause of failure in the last row only.
    server_->publish("0.5.0", std::string(1000, 'i'), *signer_, nlohmann::json::object(), c.trusted_comment,
                     c.download_path);
    auto host = make_host();
    // Clearing ca_file leaves the client without the run's certificate, so the connection fails
    // before the feed is read.
    if (!c.trust_test_certificate) host->settings.ca_file.clear();
    host->settings.max_installer_bytes = c.max_installer_bytes;
    EXPECT_EQ(update_check(*host).text, std::string(R"({"state":"error","message":")") + c.message + "\"}") << c.name;
    EXPECT_FALSE(holds_update(*host->updates)) << c.name;
    const auto logged = events();
    ASSERT_EQ(logged.size(), 1u) << c.name;
    EXPECT_EQ(logged[0].rfind("log Actualización: ", 0), 0u) << logged[0];
    EXPECT_NE(logged[0].find(c.logged_reason), std::string::npos) << logged[0];
    // The event list belongs to the fixture and not to the host, so it must be emptied for the
    // next row to count one line.
    std::lock_guard lock(events_mutex_);
    events_.clear();
  }
}

TEST_F(UpdaterProcess, OverrideAddressReplacesTheConfiguredFeed) {
  server_->publish("0.3.2", "installer", *signer_);
  auto host = make_host();
  // The .invalid domain is reserved and does not resolve, so a ready status can only come from the
  // override.
  host->settings.endpoints = {"https://updates.invalid/actualizaciones/latest.json"};
  setenv(kUpdateUrlVariable, server_->url("/actualizaciones/latest.json").c_str(), 1);
  EXPECT_EQ(state_of(update_check(*host).text), "ready");
  unsetenv(kUpdateUrlVariable);
}

TEST_F(UpdaterProcess, InstallStopsTheBackendThenStartsTheInstallerPassively) {
  const auto record_file = dir_->path() / "installed-ok";
  server_->publish("0.6.0", stand_in_installer(record_file), *signer_);
  auto host = make_host();
  ASSERT_TRUE(backend_.running());
  const TextResult result = update_install_and_restart(*host);
  EXPECT_TRUE(result.ok) << result.text;
  EXPECT_EQ(wait_for_file(record_file), "gone --passive\n");
  // The hook stops the backend before the installer runs; the process would end at
  // "exit". Since the stand-in exit returns, the command stops and restarts itself.
  EXPECT_EQ(events(), (std::vector<std::string>{"stop", "exit", "stop", "restart"}));
}

TEST_F(UpdaterProcess, FailedInstallKeepsTheUpdateAndTheBackendForARetry) {
  const auto record_file = dir_->path() / "installed-retry";
  server_->publish("0.7.0", stand_in_installer(record_file), *signer_);
  auto host = make_host();
  // The installer directory cannot be made under a plain file.
  const auto blocked = dir_->path() / "blocked";
  testing::write_text(blocked, "");
  host->settings.install_directory_base = blocked;
  const int downloads_before = server_->downloads;

  const TextResult failed = update_install_and_restart(*host);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.text, kInstallFailedMessage);
  EXPECT_EQ(update_status(*host).text, std::string(R"({"state":"error","message":")") + kInstallFailedMessage + "\"}");
  EXPECT_TRUE(holds_update(*host->updates));
  EXPECT_TRUE(backend_.running());
  ASSERT_FALSE(events().empty());
  EXPECT_EQ(events().back().rfind("log Actualización: no se pudo instalar: ", 0), 0u) << events().back();

  std::filesystem::remove(blocked);
  // The held update carries the updater built earlier, so the obstacle is cleared at the same path
  // rather than by changing the setting.
  std::filesystem::create_directory(blocked);
  const TextResult retried = update_install_and_restart(*host);
  EXPECT_TRUE(retried.ok) << retried.text;
  EXPECT_EQ(wait_for_file(record_file), "gone --passive\n");
  // One download serves both attempts: the failed one put the bytes back into the slot, and the
  // retry installed those.
  EXPECT_EQ(server_->downloads - downloads_before, 1);
}

}  // namespace
}  // namespace shell::updater
