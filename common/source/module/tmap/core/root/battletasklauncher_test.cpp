// A battle shown with the battle animation on, as the running game plays
// it: the computer's attack on the player's unit is confirmed with the
// animation; the battle control hands it to the battle scene launcher,
// which starts the battle loader beside the map, releases and rebuilds
// the map's resources through the hand-over, fades the map in and plays
// the battle's results on the map; then the turn goes on.
#include "common/source/module/tmap/core/root/battletasklauncher.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/window/counteraction/selectcounteractionwindow.h"
#include "common/source/module/tmap/window/menu/announcewindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/battle/battleloader.h"
#include "common/source/module/battle/battletasks.h"
#include "common/source/module/battle/hud/ui.h"
#include "common/source/module/battle/hud/uihitdamage.h"
#include "common/source/module/battle/hud/uipanels.h"
#include "common/source/module/battle/hud/uiresources.h"
#include "common/source/module/battle/hud/uiresult.h"
#include "common/source/module/battle/mapwipe.h"
#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/sceneplayer.h"
#include "common/source/module/battle/slate.h"
#include "common/source/module/battle/wipes.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/battle/counteraction.h"
#include "common/source/module/tmap/battle/play/simplebattle.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/battleassets.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/fade.h"
#include "common/source/module/tmap/playerturn/select/attackweaponsource.h"
#include "common/source/module/tmap/testsupport/mapscreendata.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/module/tmap/window/selectweapon/selectweaponwindow.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/utility/drawing/layoutanime/effecttextnode.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "engine/effect/effect.h"
#include "engine/font/fontcache.h"
#include "engine/font/testsupport/testfonts.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/sourcedir.h"

namespace TMap {
namespace {

class BattleSceneLaunchTest : public TMapTest::RunningMapTest {
 protected:
  // The machine names, which the program's start-up loads before the
  // master data (which finds them then), for the battle HUD's panels.
  // The battles' rolls start from one seed, so that the computer's first
  // attack (a ranged one, which may miss) strikes in every run.
  void SetUp() override {
    keptRandom_ = GetSharedRandom();
    MersenneTwister::Seed(GetSharedRandom(), kRollSeed);
    TMapTest::RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Language::LoadTable("MachineSpecList"));
    Database::ReleaseResidentData();
    ASSERT_TRUE(Database::loadResidentData());
  }
  void TearDown() override {
    SystemBuffer::GetConfigParameter() = keptOptions_;
    TMapTest::RunningMapTest::TearDown();
    Language::UnloadTable("MachineSpecList");
    GetSharedRandom() = keptRandom_;
  }
  static constexpr uint32_t kRollSeed = 1;
  MersenneTwister keptRandom_;
  // The map replays the battle's attacks after the scene. The default
  // skips the replay and shows only the units the battle destroyed, which
  // leaves nothing to play when the battle's draw spares both.
  static void ReplayAfterTheScene() {
    SystemBuffer::GetConfigParameter().Set(SimpleBattle::kOptionSkipReplay, 0);
  }
  // The map's live tasks and the hand-over, for a failure's message.
  std::string State() const {
    std::string text;
    for (const Task* task : Map()->GetLiveTasks()) {
      text += std::to_string(task->GetTypeId()) + ":" + std::to_string(task->GetState()) + " ";
    }
    const auto* loader =
        dynamic_cast<const Btl::Loader*>(Map()->FindChild(RootTask::kBattleLoaderName));
    return text + "phase " + std::to_string(Map()->GetPhase()) + " hand-over " +
           std::to_string(Btl::GetHandOverState()) + " loader step " +
           (loader != nullptr ? std::to_string(loader->GetStep()) : std::string("none"));
  }
  // From the player's first phase: the stage's friendly group joins the
  // player's army (as by sortie), so the enemy's units attack the
  // player's this turn, and the player ends the phase through the system
  // menu. Call as ASSERT_NO_FATAL_FAILURE(EndThePlayersPhase()).
  void EndThePlayersPhase() {
    RootTask* map = Map();
    auto* stage = dynamic_cast<Stage*>(map->FindTask(TaskType::kStage));
    ASSERT_NE(stage, nullptr);
    for (const auto& unit : stage->GetUnits()) {
      if (unit->settings.label == "FriendMS" && unit->GetGroupRecord() != nullptr) {
        Army::get(0)->addGroup(unit->GetGroupRecord());
        break;
      }
    }
    // The sample's opening battle keeps the second map's enemy group off
    // the map and its fleet worn (a worn computer unit falls back): the
    // group is stood on its cells there as the stage start places units,
    // and the fleet made whole, so that the enemy's first battle is fought
    // on the second map, over its background, and none of it falls to a
    // counter.
    for (const auto& unit : stage->GetUnits()) {
      const uint8_t army = Army::indexOf(unit->GetForce());
      if (army < 3 || army > 5) continue;
      if (unit->settings.mapIndex == 1 && unit->placement != Unit::kPlaced &&
          unit->settings.label.rfind("Enemy", 0) == 0) {
        ASSERT_TRUE(stage->GetMap(1)->PlaceObjectAt(unit.get(), unit->cell, false, 0, false, false))
            << unit->settings.label;
        SetUnitTerrainLayer(*unit, 1, false);
      }
      unit->SetHp(unit->GetMaxHp());
    }
    Frame(Input::kStart);
    ASSERT_TRUE(RunUntil([&] {
      auto* menu = dynamic_cast<SystemCommandMenu*>(map->FindTask(SystemCommandMenu::kTypeId));
      return menu != nullptr && menu->GetMenuState() == SystemCommandMenu::kCommands;
    }));
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] { return map->FindTask(TaskType::kCommonDialog) != nullptr; }));
    ASSERT_TRUE(RunUntil([&] { return map->FindTask(TaskType::kCommonDialog) == nullptr; },
                         Input::kConfirm));
  }

  // The player's answer this frame: `forecast` to a forecast of the
  // computer's attack; Confirm to a first-time explanation and to an
  // attacked unit's reaction window (its first reaction, the first usable
  // weapon, the support menu's first item). A counter-attack whose weapon
  // list has no weapon reaching the attacker is cancelled, and the window
  // then takes the next reaction, as a player would.
  uint32_t Answer(uint32_t forecast) {
    RootTask* map = Map();
    if (map->FindTask(BattleConfirmation::kType) != nullptr) return forecast;
    if (map->FindTask(TaskType::kTutorialDialog) != nullptr) return Input::kConfirm;
    auto* window =
        dynamic_cast<SelectCounterActionWindow*>(map->FindTask(SelectCounterActionWindow::kTypeId));
    if (window == nullptr) return 0;
    if (window != asking_) {
      asking_ = window;
      counterRefused_ = false;
    }
    if (map->FindTask(CameraAction::kTypeMove) != nullptr) return 0;
    if (auto* weapons =
            dynamic_cast<SelectWeaponWindow*>(map->FindTask(AttackWeaponSource::kTypeId))) {
      if (!weapons->IsActive() || weapons->IsSliding()) return 0;
      if (weapons->GetEntryError(weapons->GetCursor()) == 0) return Input::kConfirm;
      counterRefused_ = true;
      return Input::kCancel;
    }
    const auto& choices = window->GetChoices();
    if (counterRefused_ && window->GetWindowState() == SelectCounterActionWindow::kChoosing &&
        !choices.empty() &&
        choices[static_cast<size_t>(window->GetCursor())].kind == CounterActionKind::Counter)
      return Input::kDown;
    return Input::kConfirm;
  }

  const SystemBuffer::ConfigParameter keptOptions_ = SystemBuffer::GetConfigParameter();
  const SelectCounterActionWindow* asking_ = nullptr;
  bool counterRefused_ = false;
};

// The player's first command screen starts the battle-asset loader on the
// stage's battle backgrounds: their map wipes and background scenes are
// ready before the first battle (once per map, so the state stays at its
// end).
TEST_F(BattleSceneLaunchTest, TheFirstCommandScreenPreloadsTheStagesBattleAssets) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  auto* stage = dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  const Btl::MapBattleAssets assets = CollectMapBattleAssets(stage);
  ASSERT_GT(assets.backgrounds.Size(), 0u);
  ASSERT_GT(assets.mapWipes.Size(), 0u);
  ASSERT_TRUE(RunUntil([] { return Btl::GetAssetLoaderState() == 5; }))
      << "state " << Btl::GetAssetLoaderState();
  for (const std::string& name : assets.mapWipes.Names()) {
    EXPECT_NE(Btl::GetWipeCache().Find(name), nullptr) << name;
  }
  for (const std::string& name : assets.backgrounds.Names()) {
    const std::string path = "data/battle/bg/scene/" + name + ".asp";
    EXPECT_NE(Btl::GetPreloadedScenes().Find(path), nullptr) << path;
  }
  StartBattleAssetLoader(stage);
  EXPECT_EQ(Btl::GetAssetLoaderState(), 5);
}

TEST_F(BattleSceneLaunchTest, AnAnimatedBattleGoesThroughTheHandOverAndBackToTheMap) {
  ReplayAfterTheScene();
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  RootTask* map = Map();
  auto* stage = dynamic_cast<Stage*>(map->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  // The pieces of the units standing on the map when the phase ends.
  std::vector<const Unit*> shown;
  for (const auto& unit : stage->GetUnits()) {
    if (unit->IsReady() && unit->mainPiece != nullptr && unit->IsMapEnabled())
      shown.push_back(unit.get());
  }
  ASSERT_FALSE(shown.empty());
  ASSERT_NO_FATAL_FAILURE(EndThePlayersPhase());

  // Every forecast of the computer's attacks is confirmed with the
  // animation (the same button answers an attacked unit's reaction window
  // with its first reaction). Watch the first battle shown as a battle scene.
  std::vector<int32_t> states;
  bool launched = false;
  bool loaderSeen = false;
  bool released = false;
  bool afterScene = false;
  bool fadeIn = false;
  const BattleTaskLauncher* launcher = nullptr;
  // The first battle plays its attack, target, destruction and result
  // scenes: over a minute on a loaded machine under the address sanitizer.
  ASSERT_TRUE(testsupport::RunFramesUntil(
      [&] {
        if (!launched) {
          launcher =
              dynamic_cast<const BattleTaskLauncher*>(map->FindTask(BattleTaskLauncher::kType));
          launched = launcher != nullptr;
          return false;
        }
        loaderSeen |= map->FindChild(RootTask::kBattleLoaderName) != nullptr;
        const int32_t state = Btl::GetHandOverState();
        if (states.empty() || states.back() != state) states.push_back(state);
        if (state == Btl::kHandOverReleased && !released &&
            map->FindTask(TaskType::kResourceReloadManager) != nullptr) {
          released = true;
          // The battle has the memory: no unit holds its piece.
          for (const Unit* unit : shown) EXPECT_EQ(unit->mainPiece, nullptr);
        }
        if (map->FindTask(Fade::kType) != nullptr) fadeIn = true;
        for (Task* task : map->GetLiveTasks()) {
          if (auto* battle = dynamic_cast<SimpleBattle*>(task))
            afterScene |= battle->IsAfterScene();
        }
        return (afterScene && map->FindTask(BattleTaskLauncher::kType) == nullptr) ||
               map->GetEndState() != BaseTaskHandler::kRunning;
      },
      [&] { Frame(Answer(BattleConfirmation::kButtonAnimation)); }, std::chrono::seconds(120)));
  ASSERT_EQ(map->GetEndState(), BaseTaskHandler::kRunning);
  EXPECT_TRUE(loaderSeen) << "the launcher started the battle loader beside the map";
  EXPECT_EQ(states, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(released) << "the map gave its resources up while the battle had the screen";
  EXPECT_TRUE(fadeIn);
  EXPECT_EQ(map->FindChild(RootTask::kBattleLoaderName), nullptr) << "the loader has ended";
  EXPECT_EQ(Btl::GetLaunchMode(), Btl::kLaunchNone);
  // The map has its units' pieces back (a unit the battle destroyed has
  // left the map).
  for (const Unit* unit : shown) {
    if (unit->placement != Unit::kPlaced) continue;
    EXPECT_TRUE(unit->IsReady()) << unit->settings.label;
    EXPECT_NE(unit->mainPiece, nullptr) << unit->settings.label;
  }

  // The turn goes on to the player's next phase with no battle left. The
  // computer's later battles are confirmed on the map (a scene each would
  // take minutes of software-drawn frames for what the first one showed).
  const auto turnTwo = [&] {
    return stage->GetTurn() == 2 && TMapTest::IsPlayerPhaseUnderWay(*map);
  };
  // The decide button only while a forecast or an attacked unit's reaction
  // window asks (in the player's phase the button is the player's own):
  // the first reaction, its first usable weapon and the support menu's
  // first item; the forecast's on-map button.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (!turnTwo() && std::chrono::steady_clock::now() < until &&
         map->GetEndState() == BaseTaskHandler::kRunning) {
    Frame(Answer(BattleConfirmation::kButtonOnMap));
  }
  ASSERT_TRUE(turnTwo()) << State();
  EXPECT_EQ(map->FindTask(TaskType::kBattleControl), nullptr);
  EXPECT_EQ(map->FindTask(TaskType::kResourceReloadManager), nullptr);
  EXPECT_EQ(map->GetExclusiveTask(), nullptr);
}

// The sample stage's first battle shown with the animation: the director
// finds scenes in the sample data for the units the map hands over, every
// scene file of the slate loads and plays, and the map takes the screen
// back and shows the battle's results.
TEST_F(BattleSceneLaunchTest, TheFirstBattlePlaysItsScenesAndTheMapTakesTheScreenBack) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  ASSERT_NO_FATAL_FAILURE(EndThePlayersPhase());
  RootTask* map = Map();
  native::testing::LogCapture log;
  bool launched = false;
  std::vector<uint32_t> sceneKinds;
  bool afterScene = false;
  // The target's scene reports the attacker's hit to the HUD, which shows
  // its damage figure.
  int32_t hitDamage = 0;
  bool figureShown = false;
  // The HUD slides in from a screen width out with both sides' names, and
  // the struck side's HP bar drains; the hit shakes the scene's camera.
  float slideFrom = 0.0f;
  float slideTo = -1.0f;
  std::string names[2];
  float lowestGreen = 1.0f;
  bool shaken = false;
  const auto backOnTheMap = [&] {
    launched |= map->FindTask(BattleTaskLauncher::kType) != nullptr;
    // The loader builds the slate as it starts and clears it as it ends.
    if (map->FindChild(RootTask::kBattleLoaderName) != nullptr) {
      if (sceneKinds.empty()) {
        for (const auto& record : Btl::GetSlate().records) sceneKinds.push_back(record->sceneKind);
      }
      hitDamage = std::max(hitDamage, Btl::GetUiLastHit().damage);
      const Btl::UiHitDamage* figure = Btl::GetUiHitDamage();
      figureShown |= figure != nullptr && figure->IsShown();
      if (Btl::GetUiHudState() == Btl::kUiPlaying) {
        slideFrom = std::max(slideFrom, Btl::GetUiSlideOffset());
        slideTo = Btl::GetUiSlideOffset();
        LayoutAnime::LayAniPackage* hud =
            Btl::GetUiLayoutManager().FindPackage(Btl::kUiPackageName);
        for (int side = 0; side < 2 && hud != nullptr; ++side) {
          names[side] =
              hud->GetNodeEffectText(side == 0 ? "1P_main" : "2P_main", "unit_name")->GetText();
        }
        for (const bool is1P : {true, false}) {
          const Btl::UiMainPanel* panel = Btl::GetUiMainPanel(is1P);
          if (panel != nullptr && panel->GetHpBar().green != nullptr)
            lowestGreen = std::min(lowestGreen, panel->GetHpBar().green->GetScale().x);
        }
      }
      const Scene::ScenePlayer* player = Btl::GetUiScenePlayer();
      shaken |= player != nullptr &&
                player->GetSceneResource().GetImpulseGenerator().GetAmplitude() > 0.0;
    }
    for (Task* task : map->GetLiveTasks()) {
      if (auto* battle = dynamic_cast<SimpleBattle*>(task)) afterScene |= battle->IsAfterScene();
    }
    return (launched && afterScene && map->FindTask(BattleTaskLauncher::kType) == nullptr) ||
           map->GetEndState() != BaseTaskHandler::kRunning;
  };
  ASSERT_TRUE(testsupport::RunFramesUntil(
      backOnTheMap, [&] { Frame(Answer(BattleConfirmation::kButtonAnimation)); },
      std::chrono::seconds(60)))
      << State();
  ASSERT_EQ(map->GetEndState(), BaseTaskHandler::kRunning) << State();
  // The attacker's attack first, the target struck by it next, the result
  // last.
  ASSERT_FALSE(sceneKinds.empty()) << log.Text();
  ASSERT_GE(sceneKinds.size(), 3u);
  EXPECT_EQ(sceneKinds[0], 2u);
  EXPECT_EQ(sceneKinds[1], 3u);
  EXPECT_EQ(sceneKinds.back(), 11u);
  EXPECT_TRUE(log.Contains("load by shot count... OK")) << log.Text();
  EXPECT_GT(hitDamage, 0) << "no hit reached the HUD";
  EXPECT_TRUE(figureShown) << "the HUD showed no damage figure";
  EXPECT_GT(slideFrom, 1000.0f) << "the HUD slid in";
  EXPECT_FLOAT_EQ(slideTo, 0.0f);
  EXPECT_FALSE(names[0].empty()) << "the 1P panel names its machine";
  EXPECT_FALSE(names[1].empty()) << "the 2P panel names its machine";
  EXPECT_LT(lowestGreen, 1.0f) << "the struck unit's HP bar drained";
  EXPECT_TRUE(shaken) << "the hit shook the camera";
  EXPECT_FALSE(log.Contains("no battle scene fits")) << log.Text();
  EXPECT_TRUE(log.Contains("再生開始")) << "no scene began to play\n" << log.Text();
  EXPECT_FALSE(log.Contains("@0> エラー")) << "a scene file of the slate did not load\n"
                                           << log.Text();
  EXPECT_EQ(map->FindChild(RootTask::kBattleLoaderName), nullptr) << "the loader has ended";
  EXPECT_EQ(Btl::GetHandOverState(), Btl::kHandOverDone);
  EXPECT_TRUE(Btl::GetSlate().records.empty()) << "the slate went with the loader";
}

// The battle on screen, as the main command shows it: the sample stage's
// first battle launched from the running map with the real renderer in a
// window, the effect system, the language fonts and the battle's whole
// sample data (scenes, models). One frame of each phase is rendered and
// read back: the map, the map wipe covering it, the unit's action scene
// under the HUD's panels, and the map back after.
class BattleOnScreenTest : public BattleSceneLaunchTest {
 protected:
  static constexpr int kWidth = 960;
  static constexpr int kHeight = 540;
  using Rgb = std::array<int, 3>;
  // A frame read back, rows from the top.
  struct Shot {
    std::vector<uint8_t> pixels;
    bool Empty() const { return pixels.empty(); }
    Rgb At(int x, int y) const {
      const size_t i = (size_t(kHeight - 1 - y) * kWidth + size_t(x)) * 4;
      return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
  };

  void SetUp() override {
    BattleSceneLaunchTest::SetUp();
    if (HasFatalFailure()) return;
    // The battle's rolls come from the shared engine, seeded by the test
    // (given back after). The map's frames before the battle take rolls
    // too, so the battle the seed brings can vary with them; this one
    // mostly ends on a scene staged from the enemy's half (drawn
    // mirrored).
    keptRandom_ = GetSharedRandom();
    MersenneTwister::Seed(GetSharedRandom(), kBattleSeed);
    window_ = std::make_unique<dav::Window>(kWidth, kHeight, "battle on screen");
    ASSERT_NE(window_->GetHandle(), nullptr);
    window_->Show();
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {1920.0f, 1080.0f})) {
      dav::DrawManager::Finalize();
      window_.reset();
      GTEST_SKIP() << "no graphics device";
    }
    dav::DrawManager::SetWindowSize({float(kWidth), float(kHeight)}, 1);
    ASSERT_TRUE(dav::effect::Initialize(nullptr, nullptr, nullptr, nullptr));
    effects_ = true;
    // The scenes' models and effects, and the language fonts the HUD's
    // texts are drawn with (the system's fonts under the sample's names
    // where the copied data has none).
    const std::string root = data_.Folder().Root();
    ASSERT_TRUE(native::testing::CopyBuiltSampleData(root, "battle"));
    ASSERT_TRUE(native::testing::CopyBuiltSampleData(root, "model"));
    dav::testing::ExpectTestFonts();
    std::filesystem::create_directories(data_.Folder().Absolute("data/resident"));
    for (const auto& [file, font] :
         std::map<std::string, const char*>{{"qz00.rnm", dav::testing::kNotoSansCjk},
                                            {"qz01.rnm", dav::testing::kDejaVuSans},
                                            {"qz02.rnm", dav::testing::kNotoSansCjk}}) {
      const std::string path = data_.Folder().Absolute("data/resident/" + file);
      if (!std::filesystem::exists(path)) std::filesystem::create_symlink(font, path);
    }
    dav::FontCache::ClearRegistry();
    Language::SetupFonts(Language::kJapanese);
  }
  void TearDown() override {
    host_.End();
    Language::ReleaseFonts();
    dav::FontCache::ClearRegistry();
    if (effects_) dav::effect::Finalize();
    TMapTest::CloseScreenWindow(window_);
    BattleSceneLaunchTest::TearDown();
    GetSharedRandom() = keptRandom_;
  }

  // Frame() rendered as the game's loop renders a frame, and read back.
  Shot RenderedFrame(uint32_t triggered) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.held = buttons.repeat = triggered;
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    LayoutAnime::GetGlobalManager().Update(kFrameSeconds, mouse);
    host_.Update(TaskUpdateParam{&buttons, &mouse, kFrameSeconds});
    dav::DrawManager::Update(kFrameSeconds);
    host_.Draw();
    dav::DrawManager::Draw();
    dav::gl::Finish();
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    Shot shot;
    shot.pixels.resize(size_t{kWidth} * kHeight * 4);
    dav::gl::ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, shot.pixels.data());
    dav::DrawManager::EndFrame();
    SaveForInspection(shot);
    return shot;
  }
  // With TAVIS_BATTLE_SCREENSHOTS set to a folder, each shot is also
  // written there ("battle<n>.ppm") for a person to look at.
  static void SaveForInspection(const Shot& shot) {
    const char* folder = std::getenv("TAVIS_BATTLE_SCREENSHOTS");
    if (folder == nullptr) return;
    static int count = 0;
    const std::string path = std::string(folder) + "/battle" + std::to_string(count++) + ".ppm";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    std::fprintf(file, "P6 %d %d 255\n", kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Rgb c = shot.At(x, y);
        const uint8_t rgb[3] = {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])};
        std::fwrite(rgb, 1, 3, file);
      }
    }
    std::fclose(file);
  }

  static bool Near(const Rgb& a, const Rgb& b, int tolerance = 24) {
    for (int i = 0; i < 3; ++i) {
      if (std::abs(a[i] - b[i]) > tolerance) return false;
    }
    return true;
  }
  // The shot's samples every 12 pixels in rows [top, bottom).
  static std::vector<Rgb> Samples(const Shot& shot, int top = 0, int bottom = kHeight) {
    std::vector<Rgb> samples;
    for (int y = top + 6; y < bottom; y += 12) {
      for (int x = 6; x < kWidth; x += 12) samples.push_back(shot.At(x, y));
    }
    return samples;
  }
  static bool IsLit(const Rgb& c) { return std::max({c[0], c[1], c[2]}) > 32; }
  // Of the samples where `b` shows something (not black), the share where
  // `a` shows the same at the same places.
  static double Alike(const Shot& a, const Shot& b, int top = 0, int bottom = kHeight) {
    const std::vector<Rgb> x = Samples(a, top, bottom);
    const std::vector<Rgb> y = Samples(b, top, bottom);
    size_t lit = 0;
    size_t same = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      if (!IsLit(y[i])) continue;
      ++lit;
      same += Near(x[i], y[i]) ? 1 : 0;
    }
    return lit != 0 ? double(same) / double(lit) : 0.0;
  }
  // The share of the samples like the commonest colour among them.
  static double Uniformity(const Shot& shot, int top, int bottom, Rgb* colour) {
    const std::vector<Rgb> samples = Samples(shot, top, bottom);
    std::map<Rgb, size_t> counts;
    for (const Rgb& c : samples) ++counts[{c[0] / 16, c[1] / 16, c[2] / 16}];
    const auto top1 =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    *colour = {top1->first[0] * 16 + 8, top1->first[1] * 16 + 8, top1->first[2] * 16 + 8};
    size_t alike = 0;
    for (const Rgb& c : samples) alike += Near(c, *colour, 16) ? 1 : 0;
    return double(alike) / double(samples.size());
  }
  // The distinct colours among the samples, at 32 levels a channel.
  static size_t Colours(const Shot& shot, int top = 0, int bottom = kHeight) {
    std::map<Rgb, int> seen;
    for (const Rgb& c : Samples(shot, top, bottom)) seen[{c[0] / 8, c[1] / 8, c[2] / 8}] = 1;
    return seen.size();
  }
  // The share of the samples that are not black.
  static double Lit(const Shot& shot, int top, int bottom) {
    const std::vector<Rgb> samples = Samples(shot, top, bottom);
    size_t lit = 0;
    for (const Rgb& c : samples) lit += IsLit(c) ? 1 : 0;
    return double(lit) / double(samples.size());
  }
  // The brightest channel over a box of the shot.
  static int Brightest(const Shot& shot, int x0, int y0, int x1, int y1) {
    int brightest = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const Rgb c = shot.At(x, y);
        brightest = std::max({brightest, c[0], c[1], c[2]});
      }
    }
    return brightest;
  }

  static constexpr uint32_t kBattleSeed = 1;
  // Whether the first 3-D layer is set to draw mirrored.
  static bool Mirrored() {
    const dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
    return layer != nullptr && layer->flip;
  }

  std::unique_ptr<dav::Window> window_;
  bool effects_ = false;
  MersenneTwister keptRandom_;
};

TEST_F(BattleOnScreenTest, TheMapWipesToTheActionSceneUnderTheHudAndComesBack) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  ASSERT_NO_FATAL_FAILURE(EndThePlayersPhase());
  RootTask* map = Map();
  Shot before, covered, battle, after;
  bool launched = false;
  bool afterScene = false;
  int slidIn = 0;
  int closed = 0;
  bool resultTextBeforeResult = false;
  // The mirror is judged against the scene on screen, as the game's own
  // state names it: which battle the enemy's phase brings (and so its
  // slate) and how many frames each scene stays up depend on how many
  // frames the map's loads and the loader thread take. A scene's side is
  // read from the record of the player the HUD follows; the layer's flip
  // is the one its draw of the frame before left.
  bool enemySideShown = false;
  bool mirroredScene = false;
  const Scene::ScenePlayer* shownPlayer = nullptr;
  std::vector<Shot> handOver;
  // Where the camera stood, for the failure's message: the map scrolls
  // (to a destroyed unit, to the computer's next unit) after a battle.
  const auto View = [](const CameraControl& camera) {
    const dav::math::Vector3& at = camera.GetStoredPosition();
    return std::to_string(at.x) + "," + std::to_string(at.y) + "," + std::to_string(at.z) +
           (camera.IsMoveFinished() ? "" : " moving");
  };
  std::string beforeCamera = "none";
  const auto shotDue = [&]() -> Shot* {
    if (!launched) {
      launched = map->FindTask(BattleTaskLauncher::kType) != nullptr;
      if (launched && GetCameraControl() != nullptr) beforeCamera = View(*GetCameraControl());
      return launched ? &before : nullptr;
    }
    const bool loader = map->FindChild(RootTask::kBattleLoaderName) != nullptr;
    // The wipe closes over the map (its closing effect shown a few frames).
    const Btl::WipeEffect* closing = Btl::GetMapWipeEffect(0);
    closed = loader && Btl::GetMapWipeEffectIndex() == 0 && closing != nullptr && closing->IsShown()
                 ? closed + 1
                 : 0;
    if (covered.Empty() && closed == 3) return &covered;
    if (const Scene::ScenePlayer* player = loader ? Btl::GetUiScenePlayer() : nullptr) {
      const bool enemySide = player->GetSceneResource().GetSceneRecord().isEnemySide != 0;
      // The first frame of a scene shows the previous one's draw.
      if (player == shownPlayer && enemySide) {
        enemySideShown = true;
        mirroredScene |= Mirrored();
      }
      shownPlayer = player;
    }
    // The HUD has slid in over the playing scene.
    if (loader && Btl::GetUiHudState() == Btl::kUiPlaying) {
      const Btl::UiResultText* text = Btl::GetUiResultText();
      resultTextBeforeResult |= text != nullptr && text->IsShown();
      slidIn = Btl::GetUiSlideOffset() == 0.0f ? slidIn + 1 : 0;
      if (battle.Empty() && slidIn == 30) return &battle;
    }
    return nullptr;
  };
  // Back on the map once the launcher and the fade have gone and no
  // announcement plays over it (the stage script announces the challenge's
  // bonus after the battle that meets it: a banner the map shot must wait
  // out, however late a loaded machine's frames bring it).
  const auto backOnTheMap = [&] {
    bool announcing = false;
    for (Task* task : map->GetLiveTasks()) {
      if (auto* simple = dynamic_cast<SimpleBattle*>(task)) afterScene |= simple->IsAfterScene();
      if (auto* banner = dynamic_cast<AnnounceWindow*>(task)) {
        announcing |=
            banner->GetAnnounceState() == AnnounceWindow::kPlaying || banner->GetQueuedCount() > 0;
      }
    }
    return (launched && afterScene && !announcing &&
            map->FindTask(BattleTaskLauncher::kType) == nullptr &&
            map->FindTask(Fade::kType) == nullptr) ||
           map->GetEndState() != BaseTaskHandler::kRunning;
  };
  // Under the address sanitizer on a loaded machine the battle's scenes
  // take about a minute of frames; only the four shots are rendered.
  ASSERT_TRUE(testsupport::RunFramesUntil(
      backOnTheMap,
      [&] {
        const uint32_t key = Answer(BattleConfirmation::kButtonAnimation);
        if (Shot* due = shotDue()) {
          *due = RenderedFrame(key);
        } else if (const int32_t state = Btl::GetHandOverState();
                   !covered.Empty() && state >= Btl::kHandOverRelease &&
                   state < Btl::kHandOverReload && handOver.size() < 8) {
          // The frames of the hand-over, where the closing effect gives
          // way to the loop effect and the map lets its resources go.
          handOver.push_back(RenderedFrame(key));
        } else {
          Frame(key);
        }
      },
      std::chrono::seconds(150)))
      << State();
  ASSERT_EQ(map->GetEndState(), BaseTaskHandler::kRunning) << State();
  after = RenderedFrame(0);
  ASSERT_FALSE(before.Empty());
  ASSERT_FALSE(covered.Empty()) << "the wipe never covered the map";
  ASSERT_FALSE(battle.Empty()) << "the HUD never slid in";

  Rgb wipe{};
  const double even = Uniformity(covered, 0, 420, &wipe);
  SCOPED_TRACE("colours " + std::to_string(Colours(before)) + ", wipe " + std::to_string(even) +
               " (" + std::to_string(wipe[0]) + "," + std::to_string(wipe[1]) + "," +
               std::to_string(wipe[2]) + "), covered/before " +
               std::to_string(Alike(covered, before, 0, 420)) + ", scene lit " +
               std::to_string(Lit(battle, 0, 420)) + ", battle/before " +
               std::to_string(Alike(battle, before)) + ", after/before " +
               std::to_string(Alike(after, before)));
  // The map: its ground, units and windows in many colours.
  EXPECT_GE(Colours(before), 6u);
  // The wipe: one colour over the screen above the HUD's panels, the map
  // gone from under it.
  EXPECT_GT(even, 0.9) << "wipe colour " << wipe[0] << "," << wipe[1] << "," << wipe[2];
  EXPECT_GT(wipe[0] + wipe[1] + wipe[2], 60) << "the wipe is not black";
  EXPECT_LT(Alike(covered, before, 0, 420), 0.3);
  // The wipe holds through the hand-over: no frame flashes black or shows
  // the map between the closing effect and the loop.
  EXPECT_GE(handOver.size(), 3u);
  for (size_t i = 0; i < handOver.size(); ++i) {
    Rgb colour{};
    EXPECT_GT(Uniformity(handOver[i], 0, 420, &colour), 0.9) << "hand-over frame " << i;
    EXPECT_TRUE(Near(colour, wipe, 16))
        << "hand-over frame " << i << ": " << colour[0] << "," << colour[1] << "," << colour[2];
  }
  // The action scene: the unit drawn over the scene's backdrop, and the
  // two main panels at the bottom corners in their frame colour, with no
  // result banner above the scene while it plays.
  EXPECT_GE(Colours(battle, 0, 420), 3u);
  EXPECT_GT(Lit(battle, 0, 420), 0.1) << "no unit in the scene";
  EXPECT_LT(Alike(battle, before), 0.3) << "the map still shows";
  EXPECT_FALSE(resultTextBeforeResult) << "the result banner showed before the result";
  EXPECT_LT(Brightest(battle, 400, 84, 480, 100), 128) << "a banner stands above the scene";
  for (const int x : {250, 870}) {
    const Rgb panel = battle.At(x, 455);
    EXPECT_GT(panel[2], panel[0] + 20)
        << "panel at " << x << ": " << panel[0] << "," << panel[1] << "," << panel[2];
    // The HP figures: the unit's HP and its maximum after the word.
    EXPECT_GT(Brightest(battle, x - 55, 499, x - 20, 510), 128) << "no HP figure at " << x;
    EXPECT_GT(Brightest(battle, x + 5, 499, x + 30, 510), 128) << "no maximum HP at " << x;
  }
  // The map back: most of the screen as before the battle, drawn the
  // right way round after a scene staged from the enemy's half.
  if (enemySideShown) {
    EXPECT_TRUE(mirroredScene) << "a scene staged from the enemy's half was not drawn mirrored";
  }
  EXPECT_FALSE(Mirrored()) << "the map inherited the last scene's mirror";
  EXPECT_GT(Alike(after, before), 0.6)
      << State() << "; camera before " << beforeCamera << ", after "
      << (GetCameraControl() != nullptr ? View(*GetCameraControl()) : std::string("none"));
  EXPECT_LT(Alike(after, covered, 0, 420), 0.3);
}

}  // namespace
}  // namespace TMap
