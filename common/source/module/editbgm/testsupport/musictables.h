#pragma once
// The music track table the music editor's tests read: game tracks 10, 31
// (hidden before the campaign's completion word is 1) and 287 (hidden
// without its character), parts track 12 with settings, pack track 13
// (listed once obtained) and track 14 that is not listed.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/tablebytes.h"

namespace EditBGM {

inline DatabaseTest::Image SampleMusicTracks() {
  DatabaseTest::Image t = DatabaseTest::TableHeader(Database::kMyCharaPartsList, 40 + 6 * 20);
  t.S32(20, 3).S32(24, 3).S32(28, 40).S32(32, 40).S32(36, 40);
  const struct {
    int16_t key;
    uint16_t pack;
    uint8_t flags;
  } parts[] = {{10, 0, 0}, {31, 0, 0}, {287, 0, 0}, {12, 0, 1}, {13, 1, 0}, {14, 0, 2}};
  size_t at = 40;
  for (const auto& p : parts) {
    t.U32(at + 8, std::bit_cast<uint32_t>(2.0f))
        .U16(at + 12, static_cast<uint16_t>(p.key))
        .U16(at + 14, p.pack)
        .U8(at + 18, p.flags);
    at += 20;
  }
  return t;
}

}  // namespace EditBGM
