#include "middleware/mware/reel/mwmv_memreader.h"

#include <cstring>

namespace {

constexpr char kMfsPrefix[] = "MFS:";
constexpr size_t kMfsPrefixLength = 4;
constexpr size_t kMfsSizeDigits = 8;
constexpr size_t kMfsWideAddressDigits = 16;
constexpr size_t kMfsNarrowAddressDigits = 8;

int MfsDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads digits hexadecimal digits; false on any other character.
bool MfsReadHex(const char* text, size_t digits, uint64_t* value) {
  uint64_t v = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int d = MfsDigitValue(text[i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  *value = v;
  return true;
}

void MfsWriteHex(char* out, uint64_t value, size_t digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < digits; ++i) {
    out[digits - 1 - i] = kDigits[value & 0xF];
    value >>= 4;
  }
}

}  // namespace

void mwmvmfs_MakePath(char* buffer, size_t buffer_size, const void* address, uint32_t size) {
  if (buffer == nullptr || buffer_size < MWMV_MFS_PATH_SIZE) return;
  std::memcpy(buffer, kMfsPrefix, kMfsPrefixLength);
  char* p = buffer + kMfsPrefixLength;
  MfsWriteHex(p, reinterpret_cast<uintptr_t>(address), kMfsWideAddressDigits);
  p += kMfsWideAddressDigits;
  *p++ = '.';
  MfsWriteHex(p, size, kMfsSizeDigits);
  p[kMfsSizeDigits] = '\0';
}

int32_t mwmvmfs_ParsePath(const char* path, const void** address, uint32_t* size) {
  if (path == nullptr || address == nullptr || size == nullptr) return 0;
  // Bounded length: never scans further than the longest valid path.
  const size_t length = strnlen(path, MWMV_MFS_PATH_SIZE);
  size_t address_digits = 0;
  if (length == kMfsPrefixLength + kMfsWideAddressDigits + 1 + kMfsSizeDigits) {
    address_digits = kMfsWideAddressDigits;
  } else if (length == kMfsPrefixLength + kMfsNarrowAddressDigits + 1 + kMfsSizeDigits) {
    address_digits = kMfsNarrowAddressDigits;
  } else {
    return 0;
  }
  if (std::memcmp(path, kMfsPrefix, kMfsPrefixLength) != 0) return 0;
  const char* p = path + kMfsPrefixLength;
  uint64_t a = 0;
  uint64_t s = 0;
  if (!MfsReadHex(p, address_digits, &a)) return 0;
  p += address_digits;
  if (*p++ != '.') return 0;
  if (!MfsReadHex(p, kMfsSizeDigits, &s)) return 0;
  *address = reinterpret_cast<const void*>(static_cast<uintptr_t>(a));
  *size = static_cast<uint32_t>(s);
  return 1;
}

void MwMvEasyFileReaderMem::Open(const char* path) {
  open_status_ = MWMV_FILE_STATUS_BUSY;
  const void* address = nullptr;
  uint32_t size = 0;
  if (mwmvmfs_ParsePath(path, &address, &size) == 0) {
    open_status_ = MWMV_FILE_STATUS_ERROR;
    return;
  }
  block_ = static_cast<const uint8_t*>(address);
  size_ = size;
  open_status_ = MWMV_FILE_STATUS_COMPLETE;
}

void MwMvEasyFileReaderMem::Close() {
  size_ = -1;
  block_ = nullptr;
  position_ = 0;
  last_read_ = 0;
  close_status_ = MWMV_FILE_STATUS_COMPLETE;
}

void MwMvEasyFileReaderMem::Read(void* buffer, int64_t size) {
  read_status_ = MWMV_FILE_STATUS_BUSY;
  // Nothing is open, the position lies outside the block, or nothing is
  // asked for: nothing is copied.
  int64_t n = 0;
  if (block_ != nullptr && buffer != nullptr && size > 0 && position_ >= 0 && position_ < size_) {
    n = size < size_ - position_ ? size : size_ - position_;
    std::memcpy(buffer, block_ + position_, static_cast<size_t>(n));
  }
  last_read_ = n;
  position_ += n;
  read_status_ = MWMV_FILE_STATUS_COMPLETE;
}

int64_t MwMvEasyFileReaderMem::Seek(int64_t offset, int32_t origin) {
  int64_t base = size_;
  if (origin == MWMV_SEEK_SET) {
    base = 0;
  } else if (origin == MWMV_SEEK_CUR) {
    base = position_;
  }
  // Wrapping arithmetic: a hostile offset gives a position outside the
  // block (reads then copy nothing), never undefined behaviour.
  position_ = static_cast<int64_t>(static_cast<uint64_t>(base) + static_cast<uint64_t>(offset));
  return position_;
}

void MwMvEasyFileReaderMem::Destroy() { delete this; }

MwMvEasyFileReaderMem* mwMvEasyFileReaderMem_Create(MwHeapInterface* heap) {
  if (heap == nullptr) return nullptr;
  return new (heap, "MwMvEasyFileReaderMem") MwMvEasyFileReaderMem();
}

size_t mwMvEasyFileReaderMem_CalculateWorkSize() {
  return mwHeapObject_CalculateWorkSize(sizeof(MwMvEasyFileReaderMem));
}
