#include "agent/research.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace quillory::backend {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxGoalBytes = 500;
constexpr std::size_t kMaxQueryBytes = 200;
constexpr std::size_t kMaxHitsShown = 24;
constexpr std::size_t kExcerptBytes = 1500;  // of the source on each side of a quote, for the judge
constexpr std::size_t kMinQuoteChars = 6;
constexpr int kAnswerTokens = 2048;
constexpr auto kWatchSlice = std::chrono::milliseconds(20);

// Sets its flag when the run is cancelled or the research's time is up, so that every
// request in flight is cut short within a poll interval.
class StopWatch {
 public:
  StopWatch(const std::atomic<bool>& cancel, std::chrono::milliseconds limit)
      : cancel_(cancel), deadline_(Clock::now() + limit), thread_([this] { watch(); }) {}
  ~StopWatch() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  StopWatch(const StopWatch&) = delete;
  StopWatch& operator=(const StopWatch&) = delete;

  const std::atomic<bool>& flag() const { return stop_; }
  bool stopped() const { return stop_.load(); }
  bool cancelled() const { return cancel_.load(); }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      if (cancel_.load() || Clock::now() >= deadline_) {
        stop_ = true;
        return;
      }
      wake_.wait_for(lock, kWatchSlice);
    }
  }

  const std::atomic<bool>& cancel_;
  const Clock::time_point deadline_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

std::string cut(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // whole characters only
  text.resize(end);
  return text;
}

std::size_t char_start(std::string_view text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return std::min(at, text.size());
}

std::string string_at(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string without_fragment(const std::string& url) { return url.substr(0, url.find('#')); }

std::string count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct Page {
  std::string url;
  std::string title;
  std::string text;
};

struct Fact {
  enum class Verdict { Unchecked, Supported, Refused };
  std::string claim;
  std::string quote;
  bool figure = false;
  std::size_t page = 0;  // index into the pages read
  Verdict verdict = Verdict::Unchecked;
  std::string reason;
};

class Research {
 public:
  Research(const std::string& goal, bool extraction, ResearchWeb& web, ResearchModels& models,
           const ResearchLimits& limits, const ResearchEvents& emit, const std::atomic<bool>& cancel)
      : goal_(cut(goal, kMaxGoalBytes)),
        extraction_(extraction),
        web_(web),
        models_(models),
        limits_(limits),
        emit_(emit),
        watch_(cancel, limits.time),
        calls_left_(limits.model_calls) {}

  ResearchResult run() {
    emit_({{"type", "research.started"}, {"level", extraction_ ? "extraccion" : "investigacion"}});
    const std::vector<SearchHit> hits = search();
    if (watch_.cancelled()) return cancelled();
    if (hits.empty()) {
      if (out_of_time()) return {false, "Se acabó el tiempo de la investigación antes de encontrar páginas.", "Sin tiempo"};
      if (!search_errors_.empty() && !searched_any_) {
        return {false, "La búsqueda web falló: " + search_errors_.front(), "La búsqueda web falló"};
      }
      return {true, "La búsqueda web no encontró páginas para «" + goal_ + "».", "Sin resultados para «" + goal_ + "»"};
    }
    read(choose(hits));
    if (watch_.cancelled()) return cancelled();
    if (pages_.empty()) {
      if (out_of_time()) return {false, "Se acabó el tiempo de la investigación antes de leer ninguna página.", "Sin tiempo"};
      return {false, "No se pudo leer ninguna de las páginas encontradas." + notes_text(),
              "No se pudo leer ninguna página"};
    }
    extract();
    check();
    if (watch_.cancelled()) return cancelled();
    if (facts_.empty() && model_failed_) {
      return {false, "No se pudo investigar: " + model_error_ + notes_text(), "No se pudo investigar"};
    }
    return summary();
  }

 private:
  static ResearchResult cancelled() { return {false, "Cancelado.", "Investigación cancelada"}; }

  bool out_of_time() const { return watch_.stopped(); }

  void phase(const char* name, std::size_t done, std::size_t total) {
    emit_({{"type", "research.phase"}, {"phase", name}, {"done", done}, {"total", total}});
  }

  void note(std::string text) {
    if (std::find(notes_.begin(), notes_.end(), text) == notes_.end()) notes_.push_back(std::move(text));
  }

  std::string notes_text() const {
    std::string text;
    for (const std::string& item : notes_) text += "\n- " + item;
    return text.empty() ? text : "\nAvisos:" + text;
  }

  // One answer of `model`; nullopt when the budget, the time or the provider said no.
  std::optional<std::string> ask(bool judge, const std::string& system, const std::string& user,
                                 const std::string& image = {}) {
    while (true) {
      if (out_of_time()) return std::nullopt;
      if (calls_left_ <= 0) {
        note("Se llegó al límite de consultas al modelo de esta investigación.");
        return std::nullopt;
      }
      --calls_left_;
      const std::string& model = judge ? models_.judge : models_.worker;
      ChatRequest request{model, system, {ChatTurn{ChatTurn::Role::User, user, {}, {}, true, image}}, {}, kAnswerTokens};
      try {
        const ChatResult result = models_.provider.complete(request, [](std::string_view) {}, watch_.flag());
        if (out_of_time()) return std::nullopt;
        return result.text;
      } catch (const ProviderError& error) {
        if (judge && models_.judge != models_.worker) {
          // The cheaper model may not exist where this provider is reached: the run's own
          // model judges from here on.
          note("El modelo económico («" + models_.judge + "») no respondió; comprobó el modelo de la conversación.");
          models_.judge = models_.worker;
          continue;
        }
        model_failed_ = true;
        model_error_ = error.what();
        note(std::string("El modelo no respondió: ") + error.what());
        return std::nullopt;
      }
    }
  }

  std::vector<std::string> queries() {
    std::vector<std::string> list;
    const std::size_t wanted = std::max<std::size_t>(1, limits_.queries);
    const auto answer = ask(false,
                            "Preparas búsquedas web para una investigación. Responde solo con JSON: "
                            "{\"queries\": [\"consulta\"]}, con " + std::to_string(wanted) +
                                " consultas como mucho, cortas y distintas entre sí.",
                            "Objetivo: " + goal_);
    const Json value = answer ? json_in_answer(*answer) : Json();
    if (value.is_object() && value.contains("queries") && value["queries"].is_array()) {
      for (const Json& item : value["queries"]) {
        if (!item.is_string()) continue;
        std::string query = cut(item.get<std::string>(), kMaxQueryBytes);
        if (query.find_first_not_of(" \t\n") == std::string::npos) continue;
        if (std::find(list.begin(), list.end(), query) != list.end()) continue;
        list.push_back(std::move(query));
        if (list.size() == wanted) break;
      }
    }
    if (list.empty()) list.push_back(cut(goal_, kMaxQueryBytes));
    return list;
  }

  std::vector<SearchHit> search() {
    const std::vector<std::string> list = queries();
    std::vector<SearchHit> hits;
    std::set<std::string> seen;
    phase("buscar", 0, list.size());
    for (std::size_t i = 0; i < list.size() && !out_of_time(); ++i) {
      try {
        for (SearchHit& hit : web_.search(list[i], watch_.flag())) {
          if (seen.insert(without_fragment(hit.url)).second && hits.size() < kMaxHitsShown) hits.push_back(std::move(hit));
        }
        searched_any_ = true;
      } catch (const WebError& error) {
        if (!out_of_time()) search_errors_.push_back(error.what());
      }
      phase("buscar", i + 1, list.size());
    }
    return hits;
  }

  std::vector<SearchHit> choose(const std::vector<SearchHit>& hits) {
    const std::size_t wanted = std::max<std::size_t>(1, limits_.pages);
    std::string listing;
    for (std::size_t i = 0; i < hits.size(); ++i) {
      listing += "[" + std::to_string(i + 1) + "] " + hits[i].title + "\n    " + hits[i].url + "\n    " +
                 cut(hits[i].snippet, 300) + "\n";
    }
    std::vector<SearchHit> chosen;
    if (hits.size() > wanted) {
      const auto answer = ask(true,
                              "Eliges qué páginas leer para una investigación. Responde solo con JSON: "
                              "{\"pages\": [número]}, con " + std::to_string(wanted) +
                                  " páginas como mucho, las más fiables y útiles para el objetivo.",
                              "Objetivo: " + goal_ + "\n\nResultados:\n" + listing);
      const Json value = answer ? json_in_answer(*answer) : Json();
      std::set<std::size_t> taken;
      if (value.is_object() && value.contains("pages") && value["pages"].is_array()) {
        for (const Json& item : value["pages"]) {
          if (!item.is_number_integer()) continue;
          const auto n = item.get<std::int64_t>();
          if (n < 1 || n > static_cast<std::int64_t>(hits.size())) continue;
          if (!taken.insert(static_cast<std::size_t>(n)).second) continue;
          chosen.push_back(hits[static_cast<std::size_t>(n - 1)]);
          if (chosen.size() == wanted) break;
        }
      }
    }
    if (chosen.empty()) {
      // The search's own order is the fallback.
      chosen.assign(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(std::min(hits.size(), wanted)));
    }
    return chosen;
  }

  void read(const std::vector<SearchHit>& chosen) {
    std::size_t read_chars = 0;
    phase("leer", 0, chosen.size());
    for (std::size_t i = 0; i < chosen.size() && !out_of_time(); ++i) {
      if (read_chars >= limits_.total_chars) {
        note("Se leyó el máximo de texto de una investigación.");
        break;
      }
      try {
        PageText page = web_.read(chosen[i].url, false, watch_.flag());
        std::string text = cut(std::move(page.text), std::min(limits_.page_chars, limits_.total_chars - read_chars));
        read_chars += text.size();
        pages_.push_back({page.url.empty() ? chosen[i].url : page.url,
                          page.title.empty() ? chosen[i].title : page.title, std::move(text)});
      } catch (const WebError& error) {
        if (!out_of_time()) note("No se pudo leer " + chosen[i].url + ": " + error.what());
      }
      phase("leer", i + 1, chosen.size());
    }
  }

  void extract() {
    phase("extraer", 0, pages_.size());
    for (std::size_t i = 0; i < pages_.size() && !out_of_time() && facts_.size() < limits_.facts; ++i) {
      const Page& page = pages_[i];
      const auto answer = ask(false,
                              "Extraes de una página web los datos que responden a un objetivo. Responde solo con "
                              "JSON: {\"facts\": [{\"claim\": \"el dato, en una frase\", \"quote\": \"el fragmento "
                              "de la página que lo dice, copiado literalmente\", \"figure\": false}]}, con " +
                                  std::to_string(limits_.facts_per_page) +
                                  " datos como mucho. \"figure\" es true cuando el dato es una cifra o está en una "
                                  "tabla, un gráfico o una imagen y conviene verlo en la página. Si la página no "
                                  "responde al objetivo, devuelve {\"facts\": []}.",
                              "Objetivo: " + goal_ + "\n\nPágina: " + page.title + "\nDirección: " + page.url +
                                  "\n\nTexto:\n" + page.text);
      const Json value = answer ? json_in_answer(*answer) : Json();
      if (value.is_object() && value.contains("facts") && value["facts"].is_array()) {
        std::size_t taken = 0;
        for (const Json& item : value["facts"]) {
          if (taken == limits_.facts_per_page || facts_.size() == limits_.facts) break;
          if (!item.is_object()) continue;
          Fact fact{cut(string_at(item, "claim"), 600), cut(string_at(item, "quote"), 600),
                    item.value("figure", false) == true, i, Fact::Verdict::Unchecked, {}};
          if (fact.claim.find_first_not_of(" \t\n") == std::string::npos) continue;
          facts_.push_back(std::move(fact));
          ++taken;
        }
      }
      phase("extraer", i + 1, pages_.size());
    }
  }

  // The page's capture for the judge, taken once per page; empty when it cannot be had.
  const std::string& capture(std::size_t page) {
    auto [it, added] = captures_.try_emplace(page);
    if (added) {
      try {
        const PageText shot = web_.read(pages_[page].url, true, watch_.flag());
        it->second = shot.screenshot_base64.value_or("");
      } catch (const WebError& error) {
        if (!out_of_time()) note("No se pudo capturar " + pages_[page].url + ": " + error.what());
      }
    }
    return it->second;
  }

  void check() {
    if (facts_.empty()) return;
    phase("comprobar", 0, facts_.size());
    for (std::size_t i = 0; i < facts_.size() && !out_of_time(); ++i) {
      Fact& fact = facts_[i];
      const Page& page = pages_[fact.page];
      const std::size_t at = find_quote(page.text, fact.quote);
      if (at == std::string::npos) {
        fact.verdict = Fact::Verdict::Refused;
        fact.reason = "la cita no aparece en la fuente";
      } else {
        const std::size_t from = char_start(page.text, at > kExcerptBytes ? at - kExcerptBytes : 0);
        const std::size_t to = char_start(page.text, at + fact.quote.size() + kExcerptBytes);
        const std::string image = models_.judge_sees_captures && fact.figure ? capture(fact.page) : std::string();
        const auto answer =
            ask(true,
                "Compruebas si una fuente respalda un dato. Responde solo con JSON: {\"supported\": true o false, "
                "\"reason\": \"por qué, en una frase\"}. Responde true solo si el fragmento" +
                    std::string(image.empty() ? "" : " o la captura de la página") + " dice eso mismo.",
                "Dato: " + fact.claim + "\nCita: «" + fact.quote + "»\nFuente: " + page.url +
                    "\n\nFragmento de la fuente:\n" + page.text.substr(from, to - from) +
                    (image.empty() ? "" : "\n\nSe adjunta la captura de la página."),
                image);
        if (!answer) break;
        const Json value = json_in_answer(*answer);
        const bool supported = value.is_object() && value.value("supported", Json()) == true;
        fact.verdict = supported ? Fact::Verdict::Supported : Fact::Verdict::Refused;
        fact.reason = value.is_object() ? cut(string_at(value, "reason"), 300) : std::string();
        if (!supported && fact.reason.empty()) fact.reason = "el juez no la dio por buena";
      }
      phase("comprobar", i + 1, facts_.size());
    }
  }

  ResearchResult summary() {
    if (out_of_time() && !watch_.cancelled()) note("Se acabó el tiempo de la investigación: va lo comprobado hasta entonces.");
    std::string supported;
    std::string refused;
    std::string unchecked;
    std::size_t n_supported = 0;
    std::set<std::size_t> cited;
    for (const Fact& fact : facts_) {
      const std::string source = " [" + std::to_string(fact.page + 1) + "]";
      switch (fact.verdict) {
        case Fact::Verdict::Supported:
          ++n_supported;
          cited.insert(fact.page);
          supported += std::to_string(n_supported) + ". " + fact.claim + source + "\n   «" + fact.quote + "»\n";
          break;
        case Fact::Verdict::Refused: refused += "- " + fact.claim + source + ": " + fact.reason + "\n"; break;
        case Fact::Verdict::Unchecked: unchecked += "- " + fact.claim + source + "\n"; break;
      }
    }
    std::string out = "Investigación sobre «" + goal_ + "» (" + (extraction_ ? "extracción" : "investigación") + ").\n";
    if (facts_.empty()) out += "\nLas páginas leídas no traen datos que respondan al objetivo.\n";
    if (n_supported > 0) out += "\nDatos comprobados en su fuente:\n" + supported;
    if (!refused.empty()) out += "\nNo confirmados (no los des por ciertos):\n" + refused;
    if (!unchecked.empty()) out += "\nSin comprobar:\n" + unchecked;
    out += "\nFuentes:\n";
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      out += "[" + std::to_string(i + 1) + "] " + (pages_[i].title.empty() ? pages_[i].url : pages_[i].title) + " — " +
             pages_[i].url + "\n";
    }
    out += notes_text();
    if (!notes_.empty()) out += "\n";
    out += "\nResponde solo con los datos comprobados y cita cada uno con el número de su fuente y su dirección.";
    const std::string line = "Investigó «" + cut(goal_, 80) + "»: " + std::to_string(n_supported) + " de " +
                             count(facts_.size(), "dato comprobado", "datos comprobados") + " en " +
                             count(cited.size(), "fuente", "fuentes");
    return {true, out, line};
  }

  const std::string goal_;
  const bool extraction_;
  ResearchWeb& web_;
  ResearchModels& models_;
  const ResearchLimits limits_;
  const ResearchEvents& emit_;
  StopWatch watch_;
  int calls_left_;
  bool searched_any_ = false;
  std::vector<std::string> search_errors_;
  bool model_failed_ = false;
  std::string model_error_;
  std::vector<Page> pages_;
  std::vector<Fact> facts_;
  std::map<std::size_t, std::string> captures_;
  std::vector<std::string> notes_;
};

}  // namespace

ResearchLimits research_limits(bool extraction, std::chrono::milliseconds time) {
  ResearchLimits limits;
  limits.time = time;
  if (extraction) {
    limits.queries = 1;
    limits.pages = 3;
    limits.facts = 8;
    limits.model_calls = 16;
  }
  return limits;
}

Json json_in_answer(std::string_view text) {
  const std::size_t open = text.find_first_of("{[");
  if (open == std::string_view::npos) return Json();
  const char closing = text[open] == '{' ? '}' : ']';
  const std::size_t close = text.rfind(closing);
  if (close == std::string_view::npos || close < open) return Json();
  Json value = parse_json_bounded(text.substr(open, close - open + 1));
  return value.is_discarded() ? Json() : value;
}

std::size_t find_quote(std::string_view text, std::string_view quote) {
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  const auto fold = [](unsigned char c) { return static_cast<char>(c < 0x80 ? std::tolower(c) : c); };
  // The normal form: lower case, one blank per run of white space, none at the ends.
  const auto normal = [&](std::string_view in, std::vector<std::size_t>* where) {
    std::string out;
    bool pending_blank = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const auto c = static_cast<unsigned char>(in[i]);
      if (blank(c)) {
        pending_blank = !out.empty();
        continue;
      }
      if (pending_blank) {
        out.push_back(' ');
        if (where) where->push_back(i);
        pending_blank = false;
      }
      out.push_back(fold(c));
      if (where) where->push_back(i);
    }
    return out;
  };
  // Quotes often come wrapped in quotation marks or ellipses of their own.
  std::string wanted = normal(quote, nullptr);
  for (bool changed = true; changed;) {
    changed = false;
    for (const std::string_view mark : {"«", "»", "\"", "“", "”", "…", "...", "'", " "}) {
      if (wanted.size() >= mark.size() && wanted.compare(0, mark.size(), mark) == 0) {
        wanted.erase(0, mark.size());
        changed = true;
      }
      if (wanted.size() >= mark.size() && wanted.compare(wanted.size() - mark.size(), mark.size(), mark) == 0) {
        wanted.resize(wanted.size() - mark.size());
        changed = true;
      }
    }
  }
  std::size_t letters = 0;
  for (unsigned char c : wanted) letters += (c & 0xC0) != 0x80 && c != ' ' ? 1 : 0;
  if (letters < kMinQuoteChars) return std::string_view::npos;
  std::vector<std::size_t> where;
  const std::string haystack = normal(text, &where);
  const std::size_t at = haystack.find(wanted);
  return at == std::string::npos ? std::string_view::npos : where[at];
}

ResearchResult run_research(const std::string& goal, bool extraction, ResearchWeb& web, ResearchModels& models,
                            const ResearchLimits& limits, const ResearchEvents& emit, const std::atomic<bool>& cancel) {
  Research research(goal, extraction, web, models, limits, emit, cancel);
  return research.run();
}

}  // namespace quillory::backend
