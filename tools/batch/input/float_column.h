// A growing array of 32-bit floats for the points of an input of any
// length: its memory is mapped from the system, untouched pages cost
// nothing, and it is moved rather than copied when it grows, so that the
// floats are never held twice. None of it comes from the emulated PC's heap.
#pragma once

#include <cstddef>
#include <span>

namespace batch {

class FloatColumn {
 public:
  FloatColumn() = default;
  FloatColumn(FloatColumn&& other) noexcept;
  FloatColumn& operator=(FloatColumn&& other) noexcept;
  FloatColumn(const FloatColumn&) = delete;
  FloatColumn& operator=(const FloatColumn&) = delete;
  ~FloatColumn();

  // Throws std::bad_alloc when the system has no room.
  void append(const float* values, std::size_t count);
  // Maps room for `count` floats at once (a bound known ahead, such as one
  // from the size of a file), so that the column need not move as it
  // grows; only what is written takes memory. Without that room from the
  // system, the column grows as it fills.
  void reserve(std::size_t count) noexcept;

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] const float* data() const { return static_cast<const float*>(map_); }
  [[nodiscard]] std::span<const float> span() const { return {data(), size_}; }

 private:
  void grow(std::size_t bytes);
  bool map(std::size_t bytes) noexcept;

  void* map_ = nullptr;
  std::size_t bytes_ = 0;  // mapped
  std::size_t size_ = 0;   // floats held
  std::size_t made_ = 0;   // bytes whose pages have been made
};

}  // namespace batch
