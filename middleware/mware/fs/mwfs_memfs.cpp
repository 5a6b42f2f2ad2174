// "MW FS Memory File System": the I/O interface over memory blocks.
//
// A memory path names an address and a size in hexadecimal. Only ranges that
// lie inside a block the program registered with mwFsMem_RegisterBlock can
// be opened, so a path (which may come from stored data) can never make the
// file system read arbitrary memory. A block stays registered while files on
// it are open.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/fs/mwfs_io.h"

namespace {

constexpr char kPrefix[] = "MWFSMEM:";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
constexpr size_t kMinimumPathLength = 13;
constexpr int kMaxHexDigits = 16;  // a full 64-bit value

struct Block {
  uintptr_t start;
  uint64_t size;
  int32_t open_files;
  bool used;
};

struct BlockRegistry {
  std::mutex mutex;
  Block blocks[MWFS_MAX_MEMORY_BLOCKS] = {};
};

BlockRegistry& Registry() {
  static BlockRegistry registry;
  return registry;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses hexadecimal digits up to the first other character. Returns the
// number of digits read (0: none) or -1 when the value needs more than 64 bits.
int ParseHex(const char* text, uint64_t* out) {
  uint64_t value = 0;
  int digits = 0;
  int significant = 0;
  for (; HexDigit(text[digits]) >= 0; ++digits) {
    const int d = HexDigit(text[digits]);
    if (significant > 0 || d != 0) ++significant;
    if (significant > kMaxHexDigits) return -1;
    value = (value << 4) | static_cast<uint64_t>(d);
  }
  *out = value;
  return digits;
}

// Index of the registered block that holds [address, address + size), or -1.
// Under the registry lock.
int FindBlock(const BlockRegistry& registry, uint64_t address, uint64_t size) {
  for (int i = 0; i < MWFS_MAX_MEMORY_BLOCKS; ++i) {
    const Block& b = registry.blocks[i];
    if (!b.used || address < b.start) continue;
    const uint64_t offset = address - b.start;
    if (offset < b.size && size <= b.size - offset) return i;
  }
  return -1;
}

MwFsMemoryFile* Record(MwFsIoHandle handle) { return static_cast<MwFsMemoryFile*>(handle); }

int32_t MemoryExists(const char* path, int32_t* out_flag) {
  (void)path;
  if (out_flag != nullptr) *out_flag = 1;
  return MW_RESULT_OK;
}

int32_t MemoryOpen(const char* path, int32_t mode, int32_t access, MwFsIoHandle* out) {
  (void)mode;
  (void)access;
  if (path == nullptr || out == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010111501", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out = nullptr;
  // The prefix and one character of any value, then the address.
  const size_t length = strlen(path);
  uint64_t address = 0;
  const int address_digits =
      length > kPrefixLength + 1 ? ParseHex(path + kPrefixLength + 1, &address) : 0;
  if (address_digits < 0 || address == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010111522:Invalid memory address.");
    return MW_RESULT_NG;
  }
  // One separator character of any value, then the size.
  const char* size_text = path + kPrefixLength + 1 + address_digits;
  uint64_t size = 0;
  const int size_digits = size_text[0] != '\0' ? ParseHex(size_text + 1, &size) : 0;
  if (size_digits <= 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010111523:Invalid memory size.");
    return MW_RESULT_NG;
  }
  BlockRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const int block = FindBlock(registry, address, size);
  if (block < 0 || size > static_cast<uint64_t>(INT64_MAX)) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010111522:Invalid memory address.");
    return MW_RESULT_NG;
  }
  int32_t record_size = -1;
  MwFsMemoryFile* file = static_cast<MwFsMemoryFile*>(mwFsIo_AllocateRecord(&record_size));
  if (file == nullptr || record_size < static_cast<int32_t>(sizeof(MwFsMemoryFile))) {
    mwFsIo_FreeRecord(file);
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010111502:Can not allocate file handle. (Increase max_files of MwFsConfig.)");
    return MW_RESULT_NG;
  }
  file->address = address;
  file->size = static_cast<int64_t>(size);
  file->last_read = 0;
  file->block = block;
  ++registry.blocks[block].open_files;
  *out = file;
  return MW_RESULT_OK;
}

int32_t MemoryClose(MwFsIoHandle handle) {
  MwFsMemoryFile* file = Record(handle);
  if (file == nullptr) return MW_RESULT_INVALID_PARAMETER;
  {
    BlockRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (file->block >= 0 && file->block < MWFS_MAX_MEMORY_BLOCKS)
      --registry.blocks[file->block].open_files;
  }
  mwFsIo_FreeRecord(file);
  return MW_RESULT_OK;
}

int32_t MemoryGetSize(MwFsIoHandle handle, int64_t* out_size) {
  if (handle == nullptr || out_size == nullptr) return MW_RESULT_INVALID_PARAMETER;
  *out_size = Record(handle)->size;
  return MW_RESULT_OK;
}

int32_t MemoryRead(MwFsIoHandle handle, int64_t offset, int64_t size, void* buffer,
                   int64_t buffer_size) {
  MwFsMemoryFile* file = Record(handle);
  if (file == nullptr) return MW_RESULT_INVALID_PARAMETER;
  if (offset < 0) {
    file->last_read = -1;
    return MW_RESULT_NG;
  }
  int64_t count = size < buffer_size ? size : buffer_size;
  if (count > file->size - offset) count = file->size - offset;
  if (count > 0) {
    memcpy(buffer, reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(file->address)) + offset,
           static_cast<size_t>(count));
  }
  file->last_read = count > 0 ? count : 0;
  return MW_RESULT_OK;
}

int32_t MemoryIsReadComplete(MwFsIoHandle handle, int32_t* out_flag) {
  (void)handle;
  if (out_flag != nullptr) *out_flag = 1;
  return MW_RESULT_OK;
}

int32_t MemoryGetReadSize(MwFsIoHandle handle, int64_t* out_size) {
  if (handle == nullptr || out_size == nullptr) return MW_RESULT_INVALID_PARAMETER;
  *out_size = Record(handle)->last_read;
  return MW_RESULT_OK;
}

constexpr MwFsIoInterface kMemory = {
    MemoryExists, nullptr,           nullptr,    MemoryOpen,
    MemoryClose,  MemoryGetSize,     MemoryRead, MemoryIsReadComplete,
    nullptr,      MemoryGetReadSize, nullptr,    nullptr,
    nullptr,      nullptr,           nullptr,    nullptr,
    nullptr,      nullptr,
};

}  // namespace

const MwFsIoInterface* mwFsIo_GetMemoryInterface() { return &kMemory; }

int32_t mwFsMem_RegisterBlock(const void* address, size_t size) {
  if (address == nullptr || size == 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024120101", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(address);
  if (size - 1 > UINTPTR_MAX - start) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024120101", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  BlockRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  Block* free_block = nullptr;
  for (Block& b : registry.blocks) {
    if (!b.used) {
      if (free_block == nullptr) free_block = &b;
      continue;
    }
    const bool overlaps = start <= b.start + (b.size - 1) && b.start <= start + (size - 1);
    if (overlaps) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024120102:Memory block overlaps a registered block.");
      return MW_RESULT_NG;
    }
  }
  if (free_block == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024120103:No more memory block can be registered.");
    return MW_RESULT_NG;
  }
  *free_block = Block{start, static_cast<uint64_t>(size), 0, true};
  return MW_RESULT_OK;
}

int32_t mwFsMem_UnregisterBlock(const void* address) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(address);
  BlockRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (Block& b : registry.blocks) {
    if (!b.used || b.start != start) continue;
    if (b.open_files > 0) {
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2024120104:Memory block is still open. (files = %d)",
                         static_cast<uintptr_t>(b.open_files));
      return MW_RESULT_NG;
    }
    b = Block{};
    return MW_RESULT_OK;
  }
  mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024120105:Memory block is not registered.");
  return MW_RESULT_NG;
}

int32_t mwFsMem_MakePath(char* buffer, size_t buffer_size, const void* address, uint64_t size) {
  const int n = snprintf(buffer, buffer_size, "%s/%llx/%llx", kPrefix,
                         static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)),
                         static_cast<unsigned long long>(size));
  if (n < 0 || static_cast<size_t>(n) >= buffer_size) {
    if (buffer != nullptr && buffer_size > 0) buffer[0] = '\0';
    return -1;
  }
  return n;
}

int32_t mwFsMem_IsMemoryPath(const char* path) {
  return path != nullptr && strnlen(path, kMinimumPathLength) >= kMinimumPathLength &&
                 strncmp(path, kPrefix, kPrefixLength) == 0
             ? 1
             : 0;
}
