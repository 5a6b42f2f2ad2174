// The music editor over the generated sample data, created as the scene
// switch creates it and driven by the player's buttons: the covered start,
// the two-level menu with its help line, entries whose screen is missing,
// leaving back to the top menu, and a missing package.

#include "common/source/module/editbgm/editbgmtask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/editbgm/editbgmscreens.h"
#include "common/source/module/flow/scene.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/commonlayoutfiles.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/sourcedir.h"
#include "tools/layoutsample/samplelayouts.h"

namespace EditBGM {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

class EditBGMTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScriptTest::DataFolder;
    const std::string command = "cd '" + folder_->Root() +
                                "' && python3 -B -c \"import sys; sys.path.insert(0, '" +
                                native::testing::SourceDir() +
                                "/tools/sampledata'); import languages; languages.build('.')\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    folder_->Write(LayoutSample::kEditBgmPackagePath, LayoutSample::BuildEditBgmPackage());
    folder_->Write(LayoutSample::kCommonPackagePath, LayoutSample::BuildCommonPackage());
    for (const char* file : LayoutAnime::kExternalLayoutFiles) {
      const std::string name(file);
      const std::string stem = name.substr(0, name.rfind('.'));
      folder_->Write(std::string(LayoutAnime::kExternalPackageFolder) + name,
                     stem == "scrollBar" ? LayoutSample::BuildScrollBarPackage()
                                         : LayoutSample::BuildExternalPackage(stem));
    }
    folder_->Write("data/sound/se/system.pkd", SoundTest::BuildPkd({{"sa00010.hqa", "HQA-decide"},
                                                                    {"sa00040.hqa", "HQA-cancel"},
                                                                    {"sa00140.hqa", "HQA-move"}}));
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    Sound::LoadSystemBank();
    Memory::Manager::Initialize();
    DecompressionPool::Start();
    Language::SetCurrentLanguage(Language::kEnglish);
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Initialize();
    // The top menu's music editor entry leads here.
    ASSERT_EQ(Scene::NextScene(Scene::kTopMenu, Scene::kResultEditBgm, 0), Scene::kEditBgm);
    Scene::SetSceneResultCode(Scene::kResultEditBgm);
    RegisterScenes();
    Scene::Factory factory = Scene::GetFactory(Scene::kEditBgm);
    ASSERT_NE(factory, nullptr);
    task_.reset(dynamic_cast<EditBGMTask*>(factory()));
    ASSERT_NE(task_, nullptr);
  }
  void TearDown() override {
    task_.reset();
    Scene::SetFactory(Scene::kEditBgm, nullptr);
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Release();
    Language::ReleaseAllTables();
    DecompressionPool::Stop();
    Memory::Manager::Finalize();
    Sound::Finalize();
    Scene::SetSceneResultCode(Scene::kResultDefault);
  }

  // One frame with these buttons newly pressed.
  void Frame(uint32_t pressed = 0) {
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    LayoutAnime::GetGlobalManager().Update(kFrame, mouse);
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    buttons.repeat = pressed;
    buttons.held = pressed;
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    task_->Update(param);
    task_->Draw();
    Sound::Update(kFrame);
    ++frames_;
  }
  bool RunUntil(const std::function<bool()>& done, int limit = 1200) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; !done(); ++i) {
      if (i >= limit || std::chrono::steady_clock::now() > deadline) return false;
      Frame();
    }
    return true;
  }
  EditBGMMenu* Menu() const { return dynamic_cast<EditBGMMenu*>(task_->GetTask(kScreenMenu)); }
  EditBGMMenu* AwaitMenu() {
    const bool ok = RunUntil(
        [&] { return Menu() != nullptr && Menu()->GetState() == EditBGMMenu::kStateInput; });
    return ok ? Menu() : nullptr;
  }
  int32_t InformationId() const {
    auto* bg = dynamic_cast<EditBGMBG*>(task_->GetTask(kScreenBG));
    return bg != nullptr ? bg->GetInformation()->GetMessageId() : 0;
  }
  // What the player reads on the rows of `loop`: the message its `text`
  // node names in each repetition, filled by the item callback as a draw
  // of the package does.
  std::vector<std::string> Rows(const char* loop, const char* text) const {
    std::vector<std::string> rows;
    LayoutAnime::LayAniPackage* package = task_->GetPackage();
    LayoutAnime::LayoutNodeLoop* node = package->GetNodeLoop(EditBGMMenu::kLayoutName, loop);
    if (node == nullptr || !node->IsVisible()) return rows;
    for (int i = 0; i < node->GetLoopCount(); ++i) {
      node->SetCurrentIndex(i);
      node->CallItemCallback();
      auto* label = package->GetNodeText(EditBGMMenu::kLayoutName, text);
      const char* words = label != nullptr ? Language::FindTable("messagestring")
                                                 ->Find(static_cast<uint32_t>(label->GetStringId()))
                                           : nullptr;
      rows.push_back(words != nullptr ? words : "?");
    }
    return rows;
  }

  static ScriptTest::DataFolder* folder_;
  std::unique_ptr<EditBGMTask> task_;
  int frames_ = 0;
};

ScriptTest::DataFolder* EditBGMTest::folder_ = nullptr;

TEST_F(EditBGMTest, CoveredUntilReadyThenTheMenuWalksItsLevelsAndCancelGoesBackToTheTopMenu) {
  task_->Start();
  Frame();
  EXPECT_FALSE(task_->IsReady());
  EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 1.0f);
  EXPECT_EQ(task_->GetTasks().size(), 0u) << "no screen runs before the package is there";
  EditBGMMenu* menu = AwaitMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 0.0f);
  EXPECT_EQ(Rows("MainMenu", "MainText"),
            (std::vector<std::string>{"Battle music", "Replace music", "Own music"}));
  EXPECT_TRUE(Rows("MidLoop", "MidText").empty()) << "no sub-menu at the first level";
  EXPECT_EQ(InformationId(), 5600);

  SoundTest::TakePlayedEffects();
  Frame(Input::kDown);
  EXPECT_EQ(InformationId(), 5606);
  Frame(Input::kConfirm);
  EXPECT_EQ(menu->GetLevel(), 1);
  EXPECT_EQ(Rows("MidLoop", "MidText"),
            (std::vector<std::string>{"Management menu music", "Music by series", "Stage music"}));
  EXPECT_EQ(InformationId(), 5608);
  Frame(Input::kUp);  // wraps to the last child
  EXPECT_EQ(menu->Selected().value, 5);
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00140.hqa", "sa00010.hqa", "sa00140.hqa"}));

  // The replace screens are not there yet: one line, and the menu is back.
  {
    native::testing::LogCapture logged;
    Frame(Input::kConfirm);
    ASSERT_EQ(AwaitMenu(), menu);
    const std::string line = "## EditBGM::EditBGMMenu::Open - screen 6 is not available";
    const std::string text = logged.Text();
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(line, at + 1), std::string::npos);
  }
  EXPECT_EQ(menu->GetLevel(), 1);

  SoundTest::TakePlayedEffects();
  Frame(Input::kCancel);
  EXPECT_EQ(menu->GetLevel(), 0);
  EXPECT_EQ(InformationId(), 5606);
  EXPECT_TRUE(Rows("MidLoop", "MidText").empty());
  Frame(Input::kCancel);
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00040.hqa", "sa00040.hqa"}));
  const int start = frames_;
  ASSERT_TRUE(RunUntil([&] { return task_->GetEndState() != BaseTaskHandler::kRunning; }));
  EXPECT_GE(frames_ - start, 29) << "half a second to black";
  EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 1.0f);
  EXPECT_TRUE(task_->IsEnded());
  EXPECT_EQ(Scene::NextScene(Scene::kEditBgm, Scene::GetSceneResultCode(), 0), Scene::kTopMenu);
}

TEST_F(EditBGMTest, WithoutItsPackageTheEditorSaysSoOnceAndGoesBackToTheTopMenu) {
  const std::string path = folder_->Root() + "/" + EditBGMTask::kPackagePath;
  const std::string kept = path + ".kept";
  ASSERT_EQ(std::rename(path.c_str(), kept.c_str()), 0);
  struct Restore {
    const std::string& from;
    const std::string& to;
    ~Restore() { std::rename(from.c_str(), to.c_str()); }
  } restore{kept, path};
  native::testing::LogCapture logged;
  task_->Start();
  ASSERT_TRUE(RunUntil([&] { return task_->GetEndState() != BaseTaskHandler::kRunning; }, 600));
  const std::string line = "## EditBGM::EditBGMTask::Update - data/layout/editbgm/editbgm.zip";
  const std::string text = logged.Text();
  const size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find(line, at + 1), std::string::npos);
  EXPECT_TRUE(task_->IsEnded());
  EXPECT_EQ(Scene::NextScene(Scene::kEditBgm, Scene::GetSceneResultCode(), 0), Scene::kTopMenu);
}

}  // namespace
}  // namespace EditBGM
