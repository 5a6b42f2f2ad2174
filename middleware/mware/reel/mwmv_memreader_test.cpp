#include "middleware/mware/reel/mwmv_memreader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "middleware/mware/base/mw_heap.h"

namespace {

class MemReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mwHeap_Initialize();
    heap_ = mwHeap_Create(memory_.data(), memory_.size());
    ASSERT_NE(heap_, nullptr);
    used_at_start_ = mwHeap_GetUsedSize(heap_);
    reader_ = mwMvEasyFileReaderMem_Create(&heap_->interface);
    ASSERT_NE(reader_, nullptr);
    EXPECT_LE(mwHeap_GetUsedSize(heap_) - used_at_start_,
              mwMvEasyFileReaderMem_CalculateWorkSize());
    for (size_t i = 0; i < block_.size(); ++i) block_[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  void TearDown() override {
    reader_->Destroy();
    EXPECT_EQ(mwHeap_GetUsedSize(heap_), used_at_start_);
    mwHeap_Finalize();
  }
  std::string PathOf(const void* address, uint32_t size) {
    char path[MWMV_MFS_PATH_SIZE];
    mwmvmfs_MakePath(path, sizeof(path), address, size);
    return path;
  }

  std::vector<uint8_t> memory_ = std::vector<uint8_t>(4096);
  MwHeap* heap_ = nullptr;
  size_t used_at_start_ = 0;
  MwMvEasyFileReaderMem* reader_ = nullptr;
  std::vector<uint8_t> block_ = std::vector<uint8_t>(2048);
};

TEST_F(MemReaderTest, PathCarriesTheWholeAddressAndTheSize) {
  const auto* high = reinterpret_cast<const void*>(uintptr_t{0x7FEDCBA987654321});
  EXPECT_EQ(PathOf(high, 0x00100000), "MFS:7FEDCBA987654321.00100000");
  const void* address = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(mwmvmfs_ParsePath(PathOf(high, 1024).c_str(), &address, &size), 1);
  EXPECT_EQ(address, high);
  EXPECT_EQ(size, 1024u);
  // The 32-bit form with its 8-digit address.
  ASSERT_EQ(mwmvmfs_ParsePath("MFS:12345678.00000400", &address, &size), 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(address), 0x12345678u);
  EXPECT_EQ(size, 1024u);
  // A buffer one byte short is left as it was.
  char shortBuffer[MWMV_MFS_PATH_SIZE - 1];
  std::memset(shortBuffer, 'x', sizeof(shortBuffer));
  mwmvmfs_MakePath(shortBuffer, sizeof(shortBuffer), high, 16);
  for (char c : shortBuffer) EXPECT_EQ(c, 'x');
}

TEST_F(MemReaderTest, MalformedPathsFailTheOpen) {
  const char* const paths[] = {
      "MFS:1234abcd.00000400",          // lowercase digits
      "MFS:12345678000000400",          // no '.'
      "MFS:12345678.0000040",           // 20 characters
      "MFS:12345678.000004000",         // 22 characters
      "MFX:12345678.00000400",          // prefix
      "MFS:1234567G.00000400",          // not a digit
      "MFS:0000000012345678_00000400",  // wide form without '.'
      "",
      nullptr,
  };
  for (const char* path : paths) {
    reader_->Open(path);
    EXPECT_EQ(reader_->GetOpenStatus(), MWMV_FILE_STATUS_ERROR) << (path ? path : "(null)");
    EXPECT_EQ(reader_->GetFileSize(), -1);
  }
}

TEST_F(MemReaderTest, ReadsCopyUpToTheBlockEnd) {
  EXPECT_EQ(reader_->GetFileSize(), -1);
  EXPECT_EQ(reader_->GetOpenStatus(), MWMV_FILE_STATUS_NONE);
  reader_->Open(PathOf(block_.data(), static_cast<uint32_t>(block_.size())).c_str());
  ASSERT_EQ(reader_->GetOpenStatus(), MWMV_FILE_STATUS_COMPLETE);
  EXPECT_EQ(reader_->GetFileSize(), 2048);

  std::vector<uint8_t> out(4096, 0xEE);
  EXPECT_EQ(reader_->Seek(1000, MWMV_SEEK_SET), 1000);
  reader_->Read(out.data(), 4096);
  EXPECT_EQ(reader_->GetReadStatus(), MWMV_FILE_STATUS_COMPLETE);
  ASSERT_EQ(reader_->GetReadSize(), 1048);
  EXPECT_EQ(std::memcmp(out.data(), block_.data() + 1000, 1048), 0);
  EXPECT_EQ(out[1048], 0xEE);
  EXPECT_EQ(reader_->Seek(0, MWMV_SEEK_CUR), 2048);
  reader_->Read(out.data(), 16);
  EXPECT_EQ(reader_->GetReadSize(), 0);

  // Back from the end, and positions outside the block read nothing.
  EXPECT_EQ(reader_->Seek(-8, MWMV_SEEK_END), 2040);
  reader_->Read(out.data(), 100);
  EXPECT_EQ(reader_->GetReadSize(), 8);
  EXPECT_EQ(std::memcmp(out.data(), block_.data() + 2040, 8), 0);
  reader_->Seek(-5000, MWMV_SEEK_CUR);
  reader_->Read(out.data(), 100);
  EXPECT_EQ(reader_->GetReadSize(), 0);

  reader_->Close();
  EXPECT_EQ(reader_->GetCloseStatus(), MWMV_FILE_STATUS_COMPLETE);
  EXPECT_EQ(reader_->GetFileSize(), -1);
  reader_->Read(out.data(), 100);
  EXPECT_EQ(reader_->GetReadSize(), 0);
}

TEST(MemReaderCreate, NeedsAHeapWithRoom) {
  EXPECT_EQ(mwMvEasyFileReaderMem_Create(nullptr), nullptr);
  mwHeap_Initialize();
  std::vector<uint8_t> memory(160);
  MwHeap* heap = mwHeap_Create(memory.data(), memory.size());
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(mwMvEasyFileReaderMem_Create(&heap->interface), nullptr);
  mwHeap_Finalize();
}

}  // namespace
