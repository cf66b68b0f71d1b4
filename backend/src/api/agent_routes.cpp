// Assistant runs: start, the page's tool results and cancel. The run's event stream is
// served with the other streams.
#include "agent/agent_runs.h"
#include "api/service_state.h"

namespace quillory::backend {

void register_agent_routes(Router& router, ServiceState& state) {
  router.add("POST", "/api/agent/runs", [&state](RequestContext& c) {
    reply_json(c.response, state.agent_runs().start(parse_json_object(c.request.body)));
  });
  router.add("POST", "/api/agent/runs/{runId}/tool-results", [&state](RequestContext& c) {
    state.agent_runs().answer(c.param("runId"), parse_json_object(c.request.body));
    reply_empty(c.response);
  });
  router.add("POST", "/api/agent/runs/{runId}/cancel", [&state](RequestContext& c) {
    state.agent_runs().cancel(c.param("runId"));
    reply_empty(c.response);
  });
}

}  // namespace quillory::backend
