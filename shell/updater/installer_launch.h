#pragma once
// Puts a verified installer where nobody else can swap it and starts it on its own.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace shell::updater {

// Creates a fresh directory only this user can enter under `base` (the runtime or
// temporary directory when empty) and creates the installer in it exclusively, as an
// executable file. Returns its path, or nullopt with the reason.
std::optional<std::filesystem::path> write_private_installer(const std::filesystem::path& base,
                                                             std::span<const std::uint8_t> bytes, std::string* error);

// Starts `program` with `arguments` in a session of its own, with no descriptors but
// the standard ones, and does not wait for it. False with the reason when it cannot
// be started.
bool start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    std::string* error);

}  // namespace shell::updater
