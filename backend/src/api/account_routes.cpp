// The optional account: status, sign-in by e-mail code, sign-out and deletion.
#include "account/account_service.h"
#include "api/service_state.h"
#include "core/api_error.h"

namespace quillory::backend {
namespace {

AccountService account_of(ServiceState& state) {
  return AccountService(state.config().account_service_url, state.settings(), state.secrets());
}

}  // namespace

void register_account_routes(Router& router, ServiceState& state) {
  router.add("GET", "/api/account", [&state](RequestContext& c) { reply_json(c.response, account_of(state).status()); });
  router.add("POST", "/api/account/code", [&state](RequestContext& c) {
    const Json body = parse_json_object(c.request.body);
    reply_json(c.response, {{"sentTo", account_of(state).send_code(require_string(body, "email"))}});
  });
  router.add("POST", "/api/account/verify", [&state](RequestContext& c) {
    const Json body = parse_json_object(c.request.body);
    const auto accept = body.find("acceptTerms");
    if (accept != body.end() && !accept->is_boolean()) throw bad_request("\"acceptTerms\" debe ser verdadero o falso.");
    account_of(state).verify(require_string(body, "email"), require_string(body, "code"),
                             accept != body.end() && accept->get<bool>());
    reply_empty(c.response);
  });
  router.add("POST", "/api/account/logout", [&state](RequestContext& c) {
    account_of(state).logout();
    reply_empty(c.response);
  });
  router.add("POST", "/api/account/delete", [&state](RequestContext& c) {
    const Json body = parse_json_object(c.request.body);
    account_of(state).remove(require_string(body, "code"));
    reply_empty(c.response);
  });
}

}  // namespace quillory::backend
