#include "core_commands.h"

namespace shell {

std::string backend_info_serialize(const SidecarManager& sidecar) {
  nlohmann::ordered_json info;
  info["host"] = sidecar.host();
  info["port"] = sidecar.port();
  info["token"] = sidecar.token();
  info["pid"] = sidecar.pid();
  return info.dump();
}

void add_core_commands(CommandDispatcher& dispatcher) {
  dispatcher.add("greet", [](CommandCall call) {
    const auto name = call.args.find("name");
    if (name == call.args.end() || !name->is_string()) {
      call.reply->reject(missing_argument_message(call.name, "name"));
      return;
    }
    const std::string greeting =
        "\U0001F44B Hola, " + name->get<std::string>() + "! Respuesta nativa y directa desde Quillory.";
    call.reply->resolve(nlohmann::json(greeting).dump());
  });
  dispatcher.add("get_backend_info", [](CommandCall call) {
    const auto sidecar = call.state->find<SidecarManager>();
    if (!sidecar) {
      call.reply->reject(not_registered_message(call.name, "sidecar"));
      return;
    }
    call.reply->resolve(backend_info_serialize(*sidecar));
  });
}

}  // namespace shell
