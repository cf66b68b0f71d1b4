/*
 * Exercises the handle rules with real blank sessions: which handles borrow and release accept,
 * and how a live lease blocks both.
 */
#include "session/session_table.h"

#include <gtest/gtest.h>

namespace docx {
namespace {

std::unique_ptr<DocxSession> blank() { return std::move(DocxSession::open_blank(std::nullopt)).value(); }

TEST(SessionTable, HandlesAreFreshAndStaleOnesAreRefused) {
  SessionTable table;
  const std::uint32_t first = table.add(blank());
  const std::uint32_t second = table.add(blank());
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_TRUE(table.release(first));
  EXPECT_EQ(table.borrow(first).message(), kStaleSessionMessage);
  EXPECT_EQ(table.release(first).message(), kStaleSessionMessage);
  // Handles start at 1, so 0 is refused like a freed one.
  EXPECT_EQ(table.borrow(0).message(), kStaleSessionMessage);
  const std::uint32_t third = table.add(blank());
  EXPECT_NE(third, first);  // a freed id is never handed out again
  auto lease = table.borrow(second);
  ASSERT_TRUE(lease);
  EXPECT_EQ(lease->session().package().part_order().size(), 5u);  // the lease reaches its session
  // The second and third sessions remain; the first was erased.
  EXPECT_EQ(table.size(), 2u);
}

TEST(SessionTable, ALentSessionRefusesSecondCallsAndRelease) {
  SessionTable table;
  const std::uint32_t handle = table.add(blank());
  {
    auto lease = table.borrow(handle);
    ASSERT_TRUE(lease);
    EXPECT_EQ(table.borrow(handle).message(), kBusySessionMessage);
    EXPECT_EQ(table.release(handle).message(), kBusySessionMessage);
  }
  // The inner block has ended the first lease. The one made here is a temporary that dies with
  // this statement, so the release below succeeds.
  EXPECT_TRUE(table.borrow(handle));
  EXPECT_TRUE(table.release(handle));
}

}  // namespace
}  // namespace docx
