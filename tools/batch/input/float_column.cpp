#include "tools/batch/input/float_column.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace batch {

namespace {

// The first mapping; each growth at least doubles it.
constexpr std::size_t kFirstBytes = std::size_t{1} << 20;
#ifdef MADV_POPULATE_WRITE
// The pages ahead of the floats held are made at once, at most this many
// bytes at a time, rather than each faulted in on its first write.
constexpr std::size_t kMadeAhead = std::size_t{1} << 20;
#endif

}  // namespace

FloatColumn::FloatColumn(FloatColumn&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      size_(std::exchange(other.size_, 0)),
      made_(std::exchange(other.made_, 0)) {}

FloatColumn& FloatColumn::operator=(FloatColumn&& other) noexcept {
  if (this != &other) {
    if (map_ != nullptr) {
      munmap(map_, bytes_);
    }
    map_ = std::exchange(other.map_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    size_ = std::exchange(other.size_, 0);
    made_ = std::exchange(other.made_, 0);
  }
  return *this;
}

FloatColumn::~FloatColumn() {
  if (map_ != nullptr) {
    munmap(map_, bytes_);
  }
}

// A larger mapping of at least `bytes` (whole pages), the floats held moved
// into it without a copy; false when the system has no room.
bool FloatColumn::map(std::size_t bytes) noexcept {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  bytes = (bytes + page - 1) / page * page;
  void* map = map_ == nullptr ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                              : mremap(map_, bytes_, bytes, MREMAP_MAYMOVE);
  if (map == MAP_FAILED) {
    return false;
  }
  map_ = map;
  bytes_ = bytes;
  return true;
}

void FloatColumn::grow(std::size_t bytes) {
  if (!map(std::max(bytes, std::max(kFirstBytes, 2 * bytes_)))) {
    throw std::bad_alloc();
  }
}

void FloatColumn::reserve(std::size_t count) noexcept {
  if (count <= std::numeric_limits<std::size_t>::max() / sizeof(float) &&
      count * sizeof(float) > bytes_) {
    map(count * sizeof(float));
  }
}

void FloatColumn::append(const float* values, std::size_t count) {
  if (count == 0) {
    return;
  }
  if (count > (bytes_ / sizeof(float)) - size_) {
    grow((size_ + count) * sizeof(float));
  }
#ifdef MADV_POPULATE_WRITE
  const std::size_t end = (size_ + count) * sizeof(float);
  if (end > made_) {
    // The pages ahead are made in one call, as far again as is held (a small
    // input stays small) up to kMadeAhead: ten million points would otherwise
    // fault in their pages one at a time (20,000 without huge pages). Where
    // the system cannot make them so (an older one), they fault in.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t ahead =
        std::min(bytes_, (end + std::min(end, kMadeAhead) + page - 1) / page * page);
    madvise(static_cast<char*>(map_) + made_, ahead - made_, MADV_POPULATE_WRITE);
    made_ = ahead;
  }
#endif
  std::memcpy(static_cast<float*>(map_) + size_, values, count * sizeof(float));
  size_ += count;
}

}  // namespace batch
