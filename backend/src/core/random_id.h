#pragma once
#include <cstddef>
#include <string>

namespace quillory::backend {

// Lower-case hex of `bytes` bytes from the system's secure random source.
std::string random_hex(std::size_t bytes);

}  // namespace quillory::backend
