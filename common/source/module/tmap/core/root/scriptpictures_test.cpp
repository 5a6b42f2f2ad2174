// The stage script's pictures on the running sample map: an event picture
// of the sample data read, faded, shaken and moved by handle; the screen
// fades and the fixed screens found again without a handle; a slide show
// through the sample pictures; the camera zoom and the now-loading
// indicator.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/nowloading.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/script/eventgraphics.h"
#include "common/source/module/tmap/testsupport/scriptedmap.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

// How a script's text of the null handle reads.
constexpr const char* kNullHandle = "userdata: (nil)";

class PictureScriptTest : public TMapTest::ScriptedMapTest {
 protected:
  std::string Eval(const std::string& expression) {
    const TMapTest::ChunkResult result = RunChunk("return tostring((" + expression + "))");
    return result.ok ? result.top.value_or("(none)") : "(error)";
  }
  // The map's live tasks of a type, in the order they were added.
  template <typename T>
  std::vector<T*> Live(uint16_t type) const {
    std::vector<T*> found;
    for (const auto* list : {&Map()->GetLiveTasks(), &Map()->GetNewTasks()})
      for (Task* task : *list)
        if (auto* typed = dynamic_cast<T*>(task);
            typed != nullptr && task->GetTypeId() == type && task->GetState() != Task::kEnded)
          found.push_back(typed);
    return found;
  }
  EventGraphics* OnlyPicture(uint16_t type = EventGraphics::kType) const {
    const std::vector<EventGraphics*> pictures = Live<EventGraphics>(type);
    return pictures.size() == 1 ? pictures[0] : nullptr;
  }
  bool RunSeconds(float seconds) {
    int frames = static_cast<int>(std::ceil(seconds / kFrameSeconds));
    return RunUntil([&] { return frames-- <= 0; });
  }
  // Runs `code` as the map's event skip would (the root's skip flag up).
  TMapTest::ChunkResult RunSkipping(const std::string& code) {
    Map()->SetFlags(RootTask::kFlagEventSkipRunning);
    const TMapTest::ChunkResult result = RunChunk(code);
    Map()->ClearFlags(RootTask::kFlagEventSkipRunning);
    return result;
  }
};

TEST_F(PictureScriptTest, APictureIsReadFadedShakenMovedAndFadedOutFromItsMaximum) {
  ASSERT_NO_FATAL_FAILURE(LoadScript("pic = nil\n", "pictures"));
  ASSERT_TRUE(RunChunk("pic = System.CreateGraphic('ev_dawn', 5)").ok);
  EventGraphics* picture = OnlyPicture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetDrawPriority(), EventGraphics::kPictureBase + 5);
  EXPECT_EQ(Eval("System.IsReadyGraphic(pic)"), "false") << "not before its dictionary is read";
  EXPECT_EQ(Eval("System.IsCompletedFadeGraphic(pic)"), "true") << "no fade asked for yet";
  ASSERT_TRUE(RunUntil([&] { return Eval("System.IsReadyGraphic(pic)") == "true"; }));
  // (Its texture needs a render device, which this map runs without: the
  // stage talk's test sees it drawn.)
  EXPECT_EQ(picture->GetPictureState(), EventGraphics::kShown);
  EXPECT_FLOAT_EQ(picture->GetAlpha(), 0.0f);

  // A fade-in stops at the maximum alpha the script set.
  ASSERT_TRUE(
      RunChunk("System.SetGraphicMaxAlpha(pic, 0.5) System.FadeGraphic(pic, 0.2, true)").ok);
  EXPECT_EQ(Eval("System.IsCompletedFadeGraphic(pic)"), "false");
  ASSERT_TRUE(RunUntil([&] { return Eval("System.IsCompletedFadeGraphic(pic)") == "true"; }));
  EXPECT_FLOAT_EQ(picture->GetAlpha(), 0.5f);
  EXPECT_FALSE(picture->IsInputEnabled()) << "a finished fade-in gives the input back";
  EXPECT_EQ(picture->GetLastDrawnPriority(), EventGraphics::kPictureBase + 5);
  // The tint, each part held to 0..1; the alpha stays.
  ASSERT_TRUE(RunChunk("System.SetGraphicColor(pic, 0.25, 2, -1)").ok);
  EXPECT_FLOAT_EQ(picture->GetColor()[0], 0.25f);
  EXPECT_FLOAT_EQ(picture->GetColor()[1], 1.0f);
  EXPECT_FLOAT_EQ(picture->GetColor()[2], 0.0f);
  EXPECT_FLOAT_EQ(picture->GetAlpha(), 0.5f);

  // Shaking: an offset of 5 to 10 screen units while on, none after.
  ASSERT_TRUE(RunChunk("System.ShakeGraphic(pic, true)").ok);
  Frame();
  const float* shake = picture->GetShakeOffset();
  const float length = std::hypot(shake[0], shake[1]);
  EXPECT_GE(length, EventGraphics::kShakeMin - 0.01f);
  EXPECT_LE(length, EventGraphics::kShakeMax + 0.01f);
  ASSERT_TRUE(RunChunk("System.ShakeGraphic(pic, false)").ok);
  EXPECT_EQ(picture->GetShakeOffset()[0], 0.0f);
  EXPECT_EQ(picture->GetShakeOffset()[1], 0.0f);

  // Moves add up from where the picture stands; one of no time lands at
  // once and ends.
  ASSERT_TRUE(RunChunk("move = System.MoveGraphic(pic, 40, -20, 0)").ok);
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(move)") == "false"; }));
  EXPECT_FLOAT_EQ(picture->GetOffset()[0], 40.0f);
  EXPECT_FLOAT_EQ(picture->GetOffset()[1], -20.0f);
  ASSERT_TRUE(RunChunk("move = System.MoveGraphic(pic, -40, 20, 0.2)").ok);
  Frame();
  Frame();
  EXPECT_GT(picture->GetOffset()[0], 0.0f) << "under way";
  EXPECT_LT(picture->GetOffset()[0], 40.0f);
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(move)") == "false"; }));
  EXPECT_FLOAT_EQ(picture->GetOffset()[0], 0.0f);

  // Fading out in the middle of a fade-in starts from the maximum alpha.
  ASSERT_TRUE(RunChunk("System.SetGraphicMaxAlpha(pic, 1) System.FadeGraphic(pic, 0.1, false)").ok);
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(pic)") == "false"; }));
  ASSERT_TRUE(RunChunk("pic = System.CreateGraphic('ev_dawn', 0)").ok);
  picture = OnlyPicture();
  ASSERT_NE(picture, nullptr);
  ASSERT_TRUE(RunUntil([&] { return Eval("System.IsReadyGraphic(pic)") == "true"; }));
  ASSERT_TRUE(RunChunk("System.FadeGraphic(pic, 1.0, true)").ok);
  ASSERT_TRUE(RunUntil([&] { return picture->GetAlpha() >= 0.3f; }));
  const float midway = picture->GetAlpha();
  ASSERT_LT(midway, 0.9f);
  ASSERT_TRUE(RunChunk("System.FadeGraphic(pic, 2, false)").ok);
  Frame();
  EXPECT_GT(picture->GetAlpha(), midway);
  EXPECT_GT(picture->GetAlpha(), 0.95f);
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(pic)") == "false"; }));
  EXPECT_EQ(OnlyPicture(), nullptr);
  // Handles of gone pictures: the steering does nothing, the polls agree.
  EXPECT_EQ(Eval("System.IsCompletedFadeGraphic(pic)"), "true");
  EXPECT_EQ(Eval("System.IsReadyGraphic(pic)"), "true");
  EXPECT_EQ(Eval("System.MoveGraphic(pic, 1, 1, 1)"), kNullHandle);

  // A picture the data lacks says so once and shows as a fill.
  native::testing::LogCapture log;
  ASSERT_TRUE(RunChunk("pic = System.CreateGraphic('no_such_picture', 0)").ok);
  ASSERT_TRUE(RunUntil([&] { return Eval("System.IsReadyGraphic(pic)") == "true"; }));
  EXPECT_TRUE(log.Contains("[EventGraphics] 画像(no_such_picture)の読み込みに失敗しました。"))
      << log.Text();
  ASSERT_NE(OnlyPicture(), nullptr);
  EXPECT_FALSE(OnlyPicture()->HasTexture());
  // A name is a picture of the picture folder, never a path: one that
  // climbs out is refused without a read, like a missing picture.
  ASSERT_TRUE(RunChunk("System.FadeGraphic(pic, 0, false)").ok);
  ASSERT_TRUE(RunUntil([&] { return OnlyPicture() == nullptr; }));
  ASSERT_TRUE(RunChunk("pic = System.CreateGraphic('../../../resident/libc', 0)").ok);
  Frame();
  EXPECT_EQ(Eval("System.IsReadyGraphic(pic)"), "true") << "refused on its first frame";
  EXPECT_TRUE(
      log.Contains("[EventGraphics] 画像(../../../resident/libc)の読み込みに失敗しました。"))
      << log.Text();
  ASSERT_NE(OnlyPicture(), nullptr);
  EXPECT_FALSE(OnlyPicture()->HasTexture());
  // During an event skip no picture is made.
  const TMapTest::ChunkResult skipped =
      RunSkipping("return tostring(System.CreateGraphic('ev_dawn', 0))");
  ASSERT_TRUE(skipped.ok);
  EXPECT_EQ(skipped.top, kNullHandle);
}

TEST_F(PictureScriptTest, ScreenFadesAndTheFixedScreensAreFoundAgainByType) {
  ASSERT_NO_FATAL_FAILURE(LoadScript("fill = nil\n", "fades"));
  // A red fill over the map's windows, fully opaque after its fade.
  ASSERT_TRUE(RunChunk("fill = System.FadeScreen(nil, true, 0.2, 1, 0, 0)").ok);
  EventGraphics* fill = OnlyPicture();
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->GetDrawPriority(), EventGraphics::kFillBase);
  EXPECT_FLOAT_EQ(fill->GetColor()[0], 1.0f);
  EXPECT_FLOAT_EQ(fill->GetColor()[1], 0.0f);
  ASSERT_TRUE(RunUntil([&] { return Eval("System.IsCompletedFadeGraphic(fill)") == "true"; }));
  EXPECT_FLOAT_EQ(fill->GetAlpha(), 1.0f);
  EXPECT_EQ(fill->GetLastDrawnPriority(), EventGraphics::kFillBase);
  // Laid on the ground the camera sees.
  ASSERT_TRUE(RunChunk("System.SetGraphicRender3d(fill, true)").ok);
  Frame();
  EXPECT_EQ(fill->GetLastDrawnPriority(), EventGraphics::kGroundPriority);
  // Fading out gives no value and ends the fill.
  EXPECT_EQ(Eval("select('#', System.FadeScreen(fill, false, 0.1))"), "0");
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(fill)") == "false"; }));
  // During a skip the fade takes no time.
  ASSERT_TRUE(RunSkipping("fill = System.FadeScreen(nil, true, 5, 0, 0, 0)").ok);
  Frame();
  EXPECT_EQ(Eval("System.IsCompletedFadeGraphic(fill)"), "true");
  ASSERT_TRUE(RunSkipping("System.FadeScreen(fill, false, 5)").ok);
  ASSERT_TRUE(RunUntil([&] { return OnlyPicture() == nullptr; }));

  // Two caption screens; fading out takes the first only.
  ASSERT_TRUE(RunChunk("a = System.FadeTelopScreen(true) b = System.FadeTelopScreen(true)").ok);
  std::vector<EventGraphics*> captions = Live<EventGraphics>(EventGraphics::kCaptionScreenType);
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[0]->GetDrawPriority(), 8000);
  EXPECT_FLOAT_EQ(captions[0]->GetMaxAlpha(), 0.5f);
  ASSERT_TRUE(RunUntil([&] { return Eval("System.IsCompletedFadeGraphic(b)") == "true"; }));
  EXPECT_FLOAT_EQ(captions[1]->GetAlpha(), 0.5f);
  EXPECT_EQ(Eval("System.FadeTelopScreen(false) == a"), "true");
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(a)") == "false"; }));
  EXPECT_EQ(Eval("System.FindProcedure(b)"), "true");
  EXPECT_EQ(Eval("System.FadeTelopScreen(false) == b"), "true");
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(b)") == "false"; }));
  EXPECT_EQ(Eval("System.FadeTelopScreen(false)"), kNullHandle);

  // The start event's screen: the sample stage (1011, record 1010) opens
  // with an announcement; a stage without one (record 1030) gets none.
  ASSERT_TRUE(RunChunk("s = System.FadeStartEventScreen(true, 0.1)").ok);
  ASSERT_NE(OnlyPicture(EventGraphics::kStartEventScreenType), nullptr);
  EXPECT_FLOAT_EQ(OnlyPicture(EventGraphics::kStartEventScreenType)->GetColor()[0], 0.0f);
  EXPECT_EQ(Eval("System.FadeStartEventScreen(false, 0.1) == s"), "true");
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(s)") == "false"; }));
  const int32_t stage = GetCurrentStageRecord().stageNumber;
  GetCurrentStageRecord().stageNumber = 1031;
  EXPECT_EQ(Eval("System.FadeStartEventScreen(true, 0.1)"), kNullHandle);
  GetCurrentStageRecord().stageNumber = stage;
  EXPECT_EQ(OnlyPicture(EventGraphics::kStartEventScreenType), nullptr);
}

TEST_F(PictureScriptTest, ASlideShowCrossFadesThroughItsPicturesAndEndsOnRequest) {
  ASSERT_NO_FATAL_FAILURE(LoadScript("", "slides"));
  struct Case {
    bool loop;
    std::vector<std::string> shown;
  };
  for (const Case& c :
       {Case{false, {"ev_dawn", "ev_ridge"}}, Case{true, {"ev_dawn", "ev_ridge", "ev_dawn"}}}) {
    SCOPED_TRACE(c.loop ? "looping" : "once");
    const std::string start = std::string("return select('#', System.StartSlideShow(0.3, 0.1, ") +
                              (c.loop ? "true" : "false") + ", 'ev_dawn', 'ev_ridge'))";
    const TMapTest::ChunkResult started = RunChunk(start);
    ASSERT_TRUE(started.ok);
    EXPECT_EQ(started.top, "0") << "found again only by its end";
    ASSERT_EQ(Live<SlideShowGraphics>(SlideShowGraphics::kType).size(), 1u);
    SlideShowGraphics* show = Live<SlideShowGraphics>(SlideShowGraphics::kType)[0];
    // The pictures on show, in turn.
    std::vector<std::string> shown;
    const EventGraphics* last = nullptr;
    const auto note = [&] {
      const EventGraphics* current = show->GetCurrent();
      if (current != nullptr && current != last) shown.push_back(current->GetName());
      if (current != nullptr) last = current;
    };
    ASSERT_TRUE(RunUntil([&] {
      note();
      return c.loop ? shown.size() == 3
                    : shown.size() == 2 && show->GetShowState() == 5 && show->GetNext() == nullptr;
    }));
    if (!c.loop) {
      // Held: the last picture stays, no other comes.
      ASSERT_TRUE(RunSeconds(0.8f));
      note();
      EXPECT_EQ(show->GetCurrent(), last);
      EXPECT_EQ(show->GetNext(), nullptr);
      EXPECT_FLOAT_EQ(last->GetAlpha(), 1.0f);
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_LE(Live<EventGraphics>(EventGraphics::kType).size(), 2u);

    const TMapTest::ChunkResult ended = RunChunk("e = System.EndSlideShow() return tostring(e)");
    ASSERT_TRUE(ended.ok);
    EXPECT_NE(ended.top, kNullHandle);
    ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(e)") == "false"; }));
    EXPECT_TRUE(Live<EventGraphics>(EventGraphics::kType).empty()) << "its pictures went with it";
  }
  EXPECT_EQ(Eval("System.EndSlideShow()"), kNullHandle);
  // A show of no pictures says so and ends.
  native::testing::LogCapture log;
  ASSERT_TRUE(RunChunk("System.StartSlideShow(1, 1, true)").ok);
  ASSERT_TRUE(RunUntil([&] { return Live<SlideShowGraphics>(SlideShowGraphics::kType).empty(); }));
  EXPECT_TRUE(log.Contains("[SlideShowGraphics] テクスチャ名の指定がありません。")) << log.Text();
  ASSERT_TRUE(RunSkipping("System.StartSlideShow(1, 1, true, 'ev_dawn')").ok);
  EXPECT_TRUE(Live<SlideShowGraphics>(SlideShowGraphics::kType).empty()) << "none during a skip";
}

TEST_F(PictureScriptTest, TheCameraZoomsByScriptAndTheLoadingIndicatorFades) {
  ASSERT_NO_FATAL_FAILURE(LoadScript("", "camera"));
  ASSERT_NE(GetCameraControl(), nullptr);
  ASSERT_TRUE(RunChunk("zoom = System.CameraZoom(2.0)").ok);
  std::vector<CameraAction*> zooms = Live<CameraAction>(CameraAction::kTypeZoom);
  ASSERT_EQ(zooms.size(), 1u);
  EXPECT_FLOAT_EQ(zooms[0]->GetDuration(), 0.5f);
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(zoom)") == "false"; }));
  EXPECT_EQ(Eval("System.GetCameraZoom()"), "2");
  ASSERT_TRUE(RunSkipping("zoom = System.CameraZoom(1.0, 3)").ok);
  zooms = Live<CameraAction>(CameraAction::kTypeZoom);
  ASSERT_EQ(zooms.size(), 1u);
  EXPECT_FLOAT_EQ(zooms[0]->GetDuration(), 0.01f);
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(zoom)") == "false"; }));
  EXPECT_EQ(Eval("System.GetCameraZoom()"), "1");

  // The indicator is stepped by the game's loop, here by hand.
  const bool had = CommonLayout::NowLoading::Get() != nullptr;
  CommonLayout::NowLoading::Create();
  CommonLayout::NowLoading* overlay = CommonLayout::NowLoading::Get();
  const auto step = [](float seconds) {
    TaskUpdateParam param{};
    param.deltaTime = seconds;
    CommonLayout::NowLoading::Update(&param);
  };
  EXPECT_EQ(Eval("System.IsIdleNowLoading()"), "true");
  ASSERT_TRUE(RunChunk("System.FadeNowLoading(true)").ok);
  EXPECT_EQ(overlay->GetState(), CommonLayout::NowLoading::kFadingIn);
  EXPECT_EQ(Eval("System.IsIdleNowLoading()"), "false");
  step(0.2f);
  ASSERT_TRUE(RunChunk("System.FadeNowLoading(false)").ok);
  EXPECT_EQ(overlay->GetState(), CommonLayout::NowLoading::kFadingOut);
  step(0.3f);
  EXPECT_EQ(Eval("System.IsIdleNowLoading()"), "true");
  if (!had) CommonLayout::NowLoading::Destroy();
}

}  // namespace
}  // namespace TMap
