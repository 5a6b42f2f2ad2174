// Lookup tables for the variable-length codes of MPEG-1 video. Each table is
// filled by rule from the code list of the standard's table: a window value
// that begins with a code gets that code's entry.
#include "middleware/mware/mpv/mwmpv_vlc.h"

#include <cstring>

#include "middleware/mware/mpv/mwmpv_idct.h"

namespace {

// A code as its bits ("0011") and the value it stands for.
struct VlcCodeText {
  const char* bits;
  int32_t value;
  int32_t extra;  // second value where the table needs one (level, flags)
};

constexpr VlcCodeText kVlcAddressIncrement[] = {
    {"1", 1, 0},
    {"011", 2, 0},
    {"010", 3, 0},
    {"0011", 4, 0},
    {"0010", 5, 0},
    {"00011", 6, 0},
    {"00010", 7, 0},
    {"0000111", 8, 0},
    {"0000110", 9, 0},
    {"00001011", 10, 0},
    {"00001010", 11, 0},
    {"00001001", 12, 0},
    {"00001000", 13, 0},
    {"00000111", 14, 0},
    {"00000110", 15, 0},
    {"0000010111", 16, 0},
    {"0000010110", 17, 0},
    {"0000010101", 18, 0},
    {"0000010100", 19, 0},
    {"0000010011", 20, 0},
    {"0000010010", 21, 0},
    {"00000100011", 22, 0},
    {"00000100010", 23, 0},
    {"00000100001", 24, 0},
    {"00000100000", 25, 0},
    {"00000011111", 26, 0},
    {"00000011110", 27, 0},
    {"00000011101", 28, 0},
    {"00000011100", 29, 0},
    {"00000011011", 30, 0},
    {"00000011010", 31, 0},
    {"00000011001", 32, 0},
    {"00000011000", 33, 0},
    {"00000001111", 34, 0},  // stuffing
    {"00000001000", 35, 0},  // escape
};

// Macroblock types: code and flags (intra 1, pattern 2, backward 4,
// forward 8, quant 16).
constexpr VlcCodeText kVlcTypeI[] = {{"1", 0x01, 0}, {"01", 0x11, 0}};
constexpr VlcCodeText kVlcTypeP[] = {{"1", 0x0A, 0},     {"01", 0x02, 0},    {"001", 0x08, 0},
                                     {"00011", 0x01, 0}, {"00010", 0x1A, 0}, {"00001", 0x12, 0},
                                     {"000001", 0x11, 0}};
constexpr VlcCodeText kVlcTypeB[] = {{"10", 0x0C, 0},     {"11", 0x0E, 0},    {"010", 0x04, 0},
                                     {"011", 0x06, 0},    {"0010", 0x08, 0},  {"0011", 0x0A, 0},
                                     {"00011", 0x01, 0},  {"00010", 0x1E, 0}, {"000011", 0x1A, 0},
                                     {"000010", 0x16, 0}, {"000001", 0x11, 0}};

constexpr VlcCodeText kVlcCodedBlockPattern[] = {
    {"111", 60, 0},       {"1101", 4, 0},       {"1100", 8, 0},       {"1011", 16, 0},
    {"1010", 32, 0},      {"10011", 12, 0},     {"10010", 48, 0},     {"10001", 20, 0},
    {"10000", 40, 0},     {"01111", 28, 0},     {"01110", 44, 0},     {"01101", 52, 0},
    {"01100", 56, 0},     {"01011", 1, 0},      {"01010", 61, 0},     {"01001", 2, 0},
    {"01000", 62, 0},     {"001111", 24, 0},    {"001110", 36, 0},    {"001101", 3, 0},
    {"001100", 63, 0},    {"0010111", 5, 0},    {"0010110", 9, 0},    {"0010101", 17, 0},
    {"0010100", 33, 0},   {"0010011", 6, 0},    {"0010010", 10, 0},   {"0010001", 18, 0},
    {"0010000", 34, 0},   {"00011111", 7, 0},   {"00011110", 11, 0},  {"00011101", 19, 0},
    {"00011100", 35, 0},  {"00011011", 13, 0},  {"00011010", 49, 0},  {"00011001", 21, 0},
    {"00011000", 41, 0},  {"00010111", 14, 0},  {"00010110", 50, 0},  {"00010101", 22, 0},
    {"00010100", 42, 0},  {"00010011", 15, 0},  {"00010010", 51, 0},  {"00010001", 23, 0},
    {"00010000", 43, 0},  {"00001111", 25, 0},  {"00001110", 37, 0},  {"00001101", 26, 0},
    {"00001100", 38, 0},  {"00001011", 29, 0},  {"00001010", 45, 0},  {"00001001", 53, 0},
    {"00001000", 57, 0},  {"00000111", 30, 0},  {"00000110", 46, 0},  {"00000101", 54, 0},
    {"00000100", 58, 0},  {"000000111", 31, 0}, {"000000110", 47, 0}, {"000000101", 55, 0},
    {"000000100", 59, 0}, {"000000011", 27, 0}, {"000000010", 39, 0}};

// Magnitudes of the motion codes; a sign bit follows all but 0.
constexpr VlcCodeText kVlcMotion[] = {
    {"1", 0, 0},           {"01", 1, 0},          {"001", 2, 0},         {"0001", 3, 0},
    {"000011", 4, 0},      {"0000101", 5, 0},     {"0000100", 6, 0},     {"0000011", 7, 0},
    {"000001011", 8, 0},   {"000001010", 9, 0},   {"000001001", 10, 0},  {"0000010001", 11, 0},
    {"0000010000", 12, 0}, {"0000001111", 13, 0}, {"0000001110", 14, 0}, {"0000001101", 15, 0},
    {"0000001100", 16, 0}};

// DC size codes: 8-bit and extended precision.
constexpr VlcCodeText kVlcDcLuma[] = {
    {"100", 0, 0},  {"00", 1, 0},    {"01", 2, 0},     {"101", 3, 0},     {"110", 4, 0},
    {"1110", 5, 0}, {"11110", 6, 0}, {"111110", 7, 0}, {"1111110", 8, 0}, {"1111111", 8, 0}};
constexpr VlcCodeText kVlcDcChroma[] = {{"00", 0, 0},     {"01", 1, 0},      {"10", 2, 0},
                                        {"110", 3, 0},    {"1110", 4, 0},    {"11110", 5, 0},
                                        {"111110", 6, 0}, {"1111110", 7, 0}, {"11111110", 8, 0}};
constexpr VlcCodeText kVlcDcLumaExt[] = {
    {"100", 0, 0},     {"00", 1, 0},       {"01", 2, 0},         {"101", 3, 0},
    {"110", 4, 0},     {"1110", 5, 0},     {"11110", 6, 0},      {"111110", 7, 0},
    {"1111110", 8, 0}, {"11111110", 9, 0}, {"111111110", 10, 0}, {"111111111", 11, 0}};
constexpr VlcCodeText kVlcDcChromaExt[] = {
    {"00", 0, 0},       {"01", 1, 0},        {"10", 2, 0},          {"110", 3, 0},
    {"1110", 4, 0},     {"11110", 5, 0},     {"111110", 6, 0},      {"1111110", 7, 0},
    {"11111110", 8, 0}, {"111111110", 9, 0}, {"1111111110", 10, 0}, {"1111111111", 11, 0}};

// DCT coefficients beginning with 0, without their sign bit: run, level.
constexpr VlcCodeText kVlcDct[] = {
    {"011", 1, 1},
    {"0100", 0, 2},
    {"0101", 2, 1},
    {"00101", 0, 3},
    {"00111", 3, 1},
    {"00110", 4, 1},
    {"000110", 1, 2},
    {"000111", 5, 1},
    {"000101", 6, 1},
    {"000100", 7, 1},
    {"0000110", 0, 4},
    {"0000100", 2, 2},
    {"0000111", 8, 1},
    {"0000101", 9, 1},
    {"00100110", 0, 5},
    {"00100001", 0, 6},
    {"00100101", 1, 3},
    {"00100100", 3, 2},
    {"00100111", 10, 1},
    {"00100011", 11, 1},
    {"00100010", 12, 1},
    {"00100000", 13, 1},
    {"0000001010", 0, 7},
    {"0000001100", 1, 4},
    {"0000001011", 2, 3},
    {"0000001111", 4, 2},
    {"0000001001", 5, 2},
    {"0000001110", 14, 1},
    {"0000001101", 15, 1},
    {"0000001000", 16, 1},
    {"000000011101", 0, 8},
    {"000000011000", 0, 9},
    {"000000010011", 0, 10},
    {"000000010000", 0, 11},
    {"000000011011", 1, 5},
    {"000000010100", 2, 4},
    {"000000011100", 3, 3},
    {"000000010010", 4, 3},
    {"000000011110", 6, 2},
    {"000000010101", 7, 2},
    {"000000010001", 8, 2},
    {"000000011111", 17, 1},
    {"000000011010", 18, 1},
    {"000000011001", 19, 1},
    {"000000010111", 20, 1},
    {"000000010110", 21, 1},
    {"0000000011010", 0, 12},
    {"0000000011001", 0, 13},
    {"0000000011000", 0, 14},
    {"0000000010111", 0, 15},
    {"0000000010110", 1, 6},
    {"0000000010101", 1, 7},
    {"0000000010100", 2, 5},
    {"0000000010011", 3, 4},
    {"0000000010010", 5, 3},
    {"0000000010001", 9, 2},
    {"0000000010000", 10, 2},
    {"0000000011111", 22, 1},
    {"0000000011110", 23, 1},
    {"0000000011101", 24, 1},
    {"0000000011100", 25, 1},
    {"0000000011011", 26, 1},
    {"00000000011111", 0, 16},
    {"00000000011110", 0, 17},
    {"00000000011101", 0, 18},
    {"00000000011100", 0, 19},
    {"00000000011011", 0, 20},
    {"00000000011010", 0, 21},
    {"00000000011001", 0, 22},
    {"00000000011000", 0, 23},
    {"00000000010111", 0, 24},
    {"00000000010110", 0, 25},
    {"00000000010101", 0, 26},
    {"00000000010100", 0, 27},
    {"00000000010011", 0, 28},
    {"00000000010010", 0, 29},
    {"00000000010001", 0, 30},
    {"00000000010000", 0, 31},
    {"000000000011000", 0, 32},
    {"000000000010111", 0, 33},
    {"000000000010110", 0, 34},
    {"000000000010101", 0, 35},
    {"000000000010100", 0, 36},
    {"000000000010011", 0, 37},
    {"000000000010010", 0, 38},
    {"000000000010001", 0, 39},
    {"000000000010000", 0, 40},
    {"000000000011111", 1, 8},
    {"000000000011110", 1, 9},
    {"000000000011101", 1, 10},
    {"000000000011100", 1, 11},
    {"000000000011011", 1, 12},
    {"000000000011010", 1, 13},
    {"000000000011001", 1, 14},
    {"0000000000010011", 1, 15},
    {"0000000000010010", 1, 16},
    {"0000000000010001", 1, 17},
    {"0000000000010000", 1, 18},
    {"0000000000010100", 6, 3},
    {"0000000000011010", 11, 2},
    {"0000000000011001", 12, 2},
    {"0000000000011000", 13, 2},
    {"0000000000010111", 14, 2},
    {"0000000000010110", 15, 2},
    {"0000000000010101", 16, 2},
    {"0000000000011111", 27, 1},
    {"0000000000011110", 28, 1},
    {"0000000000011101", 29, 1},
    {"0000000000011100", 30, 1},
    {"0000000000011011", 31, 1},
};

constexpr uint8_t kVlcZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
constexpr uint8_t kVlcDefaultIntra[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

constexpr uint32_t kVlcMasks[8] = {0x7FFFFFFF, 0x1FFF7FFF, 0x07FF1FFF, 0x01FF07FF,
                                   0x007F01FF, 0x001F007F, 0x0007001F, 0x00010003};
constexpr int32_t kVlcSecondShifts[6] = {21, 19, 18, 17, 16, 15};

struct VlcStorage {
  uint16_t mba_p_long[128], mba_p_short[32];
  uint16_t mba_b_long[128], mba_b_short[32];
  uint16_t mba_i_long[256], mba_i_short[64];
  uint16_t mbtype_p[32], mbtype_b[64];
  uint16_t cbp[512];
  uint16_t motion_long[128], motion_short[32];
  uint8_t dc_luma[128], dc_chroma[128];
  uint8_t dc_luma_ext[1024], dc_chroma_ext[1024];
  uint32_t dct_first[128];
  uint16_t dct_second6[8];
  uint16_t dct_second[5][16];  // seven to eleven leading zeros
};
VlcStorage g_vlc_storage;
MpvTables g_vlc_directory;

int32_t VlcLength(const char* bits) { return static_cast<int32_t>(std::strlen(bits)); }

uint32_t VlcBits(const char* bits) {
  uint32_t v = 0;
  for (const char* p = bits; *p != 0; ++p) v = (v << 1) | static_cast<uint32_t>(*p == '1');
  return v;
}

// The code of list that begins window (of width bits), or null.
template <size_t N>
const VlcCodeText* VlcMatch(const VlcCodeText (&list)[N], uint32_t window, int32_t width) {
  for (const VlcCodeText& code : list) {
    const int32_t length = VlcLength(code.bits);
    if (length > width) continue;
    if ((window >> (width - length)) == VlcBits(code.bits)) return &code;
  }
  return nullptr;
}

uint16_t VlcMbaEntry(uint32_t length, uint32_t value, uint32_t flags) {
  return static_cast<uint16_t>(length | (value << 4) | (flags << 10));
}

// An address increment entry of a P or B window: the increment merged with
// the type code that follows when the whole type code is in the window.
template <size_t N>
uint16_t VlcMergedEntry(const VlcCodeText (&types)[N], uint32_t window, int32_t width) {
  const VlcCodeText* inc = VlcMatch(kVlcAddressIncrement, window, width);
  if (inc == nullptr) return VlcMbaEntry(0, kMpvMbaInvalid, 0);
  const int32_t length = VlcLength(inc->bits);
  const auto value = static_cast<uint32_t>(inc->value);
  const int32_t rest = width - length;
  if (value >= kMpvMbaStuffing || rest == 0)
    return VlcMbaEntry(static_cast<uint32_t>(length), value, 0);
  const uint32_t tail = window & ((1u << rest) - 1u);
  const VlcCodeText* type = VlcMatch(types, tail, rest);
  if (type == nullptr) return VlcMbaEntry(static_cast<uint32_t>(length), value, 0);
  return VlcMbaEntry(static_cast<uint32_t>(length + VlcLength(type->bits)), value,
                     static_cast<uint32_t>(type->value) | kMpvMbTypeIncluded);
}

// An I or D window: the increment and the intra type. A type code cut off
// after a 0 bit is intra with quant; a window with 00 after the increment
// holds no type (flags 0).
uint16_t VlcIntraEntry(uint32_t window, int32_t width) {
  const VlcCodeText* inc = VlcMatch(kVlcAddressIncrement, window, width);
  if (inc == nullptr) return VlcMbaEntry(0, kMpvMbaInvalid, 0);
  const int32_t length = VlcLength(inc->bits);
  const auto value = static_cast<uint32_t>(inc->value);
  const int32_t rest = width - length;
  if (value >= kMpvMbaStuffing) return VlcMbaEntry(static_cast<uint32_t>(length), value, 0);
  const uint32_t first = (window >> (rest - 1)) & 1u;
  if (first == 1) return VlcMbaEntry(static_cast<uint32_t>(length + 1), value, 0x01);
  if (rest == 1 || ((window >> (rest - 2)) & 1u) == 1)
    return VlcMbaEntry(static_cast<uint32_t>(length + 2), value, 0x11);
  return VlcMbaEntry(static_cast<uint32_t>(length), value, 0);
}

template <size_t N>
uint16_t VlcTypeEntry(const VlcCodeText (&types)[N], uint32_t window, int32_t width) {
  const VlcCodeText* type = VlcMatch(types, window, width);
  if (type == nullptr) return 0;
  return static_cast<uint16_t>(VlcLength(type->bits) | (type->value << 8));
}

uint16_t VlcMotionEntry(uint32_t window, int32_t width) {
  const VlcCodeText* code = VlcMatch(kVlcMotion, window, width);
  if (code == nullptr) return 0x007F;
  int32_t length = VlcLength(code->bits);
  int32_t motion = code->value;
  if (motion != 0) {
    if (length + 1 > width) return 0x007F;
    const uint32_t sign = (window >> (width - length - 1)) & 1u;
    length += 1;
    if (sign != 0) motion = -motion;
  }
  return static_cast<uint16_t>(static_cast<uint8_t>(motion) | (length << 8));
}

template <size_t N>
uint8_t VlcDcEntry(const VlcCodeText (&codes)[N], uint32_t window, int32_t width) {
  const VlcCodeText* code = VlcMatch(codes, window, width);
  if (code == nullptr) return 0;
  return static_cast<uint8_t>((code->value << 4) | VlcLength(code->bits));
}

void VlcBuildDctTables(VlcStorage& s) {
  std::memset(s.dct_first, 0, sizeof(s.dct_first));
  std::memset(s.dct_second6, 0, sizeof(s.dct_second6));
  std::memset(s.dct_second, 0, sizeof(s.dct_second));
  for (const VlcCodeText& code : kVlcDct) {
    const int32_t length = VlcLength(code.bits);
    const uint32_t bits = VlcBits(code.bits);
    int32_t zeros = 0;
    while (code.bits[zeros] == '0') ++zeros;
    if (zeros < 6) {
      // The 7 bits after the leading 0.
      const int32_t used = length - 1;
      const uint32_t first = (bits & ((1u << used) - 1u)) << (7 - used);
      for (uint32_t i = 0; i < (1u << (7 - used)); ++i)
        s.dct_first[first + i] = static_cast<uint32_t>(code.value) |
                                 (static_cast<uint32_t>(code.extra) << 8) |
                                 (static_cast<uint32_t>(length + 1) << 16);
      continue;
    }
    const auto entry = static_cast<uint16_t>(code.value | (code.extra << 8));
    const uint32_t after = bits & ((1u << (length - zeros)) - 1u);  // leading 1 included
    if (zeros == 6)
      s.dct_second6[after - 8] = entry;
    else
      s.dct_second[zeros - 7][after - 16] = entry;
  }
  // The escape code 000001: run 64, level 64.
  for (uint32_t i = 0; i < 4; ++i) s.dct_first[4 + i] = 64u | (64u << 8) | (6u << 16);
}

void VlcPointDirectory(MpvTables& d, const uint16_t* second6, const uint16_t* const second[5]) {
  d.dct_second[0] = second6;
  for (int i = 0; i < 5; ++i) d.dct_second[1 + i] = second[i];
  d.second_level[0] = {reinterpret_cast<uintptr_t>(second6) - 16, kVlcSecondShifts[0]};
  for (int i = 0; i < 5; ++i)
    d.second_level[1 + i] = {reinterpret_cast<uintptr_t>(second[i]) - 32, kVlcSecondShifts[1 + i]};
}

}  // namespace

const MpvTables* mwMpv_CodeTables() { return &g_vlc_directory; }

void mwMpv_BuildCodeTables(void* area) {
  VlcStorage& s = g_vlc_storage;
  for (uint32_t i = 0; i < 128; ++i) {
    s.mba_p_long[i] = VlcMergedEntry(kVlcTypeP, i, 11);
    s.mba_b_long[i] = VlcMergedEntry(kVlcTypeB, i, 11);
    s.motion_long[i] = VlcMotionEntry(i, 11);
    s.dc_luma[i] = VlcDcEntry(kVlcDcLuma, i, 7);
    s.dc_chroma[i] = VlcDcEntry(kVlcDcChroma, i, 7);
  }
  // Seven 1 bits: chrominance size 8, its eighth bit taken as 0.
  s.dc_chroma[127] = static_cast<uint8_t>((8 << 4) | 8);
  for (uint32_t i = 0; i < 32; ++i) {
    s.mba_p_short[i] = VlcMergedEntry(kVlcTypeP, i, 5);
    s.mba_b_short[i] = VlcMergedEntry(kVlcTypeB, i, 5);
    s.motion_short[i] = VlcMotionEntry(i, 5);
    s.mbtype_p[i] = VlcTypeEntry(kVlcTypeP, i, 5);
  }
  s.mbtype_p[0] = static_cast<uint16_t>(6 | (0x11 << 8));  // 000001, one bit past the window
  for (uint32_t i = 0; i < 64; ++i) {
    s.mba_i_short[i] = VlcIntraEntry(i, 6);
    s.mbtype_b[i] = VlcTypeEntry(kVlcTypeB, i, 6);
  }
  s.mbtype_b[0] = static_cast<uint16_t>(0 | (0x1F << 8));
  for (uint32_t i = 0; i < 256; ++i) s.mba_i_long[i] = VlcIntraEntry(i, 12);
  for (uint32_t i = 0; i < 512; ++i) {
    const VlcCodeText* code = VlcMatch(kVlcCodedBlockPattern, i, 9);
    s.cbp[i] = 0;
    if (code != nullptr) {
      const auto pattern = static_cast<uint32_t>(code->value);
      s.cbp[i] = static_cast<uint16_t>(static_cast<uint32_t>(VlcLength(code->bits)) |
                                       (pattern << 8) | ((pattern & 3u) << 14));
    }
  }
  for (uint32_t i = 0; i < 1024; ++i) {
    s.dc_luma_ext[i] = VlcDcEntry(kVlcDcLumaExt, i, 10);
    s.dc_chroma_ext[i] = VlcDcEntry(kVlcDcChromaExt, i, 10);
  }
  VlcBuildDctTables(s);

  MpvTables& d = g_vlc_directory;
  mwMpv_UnrelocateCodeTables();
  for (int i = 0; i < 64; ++i) {
    d.zigzag[i] = kVlcZigzag[i];
    d.zigzag_float[i] = static_cast<uint8_t>(mwMpv_FloatPosition(kVlcZigzag[i]));
    d.default_intra[i] = kVlcDefaultIntra[i];
    d.default_intra_float[mwMpv_FloatPosition(i)] = kVlcDefaultIntra[i];
  }
  std::memcpy(d.masks, kVlcMasks, sizeof(kVlcMasks));
  for (uint32_t v = 0; v < 32; ++v) {
    uint8_t zeros = 5;
    for (int bit = 4; bit >= 0; --bit)
      if ((v >> bit) & 1u) {
        zeros = static_cast<uint8_t>(4 - bit);
        break;
      }
    d.leading_zeros[v] = zeros;
  }
  if (area != nullptr) mwMpv_RelocateCodeTables(area);
}

void mwMpv_UnrelocateCodeTables() {
  VlcStorage& s = g_vlc_storage;
  MpvTables& d = g_vlc_directory;
  d.mba_p_long = s.mba_p_long;
  d.mba_p_short = s.mba_p_short;
  d.mba_b_long = s.mba_b_long;
  d.mba_b_short = s.mba_b_short;
  d.mba_i_long = s.mba_i_long;
  d.mba_i_short = s.mba_i_short;
  d.mbtype_p = s.mbtype_p;
  d.mbtype_b = s.mbtype_b;
  d.cbp = s.cbp;
  d.motion_long = s.motion_long;
  d.motion_short = s.motion_short;
  d.dc_luma = s.dc_luma;
  d.dc_chroma = s.dc_chroma;
  d.dc_luma_ext = s.dc_luma_ext;
  d.dc_chroma_ext = s.dc_chroma_ext;
  d.dct_first = s.dct_first;
  const uint16_t* second[5] = {s.dct_second[0], s.dct_second[1], s.dct_second[2], s.dct_second[3],
                               s.dct_second[4]};
  VlcPointDirectory(d, s.dct_second6, second);
}

void mwMpv_RelocateCodeTables(void* area) {
  MpvTables& d = g_vlc_directory;
  auto* top = static_cast<uint8_t*>(area) + kMpvRelocatedCodeBytes;
  // Downwards from the end of the area, most used first.
  auto place = [&top](const void* table, size_t bytes) {
    top -= bytes;
    std::memcpy(top, table, bytes);
    return static_cast<const void*>(top);
  };
  d.dct_first = static_cast<const uint32_t*>(place(d.dct_first, 128 * 4));
  const auto* second6 = static_cast<const uint16_t*>(place(d.dct_second[0], 16));
  const uint16_t* second[5];
  for (int i = 0; i < 5; ++i)
    second[i] = static_cast<const uint16_t*>(place(d.dct_second[1 + i], 32));
  VlcPointDirectory(d, second6, second);
  d.dc_luma = static_cast<const uint8_t*>(place(d.dc_luma, 128));
  d.dc_chroma = static_cast<const uint8_t*>(place(d.dc_chroma, 128));
  d.motion_long = static_cast<const uint16_t*>(place(d.motion_long, 256));
  d.motion_short = static_cast<const uint16_t*>(place(d.motion_short, 64));
  d.mbtype_p = static_cast<const uint16_t*>(place(d.mbtype_p, 64));
  d.mbtype_b = static_cast<const uint16_t*>(place(d.mbtype_b, 128));
}
