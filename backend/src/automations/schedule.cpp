/*
 * Works out the newest moment a schedule trigger came due and what to do about it. decide_schedule
 * takes that slot from latest_slot, drops it if it was handled, and otherwise weighs its age
 * against the tolerance. Nothing is remembered between calls, so the caller must pass the handled
 * slot back in.
 */
#include "automations/schedule.h"

#include <cstdio>
#include <ctime>

namespace quillory::backend {
namespace {

std::tm local_tm(TimePoint when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return tm;
}

bool day_allowed(const Json& trigger, int monday_first_weekday) {
  const std::string every = trigger.value("every", "");
  if (every == "day") return true;
  // Weekdays run from 1 for Monday to 7 for Sunday.
  if (every == "weekdays") return monday_first_weekday <= 5;
  if (every == "weekly") return monday_first_weekday == trigger.value("weekday", 1);
  return false;
}

}  // namespace

std::optional<TimePoint> latest_slot(const Json& trigger, TimePoint now) {
  if (!trigger.is_object() || trigger.value("type", "") != "schedule") return std::nullopt;
  const std::string time = trigger.value("time", "");
  int hour = 0;
  int minute = 0;
  if (std::sscanf(time.c_str(), "%2d:%2d", &hour, &minute) != 2) return std::nullopt;
  const std::tm today = local_tm(now);
  // A week back always holds an allowed day.
  for (int days_back = 0; days_back <= 8; ++days_back) {
    std::tm candidate = today;
    // Zero or negative day numbers are fine: mktime turns 1 January less one day into 31 December.
    candidate.tm_mday -= days_back;
    candidate.tm_hour = hour;
    candidate.tm_min = minute;
    candidate.tm_sec = 0;
    // Lets mktime find the summer time of that date, which can differ from today's.
    candidate.tm_isdst = -1;
    const std::time_t at = std::mktime(&candidate);
    if (at == static_cast<std::time_t>(-1)) return std::nullopt;
    // Read after mktime, which sets the weekday of the shifted date.
    const int weekday = candidate.tm_wday == 0 ? 7 : candidate.tm_wday;
    const TimePoint slot = std::chrono::system_clock::from_time_t(at);
    // Today's time may still lie ahead. A weekly trigger asked an hour early on its own day fails
    // here at 0 days back and matches at 7.
    if (slot <= now && day_allowed(trigger, weekday)) return slot;
  }
  return std::nullopt;
}

ScheduleDecision decide_schedule(const Json& trigger, std::optional<TimePoint> handled, TimePoint now,
                                 std::chrono::seconds tolerance) {
  const auto slot = latest_slot(trigger, now);
  if (!slot || (handled && *slot <= *handled)) return {};
  if (now - *slot <= tolerance) return {SlotAction::Fire, *slot};
  return {trigger.value("guaranteed", false) ? SlotAction::FireMissed : SlotAction::Skip, *slot};
}

std::string local_date(TimePoint when) {
  const std::tm tm = local_tm(when);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buffer;
}

TimePoint local_day_start(TimePoint when) {
  std::tm tm = local_tm(when);
  tm.tm_hour = 0;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

}  // namespace quillory::backend
