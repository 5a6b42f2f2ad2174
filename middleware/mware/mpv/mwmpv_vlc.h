#pragma once
// Variable-length code tables of the MPV decoder. Built once at library
// start; every code of the macroblock and block layers is then decoded by
// one lookup (after choosing the long or short half of a split table: a
// peek above the table's threshold indexes the short half with the peek
// shifted right by 6, any other peek indexes the long half).
#include <cstdint>

// Bytes of the most used tables when copied together into the shared area.
inline constexpr int32_t kMpvRelocatedCodeBytes = 1456;

// Macroblock type flags in the entries.
enum : uint32_t {
  kMpvMbIntra = 1,
  kMpvMbPattern = 2,
  kMpvMbBackward = 4,
  kMpvMbForward = 8,
  kMpvMbQuant = 16,
  kMpvMbTypeIncluded = 32,  // P and B increment entries that carry the type
};

// Address increment values beyond 1..33.
enum : uint32_t {
  kMpvMbaStuffing = 34,
  kMpvMbaEscape = 35,
  kMpvMbaInvalid = 36,
};

// Entry fields.
// Address increment: bits 0..3 length (up to 13 when merged with the type
// code), bits 4..9 value, bits 10..15 type flags.
constexpr uint32_t mwMpv_MbaLength(uint16_t e) { return e & 0xFu; }
constexpr uint32_t mwMpv_MbaValue(uint16_t e) { return (e >> 4) & 0x3Fu; }
constexpr uint32_t mwMpv_MbaFlags(uint16_t e) { return (e >> 10) & 0x3Fu; }

struct MpvSecondLevel {
  uintptr_t lowered;  // table address lowered by its first code value (never read there)
  int32_t shift;
};

// The table directory: read by every handle and thread, written only at
// library start.
struct MpvTables {
  const uint16_t* mba_p_long;   // 11-bit peek, threshold 127: 128 entries
  const uint16_t* mba_p_short;  // 32 entries
  const uint16_t* mba_b_long;
  const uint16_t* mba_b_short;
  const uint16_t* mba_i_long;   // 12-bit peek, threshold 255: 256 entries
  const uint16_t* mba_i_short;  // 64 entries
  const uint16_t* mbtype_p;     // 5-bit peek: low byte length, high byte flags
  const uint16_t* mbtype_b;     // 6-bit peek
  const uint16_t* cbp;          // 9-bit peek: low byte length, bits 8..13 pattern, 14..15 Cb Cr
  const uint16_t* motion_long;  // 11-bit peek: low byte signed motion code, high byte length
  const uint16_t* motion_short;
  const uint8_t* dc_luma;  // 7-bit peek: (size << 4) | length
  const uint8_t* dc_chroma;
  const uint8_t* dc_luma_ext;  // 10-bit peek, sizes up to 11
  const uint8_t* dc_chroma_ext;
  const uint32_t* dct_first;      // 7 bits after a leading 0: run, level, length with sign
  const uint16_t* dct_second[6];  // 6 to 11 leading zeros: low byte run, high byte level
  // Scan and default intra matrix, natural and in the floating-point layout.
  uint8_t zigzag[64];
  uint8_t zigzag_float[64];
  uint8_t default_intra[64];
  uint8_t default_intra_float[64];
  // Block decoder constants.
  uint32_t masks[8];
  uint8_t leading_zeros[32];
  MpvSecondLevel second_level[6];
};

// The directory (valid after mwMpv_BuildCodeTables).
const MpvTables* mwMpv_CodeTables();
// Builds every table into library storage and fills the directory; with an
// area of kMpvRelocatedCodeBytes, also relocates the most used tables there.
void mwMpv_BuildCodeTables(void* area);
void mwMpv_RelocateCodeTables(void* area);
// Points the directory back at the library storage (before an area with
// relocated tables goes away).
void mwMpv_UnrelocateCodeTables();
