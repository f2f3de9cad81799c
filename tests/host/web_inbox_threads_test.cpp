// The browser host's ring with its two threads: the page's pushing, the
// program's taking and sleeping on the wake word as the web host does.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "host/web/web_inbox.h"

namespace {

// Every input pushed arrives once, whole and in order, across many turns of
// the ring, whether the taker finds it full, empty or between.
TEST(WebInboxThreads, EveryInputCrossesWholeAndInOrder) {
  constexpr std::int32_t kInputs = 20 * static_cast<std::int32_t>(WebInbox::kCapacity);
  WebInbox inbox;
  std::atomic<bool> pushed_all{false};
  std::thread page([&] {
    for (std::int32_t i = 0; i < kInputs; ++i) {
      WebInput input;
      input.width = i;
      input.height = -i;
      input.x = 0.5 * i;
      // As the web host's page side: a push wakes the program's thread.
      while (!inbox.push(input)) {
        std::this_thread::yield();  // full: the program has yet to take some
      }
      inbox.wake_count().notify_one();
    }
    pushed_all.store(true);
    inbox.wake_count().fetch_add(1);
    inbox.wake_count().notify_one();
  });
  std::vector<std::int32_t> taken;
  taken.reserve(kInputs);
  bool in_order = true;
  for (;;) {
    const std::uint32_t seen = inbox.wake_count().load();
    while (const std::optional<WebInput> input = inbox.pop()) {
      const auto i = static_cast<std::int32_t>(taken.size());
      in_order = in_order && input->width == i && input->height == -i && input->x == 0.5 * i;
      taken.push_back(input->width);
    }
    if (pushed_all.load() && inbox.empty()) {
      break;
    }
    inbox.wake_count().wait(seen);
  }
  page.join();
  EXPECT_EQ(taken.size(), static_cast<std::size_t>(kInputs));
  EXPECT_TRUE(in_order);
}

}  // namespace
