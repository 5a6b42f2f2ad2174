#pragma once
// The formula tables 'CALC' ("MiscData.pkd" blob 0): fifteen small
// threshold tables. Header: 8 int32 row count of table 0 (6-byte rows from
// 124); for k = 3..16 the row count of table k at 12 + 4 (k - 3) and its
// offset at 68 + 4 (k - 3). Rows are in file order; a lookup "threshold
// >= x" takes the first row whose threshold is at least x and, when none
// qualifies, the last row.
//
// Only the lookups the game state needs so far are here: the command
// table (table 10: 8-byte rows of an int16 threshold and bytes 2..7).

#include <cstdint>

namespace Database::CalcTable {

inline constexpr int kCaptainColumn = 4;
inline constexpr int kMasterColumn = 5;
inline constexpr int kLeaderColumn = 6;

// The table-10 byte in column 2..7 for a Command value; 0 without the
// table or for another column.
uint8_t GetCommandByte(int32_t command, int column);

}  // namespace Database::CalcTable
