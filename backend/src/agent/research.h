#pragma once
// Research in fixed phases: search the web with a few queries, read the best pages,
// extract the facts that answer the goal with their source, check each fact against its
// source, and give the model a cited summary. The run's model writes the queries and
// extracts; the judge chooses what to read and checks. Progress goes out as
// "research.started" and "research.phase" events.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "agent/web_access.h"
#include "core/json_util.h"
#include "llm/chat_types.h"

namespace quillory::backend {

struct ResearchLimits {
  std::size_t queries = 3;
  std::size_t pages = 5;
  std::size_t facts_per_page = 5;
  std::size_t facts = 12;
  std::size_t page_chars = 24000;     // of one page's text, given to the extractor
  std::size_t total_chars = 1000000;  // page text read in all
  std::chrono::milliseconds time{std::chrono::minutes(4)};
  int model_calls = 24;
};

// "extraccion" looks for concrete data in few sources; any other mode researches a topic.
ResearchLimits research_limits(bool extraction, std::chrono::milliseconds time);

class ResearchWeb {
 public:
  virtual ~ResearchWeb() = default;
  // Both throw WebError; `stop` cuts a request short.
  virtual std::vector<SearchHit> search(const std::string& query, const std::atomic<bool>& stop) = 0;
  virtual PageText read(const std::string& url, bool screenshot, const std::atomic<bool>& stop) = 0;
};

struct ResearchModels {
  ChatProvider& provider;
  std::string worker;          // the run's own model
  std::string judge;           // the same model, or the provider's cheaper one
  bool judge_sees_captures = true;
};

struct ResearchResult {
  bool ok = true;
  std::string output;   // what the model reads
  std::string summary;  // one line for the step list
};

using ResearchEvents = std::function<void(nlohmann::json)>;

// Returns {false, "Cancelado."} once `cancel` is set; past the time or call budget it
// summarises what it checked so far.
ResearchResult run_research(const std::string& goal, bool extraction, ResearchWeb& web, ResearchModels& models,
                            const ResearchLimits& limits, const ResearchEvents& emit, const std::atomic<bool>& cancel);

// Exposed for tests: the JSON value inside a model's answer (code fences and words around
// it are dropped); null when there is none.
nlohmann::json json_in_answer(std::string_view text);
// Where `quote` occurs in `text` ignoring letter case (ASCII) and runs of white space, as
// a byte offset into `text`; npos when it does not.
std::size_t find_quote(std::string_view text, std::string_view quote);

}  // namespace quillory::backend
