#pragma once
// When a schedule trigger is due. Times of day are the computer's local wall-clock time.
#include <chrono>
#include <optional>
#include <string>

#include "core/json_util.h"

namespace quillory::backend {

using TimePoint = std::chrono::system_clock::time_point;

// The latest moment at or before `now` that the trigger names; nullopt for other triggers.
std::optional<TimePoint> latest_slot(const Json& trigger, TimePoint now);

enum class SlotAction { None, Fire, FireMissed, Skip };
struct ScheduleDecision {
  SlotAction action = SlotAction::None;
  TimePoint slot{};
};

// `handled` is the latest slot already dealt with. A slot noticed within `tolerance` fires
// on time; an older one was missed (the computer was off or asleep) and is prepared late
// only for a guaranteed schedule, else passed over. Missed days collapse into one run.
ScheduleDecision decide_schedule(const Json& trigger, std::optional<TimePoint> handled, TimePoint now,
                                 std::chrono::seconds tolerance);

// Local calendar date "YYYY-MM-DD" and the start of that local day.
std::string local_date(TimePoint when);
TimePoint local_day_start(TimePoint when);

}  // namespace quillory::backend
