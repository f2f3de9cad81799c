#include "tools/batch/input/pair_input.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace batch {

namespace {

// The bytes a block of a regular file spans (its lines are those that start
// in it), at most; a file is cut in about four blocks a thread.
constexpr std::size_t kLargestBlock = std::size_t{1} << 20;
constexpr std::size_t kSmallestBlock = std::size_t{1} << 16;
// Blocks in flight (read or waiting to be put together) a thread.
constexpr std::size_t kBlocksPerThread = 4;
// How far past its end a block of a file is read at first (its last line's
// end is looked for there).
constexpr std::size_t kFirstReach = 4096;

// The first line of `text` longer than allowed, counted from 1; 0 when
// none. The text is whole lines but for a last one without its line end,
// which is the end of the input: it may hold one byte more, a CR whose line
// feed would not count. Each step looks for the last line end within the
// longest line allowed from where a line starts, so that the text is looked
// at in steps of that length rather than a line at a time.
std::size_t first_long_line(std::string_view text) {
  constexpr std::size_t kWindow = kMaxLineBytes + 1;  // a line and its LF
  std::size_t start = 0;
  while (text.size() - start > kWindow) {
    const void* found = memrchr(text.data() + start, '\n', kWindow);
    if (found != nullptr) {
      start = static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
    } else if (text[start + kWindow] == '\n' && text[start + kWindow - 1] == '\r') {
      start += kWindow + 1;  // the longest line, ended by CR LF
    } else {
      return static_cast<std::size_t>(std::count(
                 text.begin(), text.begin() + static_cast<std::ptrdiff_t>(start), '\n')) +
             1;
    }
  }
  return 0;
}

// One block, read.
struct Block {
  PairText pairs;
  std::vector<float> x;
  std::vector<float> y;
  std::size_t beyond_floats = 0;
  std::size_t below_floats = 0;
  std::size_t long_line = 0;     // its first line that is too long, from 1
  bool long_line_after = false;  // the line after its lines is too long
  std::string error;
};

float to_float(double value, std::size_t& beyond, std::size_t& below) {
  const auto held = static_cast<float>(value);
  if (std::isinf(held) && std::isfinite(value)) {
    ++beyond;
  } else if (held == 0.0F && value != 0.0) {
    ++below;
  }
  return held;
}

// A block done with, emptied for the next one: its vectors keep their room,
// so that a reading allocates for its first blocks only.
Block recycled(Block&& used) {
  Block block;
  block.pairs.x = std::move(used.pairs.x);
  block.pairs.y = std::move(used.pairs.y);
  block.pairs.sigma = std::move(used.pairs.sigma);
  block.pairs.more_x = std::move(used.pairs.more_x);
  block.x = std::move(used.x);
  block.y = std::move(used.y);
  block.pairs.x.clear();
  block.pairs.y.clear();
  block.pairs.sigma.clear();
  for (std::vector<double>& values : block.pairs.more_x) {
    values.clear();
  }
  block.x.clear();
  block.y.clear();
  return block;
}

// The lines of a block read; `first` when they begin the input (a byte
// order mark may stand before them). With kFloats the doubles are read into
// the thread's `doubles` and only their floats go into the block.
void read_block(std::string_view text, bool first, const PairColumns& columns, PairValues values,
                PairText& doubles, Block& block) {
  block.long_line = first_long_line(text);
  if (block.long_line != 0) {
    return;
  }
  PairText& read = values == PairValues::kFloats ? doubles : block.pairs;
  if (first) {
    read_pairs(text, columns, read);
  } else {
    read_pair_lines(text, columns, read);
  }
  if (values == PairValues::kFloats) {
    const std::size_t count = read.x.size();
    block.x.resize(count);
    block.y.resize(count);
    for (std::size_t p = 0; p < count; ++p) {
      block.x[p] = to_float(read.x[p], block.beyond_floats, block.below_floats);
      block.y[p] = to_float(read.y[p], block.beyond_floats, block.below_floats);
    }
    block.pairs.sigma.swap(read.sigma);
    block.pairs.nonpositive_sigma_line = read.nonpositive_sigma_line;
    block.pairs.skipped_lines = read.skipped_lines;
    block.pairs.first_skipped = read.first_skipped;
    block.pairs.decimal_comma_lines = read.decimal_comma_lines;
    block.pairs.first_pair_line = read.first_pair_line;
    block.pairs.last_skip_before_pairs = read.last_skip_before_pairs;
    block.pairs.numeric_lines = read.numeric_lines;
    block.pairs.fewest_fields = read.fewest_fields;
    block.pairs.most_fields = read.most_fields;
    block.pairs.number_fields = read.number_fields;
    block.pairs.lines = read.lines;
  }
}

// Where the blocks come from: a regular file cut at fixed offsets, each
// block read by the thread that takes it; or a stream read in turn.
class BlockSource {
 public:
  BlockSource(TextInput& input, std::string head, bool ended, std::size_t threads)
      : input_(input), carry_(std::move(head)), ended_(ended) {
    if (input.regular()) {
      block_bytes_ = std::clamp(input.size() / (4 * std::max<std::size_t>(threads, 1)),
                                kSmallestBlock, kLargestBlock);
      blocks_ = (input.size() + block_bytes_ - 1) / block_bytes_;
    }
  }

  // The blocks of a regular file; none is known ahead for a stream.
  [[nodiscard]] std::optional<std::size_t> blocks() const {
    return input_.regular() ? std::optional(blocks_) : std::nullopt;
  }

  // For a stream: the next block's lines, taken by one thread at a time;
  // false at the end.
  bool next_stream_block(std::string& text, bool& first, Block& block) {
    if (ended_ && carry_.empty()) {
      return false;
    }
    first = taken_++ == 0;
    text.assign(carry_);  // into the thread's buffer, which keeps its room
    carry_.clear();
    if (!ended_) {
      const std::size_t before = text.size();
      text.resize(before + kLargestBlock);
      std::size_t got = 0;
      if (!input_.read_next(text.data() + before, kLargestBlock, got, block.error)) {
        ended_ = true;
        return true;
      }
      text.resize(before + got);
      ended_ = got == 0;
    }
    if (ended_) {
      return true;  // the rest is the last line, without its line end
    }
    const auto last = text.rfind('\n');
    const std::size_t whole = last == std::string::npos ? 0 : last + 1;
    carry_.assign(text, whole);
    text.resize(whole);
    // A line that is still open may end in a CR whose line feed has not come.
    block.long_line_after = carry_.size() > kMaxLineBytes + 1;
    if (block.long_line_after) {
      ended_ = true;
      carry_.clear();
    }
    return true;
  }

  // For a regular file: block k's lines (those that start in it), read
  // into `buffer` by the caller without the lock.
  std::string_view read_file_block(std::size_t k, std::string& buffer, Block& block) const {
    const std::size_t size = input_.size();
    const std::size_t low = k * block_bytes_;
    const std::size_t high = std::min(size, low + block_bytes_);
    const std::size_t from = k == 0 ? 0 : low - 1;
    // Its last line is read up to the longest a line may be, but first only
    // a little past the block, which is where a line ends but for a long one.
    const std::size_t to = std::min(size, high + kMaxLineBytes + 2);
    std::size_t got = std::min(to, high + kFirstReach) - from;
    buffer.resize(got);
    if (!input_.read_at(from, buffer.data(), got, block.error)) {
      return {};
    }
    if (from + got < to &&
        std::memchr(buffer.data() + (high - 1 - from), '\n', got - (high - 1 - from)) == nullptr) {
      buffer.resize(to - from);
      if (!input_.read_at(from + got, buffer.data() + got, to - from - got, block.error)) {
        return {};
      }
      got = to - from;
    }
    const std::string_view text = buffer;
    std::size_t start = 0;
    if (k > 0) {
      // The byte before the block tells whether a line starts at its first.
      const std::size_t newline = text.find('\n');
      start = newline == std::string_view::npos ? text.size() : newline + 1;
    }
    if (from + start >= high) {
      return {};  // a line from an earlier block runs through this one
    }
    std::size_t end = text.size();
    if (high < size) {
      // The block's last line ends at the first line end from its last byte
      // on. Without a line end within reach that line is too long, and it
      // stays unfinished for first_long_line to find.
      const std::size_t newline = text.find('\n', high - 1 - from);
      end = newline == std::string_view::npos ? text.size() : newline + 1;
    }
    return text.substr(start, end - start);
  }

 private:
  TextInput& input_;
  std::string carry_;  // of a stream: the bytes after its last whole line
  bool ended_ = false;
  std::size_t taken_ = 0;
  std::size_t block_bytes_ = 0;
  std::size_t blocks_ = 0;
};

// The threads, the blocks in flight and their putting together in order.
class BlockReader {
 public:
  BlockReader(BlockSource& source, const PairColumns& columns, PairValues values,
              std::size_t threads, PairReading& reading)
      : source_(source),
        columns_(columns),
        values_(values),
        reading_(reading),
        slots_(kBlocksPerThread * threads) {
    // Every block alive is in a slot or in a thread's hands: the spares never
    // outgrow this, and keeping one allocates nothing.
    spare_.reserve(slots_.size() + threads);
  }

  // Reads blocks until there are none, or none is wanted.
  void work() {
    try {
      read_blocks();
    } catch (const std::bad_alloc&) {
      const std::lock_guard lock(mutex_);
      out_of_memory_ = true;
      stop_ = true;
      changed_.notify_all();
    }
  }

  [[nodiscard]] bool out_of_memory() const { return out_of_memory_; }
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  void read_blocks() {
    std::string text;
    PairText doubles;
    for (;;) {
      std::size_t k = 0;
      bool first = false;
      Block block;
      std::string_view lines;
      {
        // One thread at a time takes the next block; a stream's is read
        // meanwhile, while the others go on putting theirs in.
        const std::lock_guard taking(taking_);
        {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [&] { return stop_ || next_ < done_ + slots_.size(); });
          if (stop_) {
            return;
          }
          k = next_;
          if (!spare_.empty()) {
            block = std::move(spare_.back());
            spare_.pop_back();
          }
        }
        if (const std::optional<std::size_t> blocks = source_.blocks()) {
          if (k >= *blocks) {
            return;
          }
        } else if (!source_.next_stream_block(text, first, block)) {
          return;
        } else {
          lines = text;
        }
        const std::lock_guard lock(mutex_);
        ++next_;
      }
      if (source_.blocks()) {
        first = k == 0;
        lines = source_.read_file_block(k, text, block);
      }
      if (block.error.empty()) {
        read_block(lines, first, columns_, values_, doubles, block);
      }
      put(k, std::move(block));
    }
  }

  // Keeps the block and, unless another thread is at it, puts the blocks
  // that are next in line together.
  void put(std::size_t k, Block&& block) {
    std::unique_lock lock(mutex_);
    slots_[k % slots_.size()] = std::move(block);
    while (!putting_ && !stop_ && slots_[done_ % slots_.size()]) {
      Block next = std::move(*slots_[done_ % slots_.size()]);
      slots_[done_ % slots_.size()].reset();
      putting_ = true;
      lock.unlock();
      bool ok = false;
      bool no_room = false;
      try {
        ok = take(next);
      } catch (const std::bad_alloc&) {
        no_room = true;
      }
      lock.lock();
      spare_.push_back(recycled(std::move(next)));
      out_of_memory_ = out_of_memory_ || no_room;
      putting_ = false;
      ++done_;
      stop_ = stop_ || !ok;
      changed_.notify_all();
    }
  }

  bool take(Block& block) {
    if (!block.error.empty()) {
      error_ = std::move(block.error);
      return false;
    }
    if (block.long_line != 0) {
      error_ = "line " + std::to_string(reading_.pairs.lines + block.long_line) + ": longer than " +
               std::to_string(kMaxLineBytes) + " bytes";
      return false;
    }
    reading_.x.append(block.x.data(), block.x.size());
    reading_.y.append(block.y.data(), block.y.size());
    reading_.beyond_floats += block.beyond_floats;
    reading_.below_floats += block.below_floats;
    append_pairs(reading_.pairs, std::move(block.pairs));
    if (block.long_line_after) {
      error_ = "line " + std::to_string(reading_.pairs.lines + 1) + ": longer than " +
               std::to_string(kMaxLineBytes) + " bytes";
      return false;
    }
    return true;
  }

  BlockSource& source_;
  const PairColumns& columns_;
  PairValues values_;
  PairReading& reading_;
  std::mutex taking_;  // held while the next block is taken
  std::mutex mutex_;   // of the rest
  std::condition_variable changed_;
  std::vector<std::optional<Block>> slots_;
  std::vector<Block> spare_;  // blocks put together, for reading others into
  std::size_t next_ = 0;      // blocks taken: changed holding both mutexes
  std::size_t done_ = 0;      // blocks put together
  bool putting_ = false;
  bool stop_ = false;
  bool out_of_memory_ = false;
  std::string error_;
};

}  // namespace

bool read_pairs_in_blocks(TextInput& input, std::string head, bool ended,
                          const PairColumns& columns, PairValues values, std::size_t threads,
                          PairReading& reading, std::string& error) {
  reading = PairReading{};
  threads = std::max<std::size_t>(threads, 1);
  BlockSource source(input, input.regular() ? std::string() : std::move(head), ended, threads);
  if (const std::optional<std::size_t> blocks = source.blocks()) {
    threads = std::min(threads, std::max<std::size_t>(*blocks, 1));
  } else if (ended) {
    threads = 1;  // the whole stream is in hand
  }
  if (input.regular() && values == PairValues::kFloats) {
    // A pair takes at least four bytes ("1 2" and its line end).
    reading.x.reserve(input.size() / 4 + 1);
    reading.y.reserve(input.size() / 4 + 1);
  }
  BlockReader reader(source, columns, values, threads, reading);
  {
    std::vector<std::jthread> helpers;
    try {
      for (std::size_t t = 1; t < threads; ++t) {
        helpers.emplace_back([&reader] { reader.work(); });
      }
    } catch (const std::system_error&) {
      // The threads that started, and this one, read every block.
    }
    reader.work();
  }
  if (reader.out_of_memory()) {
    throw std::bad_alloc();
  }
  if (!reader.error().empty()) {
    error = reader.error();
    return false;
  }
  return true;
}

}  // namespace batch
