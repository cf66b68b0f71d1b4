#pragma once
// The webhook address: "/api/hooks/" + a secret of 32 random bytes, served on the webhook
// server without the launch token, so the secret is all that guards it; its body is
// bounded before it is read.
#include <httplib.h>

#include <string>
#include <string_view>

namespace quillory::backend {

inline constexpr std::string_view kWebhookPathPrefix = "/api/hooks/";
inline constexpr std::size_t kMaxWebhookBody = 64 * 1024;

bool is_webhook_path(std::string_view path);

// Runs before the body is read: refuses a body declared too large or of unknown length.
// Handled when it answered; Unhandled lets the request through (without the token).
httplib::Server::HandlerResponse webhook_gate(const httplib::Request& request, httplib::Response& response);

// Compares in time that depends only on the length of `known`.
bool secrets_equal(std::string_view known, std::string_view given);

}  // namespace quillory::backend
