#include "common/source/module/battle/lipsync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "common/source/system/sound/sound.h"
#include "engine/exs/exswriter.h"
#include "engine/exs/ssaplayerwrapper.h"

namespace Btl {
namespace {

// A face of three mouth animations (closed, half-open, open).
std::unique_ptr<dav::SsaPlayerWrapper> Face() {
  Exs::FileDescription file;
  file.cells.push_back({"mouth", 0, 0, {Exs::Region{0, 0, 4, 4, 0, 0}}});
  file.parts.push_back({"mouth", 0});
  for (int16_t id = 0; id < 3; ++id) {
    Exs::AnimationDescription animation;
    animation.id = id;
    file.animations.push_back(animation);
  }
  auto face = std::make_unique<dav::SsaPlayerWrapper>();
  EXPECT_EQ(face->SetData(Exs::Encode(file)), 0);
  return face;
}

class LipSyncTest : public ::testing::Test {
 protected:
  static constexpr int kChannel = 25;
  void TearDown() override { SetLevel(0.0f); }
  static void SetLevel(float level) { Sound::Owners()[kChannel].level.store(level); }
  // Waits past the hold between two mouth changes.
  static void PastTheHold() { std::this_thread::sleep_for(std::chrono::milliseconds(130)); }
};

TEST(LipSyncTargetTest, LevelsChooseTheMouth) {
  const struct {
    float level;
    int32_t current;
    int32_t target;
  } cases[] = {
      {0.0f, 0, 0},  {0.05f, 0, 0}, {0.055f, 0, 1}, {0.055f, 2, 0},
      {0.06f, 2, 1}, {0.2f, 0, 1},  {0.21f, 0, 2},  {0.9f, 1, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LipSyncController::TargetFrame(c.level, c.current), c.target)
        << c.level << " from " << c.current;
  }
}

// The mouth follows the channel's level, at most one change per 100 ms; a
// half-open mouth still waiting may give way to the next level.
TEST_F(LipSyncTest, TheMouthFollowsTheLevelWithAHoldBetweenChanges) {
  const auto face = Face();
  const auto other = Face();
  face->SetAnimation(2);
  LipSyncController lips;
  lips.SetPlayer(face.get());
  EXPECT_EQ(face->currentAnimation, 0) << "a new player shows the closed mouth";

  SetLevel(0.3f);
  lips.Update(kChannel);
  const auto opened = std::chrono::steady_clock::now();
  EXPECT_EQ(face->currentAnimation, 2) << "the first change needs no wait";
  SetLevel(0.1f);
  lips.Update(kChannel);
  EXPECT_EQ(lips.GetPendingFrame(), 1);
  SetLevel(0.0f);
  lips.Update(kChannel);
  EXPECT_EQ(lips.GetPendingFrame(), 0) << "a waiting half-open mouth gives way";
  if (std::chrono::steady_clock::now() - opened < std::chrono::milliseconds(90)) {
    EXPECT_EQ(face->currentAnimation, 2) << "held";
  }
  PastTheHold();
  lips.Update(kChannel);
  EXPECT_EQ(face->currentAnimation, 0);
  EXPECT_EQ(lips.GetCurrentFrame(), 0);

  // A faint sound opens a closed mouth halfway.
  SetLevel(0.055f);
  PastTheHold();
  lips.Update(kChannel);
  EXPECT_EQ(face->currentAnimation, 1);

  // Channel 0 and channels outside the pool are silent.
  SetLevel(0.5f);
  PastTheHold();
  lips.Update(0);
  EXPECT_EQ(face->currentAnimation, 0);
  PastTheHold();
  lips.Update(Sound::kChannelCount);
  EXPECT_EQ(face->currentAnimation, 0);

  // Without a player nothing moves; another player starts closed.
  lips.SetPlayer(nullptr);
  lips.Update(kChannel);
  EXPECT_EQ(face->currentAnimation, 0);
  other->SetAnimation(1);
  lips.SetPlayer(other.get());
  EXPECT_EQ(other->currentAnimation, 0);
  EXPECT_EQ(lips.GetCurrentFrame(), 0);
  PastTheHold();
  lips.Update(kChannel);
  EXPECT_EQ(other->currentAnimation, 2);
  EXPECT_EQ(face->currentAnimation, 0);
}

}  // namespace
}  // namespace Btl
