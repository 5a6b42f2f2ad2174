#pragma once
// The zip records read directly: signatures and sizes, the local-header
// readers, the walk over an image and raw inflation. For the archive
// reader itself (zip.cpp, the decompression pool) and for code that reads
// a whole package synchronously without the pool (layout packages); the
// rest of the program goes through Zip::Handle in zip.h, which does not
// carry these.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/source/system/file/zip.h"

namespace Zip {

inline constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
inline constexpr uint32_t kDataDescriptorSignature = 0x08074B50;
inline constexpr uint32_t kEndRecordSignature = 0x06054B50;

inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kDataDescriptorSize = 16;

// A size of a zip64 local header that holds this is in the header's zip64
// extra field instead, which this reader does not read.
inline constexpr uint32_t kZip64Placeholder = 0xFFFFFFFF;

// Why a walk over an archive stopped.
enum class WalkStop {
  kEndRecord,         // the end-of-central-directory record: the whole archive was read
  kUnknownSignature,  // a word that is not a zip record signature
  kTruncated,         // a record (or a local entry's data) runs past the end of the image
  kNullImage,
  kZip64,  // a local header (listed) whose compressed size is the zip64 placeholder
};

// Reading local headers directly. `available` is the number of image
// bytes from the header to the end of the image; nothing past it is read.
// Each function first checks for a non-null header of at least 30 bytes
// that begins with the local-header signature.
//
// Pointer to the entry's stored bytes, or null (bad header, or the name
// and extra field run past the image).
const uint8_t* GetEntryData(const void* header, size_t available);
// The recorded sizes, or 0 for a bad header.
uint32_t GetCompressedSize(const void* header, size_t available);
uint32_t GetUncompressedSize(const void* header, size_t available);
// Stored bytes really inside the image: the compressed size cut at the end
// of the image; 0 for a bad header.
uint32_t GetAvailableSize(const void* header, size_t available);
// The CRC-32 recorded in the local header, or 0.
uint32_t GetCrc(const void* header, size_t available);
// The compression method, or -1.
int GetCompressionMethod(const void* header, size_t available);
// Copies the name (its last component only when stripFolders is set) to
// dst, cut to dstSize - 1 characters, with a terminating NUL. Returns the
// full length of the (stripped) name, so a result >= dstSize means it did
// not fit; -1 for a bad header or a name running past the image, with an
// empty string written when dstSize > 0.
//
// Folders are split at '/' and '\'. A byte of 0x80 or more is a Shift-JIS
// lead byte and is taken together with the byte after it, which is never
// a separator (the trail byte of a kanji such as 0x955C is 0x5C, '\').
int CopyEntryName(const void* header, size_t available, char* dst, size_t dstSize,
                  bool stripFolders);
// True when some folder component of the full name is "..".
bool HasParentComponent(const void* header, size_t available);

// Walks the records of the image from its start and appends every local
// header found to out. Returns true when the end record was reached; the
// headers found before any failure are in out either way. stop, when not
// null, receives why the walk ended and at which image offset.
bool ListEntries(const void* image, size_t imageSize, std::vector<const uint8_t*>* out,
                 WalkStop* stop = nullptr, size_t* stopOffset = nullptr);

// Inflates one entry synchronously into dst, which holds its recorded
// uncompressed size: InflateRaw over the entry's stored bytes. -1 for a
// zip64 header (its sizes are placeholders), with a message.
int64_t InflateEntry(void* dst, const void* header, size_t available);

// Inflates raw deflate data (no zlib header) whose output fits in dst:
// libdeflate inflates it in one pass, and a stream it refuses is run
// through zlib again for the detail. Returns the bytes written when the
// deflate stream ended inside srcSize bytes of input and dstSize bytes of
// output, otherwise -1: a stream whose output does not fit in dst, input
// that ends before the stream does, or corrupt data. zlib errors are
// printed as "error:inflateInit %s", "error:inflate %s" and
// "error:inflateEnd %s".
int64_t InflateRaw(void* dst, size_t dstSize, const void* src, size_t srcSize);

// The same with the detail the worker needs: bytes written (valid output
// up to the point where inflation stopped) and whether the stream ended.
struct InflateResult {
  size_t written = 0;
  bool ended = false;
  bool error = false;
};
InflateResult InflateRawDetailed(void* dst, size_t dstSize, const void* src, size_t srcSize);

}  // namespace Zip
