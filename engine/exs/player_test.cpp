#include "engine/exs/player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/exs/exswriter.h"
#include "engine/exs/ssasprite.h"

namespace Exs {
namespace {

constexpr int kFps = 10;

Key FloatKey(int16_t frame, float value) {
  Key key;
  key.frame = frame;
  key.value = value;
  key.curve = static_cast<uint8_t>(Curve::Linear);
  return key;
}

// Animation 0 (id 5): 3 seconds; the sprite's x follows the frame number
// and it shows from frame 0. Animation 1 (id 9): 1 second. Part 1 is a
// locator with a cell, part 2 a sprite that only shows in variant 2.
std::vector<uint8_t> Block() {
  FileDescription f;
  f.cells = {{"cell", 0, 0, {{0, 0, 8, 8, 0, 0}}}};
  f.parts = {{"sprite", 0, -1, PartKind::Sprite},
             {"locator", 1, -1, PartKind::Null},
             {"variant", 2, -1, PartKind::Sprite}};
  Key cell;
  cell.valueType = ValueType::CellRef;
  cell.cell = 0;
  cell.region = 0;
  const TrackDescription shown{13, {FloatKey(0, 0)}};
  const TrackDescription cellTrack{0, {cell}};
  f.animations = {
      {kFps,
       30,
       5,
       {{0, -1, {shown, cellTrack, {1, {FloatKey(0, 0), FloatKey(29, 29)}}}},
        {1, -1, {shown, cellTrack}},
        {2, 2, {shown, cellTrack}}}},
      {kFps, 10, 9, {{0, -1, {shown}}}},
  };
  return Encode(f);
}

std::vector<const PartState*> g_drawn;
void Record(PartState* state, DrawParams*, int32_t) { g_drawn.push_back(state); }

class ExsPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(player_.SetData(block_.data(), block_.size()), kLoaded);
    player_.drawCallback = &Record;
    player_.SetCellTexture(0, reinterpret_cast<dav::Texture*>(&texture_));
    g_drawn.clear();
  }
  // The x of the sprite after an update (the frame that update showed).
  float Step(float step) {
    player_.Update(step);
    return player_.GetAnimationSet()->GetPartStates(player_.currentAnimation)[0].position[0];
  }

  std::vector<uint8_t> block_ = Block();
  Player player_;
  int texture_ = 0;
};

TEST_F(ExsPlayerTest, PlaysToTheEndAndStopsOrLoopsToZero) {
  EXPECT_EQ(player_.drawCallback, &Record);
  player_.SetAnimation(0);
  EXPECT_FLOAT_EQ(Step(1.5f), 0.0f) << "the first update shows time 0";
  EXPECT_FLOAT_EQ(Step(1.5f), 15.0f);
  EXPECT_FLOAT_EQ(Step(0.5f), 29.0f) << "time 3.0: the last frame";
  EXPECT_EQ(player_.time, 3.5f);
  player_.Update(1.0f);
  EXPECT_FALSE(player_.playing);
  EXPECT_EQ(player_.time, 3.5f) << "the end leaves the time";
  player_.Draw();
  EXPECT_TRUE(g_drawn.empty());

  player_.loop = 1;
  player_.SetAnimation(0);
  EXPECT_FLOAT_EQ(Step(0.25f), 0.0f) << "wraps to exactly 0 and shows it";
  EXPECT_EQ(player_.time, 0.25f);
  EXPECT_TRUE(player_.playing);
}

TEST_F(ExsPlayerTest, DrawHandsOverVisibleTexturedSprites) {
  player_.Draw();
  EXPECT_TRUE(g_drawn.empty()) << "nothing playing";
  player_.SetAnimation(0);
  player_.Draw();
  EXPECT_TRUE(g_drawn.empty()) << "nothing evaluated yet";
  player_.Update(0.1f);
  player_.Draw();
  const PartState* states = player_.GetAnimationSet()->GetPartStates(0);
  EXPECT_EQ(g_drawn, (std::vector<const PartState*>{&states[0]})) << "no locator, no variant 2";

  player_.SetVariant(2);
  player_.SetVariant(10);
  player_.SetVariant(-1);
  EXPECT_EQ(player_.GetVariant(), 2);
  player_.Update(0.1f);
  g_drawn.clear();
  player_.Draw();
  EXPECT_EQ(g_drawn.size(), 2u);

  player_.SetCellTexture(0, nullptr);
  player_.Update(0.1f);
  g_drawn.clear();
  player_.Draw();
  EXPECT_TRUE(g_drawn.empty()) << "no texture";

  player_.drawCallback = dav::GetSsaDrawCallback(3);
  EXPECT_EQ(player_.drawCallback, nullptr);
  player_.SetCellTexture(0, reinterpret_cast<dav::Texture*>(&texture_));
  player_.Update(0.1f);
  player_.Draw();  // no callback: nothing, no crash
}

TEST_F(ExsPlayerTest, LoopSectionsRepeatUntilLeft) {
  EXPECT_EQ(player_.AddLoopSection(1.0f, 2.0f), 0);
  player_.SetAnimation(0);
  for (int i = 0; i < 8; ++i) player_.Update(0.25f);
  int32_t id = -1;
  ASSERT_TRUE(player_.GetCurrentLoopSection(&id));
  EXPECT_EQ(id, 0);
  EXPECT_FLOAT_EQ(Step(0.25f), 20.0f) << "time 2.0 is still inside";
  EXPECT_FLOAT_EQ(Step(0.25f), 10.0f) << "past the end: back to the start";
  for (int i = 0; i < 8; ++i) player_.Update(0.25f);
  EXPECT_LE(player_.time, 2.25f);
  player_.LeaveLoopSection();
  EXPECT_FALSE(player_.GetCurrentLoopSection(nullptr));
  float x = 0;
  for (int i = 0; i < 6; ++i) x = Step(0.25f);
  EXPECT_GT(x, 20.0f) << "runs on past the section";

  // SetAnimation with the current index enables the sections again but
  // keeps the time.
  const float time = player_.time;
  player_.SetAnimation(0);
  EXPECT_EQ(player_.time, time);
  EXPECT_TRUE(player_.GetLoopSections()[0].enabled);
}

TEST_F(ExsPlayerTest, SectionsAreSortedEnabledAndNumbered) {
  EXPECT_EQ(player_.AddLoopSection(2.0f, 2.0f), -1) << "empty";
  EXPECT_EQ(player_.AddLoopSection(0.0f, 5.0f), 0);
  EXPECT_EQ(player_.AddLoopSection(1.0f, 2.0f), -1) << "inside section 0";
  EXPECT_EQ(player_.AddLoopSection(4.0f, 6.0f), 1) << "partial overlap";
  EXPECT_EQ(player_.AddLoopSection(0.5f, 2.5f), -1);
  EXPECT_EQ(player_.AddLoopSection(2.5f, 2.75f), -1);
  EXPECT_EQ(player_.AddLoopSection(0.25f, 0.5f), -1);
  player_.SetAnimation(0);
  const auto& s = player_.GetLoopSections();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].id, 1) << "latest start first";
  EXPECT_FALSE(s[0].enabled) << "ends beyond the animation";
  EXPECT_FALSE(s[1].enabled) << "ends beyond the animation";
  player_.unbounded = 1;
  player_.SetAnimation(0);
  EXPECT_TRUE(s[0].enabled && s[1].enabled) << "unbounded: every section";

  player_.ClearData();
  ASSERT_EQ(player_.SetData(block_.data(), block_.size()), kLoaded);
  EXPECT_EQ(player_.AddLoopSection(1.0f, 1.5f), 0);
  EXPECT_EQ(player_.AddLoopSection(3.0f, 4.0f), 1);
  player_.SetAnimation(0);
  player_.RemoveLastLoopSection();
  ASSERT_EQ(player_.GetLoopSections().size(), 1u);
  EXPECT_EQ(player_.GetLoopSections()[0].id, 1) << "the earliest start went";
  EXPECT_EQ(player_.AddLoopSection(0.0f, 0.5f), 0) << "its id is free again";

  // Two sections contain the time: the later start wins.
  player_.ClearData();
  player_.SetData(block_.data(), block_.size());
  player_.AddLoopSection(0.0f, 2.5f);
  player_.AddLoopSection(1.0f, 3.0f);
  player_.SetAnimation(0);
  player_.time = 1.5f;
  player_.Update(0.0f);
  int32_t id = -1;
  ASSERT_TRUE(player_.GetCurrentLoopSection(&id));
  EXPECT_EQ(id, 1);
}

TEST_F(ExsPlayerTest, UnboundedPlaybackEvaluatesOutsideTheAnimation) {
  player_.unbounded = 1;
  player_.alwaysEvaluate = 1;
  player_.SetAnimation(0);
  player_.time = -1.0f;
  EXPECT_FLOAT_EQ(Step(0.0f), 0.0f);
  EXPECT_TRUE(player_.evaluated);
  EXPECT_EQ(player_.time, -1.0f);
  player_.time = 10.0f;
  EXPECT_FLOAT_EQ(Step(0.0f), 29.0f);
  EXPECT_TRUE(player_.playing);

  player_.unbounded = 0;
  player_.alwaysEvaluate = 0;
  player_.time = -1.0f;
  player_.Update(0.5f);
  EXPECT_EQ(player_.time, 0.5f) << "clamped to 0 first";
}

TEST_F(ExsPlayerTest, AnimationsAreChosenByIndexOrIdAndBadDataLeavesAnEmptySet) {
  player_.SetAnimationById(9);
  EXPECT_EQ(player_.currentAnimation, 1);
  player_.SetAnimation(2);
  player_.SetAnimationById(77);
  EXPECT_EQ(player_.currentAnimation, 1);
  EXPECT_EQ(player_.GetAnimationCount(), 2);
  EXPECT_FLOAT_EQ(player_.GetAnimationLength(1), 1.0f);
  EXPECT_STREQ(player_.GetCellName(0), "cell");
  player_.SetPaused(1);
  player_.Update(0.5f);
  EXPECT_EQ(player_.time, 0.0f) << "paused";
  player_.Stop();
  EXPECT_EQ(player_.currentAnimation, -1);
  EXPECT_FALSE(player_.paused);

  std::vector<uint8_t> bad = block_;
  bad[0] = 0;
  EXPECT_EQ(player_.SetData(bad.data(), bad.size()), kBadMagic);
  ASSERT_NE(player_.GetAnimationSet(), nullptr);
  EXPECT_EQ(player_.GetAnimationCount(), 0);
  player_.SetAnimation(0);
  EXPECT_FALSE(player_.playing);
  player_.ClearData();
  EXPECT_EQ(player_.GetAnimationSet(), nullptr);
  EXPECT_EQ(player_.GetVariant(), -1);
  EXPECT_EQ(player_.GetAnimationCount(), 0);
}

void Put16(std::vector<uint8_t>& b, size_t at, int value) {
  b[at] = static_cast<uint8_t>(value & 0xFF);
  b[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& b, size_t at, size_t value) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A block of one part and `animations` empty animations, whose record
// offsets (from byte 28: after the header and the part's offset) the
// cases point elsewhere.
constexpr size_t kAnimationOffsets = 28;
std::vector<uint8_t> Animations(int animations) {
  FileDescription f;
  f.parts = {{"part", 0, -1, PartKind::Sprite}};
  f.animations.assign(static_cast<size_t>(animations), AnimationDescription{kFps, 1, 0, {}});
  return Encode(f);
}

// Appends an animation whose `entries` entry offsets all name one entry,
// whose `tracks` track offsets all name one track without keys; returns
// the animation's offset.
size_t AppendShared(std::vector<uint8_t>& b, int entries, int tracks) {
  const size_t animation = b.size();
  const size_t entry = animation + 8 + 4 * static_cast<size_t>(entries);
  const size_t track = entry + 8 + 4 * static_cast<size_t>(tracks);
  b.resize(track + 4, 0);
  b[animation + 1] = kFps;
  Put16(b, animation + 2, 1);
  Put16(b, animation + 4, entries);
  for (int e = 0; e < entries; ++e) Put32(b, animation + 8 + 4 * size_t(e), entry - animation);
  Put16(b, entry + 2, tracks);
  Put16(b, entry + 4, -1);
  for (int t = 0; t < tracks; ++t) Put32(b, entry + 8 + 4 * size_t(t), track - entry);
  b[track] = 1;
  return animation;
}

// Structure that changing single bytes does not make: animations sharing
// one record, animations overlapping in one run of offsets, and entries
// sharing one record of many tracks. Whatever the offsets share, the part
// states a block makes, and the tracks one evaluation walks, stay within
// what the block holds; sharing within that loads.
TEST(ExsPlayerData, SharedAndOverlappingRecordsStayWithinTheBlock) {
  struct Case {
    const char* what;
    std::vector<uint8_t> (*block)();
    int result;
  } cases[] = {
      {"four animations share one record of eight entries",
       [] {
         std::vector<uint8_t> b = Animations(4);
         const size_t shared = AppendShared(b, 8, 1);
         for (size_t a = 0; a < 4; ++a) Put32(b, kAnimationOffsets + 4 * a, shared);
         return b;
       },
       kLoaded},
      {"sixteen animations share one record of 32,767 entries",
       [] {
         std::vector<uint8_t> b = Animations(16);
         const size_t shared = AppendShared(b, 32767, 0);
         for (size_t a = 0; a < 16; ++a) Put32(b, kAnimationOffsets + 4 * a, shared);
         return b;
       },
       kDamaged},
      {"64 animations overlap in one run of 4,096 offsets",
       [] {
         // Every word of the run is 4,096: from any word on, it reads as an
         // animation of 4,096 entries, each inside the run.
         constexpr size_t kRun = 4096;
         std::vector<uint8_t> b = Animations(64);
         const size_t run = b.size();
         b.resize(run + 4 * (kRun + 2 + 64), 0);
         for (size_t w = 0; w < kRun + 2 + 64; ++w) Put32(b, run + 4 * w, kRun);
         for (size_t a = 0; a < 64; ++a) Put32(b, kAnimationOffsets + 4 * a, run + 4 * a);
         return b;
       },
       kDamaged},
      {"an animation names one entry of 16,384 tracks 16,384 times",
       [] {
         std::vector<uint8_t> b = Animations(1);
         Put32(b, kAnimationOffsets, AppendShared(b, 16384, 16384));
         return b;
       },
       kDamaged},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> block = c.block();
    Player player;
    EXPECT_EQ(player.SetData(block.data(), block.size()), c.result) << c.what;
    if (c.result != kLoaded) continue;
    player.SetAnimation(0);
    player.Update(0.0f);
    EXPECT_EQ(player.GetAnimationSet()->GetPartCount(3), 8) << c.what;
  }
}

// One animation of 32,767 parts, each under the one before: parents are
// found and draw ranks computed without walking the entries once for
// every entry (which took most of a minute here for each). Odd priorities
// draw first, each rank by priority, then id.
TEST(ExsPlayerData, AnimationsOfThousandsOfPartsLoadAndPlayPromptly) {
  constexpr int kParts = 32767;
  FileDescription f;
  AnimationDescription animation{kFps, 1, 0, {}};
  for (int i = 0; i < kParts; ++i) {
    f.parts.push_back({"p", static_cast<int16_t>(i), static_cast<int16_t>(i - 1)});
    animation.entries.push_back(
        {static_cast<int16_t>(i), -1, {{10, {FloatKey(0, i % 2 == 0 ? 1.0f : 0.0f)}}}});
  }
  f.animations = {animation};
  const std::vector<uint8_t> block = Encode(f);
  // Generous for a loaded machine; the walks per entry took 40 s each.
  constexpr auto kBound = std::chrono::seconds(10);
  Player player;
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(player.SetData(block.data(), block.size()), kLoaded);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBound) << "load";
  player.SetAnimation(0);
  start = std::chrono::steady_clock::now();
  player.Update(0.0f);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBound) << "evaluation";
  const PartState* states = player.GetAnimationSet()->GetPartStates(0);
  ASSERT_EQ(player.GetAnimationSet()->GetPartCount(0), kParts);
  EXPECT_EQ(states[0].parent, nullptr);
  for (int i = 1; i < kParts; ++i) ASSERT_EQ(states[i].parent, &states[i - 1]) << i;
  constexpr int kOdd = kParts / 2;
  for (int i = 0; i < kParts; ++i) {
    ASSERT_EQ(states[i].drawRank, i % 2 == 1 ? (i - 1) / 2 : kOdd + i / 2) << i;
  }
}

}  // namespace
}  // namespace Exs
