// The sample stage's opening talk on the running map, drawn by the real
// renderer into a window and read back: the stage script opens the talk
// window, each page shows its speaker's face, types its line and plays its
// voice; the player reads the pages with the pad, the second speaker
// answers in the other window (the log opened over it holds the event
// still), a block of captions follows over the map, and the lines are in
// the message log.

#include "common/source/module/tmap/core/root/talkwindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/telop.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/mapscreendata.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/testsupport/samplemasterdata.h"
#include "common/source/module/tmap/testsupport/workunderway.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
#include "engine/font/fontcache.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/testsupport/unseenframe.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr int kScreenWidth = 960;
constexpr int kScreenHeight = 540;
constexpr float kScale = 0.5f;  // design pixels to window pixels

using Rgb = std::array<int, 3>;

class TalkWindowScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<dav::Window>(kScreenWidth, kScreenHeight, "talk window");
    ASSERT_NE(window_->GetHandle(), nullptr);
    window_->Show();
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {1920.0f, 1080.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    dav::DrawManager::SetWindowSize({float(kScreenWidth), float(kScreenHeight)}, 1);
    data_.emplace();
    LanguageTest::LinkResidentTestFonts();  // into the data set's folder
    Language::SetupFonts(Language::kJapanese);
    fonts_ = true;
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadSampleMapScreenData());
    Input::ClearButtonState(buttons_);
    Input::ClearMouseState(mouse_);
  }
  void TearDown() override {
    if (root_ != nullptr) {
      root_->End();
      root_.reset();
    }
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    TMapTest::ReleaseSampleMapScreenData();
    data_.reset();
    if (fonts_) {
      Language::ReleaseFonts();
      dav::FontCache::ClearRegistry();
    }
    TMapTest::CloseScreenWindow(window_);
  }
  // One frame as the game loop runs it, with `pressed` newly pressed; it
  // ends unseen (Screenshot renders the frame it reads).
  void Frame(uint32_t pressed = 0) {
    const float seconds = 1.0f / 60.0f;
    buttons_.triggered = buttons_.repeat = pressed;
    buttons_.held = pressed;
    dav::DrawManager::Update(seconds);
    LayoutAnime::GetGlobalManager().Update(seconds, mouse_);
    root_->Update(TaskUpdateParam{&buttons_, &mouse_, seconds});
    root_->Draw();
    dav::testing::EndUnseenFrame();
    Input::ClearButtonState(buttons_);
  }
  std::vector<uint8_t> Screenshot() {
    dav::DrawManager::Update(0.0f);
    root_->Draw();
    dav::DrawManager::Draw();
    dav::gl::Finish();
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    std::vector<uint8_t> pixels(size_t{kScreenWidth} * kScreenHeight * 4);
    dav::gl::ReadPixels(0, 0, kScreenWidth, kScreenHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels.data());
    dav::DrawManager::EndFrame();
    return pixels;
  }
  // The mean colour of a design-pixel rectangle of a screenshot.
  static Rgb Mean(const std::vector<uint8_t>& shot, float x0, float y0, float x1, float y1) {
    long sum[3] = {0, 0, 0};
    long count = 0;
    for (int y = int(y0 * kScale); y < int(y1 * kScale); ++y) {
      for (int x = int(x0 * kScale); x < int(x1 * kScale); ++x) {
        const size_t i = (size_t(kScreenHeight - 1 - y) * kScreenWidth + size_t(x)) * 4;
        for (int c = 0; c < 3; ++c) sum[c] += shot[i + size_t(c)];
        ++count;
      }
    }
    if (count == 0) return {-1, -1, -1};
    return {int(sum[0] / count), int(sum[1] / count), int(sum[2] / count)};
  }
  // Pixels of a design-pixel rectangle brighter than light grey.
  static int Bright(const std::vector<uint8_t>& shot, float x0, float y0, float x1, float y1) {
    int count = 0;
    for (int y = int(y0 * kScale); y < int(y1 * kScale); ++y) {
      for (int x = int(x0 * kScale); x < int(x1 * kScale); ++x) {
        const size_t i = (size_t(kScreenHeight - 1 - y) * kScreenWidth + size_t(x)) * 4;
        count += shot[i] + shot[i + 1] + shot[i + 2] > 600 ? 1 : 0;
      }
    }
    return count;
  }
  // The pixels of the frame that are bright in both shots: a text gone from
  // `later` leaves few of the glyphs of `earlier` bright, whatever the map
  // under the window shows bright elsewhere.
  static int BrightInBoth(const std::vector<uint8_t>& earlier, const std::vector<uint8_t>& later,
                          float x0, float y0, float x1, float y1) {
    int count = 0;
    for (int y = int(y0 * kScale); y < int(y1 * kScale); ++y) {
      for (int x = int(x0 * kScale); x < int(x1 * kScale); ++x) {
        const size_t i = (size_t(kScreenHeight - 1 - y) * kScreenWidth + size_t(x)) * 4;
        const bool before = earlier[i] + earlier[i + 1] + earlier[i + 2] > 600;
        count += before && later[i] + later[i + 1] + later[i + 2] > 600 ? 1 : 0;
      }
    }
    return count;
  }
  template <typename Done>
  bool RunUntil(Done done, uint32_t pressed = 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      if (root_->GetEndState() != BaseTaskHandler::kRunning) return false;
      Frame(pressed);
      TMapTest::AwaitWorkUnderWay();
    }
    return false;
  }
  TalkWindow* Talk() const {
    return dynamic_cast<TalkWindow*>(root_->FindTask(TalkWindow::kTypeId));
  }

  std::unique_ptr<dav::Window> window_;
  bool fonts_ = false;
  std::optional<TMapTest::SampleMapData> data_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
  std::unique_ptr<RootTask> root_;
};

int Distance(const Rgb& a, const Rgb& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

TEST_F(TalkWindowScreenTest, TheSampleStageOpensWithATalkOfFacesTypedLinesAndVoices) {
  // The face picture's place and the page text's frame, in design pixels.
  constexpr float kFaceX = 540.0f + 16.0f, kFaceY = 770.0f + 4.0f, kFaceSide = 192.0f;
  constexpr float kTextX0 = TalkWindow::kTextLeft, kTextY0 = TalkWindow::kTextTop;
  constexpr float kTextX1 = TalkWindow::kTextRight, kTextY1 = kTextY0 + TalkWindow::kTextHeight;
  const auto face = [&](const std::vector<uint8_t>& shot) {
    return Mean(shot, kFaceX + 24.0f, kFaceY + 24.0f, kFaceX + kFaceSide - 24.0f,
                kFaceY + kFaceSide - 24.0f);
  };

  // The log's layout, which the game reads from its common package.
  const std::string package = LayoutSample::BuildBacklogPackage();
  LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(package.data()),
                                            package.size(), CommonLayout::Backlog::kPackageName);
  root_ = std::make_unique<RootTask>();
  root_->Start();
  // The first page: typed out over frames.
  ASSERT_TRUE(RunUntil([&] {
    const TalkWindow* talk = Talk();
    return talk != nullptr && talk->GetWindowState() >= TalkWindow::kRevealing &&
           (talk->GetWindowFlags() & TalkWindow::kFlagActive) != 0 && talk->GetPage() != nullptr &&
           talk->GetPage()->visibleCount > 0;
  }));
  TalkWindow* talk = Talk();
  const ScriptString* page = talk->GetPage();
  const int32_t total = static_cast<int32_t>(page->GetRevealTimes().size());
  EXPECT_LT(page->visibleCount, total) << "typed, not shown at once";
  const int early = Bright(Screenshot(), kTextX0, kTextY0, kTextX1, kTextY1);
  ASSERT_TRUE(RunUntil([&] { return talk->GetWindowState() == TalkWindow::kPageShown; }));
  EXPECT_EQ(talk->GetPage()->visibleCount, total);
  EXPECT_EQ(talk->GetFrontSlot(), 0);
  EXPECT_EQ(talk->GetVoiceName(), "S100_01A_0010");
  EXPECT_NE(talk->GetVoiceHandle(), 0u) << "the voice line was started";
  const std::vector<uint8_t> first = Screenshot();
  const int full = Bright(first, kTextX0, kTextY0, kTextX1, kTextY1);
  EXPECT_GT(full, early + 20) << "more of the line is on screen once typed";
  const Rgb firstFace = face(first);

  // A message's "$b99" mark is the map's resident exclamation mark, whole.
  ScriptString mark("A$b99", TalkWindow::kFont, 0, 0, 400, 100, 0, 0, true, false, false, {});
  const auto icon = std::find_if(mark.GetRuns().begin(), mark.GetRuns().end(),
                                 [](const ScriptString::TextRun& run) { return run.icon != 0; });
  ASSERT_NE(icon, mark.GetRuns().end());
  EXPECT_EQ(std::vector<float>(icon->iconRect, icon->iconRect + 4),
            (std::vector<float>{0.0f, 0.0f, 32.0f, 32.0f}));
  mark.Release();

  // Decide reads the page; the second speaker answers in the other window
  // while the first recedes. Cancel while it types shows the rest of the
  // page at once without reading it.
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    return talk->GetVoiceName() == "S100_01A_0011" &&
           talk->GetWindowState() == TalkWindow::kRevealing &&
           (talk->GetWindowFlags() & TalkWindow::kFlagActive) != 0 && talk->GetPage() != nullptr;
  }));
  ASSERT_LT(talk->GetPage()->visibleCount,
            static_cast<int32_t>(talk->GetPage()->GetRevealTimes().size()));
  Frame(Input::kCancel);
  EXPECT_EQ(talk->GetPage()->visibleCount,
            static_cast<int32_t>(talk->GetPage()->GetRevealTimes().size()));
  EXPECT_FALSE(talk->IsPageFinished());
  ASSERT_TRUE(RunUntil([&] { return talk->GetWindowState() == TalkWindow::kPageShown; }));
  EXPECT_EQ(talk->GetFrontSlot(), 1);
  const TalkWindow::Speaker& receded = talk->GetSpeaker(0);
  EXPECT_FLOAT_EQ(receded.alpha, 0.5f);
  EXPECT_FLOAT_EQ(receded.x, 100.0f);
  EXPECT_FLOAT_EQ(receded.y, 55.0f);
  const Rgb secondFace = face(Screenshot());
  EXPECT_GT(Distance(firstFace, secondFace), 30)
      << "another face: " << firstFace[0] << "," << firstFace[1] << "," << firstFace[2] << " / "
      << secondFace[0] << "," << secondFace[1] << "," << secondFace[2];

  // The log button opens the map's log over the talk: the voice stops, the
  // script stands still and the window's buttons are dead; decide and a
  // click on the window read nothing. Once the log closes the event goes
  // on from the same page. The pad's log key does the same.
  ASSERT_NE(TMap::Backlog::Find(), nullptr);
  const Task* runner = root_->FindTask(TaskType::kEventScriptExecuter);
  ASSERT_NE(runner, nullptr);
  const auto drawn = [&](const char* node) {
    std::optional<LayoutAnime::DrawnButton> found;
    LayoutAnime::SetButtonDrawObserver([&](const LayoutAnime::DrawnButton& button) {
      if (button.node == node) found = button;
    });
    Frame();
    LayoutAnime::SetButtonDrawObserver(nullptr);
    return found;
  };
  const auto click = [&](const LayoutAnime::DrawnButton& button) {
    mouse_.x = (button.left + button.right) * 0.5f;
    mouse_.y = (button.top + button.bottom) * 0.5f;
    const std::pair<uint32_t, uint32_t> steps[] = {
        {0u, 0u}, {0u, 0u}, {Input::kFirstPointer, 0u}, {0u, Input::kFirstPointer}, {0u, 0u}};
    for (const auto& [pressed, released] : steps) {
      mouse_.triggered = mouse_.held = pressed;
      mouse_.released = released;
      Frame();
    }
    Input::ClearMouseState(mouse_);
  };
  const std::optional<LayoutAnime::DrawnButton> logButton = drawn("LogButton");
  const std::optional<LayoutAnime::DrawnButton> window = drawn("SecondWindowButton");
  ASSERT_TRUE(logButton && window);
  ASSERT_TRUE(logButton->acts && window->acts);
  const uint64_t voice = talk->GetVoiceHandle();
  for (const bool byPointer : {true, false}) {
    SCOPED_TRACE(byPointer ? "log button" : "log key");
    if (byPointer) {
      click(*logButton);
    } else {
      Frame(Input::kShowDetail);
    }
    ASSERT_TRUE(RunUntil([&] { return TMap::Backlog::Find()->GetLog().IsFullyShown(); }));
    EXPECT_EQ(root_->GetScriptSoundList()->FindVoice(voice), nullptr);
    EXPECT_EQ(runner->GetState(), Task::kSuspended);
    EXPECT_FALSE(drawn("SecondWindowButton")->acts);
    click(*window);
    Frame(Input::kConfirm);
    Frame();
    EXPECT_TRUE(TMap::Backlog::Find()->IsShowing());
    EXPECT_EQ(runner->GetState(), Task::kSuspended);
    EXPECT_FALSE(talk->IsPageFinished());
    EXPECT_EQ(talk->GetWindowState(), TalkWindow::kPageShown);
    for (int i = 0; i < 60 && TMap::Backlog::Find()->IsShowing(); ++i)
      Frame(Input::kCancel * (i == 0));
    ASSERT_FALSE(TMap::Backlog::Find()->IsShowing());
    Frame();
    EXPECT_EQ(runner->GetState(), Task::kRunning);
    EXPECT_TRUE(drawn("SecondWindowButton")->acts);
    EXPECT_EQ(Talk(), talk);
    EXPECT_EQ(talk->GetVoiceName(), "S100_01A_0011");
    EXPECT_FALSE(talk->IsPageFinished());
  }

  // Read: the window closes, the opening goes on to the player's phase,
  // and both lines are in the log with their speakers and colours.
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return Talk() == nullptr; }));
  const std::vector<uint8_t> after = Screenshot();
  EXPECT_LT(BrightInBoth(first, after, kTextX0, kTextY0, kTextX1, kTextY1), full / 4);
  EXPECT_GT(Distance(face(after), firstFace), 30);

  // A block of two captions follows over the map, the second under the
  // first; both are typed out, finish by themselves and fade away.
  const auto caption = [&] { return dynamic_cast<const Telop*>(root_->FindTask(Telop::kTypeId)); };
  ASSERT_TRUE(RunUntil([&] {
    const Telop* telop = caption();
    const ScriptString* line = telop != nullptr ? telop->GetLine(1) : nullptr;
    return line != nullptr &&
           line->visibleCount >= static_cast<int32_t>(line->GetRevealTimes().size());
  }));
  float frames[2][4] = {};
  bool centred = true;
  ASSERT_TRUE(caption()->GetLineFrame(0, frames[0], &centred));
  ASSERT_TRUE(caption()->GetLineFrame(1, frames[1], &centred));
  EXPECT_FALSE(centred);
  const auto bottom = [&](size_t line) {
    float y = 0.0f;
    for (const auto& run : caption()->GetLine(line)->GetRuns()) {
      if (run.byteCount > 0) y = std::max(y, run.rect[3]);
    }
    return y;
  };
  EXPECT_GT(bottom(0), frames[0][1] + 10.0f);
  EXPECT_GE(frames[1][1], bottom(0)) << "the second caption goes under the first";
  const float captionBottom = bottom(1);
  EXPECT_GT(Bright(Screenshot(), frames[0][0], frames[0][1], frames[0][2], captionBottom),
            Bright(first, frames[0][0], frames[0][1], frames[0][2], captionBottom) + 50)
      << "the captions are on the map";
  ASSERT_TRUE(RunUntil([&] { return caption() == nullptr; }));
  ASSERT_TRUE(RunUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*root_); }));
  const auto& entries = TMap::Backlog::Find()->GetLog().GetEntries();
  std::vector<std::array<int32_t, 3>> talks;
  std::vector<Database::SpecId> speakers;
  for (const auto& entry : entries) {
    if (entry.kind != CommonLayout::Backlog::kTalk) continue;
    talks.push_back({entry.messageId, entry.colour, entry.table});
    speakers.push_back(entry.speaker);
  }
  EXPECT_EQ(talks, (std::vector<std::array<int32_t, 3>>{{10, 2, 0}, {11, 3, 0}}));
  EXPECT_EQ(speakers, (std::vector<Database::SpecId>{Database::ParseSpecId("G1300C00100"),
                                                     Database::ParseSpecId("G1400C00100")}));
}

}  // namespace
}  // namespace TMap
