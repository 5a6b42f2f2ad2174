#pragma once
// Writes zip archives the way the game's packages are laid out: each entry
// a local header with its sizes and CRC-32 filled in (the reader takes them
// from there), stored or raw-deflated data, then the central directory and
// the end record. Entries carry a fixed time stamp so the output is the same
// on every run.

#include <cstdint>
#include <string>
#include <vector>

namespace LayoutSample {

class ZipWriter {
 public:
  // Appends an entry; `deflate` compresses it with raw deflate, otherwise
  // it is stored.
  void Add(const std::string& name, const std::string& bytes, bool deflate = true);
  // The archive image with every entry added so far.
  std::string Finish() const;

 private:
  struct Entry {
    std::string name;
    uint32_t crc = 0;
    uint32_t size = 0;
    uint32_t storedSize = 0;
    uint16_t method = 0;
    uint32_t offset = 0;
  };
  std::vector<Entry> entries_;
  std::string body_;
};

}  // namespace LayoutSample
