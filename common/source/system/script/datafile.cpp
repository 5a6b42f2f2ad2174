#include "common/source/system/script/datafile.h"

#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include "common/source/system/file/file.h"
#include "common/source/system/memory/memory.h"
#include "engine/platform/filesystem/file.h"

namespace Script {
namespace {

// The process's first thread, which runs the frame loop and the
// main-thread jobs; recorded during static initialisation.
const std::thread::id gMainThread = std::this_thread::get_id();

}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == gMainThread; }

DataBuffer& DataBuffer::operator=(DataBuffer&& other) noexcept {
  if (this != &other) {
    Reset();
    bytes_ = other.bytes_;
    size_ = other.size_;
    other.bytes_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

void DataBuffer::Reset() {
  Memory::Free(bytes_);
  bytes_ = nullptr;
  size_ = 0;
}

bool IsDataFolderPath(std::string_view path) {
  if (path.empty()) return false;
  if (path.find('\0') != std::string_view::npos) return false;
  // Drive letters and device prefixes of the file layer.
  if (path.find(':') != std::string_view::npos) return false;
  if (path.front() == '/' || path.front() == '\\') return false;

  bool sawData = false;
  bool sawBelow = false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    if (!sawData) {
      if (part != "data") return false;
      sawData = true;
    } else {
      sawBelow = true;
    }
  }
  return sawData && sawBelow;
}

bool ReadLocalFile(const char* path, DataBuffer* out) {
  *out = DataBuffer();
  if (path == nullptr || *path == '\0') return false;
  dav::filesystem::File file;
  if (!file.Open(path, dav::filesystem::File::kRead)) return false;
  const uint64_t size = file.GetSize();
  if (size >= std::numeric_limits<size_t>::max() / 2) return false;
  // One spare byte so an empty file still gets a real buffer.
  auto* bytes = static_cast<uint8_t*>(Memory::Alloc(static_cast<size_t>(size) + 1));
  if (bytes == nullptr) return false;
  DataBuffer buffer(bytes, static_cast<size_t>(size));
  if (size > 0 && file.Read(bytes, static_cast<size_t>(size)) != size) return false;
  *out = std::move(buffer);
  return true;
}

// The one place data files are read: a whole-file request to the file
// layer. The main thread waits with idle frames; another thread must not
// run frames, so it polls the request.
bool ReadDataFile(const char* path, DataBuffer* out) {
  *out = DataBuffer();
  if (path == nullptr || !IsDataFolderPath(path)) return false;
  File::Handle handle;
  if (!handle.open(path)) return false;
  handle.read();
  if (IsMainThread()) {
    handle.wait(true);
  } else {
    while (handle.wait(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (handle.getState() != File::Handle::kDone) return false;
  const uint32_t size = handle.getSize();
  uint8_t* bytes = handle.detachData();
  if (bytes == nullptr) {
    // An empty file: a real buffer all the same.
    if (size != 0) return false;
    bytes = static_cast<uint8_t*>(Memory::Alloc(1));
    if (bytes == nullptr) return false;
  }
  *out = DataBuffer(bytes, size);
  return true;
}

}  // namespace Script
