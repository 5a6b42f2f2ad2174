#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/playtime.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/flow/roottask.h"
#include "common/source/module/flow/runningmap.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/root/gameover.h"
#include "common/source/module/tmap/core/root/mapdialog.h"
#include "common/source/module/tmap/testsupport/mapscenes.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/offlinedatabank.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

std::vector<std::string>& RootJournal() {
  static std::vector<std::string> journal;
  return journal;
}

// A map task that notes what its runner did with it.
class RootProbeTask final : public Task {
 public:
  RootProbeTask(std::string name, uint16_t id, bool input)
      : Task(id, input), name_(std::move(name)) {}
  ~RootProbeTask() override { RootJournal().push_back(name_ + ":deleted"); }
  void Update(const TaskParam& param) override {
    const bool input =
        param.buttons->triggered != 0 || (param.mouse != nullptr && param.mouse->triggered != 0);
    RootJournal().push_back(name_ + (input ? ":update+input" : ":update"));
  }
  void Draw(const TaskParam&) override { RootJournal().push_back(name_ + ":draw"); }
  void Terminate(const TaskParam& param) override {
    Task::Terminate(param);
    RootJournal().push_back(name_ + ":terminate");
  }

 private:
  std::string name_;
};

// The program's scene switch (the game flow's root task) under a host, with
// the map's scene registered as start-up registers it and every other
// scene a placeholder that Confirm leads on.
class MapSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RootJournal().clear();
    ASSERT_NO_FATAL_FAILURE(TMapTest::PrepareMapScenes());
    // The game flow's stage word: the sample's first stage.
    GameFlags::SetWord(1, TMapTest::SampleMapData::kStage);
    Restart();
  }
  void TearDown() override {
    host_.End();
    EXPECT_EQ(GetRoot(), nullptr) << "the map's end uninstalls its registry";
    EXPECT_FALSE(GameFlow::IsMapRunning());
    TMapTest::ReleaseMapScenes();
    RootJournal().clear();
  }
  // A new pass of the frame loop: a fresh scene switch.
  void Restart() {
    host_.End();
    ::RootTask::ResetFirstBootForTest();
    Game::ResetAppFlagsForTest();
    host_.AddChild(TaskCreateInfo(new ::RootTask, "RootTask"), 1);
  }
  void Frame(uint32_t triggered, uint32_t clicked = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.held = buttons.repeat = triggered;
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    mouse.triggered = mouse.held = clicked;
    host_.Update(TaskUpdateParam{&buttons, &mouse, 0.016f});
  }
  RootTask* Map() const { return dynamic_cast<RootTask*>(host_.GetFirstChild()); }
  static bool SystemMenuOpen(RootTask* map) {
    auto* menu = dynamic_cast<SystemCommandMenu*>(map->FindTask(SystemCommandMenu::kTypeId));
    return menu != nullptr && menu->GetMenuState() == SystemCommandMenu::kCommands;
  }
  // Confirm through boot check, logo, title, top menu and opening talk.
  RootTask* WalkToMap() {
    for (int i = 0; i < 12 && Map() == nullptr; ++i) {
      Frame(Input::kConfirm);
      Frame(0);
    }
    return Map();
  }
  // Frames until the map's start-up has handed over to the first input
  // state in the player's phase and no opening movie holds the input any
  // more (true) or the map has ended; a minute at most.
  bool WaitForMapStart() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      RootTask* map = Map();
      if (map == nullptr || map->GetEndState() != BaseTaskHandler::kRunning) return false;
      if (TMapTest::IsPlayerPhaseUnderWay(*map)) return true;
      Frame(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  TMapTest::SampleMapData data_;
  TaskTest::HostTask host_;
};

TEST_F(MapSceneTest, TheMapRunsItsTasksUnderTheSceneSwitchAndEndsWithAnExitKind) {
  // The stage is lost and the player gives it up on the game-over screen
  // (the system menu's give-up, which asks first, is played through the
  // running map in the stage-end tests).
  const struct {
    int32_t exitKind;
    const char* next;
  } cases[] = {
      {RootTask::kExitGameOverMenu, "TopMenu::TopMenuTask"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next);
    Restart();
    RootJournal().clear();
    native::testing::LogCapture logged;
    RootTask* map = WalkToMap();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(WaitForMapStart()) << logged.Text();
    // The start-up brought the sample stage up without a word.
    for (const char* tag : {"[TMapInitialize]", "[TMapStage]", "[TMapMap]", "## lua_error"})
      EXPECT_EQ(logged.Text().find(tag), std::string::npos) << logged.Text();
    EXPECT_NE(map->FindTask(TaskType::kStage), nullptr);
    EXPECT_NE(map->GetCurrentMap(), nullptr);
    EXPECT_STREQ(map->GetName(), "TMap::RootTask");
    EXPECT_EQ(GetRoot(), map);
    EXPECT_TRUE(GameFlow::IsMapRunning()) << "the placeholder's map save runs with the map";
    Task* stage = map->FindTask(TaskType::kFirstCommandOperation);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(map->GetFocusTask(), stage);
    RootJournal().clear();

    // A newer input task takes the focus and the buttons; the stage waits.
    map->AddTask(new RootProbeTask("window", 200, true), Task::kPriorityLast);
    map->AddTask(new RootProbeTask("effect", 201, false), -5);
    Frame(Input::kStart);
    EXPECT_EQ(map->GetFocusTask(), map->FindTask(200));
    EXPECT_EQ(map->GetEndState(), BaseTaskHandler::kRunning);
    map->SuspendTask(201);
    Frame(0);
    host_.Draw();
    map->ResumeTask(201);
    Frame(0);
    EXPECT_EQ(RootJournal(),
              (std::vector<std::string>{"window:update+input", "effect:update", "window:update",
                                        "window:draw", "window:update", "effect:update"}));

    // Once the window ends the focus is the stage's again, whose system
    // menu ends the scene.
    map->EndTask(200);
    RootJournal().clear();
    Frame(0);
    EXPECT_EQ(map->GetFocusTask(), stage);
    EXPECT_EQ(RootJournal(),
              (std::vector<std::string>{"window:terminate", "effect:update", "window:deleted"}))
        << "reaped in the walk, deleted after it";
    Frame(Input::kStart);
    Frame(0);
    // The menu's own layout loads from the map's package: layout time runs
    // with the frames, as the game's frame loop runs it.
    for (int i = 0; i < 6000 && !SystemMenuOpen(map); ++i) {
      LayoutAnime::GetGlobalManager().UpdateNoInput(0.016f);
      Frame(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(SystemMenuOpen(map));
    Frame(Input::kCancel);  // the menu closes: the stage is lost by the script instead
    auto step = [&](auto done) {
      for (int i = 0; i < 6000 && !done(); ++i) {
        LayoutAnime::GetGlobalManager().UpdateNoInput(0.016f);
        Frame(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return done();
    };
    // The game-over screen as the stage script opens it (without the
    // question the system menu's give-up asks); its give-up ends the scene.
    map->AddTask(new GameOver(false), Task::kPriorityLast);
    ASSERT_TRUE(step([&] {
      auto* screen = dynamic_cast<GameOver*>(map->FindTask(GameOver::kTypeId));
      return screen != nullptr && screen->GetState() == GameOver::kChoosing;
    }));
    EXPECT_EQ(map->GetExitKind(), RootTask::kExitNone);
    Frame(Input::kUp);
    Frame(0);
    Frame(Input::kConfirm);
    ASSERT_TRUE(step([&] { return map->GetExitKind() != RootTask::kExitNone; }));
    EXPECT_EQ(map->GetExitKind(), c.exitKind);
    ASSERT_TRUE(step([&] { return map->GetEndState() != BaseTaskHandler::kRunning; }));
    RootJournal().clear();
    Frame(0);
    ASSERT_NE(host_.GetFirstChild(), nullptr);
    EXPECT_STREQ(host_.GetFirstChild()->GetName(), c.next);
    EXPECT_EQ(GetRoot(), nullptr);
    EXPECT_EQ(RootJournal(), (std::vector<std::string>{"effect:terminate", "effect:deleted"}));
  }
}

// The program-wide state a map's start sets, put back as it was.
class StartStateGuard {
 public:
  StartStateGuard()
      : capacity_(Drawing::TextureCache::GetCapacity()),
        played_(Database::GetPlayTime()),
        block_(Briefing::GetBlock(), Briefing::GetBlock() + Briefing::GetBlockSize()) {}
  ~StartStateGuard() {
    Drawing::TextureCache::SetCapacity(capacity_);
    std::copy(block_.begin(), block_.end(), Briefing::GetBlock());
    BriefingBuffer::GetUserWarRecord().Recount();
    Database::SetPlayTime(played_);
  }

 private:
  int capacity_;
  uint64_t played_;
  std::vector<uint8_t> block_;
};

// Hours, minutes and seconds of play on the play-time counter.
void SetPlayed(uint64_t hours, uint64_t minutes, uint64_t seconds) {
  Database::SetPlayTime(((hours * 60 + minutes) * 60 + seconds) * 1000000u);
}

TEST_F(MapSceneTest, ARetryStartsTheMapAgainInPlaceAfterTheFramesPass) {
  allocateBriefingBuffers();  // as the program's start-up does
  StartStateGuard guard;
  // A small icon cache and a war record that has not counted the
  // campaign's products: the map's start sets both.
  Drawing::TextureCache::SetCapacity(5);
  BriefingBuffer::UserWarRecord& record = BriefingBuffer::GetUserWarRecord();
  record.Clear();
  ASSERT_TRUE(Briefing::ProductListWSs::AddList(Database::MakeSpecId("WS000000001")));
  ASSERT_EQ(record.GetProducts().base + record.GetProducts().pack, 0);
  RootTask* map = WalkToMap();
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(WaitForMapStart());
  EXPECT_EQ(Drawing::TextureCache::GetCapacity(), RootTask::kIconCacheEntries);
  EXPECT_EQ(record.GetProducts().base + record.GetProducts().pack, 1)
      << "the war record counted the campaign as the map began";
  const uint32_t seed = map->GetRandomSeed();
  const MapTypeTable* types = map->GetMapTypeTable();
  ASSERT_NE(types, nullptr);
  Task* firstStage = map->FindTask(TaskType::kFirstCommandOperation);
  ASSERT_NE(firstStage, nullptr);
  // The map's start made its resource manager, which a retry keeps.
  Task* resources = map->FindTask(TaskType::kResourceManager);
  ASSERT_NE(dynamic_cast<ResourceManager*>(resources), nullptr);
  auto* unit = new RootProbeTask("unit", 210, false);
  map->AddTask(unit, 10);
  Frame(0);
  RootJournal().clear();
  // A retry takes the stage's start time again.
  SetPlayed(3, 7, 59);
  Drawing::TextureCache::SetCapacity(5);
  map->RestartStage();
  EXPECT_TRUE(map->IsTaskAlive(unit)) << "nothing goes before the pass ends";
  Frame(0);
  EXPECT_EQ(RootJournal(),
            (std::vector<std::string>{"unit:update", "unit:terminate", "unit:deleted"}));
  EXPECT_EQ(host_.GetFirstChild(), map) << "the scene does not end";
  EXPECT_EQ(map->GetExitKind(), RootTask::kExitNone);
  EXPECT_EQ(map->FindTask(210), nullptr);
  EXPECT_EQ(map->FindTask(TaskType::kFirstCommandOperation), nullptr);
  ASSERT_TRUE(WaitForMapStart()) << "a new stage starts";
  // The resident tables and packages are kept: the start-up began with
  // the stage.
  EXPECT_EQ(map->GetMapTypeTable(), types);
  EXPECT_EQ(map->FindTask(TaskType::kResourceManager), resources);
  EXPECT_EQ(GetRoot(), map);
  EXPECT_EQ(map->GetStageStartPlayMinutes(), 3 * 60 + 7);
  EXPECT_EQ(Drawing::TextureCache::GetCapacity(), RootTask::kIconCacheEntries);
  EXPECT_EQ(map->GetRandomSeed(), seed) << "one seed for the scene";
}

TEST(MapRootSeed, EachSceneDrawsItsSeedFromTheSharedGenerator) {
  MersenneTwister& shared = GetSharedRandom();
  const MersenneTwister saved = shared;
  MersenneTwister::Seed(shared, 1234u);
  MersenneTwister expected(1234u);
  for (int scene = 0; scene < 2; ++scene) {
    const RootTask root;
    EXPECT_EQ(root.GetRandomSeed(), static_cast<uint32_t>(MersenneTwister::NextInt(
                                        expected, 0, std::numeric_limits<int32_t>::max())));
  }
  shared = saved;
}

TEST(MapRootCounters, StageExperienceSaturatesAndItsBonusFollowsTheRank) {
  const struct {
    int32_t start;
    int32_t add;
    int32_t total;
  } adds[] = {
      {1000, 500, 1500},  {INT32_MAX - 1, 5, INT32_MAX}, {10, -20, 0}, {INT32_MAX, 1, INT32_MAX},
      {-0, INT32_MIN, 0},
  };
  for (const auto& c : adds) {
    RootTask root;
    root.AddStageExperience(c.start);
    root.AddStageExperience(c.add);
    EXPECT_EQ(root.GetStageExperience(), c.total) << c.start << " + " << c.add;
  }
  RootTask root;
  root.AddStageExperience(1000);
  const struct {
    int32_t rank;
    bool half;
    int32_t bonus;
  } bonuses[] = {{1, false, 200}, {2, true, 50}, {3, false, 50},
                 {3, true, 25},   {0, false, 0}, {4, false, 0}};
  for (const auto& c : bonuses) {
    EXPECT_EQ(root.GetExperienceBonus(c.rank, c.half), c.bonus)
        << "rank " << c.rank << " half " << c.half;
  }
  // The battles add their pilots' experience to the running map's total.
  SetRoot(&root);
  ASSERT_NE(GetBattlePresentation().addStageExperience, nullptr);
  GetBattlePresentation().addStageExperience(40);
  SetRoot(nullptr);
  GetBattlePresentation().addStageExperience(40);
  EXPECT_EQ(root.GetStageExperience(), 1040) << "a battle without a running map adds nothing";
  root.CountUse(7, false);
  root.CountUse(7, false);
  root.CountUse(7, true);
  EXPECT_EQ(root.GetUseCount(7, false), 2);
  EXPECT_EQ(root.GetUseCount(7, true), 1);
  EXPECT_EQ(root.GetUseCount(8, false), 0);
}

}  // namespace
}  // namespace TMap
