#include "common/source/module/tmap/event/scriptbuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/source/system/save/savestream.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

std::vector<uint8_t> Written(ScriptBuffer& buffer) {
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeMap);
  buffer.Serialize(out);
  EXPECT_FALSE(out.HasOverflowed());
  return {out.GetBuffer(), out.GetBuffer() + out.GetUsed()};
}

// Reads the first `length` bytes of `block`; true when they sufficed.
bool Read(const std::vector<uint8_t>& block, size_t length, ScriptBuffer* into) {
  SaveLoad::SaveStream in;
  in.Create(SaveLoad::kSaveTypeMap);
  std::copy(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length), in.GetBuffer());
  in.SetReadableLength(length);
  in.SetReading(true);
  into->Serialize(in);
  return !in.HasOverflowed();
}

// A fresh buffer: the stage's music, no flags, the campaign's enemies.
// Hostility stays symmetric; numbers outside the model are ignored.
TEST(ScriptBufferTest, StartsAsTheCampaignStandsAndKeepsHostilitySymmetric) {
  ScriptBuffer buffer;
  for (int phase = -1; phase <= ScriptBuffer::kPhaseCount; ++phase)
    EXPECT_EQ(buffer.GetPhaseMusic(phase), ScriptBuffer::kStageMusic);
  for (int flag = -1; flag <= ScriptBuffer::kFlagCount; ++flag) EXPECT_FALSE(buffer.GetFlag(flag));
  EXPECT_TRUE(buffer.IsHostile(0, 3));
  EXPECT_TRUE(buffer.IsHostile(3, 4));
  EXPECT_TRUE(buffer.IsHostile(5, 1));
  EXPECT_FALSE(buffer.IsHostile(5, 3));
  EXPECT_FALSE(buffer.IsHostile(0, 2));
  buffer.SetHostile(3, 4, false);
  EXPECT_FALSE(buffer.IsHostile(4, 3));
  buffer.SetHostile(2, 0, true);
  EXPECT_TRUE(buffer.IsHostile(0, 2));
  buffer.SetHostile(6, 0, true);
  EXPECT_FALSE(buffer.IsHostile(0, 6));
  buffer.SetFlag(255, true);
  buffer.SetFlag(256, true);
  buffer.SetPhaseMusic(5, 9);
  EXPECT_TRUE(buffer.GetFlag(255));
  EXPECT_FALSE(buffer.GetFlag(254));
  EXPECT_EQ(buffer.GetPhaseMusic(4), ScriptBuffer::kStageMusic);
  buffer.Reset();
  EXPECT_FALSE(buffer.GetFlag(255));
  EXPECT_TRUE(buffer.IsHostile(3, 4));
}

// Everything goes through the saved block and back (colours within
// 1/255); a block cut short changes nothing; the count byte never wraps:
// the 256th mark is refused with one line.
TEST(ScriptBufferTest, TheSavedBlockRoundTripsAndItsMarkCountNeverWraps) {
  ScriptBuffer buffer;
  buffer.SetPhaseMusic(2, 31);
  buffer.SetFlag(0, true);
  buffer.SetFlag(77, true);
  buffer.SetHostile(3, 4, false);
  buffer.SetMusicFrozen(true);
  ASSERT_TRUE(buffer.AddMark({4, {1.0f, 0.5f, 0.25f, 0.8f}, 3}));
  ASSERT_TRUE(buffer.AddMark({9, {0.0f, 1.0f, 0.0f, 1.0f}, 0}));
  ASSERT_TRUE(buffer.AddMark({4, {0.1f, 0.1f, 0.1f, 0.1f}, 1}));
  buffer.RemoveMarks(4);
  ASSERT_TRUE(buffer.AddMark({4, {1.0f, 0.5f, 0.25f, 0.8f}, 3}));
  const std::vector<uint8_t> block = Written(buffer);
  ASSERT_EQ(block.size(), 20u + 32u + 6u + 1u + 1u + 2u * 9u);

  ScriptBuffer back;
  EXPECT_FALSE(Read(block, block.size() - 1, &back));
  EXPECT_FALSE(back.GetFlag(77)) << "a short block changes nothing";
  EXPECT_TRUE(back.GetMarks().empty());
  ASSERT_TRUE(Read(block, block.size(), &back));
  EXPECT_EQ(back.GetPhaseMusic(2), 31);
  EXPECT_TRUE(back.GetFlag(0));
  EXPECT_TRUE(back.GetFlag(77));
  EXPECT_FALSE(back.IsHostile(4, 3));
  EXPECT_TRUE(back.IsMusicFrozen());
  ASSERT_EQ(back.GetMarks().size(), 2u);
  EXPECT_EQ(back.GetMarks()[0].unitId, 9u);
  EXPECT_EQ(back.GetMarks()[1].unitId, 4u);
  EXPECT_EQ(back.GetMarks()[1].blink, 3);
  const float expected[4] = {1.0f, 0.5f, 0.25f, 0.8f};
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(back.GetMarks()[1].rgba[static_cast<size_t>(c)], expected[c], 1.0f / 255.0f);

  ScriptBuffer full;
  for (uint32_t unit = 0; unit < ScriptBuffer::kMaxMarks; ++unit)
    ASSERT_TRUE(full.AddMark({unit, {}, 0}));
  native::testing::LogCapture logged;
  EXPECT_FALSE(full.AddMark({999, {}, 0}));
  EXPECT_EQ(logged.Messages().size(), 1u);
  ScriptBuffer again;
  const std::vector<uint8_t> fullBlock = Written(full);
  ASSERT_TRUE(Read(fullBlock, fullBlock.size(), &again));
  EXPECT_EQ(again.GetMarks().size(), ScriptBuffer::kMaxMarks);
}

}  // namespace
}  // namespace TMap
