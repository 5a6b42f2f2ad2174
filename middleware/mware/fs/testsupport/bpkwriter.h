#pragma once
// Builds BPK archives byte by byte for tests: the header chunk with its
// @UTF header table, the files, and the TOC, ITOC and GTOC chunks (their
// tables made with the @UTF test writer). Options choose the archive's
// shape; the layout tells where every part landed so tests can corrupt an
// archive on purpose.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/utfwriter/utfwriter.h"

namespace mwfstest {

struct BpkFile {
  std::string directory;
  std::string name;
  std::vector<uint8_t> stored;  // the bytes as they lie in the archive
  uint32_t extracted_size = 0;  // 0: the stored size
  int32_t id = 0;
  std::string user;
};

// A group of the GTOC: a name under a parent group (-1: the root) and its
// members (indices of files as added).
struct BpkGroup {
  std::string name;
  int parent = -1;
  std::vector<int> members;
};

struct BpkOptions {
  bool toc = true;
  bool id_map = false;           // ITOC as an ID map into the TOC (header EID 1)
  bool id_only = false;          // no TOC: ITOC with DataL / DataH
  bool sorted = true;            // TOC rows sorted by path (header Sorted 1)
  bool file_checksums = false;   // TOC column 7 / ITOC column 3
  bool table_checksums = false;  // TocCrc, ItocCrc and GtocCrc in the header
  bool crc_table = false;        // the table checksums in a nested "CrcTable" instead
  uint16_t align = 32;
  int32_t codec = 0;
  std::vector<BpkGroup> groups;                   // a GTOC when not empty
  std::set<std::string> omit;                     // header columns left out
  std::map<std::string, uint64_t> header_values;  // header columns given other values
  std::set<int> masked;  // chunks written masked: -1 the header, 0 TOC, 1 ITOC, 2 GTOC
};

struct BpkLayout {
  size_t header_table_size = 0;
  size_t content_offset = 0;
  size_t toc_offset = 0, toc_size = 0;
  size_t itoc_offset = 0, itoc_size = 0;
  size_t gtoc_offset = 0, gtoc_size = 0;
  std::vector<size_t> file_offsets;  // where each file (as added) starts in the archive
  std::vector<int> toc_row;          // the TOC row of each file (as added), -1 none
  mwtest::UtfLayout toc;             // offsets within the TOC table (add toc_offset + 16)
  uint32_t toc_crc = 0, itoc_crc = 0, gtoc_crc = 0;
};

class BpkWriter {
 public:
  explicit BpkWriter(BpkOptions options = {}) : options_(std::move(options)) {}
  // Adds a file; returns its index.
  int Add(BpkFile file);
  std::vector<uint8_t> Build(BpkLayout* layout = nullptr) const;

 private:
  BpkOptions options_;
  std::vector<BpkFile> files_;
};

// The checksum a loader tests a file's stored bytes against: h starts at the
// byte count, h = b + h * 769 for each byte, then ~h (or ~1 for h = 0).
uint32_t FileChecksum(const std::vector<uint8_t>& bytes);
// The checksum of a table of contents (seed 0xDEADBEEF, 0xBEEFDEAD or
// 0x00BEEF00 for the TOC, ITOC, GTOC).
uint32_t TableChecksum(uint32_t seed, const uint8_t* bytes, size_t size);

std::vector<uint8_t> Bytes(const std::string& s);

}  // namespace mwfstest
