// ByteBuffer: an owned, growable run of bytes whose growth reports failure as a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/bytes.h"

namespace zim {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ~ByteBuffer();

  // Makes room for at least capacity bytes in all. False when memory runs out;
  // the contents are then unchanged.
  [[nodiscard]] bool reserve(std::size_t capacity);
  // The free room behind the contents, to be filled and then committed.
  std::span<std::uint8_t> spare() { return {data_ + size_, capacity_ - size_}; }
  void commit(std::size_t count) { size_ += count; }
  [[nodiscard]] bool append(Bytes bytes);

  Bytes bytes() const { return {data_, size_}; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace zim
