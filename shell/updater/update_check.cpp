/*
 * Runs one update check from start to end and publishes its steps as a status that can be read
 * meanwhile. run_update_check takes the check lock, then check_and_download builds an updater,
 * asks it for a release, downloads that release and stores it, with its updater, in the shared
 * Updates slot. Failures come back as a value, and the outer function logs them and decides which
 * status they leave behind.
 */
#include "update_check.h"

#include <mutex>

#include "semver.h"

namespace shell::updater {
namespace {

struct CheckLockGuard {
  explicit CheckLockGuard(FifoMutex& m) : mutex(m) { mutex.lock(); }
  CheckLockGuard(const CheckLockGuard&) = delete;
  CheckLockGuard& operator=(const CheckLockGuard&) = delete;
  ~CheckLockGuard() { mutex.unlock(); }
  FifoMutex& mutex;
};

bool holds_version(Updates& updates, const std::string& version) {
  bool same = false;
  updates.downloaded.with(
      [&](const std::optional<PendingUpdate>& slot) { same = slot && slot->update.version == version; });
  return same;
}

UpdateStatus in_progress(bool required, const std::string& version, std::optional<std::uint8_t> progress) {
  if (required) return UpdateRequired{version, progress, false};
  return UpdateDownloading{version, progress};
}

}  // namespace

// The value starts at 0, which the caller has already published, so a first chunk still at 0%
// returns false. With a total of 1000, chunks of 1, 9 and 1 give 0, 1 and 1, and only the second
// reports a change. A missing or zero total gives no value.
bool DownloadProgress::add_chunk(std::uint64_t length, std::optional<std::uint64_t> total) {
  downloaded_ += length;
  std::optional<std::uint8_t> next;
  if (total && *total != 0) {
    const std::uint64_t percent = downloaded_ * 100 / *total;
    next = static_cast<std::uint8_t>(percent > 100 ? 100 : percent);
  }
  if (next == last_) return false;
  last_ = next;
  return true;
}

std::optional<CheckFailure> check_and_download(const UpdaterHost& host) {
  Updates& updates = updates_of(host);
  BuildResult built = host.updater_factory ? host.updater_factory(host) : build_updater(host);
  if (!built.updater) return CheckFailure{built.error, kCheckFailedMessage};

  CheckResult found = built.updater->check();
  if (found.kind == CheckResult::Kind::kError) return CheckFailure{found.error, kCheckFailedMessage};
  if (found.kind == CheckResult::Kind::kNoUpdate || !found.update) {
    if (!holds_update(updates)) updates.set_status(UpdateNone{});
    return std::nullopt;
  }
  ReleaseUpdate& update = *found.update;
  // Leaves the status as it is, even an earlier error, and avoids downloading the same version
  // twice.
  if (holds_version(updates, update.version)) return std::nullopt;

  std::optional<std::string_view> minimum;
  if (const auto it = update.raw_json.find("minimum_version");
      update.raw_json.is_object() && it != update.raw_json.end() && it->is_string()) {
    minimum = it->get_ref<const std::string&>();
  }
  // build_updater already refused a running version that does not parse.
  const auto current = Semver::parse(host.settings.current_version).value_or(Semver{});
  const bool required = is_below_minimum(current, minimum);

  updates.set_status(in_progress(required, update.version, 0));
  DownloadProgress progress;
  DownloadResult downloaded =
      built.updater->download(update, [&](std::uint64_t length, std::optional<std::uint64_t> total) {
        // The callback reads update by reference, so update may be moved from only after download
        // has returned.
        if (progress.add_chunk(length, total)) updates.set_status(in_progress(required, update.version, progress.value()));
      });
  if (!downloaded.ok) return CheckFailure{downloaded.error, kDownloadFailedMessage};

  if (required) {
    updates.set_status(UpdateRequired{update.version, 100, true});
  } else {
    updates.set_status(UpdateReady{update.version, update.notes});
  }
  PendingUpdate pending{std::move(update), std::move(built.updater), std::move(downloaded.bytes)};
  updates.downloaded.with([&](std::optional<PendingUpdate>& slot) { slot = std::move(pending); });
  return std::nullopt;
}

UpdateStatus run_update_check(const UpdaterHost& host, bool report_errors) {
  Updates& updates = updates_of(host);
  CheckLockGuard hold(updates.check_lock);
  if (auto failure = check_and_download(host)) {
    log_error_line(host, "Actualización: " + failure->detail);
    const UpdateStatus now = updates.status();
    // A failure while a required update is showing becomes an error even in a background run.
    // Otherwise a background failure only clears an unfinished download, and a status such as
    // ready from an earlier run stays.
    if (std::holds_alternative<UpdateRequired>(now) || report_errors) {
      updates.set_status(UpdateError{failure->message});
    } else if (std::holds_alternative<UpdateDownloading>(now)) {
      updates.set_status(UpdateNone{});
    }
  }
  return updates.status();
}

}  // namespace shell::updater
