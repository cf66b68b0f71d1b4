#include "events/event_bus.h"

#include <gtest/gtest.h>

#include <thread>

#include "events/run_events.h"

namespace quillory::backend {
namespace {

using namespace std::chrono_literals;

TEST(EventBus, FansOutToEverySubscriberAndCloseWakesThem) {
  EventBus bus;
  auto a = bus.subscribe();
  auto b = bus.subscribe();
  bus.publish({{"type", "x"}});
  EXPECT_EQ(a->next(10ms), (nlohmann::json{{"type", "x"}}));
  EXPECT_EQ(b->next(10ms), (nlohmann::json{{"type", "x"}}));
  EXPECT_FALSE(a->next(1ms));
  b.reset();
  EXPECT_EQ(bus.subscriber_count(), 1u);

  std::thread closer([&] {
    std::this_thread::sleep_for(20ms);
    bus.close();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(a->next(10s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(a->closed());
  EXPECT_TRUE(bus.subscribe()->closed());
  closer.join();
}

TEST(RunLog, NumbersEventsReplaysAfterACursorAndStopsAtTheTerminalEvent) {
  RunRegistry runs;
  auto log = runs.create("r1");
  EXPECT_EQ(log->append({{"type", "run.started"}}), 1);
  EXPECT_EQ(log->append({{"type", "text.delta"}, {"text", "a"}}), 2);
  EXPECT_EQ(log->append({{"type", "run.completed"}}), 3);
  EXPECT_EQ(log->append({{"type", "text.delta"}}), 0);  // nothing after the end

  const auto batch = log->after(1, 10ms);
  ASSERT_EQ(batch.events.size(), 2u);
  EXPECT_EQ(batch.events[0]["id"], 2);
  EXPECT_EQ(batch.events[1]["type"], "run.completed");
  EXPECT_TRUE(batch.finished);
  EXPECT_TRUE(log->after(3, 1ms).events.empty());
  EXPECT_EQ(runs.find("r1"), log);
  EXPECT_EQ(runs.find("r2"), nullptr);
  EXPECT_TRUE(is_terminal_run_event({{"type", "run.failed"}}));
}

}  // namespace
}  // namespace quillory::backend
