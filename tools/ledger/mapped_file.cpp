#include "tools/ledger/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <utility>

namespace tw::ledgertool {
namespace {

// The mapped pages count as the process's own while it runs: beyond this a file goes through the
// reader's small buffer instead, so that a huge file does not look like a huge process.
constexpr off_t kMaxMappedBytes = off_t{1} << 30;

}  // namespace

std::optional<MappedFile> MappedFile::map(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 || status.st_size > kMaxMappedBytes)
    return std::nullopt;
  const auto size = static_cast<std::size_t>(status.st_size);
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return std::nullopt;
  // The reader goes from the first byte to the last once: read-ahead may run far ahead, and
  // pages behind it may go.
  madvise(data, size, MADV_SEQUENTIAL);
  return MappedFile(data, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    if (data_) munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() {
  if (data_) munmap(data_, size_);
}

}  // namespace tw::ledgertool
