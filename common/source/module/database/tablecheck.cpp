#include "common/source/module/database/tablecheck.h"

#include <cstring>

#include "common/source/module/database/lereader.h"

namespace Database::Check {
namespace {

constexpr int64_t kHeaderSize = 8;

}  // namespace

bool ArrayOf(const BlobView& blob, int64_t count, int64_t arrayOffset, size_t recordSize,
             std::string* why, const char* what) {
  if (count < 0) {
    *why = std::string(what) + " count " + std::to_string(count) + " is negative";
    return false;
  }
  const int64_t size = static_cast<int64_t>(blob.size);
  if (arrayOffset < kHeaderSize || arrayOffset > size ||
      count > (size - arrayOffset) / static_cast<int64_t>(recordSize)) {
    *why = std::string(what) + " (" + std::to_string(count) + " x " + std::to_string(recordSize) +
           " bytes at " + std::to_string(arrayOffset) + ") outside the table of " +
           std::to_string(size) + " bytes";
    return false;
  }
  return true;
}

bool Array(const BlobView& blob, size_t countAt, int64_t arrayOffset, size_t recordSize,
           int32_t* count, std::string* why, const char* what) {
  if (countAt + 4 > blob.size) {
    *why = std::string("header too short for the ") + what + " count";
    return false;
  }
  *count = ReadS32(blob.data, countAt);
  return ArrayOf(blob, *count, arrayOffset, recordSize, why, what);
}

bool RelativeList(const BlobView& blob, size_t recordAt, int64_t relative, int64_t count,
                  size_t entrySize, std::string* why, const char* what) {
  if (count == 0) return true;
  const int64_t at = static_cast<int64_t>(recordAt) + relative;
  if (count < 0 || at < 0 || at > static_cast<int64_t>(blob.size) ||
      count > (static_cast<int64_t>(blob.size) - at) / static_cast<int64_t>(entrySize)) {
    *why = std::string(what) + " of the record at " + std::to_string(recordAt) + " (" +
           std::to_string(count) + " entries at " + std::to_string(relative) +
           ") lies outside the table";
    return false;
  }
  return true;
}

bool Text(const BlobView& blob, int64_t at, std::string* why, const char* what) {
  if (at < 0 || at >= static_cast<int64_t>(blob.size) ||
      std::memchr(blob.data + at, 0, blob.size - static_cast<size_t>(at)) == nullptr) {
    *why = std::string(what) + " at " + std::to_string(at) + " does not end inside the table";
    return false;
  }
  return true;
}

}  // namespace Database::Check
