// Fuzz entry for opening packages: any bytes must open or fail cleanly, an opened package
// must export and reopen with the same parts, and every part must tokenize without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "package/package.h"
#include "package/xml_reader.h"

namespace {

// Small limits keep each run fast while exercising every limit path.
constexpr docx::PackageLimits kLimits{1 << 20, 4 << 20, 200};

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto pkg = docx::Package::open(std::span(data, size), kLimits);
  if (!pkg) return 0;
  for (const auto& name : pkg->part_names()) {
    auto text = pkg->part_text(name);
    if (!text) continue;
    docx::XmlReader reader(*text);
    std::size_t covered = 0;
    for (auto token = reader.next(); token && *token != nullptr; token = reader.next()) {
      check((*token)->begin == covered && (*token)->end > covered);
      covered = (*token)->end;
    }
  }
  auto exported = pkg->export_bytes();
  check(exported.ok());
  auto again = docx::Package::open(*exported, kLimits);
  check(again.ok());
  check(again->part_order() == pkg->part_order());
  for (const auto& name : pkg->part_names()) check(*again->part_bytes(name) == *pkg->part_bytes(name));
  return 0;
}
