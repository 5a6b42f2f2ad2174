#pragma once
// Reader of PKD packages: a flat container of named blobs, read in place
// from a memory image in either byte order.
//
// Layout (32-bit words; the byte order of the whole image is given by the
// magic): 0 magic 0x504B4420, 4 version (0x00030100..0x000301FF), 8 entry
// count, 12 eight unused bytes, 20 the entry table: per entry the blob's
// offset from the image start, its size, and the offset of its
// NUL-terminated name counted from byte 20.
//
// Every operation takes the image and its size and never reads past it: an
// entry whose blob or name lies outside the image gives null, 0 or -1, and
// CheckHeader refuses an image with such an entry. Nothing is copied or
// allocated; returned pointers point into the image.

#include <cstddef>
#include <cstdint>

namespace Pkd {

class Decode {
 public:
  Decode() = delete;

  static constexpr uint32_t kMagic = 0x504B4420;
  static constexpr uint32_t kVersion = 0x00030100;
  static constexpr size_t kHeaderSize = 20;
  static constexpr size_t kEntrySize = 12;

  // True when the magic (in either byte order) and the version pass, the
  // entry table fits and every entry's blob and name lie inside the image.
  // Otherwise prints why and returns false.
  static bool CheckHeader(const void* image, size_t imageSize);

  // The entry count, cut to the entries whose table record fits in the
  // image (0 for null or an unknown magic).
  static int GetCount(const void* image, size_t imageSize);
  // Pointer to blob index and, when outSize is not null, its size (0 when
  // the result is null); null for an index out of range or a blob outside
  // the image.
  static const uint8_t* GetData(const void* image, size_t imageSize, int index,
                                uint32_t* outSize = nullptr);
  // Size of blob index, or 0 (also for a blob outside the image).
  static uint32_t GetSize(const void* image, size_t imageSize, int index);
  // The NUL-terminated name of blob index, or null (also for a name that
  // is not terminated inside the image).
  static const char* GetName(const void* image, size_t imageSize, int index);
  // Index of the first entry whose name equals name ignoring ASCII case;
  // -1 when none.
  static int FindIndex(const void* image, size_t imageSize, const char* name);
  // GetData of FindIndex; null when the name is absent.
  static const uint8_t* FindData(const void* image, size_t imageSize, const char* name,
                                 uint32_t* outSize = nullptr);
};

}  // namespace Pkd
