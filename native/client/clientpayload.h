#pragma once
// Callback payloads: the back end hands a callback's record to the queue
// as bytes and the handler copies it back out. Records are plain,
// trivially copyable structs that never leave the process.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace native::client {

template <class T>
std::vector<uint8_t> ToPayload(const T& record) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::vector<uint8_t> bytes(sizeof(T));
  std::memcpy(bytes.data(), &record, sizeof(T));
  return bytes;
}

// False (and `record` untouched) when the payload is not one T.
template <class T>
bool FromPayload(const void* data, size_t size, T* record) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (!data || size != sizeof(T)) return false;
  std::memcpy(record, data, sizeof(T));
  return true;
}

}  // namespace native::client
