/*
 * Checks the exact JSON text of each status alternative, and how the shared record behaves once a
 * callback has thrown while holding one of its cells. The poisoning tests throw inside with, catch
 * outside, and then use the ordinary accessors to see what a later caller gets.
 */
#include "update_status.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "updates.h"

namespace shell::updater {
namespace {

TEST(UpdateStatusWire, EveryVariantWritesStateFirstAndEveryField) {
  // Progress 0 and an unknown progress are separate rows: one is written as a number and the other
  // as null, so testing the value instead of its presence would fail here.
  const struct {
    UpdateStatus status;
    const char* json;
  } cases[] = {
      {UpdateNone{}, R"({"state":"none"})"},
      {UpdateDownloading{"1.2.0", std::nullopt}, R"({"state":"downloading","version":"1.2.0","progress":null})"},
      {UpdateDownloading{"1.2.0", 0}, R"({"state":"downloading","version":"1.2.0","progress":0})"},
      {UpdateReady{"1.2.0", std::nullopt}, R"({"state":"ready","version":"1.2.0","notes":null})"},
      {UpdateReady{"1.2.0", "Línea \"nueva\"\n"}, R"({"state":"ready","version":"1.2.0","notes":"Línea \"nueva\"\n"})"},
      {UpdateRequired{"2.0.0", std::nullopt, false},
       R"({"state":"required","version":"2.0.0","progress":null,"ready":false})"},
      {UpdateRequired{"2.0.0", 100, true}, R"({"state":"required","version":"2.0.0","progress":100,"ready":true})"},
      {UpdateError{"No se pudo"}, R"({"state":"error","message":"No se pudo"})"},
  };
  for (const auto& c : cases) {
    const TextResult result = update_status_serialize(c.status);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.text, c.json);
  }
}

TEST(UpdateStatusWire, TextThatIsNotUtf8IsAnErrorNotACrash) {
  // The byte 0xff cannot occur in UTF-8, so dump throws.
  const TextResult result = update_status_serialize(UpdateReady{"1.0.0", std::string("\xff\xfe")});
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.text.empty());
}

TEST(Updates, FreshRecordIsNoneWithNothingHeld) {
  Updates updates;
  EXPECT_EQ(update_status_serialize(updates.status()).text, R"({"state":"none"})");
  EXPECT_FALSE(holds_update(updates));
}

TEST(Updates, PoisonedStatusReadsNoneAndDropsWritesForGood) {
  Updates updates;
  updates.set_status(UpdateReady{"1.0.0", std::nullopt});
  // The holder fails on another thread and is caught there, because an exception leaving a
  // thread's function ends the process.
  std::thread([&] {
    try {
      updates.status_cell.with([](UpdateStatus&) { throw std::runtime_error("holder failed"); });
    } catch (const std::runtime_error&) {
    }
  }).join();
  EXPECT_TRUE(updates.status_cell.poisoned());
  EXPECT_EQ(updates.status(), UpdateStatus(UpdateNone{}));
  updates.set_status(UpdateError{"x"});
  EXPECT_EQ(updates.status(), UpdateStatus(UpdateNone{}));
  EXPECT_TRUE(updates.status_cell.poisoned());
}

TEST(Updates, PoisonedDownloadSlotHoldsNothingAndRefusesToStore) {
  Updates updates;
  try {
    updates.downloaded.with([](std::optional<PendingUpdate>& slot) {
      // The slot is filled before the throw, so the empty answer below comes from the poisoning
      // and not from an empty slot.
      slot = PendingUpdate{};
      throw std::runtime_error("holder failed");
    });
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(holds_update(updates));
  bool stored = updates.downloaded.with([](std::optional<PendingUpdate>& slot) { slot = PendingUpdate{}; });
  EXPECT_FALSE(stored);
  EXPECT_FALSE(holds_update(updates));
}

}  // namespace
}  // namespace shell::updater
