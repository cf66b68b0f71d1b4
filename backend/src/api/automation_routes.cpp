// Automations of a project, their runs and steps, the pending runs of every project, and
// the webhook address that other programs call without the launch token.
#include "api/service_state.h"
#include "automations/automation_engine.h"
#include "automations/webhook.h"
#include "core/api_error.h"

namespace quillory::backend {
namespace {

constexpr std::size_t kDefaultRunLimit = 50;
constexpr std::size_t kMaxRunLimit = 1000;

std::size_t whole_number(const std::string& text, const char* what) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
    throw bad_request(std::string("\"") + what + "\" debe ser un número entero.");
  }
  return static_cast<std::size_t>(std::stoul(text));
}

std::size_t run_limit(const RequestContext& context) {
  const auto text = context.query_value("limit");
  if (!text || text->empty()) return kDefaultRunLimit;
  const std::size_t limit = whole_number(*text, "limit");
  if (limit == 0) throw bad_request("\"limit\" debe ser mayor que cero.");
  return std::min(limit, kMaxRunLimit);
}

// The body of a POST that needs none may be empty.
Json optional_object(const std::string& body) { return body.empty() ? Json::object() : parse_json_object(body); }

std::string webhook_base_url(ServiceState& state) {
  std::string base = state.webhook_address().base_url;
  if (base.empty()) throw ApiError(503, "Los avisos de otros sistemas no están disponibles: no se pudo abrir su puerto.");
  return base;
}

Json with_notice(Json info, ServiceState& state) {
  if (std::string notice = state.webhook_address().notice; !notice.empty()) info["notice"] = std::move(notice);
  return info;
}

}  // namespace

void register_automation_routes(Router& router, ServiceState& state) {
  const std::string base = "/api/projects/{id}/automations";
  AutomationEngine& engine = state.automations();
  // Every project route answers 404 for a project that is not registered.
  const auto project = [&state](const RequestContext& context) { return state.require_project(context.param("id")).id; };

  router.add("GET", base, [&engine, project](RequestContext& context) {
    reply_json(context.response, engine.list(project(context)));
  });
  router.add("POST", base, [&engine, project](RequestContext& context) {
    const std::string id = project(context);
    reply_json(context.response, engine.create(id, parse_json_object(context.request.body)));
  });
  router.add("GET", base + "/runs", [&engine, project](RequestContext& context) {
    const std::string id = project(context);
    auto automation = context.query_value("automation");
    if (automation && automation->empty()) automation.reset();
    reply_json(context.response, engine.runs(id, run_limit(context), automation));
  });
  router.add("PUT", base + "/{aid}", [&engine, project](RequestContext& context) {
    const std::string id = project(context);
    reply_json(context.response, engine.update(id, context.param("aid"), parse_json_object(context.request.body)));
  });
  router.add("DELETE", base + "/{aid}", [&engine, project](RequestContext& context) {
    engine.remove(project(context), context.param("aid"));
    reply_empty(context.response);
  });
  router.add("POST", base + "/{aid}/run", [&engine, project](RequestContext& context) {
    const std::string id = project(context);
    const Json body = optional_object(context.request.body);
    const auto test = body.find("test");
    if (test != body.end() && !test->is_boolean()) throw bad_request("\"test\" debe ser verdadero o falso.");
    std::optional<std::string> file;
    if (const auto it = body.find("file"); it != body.end() && !it->is_null()) {
      if (!it->is_string()) throw bad_request("\"file\" debe ser una ruta del proyecto.");
      file = it->get<std::string>();
    }
    reply_json(context.response,
               engine.prepare(id, context.param("aid"), test != body.end() && test->get<bool>(), file));
  });
  router.add("POST", base + "/runs/{rid}/steps/{n}/start", [&engine, project](RequestContext& context) {
    const std::string id = project(context);
    reply_json(context.response, engine.start_step(id, context.param("rid"), whole_number(context.param("n"), "paso")));
  });
  router.add("POST", base + "/runs/{rid}/steps/{n}/result", [&engine, project](RequestContext& context) {
    const std::string id = project(context);
    engine.step_result(id, context.param("rid"), whole_number(context.param("n"), "paso"),
                       parse_json_object(context.request.body));
    reply_empty(context.response);
  });
  router.add("POST", base + "/runs/{rid}/steps/{n}/skip", [&engine, project](RequestContext& context) {
    const std::string id = project(context);
    engine.skip_step(id, context.param("rid"), whole_number(context.param("n"), "paso"));
    reply_empty(context.response);
  });
  router.add("POST", base + "/runs/{rid}/stop", [&engine, project](RequestContext& context) {
    engine.stop_run(project(context), context.param("rid"));
    reply_empty(context.response);
  });
  router.add("GET", base + "/{aid}/webhook", [&state, &engine, project](RequestContext& context) {
    const std::string id = project(context);
    reply_json(context.response,
               with_notice(engine.webhook_info(id, context.param("aid"), webhook_base_url(state)), state));
  });
  router.add("POST", base + "/{aid}/webhook/regenerate", [&state, &engine, project](RequestContext& context) {
    const std::string id = project(context);
    reply_json(context.response,
               with_notice(engine.regenerate_webhook(id, context.param("aid"), webhook_base_url(state)), state));
  });
  router.add("GET", "/api/automations/pending", [&engine](RequestContext& context) {
    reply_json(context.response, engine.pending());
  });
}

void register_webhook_routes(Router& router, ServiceState& state) {
  AutomationEngine& engine = state.automations();
  // Reached without the token (see webhook_gate); the secret in the path decides.
  router.add("POST", std::string(kWebhookPathPrefix) + "{secret}", [&engine](RequestContext& context) {
    if (context.request.body.size() > kMaxWebhookBody) throw ApiError(413, "El aviso es demasiado grande.");
    const NoticeOutcome outcome = engine.receive_notice(context.param("secret"), context.request.body,
                                                        context.request.get_header_value("Content-Type"));
    if (!outcome.found) throw not_found("Ruta desconocida.");
    reply_json(context.response, {{"received", true}, {"status", outcome.status}, {"reason", outcome.reason}}, 202);
  });
}

}  // namespace quillory::backend
