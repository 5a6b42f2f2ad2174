#pragma once
// The scout lines: what a character says when the player recruits it on
// the map. One table per process, read from
// "data/tmap/resident/scoutMessageId.dat" when the map starts and emptied
// when the map mode ends. Entry i's line of variant v (0 ordinary, 1 a
// warship, 2 the script's alternative line) is the string i x 10 + v of
// the string table "ScoutMessageTable".
//
// File (little-endian): 'TMSM' as the 32-bit value 0x544D534D, a 16-bit
// entry count, then per entry the key (a length byte and that many bytes:
// the character's picture id text) and three expression bytes, for the
// variants 2, 1 and 0 in that order. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>

namespace TMap::ScoutCharacterMessage {

constexpr const char* kPath = "data/tmap/resident/scoutMessageId.dat";
constexpr uint32_t kSignature = 0x544D534Du;
constexpr int32_t kVariantCount = 3;

struct Line {
  std::string text;
  int32_t messageId = 0;
  int32_t expression = 0;
};

// Empties the table and reads the image. A wrong signature prints
// "[TMapScoutCharacterMessage] 違うタイプのデータです。(FourCC = %X)" and
// leaves the table empty; an entry cut short ends the reading with a
// diagnostic, the entries before it stay. False in both cases.
bool Load(const uint8_t* image, size_t size);
void Clear();
size_t GetCount();
// The line of `key` for `variant`; without an entry, or when its text is
// missing or empty, prints "[TMapScoutCharacterMessage]
// 指定されたキャラクター(%s, %d)のスカウト台詞が見つかりません。" and gives
// an empty text (message id and expression 0 when no entry matched).
Line Find(const std::string& key, int32_t variant);

}  // namespace TMap::ScoutCharacterMessage
