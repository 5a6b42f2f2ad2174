#include "common/source/system/file/pkd.h"

#include <cstring>

#include "engine/platform/filesystem/path.h"
#include "native/log.h"

namespace Pkd {
namespace {

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

constexpr uint32_t kSwappedMagic = 0x20444B50;  // the magic's bytes in the other order

// The image as the lookups see it: byte order, entry count cut to the
// records inside the image.
struct View {
  const uint8_t* base = nullptr;
  size_t size = 0;
  bool swapped = false;
  uint32_t storedCount = 0;  // as recorded
  uint32_t count = 0;        // records that fit

  uint32_t Word(size_t offset) const {
    uint32_t v = ReadLe32(base + offset);
    return swapped ? Swap32(v) : v;
  }
};

// False for null, an image too small for the header or an unknown magic.
bool MakeView(const void* image, size_t imageSize, View* view) {
  if (image == nullptr || imageSize < Decode::kHeaderSize) return false;
  view->base = static_cast<const uint8_t*>(image);
  view->size = imageSize;
  uint32_t magic = ReadLe32(view->base);
  if (magic == Decode::kMagic) {
    view->swapped = false;
  } else if (magic == kSwappedMagic) {
    view->swapped = true;
  } else {
    return false;
  }
  view->storedCount = view->Word(8);
  size_t fit = (imageSize - Decode::kHeaderSize) / Decode::kEntrySize;
  view->count = view->storedCount < fit ? view->storedCount : static_cast<uint32_t>(fit);
  return true;
}

struct Record {
  uint32_t offset, size, nameOffset;
};

Record ReadRecord(const View& view, uint32_t index) {
  size_t at = Decode::kHeaderSize + static_cast<size_t>(index) * Decode::kEntrySize;
  return Record{view.Word(at), view.Word(at + 4), view.Word(at + 8)};
}

bool BlobInside(const View& view, const Record& r) {
  return r.offset <= view.size && r.size <= view.size - r.offset;
}

// The name, when it starts inside the image and ends with a NUL there.
const char* NameInside(const View& view, const Record& r) {
  size_t start = Decode::kHeaderSize + static_cast<size_t>(r.nameOffset);
  if (start >= view.size) return nullptr;
  const void* nul = std::memchr(view.base + start, '\0', view.size - start);
  return nul != nullptr ? reinterpret_cast<const char*>(view.base + start) : nullptr;
}

// Names are compared without regard to ASCII case.
bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  return dav::filesystem::EqualsNoCase(a, b) == 0;
}

}  // namespace

bool Decode::CheckHeader(const void* image, size_t imageSize) {
  if (image == nullptr) {
    native::Log("## Pkd::Decode::CheckHeader - nullptr data\n");
    return false;
  }
  const auto* base = static_cast<const uint8_t*>(image);
  if (imageSize < kHeaderSize) {
    native::Log("## Pkd::Decode::CheckHeader - image too small (%zu bytes)\n", imageSize);
    return false;
  }
  uint32_t magic = ReadLe32(base);
  if (magic != kMagic && magic != kSwappedMagic) {
    native::Log("## Pkd::Decode::CheckHeader - signature error (0x%08X != 0x%08X)\n", magic,
                kMagic);
    return false;
  }
  View view;
  MakeView(image, imageSize, &view);
  uint32_t version = view.Word(4);
  if ((version & 0xFFFFFF00u) != kVersion) {
    native::Log("## Pkd::Decode::CheckHeader - version error (%x != %x)\n", ReadLe32(base + 4),
                kVersion);
    return false;
  }
  if (view.count != view.storedCount) {
    native::Log("## Pkd::Decode::CheckHeader - entry table out of range (%u entries, %zu bytes)\n",
                view.storedCount, imageSize);
    return false;
  }
  for (uint32_t i = 0; i < view.count; ++i) {
    Record r = ReadRecord(view, i);
    if (!BlobInside(view, r) || NameInside(view, r) == nullptr) {
      native::Log(
          "## Pkd::Decode::CheckHeader - entry %u out of range (offset 0x%X, size 0x%X, name 0x%X, "
          "%zu bytes)\n",
          i, r.offset, r.size, r.nameOffset, imageSize);
      return false;
    }
  }
  return true;
}

int Decode::GetCount(const void* image, size_t imageSize) {
  View view;
  return MakeView(image, imageSize, &view) ? static_cast<int>(view.count) : 0;
}

const uint8_t* Decode::GetData(const void* image, size_t imageSize, int index, uint32_t* outSize) {
  if (outSize != nullptr) *outSize = 0;
  View view;
  if (index < 0 || !MakeView(image, imageSize, &view) || static_cast<uint32_t>(index) >= view.count)
    return nullptr;
  Record r = ReadRecord(view, static_cast<uint32_t>(index));
  if (!BlobInside(view, r)) return nullptr;
  if (outSize != nullptr) *outSize = r.size;
  return view.base + r.offset;
}

uint32_t Decode::GetSize(const void* image, size_t imageSize, int index) {
  uint32_t size = 0;
  GetData(image, imageSize, index, &size);
  return size;
}

const char* Decode::GetName(const void* image, size_t imageSize, int index) {
  View view;
  if (index < 0 || !MakeView(image, imageSize, &view) || static_cast<uint32_t>(index) >= view.count)
    return nullptr;
  return NameInside(view, ReadRecord(view, static_cast<uint32_t>(index)));
}

int Decode::FindIndex(const void* image, size_t imageSize, const char* name) {
  View view;
  if (name == nullptr || !MakeView(image, imageSize, &view)) return -1;
  for (uint32_t i = 0; i < view.count; ++i) {
    const char* stored = NameInside(view, ReadRecord(view, i));
    if (stored != nullptr && EqualsIgnoringAsciiCase(stored, name)) return static_cast<int>(i);
  }
  return -1;
}

const uint8_t* Decode::FindData(const void* image, size_t imageSize, const char* name,
                                uint32_t* outSize) {
  int index = FindIndex(image, imageSize, name);
  if (index < 0) {
    if (outSize != nullptr) *outSize = 0;
    return nullptr;
  }
  return GetData(image, imageSize, index, outSize);
}

}  // namespace Pkd
