#include "common/source/module/tmap/effect/fade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"

namespace TMap {
namespace {

// Writes down each end it hears, with the frame it came in.
class FadeRecorder final : public Fade::Listener {
 public:
  void OnFadeInEnd(Fade*) override { events += "in@" + std::to_string(frame) + " "; }
  void OnFadeOutEnd(Fade*) override { events += "out@" + std::to_string(frame) + " "; }
  int frame = 0;
  std::string events;
};

class FadeTest : public TMapTest::TaskRegistryFixture {
 protected:
  // Runs frames of 0.25 s; answers the fade's alpha after each, or -1
  // once the fade has ended.
  std::string Run(int frames) {
    std::string alphas;
    for (int i = 0; i < frames; ++i) {
      ++recorder_.frame;
      RunRegistryFrame(0.25f, 0);
      const Task* fade = registry_.FindTask(Fade::kType);
      alphas += fade != nullptr ? std::to_string(static_cast<const Fade*>(fade)->alpha).substr(0, 4)
                                : std::string("end");
      alphas += " ";
    }
    return alphas;
  }
  Fade* Add(Fade* fade) {
    fade->listener = &recorder_;
    registry_.AddTask(fade, Task::kPriorityLast);
    return fade;
  }

  FadeRecorder recorder_;
};

TEST_F(FadeTest, EachModeRunsItsHalvesAndTellsTheirEnds) {
  struct Case {
    uint8_t mode;
    float seconds;
    bool endWhenDone;
    const char* alphas;
    const char* events;
  };
  for (const Case c : {
           Case{Fade::kFadeIn, 0.5f, true, "0.50 end end ", "in@2 "},
           Case{Fade::kFadeIn, 0.5f, false, "0.50 0.00 0.00 ", "in@2 "},
           // Ends in the frame its fade out is told.
           Case{Fade::kFadeOut, 0.5f, true, "0.50 end end ", "out@2 "},
           Case{Fade::kFadeOut, 0.5f, false, "0.50 1.00 1.00 ", "out@2 "},
           // A zero duration still finishes through its timing.
           Case{Fade::kFadeIn, 0.0f, true, "end end end ", "in@1 "},
           // An unknown mode starts nothing.
           Case{7, 0.5f, true, "0.00 0.00 0.00 ", ""},
       }) {
    recorder_ = {};
    Add(new Fade(c.mode, c.seconds, c.endWhenDone));
    EXPECT_EQ(Run(3), c.alphas) << int{c.mode} << " " << c.seconds << " " << c.endWhenDone;
    EXPECT_EQ(recorder_.events, c.events) << int{c.mode} << " " << c.seconds;
    registry_.DestroyTasks();
  }
}

TEST_F(FadeTest, AHoldingFadeCoversUntilReleasedThenClearsAndEnds) {
  Fade* fade = Add(new Fade(0.5f, 0.25f, true));
  EXPECT_EQ(fade->mode, Fade::kFadeOutHoldIn);
  EXPECT_EQ(fade->GetTypeId(), 38);
  EXPECT_TRUE(fade->IsInputEnabled());
  // Never released: it keeps covering the screen and never ends, also
  // with end-when-done set.
  EXPECT_EQ(Run(6), "1.00 1.00 1.00 1.00 1.00 1.00 ");
  EXPECT_EQ(recorder_.events, "out@1 ");
  EXPECT_TRUE(fade->IsHolding());
  fade->ReleaseHold();
  EXPECT_EQ(Run(3), "0.50 end end ");
  EXPECT_EQ(recorder_.events, "out@1 in@8 ");
}

TEST_F(FadeTest, TheFadeKeepsTheHelpLine) {
  Fade fade(Fade::kFadeIn, 1.0f, false);
  int32_t id = -1;
  int32_t hide = 0;
  fade.GetInformationMessageId(&id, &hide);
  EXPECT_EQ(id, -2);
  EXPECT_EQ(hide, 0);
}

// The cover drawn through the real renderer into the 2-D layer.
class FadeDrawTest : public dav::testing::DrawManagerWindowTest {
 protected:
  static constexpr int kFadeTestWidth = 160;
  static constexpr int kFadeTestHeight = 90;
  FadeDrawTest() : DrawManagerWindowTest(kFadeTestWidth, kFadeTestHeight, "map fade") {}

  // Draws the fade in one frame and answers the window pixel at (x, y).
  std::array<int, 3> DrawnPixel(Fade* fade, int x, int y) {
    dav::DrawManager::Update(0.0f);
    fade->Draw(TaskParam{});
    dav::DrawManager::Draw();
    dav::gl::Finish();
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    uint8_t p[4] = {};
    dav::gl::ReadPixels(x, kFadeTestHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    dav::DrawManager::EndFrame();
    return {p[0], p[1], p[2]};
  }
};

TEST_F(FadeDrawTest, TheCoverTakesItsColourAtItsOpacityOverTheWholeScreen) {
  struct Case {
    float colour[3];
    float alpha;
    std::array<int, 3> pixel;
  };
  Fade fade(Fade::kFadeIn, 1.0f, false);
  for (const Case& c : {Case{{1.0f, 0.0f, 0.0f}, 1.0f, {255, 0, 0}},
                        Case{{1.0f, 1.0f, 1.0f}, 0.5f, {128, 128, 128}},
                        Case{{0.0f, 0.4f, 1.0f}, 0.25f, {0, 26, 64}},
                        // A fresh fade in has drawn nothing yet.
                        Case{{1.0f, 1.0f, 1.0f}, 0.0f, {0, 0, 0}}}) {
    std::copy(std::begin(c.colour), std::end(c.colour), fade.colour);
    fade.alpha = c.alpha;
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{kFadeTestWidth - 2, kFadeTestHeight - 2},
                               std::pair{kFadeTestWidth / 2, kFadeTestHeight / 2}}) {
      const std::array<int, 3> p = DrawnPixel(&fade, x, y);
      for (int k = 0; k < 3; ++k) {
        EXPECT_LE(std::abs(p[k] - c.pixel[k]), 2)
            << c.alpha << " at " << x << "," << y << " [" << k << "] " << p[k];
      }
    }
  }
}

}  // namespace
}  // namespace TMap
