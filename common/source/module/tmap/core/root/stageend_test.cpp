// The end of a stage as the running game plays it: the stage script's
// check after a battle loses the stage (the game-over screen, whose retry
// starts the stage again in place and whose give-up ends the map, both
// with the campaign as the stage began) or wins it (the results, whose pages
// lead to the capital and out of the map as cleared, the clear reported
// through the telemetry client's offline store); and the results' MVP
// ranking.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/campaignenvironment.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/kpisend/kpistagesend.h"
#include "common/source/module/telemetry/kpicatalogue.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/data/stagecleartable.h"
#include "common/source/module/tmap/core/root/gameover.h"
#include "common/source/module/tmap/core/root/mapdialog.h"
#include "common/source/module/tmap/core/root/mapsaveload.h"
#include "common/source/module/tmap/core/root/scriptstageend.h"
#include "common/source/module/tmap/core/root/stageclear.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/module/tmap/window/score.h"
#include "common/source/system/network/statsandachievements.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/telemetry/kpiinterfacetable.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/kpiwebapi.h"
#include "common/source/system/telemetry/offlinedatabank.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

// Stands for the battle whose aftermath decided the stage: a battle
// control (type 5) that takes the input until it is told to end.
class FinishingBattle final : public Task {
 public:
  FinishingBattle() : Task(TaskType::kBattleControl, true) {}
  void Update(const TaskParam& param) override {
    (void)param;
    if (over) End();
  }
  bool over = false;
};

TEST(StageClearRankingTest, RanksByDestroyedThenScoreThenBattlesThenRole) {
  using Key = StageClear::MvpKey;
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::vector<size_t> expected;
  };
  const Case cases[] = {
      {"no candidate", {}, {}},
      {"destroyed count first", {{1, 900, 9, 0}, {3, 100, 1, 0}, {2, 0, 0, 0}}, {1, 2, 0}},
      {"ties fall to score, battles, role",
       {{2, 100, 1, 0}, {2, 100, 1, 100000}, {2, 100, 2, 0}, {2, 200, 1, 0}},
       {3, 2, 1}},
      {"identical keys give one rank", {{2, 50, 1, 0}, {2, 50, 1, 0}, {1, 0, 1, 0}}, {0, 2}},
      {"at most three", {{1, 0, 1, 0}, {2, 0, 1, 0}, {3, 0, 1, 0}, {4, 0, 1, 0}}, {3, 2, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(StageClear::RankMvp(c.keys), c.expected) << c.name;
  EXPECT_EQ(StageClear::ClampMoney(-5), 0);
  EXPECT_EQ(StageClear::ClampMoney(1000000000), 999999999);
  EXPECT_EQ(StageClear::ClampMoney(12345), 12345);
}

TEST(StageClearRankingTest, RewardsFollowTheDifficulty) {
  struct Case {
    int32_t difficulty;
    bool first, challenge1, challenge2;
    std::array<int32_t, 4> rewards;
  };
  const Case cases[] = {
      {0, true, false, false, {1, 0, 0, 0}},  {1, true, true, true, {2, 1, 2, 1}},
      {2, false, false, true, {0, 0, 3, 2}},  {3, true, true, true, {4, 2, 5, 4}},
      {3, false, false, false, {0, 0, 0, 4}}, {9, false, true, false, {0, 2, 0, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StageClear::ComputeRewards(c.difficulty, c.first, c.challenge1, c.challenge2),
              c.rewards)
        << c.difficulty;
  }
}

class StageEndTest : public TMapTest::RunningMapTest {
 protected:
  Stage* GetStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  template <typename T>
  T* Find(uint16_t type) const {
    return Map() != nullptr ? dynamic_cast<T*>(Map()->FindTask(type)) : nullptr;
  }
  // Every unit of the armies `first`..`last` is destroyed, then the hook
  // the battle control runs after a battle starts.
  void DestroyArmiesAndEndBattle(uint8_t first, uint8_t last) {
    int destroyed = 0;
    for (const auto& unit : GetStage()->GetUnits()) {
      const uint8_t army = Army::indexOf(unit->GetForce());
      if (army < first || army > last) continue;
      unit->hp = 0;
      ++destroyed;
    }
    ASSERT_GT(destroyed, 0);
    auto* runner = Find<StageScriptRunner>(TaskType::kEventScriptExecuter);
    ASSERT_NE(runner, nullptr);
    ASSERT_TRUE(RunUntil([&] { return !runner->IsHookRunning(); }));
    ASSERT_TRUE(runner->StartHook("AfterBattle"));
  }
  // The campaign the running map changes is the one a new game starts
  // (made once per process as the start-up makes it); the test gives the
  // block back at its end.
  void KeepCampaign() {
    // The list sizes of the sample's system constants (the capture list's).
    ASSERT_TRUE(::BriefingConstants());
    constantsLoaded_ = true;
    allocateBriefingBuffers();
    ASSERT_NE(Briefing::GetBlock(), nullptr);
    block_.assign(Briefing::GetBlock(), Briefing::GetBlock() + Briefing::GetBlockSize());
  }
  // The telemetry client with consent but without a log-in: what the
  // stage sends waits in its offline store (given back empty at the end).
  static void KeepTelemetryOffline() {
    Kpi::Settings settings;
    settings.baseUrl = "https://telemetry.invalid/000000/api/";
    Kpi::SetSettings(settings);
    Kpi::ResetServiceState();
    Kpi::GetOfflineDataBank().Clear();
    Agreement::GetSystemParameter().SetAnalyticsConsent(true);
    Kpi::Initialize();
  }
  // The stored record of `event`'s interface, when it holds that event.
  static bool Stored(Kpi::KpiNoColumnData event, int32_t interfaceId) {
    for (const Kpi::OfflineRecord& record : Kpi::GetOfflineDataBank().Records()) {
      if (record.interfaceId != interfaceId) continue;
      Kpi::KpiNoColumnData stamped = event;
      Kpi::StampEvent(stamped, Kpi::FormatUtcTime(record.time));
      if (record.payload == Kpi::PackKpiParams({stamped})) return true;
    }
    return false;
  }
  // The achievements client (fresh, nothing achieved) for the test; one
  // the test found is left, one it made goes at its end.
  void MakeAchievements() {
    ASSERT_EQ(Network::StatsAndAchievements::Get(), nullptr);
    ASSERT_TRUE(Network::StatsAndAchievements::Create());
    achievementsMade_ = true;
  }
  void UseCampaignEnvironment() {
    GameState::SetEnvironment(&GameFlow::GetCampaignEnvironment());
    environmentSet_ = true;
  }
  void TearDown() override {
    if (environmentSet_) GameState::SetEnvironment(nullptr);
    RunningMapTest::TearDown();
    if (achievementsMade_) Network::StatsAndAchievements::Release();
    Kpi::SetSettings(Kpi::Settings{});
    Kpi::ResetServiceState();
    Kpi::GetOfflineDataBank().Clear();
    Agreement::GetSystemParameter().Reset();
    CommonLayout::Backlog::ClearHeldEntries();
    if (!block_.empty()) std::copy(block_.begin(), block_.end(), Briefing::GetBlock());
    if (constantsLoaded_) Briefing::ResetConstants();
  }
  // What the stage changes in the campaign while it runs, as the game
  // records it: a capture and a quest achieved; and a score.
  static constexpr uint16_t kStageQuest = 4001;
  static constexpr int32_t kQuestOpen = 1;
  static constexpr int32_t kQuestDone = 3;
  void ChangeCampaign(RootTask& map) {
    // An enemy's machine, as a capture takes it.
    Database::SpecId captured;
    for (const auto& unit : GetStage()->GetUnits()) {
      const Military::Member* member = unit->GetMember();
      if (member != nullptr && member->getMachine() != nullptr)
        captured = member->getMachine()->getSpecId();
    }
    ASSERT_GE(Briefing::BBCaptureList::AddListDirect(captured), 0);
    Briefing::QuestStatusBuffer::Open(kStageQuest);
    ASSERT_EQ(Briefing::QuestStatusBuffer::GetStatus(kStageQuest), kQuestOpen);
    Briefing::QuestStatusBuffer::SetStatus(kStageQuest, kQuestDone);
    map.GetRestorationBuffer().achievedQuests.push_back(kStageQuest);
    map.SetScore(map.GetScore() + 4500);
  }
  // The campaign as the stage began: every capture entry as it was kept,
  // the quest back to open, the score the stage started with.
  void ExpectCampaignAtStart(const RootTask& map, int32_t startScore,
                             const std::vector<Database::SpecId>& captures) {
    for (size_t i = 0; i < captures.size(); ++i)
      EXPECT_EQ(Briefing::BBCaptureList::GetEntry(static_cast<int32_t>(i)), captures[i]) << i;
    EXPECT_EQ(Briefing::QuestStatusBuffer::GetStatus(kStageQuest), kQuestOpen);
    EXPECT_EQ(map.GetScore(), startScore);
  }
  static std::vector<Database::SpecId> Captures() {
    std::vector<Database::SpecId> ids;
    for (int32_t i = 0; i < Briefing::BBCaptureList::GetCapacity(); ++i)
      ids.push_back(Briefing::BBCaptureList::GetEntry(i));
    return ids;
  }

 private:
  std::vector<uint8_t> block_;
  bool constantsLoaded_ = false;
  bool achievementsMade_ = false;
  bool environmentSet_ = false;
};

TEST_F(StageEndTest, ALostStageRetriesInPlaceAndAWonStageShowsItsResultsAndLeavesCleared) {
  ASSERT_NO_FATAL_FAILURE(KeepCampaign());
  PutSaveLoadScreenData();
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  RootTask* map = Map();
  const std::vector<Database::SpecId> captures = Captures();
  const int32_t startScore = map->GetRestorationBuffer().startScore;
  ASSERT_NO_FATAL_FAILURE(ChangeCampaign(*map));
  // The event battle's challenge was met when the stage began; the retry
  // reads the conditions afresh and gives it back.
  map->GetRestorationBuffer().conditionFlag = true;
  // The dialogue log as the first turn began; a line logged since goes
  // with a retry.
  ASSERT_NE(TMap::Backlog::Find(), nullptr);
  TMap::Backlog* log = TMap::Backlog::Find();
  ASSERT_NE(log, nullptr);
  EXPECT_FALSE(map->GetRestorationBuffer().backlogImage.empty());
  const size_t startLines = log->GetLog().GetEntries().size();
  log->AddMovie(2, 0);
  ASSERT_EQ(log->GetLog().GetEntries().size(), startLines + 1);
  // Lost: on this event battle the guest's units are the player's side.
  constexpr uint8_t kGuest = 1;
  ASSERT_NO_FATAL_FAILURE(DestroyArmiesAndEndBattle(kGuest, kGuest));
  ASSERT_TRUE(RunUntil([&] {
    const auto* screen = Find<GameOver>(GameOver::kTypeId);
    return screen != nullptr && screen->GetState() == GameOver::kChoosing;
  }));
  auto* runner = Find<StageScriptRunner>(TaskType::kEventScriptExecuter);
  EXPECT_TRUE(runner->IsStageDecided());
  EXPECT_EQ(Find<StageClear>(StageClear::kTypeId), nullptr);
  GameOver* screen = Find<GameOver>(GameOver::kTypeId);
  EXPECT_EQ(screen->GetChoice(), GameOver::kRetry);
  EXPECT_FALSE(GetCursorDisplayState().visible) << "the map cursor hides under the screen";
  int32_t message = 0, hide = 0;
  screen->GetInformationMessageId(&message, &hide);
  EXPECT_EQ(message, 4840);
  // Down reaches the load command: decide opens the map's load list over
  // the screen, and a cancel there brings the commands back with the map
  // still running; up and decide retry.
  Frame(Input::kDown);
  EXPECT_EQ(screen->GetChoice(), GameOver::kLoad);
  Frame(Input::kConfirm);
  EXPECT_EQ(screen->GetState(), GameOver::kLoading);
  MapSaveLoad* loadList = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    loadList = Find<MapSaveLoad>(MapSaveLoad::kType);
    return loadList != nullptr && loadList->GetStep() == MapSaveLoad::kScreen &&
           loadList->GetScreen()->GetList().GetState() == SaveLoad::SaveLoadList::kWaiting;
  }));
  EXPECT_EQ(loadList->GetScreenMode(), MapSaveLoad::kLoadList);
  EXPECT_FALSE(loadList->IsFromMap());
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == GameOver::kChoosing; }));
  EXPECT_EQ(Find<MapSaveLoad>(MapSaveLoad::kType), nullptr);
  EXPECT_EQ(map->GetExitKind(), RootTask::kExitNone);
  EXPECT_EQ(screen->GetChoice(), GameOver::kLoad);
  Frame(Input::kUp);
  Frame(Input::kConfirm);
  EXPECT_EQ(screen->GetState(), GameOver::kStartFadeOut);
  // The stage starts again on the same map (a retry skips the opening, so
  // the start-up may end within one frame): the destroyed guest stands
  // again and the new script runner has not decided anything.
  ASSERT_TRUE(RunUntil([&] {
    return Find<GameOver>(GameOver::kTypeId) == nullptr && TMapTest::IsPlayerPhaseUnderWay(*map);
  }));
  EXPECT_EQ(Map(), map);
  runner = Find<StageScriptRunner>(TaskType::kEventScriptExecuter);
  ASSERT_NE(runner, nullptr);
  EXPECT_FALSE(runner->IsStageDecided());
  bool guestStands = false;
  for (const auto& unit : GetStage()->GetUnits())
    guestStands = guestStands || IsStandingPlayer(*unit, true);
  EXPECT_TRUE(guestStands);
  ExpectCampaignAtStart(*map, startScore, captures);
  EXPECT_TRUE(GetCursorDisplayState().visible);
  EXPECT_EQ(map->GetStageConditions().GetStatus(StageConditions::kChallenge,
                                                StageConditions::kEventBattleSet),
            StageConditions::kAchieved);
  EXPECT_EQ(log->GetLog().GetEntries().size(), startLines);
  EXPECT_TRUE(CommonLayout::Backlog::GetHeldEntries().empty()) << "a lost stage hands on nothing";

  // Won: the three enemy armies go. The results open on the MVP page (the
  // campaign's stages listed, the first ones open); the test gives the
  // capital back at its end. The guest's warship is taken into the
  // player's army as a destroyer of one enemy: it ranks first and its
  // crew gain a share of the stage's experience, each one point short of a
  // level.
  Briefing::StageClearBuffer::Init();
  // Won the opening event battle first: no results; the opening counts as
  // watched and the stage goes on with its main part on the same map, where
  // the enemy fleet and the guests stand again, whole, and a new script
  // runner has decided nothing.
  const int32_t eventNumber = GetCurrentStageRecord().stageNumber;
  ASSERT_EQ(eventNumber % 10, 1);
  ASSERT_FALSE(Briefing::StageClearBuffer::IsWatchedStartEvent(eventNumber / 10 * 10));
  // The event battle's last battle meets its challenge (given back at the
  // retry): the stage's script announces the bonus of its opening event
  // battle, 500 in the sample stage list, and the score takes it:
  // 1200 + 500. The main part goes on with that score.
  map->SetScore(1200);
  ASSERT_NO_FATAL_FAILURE(DestroyArmiesAndEndBattle(3, 5));
  ASSERT_TRUE(RunUntil([&] {
    // The main part's own stage start counts its first turn again (its
    // conditions window is read on the way).
    return TMapTest::IsPlayerPhaseUnderWay(*map) &&
           GetCurrentStageRecord().stageNumber == eventNumber + 1 && GetStage()->GetTurn() == 1;
  }));
  EXPECT_EQ(Map(), map);
  EXPECT_EQ(map->GetExitKind(), RootTask::kExitNone);
  EXPECT_EQ(Find<StageClear>(StageClear::kTypeId), nullptr);
  EXPECT_TRUE(Briefing::StageClearBuffer::IsWatchedStartEvent(eventNumber / 10 * 10));
  EXPECT_FALSE(Briefing::StageClearBuffer::IsCleared(eventNumber / 10 * 10, 4));
  runner = Find<StageScriptRunner>(TaskType::kEventScriptExecuter);
  ASSERT_NE(runner, nullptr);
  EXPECT_FALSE(runner->IsStageDecided());
  int standingEnemies = 0;
  for (const auto& unit : GetStage()->GetUnits()) {
    if (!IsStandingEnemy(*unit)) continue;
    ++standingEnemies;
    // The fleet the opening battle broke comes back worn: a hundredth of
    // its HP.
    EXPECT_EQ(unit->GetHp(), std::max(1, unit->GetMaxHp() / 100)) << unit->settings.label;
  }
  EXPECT_GT(standingEnemies, 0);
  Briefing::ClearPending();
  Briefing::SetTimeItems(0);
  constexpr int32_t kScore = 1700;
  const int32_t capital = Briefing::GetCapital();
  const Database::Stage record = Database::FindStage(GetCurrentStageRecord().stageNumber, true);
  ASSERT_TRUE(record);
  const int32_t baseId = record.GetId() / 10 * 10;
  const int32_t difficulty = GetStage()->GetDifficulty();
  Unit* mvp = nullptr;
  for (const auto& unit : GetStage()->GetUnits()) {
    if (unit->settings.label == "GuestWS" && unit->IsPlaced()) mvp = unit.get();
  }
  ASSERT_NE(mvp, nullptr);
  mvp->GetMember()->getGroup()->army = 0;
  mvp->battleTotal = 1;
  constexpr int kLastSeat = 5;
  std::vector<Military::Character*> crew;
  for (int slot : {0, kLastSeat}) {
    Military::Character* c = mvp->GetMember()->getCharacter(slot);
    ASSERT_NE(c, nullptr) << slot;
    c->setExp(c->getNextLevelExp() - 1);
    crew.push_back(c);
  }
  const int16_t levels[] = {crew[0]->level, crew[1]->level};
  map->AddStageExperience(100);
  // A warship above level 34 among the MVPs' groups earns its
  // achievement; the clear clears every quest's "new" mark; the top
  // menu's save offer and the save information's last stage are unset.
  Military::Machine* warship = mvp->GetMember()->getMachine();
  ASSERT_NE(warship, nullptr);
  ASSERT_TRUE(warship->isWarship());
  warship->level = 35;
  constexpr int kWarshipLevelAchievement = 29;
  ASSERT_NO_FATAL_FAILURE(MakeAchievements());
  ASSERT_FALSE(Network::StatsAndAchievements::Entry(kWarshipLevelAchievement).achieved);
  Briefing::QuestStatusBuffer::SetNew(kStageQuest, 1);
  constexpr int kSaveOfferWord = 32, kLastClearedWord = 50;
  const std::array<uint32_t, 2> words = {GameFlags::GetWord(kSaveOfferWord),
                                         GameFlags::GetWord(kLastClearedWord)};
  GameFlags::SetWord(kSaveOfferWord, 0);
  GameFlags::SetWord(kLastClearedWord, 0);
  // The sample's quest for a clear with a normal group deployed: the clear
  // counts one, and the results' quest check sees the player's deployed
  // unit on the running map.
  // The quests tell the map from the menus as the game does, by the
  // campaign's view of the running map.
  UseCampaignEnvironment();
  constexpr uint16_t kClearQuest = 7;
  constexpr int32_t kQuestAchieved = 2;
  Briefing::QuestStatusBuffer::SetFreeBuffer(2, 0);
  Briefing::QuestStatusBuffer::Open(kClearQuest);
  ASSERT_EQ(Briefing::QuestStatusBuffer::GetStatus(kClearQuest), kQuestOpen);
  const int32_t normalGroupClears = Briefing::QuestStatusBuffer::GetFreeBuffer(2);
  KeepTelemetryOffline();
  // An item of the stage's acquisition list that waits already (a quest
  // gave it) is not obtained again, and its refusal is no failure.
  const Database::SpecId waiting = [&] {
    std::ifstream in(StageClearTable::kPath, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    StageClearTable table;
    const StageClearTable::Record* listed = table.Load(bytes) ? table.Find(baseId) : nullptr;
    return listed != nullptr && listed->entries.size() > 1 ? listed->entries.front()
                                                           : Database::SpecId{};
  }();
  ASSERT_FALSE(waiting.IsNone()) << "the sample stage's list names two items";
  ASSERT_FALSE(Briefing::IsSpecObtained(waiting));
  constexpr int32_t kQuestSource = 2;
  ASSERT_TRUE(Briefing::AddPendingSpec(waiting, kQuestSource, kClearQuest));
  EXPECT_TRUE(Briefing::IsSpecObtained(waiting));
  native::testing::LogCapture grantLog;
  // The battle that destroyed the last enemies is still finishing: the
  // results wait, suspended, until it has ended.
  auto* battle = new FinishingBattle;
  map->AddTask(battle, Task::kPriorityLast);
  ASSERT_NO_FATAL_FAILURE(DestroyArmiesAndEndBattle(3, 5));
  ASSERT_TRUE(RunUntil([&] { return Find<StageClear>(StageClear::kTypeId) != nullptr; }));
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(Find<StageClear>(StageClear::kTypeId)->GetState(), Task::kSuspended);
  EXPECT_EQ(Find<StageClear>(StageClear::kTypeId)->GetStep(), StageClear::kStart);
  battle->over = true;
  // The music goes, two quiet seconds pass and the clear effect plays
  // before the screen comes up with its own music.
  ASSERT_TRUE(RunUntil([&] {
    const auto* results = Find<StageClear>(StageClear::kTypeId);
    return results != nullptr && results->GetStep() == StageClear::kPause;
  }));
  ASSERT_TRUE(RunUntil([&] {
    const auto* results = Find<StageClear>(StageClear::kTypeId);
    return results != nullptr && results->GetStep() == StageClear::kMvpPage;
  }));
  EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), StageClear::kMusic);
  EXPECT_EQ(Find<GameOver>(GameOver::kTypeId), nullptr);
  // The clear handed the map's lines on: the closing talk's log continues
  // them.
  log->AddMovie(3, 0);
  const std::vector<CommonLayout::Backlog::Entry>& held = CommonLayout::Backlog::GetHeldEntries();
  ASSERT_EQ(held.size(), log->GetLog().GetEntries().size() - 1);
  EXPECT_TRUE(std::equal(held.begin(), held.end(), log->GetLog().GetEntries().begin()));
  EXPECT_FALSE(held.empty()) << "the stage's opening lines";
  StageClear* results = Find<StageClear>(StageClear::kTypeId);
  EXPECT_TRUE(Briefing::StageClearBuffer::IsCleared(baseId, difficulty));
  EXPECT_EQ(GameFlags::GetWord(kSaveOfferWord), 1u);
  EXPECT_FALSE(GetCursorDisplayState().visible);
  EXPECT_EQ(Briefing::QuestStatusBuffer::IsNew(kStageQuest), 0);
  EXPECT_EQ(Briefing::QuestStatusBuffer::GetFreeBuffer(2), normalGroupClears + 1);
  EXPECT_EQ(Briefing::QuestStatusBuffer::GetStatus(kClearQuest), kQuestAchieved);
  const std::vector<uint16_t>& achieved = map->GetRestorationBuffer().achievedQuests;
  EXPECT_NE(std::find(achieved.begin(), achieved.end(), kClearQuest), achieved.end())
      << "a retry would take the quest back";
  ASSERT_EQ(results->GetMvpUnits(), std::vector<Unit*>{mvp});
  EXPECT_EQ(results->GetExpBonus(0), 20);
  EXPECT_EQ(Find<Score>(Score::kTypeId)->GetDrawPriority(), Score::kRaisedPriority);
  EXPECT_EQ(crew[0]->level, levels[0] + 1) << "the pilot gains the whole bonus";
  EXPECT_EQ(crew[1]->level, levels[1] + 1) << "the last seat gains half of it";
  EXPECT_TRUE(results->HasLevelUp(0, 0));
  EXPECT_TRUE(results->HasLevelUp(0, kLastSeat));
  EXPECT_FALSE(results->HasLevelUp(0, 1)) << "an empty seat";
  // Each level-up has its mark beside its chip, started by the count-up.
  const auto& marks = results->GetLevelUpEffects();
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].layoutName, "levelupEffect0");
  EXPECT_EQ(marks[1].layoutName, "levelupEffect5");
  for (const auto& mark : marks) {
    EXPECT_TRUE(mark.placed) << mark.layoutName;
    EXPECT_TRUE(mark.started) << mark.layoutName;
    EXPECT_FLOAT_EQ(mark.triggerTime, 1.0f / 220.0f) << mark.layoutName;
  }
  EXPECT_EQ(results->GetScoreBonus(), kScore);
  EXPECT_EQ(results->GetClearBonus(), record.GetBonus(difficulty));
  EXPECT_EQ(results->GetCapitalAfter(), capital + kScore + record.GetBonus(difficulty));
  // A first clear: its reward and the difficulty's are paid.
  EXPECT_EQ(results->GetReward(0), StageClear::ComputeRewards(difficulty, true, false, false)[0]);
  EXPECT_GT(results->GetRewardTotal(), 0);
  EXPECT_FALSE(results->GetRewardKinds().empty());
  // The MVP page has counted its bonus up; decide counts the score page
  // up to the capital after the bonuses.
  EXPECT_EQ(results->GetShownExpBonus(0), 20);
  Frame(Input::kConfirm);
  EXPECT_EQ(results->GetStep(), StageClear::kScoreAnimating);
  EXPECT_EQ(results->GetShownBonus(0), 0);
  ASSERT_TRUE(RunUntil([&] { return results->GetStep() == StageClear::kScorePage; }));
  EXPECT_EQ(results->GetShownBonus(0), kScore);
  EXPECT_EQ(results->GetShownBonus(1), record.GetBonus(difficulty));
  EXPECT_EQ(results->GetShownBonus(2), kScore + record.GetBonus(difficulty));
  // Back, decide: the score page again; decide then opens the reward page
  // (never seen yet) with its count-up, which decide skips to its end;
  // back and decide come back to it, and decide there commits: the capital
  // and the rewards are paid on leaving, the stage's acquisition list waits
  // in the campaign.
  for (const auto& [key, step] : {std::pair{Input::kCancel, StageClear::kMvpRevisited},
                                  {Input::kConfirm, StageClear::kScoreRevisited},
                                  {Input::kConfirm, StageClear::kRewardAnimating}}) {
    Frame(key);
    EXPECT_EQ(results->GetStep(), step);
  }
  EXPECT_EQ(results->GetShownRewardTotal(), 0);
  Frame(Input::kConfirm);
  EXPECT_EQ(results->GetStep(), StageClear::kRewardPage);
  EXPECT_EQ(results->GetShownRewardTotal(), results->GetRewardTotal());
  for (int32_t kind : results->GetRewardKinds())
    EXPECT_EQ(results->GetShownReward(kind), results->GetReward(kind)) << kind;
  for (const auto& [key, step] : {std::pair{Input::kCancel, StageClear::kScoreRevisited},
                                  {Input::kConfirm, StageClear::kRewardPage}}) {
    Frame(key);
    EXPECT_EQ(results->GetStep(), step);
  }
  EXPECT_EQ(Briefing::GetCapital(), capital);
  EXPECT_EQ(Briefing::GetTimeItems(), 0);
  EXPECT_EQ(GameFlags::GetWord(kLastClearedWord), 0u);
  EXPECT_FALSE(Network::StatsAndAchievements::Entry(kWarshipLevelAchievement).achieved);
  const int32_t kills[] = {crew[0]->destroyCount, crew[1]->destroyCount};
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return results->GetStep() == StageClear::kLeaving; }));
  EXPECT_EQ(Briefing::GetCapital(), capital + kScore + record.GetBonus(difficulty));
  EXPECT_EQ(GameFlags::GetWord(kLastClearedWord), static_cast<uint32_t>(baseId));
  EXPECT_TRUE(Network::StatsAndAchievements::Entry(kWarshipLevelAchievement).achieved);
  // The clear is reported: its count at the difficulty and the stage's
  // battles (offered and played as a scene) wait in the offline store.
  const std::optional<Kpi::StageValues> stageTexts = Kpi::LookUpStage(baseId, difficulty)();
  ASSERT_TRUE(stageTexts.has_value()) << baseId;
  EXPECT_GT(stageTexts->clearCount, 0);
  constexpr int32_t kPlayCountEvent = 42, kBattleAnimeEvent = 54;
  EXPECT_TRUE(Stored(Kpi::BuildStagePlayCount(stageTexts->stageText, stageTexts->seriesText,
                                              difficulty, stageTexts->clearCount),
                     kPlayCountEvent));
  EXPECT_TRUE(
      Stored(Kpi::BuildBattleAnimePlayCount(stageTexts->stageText, stageTexts->seriesText,
                                            map->GetBattleCount(false), map->GetBattleCount(true)),
             kBattleAnimeEvent));
  // The unit's kill goes to the records of its whole crew.
  EXPECT_EQ(crew[0]->destroyCount, kills[0] + 1);
  EXPECT_EQ(crew[1]->destroyCount, kills[1] + 1);
  EXPECT_EQ(Briefing::GetTimeItems(), results->GetRewardTotal());
  EXPECT_TRUE(results->IsGetListGranted());
  int granted = 0;
  Briefing::PendingSource source{};
  Database::SpecId id;
  for (int i = 0; i < 256; ++i) {  // past the list's end answers false
    if (Briefing::GetPendingSpec(i, &source, &id) && source.kind == StageClear::kGetListSource &&
        source.parameter == baseId) {
      ++granted;
    }
  }
  EXPECT_GT(granted, 0) << "the sample stage's list names machines a new campaign lacks";
  int waitingEntries = 0;
  for (int i = 0; i < 256; ++i) {
    if (Briefing::GetPendingSpec(i, &source, &id) && id == waiting) {
      ++waitingEntries;
      EXPECT_EQ(source.kind, kQuestSource);
    }
  }
  EXPECT_EQ(waitingEntries, 1);
  EXPECT_FALSE(grantLog.Contains("not granted")) << grantLog.Text();
  // The fade out ends the map as cleared.
  EXPECT_TRUE(RunUntil([&] { return map->GetExitKind() == RootTask::kExitStageClear; }));
  EXPECT_NE(map->GetEndState(), BaseTaskHandler::kRunning);
  Briefing::SetCapital(capital);
  Briefing::ClearPending();
  GameFlags::SetWord(kSaveOfferWord, words[0]);
  GameFlags::SetWord(kLastClearedWord, words[1]);
}

TEST_F(StageEndTest, GivingUpALostStageEndsTheMapWithTheStageStartScore) {
  ASSERT_NO_FATAL_FAILURE(KeepCampaign());
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  RootTask* map = Map();
  ASSERT_GT(GetStage()->GetTurn(), 0);
  const std::vector<Database::SpecId> captures = Captures();
  map->GetRestorationBuffer().startScore = 300;
  map->SetScore(0);
  ASSERT_NO_FATAL_FAILURE(ChangeCampaign(*map));
  ASSERT_NO_FATAL_FAILURE(DestroyArmiesAndEndBattle(1, 1));
  ASSERT_TRUE(RunUntil([&] {
    const auto* screen = Find<GameOver>(GameOver::kTypeId);
    return screen != nullptr && screen->GetState() == GameOver::kChoosing;
  }));
  // Up wraps to the last command, give up.
  Frame(Input::kUp);
  GameOver* screen = Find<GameOver>(GameOver::kTypeId);
  ASSERT_EQ(screen->GetChoice(), GameOver::kGiveUp);
  int32_t message = 0, hide = 0;
  screen->GetInformationMessageId(&message, &hide);
  EXPECT_EQ(message, 4860);
  Frame(Input::kConfirm);
  EXPECT_EQ(screen->GetState(), GameOver::kStartFadeOut);
  EXPECT_EQ(map->GetScore(), 4500) << "nothing changes before the screen has faded out";
  ASSERT_TRUE(RunUntil([&] { return map->GetExitKind() == RootTask::kExitGameOverMenu; }));
  EXPECT_NE(map->GetEndState(), BaseTaskHandler::kRunning);
  ExpectCampaignAtStart(*map, 300, captures);
  EXPECT_EQ(map->GetRestorationBuffer().startScore, 0);
}

// The system menu's give-up asks first: no leaves the stage running, yes
// shows the game-over screen, whose give-up ends the map.
TEST_F(StageEndTest, TheSystemMenusGiveUpAsksFirst) {
  ASSERT_NO_FATAL_FAILURE(KeepCampaign());
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  RootTask* map = Map();
  constexpr uint16_t kGiveUpCommand = 14;
  constexpr int32_t kAnswering = 100;  // the box waits for an answer
  auto askToGiveUp = [&]() -> CommonDialog* {
    for (int i = 0; i < 12 && map->GetCurrentMap()->GetUnitAtCursor(false) != nullptr; ++i) {
      EXPECT_TRUE(RunUntil([&] { return map->GetCurrentMap()->IsCursorIdle(true); }));
      Frame(Input::kLeft);
    }
    EXPECT_TRUE(RunUntil([&] { return map->GetCurrentMap()->IsCursorIdle(true); }));
    Frame(Input::kConfirm);  // on an empty cell: the system menu
    SystemCommandMenu* menu = nullptr;
    EXPECT_TRUE(RunUntil([&] {
      menu = Find<SystemCommandMenu>(SystemCommandMenu::kTypeId);
      return menu != nullptr && menu->GetMenuState() == SystemCommandMenu::kCommands;
    }));
    if (menu == nullptr) return nullptr;
    for (int i = 0; i < 24 && menu->GetCurrentCommand() != kGiveUpCommand; ++i) {
      Frame(Input::kDown);
      Frame();
    }
    EXPECT_EQ(menu->GetCurrentCommand(), kGiveUpCommand);
    Frame(Input::kConfirm);
    CommonDialog* question = nullptr;
    EXPECT_TRUE(RunUntil([&] {
      question = Find<CommonDialog>(TaskType::kCommonDialog);
      return question != nullptr && Find<GameOver>(GameOver::kTypeId) != nullptr;
    }));
    return question;
  };
  CommonDialog* question = askToGiveUp();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(Find<GameOver>(GameOver::kTypeId)->GetState(), GameOver::kConfirming);
  EXPECT_NE(question->GetDialog().GetText(), "");
  EXPECT_EQ(question->GetDialog().GetText(), Database::GetMessageText(200290));
  ASSERT_TRUE(RunUntil([&] { return question->GetDialog().GetState() == kAnswering; }));
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] {
    return Find<GameOver>(GameOver::kTypeId) == nullptr &&
           Find<CommonDialog>(TaskType::kCommonDialog) == nullptr;
  }));
  EXPECT_EQ(map->GetExitKind(), RootTask::kExitNone);
  EXPECT_EQ(map->GetEndState(), BaseTaskHandler::kRunning);

  question = askToGiveUp();
  ASSERT_NE(question, nullptr);
  ASSERT_TRUE(RunUntil([&] { return question->GetDialog().GetState() == kAnswering; }));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    const auto* screen = Find<GameOver>(GameOver::kTypeId);
    return screen != nullptr && screen->GetState() == GameOver::kChoosing;
  }));
  EXPECT_EQ(Find<CommonDialog>(TaskType::kCommonDialog), nullptr);
  Frame(Input::kUp);
  ASSERT_EQ(Find<GameOver>(GameOver::kTypeId)->GetChoice(), GameOver::kGiveUp);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return map->GetExitKind() == RootTask::kExitGameOverMenu; }));
  EXPECT_NE(map->GetEndState(), BaseTaskHandler::kRunning);
}

}  // namespace
}  // namespace TMap
