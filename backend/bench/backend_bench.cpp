// Figures for the local service: spawn-to-healthy time, small-file read and write
// latency with 50 concurrent clients, and API latency while 50 event streams stay open.
// Build with -DQUILLORY_BENCHMARKS=ON (a release build gives the meaningful numbers).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine_process.h"
#include "test_support/temp_dir.h"

namespace quillory::backend::testing {
namespace {

using Clock = std::chrono::steady_clock;

// One engine with one project shared by the load benchmarks.
struct SharedEngine {
  TempDir home;
  std::unique_ptr<EngineProcess> engine;
  std::string project_base;

  SharedEngine() {
    engine = std::make_unique<EngineProcess>(home.path());
    if (!engine->wait_healthy()) throw std::runtime_error("core-engine did not start");
    httplib::Client client("127.0.0.1", engine->port());
    auto reply = client.Post("/api/projects", {{"X-Auth-Token", engine->token()}},
                             nlohmann::json{{"path", (home.path() / "bench").string()}, {"create", true}}.dump(),
                             "application/json");
    if (!reply || reply->status != 200) throw std::runtime_error("cannot create the project");
    project_base = "/api/projects/" + nlohmann::json::parse(reply->body)["project"]["id"].get<std::string>();
  }
};

SharedEngine& shared() {
  static SharedEngine instance;
  return instance;
}

void BM_SpawnToHealthy(benchmark::State& state) {
  for (auto _ : state) {
    TempDir home;
    const auto start = Clock::now();
    EngineProcess engine(home.path());
    if (!engine.wait_healthy()) {
      state.SkipWithError("core-engine did not become healthy");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["target_ms"] = 150;
}
BENCHMARK(BM_SpawnToHealthy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SmallFileWrite(benchmark::State& state) {
  SharedEngine& s = shared();
  httplib::Client client("127.0.0.1", s.engine->port());
  client.set_keep_alive(true);
  const std::string path = s.project_base + "/files/contexto/nota-" + std::to_string(state.thread_index()) + ".md";
  const std::string body(1024, 'x');
  for (auto _ : state) {
    const auto start = Clock::now();
    auto reply = client.Put(path.c_str(), {{"X-Auth-Token", s.engine->token()}}, body, "text/markdown; charset=utf-8");
    if (!reply || reply->status != 204) {
      state.SkipWithError(reply ? ("write answered " + std::to_string(reply->status) + ": " + reply->body).c_str()
                                : ("write got no reply: " + httplib::to_string(reply.error())).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_SmallFileWrite)->Threads(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_SmallFileRead(benchmark::State& state) {
  SharedEngine& s = shared();
  httplib::Client client("127.0.0.1", s.engine->port());
  client.set_keep_alive(true);
  const std::string path = s.project_base + "/files/contexto/nota-" + std::to_string(state.thread_index()) + ".md";
  client.Put(path.c_str(), {{"X-Auth-Token", s.engine->token()}}, std::string(1024, 'x'), "text/markdown");
  for (auto _ : state) {
    const auto start = Clock::now();
    auto reply = client.Get(path.c_str(), {{"X-Auth-Token", s.engine->token()}});
    if (!reply || reply->status != 200) state.SkipWithError("read failed");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_SmallFileRead)->Threads(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_ApiWhileFiftyStreamsOpen(benchmark::State& state) {
  SharedEngine& s = shared();
  std::atomic<bool> stop{false};
  std::atomic<int> connected{0};
  std::vector<std::unique_ptr<httplib::Client>> stream_clients;
  std::vector<std::thread> readers;
  for (int i = 0; i < 50; ++i) {
    stream_clients.push_back(std::make_unique<httplib::Client>("127.0.0.1", s.engine->port()));
    httplib::Client* client = stream_clients.back().get();
    client->set_read_timeout(std::chrono::seconds(60));
    readers.emplace_back([&, client] {
      bool counted = false;
      client->Get("/api/events", {{"X-Auth-Token", s.engine->token()}}, [&](const char*, size_t) {
        if (!counted) {
          counted = true;
          ++connected;
        }
        return !stop.load();
      });
    });
  }
  while (connected.load() < 50) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  httplib::Client client("127.0.0.1", s.engine->port());
  for (auto _ : state) {
    const auto start = Clock::now();
    auto reply = client.Get((s.project_base + "/tree").c_str(), {{"X-Auth-Token", s.engine->token()}});
    if (!reply || reply->status != 200) state.SkipWithError("API did not answer");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["open_streams"] = connected.load();
  stop = true;
  for (auto& c : stream_clients) c->stop();
  for (auto& t : readers) t.join();
}
BENCHMARK(BM_ApiWhileFiftyStreamsOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace quillory::backend::testing

BENCHMARK_MAIN();
