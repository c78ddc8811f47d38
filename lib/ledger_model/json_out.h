#pragma once
// Appends JSON text to a string through a raw pointer. The WebAssembly build's C++ library keeps
// std::string's members out of line, so a push_back per comma or quote was a call each and made
// writing three times slower there than natively; here the common case is a store and a bump.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace tw::ledger {

class JsonOut {
 public:
  // Writes after the string's current end; the string gets its final length when this ends.
  explicit JsonOut(std::string& out) : out_(out), size_(out.size()) { grow(0); }
  ~JsonOut() { out_.resize(size_); }
  JsonOut(const JsonOut&) = delete;
  JsonOut& operator=(const JsonOut&) = delete;

  void put(char c) {
    if (size_ == out_.size()) grow(1);
    out_[size_++] = c;
  }
  void put(std::string_view text) {
    if (out_.size() - size_ < text.size()) grow(text.size());
    std::memcpy(&out_[size_], text.data(), text.size());
    size_ += text.size();
  }
  // Room for `count` more bytes, written by the caller and then counted with advance().
  char* room(std::size_t count) {
    if (out_.size() - size_ < count) grow(count);
    return &out_[size_];
  }
  void advance(std::size_t count) { size_ += count; }

 private:
  // Room is made a window at a time, within the capacity the caller reserved: resizing zero-fills,
  // and a large ledger reserves 30 MB and is written in slices, each of which would otherwise
  // zero-fill all that is still unwritten.
  static constexpr std::size_t kWindow = 4096;
  void grow(std::size_t count) {
    const std::size_t wanted = out_.size() + std::max(count, kWindow);
    if (wanted > out_.capacity()) out_.reserve(std::max(wanted, 2 * out_.capacity()));
    out_.resize(wanted);
  }

  std::string& out_;
  std::size_t size_;
};

void writeJsNumber(JsonOut& out, double value);
void writeJsonString(JsonOut& out, std::string_view text);

}  // namespace tw::ledger
