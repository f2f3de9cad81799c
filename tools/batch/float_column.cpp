#include "tools/batch/float_column.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace batch {

namespace {

// The first mapping; each growth at least doubles it.
constexpr std::size_t kFirstBytes = std::size_t{1} << 20;

}  // namespace

FloatColumn::FloatColumn(FloatColumn&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      size_(std::exchange(other.size_, 0)) {}

FloatColumn& FloatColumn::operator=(FloatColumn&& other) noexcept {
  if (this != &other) {
    if (map_ != nullptr) {
      munmap(map_, bytes_);
    }
    map_ = std::exchange(other.map_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

FloatColumn::~FloatColumn() {
  if (map_ != nullptr) {
    munmap(map_, bytes_);
  }
}

void FloatColumn::grow(std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  bytes = (std::max(bytes, std::max(kFirstBytes, 2 * bytes_)) + page - 1) / page * page;
  void* map = map_ == nullptr ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                              : mremap(map_, bytes_, bytes, MREMAP_MAYMOVE);
  if (map == MAP_FAILED) {
    throw std::bad_alloc();
  }
  // Huge pages where the system gives them: a page fault for every 2 MiB of
  // floats instead of every 4 KiB, and fewer misses of the address
  // translation in the passes. Only advice: without them nothing changes.
  madvise(map, bytes, MADV_HUGEPAGE);
  map_ = map;
  bytes_ = bytes;
}

void FloatColumn::append(const float* values, std::size_t count) {
  if (count == 0) {
    return;
  }
  if (count > (bytes_ / sizeof(float)) - size_) {
    grow((size_ + count) * sizeof(float));
  }
  std::memcpy(static_cast<float*>(map_) + size_, values, count * sizeof(float));
  size_ += count;
}

}  // namespace batch
