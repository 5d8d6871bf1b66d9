#pragma once
// A fixed-length buffer of trivially copyable values that comes zero-filled from calloc. Large
// blocks come from the system as untouched zero pages, so a buffer as long as a whole recording
// costs nothing until its samples are written, where a vector would write every zero first.
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace vexa {

template <class T>
class ZeroedBuffer {
  static_assert(std::is_trivially_copyable_v<T>, "the buffer copies its values bytewise");

 public:
  ZeroedBuffer() = default;
  explicit ZeroedBuffer(size_t n) { assign(n, T{}); }
  ZeroedBuffer(const ZeroedBuffer& o) { CopyFrom(o); }
  ZeroedBuffer(ZeroedBuffer&& o) noexcept : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
  ZeroedBuffer& operator=(const ZeroedBuffer& o) {
    if (this != &o) CopyFrom(o);
    return *this;
  }
  ZeroedBuffer& operator=(ZeroedBuffer&& o) noexcept {
    if (this != &o) {
      clear();
      data_ = std::exchange(o.data_, nullptr);
      size_ = std::exchange(o.size_, 0);
    }
    return *this;
  }
  ~ZeroedBuffer() { std::free(data_); }

  // n values, each `value`; zero costs no writes.
  void assign(size_t n, T value) {
    clear();
    if (n == 0) return;
    data_ = static_cast<T*>(std::calloc(n, sizeof(T)));
    if (!data_) throw std::bad_alloc();
    size_ = n;
    if (value != T{})
      for (size_t i = 0; i < n; ++i) data_[i] = value;
  }
  void clear() {  // frees the block
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

 private:
  void CopyFrom(const ZeroedBuffer& o) {
    clear();
    if (o.size_ == 0) return;
    data_ = static_cast<T*>(std::malloc(o.size_ * sizeof(T)));
    if (!data_) throw std::bad_alloc();
    std::memcpy(data_, o.data_, o.size_ * sizeof(T));
    size_ = o.size_;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vexa
