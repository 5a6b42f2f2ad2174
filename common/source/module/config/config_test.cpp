#include "common/source/module/config/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/config/configkeyboard.h"
#include "common/source/module/config/configrows.h"
#include "common/source/module/config/configslider.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/file/file.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/input.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "native/client/clientstorage.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

namespace client = native::client;
using SystemBuffer::ConfigParameter;

using TaskTest::kFrame;
constexpr uint32_t kPageRight = 0x2000;
constexpr uint32_t kRestore = 0x8000;
constexpr uint32_t kFast = 0x200;

void RestoreDefaultKeys() {
  for (uint32_t mask : ConfigKeyboard::kButtonMasks)
    Input::SetKeyBinding(mask, Input::GetDefaultKeyBinding(mask));
  for (int i = 0; i < Input::kStickBindingCount; ++i)
    Input::SetStickBinding(i, Input::GetDefaultStickBinding(i));
  for (int n = 1; n <= Input::kShortcutCount; ++n) Input::SetShortcutKey(n, 0);
}

// The sample data in a temporary working folder, read through the real
// file layer; the system data is saved through the offline platform
// client's real cloud folder.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LayoutSample::PutSampleData(folder_.Path()));
    ASSERT_NE(getcwd(previous_, sizeof(previous_)), nullptr);
    ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
    Memory::Manager::Initialize();
    ASSERT_TRUE(MwCore::Initialize(MwCore::AudioEngine::kLibraryOnly));
    File::Manager::Start();
    DecompressionPool::Start();
    ASSERT_TRUE(client::Init());
    SaveLoad::InstallSaveContent();
    allocateBriefingBuffers();
    resetBriefingBuffers();
    GameFlags::Clear(false);
    Game::ResetAppFlagsForTest();
    SystemBuffer::GetConfigParameter().Reset();
    RestoreDefaultKeys();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.ResetTextureCache();
    dialogZip_ = LayoutSample::BuildDialogPackage();
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(dialogZip_.data()),
                              dialogZip_.size(), CommonLayout::CommonDialog::kPackageName);
  }
  void TearDown() override {
    if (config_) config_->End();
    config_.reset();
    keys_.reset();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    SaveLoad::SetSaveContent(nullptr);
    client::Shutdown();
    DecompressionPool::Stop();
    File::Manager::Stop();
    MwCore::Finalize();
    Memory::Manager::Finalize();
    SystemBuffer::GetConfigParameter().Reset();
    RestoreDefaultKeys();
    GameFlags::Clear(false);
    Game::ResetAppFlagsForTest();
    EXPECT_EQ(chdir(previous_), 0);
  }

  static TaskUpdateParam Param(const Input::ButtonState& buttons, const Input::MouseState& mouse) {
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    return param;
  }
  // One frame of the menu with these buttons newly pressed (and `held`
  // down).
  void Frame(uint32_t pressed = 0, uint32_t held = 0) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    buttons.repeat = pressed;
    buttons.held = pressed | held;
    Input::MouseState mouse{};
    config_->Update(Param(buttons, mouse));
    config_->Draw();
  }
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // A started menu, faded in, waiting for page input.
  void Open() {
    // The packages are shared by name: the old menu goes first.
    if (config_) config_->End();
    config_.reset();
    config_ = std::make_unique<Config>();
    config_->SetPriority(500);
    config_->Start();
    ASSERT_TRUE(RunUntil([this] { return config_->GetState() == Config::kPageInput; }));
  }
  // Answers the open dialog once it waits.
  bool Answer(uint32_t pressed) {
    if (!RunUntil([this] {
          return config_->GetDialog() != nullptr &&
                 config_->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
        })) {
      return false;
    }
    const CommonLayout::CommonDialog* asked = config_->GetDialog();
    const int32_t askedIn = config_->GetState();
    Frame(pressed);
    // The answer comes once the dialog has faded out: the menu leaves the
    // question's state or drops the dialog. (A follow-up question may be
    // allocated where the answered dialog was, so the pointer alone does
    // not tell.)
    return RunUntil([this, asked, askedIn] {
      return config_->GetState() != askedIn || config_->GetDialog() == nullptr ||
             config_->GetDialog() != asked;
    });
  }
  int FramesUntilFinished() {
    int frames = 0;
    while (config_->GetState() != Config::kFinished && frames < 1000) {
      Frame();
      ++frames;
    }
    return frames;
  }
  static bool HasSystemData() {
    return std::filesystem::exists(client::CloudFolder() + "/System/savedata0.dat");
  }

  testsupport::TempDataHome home_;
  dav::filesystem::test::TempFolder folder_;
  char previous_[4096] = {};
  std::string dialogZip_;
  std::unique_ptr<Config> config_;
  std::unique_ptr<ConfigKeyboard> keys_;
};

ConfigParameter& Live() { return SystemBuffer::GetConfigParameter(); }

TEST_F(ConfigTest, LeavingWithoutAChangeFadesOutAtOnceAndLeavingWithChangesAsks) {
  Open();
  EXPECT_TRUE(config_->GetEntryCopy().IsEqual(&Live()));
  Frame(Input::kCancel);
  EXPECT_EQ(config_->GetState(), Config::kFadeOut);
  EXPECT_EQ(config_->GetDialog(), nullptr);
  // 0.2 s of fade.
  const int frames = FramesUntilFinished();
  EXPECT_GE(frames, 11);
  EXPECT_LE(frames, 13);

  // A change, then leaving without saving: the entry copy comes back.
  Open();
  Frame(Input::kRight);
  Frame(Input::kConfirm);
  EXPECT_EQ(Live().Get(0), 0) << "basic row 0 from 1 to 0, written at once";
  Frame(Input::kCancel);
  ASSERT_EQ(config_->GetState(), Config::kSaveQuestion);
  EXPECT_EQ(config_->GetDialog()->GetText(), "d00271");
  ASSERT_TRUE(Answer(Input::kCancel));
  ASSERT_EQ(config_->GetState(), Config::kLeaveQuestion);
  EXPECT_EQ(config_->GetDialog()->GetText(), "d00272");
  ASSERT_TRUE(Answer(Input::kConfirm));
  EXPECT_EQ(config_->GetState(), Config::kFadeOut);
  EXPECT_EQ(Live().Get(0), 1);
  FramesUntilFinished();
  EXPECT_FALSE(HasSystemData());
}

// A package of the menu that is missing or damaged never holds it up: without
// its own layout the menu closes at once with the options as they were;
// without the slider's it opens and the slider works undrawn; without the
// key page's it opens and the key page is skipped.
TEST_F(ConfigTest, AMissingOrDamagedPackageClosesTheMenuOrIsLeftOut) {
  struct Case {
    const char* path;
    const char* bytes;  // null: the file is removed
  } cases[] = {
      {Config::kPackagePath, nullptr},
      {Config::kPackagePath, "PK\x03\x04 cut short"},
      {ConfigSlider::kPackagePath, nullptr},
      {ConfigKeyboard::kPackagePath, "not a zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.bytes ? " damaged" : " missing"));
    const std::string path = folder_ / c.path;
    const std::string kept = path + ".kept";
    std::filesystem::rename(path, kept);
    if (c.bytes != nullptr) std::ofstream(path, std::ios::binary) << c.bytes;
    Live().Set(ConfigParameter::kMusicVolume, 3);
    if (config_) config_->End();
    config_ = std::make_unique<Config>();
    config_->SetPriority(500);
    config_->Start();
    ASSERT_TRUE(RunUntil([this] {
      return config_->GetState() == Config::kPageInput || config_->GetState() == Config::kFinished;
    }));
    if (std::string(c.path) == Config::kPackagePath) {
      EXPECT_EQ(config_->GetState(), Config::kFinished);
      EXPECT_EQ(Live().Get(ConfigParameter::kMusicVolume), 3);
    } else if (std::string(c.path) == ConfigSlider::kPackagePath) {
      ASSERT_EQ(config_->GetState(), Config::kPageInput);
      for (int i = 0; i < 3; ++i) Frame(kPageRight);
      ASSERT_EQ(config_->GetPage(), ConfigRows::kDisplay);
      EXPECT_EQ(config_->GetSlider().GetState(), ConfigSlider::kOpen);
      const int32_t level = Live().Get(ConfigParameter::kScreenLevel);
      Frame(Input::kLeft);
      EXPECT_EQ(Live().Get(ConfigParameter::kScreenLevel), level - 1);
    } else {
      ASSERT_EQ(config_->GetState(), Config::kPageInput);
      Frame(kPageRight);
      ASSERT_EQ(config_->GetPage(), ConfigRows::kController);
      for (int i = 0; i < 4; ++i) Frame(Input::kDown);
      ASSERT_EQ(config_->GetCursor(), 4);
      Frame(Input::kConfirm);
      Frame();
      EXPECT_EQ(config_->GetState(), Config::kPageInput);
      EXPECT_EQ(config_->GetKeyPage().GetState(), ConfigKeyboard::kClosed);
    }
    config_->End();
    config_.reset();
    std::filesystem::remove(path);
    std::filesystem::rename(kept, path);
  }
}

TEST_F(ConfigTest, SavingTheChangesWritesTheSystemData) {
  Open();
  for (int i = 0; i < 2; ++i) Frame(kPageRight);
  ASSERT_EQ(config_->GetPage(), ConfigRows::kSound);
  // The music volume follows left and right at once and stops at 10.
  for (int i = 0; i < 8; ++i) Frame(Input::kRight);
  EXPECT_EQ(Live().Get(ConfigParameter::kMusicVolume), 10);
  Frame(Input::kCancel);
  ASSERT_EQ(config_->GetState(), Config::kSaveQuestion);
  ASSERT_TRUE(Answer(Input::kConfirm));
  ASSERT_TRUE(RunUntil([this] { return config_->GetState() == Config::kFinished; }));
  EXPECT_TRUE(HasSystemData());
  EXPECT_EQ(Live().Get(ConfigParameter::kMusicVolume), 10);
}

TEST_F(ConfigTest, TheCameraRowKeepsItsPercentageAndTheSliderStopsAtItsEnds) {
  Live().Set(ConfigParameter::kCamera, 0x80 | 35);
  Open();
  for (int i = 0; i < 4; ++i) Frame(Input::kUp);  // 0 -> 23 -> 22 -> 21 -> 20
  ASSERT_EQ(config_->GetCursor(), ConfigRows::kCameraRow);
  EXPECT_EQ(config_->GetTop(), 16) << "the 8-row window follows the cursor";
  EXPECT_EQ(config_->GetChoice(), 1) << "the choice shown is carried over from row 0";
  Frame(Input::kConfirm);
  ASSERT_EQ(config_->GetState(), Config::kCameraSlider);
  EXPECT_EQ(config_->GetSlider().GetState(), ConfigSlider::kOpen);
  EXPECT_EQ(config_->GetSlider().GetValue(), 35);
  EXPECT_EQ(Live().Get(ConfigParameter::kCamera), 35) << "the mark is cleared while editing";
  // Fast steps of 5 stop at 100; the preview follows.
  for (int i = 0; i < 20; ++i) Frame(Input::kRight, kFast);
  EXPECT_EQ(config_->GetSlider().GetValue(), 100);
  EXPECT_EQ(Live().Get(ConfigParameter::kCamera), 100);
  EXPECT_FLOAT_EQ(config_->GetCameraPreviewScale(), 1.0f);
  // Cancel puts the byte back as it was.
  Frame(Input::kCancel);
  EXPECT_EQ(config_->GetState(), Config::kPageInput);
  EXPECT_EQ(Live().Get(ConfigParameter::kCamera), 0x80 | 35);

  // Decide keeps the value without the mark; choice 0 marks it again
  // and keeps the percentage.
  EXPECT_EQ(config_->GetChoice(), 0) << "the marked byte shows as choice 0";
  Frame(Input::kRight);
  Frame(Input::kConfirm);
  ASSERT_EQ(config_->GetState(), Config::kCameraSlider);
  for (int i = 0; i < 3; ++i) Frame(Input::kLeft);
  Frame(Input::kConfirm);
  EXPECT_EQ(Live().Get(ConfigParameter::kCamera), 32);
  EXPECT_EQ(config_->GetChoice(), 1);
  Frame(Input::kLeft);
  Frame(Input::kConfirm);
  EXPECT_EQ(Live().Get(ConfigParameter::kCamera), 0x80 | 32);
  Frame(Input::kRight);
  Frame(Input::kConfirm);
  EXPECT_EQ(config_->GetSlider().GetValue(), 32) << "reopened on the stored percentage";
  for (int i = 0; i < 10; ++i) Frame(Input::kLeft, kFast);
  EXPECT_EQ(config_->GetSlider().GetValue(), 0);
}

TEST_F(ConfigTest, TheSliderClampsItsStepsAndFollowsADragAlongItsGauge) {
  ConfigSlider slider;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (slider.GetState() == ConfigSlider::kIdle && std::chrono::steady_clock::now() < deadline) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    slider.Update();
  }
  ASSERT_EQ(slider.GetState(), ConfigSlider::kClosed);
  slider.Open(130, 100, 600, 720.0f, 688.0f, true);
  EXPECT_EQ(slider.GetState(), ConfigSlider::kOpen);
  EXPECT_EQ(slider.GetValue(), 100) << "clamped when opened";
  EXPECT_FLOAT_EQ(slider.GetOrigin(), 810.0f);
  EXPECT_FALSE(slider.Step(1));
  EXPECT_TRUE(slider.Step(-5));
  EXPECT_EQ(slider.GetValue(), 95);
  LayoutAnime::LayAniPackage* package =
      LayoutAnime::GetGlobalManager().FindPackage(ConfigSlider::kPackageName);
  ASSERT_NE(package, nullptr);
  auto* gauge = package->FindNodeOfClass<LayoutAnime::LayoutNodeFillRect>(
      ConfigSlider::kPackageName, "GaugeRect");
  ASSERT_NE(gauge, nullptr);
  EXPECT_FLOAT_EQ(gauge->GetSize().width, 95.0f * 764.0f / 100.0f);
  struct Case {
    float x;
    int32_t value;
  } cases[] = {{810.0f + 382.0f, 50}, {700.0f, 0}, {810.0f + 764.0f, 100}, {5000.0f, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    slider.DragTo(c.x);
    EXPECT_EQ(slider.GetValue(), c.value);
    EXPECT_FLOAT_EQ(gauge->GetSize().width, static_cast<float>(c.value) * 764.0f / 100.0f);
  }
  slider.Close();
  EXPECT_EQ(slider.GetState(), ConfigSlider::kClosed);
}

TEST_F(ConfigTest, TheDisplayAndPcPagesApplyAtOnceAndTheResolutionWraps) {
  Open();
  for (int i = 0; i < 3; ++i) Frame(kPageRight);
  ASSERT_EQ(config_->GetPage(), ConfigRows::kDisplay);
  EXPECT_EQ(config_->GetSlider().GetState(), ConfigSlider::kOpen);
  Frame(Input::kLeft);
  EXPECT_EQ(Live().Get(ConfigParameter::kScreenLevel), 49);
  for (int i = 0; i < 11; ++i) Frame(Input::kRight, kFast);
  EXPECT_EQ(Live().Get(ConfigParameter::kScreenLevel), 100);
  Frame(kPageRight);
  ASSERT_EQ(config_->GetPage(), ConfigRows::kPc);
  EXPECT_EQ(config_->GetSlider().GetState(), ConfigSlider::kClosed);
  EXPECT_EQ(config_->GetCursor(), 1) << "the header row is skipped";
  Frame(Input::kUp);
  EXPECT_EQ(config_->GetCursor(), ConfigRows::kResolutionRow);
  Frame(Input::kUp);
  Frame(Input::kDown);
  Frame(Input::kDown);
  EXPECT_EQ(config_->GetCursor(), 1) << "down from the last row wraps to row 1";
  Frame(Input::kUp);
  // The choice shown is carried over from row 1 (0); it wraps both ways.
  EXPECT_EQ(config_->GetChoice(), 0);
  Frame(Input::kLeft);
  EXPECT_EQ(config_->GetChoice(), 17);
  Frame(Input::kRight);
  EXPECT_EQ(config_->GetChoice(), 0);
  Frame(Input::kLeft);
  EXPECT_EQ(Live().Get(ConfigParameter::kResolution), 16) << "written only on decide";
  Frame(Input::kConfirm);
  EXPECT_EQ(Live().Get(ConfigParameter::kResolution), 17);
  Frame(kPageRight);
  EXPECT_EQ(config_->GetPage(), ConfigRows::kBasic) << "the pages wrap";
}

TEST_F(ConfigTest, RestoringTheDefaultsAsksAndRedrawsEveryPage) {
  Live().Set(ConfigParameter::kCamera, 70);
  Live().Set(5, 1);
  Open();
  EXPECT_FLOAT_EQ(config_->GetCameraPreviewScale(), 3.0f - 70.0f / 50.0f);
  Frame(kRestore);
  ASSERT_EQ(config_->GetState(), Config::kDefaultsQuestion);
  EXPECT_EQ(config_->GetDialog()->GetText(), "d00270");
  ASSERT_TRUE(Answer(Input::kCancel));
  EXPECT_EQ(config_->GetState(), Config::kPageInput);
  EXPECT_EQ(Live().Get(5), 1);
  Frame(kRestore);
  ASSERT_TRUE(Answer(Input::kConfirm));
  EXPECT_EQ(config_->GetState(), Config::kPageInput);
  const ConfigParameter defaults;
  EXPECT_TRUE(Live().IsEqual(&defaults));
  EXPECT_FLOAT_EQ(config_->GetCameraPreviewScale(), 3.0f - 35.0f / 50.0f);
}

// ---- The key assignment page -------------------------------------------------

class ConfigKeyboardTest : public ConfigTest {
 protected:
  void OpenPage() {
    keys_.reset();
    keys_ = std::make_unique<ConfigKeyboard>();
    ASSERT_TRUE(RunKeys([this] { return keys_->GetState() == ConfigKeyboard::kClosed; }));
    keys_->Open(1500);
    ASSERT_EQ(keys_->GetState(), ConfigKeyboard::kInput);
  }
  void Keys(uint32_t pressed = 0, int key = 0) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    buttons.repeat = pressed;
    Input::MouseState mouse{};
    keys_->Update(Param(buttons, mouse), key);
    keys_->Draw();
  }
  bool RunKeys(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Keys();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool AnswerKeys(uint32_t pressed) {
    if (!RunKeys([this] {
          return keys_->GetDialog() != nullptr &&
                 keys_->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
        })) {
      return false;
    }
    const CommonLayout::CommonDialog* asked = keys_->GetDialog();
    const int32_t askedIn = keys_->GetState();
    Keys(pressed);
    // As for the menu's questions: the state, not only the pointer.
    return RunKeys([this, asked, askedIn] {
      return keys_->GetState() != askedIn || keys_->GetDialog() == nullptr ||
             keys_->GetDialog() != asked;
    });
  }
  // Down until the cursor is on `row`.
  void GoTo(int row) {
    for (int i = 0; i < ConfigKeyboard::kRowCount && keys_->GetCursor() != row; ++i)
      Keys(Input::kDown);
    ASSERT_EQ(keys_->GetCursor(), row);
  }
};

TEST_F(ConfigKeyboardTest, RowsMapToButtonsSticksAndShortcuts) {
  struct Case {
    int row;
    ConfigKeyboard::Kind kind;
    int index;
  };
  const Case cases[] = {
      {0, ConfigKeyboard::kHeader, -1},      {1, ConfigKeyboard::kButtonKey, 0},
      {4, ConfigKeyboard::kButtonKey, 3},    {5, ConfigKeyboard::kStickKey, 0},
      {12, ConfigKeyboard::kStickKey, 7},    {13, ConfigKeyboard::kButtonKey, 4},
      {24, ConfigKeyboard::kButtonKey, 15},  {25, ConfigKeyboard::kHeader, -1},
      {26, ConfigKeyboard::kShortcutKey, 0}, {38, ConfigKeyboard::kShortcutKey, 12},
      {39, ConfigKeyboard::kSaveButtons, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(ConfigKeyboard::RowAt(c.row).kind, c.kind);
    EXPECT_EQ(ConfigKeyboard::RowAt(c.row).index, c.index);
  }
}

TEST_F(ConfigKeyboardTest, AKeyInUseIsSwappedAfterTheQuestionAndReservedKeysAreIgnored) {
  OpenPage();
  // Row 1 (up) keeps its reserved arrow key: only the first key is offered.
  GoTo(1);
  EXPECT_TRUE(ConfigKeyboard::IsReservedKey(keys_->GetButtonKeys(0).secondary));
  EXPECT_EQ(keys_->GetColumnCount(), 2);
  // Rows 15 and 16: the accelerate (0x200) and detail (0x40) buttons.
  const Input::KeyPair fast = keys_->GetButtonKeys(6);
  const Input::KeyPair detail = keys_->GetButtonKeys(7);
  ASSERT_EQ(fast, Input::GetDefaultKeyBinding(0x200));
  ASSERT_NE(fast.primary, 0);
  ASSERT_NE(detail.primary, 0);
  GoTo(15);
  EXPECT_EQ(keys_->GetColumnCount(), 4);
  Keys(Input::kConfirm);
  ASSERT_EQ(keys_->GetState(), ConfigKeyboard::kWaitKey);
  EXPECT_EQ(keys_->GetButtonKeys(6).primary, 0) << "cleared while waiting";
  // Reserved keys are not captured.
  Keys(0, 28);
  Keys(0, 121);
  EXPECT_EQ(keys_->GetState(), ConfigKeyboard::kWaitKey);
  // The detail button's key: asked, refused, the old key back.
  Keys(0, detail.primary);
  ASSERT_EQ(keys_->GetState(), ConfigKeyboard::kKeyInUse);
  EXPECT_EQ(keys_->GetDialog()->GetText(), "w09371");
  ASSERT_TRUE(AnswerKeys(Input::kCancel));
  Keys();
  EXPECT_EQ(keys_->GetState(), ConfigKeyboard::kInput);
  EXPECT_EQ(keys_->GetButtonKeys(6), fast);
  EXPECT_EQ(keys_->GetButtonKeys(7), detail);
  EXPECT_FALSE(keys_->IsChanged());
  // Again, confirmed: the two keys change places.
  Keys(Input::kConfirm);
  Keys(0, detail.primary);
  ASSERT_TRUE(AnswerKeys(Input::kConfirm));
  Keys();
  EXPECT_EQ(keys_->GetButtonKeys(6).primary, detail.primary);
  EXPECT_EQ(keys_->GetButtonKeys(7).primary, fast.primary);
  EXPECT_TRUE(keys_->IsChanged());
  // Escape while waiting cancels and restores the cell.
  Keys(Input::kConfirm);
  Keys(0, ConfigKeyboard::kEscape);
  Keys();
  EXPECT_EQ(keys_->GetButtonKeys(6).primary, detail.primary);
  EXPECT_EQ(keys_->GetState(), ConfigKeyboard::kInput);
  // A free key goes in without a question.
  const int free = 0x3B;
  ASSERT_TRUE(Input::IsBindableKey(free));
  GoTo(26);  // shortcut 0
  Keys(Input::kConfirm);
  Keys(0, free);
  EXPECT_EQ(keys_->GetDialog(), nullptr);
  Keys();
  EXPECT_EQ(keys_->GetShortcutKey(0), free);
  EXPECT_EQ(Input::GetShortcutKey(1), 0) << "nothing written before the save";
}

TEST_F(ConfigKeyboardTest, LeavingRefusesAMissingKeyAndSavesOrDropsChanges) {
  // No change: closes at once without a dialog.
  OpenPage();
  Keys(Input::kCancel);
  EXPECT_EQ(keys_->GetState(), ConfigKeyboard::kClosed);
  EXPECT_EQ(keys_->GetDialog(), nullptr);

  // The accelerate button's only key cleared (column 1): leaving is
  // refused, also through the save row.
  OpenPage();
  GoTo(15);
  Keys(Input::kRight);
  Keys(Input::kConfirm);
  EXPECT_EQ(keys_->GetState(), ConfigKeyboard::kInput);
  EXPECT_TRUE(keys_->HasMissingKey());
  Keys(Input::kCancel);
  ASSERT_EQ(keys_->GetState(), ConfigKeyboard::kMissingKey);
  EXPECT_EQ(keys_->GetDialog()->GetText(), "w09372");
  ASSERT_TRUE(AnswerKeys(Input::kConfirm));
  EXPECT_EQ(keys_->GetState(), ConfigKeyboard::kInput);
  GoTo(ConfigKeyboard::kSaveRow);
  Keys(Input::kLeft);  // column 0 of the save row: save
  Keys(Input::kConfirm);
  EXPECT_EQ(keys_->GetState(), ConfigKeyboard::kMissingKey);
  ASSERT_TRUE(AnswerKeys(Input::kConfirm));

  // Defaults restored (every shortcut cleared), then a shortcut set and
  // saved: written into the input module and the system data.
  Input::SetShortcutKey(3, 0x3C);
  keys_->Open(1500);
  EXPECT_EQ(keys_->GetShortcutKey(2), 0x3C);
  keys_->RequestDefaults();
  ASSERT_TRUE(AnswerKeys(Input::kConfirm));
  EXPECT_EQ(keys_->GetState(), ConfigKeyboard::kInput);
  EXPECT_EQ(keys_->GetShortcutKey(2), 0);
  EXPECT_EQ(keys_->GetButtonKeys(6), Input::GetDefaultKeyBinding(0x200));
  GoTo(26);
  Keys(Input::kConfirm);
  Keys(0, 0x3D);
  Keys();
  EXPECT_EQ(keys_->GetShortcutKey(0), 0x3D);
  Keys(Input::kCancel);
  ASSERT_EQ(keys_->GetState(), ConfigKeyboard::kSaveQuestion);
  EXPECT_EQ(keys_->GetDialog()->GetText(), "w09370");
  ASSERT_TRUE(AnswerKeys(Input::kConfirm));
  ASSERT_TRUE(RunKeys([this] { return keys_->GetState() == ConfigKeyboard::kClosed; }));
  EXPECT_EQ(Input::GetShortcutKey(1), 0x3D);
  EXPECT_EQ(Input::GetShortcutKey(3), 0);
  EXPECT_TRUE(HasSystemData());
}

}  // namespace
