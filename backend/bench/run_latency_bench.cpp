// The service's own latency on an assistant run: from the moment the provider writes
// its first byte to the moment the page's stream reader holds the first text delta.
// The provider is the loopback stand-in, so the figure is the service's parsing, event
// log and stream hand-off only (target: under 20 ms).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <thread>

#include "app/service.h"
#include "test_support/run_client.h"
#include "test_support/stand_in_provider.h"
#include "test_support/temp_dir.h"
#include "test_support/test_config.h"

namespace quillory::backend::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

struct Fixture {
  TempDir dir;
  StandInProvider stand_in{StandInProvider::Protocol::OpenAiChat};
  std::unique_ptr<Service> service;
  std::thread thread;

  Fixture() {
    ServiceConfig config = testing::test_service_config(dir.path());
    service = std::make_unique<Service>(config);
    if (!service->bind()) throw std::runtime_error("cannot bind");
    thread = std::thread([this] { service->run(); });
    service->state().settings().set("llm.endpoints", {{"openai", stand_in.base_url()}});
    service->state().secrets().set("llm.openai", "sk-bench");
    stand_in.set_pieces(0, std::chrono::microseconds(0));
    // Long enough for the reader to attach before the provider speaks.
    stand_in.set_first_byte_delay(std::chrono::milliseconds(30));
  }
  ~Fixture() {
    service->stop();
    thread.join();
  }
};

void BM_FirstByteToFirstTextDelta(benchmark::State& state) {
  Fixture fixture;
  RunClient client(fixture.service->port(), "tok");
  const Json request{{"provider", "openai"},
                     {"model", "stand-in-chat"},
                     {"messages", {{{"role", "user"}, {"content", "Hola"}}}},
                     {"conversationId", "c"}};
  double worst = 0;
  for (auto _ : state) {
    fixture.stand_in.script({ScriptedTurn{{"Hola", " mundo"}, {}, false, 200, ""}});
    const auto started = client.post("/api/agent/runs", request);
    if (started.status != 200) {
      state.SkipWithError("the run did not start");
      break;
    }
    Clock::time_point first_delta{};
    client.follow(started.json()["runId"], 0, std::chrono::seconds(10), [&](const Json& event) {
      if (event["type"] == "text.delta" && first_delta == Clock::time_point{}) first_delta = Clock::now();
    });
    const double seconds = std::chrono::duration<double>(first_delta - fixture.stand_in.first_byte_at()).count();
    worst = std::max(worst, seconds);
    state.SetIterationTime(seconds);
  }
  state.counters["worst_ms"] = worst * 1000.0;
}
BENCHMARK(BM_FirstByteToFirstTextDelta)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace quillory::backend::testing

BENCHMARK_MAIN();
