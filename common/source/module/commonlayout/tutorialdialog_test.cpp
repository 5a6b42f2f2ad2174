#include "common/source/module/commonlayout/tutorialdialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/commonlayout/testsupport/buttonword.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/fonteddevice.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/testsupport/buttonclick.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

using Input::kCancel;
using Input::kConfirm;
using Input::kDown;
using Input::kRight1;
using TaskTest::kFrame;

struct TutorialRow {
  int32_t id;
  int32_t text;
  int32_t next;
  uint16_t sort;
  uint16_t flags;
};

// Tutorials: a chain 600226 (picture) -> 600228 (picture); 700000 short,
// 700010 six lines, 700020 not available; then, when asked, filler rows up
// to index 97, whose last one is available but past the flagged range.
std::vector<TutorialRow> Rows(bool withFiller) {
  std::vector<TutorialRow> rows = {{600226, 1, 600228, 5, 1},
                                   {600228, 2, 0, 1, 1},
                                   {700000, 3, 0, 3, 1},
                                   {700010, 4, 0, 2, 1},
                                   {700020, 3, 0, 0, 0}};
  if (withFiller) {
    while (rows.size() < 98)
      rows.push_back({800000 + static_cast<int32_t>(rows.size()), 3, 0, 9, 0});
    rows.back().flags = 1;
  }
  return rows;
}

class TutorialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameState::SetEnvironment(&environment_);
    std::vector<std::pair<std::string, std::string>> sounds;
    for (const char* name : {"sa00010.hqa", "sa00040.hqa", "sa00140.hqa", "sa00260.hqa"})
      sounds.emplace_back(name, std::string("HQA-") + name);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd(sounds));
    Sound::LoadSystemBank();
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{600226, "Chain one"},
                                            {600228, "Chain two"},
                                            {700000, "Short"},
                                            {700010, "Long"},
                                            {1, "first"},
                                            {2, "second"},
                                            {3, "a short text"},
                                            {4, "1\n2\n3\n4\n5\n6"},
                                            {103207, "Back"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    folder_.Write(kTutorialDialogPath, LayoutSample::BuildTutorialDialogPackage());
    folder_.Write(kTutorialListPath, LayoutSample::BuildTutorialListPackage());
    // The sample's return button: its layout's one button.
    folder_.Write(std::string(LayoutAnime::kExternalPackageFolder) + "return_button.zip",
                  LayoutSample::BuildExternalPackage("return_button"));
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Database::ReleaseResidentData();
    Language::ReleaseAllTables();
    Sound::Finalize();
    GameState::SetEnvironment(nullptr);
  }
  void LoadTable(bool withFiller) {
    const std::vector<TutorialRow> rows = Rows(withFiller);
    DatabaseTest::Image t =
        DatabaseTest::TableHeader(Database::kTutorialList, 12 + 16 * rows.size());
    t.S32(8, static_cast<int32_t>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      const size_t at = 12 + 16 * i;
      t.S32(at, rows[i].id).S32(at + 4, rows[i].text).S32(at + 8, rows[i].next);
      t.U16(at + 12, rows[i].sort).U16(at + 14, rows[i].flags);
    }
    Database::ReleaseResidentData();
    DatabaseTest::WriteResidentFiles(folder_, {{Database::kTutorialList, t.Bytes()}});
    ASSERT_TRUE(Database::loadResidentData());
    Tutorials::ResetFlags();
  }
  static std::vector<std::string> Sounds() { return SoundTest::TakePlayedEffects(); }
  template <typename Panel>
  static void Frame(Panel& panel, uint32_t pressed = 0) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    buttons.repeat = pressed;
    Input::MouseState mouse{};
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    panel.Update(param);
    panel.Draw();
  }
  template <typename Panel>
  static void RunUntil(Panel& panel, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "never got there";
      Frame(panel);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  static LayoutAnime::LayoutNodeText* TextNode(const char* node) {
    return LayoutAnime::GetGlobalManager()
        .FindPackage(kTutorialDialogPackage)
        ->GetNodeText(kTutorialDialogPackage, node);
  }
  static std::string DialogText(const char* node) { return TextNode(node)->GetText(); }

  GameStateTest::FakeEnvironment environment_;
  ScriptTest::DataFolder folder_;
};

TEST_F(TutorialTest, AChainedTutorialOpenedAloneShowsItsFollowerBeforeClosing) {
  LoadTable(false);
  TutorialDialog::LoadLayout();
  TutorialDialog dialog(500, 600226);
  RunUntil(dialog, [&] { return dialog.GetState() == TutorialDialog::kShown; });
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"sa00260.hqa"}));
  EXPECT_TRUE(Tutorials::IsSeen(600226));
  EXPECT_FALSE(Tutorials::IsSeen(600228));
  EXPECT_TRUE(dialog.IsTall());  // a picture
  EXPECT_EQ(DialogText("HeaderTextWithImage"), "Chain one");
  EXPECT_EQ(DialogText("DialogTextWithImage"), "first");

  Frame(dialog, kConfirm);
  EXPECT_EQ(dialog.GetState(), TutorialDialog::kShown);
  EXPECT_EQ(dialog.GetPages(), (std::vector<int32_t>{600228}));
  EXPECT_TRUE(Tutorials::IsSeen(600228));
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"sa00010.hqa"}));

  Frame(dialog, kConfirm);  // no follower: the box closes
  EXPECT_EQ(dialog.GetState(), TutorialDialog::kClosing);
  RunUntil(dialog, [&] { return dialog.GetState() == TutorialDialog::kFinished; });
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"sa00040.hqa"}));
}

TEST_F(TutorialTest, TheBoxIsTallForPicturesLongTextsAndSeveralPages) {
  LoadTable(false);
  TutorialDialog::LoadLayout();
  // The text goes beside the picture (set closer) or fills the box.
  struct Case {
    std::vector<int32_t> pages;
    bool tall;
    const char* body;
    float lineSpacing;
  };
  const Case cases[] = {
      {{700000}, false, "DialogText", 80.0f},          // three words, no picture
      {{700010}, true, "DialogText", 80.0f},           // six lines
      {{600228}, true, "DialogTextWithImage", 40.0f},  // a picture
      {{700000, 700010}, true, "DialogText", 80.0f},   // several pages
      {{700000, 600228}, true, "DialogText", 80.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages.size());
    TutorialDialog dialog(500);
    RunUntil(dialog, [&] { return dialog.GetState() == TutorialDialog::kIdle; });
    for (const char* body : {"DialogText", "DialogTextWithImage"})
      TextNode(body)->SetLineSpacing(0.0f, false);
    dialog.SetPages(c.pages);
    dialog.Open(0);
    EXPECT_EQ(dialog.GetState(), TutorialDialog::kOpening);
    EXPECT_EQ(dialog.IsTall(), c.tall);
    EXPECT_EQ(TextNode(c.body)->GetSpacing().height, c.lineSpacing);
  }
  TutorialDialog dialog(500);
  RunUntil(dialog, [&] { return dialog.GetState() == TutorialDialog::kIdle; });
  dialog.Open(0);  // no pages: nothing opens
  EXPECT_EQ(dialog.GetState(), TutorialDialog::kIdle);
}

TEST_F(TutorialTest, TheListShowsAvailableTutorialsAndPagingMovesItsCursor) {
  LoadTable(true);
  TutorialListPanel list(100, nullptr);
  RunUntil(list, [&] { return list.GetState() == TutorialListPanel::kWaiting; });
  // Available ones by sort number; the one past index 95 is never listed.
  std::vector<int32_t> ids;
  for (const TutorialListPanel::Entry& e : list.GetEntries()) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<int32_t>{600228, 700010, 700000, 600226}));
  EXPECT_EQ(list.GetDialog()->GetPages(), ids);

  Frame(list, kDown);
  EXPECT_EQ(list.GetCursor(), 1);
  Frame(list, kConfirm);
  ASSERT_EQ(list.GetState(), TutorialListPanel::kDialogShown);
  TutorialDialog* dialog = list.GetDialog();
  EXPECT_EQ(dialog->GetPage(), 1);
  EXPECT_TRUE(Tutorials::IsSeen(700010));
  RunUntil(list, [&] { return dialog->GetState() == TutorialDialog::kShown; });
  Frame(list, kRight1);
  EXPECT_EQ(dialog->GetPage(), 2);
  EXPECT_EQ(list.GetCursor(), 2);  // the list follows
  Frame(list, kRight1);
  Frame(list, kRight1);  // wraps to the first page
  EXPECT_EQ(dialog->GetPage(), 0);
  EXPECT_EQ(list.GetCursor(), 0);
  Frame(list, kConfirm);  // with a list, decide closes instead of chaining
  RunUntil(list, [&] { return list.GetState() == TutorialListPanel::kWaiting; });
  EXPECT_EQ(dialog->GetState(), TutorialDialog::kIdle);
  Frame(list, kCancel);
  RunUntil(list, [&] { return list.GetState() == TutorialListPanel::kFinished; });
  list.Close();
  EXPECT_EQ(list.GetDialog(), nullptr);
  EXPECT_EQ(LayoutAnime::GetGlobalManager().FindPackage(kTutorialListPackage), nullptr);
}

// The list drawn with fonts on a graphics device, its words read from the
// message table.
class TutorialScreenTest : public TutorialTest {
 protected:
  void SetUp() override {
    if (!device_.Start(1920.0f, 1080.0f, "tutorial list")) GTEST_SKIP() << "no graphics device";
    TutorialTest::SetUp();
    if (HasFatalFailure()) return;
    CommonDataManager::Initialize();
  }
  void TearDown() override {
    CommonDataManager::Release();
    if (dav::DrawManager::IsInitialized()) TutorialTest::TearDown();
  }
  LanguageTest::FontedDevice device_;
};

// The return button is a bare hit area: the list shows its word over it.
TEST_F(TutorialScreenTest, TheListsReturnButtonCarriesItsWord) {
  LoadTable(false);
  TutorialListPanel list(100, nullptr);
  RunUntil(list, [&] { return list.GetState() == TutorialListPanel::kWaiting; });
  const LayoutTest::ButtonWord back =
      LayoutTest::WordOnButton([&] { Frame(list); }, "return_button", "Button");
  EXPECT_TRUE(back.drawn && back.acts);
  EXPECT_EQ(back.word, "Back");
  list.Close();
}

// The return button's click closes the list as Cancel does; another
// pointer button's does nothing.
TEST_F(TutorialTest, TheListsReturnButtonClosesIt) {
  LoadTable(false);
  TutorialListPanel list(100, nullptr);
  RunUntil(list, [&] { return list.GetState() == TutorialListPanel::kWaiting; });
  LayoutAnime::LayAniPackage* back = LayoutAnime::GetGlobalManager()
                                         .FindPackage(kTutorialListPackage)
                                         ->FindSubPackage("return_button");
  ASSERT_NE(back, nullptr);
  LayoutTest::ClickButton(back, "return_button", "Button", 2);
  Frame(list);
  EXPECT_EQ(list.GetState(), TutorialListPanel::kWaiting);
  LayoutTest::ClickButton(back, "return_button", "Button");
  Frame(list);
  ASSERT_EQ(list.GetState(), TutorialListPanel::kFadingOut);
  RunUntil(list, [&] { return list.GetState() == TutorialListPanel::kFinished; });
  list.Close();
}

// A list whose own layout or whose page box cannot be had closes with one
// diagnostic line instead of waiting for ever.
TEST_F(TutorialTest, WithoutItsLayoutsTheListClosesWithOneLine) {
  LoadTable(false);
  for (const char* missing : {kTutorialDialogPath, kTutorialListPath}) {
    SCOPED_TRACE(missing);
    folder_.Write(kTutorialDialogPath, LayoutSample::BuildTutorialDialogPackage());
    folder_.Write(kTutorialListPath, LayoutSample::BuildTutorialListPackage());
    ASSERT_EQ(std::remove(folder_.Absolute(missing).c_str()), 0);
    native::testing::LogCapture log;
    TutorialListPanel list(100, nullptr);
    RunUntil(list, [&] { return list.GetState() == TutorialListPanel::kFinished; });
    list.Close();
    int lines = 0;
    for (const std::string& line : log.Messages())
      if (line.find("cannot be had; the list closes") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1) << log.Text();
  }
}

}  // namespace
}  // namespace CommonLayout
