#pragma once
// Which pages of a private anonymous mapping the process has never
// touched: neither in memory nor swapped out. Such a page reads as zeros,
// and reading it makes it (on some systems) resident memory; a caller
// that only needs its bytes can take them as zeros instead.
//
// The answer is a snapshot: a page written after it was taken still
// counts as untouched.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace native {

class UntouchedPages {
 public:
  // Takes the snapshot of the pages covering [begin, begin + size).
  // Without the system's page map (another system, no /proc) every page
  // counts as touched.
  UntouchedPages(const void* begin, size_t size);

  // Whether every page covering [at, at + size) was untouched; false for
  // a range outside the snapshot.
  bool Contains(const void* at, size_t size) const;

  // Copies [at, at + size) to out, with zeros for the bytes on untouched
  // pages, which are not read.
  void Copy(const void* at, size_t size, void* out) const;

 private:
  uintptr_t firstPage_ = 0;
  size_t pageSize_ = 0;
  std::vector<bool> untouched_;
};

}  // namespace native
