#include "common/source/system/file/pkd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "native/testsupport/logcapture.h"

namespace {

using Pkd::Decode;

struct Blob {
  std::string name;
  std::string data;
};

// Byte-by-byte package writer: header, entry table, names (offsets counted
// from byte 20), then the blobs.
class PkdImage {
 public:
  PkdImage(const std::vector<Blob>& blobs, bool swapped = false, uint32_t version = 0x00030100)
      : swapped_(swapped) {
    Put(0x504B4420);
    Put(version);
    Put(static_cast<uint32_t>(blobs.size()));
    Put(0);
    Put(0);
    size_t tableEnd = 20 + 12 * blobs.size();
    std::vector<uint32_t> nameOffsets, dataOffsets;
    size_t at = tableEnd;
    for (const Blob& b : blobs) {
      nameOffsets.push_back(static_cast<uint32_t>(at - 20));
      at += b.name.size() + 1;
    }
    for (const Blob& b : blobs) {
      dataOffsets.push_back(static_cast<uint32_t>(at));
      at += b.data.size();
    }
    for (size_t i = 0; i < blobs.size(); ++i) {
      Put(dataOffsets[i]);
      Put(static_cast<uint32_t>(blobs[i].data.size()));
      Put(nameOffsets[i]);
    }
    for (const Blob& b : blobs) {
      bytes.insert(bytes.end(), b.name.begin(), b.name.end());
      bytes.push_back(0);
    }
    for (const Blob& b : blobs) bytes.insert(bytes.end(), b.data.begin(), b.data.end());
  }

  // Rewrites a 32-bit field in the image's byte order.
  void Set(size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      int shift = swapped_ ? 24 - 8 * i : 8 * i;
      bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> shift);
    }
  }

  // A copy that ends exactly where its allocation ends, so ASan sees any
  // read past the image.
  std::unique_ptr<uint8_t[]> Exact() const {
    auto copy = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
  }

  std::vector<uint8_t> bytes;

 private:
  void Put(uint32_t value) {
    bytes.resize(bytes.size() + 4);
    Set(bytes.size() - 4, value);
  }
  bool swapped_;
};

std::string Captured(bool (*check)(const void*, size_t), const void* image, size_t size,
                     bool* result) {
  native::testing::LogCapture logged;
  *result = check(image, size);
  return logged.Text();
}

const std::vector<Blob> kBlobs = {
    {"specs.cdb", "0123456789"}, {"Layout.ZIP", "PK.."}, {"empty", ""}, {"specs.cdb", "second"}};

TEST(PkdDecode, NativeAndSwappedImagesReadTheSame) {
  PkdImage native(kBlobs, false), swapped(kBlobs, true);
  ASSERT_EQ(native.bytes[0], 0x20);
  ASSERT_EQ(swapped.bytes[0], 0x50);
  for (const PkdImage* pkd : {&native, &swapped}) {
    SCOPED_TRACE(pkd == &native ? "native" : "swapped");
    auto image = pkd->Exact();
    const uint8_t* base = image.get();
    size_t size = pkd->bytes.size();
    bool ok = false;
    EXPECT_EQ(Captured(Decode::CheckHeader, base, size, &ok), "");
    EXPECT_TRUE(ok);
    ASSERT_EQ(Decode::GetCount(base, size), 4);

    uint32_t blobSize = 99;
    const uint8_t* data = Decode::GetData(base, size, 0, &blobSize);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(blobSize, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), blobSize), "0123456789");
    EXPECT_EQ(Decode::GetSize(base, size, 1), 4u);
    EXPECT_EQ(Decode::GetSize(base, size, 2), 0u);
    // Names are found 20 bytes in from the stored offset.
    EXPECT_EQ(Decode::GetName(base, size, 1),
              reinterpret_cast<const char*>(base) + 20 + 4 * 12 + 10);
    EXPECT_STREQ(Decode::GetName(base, size, 1), "Layout.ZIP");

    EXPECT_EQ(Decode::FindIndex(base, size, "layout.zip"), 1);
    EXPECT_EQ(Decode::FindIndex(base, size, "SPECS.CDB"), 0);  // the first of two
    EXPECT_EQ(Decode::FindIndex(base, size, "layout"), -1);
    EXPECT_EQ(Decode::FindIndex(base, size, nullptr), -1);
    data = Decode::FindData(base, size, "LAYOUT.zip", &blobSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), blobSize), "PK..");
    EXPECT_EQ(Decode::FindData(base, size, "none", &blobSize), nullptr);
    EXPECT_EQ(blobSize, 0u);

    EXPECT_EQ(Decode::GetData(base, size, 4, &blobSize), nullptr);
    EXPECT_EQ(blobSize, 0u);
    EXPECT_EQ(Decode::GetData(base, size, -1, nullptr), nullptr);
    EXPECT_EQ(Decode::GetName(base, size, 4), nullptr);
    EXPECT_EQ(Decode::GetSize(base, size, -1), 0u);
  }
}

TEST(PkdDecode, HeaderChecksPrintWhyTheyFail) {
  struct Case {
    const char* what;
    uint32_t version;
    bool swapped;
    size_t patchAt;  // 0: no patch
    uint32_t patch;
    const char* message;  // null: accepted
  } cases[] = {
      {"last accepted version", 0x000301FF, false, 0, 0, nullptr},
      {"version above", 0x00030200, false, 0, 0,
       "## Pkd::Decode::CheckHeader - version error (30200 != 30100)\n"},
      {"version below", 0x000300FF, false, 0, 0,
       "## Pkd::Decode::CheckHeader - version error (300ff != 30100)\n"},
      // The version is printed as stored, before the byte swap.
      {"swapped version", 0x00030200, true, 0, 0,
       "## Pkd::Decode::CheckHeader - version error (20300 != 30100)\n"},
      {"wrong magic", 0x00030100, false, 4 * 0 + 0, 0, nullptr},  // patched below
  };
  cases[4].patch = 0x4B505A20;
  cases[4].message = "## Pkd::Decode::CheckHeader - signature error (0x205A504B != 0x504B4420)\n";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PkdImage pkd(kBlobs, c.swapped, c.version);
    if (c.patch != 0) {
      for (int i = 0; i < 4; ++i)
        pkd.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(c.patch >> (24 - 8 * i));
    }
    bool ok = true;
    std::string out = Captured(Decode::CheckHeader, pkd.bytes.data(), pkd.bytes.size(), &ok);
    EXPECT_EQ(ok, c.message == nullptr);
    EXPECT_EQ(out, c.message ? c.message : "");
  }

  bool ok = true;
  EXPECT_EQ(Captured(Decode::CheckHeader, nullptr, 100, &ok),
            "## Pkd::Decode::CheckHeader - nullptr data\n");
  EXPECT_FALSE(ok);
  PkdImage pkd(kBlobs);
  EXPECT_EQ(Captured(Decode::CheckHeader, pkd.bytes.data(), 19, &ok),
            "## Pkd::Decode::CheckHeader - image too small (19 bytes)\n");
  EXPECT_FALSE(ok);
  EXPECT_EQ(Decode::GetCount(nullptr, 100), 0);
  EXPECT_EQ(Decode::FindData(nullptr, 100, "specs.cdb"), nullptr);
}

TEST(PkdDecode, LyingCountsAndOffsetsNeverReachPastTheImage) {
  const size_t table = 20;
  struct Case {
    const char* what;
    size_t field;  // offset of the field rewritten
    uint32_t value;
    const char* message;  // CheckHeader's line (prefix)
    int count;            // GetCount afterwards; -1: the records that fit in the image
    int badIndex;         // entry whose lookups must fail, or -1
  } cases[] = {
      {"count larger than the table", 8, 1000000,
       "## Pkd::Decode::CheckHeader - entry table out of range (1000000 entries, ", -1, -1},
      {"count near 2^32", 8, 0xFFFFFFFF,
       "## Pkd::Decode::CheckHeader - entry table out of range (4294967295 entries, ", -1, -1},
      {"data offset past the end", table + 0, 0x7FFFFFF0,
       "## Pkd::Decode::CheckHeader - entry 0 out of range", 4, 0},
      {"size past the end", table + 12 + 4, 0xFFFFFFFF,
       "## Pkd::Decode::CheckHeader - entry 1 out of range", 4, 1},
      {"offset plus size wraps", table + 0, 0xFFFFFFFC,
       "## Pkd::Decode::CheckHeader - entry 0 out of range", 4, 0},
      {"name offset past the end", table + 24 + 8, 0x10000,
       "## Pkd::Decode::CheckHeader - entry 2 out of range", 4, 2},
  };
  for (bool swapped : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (swapped ? " (swapped)" : ""));
      PkdImage pkd(kBlobs, swapped);
      pkd.Set(c.field, c.value);
      auto image = pkd.Exact();
      size_t size = pkd.bytes.size();
      bool ok = true;
      std::string out = Captured(Decode::CheckHeader, image.get(), size, &ok);
      EXPECT_FALSE(ok);
      EXPECT_EQ(out.rfind(c.message, 0), 0u) << out;
      int fit = static_cast<int>((size - 20) / 12);
      EXPECT_EQ(Decode::GetCount(image.get(), size), c.count >= 0 ? c.count : fit);
      for (int i = 0; i < Decode::GetCount(image.get(), size); ++i) {
        uint32_t blobSize = 0;
        const uint8_t* data = Decode::GetData(image.get(), size, i, &blobSize);
        if (i == c.badIndex && c.field != table + 24 + 8) {
          EXPECT_EQ(data, nullptr);
          EXPECT_EQ(Decode::GetSize(image.get(), size, i), 0u);
        } else if (data != nullptr) {
          EXPECT_LE(data + blobSize, image.get() + size);
        }
      }
      if (c.badIndex == 2) {
        EXPECT_EQ(Decode::GetName(image.get(), size, 2), nullptr);
        EXPECT_EQ(Decode::FindIndex(image.get(), size, "empty"), -1);
        EXPECT_EQ(Decode::FindIndex(image.get(), size, "layout.zip"), 1);
      }
    }
  }
}

TEST(PkdDecode, NameWithoutTerminatorInsideTheImageIsRefused) {
  // Entry 1's name is pointed at the last blob, which has no NUL after it.
  PkdImage pkd({{"alpha", "abc"}, {"omega", "xyz"}});
  pkd.Set(20 + 12 + 8, static_cast<uint32_t>(pkd.bytes.size() - 3 - 20));
  auto image = pkd.Exact();
  size_t size = pkd.bytes.size();
  bool ok = true;
  std::string out = Captured(Decode::CheckHeader, image.get(), size, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(out.rfind("## Pkd::Decode::CheckHeader - entry 1 out of range", 0), 0u) << out;
  EXPECT_STREQ(Decode::GetName(image.get(), size, 0), "alpha");
  EXPECT_EQ(Decode::GetName(image.get(), size, 1), nullptr);
  EXPECT_EQ(Decode::FindIndex(image.get(), size, "omega"), -1);
}

}  // namespace
