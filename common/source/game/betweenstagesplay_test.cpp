// What a player does between stages, played on a new campaign as a new
// player plays it: the whole game on the sample data the build writes,
// from a first start with a fresh save folder, driven only by key events
// pushed into the window's queue. From the top menu the management menu
// produces a unit, trains a character, equips an ability, develops and
// exchanges a unit; a group goes out on the day's quickest mission; the
// top menu saves that campaign and loads it back after a second purchase;
// the gallery lists what the player has registered; the music editor
// takes the player's own music file; and the group, back after its
// mission's minute, reports. Each step starts and ends at the top menu
// taking input and keeps a picture of its main screen
// (betweenstages/<n>-<name>.ppm beside the test's working folder). The
// session runs on the fixed frame step of a replayed run, so the game's
// clock, and with it the dispatch's minute, moves by frames.
#include <gtest/gtest.h>

#include "common/source/game/testsupport/campaignsteps.h"
#include "common/source/game/testsupport/fixedsteprun.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

class BetweenStagesPlayTest : public GameTest::CampaignSteps {
 protected:
  void SetUp() override { StartGame(LayoutSample::kSaveLoadMenuPackagePath); }
  void TearDown() override {
    fixedStep_.Release();
    CampaignSteps::TearDown();
  }

  // Installed before the start-up (a member, made before SetUp).
  GameTest::FixedStepRun fixedStep_;
};

TEST_F(BetweenStagesPlayTest, ANewPlayerManagesSavesDispatchesAndBrowsesFromTheTopMenu) {
  ASSERT_NO_FATAL_FAILURE(NewGameToTopMenu());
  ASSERT_NO_FATAL_FAILURE(ProduceUnit());
  ASSERT_NO_FATAL_FAILURE(TrainCharacter());
  ASSERT_NO_FATAL_FAILURE(EquipAbility());
  ASSERT_NO_FATAL_FAILURE(DevelopUnit());
  ASSERT_NO_FATAL_FAILURE(ExchangeUnit());
  // The dispatch goes out before the save: the save keeps it, and its
  // minute passes while the player goes on.
  ASSERT_NO_FATAL_FAILURE(SendGroupOnDispatch());
  // A second unit bought after the save is gone once it is loaded back.
  ASSERT_NO_FATAL_FAILURE(SaveAndLoadBack([this] { ProduceUnit(); }));
  ASSERT_NO_FATAL_FAILURE(BrowseGallery());
  ASSERT_NO_FATAL_FAILURE(PickUserMusic());
  ASSERT_NO_FATAL_FAILURE(SeeDispatchReturn());
}

}  // namespace
