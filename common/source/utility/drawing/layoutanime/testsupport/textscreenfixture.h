#pragma once
// The sample data folder with the language fonts of the sample data (the
// system's Noto Sans CJK and DejaVu Sans under the game's file names) set
// up for Japanese, the common data, and a shown window: what text nodes
// need to draw on screen. Layouts are built under a full-screen backdrop of
// dark blue (0, 0, 127).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/testsupport/layoutbuilder.h"
#include "common/source/utility/drawing/layoutanime/testsupport/packagefixture.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "engine/font/fontcache.h"
#include "engine/font/testsupport/testfonts.h"

namespace LayoutTest {

class TextScreenTest : public PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Initialize();
    LanguageTest::LinkResidentTestFonts();
    if (!screen_.Open()) GTEST_SKIP() << "no graphics device";
    opened_ = true;
    Language::SetupFonts(Language::kJapanese);
    root_ = FillRootWithBackdrop(&message_, float(Screen::kWidth), float(Screen::kHeight));
  }
  void TearDown() override {
    layout_.reset();
    textures_.reset();
    if (opened_) {
      Language::ReleaseFonts();
      dav::FontCache::ClearRegistry();
    }
    screen_.Close();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Release();
    PackageTest::TearDown();
  }

  // A text item of `kind` at (x, y) with an area, style FACE_MAIN_LARGE.
  Pb::TextParameter* AddText(Pb::ItemType kind, const char* name, float x, float y, float width,
                             float height) {
    Pb::BaseItem* item = Add(root_, kind, name);
    SetVec2(Base(item)->mutable_position(), x, y);
    auto* list = item->mutable_texture_holder_item()->mutable_text_item()->mutable_text_parameter();
    Pb::TextParameter* p = list->add_parameters();
    p->set_font(Pb::FACE_MAIN_LARGE);
    SetSize(p->mutable_box_size(), width, height);
    return p;
  }
  // Builds the layout from the message.
  void Build() { layout_ = Parse(message_); }
  // One frame drawing the layout with the fixture's texture registry.
  void DrawFrame(const std::function<void()>& inspect = {}) {
    Screen::Frame([this] { layout_->Draw(textures_.get(), nullptr); }, inspect);
  }
  // Pixels of the frame in a rectangle that satisfy `test`.
  template <typename Test>
  static int Count(int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (test(Screen::Pixel(x, y))) ++n;
      }
    }
    return n;
  }

  Screen screen_;
  bool opened_ = false;
  Pb::LayoutManager message_;
  Pb::BaseItem* root_ = nullptr;
  std::unique_ptr<LayoutAnime::LayAniObject> layout_;
  std::unique_ptr<LayoutAnime::LayoutTexture> textures_ =
      std::make_unique<LayoutAnime::LayoutTexture>(LayoutAnime::LayAniManager::kTextureBudgetMiB);
};

}  // namespace LayoutTest
