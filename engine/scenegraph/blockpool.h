#pragma once
// A fixed-size block pool: a singly linked free list (the link is the first
// word of a free block) that grows by a refill count of blocks allocated
// one by one from the heap, all under the pool's own lock. Free blocks go
// back to the heap only through Release; blocks in use are never touched.
// Under AddressSanitizer free blocks are poisoned (but for their link
// word), so a use after free of a pooled object is still caught.

#include <cstddef>
#include <mutex>

namespace dav {

class BlockPool {
 public:
  static constexpr size_t kRefillBlocks = 1024;

  // Blocks are rounded up to the alignment of any scalar type.
  explicit BlockPool(size_t blockSize, size_t refillBlocks = kRefillBlocks);
  // Returns the free blocks to the heap.
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // A block of at least the block size; refills when the list is empty.
  void* Allocate();
  // Pushes a block from Allocate back onto the free list; null is ignored.
  void Free(void* block);
  // Returns every free block to the heap and leaves the list empty.
  void Release();

  size_t GetBlockSize() const { return blockSize_; }
  size_t GetFreeCount() const;
  // Blocks handed out by Allocate and not freed yet.
  size_t GetUsedCount() const;
  // How many refills have happened since construction.
  size_t GetRefillCount() const;

 private:
  struct FreeBlock {
    FreeBlock* next;
  };

  const size_t blockSize_;
  const size_t refillBlocks_;
  mutable std::mutex mutex_;
  FreeBlock* head_ = nullptr;
  size_t freeCount_ = 0;
  size_t usedCount_ = 0;
  size_t refills_ = 0;
};

}  // namespace dav
