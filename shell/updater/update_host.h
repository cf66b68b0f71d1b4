#pragma once
// What the shell hands the updater: its settings, the shared record, and the few
// actions of the shell the updater needs (stop the backend, exit, restart, log).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "update_facility.h"
#include "updates.h"

namespace shell::updater {

struct UpdaterHost;

struct BuildResult {
  std::shared_ptr<Updater> updater;
  std::string error;  // set when updater is null
};

struct UpdaterHost {
  UpdaterSettings settings;
  // The registered update record; missing is a programming error.
  std::shared_ptr<Updates> updates;
  // Stops the backend (idempotent); missing is a programming error.
  std::function<void()> stop_backend;
  // Ends the process once the installer runs; should not return (if it does, the
  // install command stops the backend and restarts). Default: exit with status 0.
  std::function<void()> exit_for_install;
  // Starts the application again; should not return.
  std::function<void()> restart_application;
  // Writes one line to standard error; the shell puts its tag in front.
  std::function<void(std::string_view)> log_error;
  // Replaces build_updater when set (tests with a scripted facility).
  std::function<BuildResult(const UpdaterHost&)> updater_factory;
};

// The environment variable that replaces the configured feed addresses.
inline constexpr const char* kUpdateUrlVariable = "QUILLORY_UPDATE_URL";

// Builds the updater for one run: configured settings, the before-exit hook that stops
// the backend, and the override address read from the environment now.
BuildResult build_updater(const UpdaterHost& host);

// Internal helpers shared by the run and the commands.
Updates& updates_of(const UpdaterHost& host);
void log_error_line(const UpdaterHost& host, std::string_view line);

}  // namespace shell::updater
