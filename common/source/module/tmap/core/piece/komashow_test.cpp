#include <gtest/gtest.h>

#include "common/source/module/tmap/core/piece/komaplayer.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"

namespace TMap {
namespace {

class KomaShowTest : public TMapTest::TaskRegistryFixture {
 protected:
  // A piece over no package: no image, but a unit to turn.
  KomaPlayer* MakePlayer() {
    player_ = std::make_unique<KomaPlayer>(nullptr, nullptr, true, &unit_, 0, 2, true, false);
    return player_.get();
  }
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    player_.reset();
  }

  Unit unit_;
  std::unique_ptr<KomaPlayer> player_;
};

TEST_F(KomaShowTest, TurnsChooseTheirWayAndNothingTurnsWithoutAUnitOrAChange) {
  const struct {
    uint8_t from, to;
    bool flag;
    float amplitude;  // 0: no show
  } cases[] = {{0, 1, false, 45.0f}, {1, 0, false, -45.0f}, {3, 0, true, 45.0f},
               {0, 2, true, 90.0f},  {1, 3, false, -90.0f}, {2, 2, true, 0.0f},
               {0, 3, false, -45.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.from) << "->" << int(c.to));
    KomaPlayer* player = MakePlayer();
    player->StartTurn(c.from, c.to, c.flag);
    registry_.MergeNewTasks();
    auto* show = dynamic_cast<RotationKoma*>(registry_.FindTask(TaskType::kRotationKoma));
    if (c.amplitude == 0.0f) {
      EXPECT_EQ(show, nullptr);
      EXPECT_EQ(player->poseFlags & KomaPlayer::kPoseTurning, 0);
      continue;
    }
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->GetAmplitude(), c.amplitude);
    EXPECT_NE(player->poseFlags & KomaPlayer::kPoseTurning, 0);
    registry_.DestroyTasks();
  }
  KomaPlayer preview(nullptr, nullptr, true, nullptr, 2, 5, true, false);
  preview.StartTurn(0, 1, false);
  registry_.MergeNewTasks();
  EXPECT_EQ(registry_.FindTask(TaskType::kRotationKoma), nullptr) << "a preview has no unit";
}

// The piece turns away and fades out for 0.4 s, the unit takes its new
// facing, and the piece turns back while fading in for 0.4 s more.
TEST_F(KomaShowTest, ATurnFadesOutTurnsTheUnitAndFadesBackIn) {
  KomaPlayer* player = MakePlayer();
  player->StartTurn(0, 1, false);
  registry_.MergeNewTasks();
  auto* show = dynamic_cast<RotationKoma*>(registry_.FindTask(TaskType::kRotationKoma));
  ASSERT_NE(show, nullptr);
  // Frames of 1/8 s (exact in binary, so no frame lands on 0.4 s).
  const struct {
    float angle, factor;
    uint8_t direction;
  } frames[] = {
      {0.0f, 1.0f, 0},     {14.0625f, 0.6875f, 0},  {28.125f, 0.375f, 0}, {42.1875f, 0.0625f, 0},
      {-33.75f, 0.25f, 1}, {-19.6875f, 0.5625f, 1}, {-5.625f, 0.875f, 1},
  };
  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE(i);
    RunRegistryFrame(0.125f, 0);
    EXPECT_NEAR(show->GetAngle(), frames[i].angle, 1e-3f);
    EXPECT_NEAR(show->GetFactor(), frames[i].factor, 1e-4f);
    EXPECT_EQ(unit_.direction, frames[i].direction);
    EXPECT_EQ(registry_.FindTask(TaskType::kRotationKoma), show);
  }
  RunRegistryFrame(0.125f, 0);
  EXPECT_EQ(registry_.FindTask(TaskType::kRotationKoma), nullptr) << "ended after 0.8 s";
  // The piece sees the show gone on its next frame.
  player->Update(TaskParam{&buttons_, &mouse_, 0.1f, 0});
  EXPECT_EQ(player->poseFlags & KomaPlayer::kPoseTurning, 0);
}

TEST_F(KomaShowTest, AfterImagesSpreadVanishAndReturn) {
  auto* show = new NonTargetAbilityKoma(nullptr, nullptr, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, 0.0f, 7);
  registry_.AddTask(show, Task::kPriorityLast);
  RunRegistryFrame(0.1f, 0);
  EXPECT_EQ(show->GetCopies(), 5);
  float time = 0.0f;
  int frames = 0;
  float lastAlpha = 2.0f;
  // Spreading: alpha falls and the spread grows to 16 over 0.8333 s.
  while (show->GetCopies() == 5 && frames < 100) {
    RunRegistryFrame(0.05f, 0);
    time += 0.05f;
    ++frames;
    if (show->GetCopies() == 5) {
      EXPECT_LT(show->GetAlpha(), lastAlpha);
      EXPECT_NEAR(show->GetSpread(), time / NonTargetAbilityKoma::kSpreadSeconds * 16.0f, 1e-3f);
      lastAlpha = show->GetAlpha();
    }
  }
  EXPECT_NEAR(time, 0.85f, 1e-3f);
  EXPECT_EQ(show->GetCopies(), 1);
  // Then a gap of a sixth of a second and a fade back in of a third.
  int more = 0;
  while (registry_.IsTaskAlive(show) && more < 100) {
    RunRegistryFrame(0.05f, 0);
    ++more;
  }
  EXPECT_FALSE(registry_.IsTaskAlive(show));
  EXPECT_EQ(more, 4 + 7) << "a 0.2 s gap, then a 0.35 s fade";
}

}  // namespace
}  // namespace TMap
