#pragma once
// An error that travels to the client as a BackendErrorBody with an HTTP status.
#include <stdexcept>
#include <string>

namespace quillory::backend {

class ApiError : public std::runtime_error {
 public:
  ApiError(int status, std::string message, std::string reason = {}, std::string card = {})
      : std::runtime_error(message), status_(status), reason_(std::move(reason)), card_(std::move(card)) {}

  int status() const { return status_; }
  const std::string& reason() const { return reason_; }
  const std::string& card() const { return card_; }

 private:
  int status_;
  std::string reason_;
  std::string card_;
};

inline ApiError bad_request(std::string message, std::string card = {}) {
  return ApiError(400, std::move(message), {}, std::move(card));
}
inline ApiError not_found(std::string message) { return ApiError(404, std::move(message)); }
inline ApiError conflict(std::string message) { return ApiError(409, std::move(message)); }

}  // namespace quillory::backend
