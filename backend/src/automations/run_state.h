#pragma once
// The life of a prepared run. It waits ("pending") until the user starts its next step;
// the step runs ("running") until its result arrives; a failed step leaves the run
// "failed" with the same step next, to be retried or skipped. Pending, running and
// failed runs are open: the page lists them as waiting for the user.
#include <cstddef>
#include <optional>
#include <string>

#include "automations/schedule.h"
#include "core/json_util.h"

namespace quillory::backend {

struct RunOrigin {
  std::string reason;  // "file", "schedule", "schedule_missed", "webhook", "test", "manual"
  std::optional<std::string> trigger_file;
  std::optional<TimePoint> scheduled_for;
  std::optional<Json> event;  // {receivedAt, fields}
};

Json new_run(const std::string& id, const std::string& automation_id, const Json& definition, const RunOrigin& origin,
             TimePoint now);
bool is_open_run(const Json& run);
std::size_t next_step(const Json& run);

// Each throws ApiError 409 when the run is not in a state for it and 404 for a step that
// does not exist.
void begin_step(Json& run, std::size_t index, TimePoint now);
// `result` as the page posts it: {ok, error?, tools?, stopReason?} or {decision, messageId?};
// 400 for anything else. Only a running step takes a result.
void record_result(Json& run, std::size_t index, const Json& result, TimePoint now);
// The backend's own outcome of a running step.
void complete_step(Json& run, std::size_t index, const Json& output, TimePoint now);
void fail_step(Json& run, std::size_t index, const std::string& error, TimePoint now);
void skip_step(Json& run, std::size_t index, TimePoint now);
void stop_run(Json& run, TimePoint now);

}  // namespace quillory::backend
