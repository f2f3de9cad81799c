#include "numerics/parallel_pass.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "numerics/point_pass.h"
#include "numerics/unset_doubles.h"

namespace stats {

namespace {

// Helper threads that run a job beside the calling thread: a pass loop's,
// started at its first pass on several threads and kept for its later ones,
// ended with the loop; for_each_chunk's, for one call. Every helper takes
// part in every run.
class Crew {
 public:
  Crew() = default;
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  ~Crew() {
    stopping_.store(true);
    generation_.fetch_add(1);
    generation_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }

  // Starts up to `helpers` threads, once; a thread that cannot be started
  // leaves its share to the others.
  void start(std::size_t helpers) {
    if (started_) {
      return;
    }
    started_ = true;
    threads_.reserve(helpers);
    try {
      for (std::size_t h = 0; h < helpers; ++h) {
        threads_.emplace_back([this] { serve(); });
      }
    } catch (const std::system_error&) {
    }
  }
  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] std::size_t helpers() const { return threads_.size(); }

  // job() on this thread and on every helper; returns once all are done.
  void run(const std::function<void()>& job) {
    job_ = &job;
    busy_.store(static_cast<std::uint32_t>(threads_.size()));
    generation_.fetch_add(1);
    generation_.notify_all();
    job();
    for (std::uint32_t busy = busy_.load(); busy != 0; busy = busy_.load()) {
      busy_.wait(busy);
    }
  }

 private:
  // The generation is read before the look at whether to stop, and a
  // helper sleeps only while it is still the one it has served.
  void serve() {
    std::uint32_t served = 0;
    for (;;) {
      generation_.wait(served);
      served = generation_.load();
      if (stopping_.load()) {
        return;
      }
      (*job_)();
      if (busy_.fetch_sub(1) == 1) {
        busy_.notify_all();
      }
    }
  }

  bool started_ = false;
  const std::function<void()>* job_ = nullptr;
  std::atomic<std::uint32_t> generation_{0};
  std::atomic<std::uint32_t> busy_{0};
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

constexpr std::size_t kChunk = kParallelChunkPoints;
// On one thread: the rows of a chunk stay in the first-level cache while
// every part takes them.
constexpr std::size_t kSerialChunk = kPassChunkPoints;
// The side work's chunks are whole chunks of the pass.
static_assert(kChunkPoints % kChunk == 0 && kChunkPoints % kSerialChunk == 0);
// Chunks in flight a thread: room to run ahead of a thread that the system
// has paused.
constexpr std::size_t kSlotsPerThread = 2;

// The side work's chunk that begins at the chunk of `points` points that
// begins at `begin`, if one does.
void side_chunk(SideWork* side, std::size_t begin) {
  if (side != nullptr && begin % kChunkPoints == 0) {
    side->chunk(begin / kChunkPoints, begin, std::min(side->count, begin + kChunkPoints));
  }
}

// Every thread makes chunks of rows in turn; each part of the sums takes
// the chunks in order, by whichever thread finds its next chunk made and
// the part free. A chunk's slot is made again once every part has it.
//
// No thread waits for a chunk to be added: the thread that made it, or the
// one adding to the part at the time, adds it. A thread waits only for its
// slot to be free (asleep on that slot's count of releases, which only the
// release of that slot wakes) and, at the end, for the last chunk.
class Pipeline {
 public:
  Pipeline(const PointPass& pass, double* sums, std::size_t threads, SideWork* side)
      : pass_(pass),
        sums_(sums),
        side_(side),
        chunks_((pass.count + kChunk - 1) / kChunk),
        slots_(kSlotsPerThread * threads),
        rows_(unset_doubles(slots_ * kChunk * pass.width)),
        slots_state_(slots_),
        parts_(pass.parts) {
    for (Slot& slot : slots_state_) {
      slot.pending.store(pass.parts);
    }
  }

  void work() {
    for (;;) {
      const std::size_t chunk = next_.fetch_add(1);
      if (chunk >= chunks_) {
        break;
      }
      Slot& slot = slots_state_[chunk % slots_];
      // The slot is free once the chunk that used it before has been taken
      // by every part: it has been released chunk / slots_ times.
      const auto releases = static_cast<std::uint32_t>(chunk / slots_);
      wait_for(slot.releases, [&](std::uint32_t seen) { return seen >= releases; });
      const std::size_t begin = chunk * kChunk;
      pass_.produce(begin, std::min(pass_.count, begin + kChunk), rows(chunk));
      slot.stamp.store(chunk + 1);
      add_ready_chunks();
      side_chunk(side_, begin);
    }
    wait_for(finished_, [](std::uint32_t seen) { return seen != 0; });
  }

 private:
  // Each on a cache line of its own: threads at other parts or slots do
  // not share one.
  struct alignas(64) Part {
    std::atomic<std::size_t> done{0};  // chunks taken
    std::atomic<bool> adding{false};
  };
  struct alignas(64) Slot {
    std::atomic<std::size_t> stamp{0};    // chunk + 1 once its rows are made
    std::atomic<std::size_t> pending{0};  // parts yet to take them
    std::atomic<std::uint32_t> releases{0};
  };

  double* rows(std::size_t chunk) { return rows_.get() + (chunk % slots_) * kChunk * pass_.width; }

  [[nodiscard]] bool ready(std::size_t chunk) const {
    return chunk < chunks_ && slots_state_[chunk % slots_].stamp.load() == chunk + 1;
  }

  // Part `p` has taken `chunk`: the last part to take it frees its slot,
  // the last chunk of the last part ends the pass.
  void taken(std::size_t chunk) {
    Slot& slot = slots_state_[chunk % slots_];
    if (slot.pending.fetch_sub(1) == 1) {
      slot.pending.store(parts_.size());
      slot.releases.fetch_add(1);
      slot.releases.notify_all();
    }
    if (chunk + 1 == chunks_ && finished_parts_.fetch_add(1) + 1 == parts_.size()) {
      finished_.store(1);
      finished_.notify_all();
    }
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
          pass_.consume(p, rows(done), std::min(pass_.count, begin + kChunk) - begin, sums_);
          part.done.store(done + 1);
          taken(done);
          ++done;
          added = true;
        }
        part.adding.store(false);
        if (!ready(done)) {
          break;
        }
      }
    }
    return added;
  }

  // Until `enough` holds for the counter: adds what it can meanwhile, and
  // sleeps on the counter when there is nothing to add. The counter is read
  // before the look for chunks to add, so that a change made after it ends
  // the sleep at once.
  template <typename Enough>
  void wait_for(std::atomic<std::uint32_t>& counter, Enough enough) {
    for (;;) {
      const std::uint32_t seen = counter.load();
      if (enough(seen)) {
        return;
      }
      if (!add_ready_chunks()) {
        counter.wait(seen);
      }
    }
  }

  const PointPass& pass_;
  double* sums_;
  SideWork* side_;
  std::size_t chunks_;
  std::size_t slots_;
  std::unique_ptr<double[]> rows_;
  std::vector<Slot> slots_state_;
  std::vector<Part> parts_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> finished_parts_{0};
  std::atomic<std::uint32_t> finished_{0};
};

// The pass on this thread, a chunk at a time, with the side work's chunks as
// it reaches them.
void run_serial(const PointPass& pass, double* sums, SideWork* side) {
  run_pass(pass, sums, [side](std::size_t begin) { side_chunk(side, begin); });
}

bool run_parallel(const PointPass& pass, double* sums, std::size_t threads, SideWork* side,
                  Crew& crew) {
  const std::size_t chunks = (pass.count + kChunk - 1) / kChunk;
  threads = std::min(threads, chunks / kChunksPerThread);
  if (crew.started()) {
    // The crew serves every later pass with chunks enough for all of it
    // (a fit's passes are all over the same points).
    threads = crew.helpers() > 0 && crew.helpers() < threads ? crew.helpers() + 1 : 1;
  }
  if (threads <= 1) {
    try {
      run_serial(pass, sums, side);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  std::unique_ptr<Pipeline> pipeline;
  try {
    pipeline = std::make_unique<Pipeline>(pass, sums, threads, side);
  } catch (const std::bad_alloc&) {
    return false;
  }
  crew.start(threads - 1);
  crew.run([&pipeline] { pipeline->work(); });
  return true;
}

}  // namespace

unsigned worker_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

void for_each_chunk(std::size_t count,
                    const std::function<void(std::size_t, std::size_t, std::size_t)>& body) {
  const std::size_t chunks = (count + kChunkPoints - 1) / kChunkPoints;
  std::atomic<std::size_t> next{0};
  const std::function<void()> work = [&] {
    for (std::size_t index = next++; index < chunks; index = next++) {
      const std::size_t begin = index * kChunkPoints;
      body(index, begin, std::min(count, begin + kChunkPoints));
    }
  };
  Crew crew;
  if (chunks > 1) {
    crew.start(std::min<std::size_t>(worker_count(), chunks) - 1);
  }
  crew.run(work);
}

PassLoop parallel_pass(std::size_t threads, SideWork* side) {
  // Shared by the copies of the loop: the last one ends the helpers.
  auto crew = std::make_shared<Crew>();
  return [threads, side, crew](const PointPass& pass, double* sums) {
    SideWork* taken = side != nullptr && !side->done && side->count == pass.count ? side : nullptr;
    if (!run_parallel(pass, sums, threads, taken, *crew)) {
      return false;
    }
    if (taken != nullptr) {
      taken->done = true;
    }
    return true;
  };
}

}  // namespace stats
