// The shell exactly as shipped, plus a page script that reports what the page saw once it
// has painted: the shell's process tests and the start-up benchmark read that report.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "app_areas.h"

namespace {

constexpr const char* kProbeScript = R"JS((() => {
  const invoke = (cmd, args) => window.quilloryNative.invoke(cmd, args);
  const settle = (promise) => promise.then((value) => ({ ok: value }), (error) => ({ error: String(error.message) }));
  const report = async () => {
    const outcome = { paintedAt: Date.now(), title: document.title,
                      heading: document.querySelector('h1') ? document.querySelector('h1').textContent : null };
    outcome.backend = await settle(invoke('get_backend_info'));
    if (outcome.backend.ok) {
      const info = JSON.parse(outcome.backend.ok);
      outcome.health = await settle(fetch(`http://${info.host}:${info.port}/api/health`, { mode: 'no-cors' })
        .then((response) => response.type));
    }
    outcome.prefix = await settle(invoke('get_backend'));
    outcome.greet = await settle(invoke('greet', { name: 'Ana' }));
    outcome.status = await settle(invoke('update_status'));
    outcome.install = await settle(invoke('update_install_and_restart'));
    if (window.probeWasmPath) {
      outcome.wasm = await settle(fetch(window.probeWasmPath).then(async (response) => {
        const type = response.headers.get('content-type');
        const module = await WebAssembly.compileStreaming(response);
        return `${type} ${WebAssembly.Module.exports(module).length > 0}`;
      }));
    }
    outcome.version = await settle(invoke('plugin:app|version'));
    outcome.saveDialog = await settle(invoke('plugin:dialog|save'));
    outcome.openFile = await settle(invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' }));
    await invoke('probe_report', outcome);
  };
  window.addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(report)));
})();)JS";

}  // namespace

int main() {
  shell::RunOptions options = shell::application_options();
  options.extensions.push_back([](shell::AppBuilder& builder) {
    // An engine module to compile from the embedded assets, when the test names one.
    if (const char* wasm = std::getenv("QUILLORY_PROBE_WASM")) {
      builder.main_window_scripts.push_back("window.probeWasmPath = " + nlohmann::json(wasm).dump() + ";");
    }
    builder.main_window_scripts.emplace_back(kProbeScript);
    builder.commands.add("probe_report", [](shell::CommandCall call) {
      std::printf("[probe] %s\n", call.args.dump().c_str());
      std::fflush(stdout);
      call.reply->resolve("null");
    });
  });
  shell::run(std::move(options));
}
