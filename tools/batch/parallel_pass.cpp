#include "tools/batch/parallel_pass.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "fit/work_memory.h"

namespace batch {

namespace {

// Points a chunk: enough to make a thread's hand-overs rare.
constexpr std::size_t kChunk = 1024;
// Below this many chunks a thread, starting it costs more than it saves.
constexpr std::size_t kChunksPerThread = 4;
// Chunks in flight a thread: room to run ahead of a thread that the system
// has paused.
constexpr std::size_t kSlotsPerThread = 4;
// Rounds a thread looks again, yielding, before it sleeps.
constexpr int kPolls = 64;

// Every thread makes chunks of rows in turn; each part of the sums takes
// the chunks in order, by whichever thread finds its next chunk made and
// the part free. A chunk's slot is made again once every part has it.
class Pipeline {
 public:
  Pipeline(const PointPass& pass, double* sums, std::size_t threads)
      : pass_(pass),
        sums_(sums),
        chunks_((pass.count + kChunk - 1) / kChunk),
        slots_(kSlotsPerThread * threads),
        rows_(unset_doubles(slots_ * kChunk * pass.width)),
        stamps_(slots_),
        parts_(pass.parts) {}

  void work() {
    for (;;) {
      const std::size_t chunk = next_.fetch_add(1);
      if (chunk >= chunks_) {
        break;
      }
      // The slot is free once the chunk that used it before has been taken
      // by every part.
      wait_until([&] { return taken() + slots_ > chunk; });
      const std::size_t begin = chunk * kChunk;
      pass_.produce(begin, std::min(pass_.count, begin + kChunk), slot(chunk));
      stamps_[chunk % slots_].store(chunk + 1);
      add_ready_chunks();
    }
    wait_until([&] { return taken() >= chunks_; });
  }

 private:
  struct Part {
    std::atomic<std::size_t> done{0};  // chunks taken
    std::atomic<bool> adding{false};
  };

  double* slot(std::size_t chunk) { return rows_.get() + (chunk % slots_) * kChunk * pass_.width; }

  [[nodiscard]] bool ready(std::size_t chunk) const {
    return chunk < chunks_ && stamps_[chunk % slots_].load() == chunk + 1;
  }

  // The chunks every part has taken.
  [[nodiscard]] std::size_t taken() const {
    std::size_t least = chunks_;
    for (const Part& part : parts_) {
      least = std::min(least, part.done.load());
    }
    return least;
  }

  // Takes the ready chunks into each part that no other thread is adding
  // to; true when this thread took any. All operations are sequentially
  // consistent, so a chunk made ready while an adder lets go of its part is
  // seen by one of the two threads.
  bool add_ready_chunks() {
    bool added = false;
    for (std::size_t p = 0; p < parts_.size(); ++p) {
      Part& part = parts_[p];
      for (;;) {
        if (part.adding.exchange(true)) {
          break;
        }
        std::size_t done = part.done.load();
        while (ready(done)) {
          const std::size_t begin = done * kChunk;
          pass_.consume(p, slot(done), std::min(pass_.count, begin + kChunk) - begin, sums_);
          part.done.store(++done);
          added = true;
          signal();
        }
        part.adding.store(false);
        if (!ready(done)) {
          break;
        }
      }
    }
    return added;
  }

  // A sleeper counts itself before it looks at the progress a last time,
  // and the signal looks for sleepers after the progress moved: one of the
  // two sees the other.
  void signal() {
    progress_.fetch_add(1);
    if (sleepers_.load() > 0) {
      {
        const std::lock_guard lock(sleep_);
      }
      woken_.notify_all();
    }
  }

  // Until the condition holds: the progress is read before the condition,
  // so that progress made after the look wakes the wait.
  template <typename Condition>
  void wait_until(Condition done) {
    for (;;) {
      const std::size_t seen = progress_.load();
      if (done()) {
        return;
      }
      wait_unless_adding(seen);
    }
  }

  // Adds what it can; else waits for progress past what was seen, first
  // yielding a few rounds, then asleep.
  void wait_unless_adding(std::size_t seen) {
    if (add_ready_chunks()) {
      return;
    }
    for (int poll = 0; poll < kPolls; ++poll) {
      if (progress_.load() != seen) {
        return;
      }
      std::this_thread::yield();
    }
    std::unique_lock lock(sleep_);
    sleepers_.fetch_add(1);
    woken_.wait(lock, [&] { return progress_.load() != seen; });
    sleepers_.fetch_sub(1);
  }

  const PointPass& pass_;
  double* sums_;
  std::size_t chunks_;
  std::size_t slots_;
  std::unique_ptr<double[]> rows_;
  std::vector<std::atomic<std::size_t>> stamps_;  // chunk + 1 once its rows are made
  std::vector<Part> parts_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> progress_{0};
  std::atomic<int> sleepers_{0};
  std::mutex sleep_;
  std::condition_variable woken_;
};

bool run_parallel(const PointPass& pass, double* sums, std::size_t threads) {
  const std::size_t chunks = (pass.count + kChunk - 1) / kChunk;
  threads = std::min(threads, chunks / kChunksPerThread);
  if (threads <= 1) {
    try {
      run_pass(pass, sums);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  std::unique_ptr<Pipeline> pipeline;
  try {
    pipeline = std::make_unique<Pipeline>(pass, sums, threads);
  } catch (const std::bad_alloc&) {
    return false;
  }
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    // A thread that cannot be started leaves its share to the others.
    try {
      for (std::size_t t = 1; t < threads; ++t) {
        helpers.emplace_back([&pipeline] { pipeline->work(); });
      }
    } catch (const std::system_error&) {
    }
    pipeline->work();
  }
  return true;
}

}  // namespace

FitSampler::PassLoop parallel_pass(std::size_t threads) {
  return
      [threads](const PointPass& pass, double* sums) { return run_parallel(pass, sums, threads); };
}

}  // namespace batch
