#pragma once
// Writes MPEG-1 video syntax bit by bit, for test streams with what an
// encoder does not emit: D pictures, macroblock stuffing and escapes,
// coefficient escapes, the vendor keywords, cut-off and hostile headers.
#include <cstdint>
#include <string>
#include <vector>

namespace Mpv1Enc {

class Mpv1Writer {
 public:
  // Appends the low count bits of value, most significant first.
  void Bits(uint32_t value, int count);
  // Pads with 0 bits to the next byte.
  void Align();
  // 00 00 01 code, after padding to a byte.
  void StartCode(uint8_t code);
  void Bytes(const std::string& text);

  struct Sequence {
    uint32_t width = 320;
    uint32_t height = 240;
    uint32_t aspect = 1;
    uint32_t rate = 3;
    uint32_t bit_rate = 0x3FFFF;
    uint32_t vbv = 20;
    uint32_t constrained = 0;
    const uint8_t* intra = nullptr;  // 64 values in zig-zag order, or null
    const uint8_t* non_intra = nullptr;
  };
  void SequenceHeader(const Sequence& s);
  void Gop(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t pictures, uint32_t drop = 0,
           uint32_t closed = 1, uint32_t broken = 0);
  // Picture header; forward and backward f_codes are written for P and B.
  void Picture(uint32_t temporal, uint32_t type, uint32_t f_forward = 1, uint32_t f_backward = 1,
               const std::vector<uint8_t>& extra = {});
  void UserData(const std::string& text);
  // A first slice with no real content, so that the header loop stops.
  void SliceStart(uint8_t row = 1);
  // macroblock_address_increment (1 or more): stuffing codes first, then
  // one escape per 33, then the code of the rest.
  void AddressIncrement(uint32_t increment, int stuffing = 0);
  // A coefficient in escape form: escape code, 6-bit run, and the level in
  // 8 bits (-127..127) or 16 bits (-255..-128 and 128..255).
  void DctEscape(uint32_t run, int32_t level);

  const std::vector<uint8_t>& data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
  int used_ = 8;  // bits used in the last byte
};

// The "IDCPREC" keyword with its number 16 bytes after the keyword.
std::string IntraDcPrecisionKeyword(int value);

}  // namespace Mpv1Enc
