/*
 * Builds the updater from the host's settings and callbacks, repeats quiet checks on a detached
 * thread, and answers the three commands from the shared record. An install takes the update out
 * of the download slot, running a check first when the slot is empty, and puts it back when the
 * installer cannot be started.
 */
#include "updater_commands.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "https_client.h"
#include "update_check.h"
#include "utf8.h"

namespace shell::updater {
namespace {

[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "[quillory shell] updater: %s\n", what);
  std::abort();
}

}  // namespace

Updates& updates_of(const UpdaterHost& host) {
  if (!host.updates) fatal("the update record was never registered");
  return *host.updates;
}

void log_error_line(const UpdaterHost& host, std::string_view line) {
  if (host.log_error) {
    host.log_error(line);
  } else {
    // A string_view need not end in a null byte, so the precision bounds what is printed.
    std::fprintf(stderr, "[quillory shell] %.*s\n", static_cast<int>(line.size()), line.data());
  }
}

BuildResult build_updater(const UpdaterHost& host) {
  if (!host.stop_backend) fatal("no backend supervisor to stop before installing");
  UpdaterBuilder builder(host.settings);
  // Copies of the shell's actions live as long as the updater that may call them.
  builder.on_before_exit(host.stop_backend);
  builder.on_exit(host.exit_for_install ? host.exit_for_install : [] {
    // Other threads are still running: end at once rather than run static destructors.
    std::fflush(nullptr);
    std::_Exit(0);
  });

  const char* override_url = std::getenv(kUpdateUrlVariable);
  // A variable that is not valid UTF-8 is ignored and the configured addresses stay, while valid
  // text that does not parse as a URL fails the build.
  if (override_url && is_valid_utf8(override_url)) {
    std::string parse_error;
    const auto url = parse_absolute_url(override_url, &parse_error);
    if (!url) return {nullptr, std::string(kUpdateUrlVariable) + " no es una URL válida: " + parse_error};
    if (auto refused = builder.set_endpoints({*url})) return {nullptr, *refused};
  }
  std::string error;
  std::shared_ptr<Updater> updater = builder.build(&error);
  if (!updater) return {nullptr, error};
  return {std::move(updater), {}};
}

void update_check_thread(std::shared_ptr<const UpdaterHost> host, std::chrono::seconds interval) {
  for (;;) {
    run_update_check(*host, false);
    std::this_thread::sleep_for(interval);
  }
}

void start_update_check_thread(std::shared_ptr<const UpdaterHost> host, std::chrono::seconds interval) {
  // The thread owns a share of the host, which therefore outlives the caller's pointer.
  std::thread(update_check_thread, std::move(host), interval).detach();
}

TextResult update_status(const UpdaterHost& host) { return update_status_serialize(updates_of(host).status()); }

TextResult update_check(const UpdaterHost& host) { return update_status_serialize(run_update_check(host, true)); }

TextResult update_install_and_restart(const UpdaterHost& host) {
  Updates& updates = updates_of(host);
  if (!holds_update(updates)) {
    UpdateStatus checked = run_update_check(host, true);
    if (const auto* error = std::get_if<UpdateError>(&checked)) return TextResult::failure(error->message);
  }
  std::optional<PendingUpdate> pending;
  // Swapping empties the slot under its lock, so two concurrent installs cannot take the same
  // update, and the lock is free again during the install. A poisoned slot leaves pending empty,
  // which ends in the nothing-to-install message.
  updates.downloaded.with([&](std::optional<PendingUpdate>& slot) { pending.swap(slot); });
  if (!pending) return TextResult::failure(kNothingToInstallMessage);

  if (auto install_error = pending->updater->install(pending->update, pending->bytes)) {
    log_error_line(host, "Actualización: no se pudo instalar: " + *install_error);
    // Keep the bytes for another try; a newer download made meanwhile is replaced.
    updates.downloaded.with([&](std::optional<PendingUpdate>& slot) { slot = std::move(pending); });
    updates.set_status(UpdateError{kInstallFailedMessage});
    return TextResult::failure(kInstallFailedMessage);
  }
  // The before-exit hook may have stopped the backend already, so this second call relies on the
  // action being idempotent.
  host.stop_backend();
  if (host.restart_application) host.restart_application();
  return TextResult::success("null");
}

}  // namespace shell::updater
