#include "common/source/module/tmap/window/menu/informationpanels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "common/source/module/commonlayout/capturelist.h"
#include "common/source/module/commonlayout/characterabilitylist.h"
#include "common/source/module/commonlayout/testsupport/capturelistfixture.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

// The captured-units and stocked-abilities windows of the map over their
// resident packages, on a map root of their own.
class InformationPanelsTest : public CaptureListSupport::CampaignFixture {
 protected:
  void SetUp() override {
    CampaignFixture::SetUp();
    SetRoot(&registry_);
    Input::ClearButtonState(buttons_);
    Input::ClearMouseState(mouse_);
  }
  void TearDown() override {
    registry_.DestroyTasks();
    SetRoot(nullptr);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CampaignFixture::TearDown();
  }
  void Frame(uint32_t triggered = 0) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    buttons_.triggered = triggered;
    registry_.MergeNewTasks();
    registry_.RunPass(TaskParam{&buttons_, &mouse_, kFrame, 0});
  }
  // Frames until `done`, half a minute at most.
  bool FramesUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < until) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  static constexpr float kFrame = 1.0f / 60.0f;
  TaskRegistry registry_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
};

TEST_F(InformationPanelsTest, ThePanelsTakeTheInputAndCloseOnCancelOrOnRequest) {
  RegisterResident(PanelPackages());
  RegisterResident({{CommonLayout::CharacterAbilityList::kPackageName,
                     LayoutSample::BuildAbilityListPackage()}});
  struct Case {
    const char* what;
    uint16_t type;
    bool byRequest;  // closed by the window cycle's request, else by Cancel
  };
  const Case cases[] = {
      {"captured units, Cancel", CaptureList::kTypeId, false},
      {"captured units, request", CaptureList::kTypeId, true},
      {"abilities, Cancel", CharacterAbilityList::kTypeId, false},
      {"abilities, request", CharacterAbilityList::kTypeId, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* captures = c.type == CaptureList::kTypeId ? new CaptureList : nullptr;
    auto* abilities = captures == nullptr ? new CharacterAbilityList : nullptr;
    Task* window = captures != nullptr ? static_cast<Task*>(captures) : abilities;
    registry_.AddTask(window, Task::kPriorityLast);
    const auto takesInput = [&] {
      return captures != nullptr
                 ? captures->GetPanel()->GetState() == CommonLayout::CaptureList::kInput
                 : abilities->GetPanel()->GetState() == CommonLayout::CharacterAbilityList::kInput;
    };
    if (abilities != nullptr) {
      EXPECT_FALSE(abilities->RequestClose()) << "not before the panel is set up";
    }
    ASSERT_TRUE(FramesUntil(takesInput));
    int32_t help = 0;
    int32_t hide = 0;
    window->GetInformationMessageId(&help, &hide);
    EXPECT_EQ(help, -2) << "the panel keeps its own help line";
    if (c.byRequest) {
      EXPECT_TRUE(captures != nullptr ? captures->RequestClose() : abilities->RequestClose());
    } else {
      Frame(Input::kCancel);
    }
    ASSERT_TRUE(FramesUntil([&] { return !registry_.HoldsTask(window); }));
  }
}

TEST_F(InformationPanelsTest, WithoutItsPackageAPanelClosesWithOneLine) {
  native::testing::LogCapture log;
  registry_.AddTask(new CharacterAbilityList, Task::kPriorityLast);
  ASSERT_TRUE(
      FramesUntil([&] { return registry_.FindTask(CharacterAbilityList::kTypeId) == nullptr; }));
  int lines = 0;
  for (const std::string& line : log.Messages()) {
    if (line.find("AbilityList is not loaded") != std::string::npos) ++lines;
  }
  EXPECT_EQ(lines, 1) << log.Text();
}

}  // namespace
}  // namespace TMap
