#pragma once
#include <string>

namespace shell {

// The page reader's loopback address and the token the backend must present to it.
struct RendererInfo {
  std::string url;
  std::string token;
};

}  // namespace shell
