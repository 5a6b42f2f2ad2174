#include "native/untouchedpages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace native {
namespace {

// /proc/self/pagemap holds one 64-bit word per virtual page.
constexpr uint64_t kPresent = uint64_t{1} << 63;
constexpr uint64_t kSwapped = uint64_t{1} << 62;

}  // namespace

UntouchedPages::UntouchedPages(const void* begin, size_t size) {
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (begin == nullptr || size == 0 || pageSize <= 0) return;
  pageSize_ = static_cast<size_t>(pageSize);
  const uintptr_t start = reinterpret_cast<uintptr_t>(begin);
  firstPage_ = start / pageSize_;
  const uintptr_t lastPage = (start + size - 1) / pageSize_;
  const size_t count = lastPage - firstPage_ + 1;

  const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::vector<uint64_t> words(count);
  const size_t bytes = count * sizeof(uint64_t);
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = pread(fd, reinterpret_cast<char*>(words.data()) + done, bytes - done,
                            static_cast<off_t>(firstPage_ * sizeof(uint64_t) + done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  if (done != bytes) return;
  untouched_.resize(count);
  for (size_t i = 0; i < count; ++i) untouched_[i] = (words[i] & (kPresent | kSwapped)) == 0;
}

bool UntouchedPages::Contains(const void* at, size_t size) const {
  if (untouched_.empty() || size == 0) return false;
  const uintptr_t start = reinterpret_cast<uintptr_t>(at);
  const uintptr_t first = start / pageSize_;
  const uintptr_t last = (start + size - 1) / pageSize_;
  if (first < firstPage_ || last - firstPage_ >= untouched_.size()) return false;
  for (uintptr_t page = first; page <= last; ++page) {
    if (!untouched_[page - firstPage_]) return false;
  }
  return true;
}

void UntouchedPages::Copy(const void* at, size_t size, void* out) const {
  const auto* from = static_cast<const uint8_t*>(at);
  auto* to = static_cast<uint8_t*>(out);
  while (size > 0) {
    // Up to the end of the page that holds `from`.
    size_t part = size;
    if (pageSize_ != 0) {
      const size_t left = pageSize_ - reinterpret_cast<uintptr_t>(from) % pageSize_;
      if (left < part) part = left;
    }
    if (Contains(from, part)) {
      std::memset(to, 0, part);
    } else {
      std::memcpy(to, from, part);
    }
    from += part;
    to += part;
    size -= part;
  }
}

}  // namespace native
