#pragma once
// Builds MP4 files byte by byte for tests. Atoms are opened and closed like
// brackets; each atom's 32-bit big-endian size is filled in when it is
// closed. The writer remembers where every atom starts and ends so tests can
// find one afterwards and make its size lie with PutBE32.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mwtest {

class Mp4Writer {
 public:
  // Starts an atom of a four-character type; its size is written at Close.
  Mp4Writer& Open(const char* type);
  // Ends the innermost open atom.
  Mp4Writer& Close();
  // A whole atom: header and payload.
  Mp4Writer& Leaf(const char* type, const std::vector<uint8_t>& payload = {});
  // Raw payload bytes (big-endian for the integers).
  Mp4Writer& U16(uint16_t v);
  Mp4Writer& U32(uint32_t v);
  Mp4Writer& Bytes(const std::vector<uint8_t>& bytes);
  Mp4Writer& Zeros(size_t n);

  // "ftyp" with the given major brand and a few compatible brands.
  Mp4Writer& Ftyp(const char* brand = "M4A ");
  // Opens an "stsd" atom: version/flags 0 and the given entry count. Close()
  // it after the sample entries.
  Mp4Writer& OpenStsd(uint32_t entry_count = 1);
  // An "mp4a" sample entry (36 bytes plus an "esds" child unless `bare`):
  // channel count at 24, the reserved word at 30, the 16.16 rate at 32.
  Mp4Writer& Mp4a(uint16_t channels, uint16_t rate_integer, uint16_t rate_reserved = 0,
                  uint16_t rate_fraction = 0, bool bare = false);
  // The middleware's 24-byte index atom.
  Mp4Writer& Mwix(int32_t loop_start, int32_t loop_end, int32_t start_offset, int32_t num_samples);

  // Offset of the nth (from 0) atom of that type; aborts the test program
  // when there is none.
  size_t AtomOffset(const char* type, int nth = 0) const;
  // Offset just past the nth atom of that type (its start plus its size as
  // written at Close).
  size_t AtomEnd(const char* type, int nth = 0) const;
  size_t Size() const { return bytes_.size(); }
  // The bytes built so far; every atom must be closed.
  std::vector<uint8_t> Build() const;

  static void PutBE32(std::vector<uint8_t>& buf, size_t pos, uint32_t v);
  static uint32_t GetBE32(const std::vector<uint8_t>& buf, size_t pos);

 private:
  struct Atom {
    std::string type;
    size_t offset;
    size_t end;  // set at Close
  };
  std::vector<uint8_t> bytes_;
  std::vector<Atom> atoms_;
  std::vector<size_t> open_;  // indices into atoms_
};

}  // namespace mwtest
