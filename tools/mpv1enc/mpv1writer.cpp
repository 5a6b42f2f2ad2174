#include "tools/mpv1enc/mpv1writer.h"

namespace Mpv1Enc {

void Mpv1Writer::Bits(uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    if (used_ == 8) {
      data_.push_back(0);
      used_ = 0;
    }
    if ((value >> i) & 1u) data_.back() |= static_cast<uint8_t>(0x80u >> used_);
    ++used_;
  }
}

void Mpv1Writer::Align() { used_ = 8; }

void Mpv1Writer::StartCode(uint8_t code) {
  Align();
  for (uint8_t b : {uint8_t{0}, uint8_t{0}, uint8_t{1}, code}) data_.push_back(b);
}

void Mpv1Writer::Bytes(const std::string& text) {
  Align();
  data_.insert(data_.end(), text.begin(), text.end());
}

void Mpv1Writer::SequenceHeader(const Sequence& s) {
  StartCode(0xB3);
  Bits(s.width, 12);
  Bits(s.height, 12);
  Bits(s.aspect, 4);
  Bits(s.rate, 4);
  Bits(s.bit_rate, 18);
  Bits(1, 1);
  Bits(s.vbv, 10);
  Bits(s.constrained, 1);
  Bits(s.intra != nullptr ? 1 : 0, 1);
  if (s.intra != nullptr)
    for (int i = 0; i < 64; ++i) Bits(s.intra[i], 8);
  Bits(s.non_intra != nullptr ? 1 : 0, 1);
  if (s.non_intra != nullptr)
    for (int i = 0; i < 64; ++i) Bits(s.non_intra[i], 8);
}

void Mpv1Writer::Gop(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t pictures,
                     uint32_t drop, uint32_t closed, uint32_t broken) {
  StartCode(0xB8);
  Bits(drop, 1);
  Bits(hours, 5);
  Bits(minutes, 6);
  Bits(1, 1);
  Bits(seconds, 6);
  Bits(pictures, 6);
  Bits(closed, 1);
  Bits(broken, 1);
}

void Mpv1Writer::Picture(uint32_t temporal, uint32_t type, uint32_t f_forward, uint32_t f_backward,
                         const std::vector<uint8_t>& extra) {
  StartCode(0x00);
  Bits(temporal, 10);
  Bits(type, 3);
  Bits(0xFFFF, 16);
  if (type == 2 || type == 3) {
    Bits(0, 1);
    Bits(f_forward, 3);
  }
  if (type == 3) {
    Bits(0, 1);
    Bits(f_backward, 3);
  }
  for (uint8_t b : extra) {
    Bits(1, 1);
    Bits(b, 8);
  }
  Bits(0, 1);
}

void Mpv1Writer::UserData(const std::string& text) {
  StartCode(0xB2);
  data_.insert(data_.end(), text.begin(), text.end());
}

void Mpv1Writer::SliceStart(uint8_t row) {
  StartCode(row);
  Bits(8, 5);  // quantiser_scale
  Bits(0, 1);  // no extra_bit_slice
  Bits(1, 1);  // macroblock_address_increment 1
  Bits(1, 1);  // intra
  Align();
}

void Mpv1Writer::AddressIncrement(uint32_t increment, int stuffing) {
  // Codes of increments 1..33 as (bits, length).
  static constexpr uint16_t kCodes[34][2] = {
      {0, 0},   {1, 1},   {3, 3},   {2, 3},   {3, 4},   {2, 4},   {3, 5},   {2, 5},   {7, 7},
      {6, 7},   {11, 8},  {10, 8},  {9, 8},   {8, 8},   {7, 8},   {6, 8},   {23, 10}, {22, 10},
      {21, 10}, {20, 10}, {19, 10}, {18, 10}, {35, 11}, {34, 11}, {33, 11}, {32, 11}, {31, 11},
      {30, 11}, {29, 11}, {28, 11}, {27, 11}, {26, 11}, {25, 11}, {24, 11}};
  for (int i = 0; i < stuffing; ++i) Bits(0x00F, 11);
  while (increment > 33) {
    Bits(0x008, 11);
    increment -= 33;
  }
  if (increment >= 1) Bits(kCodes[increment][0], kCodes[increment][1]);
}

void Mpv1Writer::DctEscape(uint32_t run, int32_t level) {
  Bits(1, 6);
  Bits(run, 6);
  if (level >= -127 && level <= 127) {
    Bits(static_cast<uint32_t>(level) & 0xFFu, 8);
  } else if (level < 0) {
    Bits(0x80, 8);
    Bits(static_cast<uint32_t>(level + 256), 8);
  } else {
    Bits(0x00, 8);
    Bits(static_cast<uint32_t>(level), 8);
  }
}

std::string IntraDcPrecisionKeyword(int value) {
  std::string text = "IDCPREC";
  text.append(9, ' ');
  text += std::to_string(value);
  return text;
}

}  // namespace Mpv1Enc
