// The shell exactly as shipped, plus a page script that reports what the page saw once it
// has painted: the shell's process tests and the start-up benchmark read that report.
// SIGUSR1 asks it to end and start again, as an installed update does. With
// QUILLORY_PROBE_SAVE_AS the page then offers a download, and the save dialog is answered
// with that path (printed as "[probe] dialog <suggested name>").
#include <glib-unix.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "app_areas.h"
#include "platform/test_hooks.h"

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
    outcome.window = {};
    for (const query of ['title', 'inner_size', 'is_decorated', 'is_resizable', 'is_maximizable', 'is_minimizable',
                         'is_closable', 'is_always_on_top', 'is_fullscreen', 'is_visible']) {
      outcome.window[query] = await settle(invoke(`plugin:window|${query}`, { label: 'main' }));
    }
    outcome.setTitle = await settle(invoke('plugin:window|set_title', { label: 'main', value: 'x' }));
    outcome.appName = await settle(invoke('plugin:app|name'));
    outcome.home = await settle(invoke('plugin:path|resolve_directory', { directory: 21 }));
    // An event from the page comes back to its own listener through the shell.
    outcome.event = await new Promise((resolve) => {
      const callback = window.quilloryNative.transformCallback((event) => resolve(event.payload));
      invoke('plugin:event|listen', { event: 'probe:eco', target: { kind: 'Any' }, handler: callback })
        .then(() => invoke('plugin:event|emit', { event: 'probe:eco', payload: { hola: 'Ana' } }))
        .catch((error) => resolve({ error: String(error.message) }));
      setTimeout(() => resolve('no event'), 5000);
    });
    outcome.harness = await settle(fetch('/docx-editor/harness.html').then((response) => response.text())
      .then((text) => (text.includes('docx-editor harness') ? 'harness page' : 'application page')));
    await invoke('probe_report', outcome);
    // A download offered as the editor offers one, when the test answers the dialog.
    if (window.probeDownload) {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob(['contenido del informe']));
      link.download = 'Informe.docx';
      document.body.appendChild(link);
      link.click();
    }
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
    if (const char* save_as = std::getenv("QUILLORY_PROBE_SAVE_AS")) {
      builder.main_window_scripts.emplace_back("window.probeDownload = true;");
      shell::platform::test_hooks::answer_save_dialogs(
          [path = std::string(save_as)](const shell::platform::test_hooks::SaveDialogSeen& seen) {
            std::printf("[probe] dialog %s\n", seen.suggested_name.c_str());
            std::fflush(stdout);
            return shell::platform::test_hooks::SaveDialogReply{path, true};
          });
    }
    builder.main_window_scripts.emplace_back(kProbeScript);
    builder.setup_steps.emplace_back([](shell::App& app) {
      g_unix_signal_add(
          SIGUSR1,
          +[](gpointer running) -> gboolean {
            static_cast<shell::App*>(running)->exit(true);
            return G_SOURCE_REMOVE;
          },
          &app);
    });
    builder.commands.add("probe_report", [](shell::CommandCall call) {
      std::printf("[probe] %s\n", call.args.dump().c_str());
      std::fflush(stdout);
      call.reply->resolve("null");
    });
  });
  shell::run(std::move(options));
}
