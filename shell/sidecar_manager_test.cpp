#include "sidecar_manager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "core_commands.h"
#include "log.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// A folder holding the stand-in as "core-engine", and the file it reports into.
class SidecarTest : public testing::Test {
 protected:
  // The folder name joins the process id and the test name, so test runs side by side do not share
  // files. The report variable must be set before start(), which copies the environment for the
  // child.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("sidecar-test-" + std::to_string(getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    fs::copy_file(STAND_IN_BACKEND, folder_ / kBackendExecutableName, fs::copy_options::overwrite_existing);
    report_ = folder_ / "report.txt";
    setenv("STAND_IN_REPORT", report_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("STAND_IN_REPORT");
    fs::remove_all(folder_);
  }

  // Uses EXPECT_ because ASSERT_ cannot be used in a function that returns a value; callers assert
  // on the pointer themselves.
  std::shared_ptr<SidecarManager> start(std::optional<RendererInfo> renderer = std::nullopt,
                                        std::function<std::optional<std::uint16_t>()> probe = {}) {
    std::string error;
    auto sidecar = SidecarManager::start({renderer, folder_, std::move(probe)}, &error);
    EXPECT_TRUE(sidecar) << error;
    return sidecar;
  }

  // The stand-in writes its report as soon as it runs.
  std::vector<std::string> report_lines() {
    // Waits for at most 200 * 10 ms = 2 s for the first content, and returns an empty list if none
    // comes.
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(report_);
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) {
        // Cuts whatever follows the number: "fd 5 something" becomes "fd 5". The search starts at
        // 3 to skip the space after "fd"; with no second space the line stays whole.
        if (line.starts_with("fd ")) line = line.substr(0, line.find(' ', 3));
        lines.push_back(line);
      }
      if (!lines.empty()) return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }

  // Descriptors this test process would pass to any child: those without close-on-exec.
  static std::vector<std::string> inheritable_descriptors() {
    std::vector<std::string> lines;
    // Starts above the three standard descriptors.
    for (int fd = 3; fd < 256; ++fd) {
      const int flags = fcntl(fd, F_GETFD);
      if (flags != -1 && (flags & FD_CLOEXEC) == 0) lines.push_back("fd " + std::to_string(fd));
    }
    return lines;
  }

  // Signal 0 only tests whether the pid exists. A dead child that has not been waited for still
  // counts, so false for our own child also shows that it was reaped.
  static bool alive(std::uint32_t pid) { return kill(static_cast<pid_t>(pid), 0) == 0; }

  fs::path folder_;
  fs::path report_;
};

TEST_F(SidecarTest, LaunchArgumentsAndEnvironment) {
  struct Case {
    std::optional<RendererInfo> renderer;
    std::vector<std::string> leading;
  };
  const std::vector<Case> cases{
      {std::nullopt, {}},
      {RendererInfo{"http://127.0.0.1:4321", std::string(64, 'a')}, {"--renderer-url", "http://127.0.0.1:4321"}},
  };
  for (const auto& c : cases) {
    // Without this the second round could read the first round's report before the new child has
    // written its own.
    fs::remove(report_);
    auto sidecar = start(c.renderer);
    ASSERT_TRUE(sidecar);
    std::vector<std::string> expected;
    for (const auto& arg : c.leading) expected.push_back("arg " + arg);
    for (const std::string& arg : std::vector<std::string>{"--host", "127.0.0.1", "--port", std::to_string(sidecar->port()), "--parent-pid",
                                  std::to_string(getpid()), "--watch-stdin"}) {
      expected.push_back("arg " + arg);
    }
    expected.push_back("env QUILLORY_BACKEND_TOKEN=" + sidecar->token());
    if (c.renderer) expected.push_back("env QUILLORY_RENDERER_TOKEN=" + c.renderer->token);
    // Nothing the supervisor opened (its pipe, the port probe) leaks into the backend.
    for (const auto& fd : inheritable_descriptors()) expected.push_back(fd);
    // The whole list is compared, so order matters: arguments with the renderer pair first, then
    // the tokens, then the descriptors.
    EXPECT_EQ(report_lines(), expected);
    EXPECT_EQ(sidecar->host(), "127.0.0.1");
    EXPECT_NE(sidecar->port(), 0);
    sidecar->stop();
  }
}

// Both backends run at the same time from one folder and are stopped by their destructors when the
// test ends.
TEST_F(SidecarTest, EveryStartMakesAFreshSecretToken) {
  const std::regex hex64("[0-9a-f]{64}");
  auto first = start();
  auto second = start();
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(std::regex_match(first->token(), hex64));
  EXPECT_TRUE(std::regex_match(second->token(), hex64));
  EXPECT_NE(first->token(), second->token());
}

TEST_F(SidecarTest, FallsBackToPort8089WhenNoPortCanBeProbed) {
  // An empty optional from the probe is not an error: start() replaces it with the fallback port.
  auto sidecar = start(std::nullopt, [] { return std::optional<std::uint16_t>(); });
  ASSERT_TRUE(sidecar);
  EXPECT_EQ(sidecar->port(), kFallbackBackendPort);
  const auto lines = report_lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], "arg 8089");
}

TEST_F(SidecarTest, StopActsOnceAndTheDescriptorOutlivesIt) {
  auto sidecar = start();
  ASSERT_TRUE(sidecar);
  const std::uint32_t pid = sidecar->pid();
  ASSERT_TRUE(alive(pid));
  const std::string before = backend_info_serialize(*sidecar);
  EXPECT_EQ(before, R"({"host":"127.0.0.1","port":)" + std::to_string(sidecar->port()) + R"(,"token":")" +
                        sidecar->token() + R"(","pid":)" + std::to_string(pid) + "}");

  // Capturing begins after the launch, so only output from stopping is collected.
  testing::internal::CaptureStdout();
  // Two threads race to stop, and a third call follows once both are done. Whichever wins, just
  // one may kill the child and log it.
  std::thread other([&] { sidecar->stop(); });
  sidecar->stop();
  other.join();
  sidecar->stop();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string stop_line = "Terminando proceso hijo Go (PID " + std::to_string(pid) + ")...";
  // First and last position being equal rules out a second stop line; the check below rules out
  // there being none.
  EXPECT_EQ(out.find(stop_line), out.rfind(stop_line)) << out;
  EXPECT_NE(out.find(stop_line), std::string::npos) << out;
  EXPECT_FALSE(alive(pid));
  // Host, port, token and pid are fixed at construction, so the serialized text is the same after
  // the stop.
  EXPECT_EQ(backend_info_serialize(*sidecar), before);
}

TEST_F(SidecarTest, ReleasingTheLastReferenceStopsTheBackend) {
  auto sidecar = start();
  ASSERT_TRUE(sidecar);
  const std::uint32_t pid = sidecar->pid();
  // This is the only shared pointer to the manager, so resetting it runs the destructor, which
  // stops the child before returning.
  sidecar.reset();
  EXPECT_FALSE(alive(pid));
}

TEST_F(SidecarTest, ABackendThatDiedIsNotRestartedAndStopStillReturns) {
  auto sidecar = start();
  ASSERT_TRUE(sidecar);
  const std::uint32_t pid = sidecar->pid();
  // Killed behind the manager's back, the child stays unreaped until stop() waits for it, so its
  // pid is still its own.
  kill(static_cast<pid_t>(pid), SIGKILL);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A backend started again would write this file anew, so its absence after stop() shows that
  // none was.
  fs::remove(report_);
  sidecar->stop();
  EXPECT_FALSE(fs::exists(report_)) << "nothing was started again";
  EXPECT_EQ(sidecar->pid(), pid);
}

TEST_F(SidecarTest, MissingBackendNamesTheTriedPath) {
  fs::remove(folder_ / kBackendExecutableName);
  std::string error;
  testing::internal::CaptureStdout();
  auto sidecar = SidecarManager::start({std::nullopt, folder_, {}}, &error);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(sidecar);
  EXPECT_EQ(error,
            "No se encontró el binario del sidecar de Go. Ejecuta scripts/build-sidecar.sh primero. Rutas probadas: "
            "[\"" + (folder_ / "core-engine").string() + "\"]");
  // The launch message is logged only after the executable has been found, so it must not appear
  // here.
  EXPECT_EQ(out, "") << "nothing is launched";
}

TEST_F(SidecarTest, ABackendThatCannotRunIsReported) {
  const fs::path backend = folder_ / kBackendExecutableName;
  fs::remove(backend);
  std::ofstream(backend) << "not a program";
  // The file exists but has no execute permission, so it passes the lookup in start() and fails in
  // posix_spawn.
  fs::permissions(backend, fs::perms::owner_read | fs::perms::owner_write);
  std::string error;
  testing::internal::CaptureStdout();
  auto sidecar = SidecarManager::start({std::nullopt, folder_, {}}, &error);
  // Ends the capture and discards the launch line, which is logged before the spawn is tried.
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(sidecar);
  EXPECT_TRUE(error.starts_with("No se pudo iniciar el binario Go en \"" + backend.string() + "\": ")) << error;
}

TEST(QuotedText, EscapesBackslashesAndQuotes) {
  // The input C:\a "b" gains a backslash before its own backslash and before both quotes, then a
  // pair of enclosing quotes.
  EXPECT_EQ(quoted_text(R"(C:\a "b")"), R"("C:\\a \"b\"")");
}

}  // namespace
}  // namespace shell
