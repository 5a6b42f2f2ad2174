#include "engine/serialization/portablearchive.h"

#include <algorithm>
#include <cstring>

namespace dav {
namespace {

using boost::archive::archive_exception;

constexpr int kLibraryVersionLimit = 2;
constexpr int kStringLengthLimit = 4;
constexpr int kCountLimit = 4;

}  // namespace

void ThrowBadArchiveData(const char* detail) {
  throw archive_exception(archive_exception::other_exception, detail);
}

PortableInput::PortableInput(const uint8_t* data, size_t size, bool noHeader)
    : data_(data), size_(data ? size : 0) {
  if (!noHeader) {
    if (String() != kArchiveSignature) {
      throw archive_exception(archive_exception::invalid_signature);
    }
    libraryVersion_ = Integer(kLibraryVersionLimit);
    if (libraryVersion_ > kArchiveLibraryVersion) {
      throw archive_exception(archive_exception::unsupported_version);
    }
  }
  bigEndian_ = (Byte() & kArchiveBigEndianFlag) != 0;
}

void PortableInput::Raw(void* out, size_t count) {
  if (count > Remaining()) throw archive_exception(archive_exception::input_stream_error);
  if (count != 0) std::memcpy(out, data_ + position_, count);
  position_ += count;
}

uint8_t PortableInput::Byte() {
  uint8_t value = 0;
  Raw(&value, 1);
  return value;
}

int64_t PortableInput::Integer(int limit) {
  const auto size = static_cast<int8_t>(Byte());
  if (size == 0) return 0;
  const int magnitude = size < 0 ? -static_cast<int>(size) : size;
  if (magnitude > limit) throw boost::archive::portable_binary_iarchive_exception();
  uint8_t bytes[8] = {};
  Raw(bytes, static_cast<size_t>(magnitude));
  if (bigEndian_) std::reverse(bytes, bytes + magnitude);
  uint64_t value = 0;
  for (int i = magnitude - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return size < 0 ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

std::string PortableInput::String() {
  const int64_t length = Integer(kStringLengthLimit);
  if (length < 0 || static_cast<uint64_t>(length) > Remaining()) {
    throw archive_exception(archive_exception::input_stream_error);
  }
  std::string text(static_cast<size_t>(length), '\0');
  Raw(text.data(), text.size());
  return text;
}

uint32_t PortableInput::Count(size_t minBytesPerItem) {
  const int64_t count = Integer(kCountLimit);
  if (count < 0 || static_cast<uint64_t>(count) > 0xFFFFFFFFu) {
    ThrowBadArchiveData("negative or oversized count");
  }
  const size_t perItem = std::max<size_t>(minBytesPerItem, 1);
  if (static_cast<uint64_t>(count) > Remaining() / perItem) {
    throw archive_exception(archive_exception::input_stream_error);
  }
  return static_cast<uint32_t>(count);
}

PortableOutput::PortableOutput(int64_t libraryVersion, uint8_t flags) {
  String(kArchiveSignature);
  Integer(libraryVersion);
  bytes_.push_back(flags);
  bigEndian_ = (flags & kArchiveBigEndianFlag) != 0;
}

void PortableOutput::Integer(int64_t value) {
  if (value == 0) {
    bytes_.push_back(0);
    return;
  }
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  uint8_t bytes[8] = {};
  int size = 0;
  while (magnitude != 0) {
    bytes[size++] = static_cast<uint8_t>(magnitude & 0xFF);
    magnitude >>= 8;
  }
  if (bigEndian_) std::reverse(bytes, bytes + size);
  bytes_.push_back(static_cast<uint8_t>(value < 0 ? -size : size));
  bytes_.insert(bytes_.end(), bytes, bytes + size);
}

void PortableOutput::String(const std::string& text) {
  Integer(static_cast<int64_t>(text.size()));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
}

}  // namespace dav
