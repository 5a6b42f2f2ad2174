#pragma once
// What the tests of the menu scenes (the gallery, the music editor) set up
// around a screen task: the layouts and the system sounds every scene of
// the menus reads, the services the scene runs on, and a frame with a
// direction held on.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/flow/scene.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/commonlayoutfiles.h"
#include "tools/layoutsample/samplelayouts.h"

namespace testsupport {

// The common package and every external layout the common layouts load
// at start-up.
inline void WriteCommonLayouts(const ScriptTest::DataFolder& folder) {
  LayoutSample::PutBuiltSamplePackage(folder, LayoutSample::kCommonPackagePath,
                                      LayoutSample::BuildCommonPackage);
  for (const char* file : LayoutAnime::kExternalLayoutFiles) {
    const std::string name(file);
    const std::string stem = name.substr(0, name.rfind('.'));
    folder.Write(std::string(LayoutAnime::kExternalPackageFolder) + name,
                 stem == "scrollBar" ? LayoutSample::BuildScrollBarPackage()
                                     : LayoutSample::BuildExternalPackage(stem));
  }
}

// The system sound bank holding these effects (file name, contents).
inline void WriteSystemSounds(const ScriptTest::DataFolder& folder,
                              const std::vector<std::pair<std::string, std::string>>& effects) {
  folder.Write("data/sound/se/system.pkd", SoundTest::BuildPkd(effects));
}

// The services a menu scene runs on, in English: the system sounds, the
// memory manager and the background decompression.
inline void StartSceneServices() {
  Sound::LoadSystemBank();
  Memory::Manager::Initialize();
  DecompressionPool::Start();
  Language::SetCurrentLanguage(Language::kEnglish);
}
// Their end, with the text tables loaded meanwhile and the scene's result.
inline void StopSceneServices() {
  Language::ReleaseAllTables();
  DecompressionPool::Stop();
  Memory::Manager::Finalize();
  Sound::Finalize();
  Scene::SetSceneResultCode(Scene::kResultDefault);
}

// A frame (not drawn) with a direction held on from the frame before: it
// repeats without being newly pressed.
inline void RunHeldFrame(BaseTaskHandler& task, float deltaTime, uint32_t held) {
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  LayoutAnime::GetGlobalManager().Update(deltaTime, mouse);
  Input::ButtonState buttons{};
  buttons.repeat = held;
  buttons.held = held;
  TaskUpdateParam param;
  param.buttons = &buttons;
  param.mouse = &mouse;
  param.deltaTime = deltaTime;
  task.Update(param);
}

}  // namespace testsupport
