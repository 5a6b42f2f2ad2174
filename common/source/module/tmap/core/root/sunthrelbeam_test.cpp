// The energy-transfer beam on the running sample map: on one map the beam
// grows to its full length in two seconds, when the receiving effect
// starts; between the stage's two maps no beam is drawn and the stage
// switches to the sender's map, then to the receiver's; a unit off the map
// ends the transfer before any effect is made.

#include "common/source/module/tmap/effect/sunthrelbeam.h"
#include "common/source/module/tmap/mapconstants.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/testsupport/mapscreendata.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/view/background.h"
#include "tools/modelsample/sampleexs.h"

namespace TMap {
namespace {

// Knows when the watched task has ended and been reaped.
struct EndWatch final : Task::EventListener {
  bool OnTaskEnd(Task*) override { return false; }
  void OnTaskRemoved(Task*) override { removed = true; }
  bool removed = false;
};

class EnergyTransferBeamTest : public TMapTest::RunningMapTest {
 protected:
  // The map runs over a drawing device: the beam's texture is one of its
  // common textures.
  void SetUp() override {
    if (!TMapTest::OpenScreenWindow(window_, 320, 180, "energy beam"))
      GTEST_SKIP() << "no graphics device";
    // Cell positions in world units need the map constants' GridSize, as
    // the program's start-up reads them.
    ASSERT_TRUE(::LoadMapConstants());
    TMapTest::RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    // The sending and receiving effects' package, as the game's data
    // holds it.
    data_.Folder().Write(
        ModelSample::kRecoveryEffectPath,
        ModelSample::BuildSampleEffectPackage(ModelSample::kRecoveryEffectAnimations));
    ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  }
  Stage* CurrentStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  // The unit labelled `label` on map `index`; null when there is none.
  Unit* Labelled(int32_t index, const char* label) const {
    for (MapObject* object : CurrentStage()->GetMap(index)->GetObjects()) {
      if (!object->IsUnit()) continue;
      auto* unit = static_cast<Unit*>(object);
      if (unit->settings.label == label) return unit;
    }
    return nullptr;
  }
  size_t LiveEffects() const {
    size_t n = 0;
    for (const auto* list : {&Map()->GetNewTasks(), &Map()->GetLiveTasks()})
      for (const Task* task : *list)
        if (task->GetTypeId() == TaskType::kEffectPlayer && task->GetState() != Task::kEnded) ++n;
    return n;
  }
  SunthrelBeam* Start(Unit* sender, Unit* receiver) {
    auto* beam = new SunthrelBeam(sender, receiver);
    beam->SetEventListener(&watch_);
    Map()->AddTask(beam, Task::kPriorityLast);
    return beam;
  }

  void TearDown() override {
    TMapTest::RunningMapTest::TearDown();
    ResetMapConstants();
    TMapTest::CloseScreenWindow(window_);
  }

  EndWatch watch_;
  std::unique_ptr<dav::Window> window_;
};

TEST_F(EnergyTransferBeamTest, OnOneMapTheBeamReachesItsReceiverAsTheReceivingEffectStarts) {
  Unit* sender = Labelled(0, "FriendWS");
  Unit* receiver = Labelled(0, "EnemyWS");
  ASSERT_NE(sender, nullptr);
  ASSERT_NE(receiver, nullptr);
  SunthrelBeam* beam = Start(sender, receiver);
  std::vector<uint8_t> steps;
  bool checkedArrival = false;
  ASSERT_TRUE(RunUntil([&] {
    if (watch_.removed) return true;
    if (steps.empty() || steps.back() != beam->GetStep()) steps.push_back(beam->GetStep());
    const EffectPlayer* receive = beam->GetReceiveEffect();
    if (beam->GetStep() == SunthrelBeam::kGrow) {
      EXPECT_LT(beam->GetDrawnLength(), beam->GetLength());
      if (receive != nullptr) {
        EXPECT_EQ(receive->flags & EffectPlayer::kFlagVisible, 0);
      }
    }
    if (beam->GetStep() == SunthrelBeam::kReceive && !checkedArrival) {
      checkedArrival = true;
      EXPECT_TRUE(beam->IsSameMap());
      EXPECT_GT(beam->GetLength(), 0.0f);
      EXPECT_FLOAT_EQ(beam->GetDrawnLength(), beam->GetLength());
      EXPECT_TRUE(receive != nullptr && (receive->flags & EffectPlayer::kFlagVisible) != 0)
          << "the receiving effect shows";
    }
    return false;
  }));
  EXPECT_TRUE(checkedArrival);
  EXPECT_EQ(steps, (std::vector<uint8_t>{SunthrelBeam::kWaitEffects, SunthrelBeam::kGrow,
                                         SunthrelBeam::kReceive, SunthrelBeam::kFinish}));
}

TEST_F(EnergyTransferBeamTest, BetweenTwoMapsTheStageSwitchesAndNoBeamIsDrawn) {
  Unit* sender = Labelled(1, "FriendWS");
  Unit* receiver = Labelled(0, "EnemyWS");
  ASSERT_NE(sender, nullptr);
  ASSERT_NE(receiver, nullptr);
  ASSERT_EQ(CurrentStage()->GetCurrentMapIndex(), 0);
  SunthrelBeam* beam = Start(sender, receiver);
  std::vector<uint8_t> steps;
  ASSERT_TRUE(RunUntil([&] {
    if (watch_.removed) return true;
    if (steps.empty() || steps.back() != beam->GetStep()) steps.push_back(beam->GetStep());
    EXPECT_EQ(beam->GetDrawnLength(), 0.0f);
    if (beam->GetStep() == SunthrelBeam::kSendOtherMap) {
      EXPECT_EQ(CurrentStage()->GetCurrentMapIndex(), 1) << "the sender's map";
    }
    return false;
  }));
  EXPECT_EQ(steps,
            (std::vector<uint8_t>{SunthrelBeam::kWaitEffects, SunthrelBeam::kSwitchToSender,
                                  SunthrelBeam::kSendOtherMap, SunthrelBeam::kSwitchToReceiver,
                                  SunthrelBeam::kReceiveOtherMap, SunthrelBeam::kFinish}));
  Stage* stage = CurrentStage();
  ASSERT_TRUE(RunUntil([&] {
    return !stage->IsSwitchPending() && stage->GetBackground()->GetState() == Background::kShown;
  }));
  EXPECT_EQ(stage->GetCurrentMapIndex(), 0) << "the receiver's map";
}

TEST_F(EnergyTransferBeamTest, AUnitOffTheMapEndsTheTransferWithoutEffects) {
  Unit* sender = Labelled(0, "FriendWS");
  Unit* receiver = Labelled(0, "EnemyWS");
  ASSERT_NE(sender, nullptr);
  ASSERT_NE(receiver, nullptr);
  const size_t effects = LiveEffects();
  const CellPos kept = receiver->cell;
  receiver->cell = {-1, kept.y};
  Start(sender, receiver);
  Frame();
  const bool removed = watch_.removed;
  const size_t after = LiveEffects();
  receiver->cell = kept;
  EXPECT_TRUE(removed);
  EXPECT_EQ(after, effects);
}

}  // namespace
}  // namespace TMap
