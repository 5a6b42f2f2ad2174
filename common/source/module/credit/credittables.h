#pragma once
// The two tables of the staff roll, read whole and checked against their
// size:
// - "data/resident/CreditList.cdb" (little-endian): a word, a record
//   count, then 32-byte records: an unused 16-bit word, the lowest program
//   version that shows the record, the line type, the mode, a signed
//   value, the record id, the language mask and three indexes of texts in
//   the "CreditList" text table.
// - "data/resident/CreditBgmList.cdb" (little-endian): a record count,
//   then records of a 32-bit id, a 16-bit value, an 8-bit kind, the play
//   time and the pause in seconds (32-bit), an 8-bit path length and the
//   path. Records of kind 0 are left out.
// A count larger than the data holds is cut to the records present.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Credit {

inline constexpr const char* kCreditListPath = "data/resident/CreditList.cdb";
inline constexpr const char* kCreditBgmListPath = "data/resident/CreditBgmList.cdb";

// Line types.
enum LineType : uint16_t {
  kLineName = 1,
  kLineCast = 2,
  kLinePicture = 3,
  kLineLogo = 4,
  kLineGap = 5,
  kLineStop = 6,
};
// Modes.
enum LineMode : uint16_t {
  kModeBlank = 1,
  kModeStopHere = 2,
  kModeToggle = 3,
  kModeStopIfNoTime = 4,
  kModeIgnored = 5,
  kModeBackground = 6,
};

struct CreditRecord {
  uint16_t unused = 0;
  uint16_t version = 0;
  uint16_t type = 0;
  uint16_t mode = 0;
  int32_t value = 0;
  uint32_t id = 0;
  uint32_t languageMask = 0;
  uint32_t texts[3] = {};
};
inline constexpr size_t kCreditRecordSize = 32;

struct CreditBgmRecord {
  uint32_t id = 0;
  uint16_t value = 0;
  uint8_t kind = 0;
  uint32_t playSeconds = 0;   // 0: until the track ends
  uint32_t pauseSeconds = 0;  // after the track
  std::string path;
};

// Null when the data cannot hold the header.
std::optional<std::vector<CreditRecord>> ParseCreditList(const uint8_t* data, size_t size);
// Null when the data cannot hold the count; a record cut short ends the
// list.
std::optional<std::vector<CreditBgmRecord>> ParseCreditBgmList(const uint8_t* data, size_t size);

// Reads a whole file through the file layer; false when it cannot be read.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes);

}  // namespace Credit
