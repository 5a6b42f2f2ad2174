// Voice codes, speaking characters and cue names from scene data become
// file names and ids only in their given forms.

#include "common/source/module/battle/scene/soundnames.h"

#include <gtest/gtest.h>

#include <string>

namespace Scene {
namespace {

TEST(SoundNamesTest, OnlyTheGivenFormsBecomeFilesOrCharacters) {
  const struct {
    std::string text;
    bool voiceCode;
    bool character;
    bool cue;
  } cases[] = {
      {"B1234", true, false, true},
      {"b0000", true, false, true},  // a random pick still names a file form
      {"B123", false, false, true},
      {"B12345", false, false, true},
      {"11234", false, false, true},
      {"B12x4", false, false, true},
      {std::string("B12\0"
                   "4",
                   5),
       false, false, false},
      {"G1300U00100", false, true, true},
      {"g1300c00100", false, true, true},
      {"G1300X00100", false, false, true},   // kind letter
      {"11300U00100", false, false, true},   // series letter
      {"G1300U0010", false, false, true},    // short
      {"G1300U001000", false, false, true},  // long
      {"se_hit-01.v2", false, false, true},
      {"", false, false, false},
      {".", false, false, false},
      {"..", false, false, false},
      {"../b1234", false, false, false},
      {"se/hit", false, false, false},
      {"se\\hit", false, false, false},
      {"c:hit", false, false, false},
      {std::string(64, 'a'), false, false, true},
      {std::string(65, 'a'), false, false, false},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> voice = VoiceFileName(c.text);
    EXPECT_EQ(voice.has_value(), c.voiceCode) << c.text;
    if (voice) {
      EXPECT_EQ(*voice, c.text + ".at9");
    }
    EXPECT_EQ(VoiceCharacter(c.text) != 0, c.character) << c.text;
    const std::optional<std::string> cue = SoundEffectFileName(c.text);
    EXPECT_EQ(cue.has_value(), c.cue) << c.text;
    if (cue) {
      EXPECT_EQ(*cue, c.text + ".hqa");
    }
  }
  // The character packs like any spec id: kind C in bits 30-31.
  EXPECT_EQ(VoiceCharacter("G1300C00100"), 2u << 30 | (1300u * 100000u + 100u));
}

}  // namespace
}  // namespace Scene
