#pragma once
// What an automation's agent step brings to the run it starts: the extra context files
// it names, the file that arrived (given to the assistant to consult) and whether the
// assistant may research on the web. The page sends only the step's reference.
#include <optional>
#include <string>

#include "api/service_state.h"

namespace quillory::backend {

struct AutomationStepContext {
  bool research = false;  // the step's "Puede investigar en la web"
  std::string prompt;     // the files, as a part of the system prompt
};

// nullopt when the run request carries no automation reference. Throws ApiError when the
// reference names no agent step that is running now.
std::optional<AutomationStepContext> automation_step_context(ServiceState& state, const nlohmann::json& request);

}  // namespace quillory::backend
