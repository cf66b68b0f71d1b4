#pragma once
// Calls from the engine into the page: the measure callback held in the page's reference
// table, and the fault reporter installed at start.
#include <cstdint>
#include <optional>
#include <string_view>

#include "layout/text_measure.h"

namespace docx::wasm {

// The page function in a reference slot. A throw, or a result that is not a finite number,
// is no answer (the layout then takes its estimate).
class HostMeasurer final : public layout::TextMeasurer {
 public:
  explicit HostMeasurer(std::uint32_t slot) : slot_(slot) {}
  std::optional<double> measure(std::string_view text, std::string_view family, double size_px, bool bold,
                                bool italic) override;
  std::optional<double> measure_kerned(std::string_view text, std::string_view family, double size_px, bool bold,
                                       bool italic) override;

 private:
  std::uint32_t slot_;
};

// Writes the message and the host's stack to the console's error channel, then traps.
[[noreturn]] void report_fault(const char* message);
void install_fault_reporter();

}  // namespace docx::wasm
