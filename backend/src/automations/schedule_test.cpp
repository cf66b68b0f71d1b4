/*
 * Checks slots and decisions at fixed local times in one fixed time zone, so the machine's own
 * zone does not matter. The fixture sets that zone before each test and puts the old one back
 * after it. local and trigger build the inputs, and the decision test passes earlier slots back as
 * handled, the way a caller would.
 */
#include "automations/schedule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace quillory::backend {
namespace {

using namespace std::chrono_literals;

// Central European time with its summer rule, without needing the zone database.
class ScheduleTest : public ::testing::Test {
 protected:
  // TZ belongs to the whole process, so the old value is kept for TearDown. An empty optional
  // means it was unset, which differs from set but empty.
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
  }
  void TearDown() override {
    if (saved_) ::setenv("TZ", saved_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  // Takes the month as 1 to 12 and the full year. It goes through mktime, so it has to run after
  // SetUp to use the test zone.
  static TimePoint local(int year, int month, int day, int hour, int minute, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
  }
  static Json trigger(const char* every, const char* time, int weekday = 1, bool guaranteed = false) {
    // The weekday is written for every kind of trigger, but the day rule reads it only for
    // "weekly".
    return {{"type", "schedule"}, {"every", every}, {"time", time}, {"weekday", weekday}, {"guaranteed", guaranteed}};
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(ScheduleTest, LatestSlotFollowsTheRuleOfDays) {
  // 2026-12-16 is a Wednesday, 2026-12-20 a Sunday.
  struct Case {
    const char* what;
    Json trigger;
    TimePoint now;
    TimePoint expected;
  };
  // The Sunday case goes back two days to Friday the 18th. The weekly case asked on Tuesday the
  // 22nd goes back six days to Wednesday the 16th.
  const std::vector<Case> cases = {
      {"daily, just after", trigger("day", "08:00"), local(2026, 12, 16, 8, 0, 30), local(2026, 12, 16, 8, 0)},
      {"daily, exactly at", trigger("day", "08:00"), local(2026, 12, 16, 8, 0), local(2026, 12, 16, 8, 0)},
      {"daily, before", trigger("day", "08:00"), local(2026, 12, 16, 7, 59), local(2026, 12, 15, 8, 0)},
      {"weekdays on Sunday", trigger("weekdays", "08:00"), local(2026, 12, 20, 9, 0), local(2026, 12, 18, 8, 0)},
      {"weekly Wednesday on Tuesday", trigger("weekly", "23:15", 3), local(2026, 12, 22, 12, 0), local(2026, 12, 16, 23, 15)},
      {"weekly Sunday", trigger("weekly", "10:00", 7), local(2026, 12, 20, 10, 5), local(2026, 12, 20, 10, 0)},
      {"over new year", trigger("day", "23:59"), local(2027, 1, 1, 0, 1), local(2026, 12, 31, 23, 59)},
  };
  for (const Case& c : cases) {
    const auto slot = latest_slot(c.trigger, c.now);
    // Stops the test here on an empty slot, since the next line dereferences it.
    ASSERT_TRUE(slot) << c.what;
    EXPECT_EQ(*slot, c.expected) << c.what;
  }
  EXPECT_FALSE(latest_slot({{"type", "manual"}}, local(2026, 12, 16, 8, 0)));
}

TEST_F(ScheduleTest, AMissingHourOfTheSpringChangeStillGivesASlot) {
  // 2026-03-29 02:30 does not exist in this zone.
  const TimePoint now = local(2026, 3, 29, 12, 0);
  // Which real moment stands for the missing 02:30 is left to mktime, so the test checks a range
  // of one day and not an exact time.
  const auto slot = latest_slot(trigger("day", "02:30"), now);
  ASSERT_TRUE(slot);
  EXPECT_LE(*slot, now);
  EXPECT_GT(*slot, now - 24h);
}

TEST_F(ScheduleTest, DecisionsFireOnceOnTimeAndCatchUpOnlyWhenGuaranteed) {
  const TimePoint slot = local(2026, 12, 16, 8, 0);
  const Json plain = trigger("day", "08:00");
  const Json guaranteed = trigger("day", "08:00", 1, true);
  const auto tolerance = std::chrono::seconds(300);

  ScheduleDecision on_time = decide_schedule(plain, slot - 24h, slot + 1s, tolerance);
  EXPECT_EQ(on_time.action, SlotAction::Fire);
  EXPECT_EQ(on_time.slot, slot);
  // The slot is already handled, so nothing is due, even 23 hours later: the next slot comes after
  // 24.
  EXPECT_EQ(decide_schedule(plain, slot, slot + 2s, tolerance).action, SlotAction::None);
  EXPECT_EQ(decide_schedule(plain, slot, slot + 23h, tolerance).action, SlotAction::None);

  // Three days off: one late run for the latest slot, none for a plain schedule.
  const TimePoint back = slot + 3 * 24h + 2h;
  // The computer is back at 10:00 on the 19th. That day's 08:00 slot is two hours old, far beyond
  // the 300 seconds, so it counts as missed.
  const ScheduleDecision missed = decide_schedule(guaranteed, slot - 24h, back, tolerance);
  EXPECT_EQ(missed.action, SlotAction::FireMissed);
  EXPECT_EQ(missed.slot, slot + 3 * 24h);
  // Passing the missed slot back as handled is what keeps it from being prepared again a minute
  // later.
  EXPECT_EQ(decide_schedule(guaranteed, missed.slot, back + 1min, tolerance).action, SlotAction::None);
  EXPECT_EQ(decide_schedule(plain, slot - 24h, back, tolerance).action, SlotAction::Skip);
  // Nothing handled yet counts as due.
  EXPECT_EQ(decide_schedule(plain, std::nullopt, slot + 1s, tolerance).action, SlotAction::Fire);
}

TEST_F(ScheduleTest, LocalDayStartsAtLocalMidnight) {
  // Half past midnight here is 23:30 UTC of the day before, so using UTC would give the wrong day.
  EXPECT_EQ(local_day_start(local(2026, 12, 16, 0, 30)), local(2026, 12, 16, 0, 0));
  EXPECT_EQ(local_date(local(2026, 12, 16, 0, 30)), "2026-12-16");
}

}  // namespace
}  // namespace quillory::backend
