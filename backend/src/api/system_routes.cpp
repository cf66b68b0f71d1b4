// Health and the two event streams.
#include "api/service_state.h"
#include "core/api_error.h"
#include "http/sse.h"

namespace quillory::backend {
namespace {

void prepare_stream(httplib::Response& response) {
  response.set_header("Cache-Control", "no-cache");
  response.set_header("X-Accel-Buffering", "no");
}

bool write_frame(httplib::DataSink& sink, std::string_view frame) { return sink.write(frame.data(), frame.size()); }

void general_events(ServiceState& state, RequestContext& context) {
  auto subscription = state.events().subscribe();
  prepare_stream(context.response);
  const auto keepalive = state.config().keepalive;
  context.response.set_chunked_content_provider(
      "text/event-stream", [subscription, keepalive, opened = false](std::size_t, httplib::DataSink& sink) mutable {
        if (!opened) {
          opened = true;
          return write_frame(sink, kStreamOpenedFrame);
        }
        auto event = subscription->next(keepalive);
        if (subscription->closed()) {
          sink.done();
          return true;
        }
        return write_frame(sink, event ? sse_frame(*event) : std::string(kKeepAliveFrame));
      });
}

void run_events(ServiceState& state, RequestContext& context) {
  auto log = state.runs().find(context.param("runId"));
  if (!log) throw not_found("La ejecución no existe.");
  std::int64_t after = 0;
  if (const auto text = context.query_value("after"); text && !text->empty()) {
    try {
      std::size_t used = 0;
      after = std::stoll(*text, &used);
      if (used != text->size() || after < 0) throw std::invalid_argument("after");
    } catch (const std::exception&) {
      throw bad_request("El parámetro \"after\" debe ser un número.");
    }
  }
  prepare_stream(context.response);
  const auto keepalive = state.config().keepalive;
  context.response.set_chunked_content_provider(
      "text/event-stream", [log, after, keepalive, opened = false](std::size_t, httplib::DataSink& sink) mutable {
        if (!opened) {
          opened = true;
          return write_frame(sink, kStreamOpenedFrame);
        }
        const RunLog::Batch batch = log->after(after, keepalive);
        if (batch.events.empty()) {
          // A reader that already has the terminal event gets an empty, ended stream.
          if (batch.closed || batch.finished) {
            sink.done();
            return true;
          }
          return write_frame(sink, kKeepAliveFrame);
        }
        std::string frames;
        for (const auto& event : batch.events) frames += sse_frame(event);
        after += static_cast<std::int64_t>(batch.events.size());
        if (!write_frame(sink, frames)) return false;
        if (batch.finished) sink.done();  // the terminal event was the last one
        return true;
      });
}

}  // namespace

void register_system_routes(Router& router, ServiceState& state) {
  router.add("GET", "/api/health", [](RequestContext& context) {
    reply_json(context.response, {{"status", "ok"}, {"service", "core-engine"}, {"version", "0.1.0"}});
  });
  router.add("GET", "/api/events", [&state](RequestContext& context) { general_events(state, context); });
  router.add("GET", "/api/agent/runs/{runId}/events", [&state](RequestContext& context) { run_events(state, context); });
}

}  // namespace quillory::backend
