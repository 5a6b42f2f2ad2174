#pragma once
// Wave bank writer: builds wave bank files ("WBK2" or "MWPK") for the
// engine's tests and sample data. A bank is a 16-byte header, a table of
// content ids (ascending), a table of count + 1 content offsets (the last
// one is the end of the file), and the contents, each starting at a
// multiple of the bank's alignment. A content runs to the next one's start
// (the end of the file for the last), so its size includes the zero padding
// before the next.
//
// Header: magic (4 bytes), version byte, offset width (2, 4 or 8), id width
// (2 or 4), a reserved byte, the content count (32-bit), the alignment
// (16-bit), a 16-bit value the engine keeps for its user. All numbers
// little-endian.
#include <cstdint>
#include <string>
#include <vector>

namespace SwbWriter {

struct Options {
  std::string magic = "WBK2";
  uint8_t offset_width = 4;
  uint8_t id_width = 2;
  uint16_t alignment = 32;
  uint16_t extra = 0;
};

struct Content {
  int32_t id = 0;
  std::vector<uint8_t> bytes;
};

// Where the parts of a built bank lie, so tests can damage one on purpose.
struct Layout {
  size_t id_table = 0;                  // first id entry
  size_t offset_table = 0;              // first offset entry
  size_t table_end = 0;                 // end of the table of contents
  std::vector<size_t> content_offsets;  // per content, in id order
};

// The contents are written in ascending id order whatever the order given.
// Offsets that do not fit the chosen width are an error of the caller
// (std::invalid_argument), as are duplicate ids and widths the header cannot name.
std::vector<uint8_t> Build(std::vector<Content> contents, const Options& options = {},
                           Layout* layout = nullptr);

// Writes bytes to path; false when the file cannot be written.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace SwbWriter
