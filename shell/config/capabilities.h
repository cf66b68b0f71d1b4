#pragma once
// What the main window's page may call besides the application's own commands: the
// grant of facility commands ("plugin:<facility>|<command>") and the opener's URL scope.
// Everything not granted here is refused before it runs.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell::config {

struct FacilityGrant {
  std::string_view facility;
  std::string_view command;
};

// Where a call comes from: the application's own embedded content or any other page.
enum class CallOrigin { local, remote };

// The only window whose page is granted anything.
inline constexpr std::string_view kGrantedWindow = "main";

// Every granted facility command, in table order.
std::span<const FacilityGrant> facility_grant();

// Splits "plugin:<facility>|<command>"; false when the name has another form.
bool split_facility_command(std::string_view name, std::string_view* facility, std::string_view* command);

// True when the command is granted to this window and origin.
bool is_facility_command_allowed(std::string_view window_label, CallOrigin origin, std::string_view name);

// The application's own commands are reserved to the same window and origin.
bool is_app_command_allowed(std::string_view window_label, CallOrigin origin);

// The refusal text for a command that is not granted.
std::string not_allowed_message(std::string_view name);

// The opener's scope, in order: "mailto:*", "tel:*", "http://*", "https://*".
std::span<const std::string_view> opener_url_scope();

// True when the URL matches a pattern of the opener's scope (scheme letter case ignored).
bool opener_scope_allows(std::string_view url);

// The granted commands the shell carries out; the rest of the grant answers that it is
// not implemented rather than pretending to work.
std::span<const std::string_view> implemented_facility_commands();
std::string not_implemented_message(std::string_view name);

// What the facility commands need from the desktop.
struct FacilityDesktop {
  std::string app_version;
  std::function<bool(const std::string& url, std::string* error)> open_url;
  std::function<bool(const std::string& path, std::string* error)> reveal_item_in_dir;
  std::function<std::optional<std::string>(const std::string& title)> pick_folder;
};

struct FacilityAnswer {
  bool ok = false;
  std::string text;  // the result as JSON text, or the error message
};

// Runs one facility command for the page after the grant check; on the main thread,
// since the folder picker is modal.
FacilityAnswer run_facility_command(std::string_view window_label, CallOrigin origin, std::string_view name,
                                    const nlohmann::json& args, const FacilityDesktop& desktop);

}  // namespace shell::config
