#include "common/source/system/file/zip.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <limits>
#include <string>

#include "common/source/system/core/frameservices.h"
#include "common/source/system/drawing/texture.h"
#include "common/source/system/file/ziprecords.h"
#include "common/source/system/memory/memory.h"
#include "engine/platform/filesystem/path.h"
#include "native/log.h"

namespace Zip {
namespace {

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The local header, checked: signature present and the fixed part inside
// the image.
const uint8_t* CheckedHeader(const void* header, size_t available) {
  const auto* p = static_cast<const uint8_t*>(header);
  if (p == nullptr || available < kLocalHeaderSize || Read32(p) != kLocalHeaderSignature)
    return nullptr;
  return p;
}

// Offset of the stored bytes from the header, or 0 when the name and extra
// field run past the image.
size_t DataOffset(const uint8_t* p, size_t available) {
  size_t offset = kLocalHeaderSize + Read16(p + 26) + Read16(p + 28);
  return offset <= available ? offset : 0;
}

// The name bytes inside the image, or false.
bool NameSpan(const void* header, size_t available, const uint8_t** name, size_t* length) {
  const uint8_t* p = CheckedHeader(header, available);
  if (p == nullptr) return false;
  size_t n = Read16(p + 26);
  if (kLocalHeaderSize + n > available) return false;
  *name = p + kLocalHeaderSize;
  *length = n;
  return true;
}

bool IsSeparator(uint8_t c) { return c == '/' || c == '\\'; }

// Start of the last name component: after the last separator, where a
// byte of 0x80 or more takes the byte after it along unexamined.
size_t LastComponentStart(const uint8_t* name, size_t length) {
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    uint8_t c = name[i];
    if (c >= 0x80) {
      ++i;
    } else if (IsSeparator(c)) {
      start = i + 1;
    }
  }
  return start < length ? start : length;
}

// Names are compared without regard to ASCII case.
bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  return dav::filesystem::EqualsNoCase(a, b) == 0;
}

void* ZlibAlloc(void* /*opaque*/, uInt items, uInt size) {
  if (size != 0 && items > std::numeric_limits<size_t>::max() / size) return nullptr;
  return Memory::Alloc(static_cast<size_t>(items) * size);
}

void ZlibFree(void* /*opaque*/, void* address) { Memory::Free(address); }

const char* ZlibMessage(const z_stream& stream) {
  return stream.msg != nullptr ? stream.msg : "Unknown error";
}

// One libdeflate decompressor per thread (each worker, and any thread that
// calls InflateRaw), made on first use and freed when the thread ends.
libdeflate_decompressor* ThreadDecompressor() {
  struct Holder {
    libdeflate_decompressor* decompressor = nullptr;
    ~Holder() { libdeflate_free_decompressor(decompressor); }
  };
  thread_local Holder holder;
  if (holder.decompressor == nullptr) holder.decompressor = libdeflate_alloc_decompressor();
  return holder.decompressor;
}

// zlib over the whole stream in one call: the bytes written up to where it
// stopped, whether the stream ended, and zlib's own message on an error.
InflateResult ZlibInflate(void* dst, size_t dstSize, const void* src, size_t srcSize) {
  InflateResult result;
  // zlib counts in 32 bits; zip entries never exceed that.
  if (dstSize > std::numeric_limits<uInt>::max() || srcSize > std::numeric_limits<uInt>::max()) {
    native::Log("error:inflate %s\n", "entry too large");
    result.error = true;
    return result;
  }
  z_stream stream{};
  stream.zalloc = ZlibAlloc;
  stream.zfree = ZlibFree;
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(src));
  stream.avail_in = static_cast<uInt>(srcSize);
  stream.next_out = static_cast<Bytef*>(dst);
  stream.avail_out = static_cast<uInt>(dstSize);

  int status = inflateInit2(&stream, -MAX_WBITS);
  if (status != Z_OK) {
    native::Log("error:inflateInit %s\n", ZlibMessage(stream));
    result.error = true;
    return result;
  }
  // The whole entry in one call into a buffer of its exact size.
  status = inflate(&stream, Z_NO_FLUSH);
  if (status < 0 && status != Z_BUF_ERROR) {
    native::Log("error:inflate %s\n", ZlibMessage(stream));
    result.error = true;
  }
  result.ended = status == Z_STREAM_END;
  result.written = dstSize - stream.avail_out;
  if (inflateEnd(&stream) != Z_OK) {
    native::Log("error:inflateEnd %s\n", ZlibMessage(stream));
    result.error = true;
  }
  return result;
}

}  // namespace

const uint8_t* GetEntryData(const void* header, size_t available) {
  const uint8_t* p = CheckedHeader(header, available);
  if (p == nullptr) return nullptr;
  size_t offset = DataOffset(p, available);
  return offset != 0 ? p + offset : nullptr;
}

uint32_t GetCompressedSize(const void* header, size_t available) {
  const uint8_t* p = CheckedHeader(header, available);
  return p != nullptr ? Read32(p + 18) : 0;
}

uint32_t GetUncompressedSize(const void* header, size_t available) {
  const uint8_t* p = CheckedHeader(header, available);
  return p != nullptr ? Read32(p + 22) : 0;
}

uint32_t GetAvailableSize(const void* header, size_t available) {
  const uint8_t* p = CheckedHeader(header, available);
  if (p == nullptr) return 0;
  size_t offset = DataOffset(p, available);
  if (offset == 0) return 0;
  size_t inImage = available - offset;
  uint32_t recorded = Read32(p + 18);
  return inImage < recorded ? static_cast<uint32_t>(inImage) : recorded;
}

uint32_t GetCrc(const void* header, size_t available) {
  const uint8_t* p = CheckedHeader(header, available);
  return p != nullptr ? Read32(p + 14) : 0;
}

int GetCompressionMethod(const void* header, size_t available) {
  const uint8_t* p = CheckedHeader(header, available);
  return p != nullptr ? Read16(p + 8) : -1;
}

int CopyEntryName(const void* header, size_t available, char* dst, size_t dstSize,
                  bool stripFolders) {
  const uint8_t* name = nullptr;
  size_t length = 0;
  if (!NameSpan(header, available, &name, &length)) {
    if (dst != nullptr && dstSize > 0) dst[0] = '\0';
    return -1;
  }
  if (stripFolders) {
    size_t start = LastComponentStart(name, length);
    name += start;
    length -= start;
  }
  if (dst != nullptr && dstSize > 0) {
    size_t copied = length < dstSize - 1 ? length : dstSize - 1;
    std::memcpy(dst, name, copied);
    dst[copied] = '\0';
  }
  return static_cast<int>(length);
}

bool HasParentComponent(const void* header, size_t available) {
  const uint8_t* name = nullptr;
  size_t length = 0;
  if (!NameSpan(header, available, &name, &length)) return false;
  size_t start = 0;
  for (size_t i = 0; i <= length; ++i) {
    bool end = i == length;
    if (!end && name[i] >= 0x80) {
      ++i;
      continue;
    }
    if (end || IsSeparator(name[i])) {
      if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') return true;
      start = i + 1;
    }
  }
  return false;
}

bool ListEntries(const void* image, size_t imageSize, std::vector<const uint8_t*>* out,
                 WalkStop* stop, size_t* stopOffset) {
  auto finish = [&](WalkStop why, size_t offset) {
    if (stop != nullptr) *stop = why;
    if (stopOffset != nullptr) *stopOffset = offset;
    return why == WalkStop::kEndRecord;
  };
  const auto* base = static_cast<const uint8_t*>(image);
  if (base == nullptr) return finish(WalkStop::kNullImage, 0);

  size_t pos = 0;
  for (;;) {
    size_t left = imageSize - pos;
    if (left < 4) return finish(WalkStop::kTruncated, pos);
    const uint8_t* p = base + pos;
    uint32_t signature = Read32(p);
    size_t span = 0;
    switch (signature) {
      case kLocalHeaderSignature: {
        if (left < kLocalHeaderSize) return finish(WalkStop::kTruncated, pos);
        size_t head = kLocalHeaderSize + Read16(p + 26) + Read16(p + 28);
        // The name must be whole for the entry to be listed.
        if (kLocalHeaderSize + Read16(p + 26) > left) return finish(WalkStop::kTruncated, pos);
        if (out != nullptr) out->push_back(p);
        // Where the data of a zip64 entry ends is recorded only in its
        // zip64 field. (An uncompressed size alone in zip64 form does not
        // stop the walk; loading the entry refuses it.)
        if (Read32(p + 18) == kZip64Placeholder) return finish(WalkStop::kZip64, pos);
        span = head + Read32(p + 18);
        break;
      }
      case kCentralHeaderSignature:
        if (left < kCentralHeaderSize) return finish(WalkStop::kTruncated, pos);
        span = kCentralHeaderSize + Read16(p + 28) + Read16(p + 30) + Read16(p + 32);
        break;
      case kDataDescriptorSignature:
        span = kDataDescriptorSize;
        break;
      case kEndRecordSignature:
        return finish(WalkStop::kEndRecord, pos);
      default:
        return finish(WalkStop::kUnknownSignature, pos);
    }
    if (span > left) return finish(WalkStop::kTruncated, pos);
    pos += span;
  }
}

InflateResult InflateRawDetailed(void* dst, size_t dstSize, const void* src, size_t srcSize) {
  // A whole entry of known size is inflated by libdeflate in one pass. It
  // answers only success or failure, so a stream it refuses is run again
  // through zlib, which tells how far the stream got and why it stopped:
  // the same bytes written, messages and outcome as before, at no cost to
  // the streams that are whole.
  if (libdeflate_decompressor* decompressor = ThreadDecompressor()) {
    size_t written = 0;
    if (libdeflate_deflate_decompress_ex(decompressor, src, srcSize, dst, dstSize, nullptr,
                                         &written) == LIBDEFLATE_SUCCESS) {
      InflateResult result;
      result.written = written;
      result.ended = true;
      return result;
    }
  }
  return ZlibInflate(dst, dstSize, src, srcSize);
}

int64_t InflateRaw(void* dst, size_t dstSize, const void* src, size_t srcSize) {
  InflateResult r = InflateRawDetailed(dst, dstSize, src, srcSize);
  if (r.error || !r.ended) return -1;
  return static_cast<int64_t>(r.written);
}

int64_t InflateEntry(void* dst, const void* header, size_t available) {
  const uint8_t* data = GetEntryData(header, available);
  if (data == nullptr) return -1;
  if (GetUncompressedSize(header, available) == kZip64Placeholder ||
      GetCompressedSize(header, available) == kZip64Placeholder) {
    native::Log("## Zip::InflateEntry - zip64 archives are not supported\n");
    return -1;
  }
  return InflateRaw(dst, GetUncompressedSize(header, available), data,
                    GetAvailableSize(header, available));
}

// ---------------------------------------------------------------------------

Handle::~Handle() { Handle::close(); }

void Handle::releaseOwnData(Entry& entry) {
  if (entry.callerBuffer) return;
  Memory::Free(entry.data);
  entry.data = nullptr;
}

void Handle::close() {
  for (Entry& entry : entries_) {
    if (entry.busy.load(std::memory_order_acquire)) DecompressionPool::Cancel(&entry);
    if (!entry.callerBuffer) Memory::Free(entry.data);
    entry.data = nullptr;
  }
  entries_.clear();
  image_ = nullptr;
  imageSize_ = 0;
}

bool Handle::open(const void* image, size_t imageSize) {
  close();
  image_ = static_cast<const uint8_t*>(image);
  imageSize_ = image_ != nullptr ? imageSize : 0;

  std::vector<const uint8_t*> headers;
  WalkStop stop = WalkStop::kNullImage;
  size_t stopOffset = 0;
  bool complete = ListEntries(image_, imageSize_, &headers, &stop, &stopOffset);
  if (stop == WalkStop::kTruncated) {
    native::Log(
        "## Zip::Handle::open - archive cut short: the record at offset %zu runs past the end of "
        "the image (%zu bytes)\n",
        stopOffset, imageSize_);
  } else if (stop == WalkStop::kUnknownSignature) {
    native::Log(
        "## Zip::Handle::open - unknown record 0x%08X at offset %zu; the entries before it are "
        "kept\n",
        Read32(image_ + stopOffset), stopOffset);
  } else if (stop == WalkStop::kZip64) {
    const uint8_t* header = image_ + stopOffset;
    std::string full(reinterpret_cast<const char*>(header + kLocalHeaderSize), Read16(header + 26));
    native::Log(
        "## Zip::Handle::open - zip64 archives are not supported (%s at offset %zu); the walk "
        "stops "
        "there\n",
        full.c_str(), stopOffset);
  }

  // Names are measured before anything is stored, so the table holds only
  // entries whose stripped name fits.
  std::vector<const uint8_t*> kept;
  kept.reserve(headers.size());
  for (const uint8_t* header : headers) {
    size_t available = imageSize_ - static_cast<size_t>(header - image_);
    int length = CopyEntryName(header, available, nullptr, 0, true);
    if (length > static_cast<int>(kMaxNameLength)) {
      const uint8_t* name = header + kLocalHeaderSize;
      size_t full = Read16(header + 26);
      std::string stripped(
          reinterpret_cast<const char*>(name) + (full - static_cast<size_t>(length)),
          static_cast<size_t>(length));
      native::Log("## Zip::Handle::open - ファイル名の文字数がオーバーしています(%s)\n",
                  stripped.c_str());
      continue;
    }
    kept.push_back(header);
  }

  entries_ = std::vector<Entry>(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    Entry& entry = entries_[i];
    const uint8_t* header = kept[i];
    size_t available = imageSize_ - static_cast<size_t>(header - image_);
    CopyEntryName(header, available, entry.name, sizeof entry.name, true);
    entry.header = header;
    entry.stored = GetEntryData(header, available);
    entry.storedAvailable = GetAvailableSize(header, available);
    entry.compressedSize = GetCompressedSize(header, available);
    entry.uncompressedSize = GetUncompressedSize(header, available);
    entry.crc = GetCrc(header, available);
    entry.method = static_cast<uint16_t>(GetCompressionMethod(header, available));
    entry.flags = Read16(header + 6);
    if (HasParentComponent(header, available)) {
      entry.unsafeName = 1;
      std::string full(reinterpret_cast<const char*>(header + kLocalHeaderSize),
                       Read16(header + 26));
      native::Log("## Zip::Handle::open - unsafe entry name refused (%s)\n", full.c_str());
    }
  }
  return complete;
}

void Handle::loadOne(Entry& entry) {
  entry.failed = 0;
  entry.loadedSize = 0;
  DecompressionPool::Queue(&entry);
}

void Handle::load(int index, void* buffer) {
  if (index < 0) {
    for (Entry& entry : entries_) {
      if (entry.busy.load(std::memory_order_acquire)) DecompressionPool::Cancel(&entry);
      releaseOwnData(entry);
      loadOne(entry);
    }
    return;
  }
  if (!inRange(index)) return;
  Entry& entry = entries_[static_cast<size_t>(index)];
  if (entry.busy.load(std::memory_order_acquire)) DecompressionPool::Cancel(&entry);
  releaseOwnData(entry);
  if (buffer != nullptr) {
    entry.data = static_cast<uint8_t*>(buffer);
    entry.callerBuffer = 1;
  } else {
    entry.data = nullptr;
    entry.callerBuffer = 0;
  }
  loadOne(entry);
}

void Handle::unload(int index) {
  if (index < 0) {
    for (Entry& entry : entries_) releaseOwnData(entry);
    return;
  }
  if (inRange(index)) releaseOwnData(entries_[static_cast<size_t>(index)]);
}

void Handle::forgetData(int index) {
  if (index < 0) {
    for (Entry& entry : entries_) entry.data = nullptr;
    return;
  }
  if (inRange(index)) entries_[static_cast<size_t>(index)].data = nullptr;
}

uint8_t* Handle::getData(int index, bool detach) {
  if (!inRange(index)) return nullptr;
  uint8_t* data = entries_[static_cast<size_t>(index)].data;
  if (detach) forgetData(index);
  return data;
}

Drawing::Texture Handle::getTexture(int index) {
  if (!inRange(index)) return {};
  const Entry& entry = entries_[static_cast<size_t>(index)];
  if (entry.busy.load(std::memory_order_acquire)) {
    native::Log("## Zip::Handle::getTexture - entry still being decompressed (%s)\n", entry.name);
    return {};
  }
  return Drawing::Texture::FromData(entry.data, entry.uncompressedSize);
}

void Handle::setCallback(int index, Callback callback, uintptr_t userValue) {
  if (!inRange(index)) return;
  Entry& entry = entries_[static_cast<size_t>(index)];
  entry.callback = callback;
  entry.userValue = userValue;
}

const char* Handle::getName(int index) const {
  return inRange(index) ? entries_[static_cast<size_t>(index)].name : nullptr;
}

uint32_t Handle::getSize(int index) const {
  return inRange(index) ? entries_[static_cast<size_t>(index)].uncompressedSize : 0;
}

uint32_t Handle::getLoadedSize(int index) const {
  if (!inRange(index)) return 0;
  const Entry& entry = entries_[static_cast<size_t>(index)];
  return entry.busy.load(std::memory_order_acquire) ? 0 : entry.loadedSize;
}

bool Handle::isFailed(int index) const {
  if (!inRange(index)) return false;
  const Entry& entry = entries_[static_cast<size_t>(index)];
  return !entry.busy.load(std::memory_order_acquire) && entry.failed != 0;
}

int Handle::find(const char* name) const {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (EqualsIgnoringAsciiCase(entries_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

bool Handle::isBusy(int index, bool block) {
  if (!inRange(index)) return false;
  const Entry& entry = entries_[static_cast<size_t>(index)];
  if (!block) return entry.busy.load(std::memory_order_acquire) != 0;
  while (entry.busy.load(std::memory_order_acquire)) WaitFrame();
  return false;
}

bool Handle::isAnyBusy(bool block) {
  for (;;) {
    bool any = false;
    for (const Entry& entry : entries_) {
      if (entry.busy.load(std::memory_order_acquire)) {
        any = true;
        break;
      }
    }
    if (!any || !block) return any;
    WaitFrame();
  }
}

Entry* Handle::getEntry(int index) {
  return inRange(index) ? &entries_[static_cast<size_t>(index)] : nullptr;
}

const Entry* Handle::getEntry(int index) const {
  return inRange(index) ? &entries_[static_cast<size_t>(index)] : nullptr;
}

}  // namespace Zip
