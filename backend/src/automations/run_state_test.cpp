/*
 * Walks a run, kept as one Json value, through its life and checks its statuses, its next step and
 * the error codes after each change. Each test builds a run with fresh_run and moves it on in
 * place, so every expectation depends on the calls above it. A step is begun first and then ended
 * by a result, a completion, a failure, a skip or a stop. Calls that must be refused go through
 * status_of_error, which turns the thrown error into a number to compare.
 */
#include "automations/run_state.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/api_error.h"

namespace quillory::backend {
namespace {

using namespace std::chrono_literals;

// A fixed start makes every wait and duration an exact number, with no clock read during the test.
const TimePoint kStart = std::chrono::system_clock::from_time_t(1800000000);

Json definition(std::initializer_list<const char*> types) {
  Json steps = Json::array();
  for (const char* type : types) steps.push_back({{"type", type}});
  return {{"name", "x"}, {"steps", steps}};
}

Json fresh_run(std::initializer_list<const char*> types) {
  // The origin's "file" comes back as the run's reason and its path as triggerFile, which the
  // first test checks.
  return new_run("r1", "a1", definition(types), RunOrigin{"file", "entrada/a.docx", std::nullopt, std::nullopt}, kStart);
}

// Returns 0 when nothing is thrown, so a wrongly accepted call shows up as 0 against the expected
// code. Exceptions of other types pass through and fail the test.
int status_of_error(const std::function<void()>& action) {
  try {
    action();
  } catch (const ApiError& error) {
    return error.status();
  }
  return 0;
}

TEST(AutomationRunState, ANewRunWaitsAtItsFirstStep) {
  const Json run = fresh_run({"agent", "pdf"});
  EXPECT_EQ(run["status"], "pending");
  EXPECT_EQ(next_step(run), 0u);
  EXPECT_EQ(run["triggerFile"], "entrada/a.docx");
  EXPECT_EQ(run["reason"], "file");
  ASSERT_EQ(run["steps"].size(), 2u);
  // Compares the whole step, so an unexpected extra key on a fresh step fails too.
  EXPECT_EQ(run["steps"][1], Json({{"type", "pdf"}, {"status", "pending"}}));
  EXPECT_TRUE(is_open_run(run));
}

TEST(AutomationRunState, StepsRunOneAtATimeAndTheRunCompletes) {
  Json run = fresh_run({"agent", "email"});
  begin_step(run, 0, kStart + 5s);
  EXPECT_EQ(run["status"], "running");
  EXPECT_EQ(run["steps"][0]["status"], "running");
  // Measured from the creation of the run: begun at kStart + 5s, so 5000 ms.
  EXPECT_EQ(run["steps"][0]["waitMs"], 5000);
  EXPECT_EQ(status_of_error([&] { begin_step(run, 0, kStart); }), 409);
  EXPECT_EQ(status_of_error([&] { skip_step(run, 0, kStart); }), 409);
  EXPECT_EQ(status_of_error([&] { record_result(run, 1, {{"ok", true}}, kStart); }), 409);

  record_result(run, 0, {{"ok", true}, {"tools", 3}, {"stopReason", "end_turn"}}, kStart + 65s);
  EXPECT_EQ(run["steps"][0]["status"], "done");
  // Counted from the begin, not the creation: 65 s less 5 s is 60000 ms.
  EXPECT_EQ(run["steps"][0]["durationMs"], 60000);
  EXPECT_EQ(run["steps"][0]["tools"], 3);
  EXPECT_EQ(run["steps"][0]["stopReason"], "end_turn");
  EXPECT_EQ(run["status"], "pending");
  EXPECT_EQ(next_step(run), 1u);
  // A result for a step that is not running any more changes nothing.
  EXPECT_EQ(status_of_error([&] { record_result(run, 0, {{"ok", true}}, kStart); }), 409);

  begin_step(run, 1, kStart + 70s);
  // A result may carry a decision instead of "ok". "sent" ends the step as done, and with no step
  // left the run is completed.
  record_result(run, 1, {{"decision", "sent"}, {"messageId", "<m1@x>"}}, kStart + 80s);
  EXPECT_EQ(run["steps"][1]["status"], "done");
  EXPECT_EQ(run["steps"][1]["messageId"], "<m1@x>");
  EXPECT_EQ(run["status"], "completed");
  EXPECT_FALSE(is_open_run(run));
  EXPECT_EQ(status_of_error([&] { begin_step(run, 1, kStart); }), 409);
  EXPECT_EQ(status_of_error([&] { stop_run(run, kStart); }), 409);
}

TEST(AutomationRunState, AFailedStepCanBeRetriedOrSkipped) {
  Json run = fresh_run({"agent", "pdf", "email"});
  begin_step(run, 0, kStart);
  record_result(run, 0, {{"ok", false}, {"error", "Configura el asistente en Ajustes › Asistente."}}, kStart + 1s);
  EXPECT_EQ(run["status"], "failed");
  EXPECT_EQ(run["steps"][0]["status"], "failed");
  EXPECT_EQ(run["steps"][0]["error"], "Configura el asistente en Ajustes › Asistente.");
  // A failed step stays the next one and the run stays open; that is what allows both a retry and
  // a skip.
  EXPECT_EQ(next_step(run), 0u);
  EXPECT_TRUE(is_open_run(run));

  begin_step(run, 0, kStart + 10s);  // retry
  EXPECT_FALSE(run["steps"][0].contains("error"));
  // On a retry the wait starts at the failure: from 1 s to 10 s is 9000 ms.
  EXPECT_EQ(run["steps"][0]["waitMs"], 9000);
  fail_step(run, 0, "otra vez", kStart + 11s);
  skip_step(run, 0, kStart + 12s);
  EXPECT_EQ(run["steps"][0]["status"], "skipped");
  EXPECT_EQ(run["status"], "pending");
  EXPECT_EQ(next_step(run), 1u);

  begin_step(run, 1, kStart + 13s);
  complete_step(run, 1, {{"pdf", "documentos/a.pdf"}}, kStart + 14s);
  EXPECT_EQ(run["steps"][1]["output"], Json({{"pdf", "documentos/a.pdf"}}));
  begin_step(run, 2, kStart + 15s);
  record_result(run, 2, {{"decision", "discarded"}}, kStart + 16s);
  // "discarded" keeps its own status but still counts as finished, so the run completes.
  EXPECT_EQ(run["steps"][2]["status"], "discarded");
  EXPECT_EQ(run["status"], "completed");
}

TEST(AutomationRunState, WrongStepsAndBadResultsAreRefused) {
  Json run = fresh_run({"agent", "pdf"});
  EXPECT_EQ(status_of_error([&] { begin_step(run, 1, kStart); }), 409);
  EXPECT_EQ(status_of_error([&] { skip_step(run, 1, kStart); }), 409);
  // An index beyond the last step is 404; an existing step out of its turn is 409.
  EXPECT_EQ(status_of_error([&] { begin_step(run, 5, kStart); }), 404);
  begin_step(run, 0, kStart);
  // The bad values are a wrong container, an object with neither key, an "ok" that is no boolean,
  // an unknown decision and a decision that is no text.
  for (const Json& bad : {Json::array(), Json::object(), Json{{"ok", "yes"}}, Json{{"decision", "maybe"}},
                          Json{{"decision", 1}}}) {
    EXPECT_EQ(status_of_error([&] { record_result(run, 0, bad, kStart); }), 400) << bad.dump();
  }
  // Refused results must leave the step running, or the valid failure recorded next would be
  // refused as well.
  EXPECT_EQ(run["steps"][0]["status"], "running");
  // A failure without a text still says something.
  record_result(run, 0, {{"ok", false}}, kStart);
  EXPECT_FALSE(run["steps"][0]["error"].get<std::string>().empty());
}

TEST(AutomationRunState, StoppingEndsTheRunWhateverItsStep) {
  Json running = fresh_run({"agent", "pdf"});
  begin_step(running, 0, kStart);
  stop_run(running, kStart + 1s);
  EXPECT_EQ(running["status"], "stopped");
  EXPECT_EQ(running["steps"][0]["status"], "skipped");
  // Stopping skips the running step but leaves the ones after it untouched.
  EXPECT_EQ(running["steps"][1]["status"], "pending");
  EXPECT_FALSE(is_open_run(running));
  EXPECT_EQ(status_of_error([&] { record_result(running, 0, {{"ok", true}}, kStart); }), 409);
  EXPECT_EQ(status_of_error([&] { begin_step(running, 0, kStart); }), 409);

  Json failed = fresh_run({"agent"});
  begin_step(failed, 0, kStart);
  fail_step(failed, 0, "x", kStart);
  stop_run(failed, kStart);
  EXPECT_EQ(failed["status"], "stopped");
  // A step that had already failed keeps that status, so the stopped run still shows what went
  // wrong.
  EXPECT_EQ(failed["steps"][0]["status"], "failed");
}

TEST(AutomationRunState, LongErrorsAreClippedOnACharacterBoundary) {
  Json run = fresh_run({"agent"});
  begin_step(run, 0, kStart);
  std::string error;
  // Each "é" is two bytes in UTF-8, 6000 in all, so a cut after an odd number of bytes would split
  // a character.
  for (int i = 0; i < 3000; ++i) error += "é";
  fail_step(run, 0, error, kStart);
  const std::string kept = run["steps"][0]["error"].get<std::string>();
  EXPECT_LT(kept.size(), error.size());
  EXPECT_TRUE(is_valid_utf8(kept));
}

}  // namespace
}  // namespace quillory::backend
