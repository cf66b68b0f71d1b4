// Runs the fuzz entry without libFuzzer: over built-in seeds and deterministic mutations of
// them (byte flips, truncations, splices) for the given number of seconds.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fuzz/fuzz_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  const auto seeds = docx::fuzz_seeds();
  // "--write-seeds DIR" writes the seeds as a starting corpus for libFuzzer.
  if (argc > 2 && std::string(argv[1]) == "--write-seeds") {
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      const std::string path = std::string(argv[2]) + "/seed" + std::to_string(i) + ".docx";
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr || std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) != seeds[i].size()) return 1;
      std::fclose(f);
    }
    return 0;
  }
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  std::mt19937_64 rng(20261217);
  std::size_t runs = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (const auto& seed : seeds) {
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    ++runs;
  }
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<std::uint8_t> input = seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !input.empty(); ++e) {
      const std::size_t at = rng() % input.size();
      switch (rng() % 4) {
        case 0: input[at] = static_cast<std::uint8_t>(rng()); break;
        case 1: input[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        case 2: input.resize(at); break;
        default: {
          const auto& other = seeds[rng() % seeds.size()];
          const std::size_t from = rng() % other.size();
          const std::size_t len = std::min<std::size_t>(rng() % 64, other.size() - from);
          input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), other.begin() + static_cast<std::ptrdiff_t>(from),
                       other.begin() + static_cast<std::ptrdiff_t>(from + len));
        }
      }
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++runs;
  }
  std::printf("package fuzz smoke: %zu inputs\n", runs);
  return 0;
}
