#pragma once
// A file opened through the operating system, read or written in whole
// buffers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/platform/filesystem/path.h"

namespace dav::filesystem {

class File {
 public:
  // Open flags (combine with |).
  enum : uint32_t {
    kRead = 0x01,              // read access
    kWrite = 0x02,             // write access
    kAppend = 0x04,            // append-only access (read and write not requested);
                               // creates the file when it is missing
    kOpenAlways = 0x08,        // open, creating the file when it is missing
    kTruncateExisting = 0x10,  // open an existing file and empty it (needs write access)
    kCreateNew = 0x20,         // create; fails when the file exists
  };
  // Without any of 0x04, 0x08, 0x10 and 0x20 the file must already exist.
  // When several are given, 0x08 wins over 0x20, which wins over 0x10,
  // which wins over 0x04. Folders are never opened.

  File() = default;
  File(const Path& path, uint32_t flags) { Open(path, flags); }
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Closes an open file first. False when the file cannot be opened; the
  // object is then closed.
  bool Open(const Path& path, uint32_t flags);
  // True when nothing is open or the file closes cleanly; closed either way.
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The operating system's descriptor; -1 when closed.
  int NativeHandle() const { return fd_; }

  // Size in bytes; 0 when closed or on failure.
  uint64_t GetSize() const;
  // Reads up to count bytes at the current position; the number read
  // (fewer only at the end of the file), 0 when closed, not opened for
  // reading, or on failure.
  size_t Read(void* buffer, size_t count);
  // Writes count bytes at the current position (at the end in append
  // mode); the number written, 0 when closed, not opened for writing, or
  // on failure.
  size_t Write(const void* buffer, size_t count);

 private:
  int fd_ = -1;
  uint32_t flags_ = 0;
};

// The whole content of a file; nullopt when it cannot be opened or read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const Path& path);

// A whole file mapped read-only into memory. Its pages are read when first
// touched, so looking at a few tables of a large file costs those pages
// and no copy. The content must not change while it is mapped.
class MappedFile {
 public:
  MappedFile() = default;
  explicit MappedFile(const Path& path) { Open(path); }
  ~MappedFile() { Close(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;

  // Unmaps what was mapped first. False when the file cannot be opened or
  // mapped (a folder, a missing file); an empty file maps as empty.
  bool Open(const Path& path);
  void Close();
  bool IsOpen() const { return open_; }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool open_ = false;
};

}  // namespace dav::filesystem
