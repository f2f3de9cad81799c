#include "host/web/web_inbox.h"

#include <gtest/gtest.h>

namespace {

// Inputs come out in the order they went in, across the end of the ring;
// a full ring drops what does not fit, and every push counts up the word the
// program's thread sleeps on.
TEST(WebInbox, KeepsTheOrderAcrossTheRingAndDropsWhenFull) {
  WebInbox inbox;
  for (std::size_t round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < WebInbox::kCapacity - 1; ++i) {
      WebInput input;
      input.width = static_cast<std::int32_t>(i);
      ASSERT_TRUE(inbox.push(input));
    }
    EXPECT_FALSE(inbox.push(WebInput{}));
    for (std::size_t i = 0; i < WebInbox::kCapacity - 1; ++i) {
      const std::optional<WebInput> input = inbox.pop();
      ASSERT_TRUE(input);
      EXPECT_EQ(input->width, static_cast<std::int32_t>(i));
    }
    EXPECT_TRUE(inbox.empty());
    EXPECT_FALSE(inbox.pop());
  }
  EXPECT_EQ(inbox.wake_count().load(), 3 * (WebInbox::kCapacity - 1));
}

}  // namespace
