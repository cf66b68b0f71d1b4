/*
 * Moves a run, held as one Json object, through its states. A step is begun, then ended by a
 * posted result, by the backend's own outcome or by being skipped; advance then makes the
 * following step wait or completes the run. "next" holds the index of the one step that may act,
 * and run and step status must agree with it. The functions check this before they change the
 * step, and they take the time from the caller, so one call uses a single moment throughout.
 */
#include "automations/run_state.h"

#include "automations/definition.h"
#include "core/api_error.h"
#include "core/time_text.h"

namespace quillory::backend {
namespace {

constexpr std::size_t kMaxErrorChars = 2000;

// Milliseconds since the clock's epoch, used for the step times that get subtracted from each
// other. The run's own dates are stored as text by iso_time.
std::int64_t millis(TimePoint when) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

std::string status_of(const Json& value) { return value.value("status", ""); }

Json& step_at(Json& run, std::size_t index) {
  Json& steps = run["steps"];
  if (!steps.is_array() || index >= steps.size()) throw not_found("La ejecución no tiene ese paso.");
  return steps[index];
}

void require_next(const Json& run, std::size_t index) {
  if (index != next_step(run)) throw conflict("Ese no es el siguiente paso de la ejecución.");
}

// The next step of a run that waits for the user (pending, or failed and to be retried).
Json& waiting_step(Json& run, std::size_t index, const char* when_running) {
  Json& step = step_at(run, index);
  const std::string status = status_of(run);
  if (status == "running") throw conflict(when_running);
  if (status != "pending" && status != "failed") throw conflict("La ejecución ya terminó.");
  require_next(run, index);
  return step;
}

// Refuses late or repeated results: once a step has ended or the run was stopped, at least one of
// the three conditions fails.
void require_running_step(Json& run, std::size_t index) {
  Json& step = step_at(run, index);
  if (status_of(run) != "running" || index != next_step(run) || status_of(step) != "running") {
    throw conflict("Ese paso no está en curso.");
  }
}

void touch(Json& run, TimePoint now) { run["updatedAt"] = iso_time(now); }

// Ends the step at `index` and makes the following one wait for the user.
void advance(Json& run, std::size_t index, TimePoint now) {
  const std::size_t next = index + 1;
  run["next"] = next;
  if (next >= run["steps"].size()) {
    run["status"] = "completed";
    run["finishedAt"] = iso_time(now);
  } else {
    run["status"] = "pending";
    run["steps"][next]["readyAt"] = millis(now);
  }
  touch(run, now);
}

void finish_timing(Json& step, TimePoint now) {
  // The duration is held at zero or more in case the clock was set back while the step ran.
  if (step.contains("startedAt")) step["durationMs"] = std::max<std::int64_t>(0, millis(now) - step["startedAt"].get<std::int64_t>());
}

std::string clipped(std::string text) {
  if (utf8_length(text) <= kMaxErrorChars) return text;
  std::size_t chars = 0;
  std::size_t cut = 0;
  for (; cut < text.size(); ++cut) {
    // Only bytes that begin a character are counted. The loop stops at the first byte of character
    // 2001, so the cut never splits a character; the ellipsis is added on top of the 2000 kept.
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80 && chars++ == kMaxErrorChars) break;
  }
  text.resize(cut);
  return text + "…";
}

}  // namespace

Json new_run(const std::string& id, const std::string& automation_id, const Json& definition, const RunOrigin& origin,
             TimePoint now) {
  Json steps = Json::array();
  for (const Json& step : definition.value("steps", Json::array())) {
    // Only the type is copied from the definition; the rest of a run's step is filled in as it
    // proceeds.
    steps.push_back({{"type", step.value("type", "")}, {"status", "pending"}});
  }
  if (!steps.empty()) steps[0]["readyAt"] = millis(now);
  Json run{{"id", id},
           {"automationId", automation_id},
           {"reason", origin.reason},
           {"createdAt", iso_time(now)},
           {"updatedAt", iso_time(now)},
           {"status", steps.empty() ? "completed" : "pending"},
           {"next", std::size_t{0}},
           {"steps", std::move(steps)}};
  if (origin.trigger_file) run["triggerFile"] = *origin.trigger_file;
  if (origin.scheduled_for) run["scheduledFor"] = iso_time(*origin.scheduled_for);
  if (origin.event) run["event"] = *origin.event;
  return run;
}

bool is_open_run(const Json& run) {
  const std::string status = status_of(run);
  return status == "pending" || status == "running" || status == "failed";
}

std::size_t next_step(const Json& run) {
  const auto it = run.find("next");
  return it != run.end() && it->is_number_unsigned() ? it->get<std::size_t>() : 0;
}

void begin_step(Json& run, std::size_t index, TimePoint now) {
  Json& step = waiting_step(run, index, "La ejecución ya tiene un paso en curso.");
  step["status"] = "running";
  step.erase("error");
  step["startedAt"] = millis(now);
  // The wait counts from when the step last became ready. Ready at 1000 and started at 4500 gives
  // 3500; after a failure it counts from that failure.
  if (step.contains("readyAt")) step["waitMs"] = std::max<std::int64_t>(0, millis(now) - step["readyAt"].get<std::int64_t>());
  run["status"] = "running";
  touch(run, now);
}

void record_result(Json& run, std::size_t index, const Json& result, TimePoint now) {
  if (!result.is_object()) throw bad_request("El resultado del paso debe ser un objeto JSON.");
  const auto decision = result.find("decision");
  const auto ok = result.find("ok");
  // A valid decision takes precedence over "ok". Any other decision text is ignored, and the
  // result then needs a boolean "ok".
  const bool is_decision = decision != result.end() && decision->is_string() &&
                           (*decision == "sent" || *decision == "discarded");
  if (!is_decision && (ok == result.end() || !ok->is_boolean())) {
    throw bad_request("El resultado del paso necesita \"ok\" (verdadero o falso) o \"decision\" (sent o discarded).");
  }
  // The shape of the result is checked first, so a malformed one gives 400 even when the step is
  // not running.
  require_running_step(run, index);
  Json& step = run["steps"][index];
  finish_timing(step, now);
  // A count that is negative or not an integer is left out without refusing the result.
  if (const auto tools = result.find("tools"); tools != result.end() && tools->is_number_integer() && *tools >= 0) {
    step["tools"] = *tools;
  }
  if (const auto reason = result.find("stopReason"); reason != result.end() && reason->is_string()) {
    step["stopReason"] = clipped(reason->get<std::string>());
  }
  if (is_decision) {
    if (*decision == "sent") {
      step["status"] = "done";
      if (const auto id = result.find("messageId"); id != result.end() && id->is_string()) {
        step["messageId"] = clipped(id->get<std::string>());
      }
    } else {
      // Discarding ends only this step; the run goes on to the next one.
      step["status"] = "discarded";
    }
    advance(run, index, now);
    return;
  }
  if (ok->get<bool>()) {
    step["status"] = "done";
    advance(run, index, now);
    return;
  }
  const auto error = result.find("error");
  std::string text = error != result.end() && error->is_string() ? error->get<std::string>() : std::string();
  if (text.empty()) text = "El paso falló.";
  // The step must still be "running" here, since fail_step checks it again. It also repeats the
  // timing, with the same `now` and so the same duration.
  fail_step(run, index, text, now);
}

void complete_step(Json& run, std::size_t index, const Json& output, TimePoint now) {
  require_running_step(run, index);
  Json& step = run["steps"][index];
  finish_timing(step, now);
  step["status"] = "done";
  if (output.is_object() && !output.empty()) step["output"] = output;
  advance(run, index, now);
}

// "next" stays where it is, so the same step can be begun again or skipped.
void fail_step(Json& run, std::size_t index, const std::string& error, TimePoint now) {
  require_running_step(run, index);
  Json& step = run["steps"][index];
  finish_timing(step, now);
  step["status"] = "failed";
  step["error"] = clipped(error);
  // The retry waits for the user's click again.
  step["readyAt"] = millis(now);
  run["status"] = "failed";
  touch(run, now);
}

// Works on a pending or a failed step. Skipping the last one completes the run.
void skip_step(Json& run, std::size_t index, TimePoint now) {
  Json& step = waiting_step(run, index, "No se puede saltar un paso en curso: detén la ejecución.");
  step["status"] = "skipped";
  step.erase("error");
  advance(run, index, now);
}

// A step in progress ends as skipped with its time recorded, while pending and failed steps keep
// their status. A result that arrives afterwards is refused because the run is no longer running.
void stop_run(Json& run, TimePoint now) {
  if (!is_open_run(run)) throw conflict("La ejecución ya terminó.");
  for (Json& step : run["steps"]) {
    if (status_of(step) == "running") {
      finish_timing(step, now);
      step["status"] = "skipped";
    }
  }
  run["status"] = "stopped";
  run["finishedAt"] = iso_time(now);
  touch(run, now);
}

}  // namespace quillory::backend
