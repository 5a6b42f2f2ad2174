#pragma once
// Pieces every stage talk test shares: the generated sample data in a
// folder of its own, and one game-loop step of the talk scene.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/stagecomment/stagecommenttask.h"
#include "common/source/module/tmap/window/skipdialog.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/samplegenerator.h"
#include "tools/layoutsample/samplelayouts.h"

namespace StageCommentTest {

// A new folder in `folder` with the sample data a stage talk reads
// (tables, master data, faces, stage talks, layouts, and with
// `menu_images` the menu images), and the resident fonts linked. Call it
// from a suite's set-up; ReleaseSampleFolder undoes it.
inline void MakeSampleFolder(ScriptTest::DataFolder*& folder, bool menu_images = false) {
  folder = new ScriptTest::DataFolder;
  const std::string code =
      menu_images
          ? "import languages, masterdata, menuimages, scripts, tmapdata; languages.build('.'); "
            "scripts.build('.'); masterdata.build('.'); menuimages.build('.'); "
            "tmapdata.build('.')"
          : "import languages, masterdata, scripts, tmapdata; languages.build('.'); "
            "scripts.build('.'); masterdata.build('.'); tmapdata.build('.')";
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(folder->Root(), code, &generated)) << generated;
  ASSERT_TRUE(LayoutSample::PutSampleData(folder->Root()));
  LanguageTest::LinkResidentTestFonts();
}

inline void ReleaseSampleFolder(ScriptTest::DataFolder*& folder) {
  delete folder;
  folder = nullptr;
}

// One step of the talk scene in the game loop's order: the layouts with
// the pointer (none without `pointer`), then the scene with `pressed`
// newly pressed and held. Drawing is the caller's.
inline void StepStageTalk(StageComment::StageCommentTask& task, float frame, uint32_t pressed = 0,
                          const Input::MouseState* pointer = nullptr) {
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  if (pointer != nullptr) mouse = *pointer;
  LayoutAnime::GetGlobalManager().Update(frame, mouse);
  Input::ButtonState buttons{};
  buttons.triggered = buttons.repeat = buttons.held = pressed;
  task.Update(TaskUpdateParam{&buttons, &mouse, frame});
}

// Steps with `frame` until the talk's skip dialog takes a choice; false
// when it never does.
inline bool AwaitSkipChoice(const StageComment::StageCommentTask& task,
                            const std::function<void()>& frame) {
  return testsupport::RunFramesUntil(
      [&] {
        const TMap::SkipDialog* dialog = task.GetSkipDialog();
        return dialog != nullptr && dialog->GetDialogState() == TMap::SkipDialog::kChoosing;
      },
      frame);
}

}  // namespace StageCommentTest
