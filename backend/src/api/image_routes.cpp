// A picture from the web fetched for the page, which never reaches outside itself.
#include "agent/web_access.h"
#include "api/service_state.h"
#include "core/api_error.h"

namespace quillory::backend {

void register_image_routes(Router& router, ServiceState& state) {
  router.add("POST", "/api/images/fetch", [&state](RequestContext& c) {
    const Json body = parse_json_object(c.request.body);
    const std::string url = require_string(body, "url");
    try {
      const FetchedImage image = fetch_image(state.config().fetch_policy, url);
      c.response.status = 200;
      c.response.set_content(image.bytes, image.content_type);
    } catch (const WebError& error) {
      throw ApiError(502, error.what());
    }
  });
}

}  // namespace quillory::backend
