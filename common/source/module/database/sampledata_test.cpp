// The bundled sample data, written by the Python tools, read by the game's
// own readers: boot parameters, the script library, the resident
// constants, every language's string tables and voice texts, and the
// master data, whose tables must hang together.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/database/campaignrecords.h"
#include "common/source/module/database/charactermusic.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/voicetext.h"
#include "common/source/system/script/bootparam.h"
#include "common/source/system/script/datafile.h"
#include "common/source/system/script/luastate.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/userbgm.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"

namespace {

using native::testing::SourceDir;

class SampleDataTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_.Root(),
        "import languages, masterdata, scripts; languages.build('.'); "
        "scripts.build('.'); masterdata.build('.')",
        &generated))
        << generated;
    LuaChunkRegistry::Clear();
    Language::ReleaseAllTables();
  }
  void TearDown() override {
    Database::ReleaseResidentData();
    Database::ReleaseCharacterConversionList();
    Database::ReleaseGalleryMovieList();
    Database::ReleaseSeriesProfileList();
    Briefing::ResetConstants();
    LuaChunkRegistry::Clear();
    Language::ReleaseAllTables();
    Language::SetCurrentLanguage(Language::kJapanese);
    BootParam::Reset();
    while (MainThreadQueue::RunOne()) {
    }
  }
  ScriptTest::DataFolder folder_;
};

TEST_F(SampleDataTest, ScriptsCompileAndRun) {
  native::testing::LogCapture logged;
  BootParam::LoadFrom(folder_.Absolute("param.luac"));
  EXPECT_TRUE(BootParam::Get().loaded);
  EXPECT_EQ(BootParam::GetLanguage(), 0);
  EXPECT_EQ(BootParam::GetRevisionNumber(), 100);

  LoadScriptLibrary();
  folder_.Write("data/inc.lua", "included = libc.clamp(15, 0, 10)");
  LuaState state;
  state.Open(true);
  const std::string run =
      "libc.include('data/inc.lua') r = included .. tostring(libc.contains({1, 2}, 2))";
  logged.Clear();
  state.DoBuffer(run.data(), run.size(), "t");
  EXPECT_EQ(logged.Text(), "");
  lua_getglobal(state.Get(), "r");
  EXPECT_STREQ(lua_tostring(state.Get(), -1), "10true");
}

TEST_F(SampleDataTest, EveryLanguageHasItsTablesAndVoiceTexts) {
  const uint64_t key = Database::VoiceKey::Parse("T0001C00001_B001");
  ASSERT_NE(key, 0u);
  for (int language = 0; language < Language::kLanguageCount; ++language) {
    SCOPED_TRACE(language);
    Language::SetCurrentLanguage(static_cast<Language::Type>(language));
    for (const char* name :
         {"AbilitySpecList", "MachineSpecList", "StageList", "messagestring", "SpecProfileList",
          "MiscData", "DlcTitle", "CharacterSpecList_ps", "SeriesProfileList"}) {
      EXPECT_TRUE(Language::LoadTable(name)) << name;
    }
    EXPECT_STREQ(Database::GetMessageText(Language::kWindowTitleId), "TAVIS");
    EXPECT_GT(std::string(Database::GetMessageText(102320)).size(), 0u);
    Language::ReleaseAllTables();

    Script::DataBuffer image;
    const std::string path =
        std::string("data/sound/voice/EVM/text/") + Language::GetFolderName(language) + "text.tbl";
    ASSERT_TRUE(Script::ReadDataFile(path.c_str(), &image));
    VoiceTextTable voices;
    ASSERT_TRUE(voices.SetData(std::move(image)));
    const auto texts = voices.Find(key);
    ASSERT_NE(texts.first, nullptr);
    EXPECT_GT(std::string(texts.first).size(), 0u);
    EXPECT_STREQ(texts.second, "T0001C00001");
  }
}

TEST_F(SampleDataTest, ResidentConstantsAreRead) {
  native::testing::LogCapture logged;
  ASSERT_TRUE(BriefingConstants());
  EXPECT_GT(Briefing::GetConstant(Briefing::kStartCapital), 0);
  EXPECT_EQ(Briefing::GetConstant(Briefing::kMS_ListMax), 2000);
  EXPECT_EQ(Briefing::GetConstant(Briefing::kChara_ListMax), 800);
  // The map constants: a grid size and six colours per army list.
  Script::DataBuffer chunk;
  ASSERT_TRUE(Script::ReadDataFile("data/resident/MapConstant.luac", &chunk));
  LuaState state;
  lua_State* L = state.Open(true);
  state.DoBuffer(chunk.Data(), chunk.Size(), "MapConstant");
  lua_getglobal(L, "GridSize");
  EXPECT_GT(lua_tonumberx(L, -1, nullptr), 0.0);
  for (const char* list : {"ArmyColor", "MasterColor"}) {
    lua_getglobal(L, list);
    EXPECT_EQ(lua_rawlen(L, -1), 6u) << list;
  }
  EXPECT_EQ(logged.Text().find("lua_error"), std::string::npos) << logged.Text();
}

// Every table loads, every reference between tables resolves and every
// name has its text.
TEST_F(SampleDataTest, MasterDataLoadsAndHangsTogether) {
  for (const char* name : {"AbilitySpecList", "MachineSpecList", "StageList", "messagestring",
                           "SpecProfileList", "MiscData"})
    ASSERT_TRUE(Language::LoadTable(name)) << name;
  native::testing::LogCapture logged;
  ASSERT_TRUE(Database::loadResidentData());
  EXPECT_EQ(logged.Text().find("##"), std::string::npos) << logged.Text();

  ASSERT_GE(Database::GetUnitSpecCount(), 4);
  ASSERT_GE(Database::GetWarshipSpecCount(), 1);
  const int units = Database::GetUnitSpecCount();
  for (int i = 0; i < units + Database::GetWarshipSpecCount(); ++i) {
    const Database::MachineSpec spec =
        i < units ? Database::GetUnitSpec(i) : Database::GetWarshipSpec(i - units);
    SCOPED_TRACE(Database::formatSpecId(spec.GetId()));
    EXPECT_EQ(Database::FindMachineSpec(spec.GetId()), spec);
    ASSERT_NE(spec.GetName(), nullptr);
    EXPECT_TRUE(spec.GetFootprint());
    EXPECT_TRUE(Database::FindMachineSpec(spec.GetProductId()));
    EXPECT_GT(spec.GetWeaponTotal(), 0);
    Military::Machine machine;
    machine.spec = spec;
    for (int w = 0; w < spec.GetWeaponTotal(); ++w) {
      const Database::WeaponSpec weapon = spec.GetWeapon(w);
      ASSERT_TRUE(weapon);
      // The rules see a usable weapon: power, costs within bounds, ranges.
      const Military::MachineWeapon view = machine.getWeapon(w);
      EXPECT_GT(view.getPower(false), 0);
      EXPECT_GE(view.getConsumeEn(), 5);
      EXPECT_LE(view.getConsumeEn(), 999);
      EXPECT_LE(view.getCriticalRate(), 100);
      EXPECT_LE(view.getMinRange(), view.getMaxRange());
      EXPECT_NE(weapon.GetName(), nullptr);
      EXPECT_NE(weapon.GetKindName(), nullptr);
      EXPECT_TRUE(weapon.GetRangeShape());
      // A sample weapon fires from exactly the layers it can reach.
      for (int layer = 0; layer < 5; ++layer) {
        EXPECT_EQ(view.hasTerrainFlag(layer), view.canUseOnTerrain(layer) > 0) << w << " " << layer;
      }
      if (weapon.IsMapWeapon()) {
        EXPECT_TRUE(weapon.GetMapRangeShape());
      } else {
        // The reach the rules read from the weapon's range shape is the
        // range its record lists (and the weapon list shows).
        EXPECT_EQ(view.getMinRange(), weapon.GetMinRange()) << weapon.GetName();
        EXPECT_EQ(view.getMaxRange(), weapon.GetMaxRange()) << weapon.GetName();
      }
    }
    for (int a = 0; a < Database::MachineSpec::kAbilityCount; ++a) {
      if (spec.GetAbility(a)) {
        EXPECT_TRUE(spec.GetAbility(a).GetDescription());
      }
    }
    if (spec.IsWarship()) {
      EXPECT_GT(spec.GetTeamsCarried(), 0);
    }
    EXPECT_TRUE(Database::GetMachineGrowthRow(3, 1, spec.IsWarship(), false));
    EXPECT_GT(Database::GetGrowthPoints(spec, 2), 0);
  }
  // The prototype turns into its custom form with its pilot, and back.
  const Database::MachineSpec prototype = Database::FindMachineSpecByText("G1300U03300");
  EXPECT_FALSE(prototype.IsSellable());
  EXPECT_TRUE(prototype.HasConversion(8));
  const Database::SpecId ren = Database::ParseSpecId("G1300C00100");
  EXPECT_EQ(prototype.GetPilotForm(ren).GetPilotBaseForm(), prototype);
  // The Vanguard, the master of the player's first group, takes the
  // Sentinel as its other form (an alternative) with its own
  // transformation ability: the unit sortie window offers the change.
  const Database::MachineSpec vanguard = Database::FindMachineSpecByText("G1300U00100");
  EXPECT_EQ(vanguard.GetConversion(2), Database::FindMachineSpecByText("G1300U00200"));
  bool transforms = false;
  for (int a = 0; a < Database::MachineSpec::kAbilityCount; ++a) {
    transforms |= vanguard.GetAbility(a) &&
                  vanguard.GetAbility(a).GetId() == Database::GetConversionAbilityId(2);
  }
  EXPECT_TRUE(transforms);

  ASSERT_GE(Database::GetCharacterSpecCount(), 4);
  for (int i = 0; i < Database::GetCharacterSpecCount(); ++i) {
    const Database::CharacterSpec spec = Database::GetCharacterSpec(i);
    SCOPED_TRACE(Database::formatSpecId(spec.GetId()));
    EXPECT_NE(spec.GetLongName(), nullptr);
    EXPECT_TRUE(spec.GetTensionTable());
    EXPECT_TRUE(spec.GetSkill(0));
    EXPECT_TRUE(spec.GetSkill(0).GetDescription());
    EXPECT_TRUE(Database::GetCharacterGrowthRow(spec.GetGrowthType(), 99));
    const Database::SaqRecord saq = Database::GetSaq(spec.GetSaqIndex());
    ASSERT_TRUE(saq);
    EXPECT_TRUE(saq.GetSkill(0));
    // Every skill the character learns shows in the skill window with a
    // name (its effect's) and a description.
    for (int e = 0; e < Database::SaqRecord::kEntryCount; ++e) {
      const Database::SkillSpec skill = saq.GetSkill(e);
      if (!skill) continue;
      SCOPED_TRACE(skill.GetCode());
      const char* name = Database::FindAbilityEffect(skill.GetCode()).GetName();
      EXPECT_TRUE(name != nullptr && name[0] != '\0');
      const char* text = skill.GetDescription().GetText();
      EXPECT_TRUE(text != nullptr && text[0] != '\0');
    }
    if (spec.HasLinkedId()) {
      EXPECT_TRUE(Database::FindCharacterSpec(spec.GetLinkedId()));
    }
  }
  EXPECT_GE(Database::GetPresetCharacterCount(), 1);
  EXPECT_NE(Database::GetRandomMyCharaName(0), nullptr);
  EXPECT_NE(Database::GetRandomMyCharaName(1), nullptr);
  EXPECT_NE(Database::GetMyCharaPartsEntry(0).GetName(), nullptr);
  // The music assignments find parts tracks, each with a start time, and
  // characters with music of their own.
  const UserBgm::MasterData& music = Database::GetMusicMasterData();
  EXPECT_FALSE(music.MyCharaTracks().empty());
  for (const int32_t track : music.MyCharaTracks()) {
    float seconds = 0.0f;
    EXPECT_TRUE(music.MyCharaStartSeconds(track, &seconds) && seconds > 0.0f) << track;
  }
  for (const UserBgm::MusicCharacter& c : music.MusicCharacters()) EXPECT_GT(c.defaultTrack, 0);
  EXPECT_FALSE(music.MusicCharacters().empty());

  ASSERT_GE(Database::GetStageCount(), 3);
  for (int i = 0; i < Database::GetStageCount(); ++i) {
    const Database::Stage stage = Database::GetStageByIndex(i);
    SCOPED_TRACE(stage.GetId());
    EXPECT_NE(stage.GetTitle(), nullptr);
    std::vector<std::pair<Database::MachineSpec, uint8_t>> units;
    stage.CollectUnits(&units);
    EXPECT_EQ(static_cast<int32_t>(units.size()), stage.GetUnitCount());
    EXPECT_GT(units.size(), 0u);
  }
  // Every quest has its condition, a name and a reward text of its own
  // for the quest list; one quest stays masked until it is cleared.
  for (int i = 0; i < Database::GetQuestCount(); ++i) {
    const Database::Quest quest = Database::GetQuest(i);
    SCOPED_TRACE(quest.GetId());
    EXPECT_NE(quest.GetText(), nullptr);
    const char* name = Database::GetStageText(quest.GetNameTextIndex());
    const char* reward = Database::GetStageText(quest.GetRewardTextIndex());
    ASSERT_NE(name, nullptr);
    ASSERT_NE(reward, nullptr);
    EXPECT_STRNE(name, "");
    EXPECT_STRNE(reward, "");
    EXPECT_STRNE(name, quest.GetText());
  }
  EXPECT_STREQ(Database::GetStageText(Database::FindQuest(1).GetNameTextIndex()), "First Light");
  EXPECT_EQ(Database::FindQuest(3).GetHiddenFlag(), 2);
  EXPECT_EQ(Database::FindQuest(1).GetHiddenFlag(), 0);
  EXPECT_EQ(Database::FindQuest(2).GetSeries(), Database::parseSeriesCode("G1300", false));
  EXPECT_EQ(Database::FindGuestUnitIndex(Database::ParseSpecId("G1300U00300")), 0);

  for (const char* id : {"G1300U00100", "G1300W00100", "G1300C00100"}) {
    const Database::SpecProfile profile = Database::FindSpecProfile(Database::ParseSpecId(id));
    ASSERT_TRUE(profile) << id;
    EXPECT_NE(profile.GetSubjectName(), nullptr) << id;
    EXPECT_NE(profile.GetText(), nullptr) << id;
  }
  for (int i = 0; i < Database::GetSeriesCount(); ++i)
    EXPECT_NE(Database::GetSeriesName(Database::GetSeries(i)), nullptr);
  EXPECT_STREQ(Database::GetSeriesName(Database::FindSeries(0x004726FE)), "TAVIS");
  // A series' stages are those whose series key is its word; the series
  // achievements walk them.
  const Achievement::GameRecords& records = Briefing::GetCampaignRecords();
  bool frontier = false;
  for (size_t i = 0; i < records.SeriesCount(); ++i) {
    const Achievement::SeriesRecord series = records.Series(i);
    if (series.id != "G1300") continue;
    frontier = true;
    EXPECT_EQ(series.group, 1);
    EXPECT_EQ(series.stages, (std::vector<uint32_t>{1010, 1020, 1030}));
  }
  EXPECT_TRUE(frontier);
  // The quests the top menu checks carry their rewards and follow-ups.
  const Database::Quest clearTwo = Database::FindQuest(4);
  ASSERT_EQ(clearTwo.GetU16ACount(), 1);
  EXPECT_EQ(clearTwo.GetU16A(0), 100);
  EXPECT_EQ(clearTwo.Data()[105], 1);
  std::vector<Database::Stage> frontierStages;
  Database::CollectStagesWithField4(Database::FindQuest(5).GetNumber(0), &frontierStages);
  EXPECT_EQ(frontierStages.size(), 3u);
  EXPECT_EQ(Database::FindQuest(5).GetIdList4(0), Database::ParseSpecId("G1300U00200"));
  EXPECT_EQ(Database::FindQuest(6).GetValue102(), 5);
  ASSERT_GE(Database::GetTutorialCount(), 2);
  for (int i = 0; i < Database::GetTutorialCount(); ++i) {
    EXPECT_GT(std::string(Database::GetTutorial(i).GetTitle()).size(), 0u);
    EXPECT_GT(std::string(Database::GetTutorial(i).GetText()).size(), 0u);
  }
  EXPECT_NE(Database::FindGroupSendingMission(1).GetName(), nullptr);
  // The dispatch missions carry their requirements and rewards.
  const Database::GroupSendingMission patrol = Database::FindGroupSendingMission(1);
  ASSERT_EQ(patrol.GetRequirementCount(), 2);
  EXPECT_EQ(patrol.GetRequirement(0).GetKind(), '[');
  EXPECT_EQ(patrol.GetRequirement(1).GetValue(0), 100);
  EXPECT_EQ(patrol.GetRank(), 7);
  EXPECT_TRUE(patrol.GetRestriction(0).GetMachineSpec());
  EXPECT_EQ(patrol.GetUnitReward(0).GetRollCount(), 2);
  EXPECT_TRUE(Database::FindAbilityEffect(patrol.GetSkillReward(0).GetId()));
  EXPECT_TRUE(Database::FindAbilitySpec(patrol.GetAbilityReward(0).GetId()));
  EXPECT_EQ(Database::GetGroupSendingMissionsOfCategory(1).size(), 2u);
  EXPECT_EQ(Database::FindGroupSendingMission(3).GetRequirement(0).GetKind(), '\\');
  // Every mission lasts a while; mission 4 is a cumulative one (kind byte
  // 86) whose reward entries name a unit, items and a character.
  for (int32_t i = 0; i < Database::GetGroupSendingMissionCount(); ++i)
    EXPECT_GT(Database::ReadU16(Database::GetGroupSendingMission(i).Data(), 78), 0) << i;
  const Database::GroupSendingMission watch = Database::FindGroupSendingMission(4);
  ASSERT_TRUE(watch);
  EXPECT_EQ(Database::ReadU8(watch.Data(), 86), 5);
  ASSERT_EQ(watch.GetRestrictionCount(), 3);
  EXPECT_TRUE(watch.GetRestriction(0).GetMachineSpec());
  EXPECT_EQ(watch.GetRestriction(1).GetValue4(), 2);
  EXPECT_TRUE(watch.GetRestriction(2).GetCharacterSpec());
  EXPECT_GT(Database::CalcTable::GetCommandByte(120, Database::CalcTable::kCaptainColumn), 0);
  EXPECT_GT(Database::CalcTable::GetRatio3(0), 0.0f);
  EXPECT_GT(Database::CalcTable::GetAwakePower(150), 0);
  EXPECT_NE(Database::CalcTable::GetByte16(120), 0);
  // The option parts the sample offers can be fitted and act.
  EXPECT_EQ(Database::FindAbilitySpec(130).getBarrierFor(1), 1500);
  EXPECT_EQ(Database::FindAbilitySpec(140).GetPlacement(), 1);
  EXPECT_TRUE(Database::FindAbilitySpec(150).hasReduction());
  EXPECT_GT(Database::FindAbilitySpec(100).GetPrice(), 0);
  for (uint16_t id = 0; id < 4; ++id) {
    const Database::CellAttribute cell = Database::FindCellAttribute(id);
    ASSERT_TRUE(cell) << id;
    EXPECT_NE(cell.GetBattleBackground1().GetName(), nullptr);
    EXPECT_NE(cell.GetBattleBackground2().GetName(), nullptr);
  }

  Database::StartLoadCharacterConversionList();
  Database::StartLoadGalleryMovieList();
  Database::StartLoadSeriesProfileList();
  while (!Database::PollCharacterConversionList() || !Database::PollGalleryMovieList() ||
         !Database::PollSeriesProfileList()) {
  }
  EXPECT_TRUE(
      Database::FindCharacterSpec(Database::FindCharacterConversion(ren, 1).GetConverted()));
  EXPECT_STREQ(Database::GetGalleryMovie(0).GetName(1), "EVCPT001");
  const Database::SeriesProfile series = Database::FindSeriesProfile(0x00470514);
  EXPECT_STREQ(series.GetSeriesName(), "Mobile Frontier");
  EXPECT_NE(series.GetText(), nullptr);
}

// The sample campaign ends in the staff roll whatever order the player
// clears its stages in: the clear that completes the campaign (the
// bookkeeping's completion word 0 turning 1) is always of a stage whose
// record has the closing-talk flag (bit 0), so the closing talk plays and,
// with the word at 1, the staff roll follows it. Every order the opened
// stages allow is played on the real stage table and clear records.
TEST_F(SampleDataTest, EveryOrderOfClearsCompletesTheCampaignAtAStageWithAClosingTalk) {
  ASSERT_TRUE(BriefingConstants());
  for (const char* name : {"StageList", "messagestring"}) ASSERT_TRUE(Language::LoadTable(name));
  ASSERT_TRUE(Database::loadResidentData());
  Army::initTable();
  ASSERT_TRUE(GameState::initPools());
  GameStateTest::FakeEnvironment environment;
  GameState::SetEnvironment(&environment);
  // The campaign block stays for the process: it is left empty again.
  struct Restore {
    ~Restore() {
      resetBriefingBuffers();
      GameState::SetEnvironment(nullptr);
      GameState::releasePools();
    }
  } restore;
  allocateBriefingBuffers();

  std::vector<int32_t> stages;
  for (int i = 0; i < Database::GetStageCount(); ++i) {
    const int32_t id = Database::GetStageByIndex(i).GetId();
    if (id != 0 && id < Briefing::StageClearBuffer::kFinalStageId) stages.push_back(id);
  }
  ASSERT_GE(stages.size(), 3u);
  std::sort(stages.begin(), stages.end());
  int played = 0;
  do {
    resetBriefingBuffers();
    std::fill(std::begin(environment.words), std::end(environment.words), 0u);
    std::string order;
    bool playable = true;
    for (size_t i = 0; i < stages.size() && playable; ++i) {
      const int32_t id = stages[i];
      // A player can only start a stage the top menu offers: an opened one.
      playable = Briefing::StageClearBuffer::IsOpened(id, 0);
      if (!playable) break;
      order += std::to_string(id) + " ";
      Briefing::StageClearBuffer::SetClear(id, 0);
      const bool completed = environment.words[0] == 1;
      EXPECT_EQ(completed, i + 1 == stages.size()) << order;
      if (completed) {
        EXPECT_TRUE(Database::FindStage(id, false).HasFlag(0))
            << "the campaign completes at " << id << " (clears " << order
            << "), which has no closing talk: the staff roll never plays";
      }
    }
    if (playable) ++played;
  } while (std::next_permutation(stages.begin(), stages.end()));
  EXPECT_GE(played, 2) << "the sample has stages the player may clear in either order";

  // The completion makes the final stage's series the one the top menu
  // turns to: a series of its own. Its clear, after the completion, makes
  // the completion bonus due; it has a closing talk of its own.
  resetBriefingBuffers();
  std::fill(std::begin(environment.words), std::end(environment.words), 0u);
  std::sort(stages.begin(), stages.end());
  for (const int32_t id : stages) Briefing::StageClearBuffer::SetClear(id, 0);
  ASSERT_EQ(environment.words[0], 1u);
  const Database::Stage final =
      Database::FindStage(Briefing::StageClearBuffer::kFinalStageId, false);
  ASSERT_TRUE(final) << "the sample has the final stage";
  for (const int32_t id : stages)
    EXPECT_NE(Database::FindStage(id, false).GetField4(), final.GetField4()) << id;
  EXPECT_TRUE(final.HasFlag(0));
  EXPECT_EQ(environment.words[80], 0u);
  EXPECT_EQ(environment.words[33], static_cast<uint32_t>(final.GetField4()));
  Briefing::StageClearBuffer::SetClear(final.GetId(), 0);
  EXPECT_EQ(environment.words[80], 1u);
}

}  // namespace
