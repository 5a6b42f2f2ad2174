#pragma once
// Whole-file reads of the data folder for the script host and the language
// tables, and the rule that decides what "inside the data folder" means.
//
// Data paths are relative: "data/..." with '/' or '\' separators, resolved
// by the file layer against the program's working folder. Scripts may name
// only such paths: an absolute path, a drive or device prefix ("c:",
// "MWFSMEM:"), a ".." component or a first component other than "data" is
// refused before anything touches the disk.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Script {

// True on the process's first thread, the one that runs the frame loop
// and the main-thread jobs.
bool IsMainThread();

// Bytes of one whole file, owned; released with Memory::Free (the file
// layer's buffers come from Memory::Alloc too).
class DataBuffer {
 public:
  DataBuffer() = default;
  // Takes ownership of bytes from Memory::Alloc.
  DataBuffer(uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  ~DataBuffer() { Reset(); }
  DataBuffer(DataBuffer&& other) noexcept : bytes_(other.bytes_), size_(other.size_) {
    other.bytes_ = nullptr;
    other.size_ = 0;
  }
  DataBuffer& operator=(DataBuffer&& other) noexcept;
  DataBuffer(const DataBuffer&) = delete;
  DataBuffer& operator=(const DataBuffer&) = delete;

  const uint8_t* Data() const { return bytes_; }
  uint8_t* Data() { return bytes_; }
  size_t Size() const { return size_; }
  bool Empty() const { return bytes_ == nullptr; }
  // Frees the bytes; the buffer is empty afterwards.
  void Reset();

 private:
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

// True for a relative path whose first real component is "data", that
// names something below it and has no ".." component, no drive or device
// prefix and no NUL byte. "." components and repeated separators are
// allowed.
bool IsDataFolderPath(std::string_view path);

// Reads a whole file of the data folder synchronously through the file
// layer (File::Handle; the "File Manager" thread must run). On the main
// thread the wait runs idle frames, elsewhere it polls. False, with `out`
// empty, when the path is not a data-folder path or the file is missing or
// cannot be read. A file of 0 bytes gives true with a non-null buffer of
// size 0.
bool ReadDataFile(const char* path, DataBuffer* out);

// Reads any whole file by its file-system path (not limited to the data
// folder); for files the program itself places, such as the boot
// parameters beside the program.
bool ReadLocalFile(const char* path, DataBuffer* out);

}  // namespace Script
