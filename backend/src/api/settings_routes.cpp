// The user's profile, the onboarding progress and the assistant skills' switches.
#include <algorithm>
#include <array>

#include "agent/search_service.h"
#include "api/service_state.h"
#include "core/api_error.h"

namespace quillory::backend {
namespace {

constexpr const char* kProfileKey = "profile.markdown";
constexpr const char* kOnboardingKey = "onboarding";
constexpr const char* kAccountKey = "account";
// The order is part of the logic: onboarding_json pairs these names by index with its own list of
// results. The names are also stored in the skipped list, so renaming one would orphan saved
// entries.
constexpr std::array<const char*, 3> kOnboardingSteps = {"cuenta", "perfil", "proyecto"};
constexpr const char* kProjectProfileNote = "perfil-del-proyecto.md";

// Holds plain pointers to literals, which lets the table below be built at compile time.
struct Skill {
  const char* id;
  const char* label;
  const char* description;
  const char* privacy;
};

// The id is what the route accepts and what the stored switch is looked up by, so changing one
// would lose the user's setting for it.
constexpr std::array<Skill, 3> kSkills = {{
    {"fetch_url", "Leer páginas web",
     "Abre una página pública y lee su texto cuando el asistente necesita consultarla.",
     "La página se carga en una ventana oculta de este equipo; solo se visita la dirección pedida."},
    {"screenshot_url", "Capturar páginas web",
     "Toma una captura de una página pública para comprobar lo que muestra.",
     "La captura se hace en este equipo y se envía al modelo solo dentro de la conversación."},
    {"web_search", "Buscar en la web", "Busca en internet la información que falta para un documento.",
     "Las consultas de búsqueda salen de tu equipo hacia el buscador; tus archivos no."},
}};

// Tells a profile that was never saved from one saved as empty text: the first gives "exists"
// false, the second true, and both give an empty "markdown".
Json profile_json(ServiceState& state) {
  const auto stored = state.settings().get(kProfileKey);
  const bool exists = stored && stored->is_string();
  return {{"exists", exists}, {"markdown", exists ? stored->get<std::string>() : std::string()}};
}

// Joins the fixed table with the stored switches. A skill the user has never switched has no
// stored value and is reported as enabled.
Json skills_json(ServiceState& state) {
  Json list = Json::array();
  for (const Skill& skill : kSkills) {
    Json record{{"id", skill.id},
                {"label", skill.label},
                {"description", skill.description},
                {"privacy", skill.privacy},
                {"enabled", state.settings().skill_enabled(skill.id).value_or(true)},
                {"configured", true}};
    // Web search needs a service to ask; the card shows its settings (never the key).
    if (std::string_view(skill.id) == "web_search") {
      Json search = search_settings_json(state.settings(), state.secrets());
      // Has to be copied out before the next line moves the whole object into the record.
      record["configured"] = search["configured"];
      record["search"] = std::move(search);
    }
    list.push_back(std::move(record));
  }
  return {{"skills", std::move(list)}};
}

// Stops at the first usable project folder that holds the note. This looks at the disk on each
// call, so a note that is added or deleted shows in the next onboarding reply.
bool some_project_has_profile(ServiceState& state) {
  for (const ProjectRow& row : state.projects().list()) {
    const auto root = state.projects().usable_root(row);
    std::error_code ec;
    // A null root is tested first, as it is dereferenced to build the path. An error while looking
    // at the file counts as "no note" and the search goes on.
    if (root && std::filesystem::is_regular_file(*root / "contexto" / kProjectProfileNote, ec)) return true;
  }
  return false;
}

// Works out the progress afresh from the account, the profile and the projects. Only "closed" and
// the skipped steps come from the onboarding value, so there is no stored "done" mark to keep up
// to date.
Json onboarding_json(ServiceState& state) {
  const Json stored = state.settings().get(kOnboardingKey).value_or(Json::object());
  const Json skipped = stored.value("skipped", Json::array());
  const auto account = state.settings().get(kAccountKey);
  // The entries must stay in the order of kOnboardingSteps: account, profile, project. A new step
  // needs an entry in both places, or the loop below reads past the end of this array.
  const bool done[] = {account && account->is_object() && account->contains("email"),
                       profile_json(state)["exists"].get<bool>(), some_project_has_profile(state)};
  Json steps = Json::object();
  for (std::size_t i = 0; i < kOnboardingSteps.size(); ++i) {
    const char* id = kOnboardingSteps[i];
    // The id is wrapped as JSON so that the comparison is by text with the stored entries.
    const bool was_skipped = std::find(skipped.begin(), skipped.end(), Json(id)) != skipped.end();
    // Done wins over skipped: a step that was skipped and later completed shows "hecho", though it
    // is still in the skipped list.
    steps[id] = done[i] ? "hecho" : (was_skipped ? "saltado" : "pendiente");
  }
  return {{"closed", stored.value("closed", false)}, {"steps", std::move(steps)}, {"offline", false}};
}

// Changes only the keys that are sent and keeps the rest of the stored value. Both keys are
// checked before the single write at the end, so an error in "skipped" also leaves "closed" as it
// was.
void update_onboarding(ServiceState& state, RequestContext& context) {
  const Json body = parse_json_object(context.request.body);
  Json stored = state.settings().get(kOnboardingKey).value_or(Json::object());
  bool changed = false;
  if (const auto it = body.find("closed"); it != body.end()) {
    if (!it->is_boolean()) throw bad_request("\"closed\" debe ser verdadero o falso.");
    stored["closed"] = it->get<bool>();
    changed = true;
  }
  if (const auto it = body.find("skipped"); it != body.end()) {
    if (!it->is_array()) throw bad_request("\"skipped\" debe ser una lista de pasos.");
    // The list sent replaces the stored one instead of adding to it, so an empty list takes back
    // all skipped steps.
    Json skipped = Json::array();
    for (const Json& item : *it) {
      const bool known = item.is_string() && std::any_of(kOnboardingSteps.begin(), kOnboardingSteps.end(),
                                                         [&](const char* id) { return item == id; });
      if (!known) throw bad_request("Paso de configuración desconocido.");
      // Repeated steps are stored once, in the order they first appear.
      if (std::find(skipped.begin(), skipped.end(), item) == skipped.end()) skipped.push_back(item);
    }
    stored["skipped"] = std::move(skipped);
    changed = true;
  }
  // Reached when the body has neither key, so an unknown or misspelled key alone gives an error
  // instead of a silent success.
  if (!changed) throw bad_request("No hay cambios que guardar.");
  state.settings().set(kOnboardingKey, stored);
  // Replies with the recomputed progress, so a step just skipped may still come back as "hecho".
  reply_json(context.response, onboarding_json(state));
}

}  // namespace

void register_settings_routes(Router& router, ServiceState& state) {
  router.add("GET", "/api/profile", [&state](RequestContext& c) { reply_json(c.response, profile_json(state)); });
  router.add("PUT", "/api/profile", [&state](RequestContext& c) {
    const Json body = parse_json_object(c.request.body);
    state.settings().set(kProfileKey, require_string(body, "markdown"));
    // The reply is read back from the settings, so the client sees what was stored and not an echo
    // of its request.
    reply_json(c.response, profile_json(state));
  });
  router.add("GET", "/api/onboarding", [&state](RequestContext& c) { reply_json(c.response, onboarding_json(state)); });
  router.add("PUT", "/api/onboarding", [&state](RequestContext& c) { update_onboarding(state, c); });
  router.add("GET", "/api/skills", [&state](RequestContext& c) { reply_json(c.response, skills_json(state)); });
  router.add("PUT", "/api/skills/{skill}", [&state](RequestContext& c) {
    const std::string& id = c.param("skill");
    // Checked against the table before the body is read, so no switch is ever stored for a skill
    // that doesn't exist.
    if (std::none_of(kSkills.begin(), kSkills.end(), [&](const Skill& s) { return id == s.id; })) {
      throw not_found("Esa habilidad no existe.");
    }
    const Json body = parse_json_object(c.request.body);
    const auto enabled = body.find("enabled");
    // A missing key is an error too; it is not taken as a request to toggle.
    if (enabled == body.end() || !enabled->is_boolean()) throw bad_request("\"enabled\" debe ser verdadero o falso.");
    state.settings().set_skill_enabled(id, enabled->get<bool>());
    reply_json(c.response, skills_json(state));
  });
  router.add("PUT", "/api/skills/web_search/settings", [&state](RequestContext& c) {
    // Replies with the full list of skills, because saving the search settings can change whether
    // web search shows as configured.
    save_search_settings(state.settings(), state.secrets(), parse_json_object(c.request.body));
    reply_json(c.response, skills_json(state));
  });
  router.add("DELETE", "/api/skills/web_search/settings", [&state](RequestContext& c) {
    // Takes away only the search settings. This handler doesn't touch the skill's switch, so web
    // search can be enabled and not configured at the same time.
    remove_search_settings(state.settings(), state.secrets());
    reply_json(c.response, skills_json(state));
  });
}

}  // namespace quillory::backend
