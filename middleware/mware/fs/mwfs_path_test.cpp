#include <gtest/gtest.h>

#include <string>

#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/mwfs_cheap.h"
#include "middleware/mware/fs/mwfs_path.h"

namespace {

using mwtest::ErrorCapture;

TEST(MwFsPath, HashIgnoresSeparatorsButNotTrailBytes) {
  struct Case {
    const char* path;
    int32_t hash;
  };
  const Case cases[] = {
      {"ab", 1 * 97 + 2 * 98},
      {"a/b", 1 * 97 + 3 * 98},
      {"a\\b", 1 * 97 + 3 * 98},
      {"\x95\x5C", 1 * -107 + 2 * 92},  // the trail byte equals '\' and still counts
      {"\x81\x81\x5C",
       1 * -127 + 2 * -127},  // the second byte is a trail byte, the third a separator
      {"", 0},
  };
  for (const Case& k : cases) EXPECT_EQ(mwFsPath_Hash(k.path), k.hash) << k.path;
  EXPECT_EQ(mwFsPath_Hash("data/sound/bgm.bpk"), mwFsPath_Hash("data\\sound\\bgm.bpk"));
}

TEST(MwFsPath, CompareTreatsSeparatorsAsEqualAndKeepsCase) {
  EXPECT_EQ(mwFsPath_Compare("data/a.bin", "data\\a.bin"), 0);
  EXPECT_EQ(mwFsPath_Compare("Data/a.bin", "data/a.bin"), 'D' - 'd');
  EXPECT_EQ(mwFsPath_Compare("data/ab", "data/a"), 'b');
  EXPECT_LT(mwFsPath_Compare("a/x", "a\\y"), 0);
}

TEST(MwFsPath, CopyAndJoinConvertSeparatorsAndRespectTheBuffer) {
  char buffer[16];
  EXPECT_EQ(mwFsPath_Copy(buffer, sizeof buffer, "a/b/c"), 1);
  EXPECT_STREQ(buffer, "a\\b\\c");
  EXPECT_EQ(mwFsPath_Copy(buffer, 5, "a/b/c"), 0);  // 6 bytes with the terminator
  EXPECT_STREQ(buffer, "");

  struct Case {
    const char* directory;
    const char* name;
    size_t size;
    const char* joined;
  };
  const Case cases[] = {
      {"data", "file.bin", 32, "data\\file.bin"},
      {"data/", "/file.bin", 32, "data\\file.bin"},
      {"data\\", "\\\\file.bin", 32, "data\\file.bin"},
      {"", "/file.bin", 32, "\\file.bin"},  // an empty directory keeps the name as it is
      {"data", "file.bin", 7, "data\\"},    // the name does not fit
      {"data", "x", 5, "data"},             // no room for the separator
      {"long/directory/name", "x", 8, ""},  // the directory does not fit
  };
  for (const Case& k : cases) {
    char out[32] = "garbage";
    mwFsPath_Join(out, k.size, k.directory, k.name);
    EXPECT_STREQ(out, k.joined) << k.directory << " + " << k.name << " in " << k.size;
  }
  EXPECT_EQ(mwFsPath_ToNative(buffer, sizeof buffer, "a\\b/c"), 1);
  EXPECT_STREQ(buffer, "a/b/c");
}

TEST(MwFsCheap, AllocatesAlignedBlocksAndFreesOnlyTheLast) {
  alignas(8) unsigned char memory[1024];
  ErrorCapture errors;
  MwCheap* heap = CHeapCreate(memory + 1, sizeof memory - 1);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(heap) % 8, 0u);
  void* a = CHeapAlloc(heap, 100, 32);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 32, 0u);
  void* b = CHeapAlloc(heap, 10, 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 3, 0u);
  EXPECT_GE(static_cast<unsigned char*>(b), static_cast<unsigned char*>(a) + 100);
  EXPECT_EQ(CHeapContains(heap, a), a);
  EXPECT_EQ(CHeapContains(heap, memory + sizeof memory), nullptr);

  EXPECT_EQ(CHeapFree(heap, a), -1);
  EXPECT_TRUE(errors.Has("E2008072121:Cheap::Must be last memory block."));
  EXPECT_EQ(CHeapFree(heap, memory + 500), -1);
  EXPECT_TRUE(errors.Has("E2008072120:CHeap::Cannot found the appropriate memory block."));
  EXPECT_EQ(CHeapFree(heap, b), 0);
  EXPECT_EQ(CHeapAlloc(heap, 10, 3), b);  // the same place again

  // Blocks never reach past the buffer.
  EXPECT_EQ(CHeapAlloc(heap, sizeof memory, 1), nullptr);
  EXPECT_EQ(CHeapAlloc(heap, SIZE_MAX - 16, 1), nullptr);
  void* rest = nullptr;
  for (size_t size = 1024; size > 0 && rest == nullptr; --size) rest = CHeapAlloc(heap, size, 1);
  ASSERT_NE(rest, nullptr);
  EXPECT_LT(static_cast<unsigned char*>(rest), memory + sizeof memory);
  EXPECT_EQ(CHeapAlloc(heap, 1, 1), nullptr);

  errors.Clear();
  EXPECT_EQ(CHeapCreate(nullptr, 64), nullptr);
  EXPECT_TRUE(errors.Has("W2008072100:CHeap::Pointer is NULL."));
  EXPECT_EQ(CHeapCreate(memory, sizeof(MwCheap)), nullptr);
  EXPECT_TRUE(errors.Has("E2008072101:CHeap::Not enough memory for Create."));
  errors.Clear();
  EXPECT_EQ(CHeapCreateWithReport(memory, sizeof(MwCheap), MWFS_CHEAP_REPORT_WARNING), nullptr);
  EXPECT_TRUE(errors.Has("W2008072101:CHeap::Not enough memory for Create."));
  EXPECT_EQ(CHeapCreateWithReport(memory, 4, MWFS_CHEAP_REPORT_NONE), nullptr);
  EXPECT_EQ(errors.Messages().size(), 1u);
  EXPECT_EQ(CHeapAlloc(nullptr, 1, 1), nullptr);
  EXPECT_TRUE(errors.Has("E2008072110:CHeapAlloc::MwCheap object is NULL."));
  EXPECT_EQ(CHeapFree(nullptr, memory), -1);
  EXPECT_TRUE(errors.Has("E2009010911:CHeapFree::MwCheap object is NULL."));
}

}  // namespace
