// quorvex-batch's column of floats: what is appended is kept in order
// through its growth, with room reserved ahead or not, and through a move.
#include "tools/batch/input/float_column.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace {

using batch::FloatColumn;

TEST(FloatColumn, KeepsWhatIsAppendedThroughItsGrowth) {
  // Nothing reserved, too little, more than is needed, and more than the
  // system can give (the column then grows as it fills).
  for (const std::size_t reserved : {std::size_t{0}, std::size_t{1000}, std::size_t{4000000},
                                     std::numeric_limits<std::size_t>::max() / 8}) {
    FloatColumn column;
    column.reserve(reserved);
    std::vector<float> chunk(300001);
    std::size_t held = 0;
    for (int round = 0; round < 8; ++round) {
      for (std::size_t i = 0; i < chunk.size(); ++i) {
        chunk[i] = static_cast<float>(held + i);
      }
      column.append(chunk.data(), chunk.size());
      held += chunk.size();
      column.reserve(held / 2);  // less than is held: nothing changes
    }
    const FloatColumn moved = std::move(column);
    ASSERT_EQ(moved.size(), held) << reserved;
    EXPECT_TRUE(column.empty());
    for (std::size_t i = 0; i < held; ++i) {
      ASSERT_EQ(moved.data()[i], static_cast<float>(i)) << reserved << " float " << i;
    }
  }
}

}  // namespace
