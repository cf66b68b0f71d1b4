#pragma once
// A service configuration for in-process tests and benchmarks: token "tok", folders
// under `dir` (created here), any free port.
#include <filesystem>

#include "api/service_state.h"

namespace quillory::backend::testing {

inline ServiceConfig test_service_config(const std::filesystem::path& dir) {
  ServiceConfig config;
  config.token = "tok";
  config.data_dir = dir / "data";
  config.config_dir = dir / "config";
  config.home_dir = dir;
  std::filesystem::create_directories(config.data_dir);
  std::filesystem::create_directories(config.config_dir);
  return config;
}

}  // namespace quillory::backend::testing
