#include "common/source/system/save/savestream.h"

#include <sys/mman.h>

#include <cstring>
#include <new>
#include <vector>

#include "common/source/system/input/input.h"
#include "common/source/system/language/language.h"
#include "common/source/system/script/bootparam.h"

namespace SaveLoad {

SaveBuffer MakeSaveBuffer(size_t size) {
  const size_t mapped = size > 0 ? size : 1;
  void* bytes = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (bytes == MAP_FAILED) throw std::bad_alloc();
  return SaveBuffer(static_cast<uint8_t*>(bytes), SaveBufferDeleter{mapped});
}

void SaveBufferDeleter::operator()(uint8_t* bytes) const {
  if (bytes) ::munmap(bytes, size);
}

void SaveStream::Create(int32_t saveType) {
  capacity_ = CapacityOf(saveType);
  end_ = static_cast<size_t>(capacity_);
  owned_.reset();
  start_ = nullptr;
  owed_ = true;
  cursor_ = 0;
  reading_ = false;
  version_ = 0;
  saveType_ = saveType;
  overflowed_ = false;
}

void SaveStream::MakeOwedBuffer() const {
  if (!owed_) return;
  owed_ = false;
  owned_ = MakeSaveBuffer(static_cast<size_t>(capacity_));
  start_ = owned_.get();
}

void SaveStream::Begin(uint8_t* buffer, int32_t saveType) {
  owned_.reset();
  owed_ = false;
  start_ = buffer;
  capacity_ = CapacityOf(saveType);
  end_ = static_cast<size_t>(capacity_);
  cursor_ = 0;
  reading_ = true;
  version_ = 0;
  saveType_ = saveType;
  overflowed_ = false;
}

void SaveStream::Begin(SaveBuffer buffer, int32_t saveType) {
  Begin(buffer.get(), saveType);
  owned_ = std::move(buffer);
}

SaveBuffer SaveStream::Release() {
  MakeOwedBuffer();
  SaveBuffer out = std::move(owned_);
  start_ = nullptr;
  cursor_ = 0;
  return out;
}

void SaveStream::Free() {
  owned_.reset();
  owed_ = false;
  start_ = nullptr;
  cursor_ = 0;
}

bool SaveStream::Reserve(size_t size) {
  if (size <= GetRemaining()) {
    MakeOwedBuffer();
    if (start_) return true;
  }
  overflowed_ = true;
  return false;
}

bool SaveStream::SerializeBytes(void* data, size_t size) {
  if (!Reserve(size)) return false;
  if (size > 0) {
    if (reading_)
      std::memcpy(data, start_ + cursor_, size);
    else
      std::memcpy(start_ + cursor_, data, size);
  }
  cursor_ += size;
  return true;
}

bool SaveStream::WriteBytes(const void* data, size_t size) {
  if (!Reserve(size)) return false;
  if (!reading_ && size > 0) std::memcpy(start_ + cursor_, data, size);
  cursor_ += size;
  return true;
}

bool SaveStream::ReadBytes(void* data, size_t size) {
  if (!reading_ || !Reserve(size)) return false;
  if (size > 0) std::memcpy(data, start_ + cursor_, size);
  cursor_ += size;
  return true;
}

bool SaveStream::Skip(size_t size) {
  if (!Reserve(size)) return false;
  cursor_ += size;
  return true;
}

bool SaveStream::SerializeString(std::string* text) {
  if (!reading_) {
    // The text up to its first NUL, padded with zeros to the full length.
    const uint32_t n = static_cast<uint32_t>(text->size());
    std::vector<uint8_t> bytes(n, 0);
    const size_t kept = strnlen(text->data(), n);
    if (kept > 0) std::memcpy(bytes.data(), text->data(), kept);
    if (!Reserve(8 + size_t{n})) return false;
    return WriteValue(n) && WriteValue(n) && WriteBytes(bytes.data(), n);
  }
  uint32_t n = 0, ignored = 0;
  const size_t mark = cursor_;
  if (!SerializeValue(&n) || !SerializeValue(&ignored) || !Reserve(n)) {
    cursor_ = mark;
    return false;
  }
  text->assign(reinterpret_cast<const char*>(start_ + cursor_), n);
  cursor_ += n;
  return true;
}

Input::KeyConfigStream SaveStream::KeyConfigView() {
  MakeOwedBuffer();
  const size_t remaining = GetRemaining();
  if (reading_)
    return Input::KeyConfigStream(static_cast<const uint8_t*>(start_ ? start_ + cursor_ : nullptr),
                                  remaining, static_cast<uint32_t>(version_));
  return Input::KeyConfigStream(start_ ? start_ + cursor_ : nullptr, remaining,
                                static_cast<uint32_t>(version_));
}

bool SaveStream::SerializeKeyConfig() {
  Input::KeyConfigStream view = KeyConfigView();
  const bool done = Input::SerializeKeyConfig(view);
  if (!done) overflowed_ = true;
  cursor_ += view.GetCursor();
  return done;
}

bool SaveStream::LoadKeyConfig() {
  if (!reading_) return false;
  Input::KeyConfigStream view = KeyConfigView();
  const bool done = Input::LoadKeyConfig(view);
  if (!done) overflowed_ = true;
  cursor_ += view.GetCursor();
  return done;
}

void SaveHeaderFields::InitializeCommon(const uint8_t (&programSignature)[16], uint8_t major,
                                        uint8_t minor) {
  std::memcpy(signature, programSignature, sizeof(signature));
  majorVersion = major;
  minorVersion = minor;
  language = Language::GetLanguage();
  reserved = 0;
  patchRevision = BootParam::GetPatchRev();
}

void SaveHeaderFields::ReadCommon(const uint8_t* bytes) {
  std::memcpy(signature, bytes, 16);
  majorVersion = bytes[16];
  minorVersion = bytes[17];
  language = bytes[18];
  reserved = bytes[19];
  patchRevision = static_cast<int32_t>(
      static_cast<uint32_t>(bytes[20]) | static_cast<uint32_t>(bytes[21]) << 8 |
      static_cast<uint32_t>(bytes[22]) << 16 | static_cast<uint32_t>(bytes[23]) << 24);
}

void SaveHeaderFields::WriteCommon(uint8_t* out) const {
  std::memcpy(out, signature, 16);
  out[16] = majorVersion;
  out[17] = minorVersion;
  out[18] = language;
  out[19] = reserved;
  const uint32_t rev = static_cast<uint32_t>(patchRevision);
  for (int i = 0; i < 4; ++i) out[20 + i] = static_cast<uint8_t>(rev >> (8 * i));
}

void SystemDataHeader::Initialize() { InitializeCommon(kSignature, kMajorVersion, kMinorVersion); }

SystemDataHeader SystemDataHeader::FromBytes(const uint8_t* bytes) {
  SystemDataHeader h;
  h.ReadCommon(bytes);
  return h;
}

void SystemDataHeader::ToBytes(uint8_t* out) const { WriteCommon(out); }

bool SystemDataHeader::IsValid() const {
  return std::memcmp(signature, kSignature, sizeof(kSignature)) == 0 &&
         majorVersion == kMajorVersion;
}

bool SystemDataHeader::IsNotNewer() const { return BootParam::GetPatchRev() >= patchRevision; }

}  // namespace SaveLoad
