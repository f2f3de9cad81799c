/*
 * Passes inputs between two threads: push alone moves the tail and pop the head, each only after
 * finishing with the slot.
 */
#include "host/web/web_inbox.h"

bool WebInbox::push(const WebInput& input) {
  const std::size_t tail = tail_.load(std::memory_order_relaxed);
  const std::size_t next = (tail + 1) % kCapacity;
  // One slot stays free so that full differs from empty: head 0 with tail 4095 refuses.
  if (next == head_.load(std::memory_order_acquire)) {
    return false;
  }
  slots_[tail] = input;
  tail_.store(next, std::memory_order_release);
  wake_count_.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

std::optional<WebInput> WebInbox::pop() {
  const std::size_t head = head_.load(std::memory_order_relaxed);
  if (head == tail_.load(std::memory_order_acquire)) {
    return std::nullopt;
  }
  WebInput input = slots_[head];
  // The copy comes first, since push may then reuse the slot.
  head_.store((head + 1) % kCapacity, std::memory_order_release);
  return input;
}

bool WebInbox::empty() const {
  return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
}
