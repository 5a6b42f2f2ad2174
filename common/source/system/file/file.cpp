#include "common/source/system/file/file.h"

#include <cctype>
#include <cstring>
#include <string>

#include "common/source/system/core/frameservices.h"
#include "common/source/system/file/pkd.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mwcore/mwcore.h"
#include "native/log.h"

namespace File {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// True when the relative path stays inside the data folder: not absolute,
// no drive or device prefix, no ".." component.
bool StaysInDataFolder(const char* path) {
  if (IsSeparator(path[0])) return false;
  if (std::strchr(path, ':') != nullptr) return false;
  const char* component = path;
  for (const char* p = path;; ++p) {
    if (*p == '\0' || IsSeparator(*p)) {
      if (p - component == 2 && component[0] == '.' && component[1] == '.') return false;
      if (*p == '\0') break;
      component = p + 1;
    }
  }
  return true;
}

bool EndsWithIgnoringCase(const char* text, const char* suffix) {
  const size_t length = std::strlen(text);
  const size_t suffixLength = std::strlen(suffix);
  if (length < suffixLength) return false;
  const char* tail = text + length - suffixLength;
  for (size_t i = 0; i < suffixLength; ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i]))) {
      return false;
    }
  }
  return true;
}

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// ---------------------------------------------------------------------------
// Archive views

namespace Interface {

bool Zip::open(const uint8_t* data, size_t size) {
  // Damage only shortens the entry list; the archive is taken as it is.
  handle_.open(data, size);
  return true;
}

bool Txd::open(const uint8_t* data, size_t size) {
  handle_.open(data, size);
  return true;
}

bool Pkd::open(const uint8_t* data, size_t size) {
  if (!::Pkd::Decode::CheckHeader(data, size)) {
    image_ = nullptr;
    imageSize_ = 0;
    return false;
  }
  image_ = data;
  imageSize_ = size;
  return true;
}

}  // namespace Interface

// ---------------------------------------------------------------------------
// Handle

Handle::Handle() = default;

Handle::~Handle() { close(); }

bool Handle::open(const char* path) {
  close();
  if (path == nullptr) return false;

  const std::string& root = MwCore::Fs::GetRootPath();
  const size_t length = std::strlen(path);
  if (length >= kPathCapacity || root.size() + length >= kPathCapacity) {
    native::Log("## File::Handle::open - ファイルパスの文字数がオーバーしています(%s)\n", path);
    return false;
  }
  if (!StaysInDataFolder(path)) {
    native::Log("## File::Handle::open - データフォルダの外を指すパスは開けません(%s)\n", path);
    return false;
  }

  data_ = nullptr;
  offset_ = 0;
  size_ = 0;
  state_.store(kIdle, std::memory_order_release);
  result_ = kIdle;
  callerBuffer_ = 0;

  // One spelling per file, so handles on one file share its binding
  // whichever separator their callers wrote.
  std::memcpy(path_, root.data(), root.size());
  std::memcpy(path_ + root.size(), path, length + 1);
  for (char* p = path_; *p != '\0'; ++p) {
    if (*p == '\\') *p = '/';
  }
  return Manager::Open(this);
}

void Handle::read(uint32_t offset, uint32_t size, void* buffer) {
  if (getState() == kLoading) Manager::Cancel(this);
  // An archive view reads the bytes in place; it goes before they do.
  closeArchive();
  releaseBuffer();
  offset_ = offset;
  size_ = size;
  if (buffer != nullptr) {
    data_ = static_cast<uint8_t*>(buffer);
    callerBuffer_ = 1;
  }
  Manager::Request(this);
}

bool Handle::wait(bool block) {
  if (!block) return getState() == kLoading;
  while (getState() == kLoading) WaitFrame();
  return false;
}

void Handle::close() {
  if (getState() == kLoading) Manager::Cancel(this);
  closeArchive();
  releaseBuffer();
  offset_ = 0;
  size_ = 0;
  state_.store(kIdle, std::memory_order_release);
  Manager::Close(this);
  path_[0] = '\0';
}

uint8_t* Handle::getData(bool detach) {
  if (detach) return detachData();
  return data_;
}

uint8_t* Handle::detachData() {
  while (getState() == kLoading) WaitFrame();
  uint8_t* data = data_;
  data_ = nullptr;
  callerBuffer_ = 0;
  return data;
}

int32_t Handle::detectArchive() {
  if (getState() != kDone || data_ == nullptr || size_ < 4) return kArchiveNone;
  closeArchive();

  std::unique_ptr<Interface::Base> view;
  const uint32_t word = ReadLe32(data_);
  if (word == ::Zip::kLocalHeaderSignature) {
    if (EndsWithIgnoringCase(path_, ".zip")) {
      view = std::make_unique<Interface::Zip>();
    } else if (EndsWithIgnoringCase(path_, ".txd")) {
      view = std::make_unique<Interface::Txd>();
    } else {
      return kArchiveNone;
    }
  } else if (word == ::Pkd::Decode::kMagic) {
    view = std::make_unique<Interface::Pkd>();
  } else {
    return kArchiveNone;
  }

  if (!view->open(data_, size_)) return kArchiveNone;
  archive_ = std::move(view);
  return archive_->getType();
}

::Zip::Handle* Handle::getZip() {
  if (!archive_ || archive_->getType() != kArchiveZip) return nullptr;
  return &static_cast<Interface::Zip*>(archive_.get())->getHandle();
}

::Txd::Handle* Handle::getTxd() {
  if (!archive_ || archive_->getType() != kArchiveTxd) return nullptr;
  return &static_cast<Interface::Txd*>(archive_.get())->getHandle();
}

const uint8_t* Handle::getPkd() const {
  if (!archive_ || archive_->getType() != kArchivePkd) return nullptr;
  return static_cast<const Interface::Pkd*>(archive_.get())->getImage();
}

void Handle::closeArchive() {
  if (!archive_) return;
  archive_->close();
  archive_.reset();
}

void Handle::setCallback(Callback callback, uintptr_t userValue) {
  callback_ = callback;
  userValue_ = userValue;
}

void Handle::releaseBuffer() {
  if (!callerBuffer_) Memory::Free(data_);
  data_ = nullptr;
  callerBuffer_ = 0;
}

// ---------------------------------------------------------------------------
// Synchronous helpers and buffers

uint8_t* LoadFileSync(const char* path, uint32_t offset, uint32_t size, void* buffer,
                      uint32_t* outSize) {
  if (outSize != nullptr) *outSize = 0;
  Handle handle;
  if (!handle.open(path)) return nullptr;
  handle.read(offset, size, buffer);
  handle.wait(true);
  uint8_t* result = nullptr;
  if (handle.getState() == Handle::kDone) {
    if (outSize != nullptr) *outSize = handle.getSize();
    result = handle.detachData();
  }
  handle.close();
  return result;
}

uint8_t* LoadWholeFileSync(const char* path, uint32_t* outSize) {
  return LoadFileSync(path, 0, 0, nullptr, outSize);
}

void FreeBuffer(void* buffer) { Memory::Free(buffer); }

void FreeBufferAndClear(uint8_t** buffer) {
  if (buffer == nullptr) return;
  Memory::Free(*buffer);
  *buffer = nullptr;
}

}  // namespace File
