#pragma once
// One cell of the tactical map's grid: column x and row y, signed 16 bits
// each, (-1, -1) for "no cell" where a caller says so. It travels as one
// 32-bit word, x in the low half and y in the high half.
//
// The map lies in the x-z plane of the 3-D scene: cell (x, y) spans
// x * GridSize .. (x + 1) * GridSize on the world x axis and likewise y on
// the world z axis, GridSize being the map constant (mapconstants.h).

#include <cstdint>

#include "engine/math/vector.h"

namespace TMap {

struct CellPos {
  int16_t x = 0;
  int16_t y = 0;

  static constexpr CellPos None() { return {-1, -1}; }
  static constexpr CellPos FromWord(uint32_t word) {
    return {static_cast<int16_t>(word & 0xFFFFu), static_cast<int16_t>(word >> 16)};
  }
  constexpr uint32_t ToWord() const {
    return static_cast<uint16_t>(x) | static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16;
  }

  constexpr bool operator==(const CellPos& other) const { return x == other.x && y == other.y; }
  constexpr bool operator!=(const CellPos& other) const { return !(*this == other); }
  // Component-wise, wrapping around in 16 bits.
  constexpr CellPos operator+(const CellPos& other) const {
    return {static_cast<int16_t>(static_cast<uint16_t>(x) + static_cast<uint16_t>(other.x)),
            static_cast<int16_t>(static_cast<uint16_t>(y) + static_cast<uint16_t>(other.y))};
  }
  constexpr CellPos operator-(const CellPos& other) const {
    return {static_cast<int16_t>(static_cast<uint16_t>(x) - static_cast<uint16_t>(other.x)),
            static_cast<int16_t>(static_cast<uint16_t>(y) - static_cast<uint16_t>(other.y))};
  }
  // Rows first, then columns, by the key y * 1000 + x (the order cell
  // lists are sorted in; a column of 1000 or more sorts into the next row).
  constexpr bool operator<(const CellPos& other) const {
    return y * 1000 + x < other.y * 1000 + other.x;
  }

  // (x * GridSize, 0, y * GridSize); with `centre` half a cell more on x
  // and z.
  dav::math::Vector3 ToWorld(bool centre) const;
  // The world point of ToWorld projected through the camera of the 3-D
  // default layer to a position on the screen (the design resolution, y
  // down). Without that camera, or for a point on or behind the camera's
  // plane, the world x and 0.
  dav::math::Vector2 ToScreen(bool centre) const;
};

// A world point projected through the camera of the first default 3-D
// layer to screen pixels; (x, 0) of the point without a camera or behind
// it.
dav::math::Vector2 WorldToScreen(const dav::math::Vector3& world);

}  // namespace TMap
