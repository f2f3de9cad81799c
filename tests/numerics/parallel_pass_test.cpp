#include "numerics/parallel_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

#include "numerics/point_pass.h"

namespace {

// Many short passes, each ending while threads go to sleep: a wake-up lost
// between a thread's last look at the progress and its sleep hangs here.
TEST(ParallelPass, EveryShortPassEnds) {
  constexpr std::size_t kCount = stats::kParallelChunkPoints * 12 + 5;
  PointPass pass;
  pass.count = kCount;
  pass.width = 1;
  pass.sums = 2;
  pass.parts = 2;
  pass.produce = [](std::size_t begin, std::size_t end, double* rows) {
    for (std::size_t p = begin; p < end; ++p) {
      rows[p - begin] = static_cast<double>(p);
    }
  };
  pass.consume = [](std::size_t part, const double* rows, std::size_t count, double* sums) {
    for (std::size_t p = 0; p < count; ++p) {
      sums[part] += rows[p];
    }
  };
  const PassLoop loop = stats::parallel_pass(3);
  for (int round = 0; round < 3000; ++round) {
    double sums[2] = {0, 0};
    ASSERT_TRUE(loop(pass, sums));
    const double expected = static_cast<double>(kCount) * (kCount - 1) / 2;
    ASSERT_EQ(sums[0], expected) << round;
    ASSERT_EQ(sums[1], expected) << round;
  }
}

// A pass that takes side work runs each of its chunks once, over its own
// points, at any number of threads; only the first pass over the same
// number of points takes it, and passes that end at once still end.
TEST(ParallelPass, SideWorkRunsEachChunkOnceInTheFirstPass) {
  for (const std::size_t count : {std::size_t{1}, stats::kChunkPoints, 3 * stats::kChunkPoints + 37,
                                  stats::kParallelChunkPoints * 40 + 1}) {
    PointPass pass;
    pass.count = count;
    pass.width = 1;
    pass.sums = 1;
    pass.produce = [](std::size_t begin, std::size_t end, double* rows) {
      std::fill(rows, rows + (end - begin), 1.0);
    };
    pass.consume = [](std::size_t, const double* rows, std::size_t n, double* sums) {
      for (std::size_t p = 0; p < n; ++p) {
        sums[0] += rows[p];
      }
    };
    const std::size_t chunks = (count + stats::kChunkPoints - 1) / stats::kChunkPoints;
    for (const std::size_t threads : {1U, 2U, 5U, 16U}) {
      std::vector<std::pair<std::size_t, std::size_t>> ranges(chunks);
      std::vector<int> runs(chunks, 0);
      stats::SideWork side{count, [&](std::size_t index, std::size_t begin, std::size_t end) {
                             ranges[index] = {begin, end};
                             ++runs[index];
                           }};
      const PassLoop loop = stats::parallel_pass(threads, &side);
      for (int round = 0; round < 3; ++round) {
        double sum = 0.0;
        ASSERT_TRUE(loop(pass, &sum));
        ASSERT_EQ(sum, static_cast<double>(count));
      }
      EXPECT_TRUE(side.done);
      for (std::size_t c = 0; c < chunks; ++c) {
        EXPECT_EQ(runs[c], 1) << count << " points, " << threads << " threads, chunk " << c;
        EXPECT_EQ(ranges[c].first, c * stats::kChunkPoints);
        EXPECT_EQ(ranges[c].second, std::min(count, (c + 1) * stats::kChunkPoints));
      }
    }
  }
  // A pass over other points leaves it.
  stats::SideWork other{5, [](std::size_t, std::size_t, std::size_t) { FAIL(); }};
  PointPass pass;
  pass.count = 4;
  pass.width = 1;
  pass.produce = [](std::size_t, std::size_t, double*) {};
  pass.consume = [](std::size_t, const double*, std::size_t, double*) {};
  ASSERT_TRUE(stats::parallel_pass(2, &other)(pass, nullptr));
  EXPECT_FALSE(other.done);
}

// Short passes on many threads, each ending as soon as it began: every one
// of them must end, with every sum in order.
TEST(ParallelPass, ManyThreadsOnShortPassesEnd) {
  for (const std::size_t threads : {2U, 4U, 15U}) {
    // Just enough chunks for every thread, and a few more.
    const std::size_t least = stats::kChunksPerThread * threads * stats::kParallelChunkPoints;
    for (const std::size_t count : {least, least + stats::kParallelChunkPoints + 1}) {
      PointPass pass;
      pass.count = count;
      pass.width = 1;
      pass.sums = 3;
      pass.parts = 3;
      pass.produce = [](std::size_t begin, std::size_t end, double* rows) {
        for (std::size_t p = begin; p < end; ++p) {
          rows[p - begin] = static_cast<double>(p);
        }
      };
      // Each part's sum checks that the chunks come in order.
      pass.consume = [](std::size_t part, const double* rows, std::size_t n, double* sums) {
        for (std::size_t p = 0; p < n; ++p) {
          sums[part] = rows[p] == sums[part] ? sums[part] + 1.0 : -1e300;
        }
      };
      const PassLoop kept = stats::parallel_pass(threads);
      for (int round = 0; round < 100; ++round) {
        double sums[3] = {0, 0, 0};
        // Every other round a loop of its own, whose helpers end with it.
        ASSERT_TRUE(round % 2 == 0 ? kept(pass, sums) : stats::parallel_pass(threads)(pass, sums));
        for (const double sum : sums) {
          ASSERT_EQ(sum, static_cast<double>(count)) << threads << " threads, round " << round;
        }
      }
    }
  }
}

// A loop starts its helper threads at its first pass and keeps them for
// the others.
TEST(ParallelPass, HelpersAreStartedOnceALoop) {
  static std::atomic<int> started{0};
  struct Counted {
    Counted() { ++started; }
  };
  PointPass pass;
  pass.count = 64 * stats::kParallelChunkPoints;
  pass.width = 1;
  pass.produce = [](std::size_t, std::size_t, double*) { thread_local const Counted counted; };
  pass.consume = [](std::size_t, const double*, std::size_t, double*) {};
  const int before = started.load();
  const PassLoop loop = stats::parallel_pass(4);
  const PassLoop copy = loop;
  for (int round = 0; round < 50; ++round) {
    ASSERT_TRUE((round % 2 == 0 ? loop : copy)(pass, nullptr));
  }
  EXPECT_LE(started.load() - before, 4);  // this thread and three helpers
}

}  // namespace
