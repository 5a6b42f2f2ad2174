// The stage talk's captions and caption window, reached as a player meets
// them: a talk script made by the scene switch calls the talk's "System"
// table, which the map's scene registration gave the map's caption
// functions; the pages are read with the keyboard through window events.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/stagecomment/stagecommentbacklog.h"
#include "common/source/module/stagecomment/testsupport/stagetalkscreen.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/telop.h"
#include "common/source/module/tmap/core/root/telopwindow.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

using CommonLayout::Backlog;
using StageComment::StageCommentTask;

constexpr char kTalkFolder[] = "data/stageComment/009_980/";

// A chained caption, a talk page over it, the caption that ends the block,
// a page of the caption window, and a caption that goes by itself.
constexpr char kCaptionScript[] = R"(
local function Read()
  while not System.IsShowNextMessage() do coroutine.yield() end
end
function Startup()
  while not System.IsReadyTelop() do coroutine.yield() end
  System.ShowTelop(40, "G1400C00100")
  Read()
  System.DebugPrint("first read")
  while not System.IsReadyMessageWindow() do coroutine.yield() end
  System.ShowMessageWithCharacterId(44, "G1400C00100")
  System.DebugPrint("both " .. tostring(System.IsShowNextMessage()))
  Read()
  System.CloseMessageWindow()
  System.ShowTelop(41)
  Read()
  System.DebugPrint("block gone")
  while not System.IsReadyTelopWindow() do coroutine.yield() end
  System.ShowTelopWindow(42)
  Read()
  System.CloseMessageWindow()
  System.ShowTelopWithoutKeyWait(43, 1)
  Read()
  System.DebugPrint("done")
end
)";

class StageTalkCaptionsTest : public StageCommentTest::StageTalkScreenTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StageTalkScreenTest::SetUp());
    if (IsSkipped()) return;
    // The game's start-up registers the map's scene after the talk's.
    RootTask::RegisterScene();
    const std::string folder = kTalkFolder;
    folder_->Write(folder + "script.luac", kCaptionScript);
    folder_->Write(folder + "stringTable/english/StageCommentStringTable.tbl",
                   LanguageTest::BuildTable({{40, "The ridge lies quiet under the stars."},
                                             {41, "At dawn the squadron moves out."},
                                             {42, "Operation Ridge begins."},
                                             {43, "Three hours to dawn."},
                                             {44, "Stay sharp."}}));
    // 40 keeps the block for the next caption; 41 ends it.
    folder_->Write(folder + "StageCommentVoiceTable.tbl",
                   LanguageTest::BuildTable({{40, ",0,0,1"}, {41, ",0,0,0"}}));
  }
  template <class T>
  T* Child() const {
    return dynamic_cast<T*>(task_->FindChild(T::kTypeId));
  }
  bool FramesUntil(const std::function<bool()>& done) {
    return testsupport::RunFramesUntil(done, [&] { Frame(); });
  }
};

TEST_F(StageTalkCaptionsTest, TheTalksCaptionsStackUnderEachOtherAndItsCaptionWindowReadsItsTable) {
  native::testing::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(CreateTalk(9980));

  // The first caption, in the language's caption frame, with the talk's
  // cursor under it once it is fully shown.
  Telop* caption = nullptr;
  ASSERT_TRUE(FramesUntil([&] { return (caption = Child<Telop>()) != nullptr; })) << log.Text();
  ASSERT_TRUE(FramesUntil([&] { return caption->GetLineCount() == 1; }));
  float frame[4] = {};
  bool centred = true;
  ASSERT_TRUE(caption->GetLineFrame(0, frame, &centred));
  EXPECT_FALSE(centred);
  EXPECT_FLOAT_EQ(frame[1], 196.0f);
  ASSERT_TRUE(FramesUntil(
      [&] { return task_->GetCaptionCursorState() == StageCommentTask::kCursorShown; }));
  EXPECT_FLOAT_EQ(task_->GetCaptionCursorAlpha(), 1.0f);
  EXPECT_FALSE(log.Contains("first read"));

  // Read: the block stays for the next caption, the cursor fades out.
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_RETURN));
  ASSERT_TRUE(FramesUntil([&] { return log.Contains("first read"); }));
  EXPECT_TRUE(caption->IsCaptionFinished());
  ASSERT_TRUE(FramesUntil(
      [&] { return task_->GetCaptionCursorState() == StageCommentTask::kCursorHidden; }));
  // With the talk window's page up over the finished caption, the talk
  // window answers.
  ASSERT_TRUE(FramesUntil([&] { return log.Contains("both "); }));
  EXPECT_TRUE(log.Contains("both false")) << log.Text();
  ASSERT_TRUE(FramesUntil([&] {
    Press(SDL_SCANCODE_RETURN);
    return caption->GetLineCount() == 2;
  }));
  float second[4] = {};
  ASSERT_TRUE(caption->GetLineFrame(1, second, &centred));
  EXPECT_GT(second[1], frame[1]) << "the next caption of the block stands under the first";

  // The block's last caption fades the block out and the task goes.
  ASSERT_TRUE(FramesUntil([&] {
    Press(SDL_SCANCODE_RETURN);
    return log.Contains("block gone");
  }));
  EXPECT_EQ(Child<Telop>(), nullptr);

  // The caption window unfolds with its own layout file and the talk's
  // text; Start does not change the auto mode in the talk's window.
  TelopWindow* window = nullptr;
  ASSERT_TRUE(FramesUntil([&] {
    window = Child<TelopWindow>();
    return window != nullptr && window->GetWindowState() == TelopWindow::kShown;
  }));
  EXPECT_EQ(window->GetLayoutState(), LayoutTask::kLayoutReady);
  ASSERT_NE(window->GetMessage(), nullptr);
  ASSERT_TRUE(FramesUntil([&] {
    Press(SDL_SCANCODE_RETURN);
    return Child<TelopWindow>() == nullptr || window->GetFoldMode() == TelopWindow::kFolding;
  }));

  // The caption without a key wait: not centred in the talk, gone by
  // itself after its second.
  ASSERT_TRUE(FramesUntil([&] {
    caption = Child<Telop>();
    return caption != nullptr && caption->GetLineCount() == 1;
  }));
  ASSERT_TRUE(caption->GetLineFrame(0, frame, &centred));
  EXPECT_FALSE(centred);
  EXPECT_FLOAT_EQ(caption->GetTimeOut(), 1.0f);
  ASSERT_TRUE(FramesUntil([&] { return Ended(); }));
  EXPECT_TRUE(log.Contains("done")) << log.Text();
  EXPECT_EQ(task_->GetState(), StageCommentTask::kFinished) << log.Text();
  EXPECT_FALSE(log.Contains("テーブルに存在しないメッセージID")) << log.Text();
  EXPECT_FALSE(log.Contains("レイアウトパッケージ")) << log.Text();

  // Every caption is a caption row of the talk's log, against the talk's
  // table; the first names its speaker.
  std::vector<int32_t> captions;
  for (const Backlog::Entry& entry : task_->GetLog()->GetLog().GetEntries()) {
    if (entry.kind != Backlog::kTelop) continue;
    captions.push_back(entry.messageId);
    EXPECT_EQ(entry.table, StageComment::Backlog::kStageTalkTable);
  }
  EXPECT_EQ(captions, (std::vector<int32_t>{40, 41, 42, 43}));
}

// The sample stage's opening talk starts with a caption that goes by
// itself: no key is pressed until the talk's first page is up.
TEST_F(StageTalkCaptionsTest, TheSampleOpeningTalkStartsWithACaptionThatGoesByItself) {
  native::testing::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(CreateTalk(StageCommentTest::kSampleStage));
  Telop* caption = nullptr;
  ASSERT_TRUE(FramesUntil([&] { return (caption = Child<Telop>()) != nullptr; })) << log.Text();
  ASSERT_TRUE(FramesUntil([&] { return caption->GetLineCount() == 1; }));
  EXPECT_GT(caption->GetTimeOut(), 0.0f) << "it goes by itself";
  EXPECT_FALSE(task_->IsPageShown()) << "the talk waits for the caption";
  ASSERT_TRUE(FramesUntil([&] { return task_->IsPageShown(); })) << log.Text();
  EXPECT_EQ(task_->GetPageText(), "Scouts report enemy units at the ridge. We move at dawn.");
  EXPECT_FALSE(log.Contains("テーブルに存在しないメッセージID")) << log.Text();
  std::vector<int32_t> captions;
  for (const Backlog::Entry& entry : task_->GetLog()->GetLog().GetEntries())
    if (entry.kind == Backlog::kTelop) captions.push_back(entry.messageId);
  EXPECT_EQ(captions, (std::vector<int32_t>{9}));
}

}  // namespace
}  // namespace TMap
