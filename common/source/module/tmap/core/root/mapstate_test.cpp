#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/flow/runningmap.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/unit/unitgroups.h"
#include "common/source/module/tmap/effect/fade.h"
#include "common/source/module/tmap/script/blinkaroundunit.h"
#include "common/source/module/tmap/testsupport/samplemasterdata.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

constexpr int32_t kSavedStage = 1011;

// Map roots over the sample data's first stage, run without the scene
// switch: a resource manager and the stage, frames until the stage is
// ready.
class MapStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DecompressionPool::Start();
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadSampleMasterData(folder_.Root()));
    Input::ClearButtonState(buttons_);
    Input::ClearMouseState(mouse_);
    GetCurrentStageRecord().stageNumber = kSavedStage;
  }
  void TearDown() override {
    for (auto* root : {&restored_, &saved_}) EndRoot(root);
    GetCurrentStageRecord().stageNumber = 0;
    TMapTest::ReleaseSampleMasterData();
    DecompressionPool::Stop();
  }
  void EndRoot(std::unique_ptr<RootTask>* root) {
    if (*root == nullptr) return;
    (*root)->End();
    root->reset();
  }
  // A root with a ready stage (restoring: no unit blocks read).
  std::unique_ptr<RootTask> StartRoot(bool restoring) {
    auto root = std::make_unique<RootTask>();
    SetRoot(root.get());
    root->AddTask(new ResourceManager, 100);
    Stage::Options options;
    options.stageNumber = kSavedStage;
    options.restoring = restoring;
    options.seed = 3;
    auto* stage = new Stage(options);
    root->AddTask(stage, Task::kPriorityLast);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const TaskUpdateParam frame{&buttons_, &mouse_, 1.0f / 60.0f};
    while (root->IsTaskAlive(stage) && !stage->IsReady() &&
           std::chrono::steady_clock::now() < until) {
      root->Update(frame);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    root->Update(frame);
    return root;
  }
  static Stage* StageOf(const RootTask& root) {
    return dynamic_cast<Stage*>(root.FindTask(TaskType::kStage));
  }
  static std::vector<uint8_t> Written(RootTask& root) {
    SaveLoad::SaveStream out;
    out.Create(SaveLoad::kSaveTypeMap);
    root.WriteMapState(out);
    EXPECT_FALSE(out.HasOverflowed());
    return {out.GetBuffer(), out.GetBuffer() + out.GetUsed()};
  }
  // The owner pools as a main save carries them.
  static std::vector<uint8_t> SavePools() {
    SaveLoad::SaveStream out;
    out.Create(SaveLoad::kSaveTypeMap);
    for (uint8_t i = 0; i < 4; ++i) Military::Buffers::get(i)->serialize(out);
    return {out.GetBuffer(), out.GetBuffer() + out.GetUsed()};
  }
  static void LoadPools(std::vector<uint8_t> image) {
    const size_t used = image.size();
    image.resize(SaveLoad::kMainDataCapacity);
    SaveLoad::SaveStream in;
    in.Begin(image.data(), SaveLoad::kSaveTypeMap);
    in.SetReadableLength(used);
    in.SetReading(true);
    for (uint8_t i = 0; i < 4; ++i) Military::Buffers::get(i)->load(in);
  }

  ScriptTest::DataFolder folder_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
  std::unique_ptr<RootTask> saved_, restored_;
};

// A map state written on a running stage goes back into a root whose
// stage was restored from the same stage file (the owner pools coming back
// as the main save brings them) and comes out again byte for byte; every
// unit stands where it stood. Damaged and lying states are refused with
// one diagnostic each.
TEST_F(MapStateTest, AMapStateRestoresTheSameTurnWithEveryUnitWhereItStood) {
  saved_ = StartRoot(false);
  Stage* stage = StageOf(*saved_);
  ASSERT_NE(stage, nullptr);
  ASSERT_TRUE(stage->IsReady());
  ASSERT_FALSE(stage->GetUnits().empty());
  for (int i = 0; i < 4; ++i) stage->AddTurn();
  saved_->AddStageExperience(1234);
  saved_->CountUse(7, false);
  saved_->CountUse(7, false);
  saved_->CountUse(3, false);
  saved_->CountUse(0x9000, true);
  ASSERT_EQ(Written(*saved_)[29], 2) << "two keys in the first counter map";
  // What a retry would put back travels with the map.
  BriefingRestorationBuffer& kept = saved_->GetRestorationBuffer();
  kept.KeepGaugePoint(Database::MakeSpecId("G1300U01200"), 40);
  kept.achievedQuests = {5, 6};
  kept.startScore = 900;
  // What the stage script changed and the conditions reached.
  saved_->GetScriptBuffer().SetFlag(5, true);
  saved_->GetScriptBuffer().SetHostile(3, 4, false);
  // Two blink marks: one around the first unit, one naming no unit.
  ScriptBuffer::Mark mark;
  mark.unitId = 0;
  mark.rgba = {1.0f, 0.5f, 0.25f, 1.0f};
  mark.blink = 2;
  ASSERT_TRUE(saved_->GetScriptBuffer().AddMark(mark));
  mark.unitId = 100000;
  ASSERT_TRUE(saved_->GetScriptBuffer().AddMark(mark));
  saved_->GetStageConditions().SetEventBattleChallengeStatus(StageConditions::kAchieved);
  struct Where {
    uint16_t member;
    int32_t map;
    CellPos cell;
    int32_t hp;
  };
  std::vector<Where> before;
  for (const auto& u : stage->GetUnits()) {
    before.push_back({Military::Buffers::get(1)->indexOfMember(u->GetMember()),
                      stage->GetMapIndex(u->map), u->cell, u->hp});
  }
  const std::vector<uint8_t> bytes = Written(*saved_);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8)),
            (std::vector<uint8_t>{0x00, 0x00, 0x25, 0x01}));
  const std::vector<uint8_t> pools = SavePools();
  EndRoot(&saved_);

  LoadPools(pools);
  restored_ = StartRoot(true);
  {
    native::testing::LogCapture logged;
    ASSERT_TRUE(restored_->RestoreMapState(bytes)) << logged.Text();
    EXPECT_EQ(logged.Text().find("[TMap"), std::string::npos) << logged.Text();
  }
  Stage* back = StageOf(*restored_);
  EXPECT_EQ(back->GetTurn(), 4);
  EXPECT_EQ(restored_->GetStageExperience(), 1234);
  EXPECT_EQ(restored_->GetUseCount(7, false), 2);
  EXPECT_EQ(restored_->GetUseCount(3, false), 1);
  EXPECT_EQ(restored_->GetUseCount(0x9000, true), 1);
  EXPECT_TRUE(restored_->GetScriptBuffer().GetFlag(5));
  EXPECT_FALSE(restored_->GetScriptBuffer().IsHostile(4, 3));
  // Both marks are kept; the one around a unit blinks again with its
  // colour and thickness.
  ASSERT_EQ(restored_->GetScriptBuffer().GetMarks().size(), 2u);
  EXPECT_NEAR(restored_->GetScriptBuffer().GetMarks()[0].rgba[1], 0.5f, 1.0f / 255.0f);
  std::vector<const BlinkAroundUnitClass*> blinks;
  for (const std::vector<Task*>* list : {&restored_->GetLiveTasks(), &restored_->GetNewTasks()}) {
    for (const Task* task : *list) {
      if (const auto* blink = dynamic_cast<const BlinkAroundUnitClass*>(task))
        blinks.push_back(blink);
    }
  }
  ASSERT_EQ(blinks.size(), 1u);
  EXPECT_EQ(blinks[0]->GetUnit(), back->GetUnits()[0].get());
  EXPECT_EQ(blinks[0]->GetTypeId(), BlinkAroundUnitClass::kType);
  EXPECT_FALSE(blinks[0]->GetTiles().empty());
  EXPECT_EQ(restored_->GetStageConditions().GetStatus(StageConditions::kChallenge,
                                                      StageConditions::kEventBattleSet),
            StageConditions::kAchieved);
  EXPECT_EQ(restored_->GetUseCount(0x9000, false), 0);
  EXPECT_EQ(restored_->GetRestorationBuffer().gaugePoints,
            (std::vector<BriefingRestorationBuffer::GaugeSnapshot>{
                {Database::MakeSpecId("G1300U01200"), 40}}));
  EXPECT_EQ(restored_->GetRestorationBuffer().achievedQuests, (std::vector<uint16_t>{5, 6}));
  EXPECT_EQ(restored_->GetRestorationBuffer().startScore, 900);
  EXPECT_EQ(GetRestorationBuffer(), &restored_->GetRestorationBuffer())
      << "the running map's buffer is the one the map rules see";
  ASSERT_EQ(back->GetUnits().size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const Unit& u = *back->GetUnits()[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(Military::Buffers::get(1)->indexOfMember(u.GetMember()), before[i].member);
    EXPECT_EQ(back->GetMapIndex(u.map), before[i].map);
    EXPECT_EQ(u.cell, before[i].cell);
    EXPECT_EQ(u.hp, before[i].hp);
    if (u.placement == Unit::kPlaced) {
      const Cell* cell = u.map->GetCell(u.cell);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->occupant, &u) << "the grid knows the unit again";
    }
  }
  {
    const std::vector<uint8_t> again = Written(*restored_);
    ASSERT_EQ(again.size(), bytes.size());
    const auto differ = std::mismatch(again.begin(), again.end(), bytes.begin());
    EXPECT_EQ(differ.first, again.end())
        << "first difference at " << (differ.first - again.begin());
  }
  // Where the unit list starts: behind it the unit entries, then the
  // conditions' block and the script buffer's.
  size_t entries = 0;
  {
    SaveLoad::SaveStream blocks;
    blocks.Create(SaveLoad::kSaveTypeMap);
    restored_->GetStageConditions().Serialize(blocks);
    restored_->GetScriptBuffer().Serialize(blocks);
    entries += blocks.GetUsed();
  }
  for (const auto& u : back->GetUnits()) {
    SaveLoad::SaveStream record;
    record.Create(SaveLoad::kSaveTypeMap);
    u->SaveRecord(record);
    entries += 4 + record.GetUsed();
  }
  ASSERT_LT(entries + 4, bytes.size());
  const size_t countAt = bytes.size() - entries - 4;
  EndRoot(&restored_);

  struct Damage {
    const char* what;
    std::vector<uint8_t> image;
  };
  std::vector<Damage> damages;
  std::vector<uint8_t> version = bytes;
  version[4] = 0x01;  // 0x01240001
  damages.push_back({"another version", version});
  // The first use-counter count follows the stage number, the version,
  // the phase and five 32-bit root fields.
  std::vector<uint8_t> lyingCounters = bytes;
  lyingCounters[29 + 3] = 0x7F;
  damages.push_back({"a use-counter count beyond the state", lyingCounters});
  // The restoration buffer follows the music number: the root fields (29
  // bytes and the two counter maps of 12 and 8 bytes) and the music.
  std::vector<uint8_t> lyingRestoration = bytes;
  lyingRestoration[29 + 12 + 8 + 4 + 3] = 0x7F;
  damages.push_back({"a restoration list count beyond the state", lyingRestoration});
  std::vector<uint8_t> lyingCount = bytes;
  lyingCount[countAt + 3] = 0x40;
  damages.push_back({"a unit count beyond the state", lyingCount});
  std::vector<uint8_t> noMember = bytes;
  noMember[countAt + 5] = 0xF0;  // member index 0xF0xx: no record in use there
  noMember[countAt + 6] = 0xFF;
  damages.push_back({"a member that does not exist", noMember});
  std::vector<uint8_t> noPool = bytes;
  noPool[countAt + 4] = 9;
  damages.push_back({"an owner pool that does not exist", noPool});
  for (size_t cut : {size_t{6}, size_t{20}, bytes.size() / 2, bytes.size() - 1})
    damages.push_back({"cut short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)});
  for (const Damage& d : damages) {
    SCOPED_TRACE(std::string(d.what) + " " + std::to_string(d.image.size()));
    LoadPools(pools);
    restored_ = StartRoot(true);
    native::testing::LogCapture logged;
    EXPECT_FALSE(restored_->RestoreMapState(d.image));
    const std::string log = logged.Text();
    const size_t first = log.find("[TMap");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("[TMap", first + 1), std::string::npos) << log;
    EndRoot(&restored_);
  }
}

// The stage script's values close the state: its "SaveScriptTable" hands
// them over, and a restored map's runner holds them for its
// "LoadScriptTable". A state cut inside them is refused with one line.
TEST_F(MapStateTest, TheScriptsSavedValuesTravelWithTheMap) {
  const std::string script =
      "kept = { phases = 2, flag = -1.5 }\n"
      "function SaveScriptTable() System.SaveScriptTable(kept) end\n";
  auto addRunner = [&script](RootTask& root) {
    auto* runner = new StageScriptRunner(reinterpret_cast<const uint8_t*>(script.data()),
                                         script.size(), "test");
    root.AddTask(runner, Task::kPriorityLast);
    root.MergeNewTasks();
    return runner;
  };
  saved_ = StartRoot(false);
  addRunner(*saved_);
  const std::vector<uint8_t> bytes = Written(*saved_);
  const std::vector<uint8_t> pools = SavePools();
  EndRoot(&saved_);
  for (const size_t cut : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(cut);
    LoadPools(pools);
    restored_ = StartRoot(true);
    StageScriptRunner* runner = addRunner(*restored_);
    native::testing::LogCapture logged;
    const bool restored =
        restored_->RestoreMapState(std::vector<uint8_t>(bytes.begin(), bytes.end() - cut));
    if (cut == 0) {
      EXPECT_TRUE(restored) << logged.Text();
      const std::set<std::pair<std::string, int32_t>> values(runner->GetSavedValueList().begin(),
                                                             runner->GetSavedValueList().end());
      EXPECT_EQ(values, (std::set<std::pair<std::string, int32_t>>{{"phases", 2}, {"flag", -2}}));
    } else {
      EXPECT_FALSE(restored);
      EXPECT_EQ(logged.Text().find('\n'), logged.Text().size() - 1) << logged.Text();
      EXPECT_NE(logged.Text().find("saved values are damaged"), std::string::npos);
    }
    EndRoot(&restored_);
  }
}

// A restored map gives up the waiting rewards of quests the quest table
// no longer holds (and forgets them for a retry); other rewards stay.
TEST_F(MapStateTest, RestoringDropsWaitingRewardsOfQuestsThatNoLongerExist) {
  ASSERT_GT(Database::GetQuestCount(), 0);
  const uint16_t known = Database::GetQuest(0).GetId();
  constexpr uint16_t kGone = 0xFFF0;
  ASSERT_FALSE(Database::QuestExists(kGone));
  const Database::SpecId first = Database::MakeSpecId("G9990U00010");
  const Database::SpecId second = Database::MakeSpecId("G9990U00020");
  ASSERT_TRUE(Briefing::AddPendingSpec(first, 2, kGone));
  ASSERT_TRUE(Briefing::AddPendingSpec(second, 2, known));
  ASSERT_TRUE(Briefing::AddPendingItems(3, 2, kGone));
  ASSERT_TRUE(Briefing::AddPendingItems(4, 1, kGone));  // not a quest reward
  saved_ = StartRoot(false);
  saved_->GetRestorationBuffer().achievedQuests = {kGone, known};
  saved_->GetRestorationBuffer().updatedQuests = {kGone};
  const std::vector<uint8_t> bytes = Written(*saved_);
  const std::vector<uint8_t> pools = SavePools();
  EndRoot(&saved_);

  LoadPools(pools);
  restored_ = StartRoot(true);
  native::testing::LogCapture logged;
  ASSERT_TRUE(restored_->RestoreMapState(bytes)) << logged.Text();
  const std::vector<uint16_t> achieved = restored_->GetRestorationBuffer().achievedQuests;
  EXPECT_EQ(achieved, (std::vector<uint16_t>{known}));
  EXPECT_TRUE(restored_->GetRestorationBuffer().updatedQuests.empty());
  std::vector<Database::SpecId> specs;
  std::vector<uint16_t> amounts;
  for (int i = 0; i < 100; ++i) {
    Database::SpecId id;
    if (Briefing::GetPendingSpec(i, nullptr, &id)) specs.push_back(id);
    uint16_t amount = 0;
    if (Briefing::GetPendingItems(i, nullptr, &amount)) amounts.push_back(amount);
  }
  EXPECT_EQ(specs, (std::vector<Database::SpecId>{second}));
  EXPECT_EQ(amounts, (std::vector<uint16_t>{4}));
  EXPECT_NE(logged.Text().find("quest 65520 no longer exists"), std::string::npos) << logged.Text();
}

// The unit information overlay's display mode travels with the map as one
// byte right after the stage; a mode byte outside 0..3 is named once and
// the restored overlay keeps its fresh mode.
TEST_F(MapStateTest, TheOverlaysDisplayModeTravelsWithTheMap) {
  saved_ = StartRoot(false);
  const std::vector<uint8_t> without = Written(*saved_);
  auto* overlay = new DisplayUnitInformation;
  saved_->AddTask(overlay, 0);
  overlay->displayMode = DisplayUnitInformation::kModeBars;
  const std::vector<uint8_t> bytes = Written(*saved_);
  ASSERT_EQ(bytes.size(), without.size() + 1);
  const size_t at = static_cast<size_t>(
      std::mismatch(bytes.begin(), bytes.end() - 1, without.begin()).first - bytes.begin());
  ASSERT_EQ(bytes[at], DisplayUnitInformation::kModeBars);
  const std::vector<uint8_t> pools = SavePools();
  EndRoot(&saved_);

  std::vector<uint8_t> badMode = bytes;
  badMode[at] = 7;
  struct Case {
    const char* what;
    const std::vector<uint8_t>* image;
    uint8_t mode;
    const char* line;
  };
  for (const Case& c : {Case{"saved mode", &bytes, DisplayUnitInformation::kModeBars, nullptr},
                        Case{"mode out of range", &badMode, DisplayUnitInformation::kModeEffect,
                             "[DisplayUnitInformation] 表示モードが不正です。(7)\n"}}) {
    SCOPED_TRACE(c.what);
    LoadPools(pools);
    restored_ = StartRoot(true);
    auto* back = new DisplayUnitInformation;
    restored_->AddTask(back, 0);
    native::testing::LogCapture logged;
    ASSERT_TRUE(restored_->RestoreMapState(*c.image)) << logged.Text();
    EXPECT_EQ(back->displayMode, c.mode);
    const std::string log = logged.Text();
    if (c.line == nullptr) {
      EXPECT_EQ(log.find("[DisplayUnitInformation]"), std::string::npos) << log;
    } else {
      const size_t first = log.find(c.line);
      ASSERT_NE(first, std::string::npos) << log;
      EXPECT_EQ(log.find(c.line, first + 1), std::string::npos) << log;
    }
    EndRoot(&restored_);
  }
}

// The music a restored map plays: the saved number only when the database
// knows it, else the stage's own music for the saved phase.
TEST_F(MapStateTest, ARestoredMapPlaysItsStagesMusicUnlessTheSavedOneIsKnown) {
  const Database::Stage record = Database::FindStage(kSavedStage, true);
  ASSERT_TRUE(record);
  // An own-character music track other than the stage's.
  Database::MyCharaPart part;
  for (int32_t i = 0; Database::GetMyCharaPartsEntry(i); ++i) {
    part = Database::GetMyCharaPartsEntry(i);
    if (part.GetKey() != record.GetMusicA(0)) break;
  }
  ASSERT_TRUE(part) << "the sample data lists own-character music";
  ASSERT_NE(part.GetKey(), record.GetMusicA(0));
  saved_ = StartRoot(false);
  // A map is saved during a phase: the player's (the root starts before
  // the first phase, which has no music of its own).
  saved_->SetPhase(0);
  // Without music noted the stage's own plays; stage 1011 is an event
  // battle, which reads the record's first table.
  EXPECT_EQ(saved_->ChooseRestoredMusic(), record.GetMusicA(0));
  const std::vector<uint8_t> bytes = Written(*saved_);
  const std::vector<uint8_t> pools = SavePools();
  EndRoot(&saved_);
  // The music number follows the root fields and two empty counter maps.
  constexpr size_t kMusicAt = 29 + 4 + 4;
  const struct {
    int32_t saved;
    int32_t played;
  } cases[] = {
      {part.GetKey(), part.GetKey()},  // known to the database
      {30000, record.GetMusicA(0)},    // unknown: the stage's music
      {-1, record.GetMusicA(0)},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> image = bytes;
    for (int i = 0; i < 4; ++i) image[kMusicAt + i] = static_cast<uint8_t>(c.saved >> (8 * i));
    LoadPools(pools);
    restored_ = StartRoot(true);
    ASSERT_TRUE(restored_->RestoreMapState(image)) << c.saved;
    EXPECT_EQ(restored_->ChooseRestoredMusic(), c.played) << c.saved;
    EndRoot(&restored_);
  }
}

// The unit rules read the armies' relations the root installs once its
// stage is ready, and nothing of it is left when the map ends.
TEST_F(MapStateTest, TheRootInstallsTheArmyRelationsWhileItsStageRuns) {
  ASSERT_EQ(GetArmyRelationTable(), nullptr);
  saved_ = StartRoot(false);
  ASSERT_TRUE(saved_->HasArmyRelations());
  EXPECT_EQ(GetArmyRelationTable(), &saved_->GetArmyRelations());
  int hostile = 0;
  for (uint8_t a = 0; a < Army::kCount; ++a) {
    for (uint8_t b = 0; b < Army::kCount; ++b) {
      const bool expected = Army::get(a)->isHostile(Army::get(b));
      EXPECT_EQ(IsOpponentArmy(a, b), expected) << int{a} << " " << int{b};
      hostile += expected ? 1 : 0;
    }
  }
  EXPECT_GT(hostile, 0);
  EXPECT_LT(hostile, Army::kCount * Army::kCount);
  // The rows are the script state's: the script making the two enemy
  // armies allies, or the player's side and SECRET, shows in the rules at
  // once, both ways; a restart of the stage brings the campaign's rows back.
  saved_->GetScriptBuffer().SetHostile(3, 4, false);
  saved_->GetScriptBuffer().SetHostile(5, 1, false);
  EXPECT_FALSE(IsOpponentArmy(3, 4));
  EXPECT_FALSE(IsOpponentArmy(4, 3));
  EXPECT_FALSE(IsOpponentArmy(1, 5));
  EXPECT_TRUE(IsOpponentArmy(0, 5));
  saved_->GetScriptBuffer().Reset();
  EXPECT_TRUE(IsOpponentArmy(4, 3));
  EndRoot(&saved_);
  EXPECT_EQ(GetArmyRelationTable(), nullptr);
}

// The map state travels in a main save of the map's type through the
// game's own writer and reader: the loaded root restores the stage before
// its first player turn; a state of another version ends the map at once.
TEST_F(MapStateTest, AMainSaveTakenOnTheMapPutsTheNextMapBackOnItsTurn) {
  constexpr uint16_t kRestoreCover = 41;
  GameFlags::SetWord(1, 1010);  // the stage the game flow chose
  const TaskUpdateParam frame{&buttons_, &mouse_, 1.0f / 60.0f};
  auto run = [&](RootTask* root, auto done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && root->GetEndState() == BaseTaskHandler::kRunning &&
           std::chrono::steady_clock::now() < until) {
      root->Update(frame);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  saved_ = std::make_unique<RootTask>();
  saved_->Start();
  run(saved_.get(), [&] {
    const Stage* stage = StageOf(*saved_);
    return stage != nullptr && stage->IsReady() && GameFlow::IsMapRunning();
  });
  Stage* stage = StageOf(*saved_);
  ASSERT_NE(stage, nullptr);
  ASSERT_TRUE(stage->IsReady());
  const size_t units = stage->GetUnits().size();
  ASSERT_GT(units, 0u);
  for (int i = 0; i < 5; ++i) stage->AddTurn();
  // One unit has moved away from where the stage file put it.
  Unit* moved = nullptr;
  for (const auto& unit : stage->GetUnits()) {
    if (unit->placement == Unit::kPlaced && unit->map != nullptr && unit->cell.x >= 0) {
      moved = unit.get();
      break;
    }
  }
  ASSERT_NE(moved, nullptr);
  const CellPos from = moved->cell;
  // Two cells aside, to the right or, by the map's hidden right edge, to
  // the left (the nearest free cell to the right may be its own).
  CellPos to = CellPos::None();
  for (const int16_t aside : {int16_t{2}, int16_t{-2}}) {
    to = moved->map->FindFreeCellNear({static_cast<int16_t>(from.x + aside), from.y}, 4, moved, 4);
    if (to != CellPos::None() && to != from) break;
  }
  ASSERT_NE(to, CellPos::None());
  ASSERT_NE(to, from);
  ASSERT_TRUE(moved->map->MoveUnitTo(moved, to.x, to.y, false, 0, false));
  ASSERT_EQ(moved->cell, to);
  // Each unit by its member's place in the owner pools, its map, its cell
  // and its hit points.
  struct Where {
    uint8_t owner;
    uint16_t member;
    int32_t map;
    CellPos cell;
    int32_t hp;
    bool operator==(const Where&) const = default;
  };
  const auto whereAll = [](const Stage& of) {
    std::vector<Where> list;
    for (const auto& unit : of.GetUnits()) {
      Where where{0xFF, 0xFFFF, of.GetMapIndex(unit->map), unit->cell, unit->hp};
      for (uint8_t pool = 0; pool < 4 && where.member == 0xFFFF; ++pool) {
        where.owner = pool;
        where.member = Military::Buffers::get(pool)->indexOfMember(unit->GetMember());
      }
      list.push_back(where);
    }
    return list;
  };
  const std::vector<Where> before = whereAll(*stage);
  const uint8_t phase = saved_->GetPhase();
  ASSERT_NE(TMap::Backlog::Find(), nullptr);
  TMap::Backlog* log = TMap::Backlog::Find();
  ASSERT_NE(log, nullptr);
  log->AddMovie(2, 5);
  const auto entries = log->GetLog().GetEntries();
  ASSERT_FALSE(entries.empty());
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeTopMenu);
  ASSERT_EQ(SaveLoad::SaveMainData(out), SaveLoad::kSaveTypeMap);
  const std::vector<uint8_t> image(out.GetBuffer(), out.GetBuffer() + out.GetCapacity());
  // What a save taken before the map kept more than its log holds as the
  // map's state: the log's stored form alone.
  SaveLoad::SaveStream logOut;
  logOut.Create(SaveLoad::kSaveTypeMap);
  ASSERT_TRUE(log->WriteState(logOut));
  const std::vector<uint8_t> logOnly(logOut.GetBuffer(), logOut.GetBuffer() + logOut.GetUsed());
  ASSERT_EQ(logOnly.size(), static_cast<size_t>(log->GetSaveSize()));
  EndRoot(&saved_);
  ASSERT_FALSE(GameFlow::IsMapRunning());
  // The map's block closes the main save: its length, then the state.
  size_t stateLength = 0;
  {
    std::vector<uint8_t> loaded = image;
    SaveLoad::SaveStream in;
    in.Begin(loaded.data(), SaveLoad::kSaveTypeNone);
    ASSERT_EQ(SaveLoad::LoadMainData(in), SaveLoad::kSaveTypeMap);
    stateLength = GameFlow::TakeLoadedMapState().size();
  }
  ASSERT_GT(stateLength, 8u);
  const size_t blockAt = out.GetUsed() - 4 - stateLength;
  const auto setBlockLength = [blockAt](std::vector<uint8_t>* bytes, uint32_t length) {
    for (size_t i = 0; i < 4; ++i) (*bytes)[blockAt + i] = static_cast<uint8_t>(length >> (8 * i));
  };
  {
    std::vector<uint8_t> length = image;
    setBlockLength(&length, static_cast<uint32_t>(stateLength));
    ASSERT_EQ(length, image) << "the block's length sits right before the state";
  }
  {
    // A block claiming more bytes than the save holds fails the whole
    // load with one line, and no map state waits for the map.
    SCOPED_TRACE("a block longer than the save");
    std::vector<uint8_t> lying = image;
    setBlockLength(&lying, static_cast<uint32_t>(image.size() - blockAt - 3));
    native::testing::LogCapture logged;
    SaveLoad::SaveStream in;
    in.Begin(lying.data(), SaveLoad::kSaveTypeNone);
    EXPECT_EQ(SaveLoad::LoadMainData(in), SaveLoad::kSaveTypeNone);
    EXPECT_FALSE(GameFlow::HasLoadedMapState());
    const std::string text = logged.Text();
    const size_t first = text.find("マップデータの長さが不正です");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("マップデータの長さが不正です", first + 1), std::string::npos) << text;
  }

  enum class Damage { kNone, kVersion, kShort };
  for (const Damage damage : {Damage::kNone, Damage::kVersion, Damage::kShort}) {
    const bool damaged = damage != Damage::kNone;
    SCOPED_TRACE(damage == Damage::kNone      ? "whole"
                 : damage == Damage::kVersion ? "another version"
                                              : "a block shorter than its state");
    std::vector<uint8_t> loaded = image;
    // The bytes are there, but the block ends inside the root's fields.
    if (damage == Damage::kShort) setBlockLength(&loaded, 20);
    SaveLoad::SaveStream in;
    in.Begin(loaded.data(), SaveLoad::kSaveTypeNone);
    ASSERT_EQ(SaveLoad::LoadMainData(in), SaveLoad::kSaveTypeMap);
    ASSERT_TRUE(GameFlow::HasLoadedMapState());
    if (damage == Damage::kVersion) {
      // The version word follows the stage number.
      std::vector<uint8_t> state = GameFlow::TakeLoadedMapState();
      state[4] ^= 1;
      SaveLoad::SaveStream block;
      block.Create(SaveLoad::kSaveTypeMap);
      uint32_t length = static_cast<uint32_t>(state.size());
      block.SerializeValue(&length);
      block.WriteBytes(state.data(), state.size());
      block.SetReading(true);
      block.Rewind();
      ASSERT_TRUE(GameFlow::LoadMapState(block));
    }
    native::testing::LogCapture logged;
    restored_ = std::make_unique<RootTask>();
    restored_->Start();
    EXPECT_FALSE(GameFlow::HasLoadedMapState()) << "the root took the state";
    EXPECT_TRUE(restored_->IsRestorePending());
    run(restored_.get(), [&] { return !restored_->IsRestorePending(); });
    EXPECT_FALSE(restored_->IsRestorePending());
    Stage* back = StageOf(*restored_);
    ASSERT_NE(back, nullptr);
    if (!damaged) {
      EXPECT_EQ(back->GetTurn(), 5);
      EXPECT_EQ(restored_->GetPhase(), phase);
      EXPECT_EQ(back->GetUnits().size(), units);
      EXPECT_TRUE(whereAll(*back) == before) << "every unit stands where it stood";
      for (const auto& unit : back->GetUnits()) {
        if (unit->placement != Unit::kPlaced || unit->map == nullptr) continue;
        const Cell* cell = unit->map->GetCell(unit->cell);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->occupant, unit.get()) << "the grid knows the unit again";
      }
      EXPECT_EQ(TMap::Backlog::Find()->GetLog().GetEntries(), entries)
          << "the dialogue log comes back with the map";
      {
        // Byte for byte: the restored log stores what the saved one did.
        SaveLoad::SaveStream again;
        again.Create(SaveLoad::kSaveTypeMap);
        ASSERT_TRUE(TMap::Backlog::Find()->WriteState(again));
        EXPECT_EQ(std::vector<uint8_t>(again.GetBuffer(), again.GetBuffer() + again.GetUsed()),
                  logOnly);
      }
      EXPECT_EQ(restored_->GetExitKind(), RootTask::kExitNone);
      EXPECT_EQ(restored_->GetEndState(), BaseTaskHandler::kRunning);
      for (const char* refusal : {"cannot be restored", "[TMapStage]", "[TMapUnit]", "[TMapMap]"})
        EXPECT_EQ(logged.Text().find(refusal), std::string::npos) << logged.Text();
      // It shows up from under a cover of its own, which clears once the
      // start-up is done.
      const auto* cover = dynamic_cast<const Fade*>(restored_->FindTask(kRestoreCover));
      ASSERT_NE(cover, nullptr) << "a restored map starts covered";
      EXPECT_FLOAT_EQ(cover->alpha, 1.0f);
      run(restored_.get(), [&] { return restored_->FindTask(kRestoreCover) == nullptr; });
      EXPECT_EQ(restored_->FindTask(kRestoreCover), nullptr) << "the cover clears";
      EXPECT_EQ(restored_->GetEndState(), BaseTaskHandler::kRunning);
    } else {
      EXPECT_EQ(restored_->GetExitKind(), RootTask::kExitGameOverMenu);
      EXPECT_EQ(restored_->GetEndState(), BaseTaskHandler::kEndRequested);
      EXPECT_TRUE(back->GetUnits().empty()) << "nothing of the state was applied";
      const std::string text = logged.Text();
      const size_t first = text.find("cannot be restored");
      EXPECT_NE(first, std::string::npos) << text;
      EXPECT_EQ(text.find("cannot be restored", first + 1), std::string::npos) << text;
      EXPECT_NE(text.find(damage == Damage::kVersion ? "another version" : "the state ends early"),
                std::string::npos)
          << text;
    }
    EndRoot(&restored_);
  }

  {
    SCOPED_TRACE("an earlier save's log-only state");
    ASSERT_TRUE(RootTask::IsLogOnlyMapState(logOnly));
    SaveLoad::SaveStream block;
    block.Create(SaveLoad::kSaveTypeMap);
    uint32_t length = static_cast<uint32_t>(logOnly.size());
    block.SerializeValue(&length);
    block.WriteBytes(logOnly.data(), logOnly.size());
    block.SetReading(true);
    block.Rewind();
    ASSERT_TRUE(GameFlow::LoadMapState(block));
    native::testing::LogCapture logged;
    restored_ = std::make_unique<RootTask>();
    restored_->Start();
    run(restored_.get(), [&] { return !restored_->IsRestorePending(); });
    ASSERT_FALSE(restored_->IsRestorePending());
    Stage* back = StageOf(*restored_);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(TMap::Backlog::Find()->GetLog().GetEntries(), entries) << "the log comes back";
    EXPECT_EQ(back->GetTurn(), 0) << "the stage starts afresh";
    EXPECT_EQ(back->GetUnits().size(), units) << "with the stage file's units";
    EXPECT_EQ(restored_->GetEndState(), BaseTaskHandler::kRunning);
    EXPECT_EQ(logged.Text().find("cannot be restored"), std::string::npos) << logged.Text();
    EndRoot(&restored_);
  }
  GameFlags::Clear(false);
}

}  // namespace
}  // namespace TMap
