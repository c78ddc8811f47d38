#pragma once
// A regular file mapped read-only into memory, so that the ledger reader goes through its text in
// place: no copy into a buffer, one system call instead of one per chunk, and the pages stay the
// kernel's (shared with its file cache, and given back under memory pressure).
#include <cstddef>
#include <optional>
#include <string_view>

namespace tw::ledgertool {

class MappedFile {
 public:
  // None where `fd` is not a non-empty regular file of at most 1 GiB, or mapping fails: the
  // caller then reads it in chunks.
  static std::optional<MappedFile> map(int fd);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view text() const { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}

  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tw::ledgertool
