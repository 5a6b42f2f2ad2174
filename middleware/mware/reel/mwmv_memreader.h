#pragma once
// A movie held in memory, read through the movie file-reader interface.
// The block is named by a path "MFS:" + its address in hexadecimal + "." +
// its size in hexadecimal (uppercase digits, most significant first);
// opening that path makes the block the file and reads are plain copies.
// Every request completes inside its call. The block belongs to the caller
// and must outlive the reads.
//
// Addresses: the path carries the block's full 64-bit address (16 digits,
// 29 characters in all); paths with an 8-digit address (21 characters)
// are read as well. Sizes have 8 digits (blocks below 4 GiB).
#include <cstddef>
#include <cstdint>

#include "middleware/mware/base/mw_heapobject.h"
#include "middleware/mware/reel/mwmv_filereader.h"

// Bytes of a path buffer, the terminating zero included.
inline constexpr size_t MWMV_MFS_PATH_SIZE = 30;

class MwMvEasyFileReaderMem final : public MwMvFileReaderInterface, public MwHeapObject {
 public:
  MwMvEasyFileReaderMem() = default;
  void Open(const char* path) override;
  void Close() override;
  void Read(void* buffer, int64_t size) override;
  int32_t GetOpenStatus() override { return open_status_; }
  int32_t GetCloseStatus() override { return close_status_; }
  int32_t GetReadStatus() override { return read_status_; }
  int64_t GetReadSize() override { return last_read_; }
  int64_t Seek(int64_t offset, int32_t origin) override;
  int64_t GetFileSize() override { return size_; }
  void Destroy();

 private:
  const uint8_t* block_ = nullptr;
  int64_t size_ = -1;
  int64_t position_ = 0;
  int64_t last_read_ = 0;
  int32_t open_status_ = MWMV_FILE_STATUS_NONE;
  int32_t close_status_ = MWMV_FILE_STATUS_NONE;
  int32_t read_status_ = MWMV_FILE_STATUS_NONE;
};

// A reader in heap (tag "MwMvEasyFileReaderMem"), or null.
MwMvEasyFileReaderMem* mwMvEasyFileReaderMem_Create(MwHeapInterface* heap);
// Heap bytes one reader takes.
size_t mwMvEasyFileReaderMem_CalculateWorkSize();

// Writes the path of the block and its terminating zero; a buffer of fewer
// than MWMV_MFS_PATH_SIZE bytes (or a null one) is left unchanged.
void mwmvmfs_MakePath(char* buffer, size_t buffer_size, const void* address, uint32_t size);
// 1 with the block's address and size for a well-formed path, else 0 (the
// outputs unchanged).
int32_t mwmvmfs_ParsePath(const char* path, const void** address, uint32_t* size);
