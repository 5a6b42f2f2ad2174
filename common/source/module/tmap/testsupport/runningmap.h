#pragma once
// A test fixture around the program's own root task on the sample stage:
// the scene switch with only the map's scene, a data set of the generated
// sample files, the master data and messages start-up reads and the
// resident message box the map's questions and notices use. Frames step as
// the game loop steps them: the layout packages, then the tasks, then the
// drawing.
//
// SetUp prepares everything but the root; a test puts what its map should
// find into `data_` first, then calls StartRoot (the root alone) or
// StartToPlayerPhase (through the title to the player's first phase).
// The sortie at the stage's start is off, so that the stage goes from its
// opening straight to its first phase; a test of the sortie turns it on
// before it starts the root.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/roottask.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/flow/saveloadscreen.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagesortie.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/testsupport/mapscenes.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/testsupport/workunderway.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/save/savecontent.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "engine/renderer/drawmanager.h"
#include "native/client/platformclient.h"
#include "native/testsupport/framewait.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMapTest {

class RunningMapTest : public ::testing::Test {
 protected:
  static constexpr float kFrameSeconds = 0.016f;

  void SetUp() override {
    ASSERT_TRUE(native::client::Init());
    SaveLoad::InstallSaveContent();
    ASSERT_NO_FATAL_FAILURE(PrepareMapScenes());
    // The master data start-up reads (the stage records name the music),
    // and the messages the program loads at its start (the questions).
    ASSERT_TRUE(Database::loadResidentData());
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    GameFlags::SetWord(1, SampleMapData::kStage);
    TMap::SetStageSortieEnabled(false);
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.ResetTextureCache();
    const std::string zip = LayoutSample::BuildDialogPackage();
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                              CommonLayout::CommonDialog::kPackageName);
  }
  void TearDown() override {
    host_.End();
    SaveLoad::SaveIcon::Release();
    SaveLoad::SetSaveContent(nullptr);
    TMap::SetPhaseFlowFactories({});
    TMap::SetStageSortieEnabled(true);
    Sound::Specific::GetBgm().StopAll();
    Database::ReleaseResidentData();
    ReleaseMapScenes();
    native::client::Shutdown();
  }

  // The program's root task, as at a first start.
  void StartRoot() {
    ::RootTask::ResetFirstBootForTest();
    Game::ResetAppFlagsForTest();
    host_.AddChild(TaskCreateInfo(new ::RootTask, "RootTask"), 1);
  }
  // StartRoot, Confirm through the title until the map is there, then the
  // frames until the player's first phase is under way. Call as
  // ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase()).
  void StartToPlayerPhase() {
    StartRoot();
    for (int i = 0; i < 12 && Map() == nullptr; ++i) {
      Frame(Input::kConfirm);
      Frame();
    }
    ASSERT_NE(Map(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return IsPlayerPhaseUnderWay(*Map()); }));
  }

  // One frame with `triggered` pressed.
  void Frame(uint32_t triggered = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.held = buttons.repeat = triggered;
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    // The program steps the layout packages before its tasks each frame:
    // the resident message box loads and animates there.
    LayoutAnime::GetGlobalManager().Update(kFrameSeconds, mouse);
    host_.Update(TaskUpdateParam{&buttons, &mouse, kFrameSeconds});
    DrawFrame();
  }
  // One frame of the pad with separate pressed, held and released masks.
  void PadFrame(uint32_t pressed, uint32_t held, uint32_t released) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.repeat = pressed;
    buttons.held = held;
    buttons.released = released;
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    LayoutAnime::GetGlobalManager().Update(kFrameSeconds, mouse);
    host_.Update(TaskUpdateParam{&buttons, &mouse, kFrameSeconds});
    DrawFrame();
  }
  // The tasks draw; with a drawing device up (a test that starts one) the
  // frame then ends as the game's unseen frame does, unrendered: the engine
  // steps its scenes first, its child managers (the effect system) take
  // what the frame queued for them, and what the frame drew is freed after
  // (without the frame pace).
  void DrawFrame() {
    const bool device = dav::DrawManager::IsInitialized();
    if (device) dav::DrawManager::Update(kFrameSeconds);
    host_.Draw();
    if (device) {
      dav::DrawManager::DrawUnseen();
      dav::DrawManager::DiscardFrame();
    }
  }
  // The slot screen's packages and the shared buttons they embed, as the
  // game's data folder holds them (for tests that open the save/load
  // screen over the map).
  void PutSaveLoadScreenData() {
    ScriptTest::DataFolder& folder = data_.Folder();
    folder.Write(SaveLoad::kMenuPackagePath, LayoutSample::BuildSaveLoadMenuPackage());
    folder.Write(SaveLoad::kListPackagePath, LayoutSample::BuildSaveLoadListPackage());
    folder.Write(SaveLoad::kDialogPackagePath, LayoutSample::BuildSaveLoadDialogPackage());
    for (const char* external : {"cursor_anime", "Xmark_button", "return_button", "top_00_base"}) {
      folder.Write(std::string("data/layout/external/") + external + ".zip",
                   LayoutSample::BuildExternalPackage(external));
    }
  }
  // The player ends the phase as a player does: the system menu's first
  // item, and yes to its question. Call as
  // ASSERT_NO_FATAL_FAILURE(EndPhaseFromSystemMenu()).
  void EndPhaseFromSystemMenu() {
    TMap::RootTask* map = Map();
    ASSERT_NE(map, nullptr);
    Frame(Input::kStart);
    ASSERT_TRUE(RunUntil([&] {
      auto* menu =
          dynamic_cast<TMap::SystemCommandMenu*>(map->FindTask(TMap::SystemCommandMenu::kTypeId));
      return menu != nullptr && menu->GetMenuState() == TMap::SystemCommandMenu::kCommands;
    }));
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] { return map->FindTask(TMap::TaskType::kCommonDialog) != nullptr; }));
    const TMap::Task* dialog = map->FindTask(TMap::TaskType::kCommonDialog);
    ASSERT_TRUE(RunUntil([&] { return !map->IsTaskAlive(dialog); }, Input::kConfirm));
  }
  // The unit command menu on the map, or null.
  TMap::CommandMenu* UnitMenu() const {
    TMap::RootTask* map = Map();
    return map != nullptr
               ? dynamic_cast<TMap::CommandMenu*>(map->FindTask(TMap::CommandMenu::kTypeId))
               : nullptr;
  }
  // Once the unit command menu is open, the pad goes down to `command`
  // and decides it. Call as ASSERT_NO_FATAL_FAILURE(ChooseMenuCommand(c)).
  void ChooseMenuCommand(uint16_t command) {
    ASSERT_TRUE(RunUntil([&] { return UnitMenu() != nullptr && UnitMenu()->IsOpened(); }));
    TMap::CommandMenu* menu = UnitMenu();
    for (size_t i = 0; i < menu->GetItemCount() && menu->GetCurrentCommand() != command; ++i) {
      Frame(Input::kDown);
      Frame();
    }
    ASSERT_EQ(menu->GetCurrentCommand(), command);
    Frame(Input::kConfirm);
  }

  // The running map, or null before the scene switch has made it.
  TMap::RootTask* Map() const { return dynamic_cast<TMap::RootTask*>(host_.GetFirstChild()); }
  // Frames (with `key` pressed on each) until `done`; false when the map
  // has ended or the wait is over (native::testsupport::FrameWait).
  bool RunUntil(const std::function<bool()>& done, uint32_t key = 0) {
    native::testsupport::FrameWait wait;
    while (!wait.Expired()) {
      if (done()) return true;
      TMap::RootTask* map = Map();
      if (map == nullptr || map->GetEndState() != BaseTaskHandler::kRunning) return false;
      Frame(key);
      AwaitWorkUnderWay();
    }
    return false;
  }

  SampleMapData data_;
  TaskTest::HostTask host_;
};

}  // namespace TMapTest
