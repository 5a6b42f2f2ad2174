#pragma once
// The front-to-back cursor the map's binary data files are read through
// (the stage file, the resident lists, the stage conditions and the other
// lists built like them), and the check for names that such files give
// and the program turns into paths or entry names.
//
// Encoding: integers are little-endian and exactly 1, 2 or 4 bytes wide,
// with no alignment between fields; a text is a length byte n (0..255)
// followed by n bytes without a terminator; a four-letter magic is a
// 32-bit integer whose most significant byte is the first letter ('TMSI'
// is the value 0x544D5349, stored as the bytes "ISMT").
//
// The reader carries its buffer's size and never reads past it: a read
// that does not fit yields 0 or the empty text, leaves the cursor where it
// was and marks the reader overrun, so a parser reads a truncated file as
// zeros and asks IsOverrun once it has read a record to say that the file
// was cut short. A reader over a null buffer (a file that did not load) is
// valid and reads as an empty file: its magic is 0. Main thread or any one
// thread; a reader is not shared.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/source/module/tmap/compatibleversion.h"

namespace TMap {

class DataReader {
 public:
  // Called with the buffer's start when the reader is destroyed.
  using ReleaseFunction = void (*)(const uint8_t* base);

  // Reads `size` bytes at `buffer` (null: nothing to read). `release`, when
  // set, is called with `buffer` by the destructor; with `swap` 16- and
  // 32-bit values are byte-swapped after loading (big-endian data).
  DataReader(const uint8_t* buffer, size_t size, ReleaseFunction release = nullptr,
             bool swap = false);
  ~DataReader();
  DataReader(const DataReader&) = delete;
  DataReader& operator=(const DataReader&) = delete;

  uint8_t ReadU8();
  uint16_t ReadU16();
  uint32_t ReadU32();
  // `length` bytes as a text; the empty text when they do not fit.
  std::string ReadString(size_t length);
  // A length byte and that many bytes.
  std::string ReadText() { return ReadString(ReadU8()); }
  // Moves the cursor `count` bytes on; false (and overrun) when they do
  // not fit.
  bool Skip(size_t count);

  // A read did not fit since the reader was made.
  bool IsOverrun() const { return overrun_; }
  // Bytes read so far and bytes left.
  size_t GetOffset() const { return static_cast<size_t>(cursor_ - base_); }
  size_t GetRemaining() const { return static_cast<size_t>(end_ - cursor_); }
  const uint8_t* GetBase() const { return base_; }
  size_t GetSize() const { return static_cast<size_t>(end_ - base_); }

 private:
  // The next `count` bytes, advancing past them; null (overrun, cursor
  // kept) when they do not fit.
  const uint8_t* Take(size_t count);

  const uint8_t* base_;
  const uint8_t* cursor_;
  const uint8_t* end_;
  ReleaseFunction release_;
  bool swap_;
  bool overrun_ = false;
};

// The four letters of a magic as the 32-bit value the files store
// ('TMSI' -> 0x544D5349).
constexpr uint32_t MakeMagic(const char (&letters)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(letters[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(letters[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(letters[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(letters[3]));
}

// True for a name read from a data file that may become a file name, an
// entry name or a part of a path: not empty, no '/', '\\', ':' or NUL, and
// not "." or "..". Readers refuse (and report) every other name, so a
// damaged or hostile file cannot name anything outside the folder the
// program puts the name in.
bool IsSafeDataName(std::string_view name);

}  // namespace TMap
