#include "engine/scenegraph/blockpool.h"

#include <algorithm>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DAV_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DAV_POOL_ASAN 1
#endif
#if defined(DAV_POOL_ASAN)
#include <sanitizer/asan_interface.h>
#define DAV_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define DAV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define DAV_POISON(p, n) ((void)(p), (void)(n))
#define DAV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace dav {
namespace {

size_t RoundBlockSize(size_t size) {
  constexpr size_t kAlign = alignof(std::max_align_t);
  size = std::max(size, sizeof(void*));
  return (size + kAlign - 1) / kAlign * kAlign;
}

}  // namespace

BlockPool::BlockPool(size_t blockSize, size_t refillBlocks)
    : blockSize_(RoundBlockSize(blockSize)), refillBlocks_(std::max<size_t>(refillBlocks, 1)) {}

BlockPool::~BlockPool() { Release(); }

void* BlockPool::Allocate() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!head_) {
    for (size_t i = 0; i < refillBlocks_; ++i) {
      auto* block = static_cast<FreeBlock*>(::operator new(blockSize_));
      block->next = head_;
      head_ = block;
      DAV_POISON(reinterpret_cast<char*>(block) + sizeof(FreeBlock),
                 blockSize_ - sizeof(FreeBlock));
    }
    freeCount_ += refillBlocks_;
    ++refills_;
  }
  FreeBlock* block = head_;
  head_ = block->next;
  --freeCount_;
  ++usedCount_;
  DAV_UNPOISON(block, blockSize_);
  return block;
}

void BlockPool::Free(void* pointer) {
  if (!pointer) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto* block = static_cast<FreeBlock*>(pointer);
  block->next = head_;
  head_ = block;
  ++freeCount_;
  --usedCount_;
  DAV_POISON(reinterpret_cast<char*>(block) + sizeof(FreeBlock), blockSize_ - sizeof(FreeBlock));
}

void BlockPool::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  while (head_) {
    FreeBlock* block = head_;
    head_ = block->next;
    DAV_UNPOISON(block, blockSize_);
    ::operator delete(block);
  }
  freeCount_ = 0;
}

size_t BlockPool::GetFreeCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return freeCount_;
}

size_t BlockPool::GetUsedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return usedCount_;
}

size_t BlockPool::GetRefillCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refills_;
}

}  // namespace dav
