#pragma once
// What the main window's page may call besides the application's own commands: the
// grant of facility commands ("plugin:<facility>|<command>") and the opener's URL scope.
// Everything not granted here is refused before it runs.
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

}  // namespace shell::config
