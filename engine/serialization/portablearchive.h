#pragma once
// The portable binary archive of model (.pmdl) and animation (.panm)
// files: an object graph in the byte form of Boost.Serialization's
// portable binary archive, read and written by our own code.
//
// Values: every integer (and enumeration, count, bool) is one signed size
// byte S and |S| magnitude bytes, least significant first (S < 0 negates;
// 0 is the single byte 00); a float is the integer of its bit pattern; a
// raw byte is itself; a string is its length and its bytes. The header is
// the string "serialization::archive", the library version (at most 15)
// and a flags byte whose bit 6 makes the magnitudes big-endian.
//
// Objects: each class gets a class id in the order the archive first
// meets it; the first object of a class with class information brings a
// preamble (tracking flag, class version); an object of a tracked class
// has an object id, and a pointer to an object already read is just that
// id. Pointers carry a class id (-1 for null) and, for a polymorphic class
// new to the archive, the class's export name.
//
// Every malformed input raises boost::archive::archive_exception ("invalid
// signature", "unsupported version", "input stream error", "class name
// too long", "unregistered class", "array size too short", or "unknown
// derived exception" with a detail for data that cannot be right), or
// boost::archive::portable_binary_iarchive_exception ("integer cannot be
// represented"). Counts read from the file are checked against the bytes
// left before anything is reserved.

#include <boost/archive/archive_exception.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace boost::archive {

class portable_binary_iarchive_exception : public archive_exception {
 public:
  enum exception_code { incompatible_integer_size };
  explicit portable_binary_iarchive_exception(exception_code c = incompatible_integer_size)
      : archive_exception(other_exception), code_(c) {}
  const char* what() const noexcept override {
    return code_ == incompatible_integer_size ? "integer cannot be represented"
                                              : "unknown derived exception";
  }

 private:
  exception_code code_;
};

}  // namespace boost::archive

namespace dav {

// The signature every archive starts with.
inline constexpr const char* kArchiveSignature = "serialization::archive";
// The newest library version a reader accepts (and the one written).
inline constexpr int64_t kArchiveLibraryVersion = 15;
// Header flags byte: magnitudes stored most significant first.
inline constexpr uint8_t kArchiveBigEndianFlag = 0x40;

// Raises archive_exception(other_exception) with `detail`.
[[noreturn]] void ThrowBadArchiveData(const char* detail);

// Reading of single values from bytes in memory.
class PortableInput {
 public:
  // Reads the header (without `noHeader`: signature and library version;
  // always the flags byte).
  PortableInput(const uint8_t* data, size_t size, bool noHeader = false);

  // An integer of at most `limit` magnitude bytes.
  int64_t Integer(int limit);
  uint8_t Byte();
  void Raw(void* out, size_t count);
  // Length (limit 4) and bytes.
  std::string String();
  // A count of items that each take at least `minBytesPerItem` bytes in
  // the file: a count the remaining bytes cannot hold is refused.
  uint32_t Count(size_t minBytesPerItem);
  size_t Remaining() const { return size_ - position_; }
  size_t Position() const { return position_; }
  int64_t LibraryVersion() const { return libraryVersion_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool bigEndian_ = false;
  int64_t libraryVersion_ = kArchiveLibraryVersion;
};

// Writing of single values, in the fewest magnitude bytes.
class PortableOutput {
 public:
  // Writes the header with the given library version and flags byte.
  explicit PortableOutput(int64_t libraryVersion = kArchiveLibraryVersion, uint8_t flags = 0);

  void Integer(int64_t value);
  void Byte(uint8_t value) { bytes_.push_back(value); }
  void String(const std::string& text);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  bool bigEndian_ = false;
};

}  // namespace dav
