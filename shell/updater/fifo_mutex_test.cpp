#include "fifo_mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace shell::updater {
namespace {

void wait_for_waiters(const FifoMutex& mutex, std::size_t count) {
  while (mutex.waiters() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(FifoMutex, WaitersAreServedInArrivalOrder) {
  FifoMutex mutex;
  std::mutex order_lock;
  std::vector<int> order;
  mutex.lock();
  std::vector<std::thread> threads;
  for (int i = 0; i < 5; ++i) {
    threads.emplace_back([&, i] {
      mutex.lock();
      {
        std::lock_guard guard(order_lock);
        order.push_back(i);
      }
      mutex.unlock();
    });
    wait_for_waiters(mutex, static_cast<std::size_t>(i) + 1);
  }
  mutex.unlock();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(mutex.waiters(), 0u);
}

TEST(FifoMutex, HoldersNeverOverlap) {
  FifoMutex mutex;
  int inside = 0;
  int most_inside = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        std::lock_guard guard(mutex);
        most_inside = std::max(most_inside, ++inside);
        --inside;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(most_inside, 1);
}

}  // namespace
}  // namespace shell::updater
