/*
 * Keeps a run of bytes in the object's own array until more than 64 are needed, then in a malloc
 * block that the destructor frees. Whether data_ points at inline_ tells which, so a move takes
 * over a block but copies inline bytes, and leaves the source empty and reusable.
 */
#include "firmware/byte_buffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace zim {

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept : size_(std::exchange(other.size_, 0)) {
  if (other.on_heap()) {
    data_ = std::exchange(other.data_, other.inline_);
    capacity_ = std::exchange(other.capacity_, kInline);
  } else if (size_ > 0) {
    std::memcpy(inline_, other.inline_, size_);
  }
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this == &other) return *this;
  if (on_heap()) std::free(data_);
  if (other.on_heap()) {
    data_ = std::exchange(other.data_, other.inline_);
    capacity_ = std::exchange(other.capacity_, kInline);
  } else {
    if (other.size_ > 0) std::memcpy(inline_, other.inline_, other.size_);
    data_ = inline_;
    capacity_ = kInline;
  }
  size_ = std::exchange(other.size_, 0);
  return *this;
}

ByteBuffer::~ByteBuffer() {
  if (on_heap()) std::free(data_);
}

bool ByteBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  // realloc may not be given inline_; when it fails, the old block stays valid.
  void* grown = on_heap() ? std::realloc(data_, capacity) : std::malloc(capacity);
  if (grown == nullptr) return false;
  if (!on_heap() && size_ > 0) std::memcpy(grown, inline_, size_);
  data_ = static_cast<std::uint8_t*>(grown);
  capacity_ = capacity;
  return true;
}

bool ByteBuffer::append(Bytes bytes) {
  // Grows to the exact need: 60 bytes held plus 10 reserve 70.
  if (bytes.size() > capacity_ - size_ && !reserve(size_ + bytes.size())) return false;
  if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

}  // namespace zim
