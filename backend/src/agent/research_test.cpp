// The research pipeline with a scripted model and a web of three pages: the phases and
// their counts, who is asked what (the run's model writes queries and extracts, the judge
// chooses and checks), the citations, and the limits.
#include "agent/research.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace quillory::backend {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

struct Asked {
  std::string model;
  std::string system;
  std::string user;
  bool image = false;
};

// Answers by what is asked; every request is recorded.
class ScriptedModel : public ChatProvider {
 public:
  std::function<std::string(const Asked&)> answer;
  std::vector<Asked> asked;
  std::set<std::string> refused_models;

  ChatResult complete(const ChatRequest& request, const TextSink&, const std::atomic<bool>&) override {
    const ChatTurn& turn = request.turns.at(0);
    Asked entry{request.model, request.system, turn.text, !turn.image_png_base64.empty()};
    asked.push_back(entry);
    if (refused_models.count(request.model) > 0) throw ProviderError("HTTP 404: model not found");
    return {answer(entry), {}, "stop"};
  }
  std::vector<ModelInfo> models() override { return {}; }

  std::vector<Asked> asked_about(const std::string& words) const {
    std::vector<Asked> found;
    for (const Asked& entry : asked) {
      if (entry.system.find(words) != std::string::npos) found.push_back(entry);
    }
    return found;
  }
};

constexpr const char* kQueries = "Preparas búsquedas";
constexpr const char* kChoose = "Eliges qué páginas";
constexpr const char* kExtract = "Extraes de una página";
constexpr const char* kCheck = "Compruebas si una fuente";

class FakeWeb : public ResearchWeb {
 public:
  std::map<std::string, std::vector<SearchHit>> results;  // by query
  std::map<std::string, PageText> pages;                  // by address
  std::vector<std::string> searched;
  std::vector<std::pair<std::string, bool>> reads;  // address, screenshot
  bool block_reads = false;                          // a read waits until it is stopped
  std::shared_ptr<std::atomic<bool>> reading = std::make_shared<std::atomic<bool>>(false);
  std::chrono::steady_clock::time_point read_stopped_at;

  std::vector<SearchHit> search(const std::string& query, const std::atomic<bool>&) override {
    searched.push_back(query);
    const auto it = results.find(query);
    if (it == results.end()) throw WebError("El buscador respondió con el código 500.");
    return it->second;
  }
  PageText read(const std::string& url, bool screenshot, const std::atomic<bool>& stop) override {
    reads.emplace_back(url, screenshot);
    *reading = true;
    if (block_reads) {
      while (!stop.load()) std::this_thread::sleep_for(1ms);
      read_stopped_at = std::chrono::steady_clock::now();
      throw WebError("Cancelado.");
    }
    const auto it = pages.find(url);
    if (it == pages.end()) throw WebError("la página tardó demasiado en cargar");
    PageText page = it->second;
    if (screenshot) page.screenshot_base64 = "iVBORw0KGgo=";
    return page;
  }
};

class ResearchTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }

  // Three hits for the first query, two repeats for the second; two pages can be read.
  void reset() {
    web_ = FakeWeb();
    model_.asked.clear();
    model_.refused_models.clear();
    events_.clear();
    models_.judge = "modelo-juez";
    models_.judge_sees_captures = true;
    web_.results["precio plan básico"] = {{"Tarifas", "https://a.example/tarifas", "Precios"},
                                          {"Blog", "https://b.example/blog#arriba", "Opiniones"},
                                          {"Foro", "https://c.example/foro", "Hilo"}};
    web_.results["plan básico 2025"] = {{"Tarifas otra vez", "https://a.example/tarifas", "Duplicada"},
                                        {"Blog sin ancla", "https://b.example/blog", "Duplicada"}};
    web_.pages["https://a.example/tarifas"] = {"https://a.example/tarifas", "Tarifas 2025",
                                               "Planes\nEl plan   básico cuesta 12 euros al mes.\nSin permanencia.", {}};
    web_.pages["https://c.example/foro"] = {"https://c.example/foro", "Foro", "Alguien dice que vale 10 euros.", {}};
    model_.answer = [](const Asked& asked) -> std::string {
      if (asked.system.find(kQueries) != std::string::npos) {
        return "Claro:\n```json\n{\"queries\": [\"precio plan básico\", \"plan básico 2025\", \"precio plan básico\"]}\n```";
      }
      if (asked.system.find(kChoose) != std::string::npos) return "{\"pages\": [3, 1, 9]}";
      if (asked.system.find(kExtract) != std::string::npos) {
        if (asked.user.find("a.example") != std::string::npos) {
          return R"({"facts": [{"claim": "El plan básico cuesta 12 euros al mes", "quote": "«el plan básico cuesta 12 euros al mes.»", "figure": true},
                                {"claim": "No tiene permanencia", "quote": "Sin permanencia", "figure": false},
                                {"claim": "Incluye soporte", "quote": "Soporte incluido las 24 horas", "figure": false}]})";
        }
        return R"({"facts": [{"claim": "Vale 10 euros", "quote": "vale 10 euros", "figure": false}]})";
      }
      if (asked.system.find(kCheck) != std::string::npos) {
        const bool forum = asked.user.find("c.example") != std::string::npos;
        return forum ? R"({"supported": false, "reason": "es una opinión sin respaldo"})"
                     : R"({"supported": true, "reason": "lo dice la tabla"})";
      }
      return "?";
    };
  }

  static ResearchLimits two_pages() {
    ResearchLimits limits = research_limits(false, 10s);
    limits.pages = 2;
    return limits;
  }

  ResearchResult run(bool extraction = false, const ResearchLimits& limits = two_pages()) {
    return run_research("Precio del plan básico", extraction, web_, models_, limits,
                        [this](Json event) { events_.push_back(std::move(event)); }, cancel_);
  }

  std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const Json& event : events_) {
      if (event["type"] == "research.phase") {
        out.push_back(event["phase"].get<std::string>() + " " + std::to_string(event["done"].get<int>()) + "/" +
                      std::to_string(event["total"].get<int>()));
      }
    }
    return out;
  }

  FakeWeb web_;
  ScriptedModel model_;
  ResearchModels models_{model_, "modelo-de-la-conversacion", "modelo-juez", true};
  std::vector<Json> events_;
  std::atomic<bool> cancel_{false};
};

TEST_F(ResearchTest, PhasesRunInOrderWithTheirCountsAndEndInACitedSummary) {
  const ResearchResult result = run();
  ASSERT_TRUE(result.ok) << result.output;
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.front(), (Json{{"type", "research.started"}, {"level", "investigacion"}}));
  EXPECT_EQ(phases(), (std::vector<std::string>{"buscar 0/2", "buscar 1/2", "buscar 2/2", "leer 0/2", "leer 1/2",
                                                "leer 2/2", "extraer 0/2", "extraer 1/2", "extraer 2/2",
                                                "comprobar 0/4", "comprobar 1/4", "comprobar 2/4", "comprobar 3/4",
                                                "comprobar 4/4"}));
  // Repeated queries and addresses (also with an anchor) count once; the judge's order is kept.
  EXPECT_EQ(web_.searched, (std::vector<std::string>{"precio plan básico", "plan básico 2025"}));
  ASSERT_GE(web_.reads.size(), 2u);
  EXPECT_EQ(web_.reads[0], std::make_pair(std::string("https://c.example/foro"), false));
  EXPECT_EQ(web_.reads[1], std::make_pair(std::string("https://a.example/tarifas"), false));
  ASSERT_EQ(model_.asked_about(kChoose).size(), 1u);
  EXPECT_NE(model_.asked_about(kChoose)[0].user.find("[3] Foro\n    https://c.example/foro"), std::string::npos);
  EXPECT_EQ(model_.asked_about(kChoose)[0].user.find("Blog sin ancla"), std::string::npos);

  // The forum is source 1, the price list source 2.
  const std::string& out = result.output;
  EXPECT_NE(out.find("1. El plan básico cuesta 12 euros al mes [2]"), std::string::npos) << out;
  EXPECT_NE(out.find("2. No tiene permanencia [2]"), std::string::npos) << out;
  EXPECT_NE(out.find("- Incluye soporte [2]: la cita no aparece en la fuente"), std::string::npos) << out;
  EXPECT_NE(out.find("- Vale 10 euros [1]: es una opinión sin respaldo"), std::string::npos) << out;
  EXPECT_NE(out.find("[1] Foro — https://c.example/foro"), std::string::npos) << out;
  EXPECT_NE(out.find("[2] Tarifas 2025 — https://a.example/tarifas"), std::string::npos) << out;
  EXPECT_EQ(result.summary, "Investigó «Precio del plan básico»: 2 de 4 datos comprobados en 1 fuente");

  // Who was asked what: the run's model writes the queries and extracts, the judge chooses
  // and checks; a quote missing from its page never reaches the judge.
  for (const Asked& asked : model_.asked_about(kQueries)) EXPECT_EQ(asked.model, "modelo-de-la-conversacion");
  for (const Asked& asked : model_.asked_about(kExtract)) EXPECT_EQ(asked.model, "modelo-de-la-conversacion");
  for (const Asked& asked : model_.asked_about(kChoose)) EXPECT_EQ(asked.model, "modelo-juez");
  const auto checks = model_.asked_about(kCheck);
  ASSERT_EQ(checks.size(), 3u);
  for (const Asked& asked : checks) EXPECT_EQ(asked.model, "modelo-juez");
  // Only the figure was checked on the page's capture, taken once; the judge gets the
  // source around the quote as the page wrote it.
  EXPECT_FALSE(checks[0].image);  // the forum's figure-less fact
  EXPECT_TRUE(checks[1].image);
  EXPECT_FALSE(checks[2].image);
  EXPECT_EQ(std::count(web_.reads.begin(), web_.reads.end(), std::make_pair(std::string("https://a.example/tarifas"), true)), 1);
  EXPECT_NE(checks[1].user.find("El plan   básico cuesta 12 euros"), std::string::npos);
}

TEST_F(ResearchTest, ACheaperJudgeWorksOnTextAndGivesWayToTheRunsModelWhenRefused) {
  models_.judge_sees_captures = false;
  model_.refused_models = {"modelo-juez"};
  const ResearchResult result = run();
  ASSERT_TRUE(result.ok) << result.output;
  for (const auto& read : web_.reads) EXPECT_FALSE(read.second) << read.first;
  // The refused model was asked once; every later choice and check went to the run's model.
  std::size_t refused = 0;
  for (const Asked& asked : model_.asked) refused += asked.model == "modelo-juez" ? 1 : 0;
  EXPECT_EQ(refused, 1u);
  EXPECT_EQ(model_.asked_about(kCheck).back().model, "modelo-de-la-conversacion");
  EXPECT_NE(result.output.find("El modelo económico («modelo-juez») no respondió"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("1. El plan básico cuesta 12 euros al mes [2]"), std::string::npos) << result.output;
}

TEST_F(ResearchTest, ExtractionUsesOneQueryAndFewerPages) {
  const ResearchResult result = run(true, research_limits(true, 10s));
  ASSERT_TRUE(result.ok) << result.output;
  EXPECT_EQ(events_.front()["level"], "extraccion");
  EXPECT_EQ(web_.searched.size(), 1u);
  // Three hits fit in the three pages of an extraction: no choice to make.
  EXPECT_TRUE(model_.asked_about(kChoose).empty());
  EXPECT_EQ(phases().at(2), "leer 0/3");
}

TEST_F(ResearchTest, OutcomesWithoutCheckedFactsSayWhy) {
  struct Case {
    const char* name;
    std::function<void(FakeWeb&, ScriptedModel&)> arrange;
    bool ok;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"every search fails", [](FakeWeb& web, ScriptedModel&) { web.results.clear(); }, false,
       "La búsqueda web falló: El buscador respondió con el código 500."},
      {"nothing found",
       [](FakeWeb& web, ScriptedModel&) {
         for (auto& [query, hits] : web.results) hits.clear();
       },
       true, "La búsqueda web no encontró páginas para «Precio del plan básico»."},
      {"no page can be read", [](FakeWeb& web, ScriptedModel&) { web.pages.clear(); }, false,
       "No se pudo leer https://c.example/foro: la página tardó demasiado en cargar"},
      {"the model is down",
       [](FakeWeb& web, ScriptedModel& model) {
         // Without the model's queries the goal itself is searched.
         web.results["Precio del plan básico"] = web.results["precio plan básico"];
         model.refused_models = {"modelo-de-la-conversacion", "modelo-juez"};
       },
       false, "No se pudo investigar: HTTP 404: model not found"},
      {"pages without an answer",
       [](FakeWeb&, ScriptedModel& model) {
         const auto answer = model.answer;
         model.answer = [answer](const Asked& asked) {
           return asked.system.find(kExtract) != std::string::npos ? std::string("{\"facts\": []}") : answer(asked);
         };
       },
       true, "Las páginas leídas no traen datos que respondan al objetivo."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.arrange(web_, model_);
    const ResearchResult result = run();
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_NE(result.output.find(c.text), std::string::npos) << result.output;
  }
}

TEST_F(ResearchTest, CancelAndTimeCutAPageReadShort) {
  web_.block_reads = true;
  std::atomic<std::int64_t> cancelled_at{0};
  std::thread canceller([&] {
    while (!*web_.reading) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    cancelled_at = std::chrono::steady_clock::now().time_since_epoch().count();
    cancel_ = true;
  });
  ResearchResult result = run();
  const auto returned_at = std::chrono::steady_clock::now();
  canceller.join();
  const std::chrono::steady_clock::time_point cancel_time{std::chrono::steady_clock::duration(cancelled_at.load())};
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.output, "Cancelado.");
  EXPECT_LT(web_.read_stopped_at - cancel_time, 500ms);
  EXPECT_LT(returned_at - cancel_time, 500ms);

  // Time: the research stops reading when its time is up and says so.
  cancel_ = false;
  reset();
  web_.block_reads = true;
  ResearchLimits limits = two_pages();
  limits.time = 300ms;
  const auto started = std::chrono::steady_clock::now();
  result = run(false, limits);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_EQ(web_.reads.size(), 1u);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.output, "Se acabó el tiempo de la investigación antes de leer ninguna página.");
}

TEST_F(ResearchTest, BudgetsCapFactsTextAndModelCalls) {
  struct Case {
    const char* name;
    std::function<void(ResearchLimits&)> adjust;
    std::vector<std::string> expected_in_output;
    std::string last_phase;
  };
  const std::vector<Case> cases = {
      {"two facts", [](ResearchLimits& l) { l.facts = 2; }, {"1. El plan básico cuesta 12 euros al mes [2]"},
       "comprobar 2/2"},
      {"text of one page",
       [](ResearchLimits& l) { l.total_chars = 10; },
       {"Se leyó el máximo de texto de una investigación.", "[1] Foro — https://c.example/foro",
        "- Vale 10 euros [1]: la cita no aparece en la fuente"},
       "comprobar 1/1"},
      {"three model calls", [](ResearchLimits& l) { l.model_calls = 3; },
       {"Se llegó al límite de consultas al modelo", "Sin comprobar:\n- Vale 10 euros [1]"}, "comprobar 0/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    ResearchLimits limits = two_pages();
    c.adjust(limits);
    const ResearchResult result = run(false, limits);
    EXPECT_TRUE(result.ok);
    for (const std::string& text : c.expected_in_output) EXPECT_NE(result.output.find(text), std::string::npos) << result.output;
    EXPECT_EQ(phases().back(), c.last_phase);
  }
}

TEST(ResearchTextTest, AnswersAndQuotesAreFoundWhereModelsPutThem) {
  EXPECT_EQ(json_in_answer("Aquí va:\n```json\n{\"a\": [1, 2]}\n```\nListo."), (Json{{"a", {1, 2}}}));
  EXPECT_EQ(json_in_answer("[1, 2]"), (Json{1, 2}));
  EXPECT_TRUE(json_in_answer("sin JSON").is_null());
  EXPECT_TRUE(json_in_answer("{roto").is_null());

  const std::string text = "Planes\nEl plan   Básico cuesta 12 euros.\n\nFin";
  struct Case {
    const char* quote;
    std::size_t at;
  };
  const std::size_t at = text.find("El plan");
  for (const Case& c : std::vector<Case>{{"el plan básico cuesta 12", at},
                                         {"«El plan\nbásico cuesta 12 euros.»", at},
                                         {"\"…El plan básico cuesta\"", at},
                                         {"cuesta 13 euros", std::string::npos},
                                         {"12 €", std::string::npos},  // too short to prove anything
                                         {"", std::string::npos}}) {
    EXPECT_EQ(find_quote(text, c.quote), c.at) << c.quote;
  }
}

}  // namespace
}  // namespace quillory::backend
