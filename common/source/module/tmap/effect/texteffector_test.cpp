#include "common/source/module/tmap/effect/texteffector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/luastate.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/drawer/textdrawer.h"
#include "engine/font/fontcache.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/view.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "native/log.h"

namespace TMap {
namespace {

// Runs the configuration in a fresh state and reads it.
void ReadConfiguration(TextEffector* effector, const char* source) {
  LuaState lua;
  lua_State* L = lua.Open(false);
  ASSERT_NE(L, nullptr);
  ASSERT_EQ(lua.DoBuffer(source, std::char_traits<char>::length(source), "config"), LUA_OK);
  effector->ReadSettings(L);
}

bool SameColour(const dav::ColorRGBA& c, float r, float g, float b, float a) {
  return std::abs(c.r - r) < 1e-6f && std::abs(c.g - g) < 1e-6f && std::abs(c.b - b) < 1e-6f &&
         std::abs(c.a - a) < 1e-6f;
}

TEST(TextEffectorTest, ReadsEveryKeyOfTheConfiguration) {
  TextEffector e;
  ASSERT_NO_FATAL_FAILURE(ReadConfiguration(&e, R"(
    StringTableId = 42
    FontType = 3
    EnableVertexColor = true
    FontColor = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 51}}
    FontBlendMode = 2
    OutLineColor = {{10, 20, 30, 255}, {40, 50, 60, 255}}
    OutLineBlendMode = 1
    OutLineWidth = 4
    ShadowColor = {{0, 0, 0, 255}, {255, 255, 255, 0}}
    ShadowBlendMode = 3
    ShadowOffset = {2.5, -1}
    ShadowBlur = true
    StringMargin = {1, 2, 3, 4, 5, 6}
    UseFontTexture = true
    FontTextureAlpha = 128
    EnableGlow = true
    GlowAddBlend = true
    GlowColor = {{0, 255, 255, 102}}
    HAlignment = 2
  )"));
  EXPECT_EQ(e.textId, 42);
  EXPECT_EQ(e.fontType, 3);
  EXPECT_TRUE(e.vertexColours);
  EXPECT_TRUE(SameColour(e.fontColours[1], 0, 1, 0, 1));
  EXPECT_TRUE(SameColour(e.fontColours[3], 1, 1, 1, 0.2f)) << "four colours with vertex colours";
  EXPECT_EQ(e.fontBlendMode, 2);
  EXPECT_TRUE(SameColour(e.outlineColours[1], 40 / 255.0f, 50 / 255.0f, 60 / 255.0f, 1));
  EXPECT_EQ(e.outlineBlendMode, 1);
  EXPECT_EQ(e.outlineWidth, 4);
  EXPECT_TRUE(SameColour(e.shadowColours[1], 1, 1, 1, 0));
  EXPECT_EQ(e.shadowBlendMode, 3);
  EXPECT_EQ(e.shadowOffset[0], 2.5f);
  EXPECT_EQ(e.shadowOffset[1], -1.0f);
  EXPECT_TRUE(e.shadowBlur);
  EXPECT_TRUE(e.useFontTexture);
  EXPECT_EQ(e.fontTextureAlpha, 128);
  EXPECT_TRUE(e.glow);
  EXPECT_TRUE(e.glowAdditive);
  EXPECT_TRUE(SameColour(e.glowColour, 0, 1, 1, 0.4f));
  EXPECT_EQ(e.alignment, 2);
}

TEST(TextEffectorTest, SkipsWrongTypesAndReportsABadFontType) {
  std::vector<std::string> lines;
  native::LogSink previous =
      native::SetLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
  TextEffector e;
  // A single colour read without vertex colours, keys of the wrong type
  // skipped, a font type out of range replaced by 1.
  ASSERT_NO_FATAL_FAILURE(ReadConfiguration(&e, R"(
    StringTableId = 7
    FontType = 9
    EnableVertexColor = 1
    FontColor = {{0, 0, 0, 255}, {0, 255, 0, 255}}
    OutLineWidth = "wide"
    ShadowOffset = 3
    EnableGlow = "yes"
    GlowColor = {5}
  )"));
  native::SetLogSink(previous);
  EXPECT_EQ(e.fontType, 1);
  EXPECT_EQ(lines, std::vector<std::string>{"[TMapTextEffector] fontTypeの数値(9)が不正です。\n"});
  EXPECT_FALSE(e.vertexColours);
  EXPECT_TRUE(SameColour(e.fontColours[0], 0, 0, 0, 1));
  EXPECT_TRUE(SameColour(e.fontColours[1], 1, 1, 1, 1)) << "only the first colour is read";
  EXPECT_EQ(e.outlineWidth, 0);
  EXPECT_EQ(e.shadowOffset[0], 0.0f);
  EXPECT_FALSE(e.glow);
  EXPECT_TRUE(SameColour(e.glowColour, 1, 1, 1, 1)) << "an entry that is not a colour table";

  // Without a text id nothing else is read.
  TextEffector empty;
  ASSERT_NO_FATAL_FAILURE(ReadConfiguration(&empty, "StringTableId = 0\nFontType = 4"));
  EXPECT_FALSE(empty.HasText());
  EXPECT_EQ(empty.fontType, 0);
  EXPECT_EQ(empty.ResolveText(), "");
  empty.Render(nullptr);
  EXPECT_EQ(empty.GetTextTexture(), nullptr);
  EXPECT_EQ(empty.GetDrawer(), nullptr);
}

TEST(TextEffectorTest, TheMarginComesFromTheLanguagesElement) {
  const Language::Type before = Language::GetLanguage();
  for (int language = 0; language < Language::kLanguageCount; ++language) {
    Language::SetCurrentLanguage(static_cast<Language::Type>(language));
    TextEffector e;
    ASSERT_NO_FATAL_FAILURE(
        ReadConfiguration(&e, "StringTableId = 1\nStringMargin = {10, 20, 30, 40, 50, 60}"));
    EXPECT_EQ(e.margin, 10.0f * StringMarginElement(language)) << language;
  }
  Language::SetCurrentLanguage(before);
  EXPECT_EQ(StringMarginElement(0), 1);
  EXPECT_EQ(StringMarginElement(9), 1);
}

TEST(TextEffectorTest, TheTextIsTheMessageOrTheIdInFullWidthDigits) {
  ScriptTest::DataFolder folder;
  folder.Write("data/language/japanese/messagestring.tbl",
               LanguageTest::BuildTable({{100005, "Stage Clear"}}));
  const Language::Type before = Language::GetLanguage();
  Language::SetCurrentLanguage(Language::kJapanese);
  ASSERT_TRUE(Language::LoadTable("messagestring"));
  TextEffector e;
  e.textId = 5;
  EXPECT_EQ(e.ResolveText(), "Stage Clear");
  e.textId = 123;
  EXPECT_EQ(e.ResolveText(), "１２３");
  Language::ReleaseAllTables();
  e.textId = 5;
  EXPECT_EQ(e.ResolveText(), "５") << "no table";
  Language::SetCurrentLanguage(before);
}

// The effector's images drawn through the real renderer, with the sample
// data's language fonts.
class TextEffectorDrawTest : public dav::testing::DrawManagerWindowTest {
 protected:
  static constexpr int kEffW = 320;
  static constexpr int kEffH = 120;
  TextEffectorDrawTest() : DrawManagerWindowTest(kEffW, kEffH, "text effector") {}
  void SetUp() override {
    LanguageTest::LinkResidentTestFonts();
    DrawManagerWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    before_ = Language::GetLanguage();
    Language::SetCurrentLanguage(Language::kJapanese);
    dav::FontCache::ClearRegistry();
    Language::SetupFonts(Language::kJapanese);
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{100003, "HIT"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
  }
  void TearDown() override {
    Language::ReleaseAllTables();
    Language::ReleaseFonts();
    dav::FontCache::ClearRegistry();
    Language::SetCurrentLanguage(before_);
    DrawManagerWindowTest::TearDown();
  }
  // One frame drawing the effector at (x, y); the window's pixels (rows
  // from the top, RGBA).
  std::vector<uint8_t> Frame(TextEffector* e, float x, float y, bool ground = false) {
    dav::DrawManager::Update(0.0f);
    if (e != nullptr && ground) e->DrawOnGround(x, y, 8.0f, 8.0f, 1.0f, 150200);
    if (e != nullptr && !ground) e->DrawOnScreen(x, y, 1.0f, 1.0f, 1.0f, 50000);
    dav::DrawManager::Draw();
    dav::gl::Finish();
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    std::vector<uint8_t> bottomUp(static_cast<size_t>(kEffW) * kEffH * 4);
    dav::gl::ReadPixels(0, 0, kEffW, kEffH, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    dav::DrawManager::EndFrame();
    std::vector<uint8_t> pixels(bottomUp.size());
    for (int row = 0; row < kEffH; ++row) {
      std::copy_n(bottomUp.begin() + static_cast<ptrdiff_t>((kEffH - 1 - row) * kEffW * 4),
                  kEffW * 4, pixels.begin() + static_cast<ptrdiff_t>(row * kEffW * 4));
    }
    return pixels;
  }
  // Columns holding a pixel where channel `c` is above 100 and the two
  // others below 60: first and last (-1, -1 when none).
  static std::pair<int, int> Columns(const std::vector<uint8_t>& px, int c) {
    int first = -1, last = -1;
    for (int y = 0; y < kEffH; ++y) {
      for (int x = 0; x < kEffW; ++x) {
        const uint8_t* p = &px[(static_cast<size_t>(y) * kEffW + x) * 4];
        if (p[c] > 100 && p[(c + 1) % 3] < 60 && p[(c + 2) % 3] < 60) {
          first = first < 0 ? x : std::min(first, x);
          last = std::max(last, x);
        }
      }
    }
    return {first, last};
  }

  ScriptTest::DataFolder folder_;
  Language::Type before_ = 0;
};

TEST_F(TextEffectorDrawTest, TheMessageIsDrawnInItsColourAnchoredByTheAlignment) {
  TextEffector e;
  ASSERT_NO_FATAL_FAILURE(ReadConfiguration(&e, R"(
    StringTableId = 3
    FontColor = {{255, 0, 0, 255}}
    HAlignment = 0
  )"));
  e.Render(nullptr);
  ASSERT_NE(e.GetTextTexture(), nullptr);
  EXPECT_EQ(e.GetGlowTexture(), nullptr) << "no glow asked for";
  Frame(nullptr, 0, 0);  // the off-screen text renders in this frame's draw
  struct Case {
    uint8_t alignment;
    bool leftOfAnchor, rightOfAnchor;
  };
  for (const Case c : {Case{0, false, true}, Case{1, true, true}, Case{2, true, false}}) {
    e.alignment = c.alignment;
    const auto [first, last] = Columns(Frame(&e, 160.0f, 60.0f), 0);
    ASSERT_GE(first, 0) << "red text drawn, alignment " << int{c.alignment};
    EXPECT_EQ(first < 158, c.leftOfAnchor) << int{c.alignment} << ": " << first << ".." << last;
    EXPECT_EQ(last > 162, c.rightOfAnchor) << int{c.alignment} << ": " << first << ".." << last;
  }
}

TEST_F(TextEffectorDrawTest, AGlowDrawsAHaloInItsColourAndShadowsNeedAVisibleOffset) {
  TextEffector e;
  ASSERT_NO_FATAL_FAILURE(ReadConfiguration(&e, R"(
    StringTableId = 3
    FontColor = {{255, 0, 0, 255}}
    EnableGlow = true
    GlowColor = {{0, 0, 255, 255}}
    ShadowOffset = {0.05, 0.05}
  )"));
  e.Render(nullptr);
  ASSERT_NE(e.GetGlowTexture(), nullptr);
  EXPECT_FALSE(e.GetDrawer()->shadow);
  Frame(nullptr, 0, 0);
  const std::vector<uint8_t> px = Frame(&e, 160.0f, 60.0f);
  const auto red = Columns(px, 0);
  const auto blue = Columns(px, 2);
  ASSERT_GE(red.first, 0);
  ASSERT_GE(blue.first, 0) << "the halo shows round the glyphs";
  EXPECT_LT(blue.first, red.first);
  EXPECT_GT(blue.second, red.second);

  e.shadowOffset[0] = 0.1f;
  e.Render(nullptr);
  EXPECT_TRUE(e.GetDrawer()->shadow);

  // An effector that goes before its queued renders are drawn leaves
  // nothing behind that the draw would touch.
  {
    TextEffector gone;
    ASSERT_NO_FATAL_FAILURE(ReadConfiguration(&gone, "StringTableId = 3\nEnableGlow = true"));
    gone.Render(nullptr);
  }
  Frame(nullptr, 0, 0);
  Frame(nullptr, 0, 0);
}

TEST_F(TextEffectorDrawTest, OnTheGroundTheTextLiesWhereTheCameraLooks) {
  // The map's camera looking at the ground point (0, 0, 0).
  CameraControl camera(dav::DrawManager::Get3dLayers().defaultLayer->view->camera);
  camera.MoveTo(0.0f, 2000.0f, 2000.0f * CameraControl::kTanTilt, false);
  camera.LookStraightDown();
  camera.SetTilt(CameraControl::kTiltDegrees);
  TextEffector e;
  ASSERT_NO_FATAL_FAILURE(
      ReadConfiguration(&e, "StringTableId = 3\nFontColor = {{255, 0, 0, 255}}\nHAlignment = 1"));
  e.Render(nullptr);
  Frame(nullptr, 0, 0);
  for (const uint8_t alignment : {uint8_t{1}, uint8_t{0}}) {
    e.alignment = alignment;
    const auto [first, last] = Columns(Frame(&e, 0.0f, 0.0f, true), 0);
    ASSERT_GE(first, 0) << "red text on the ground, alignment " << int{alignment};
    EXPECT_EQ(first < kEffW / 2 - 2, alignment == 1) << first << ".." << last;
    EXPECT_GT(last, kEffW / 2 + 2) << first << ".." << last;
  }
}

}  // namespace
}  // namespace TMap
