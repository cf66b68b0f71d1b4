#pragma once
// Calls from the engine into the page: the measure callback held in the page's reference
// table, and the fault reporter installed at start.
#include <cstdint>

#include "session/text_measure.h"

namespace docx::wasm {

// Nothing for slot 0 (no callback). The function catches whatever the host callback throws
// and treats a result that is not a finite number as no answer.
TextMeasure host_measure(std::uint32_t slot);

// Writes the message and the host's stack to the console's error channel, then traps.
[[noreturn]] void report_fault(const char* message);
void install_fault_reporter();

}  // namespace docx::wasm
