#pragma once
// Test support for the tests of the player's input states: the edges the
// input layer reports from the bits a test holds, the resident command
// pop-up the states' menus draw with, and the tear-down of what the states
// leave in the operation's shared records.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/system/input/input.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace MoveTest {

// The pad while `held` is down, `previous` down the frame before: a button
// is triggered (and repeated) in the first frame it is held and released
// in the first frame it is not. `previous` becomes `held`.
inline void FeedPad(Input::ButtonState& b, uint32_t held, uint32_t& previous) {
  b.triggered = held & ~previous;
  b.repeat = b.triggered;
  b.released = previous & ~held;
  b.held = held;
  previous = held;
}

// The pointer's buttons the same way; its position and motion are the
// caller's.
inline void FeedPointerButtons(Input::MouseState& m, uint32_t held, uint32_t& previous) {
  m.triggered = held & ~previous;
  m.released = previous & ~held;
  m.held = held;
  previous = held;
}

// Whether the layout package `name` becomes ready: its entries are read on
// the loader's thread, so this waits in real time, a minute at most on a
// loaded machine.
inline bool WaitForLayout(const char* name) {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!manager.IsPackageReady(name) && std::chrono::steady_clock::now() < until) {
    manager.UpdateNoInput(0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return manager.IsPackageReady(name);
}

// The menus' resident command pop-up, the texture cache emptied first: the
// packages it embeds are written into the test's data folder (the pop-up
// becomes ready once they are read) and the pop-up is added as "command".
// The test's TearDown calls UnloadCommandLayout.
inline void PutCommandLayout() {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  manager.ResetTextureCache();
  std::filesystem::create_directories("data/layout/external");
  for (const char* external : LayoutSample::kCommandExternals) {
    std::ofstream(std::string("data/layout/external/") + external + ".zip", std::ios::binary)
        << LayoutSample::BuildExternalPackage(external);
  }
  const std::string zip = LayoutSample::BuildCommandPackage("command");
  manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), "command");
}

// PutCommandLayout, then whether the pop-up becomes ready.
inline bool LoadCommandLayout() {
  PutCommandLayout();
  return WaitForLayout("command");
}

// Lets the layouts' textures go (after the stage's tear-down).
inline void UnloadCommandLayout() { LayoutAnime::GetGlobalManager().ResetTextureCache(); }

// What the input states leave in the shared records: the test's device
// source, the command makers and the camera's way back.
inline void EndCommandInput() {
  Input::SetDeviceSource(nullptr);
  TMap::MapControllerOperation::ClearCommandTaskFactories();
  TMap::MapControllerOperation::ResetCameraReturnPoint();
}

}  // namespace MoveTest
