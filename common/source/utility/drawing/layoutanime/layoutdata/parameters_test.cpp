#include "common/source/utility/drawing/layoutanime/layoutdata/parameters.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/records.h"
#include "engine/font/fontcache.h"

namespace {

namespace Pb = LayoutAnimakerPb;

TEST(BaseParameters, TheNodeClockFollowsTheWindowLoopAndRepeatOffset) {
  Pb::BaseParameter p;
  p.set_start_frame(10);
  p.set_duration(20);
  const struct {
    double frame;
    double offset;
    bool active;
    float local;
  } cases[] = {
      {12.0, 0.0, false, 0.0f},    // before the window (parent starts at 5)
      {15.0, 0.0, true, 0.0f},     // first frame
      {35.0, 0.0, true, 20.0f},    // last frame, both ends inside
      {40.0, 0.0, false, 20.0f},   // past the end: the last state is held
      {30.0, 10.0, true, 5.0f},    // a delayed loop copy
      {20.0, 10.0, true, 0.0f},    // not yet reached by the delay
      {12.0, -4.0, false, 24.0f},  // a negative offset: before the window, the end's time
  };
  for (const auto& c : cases) {
    const LayoutAnime::NodeClock clock = LayoutAnime::ComputeNodeClock(p, 5.0, c.frame, c.offset);
    EXPECT_EQ(clock.active, c.active) << c.frame;
    EXPECT_EQ(clock.localFrame, c.local) << c.frame;
  }

  Pb::BaseParameter looping;
  looping.set_duration(60);
  looping.set_loop(true);
  EXPECT_EQ(LayoutAnime::ComputeNodeClock(looping, 0.0, 130.0).localFrame, 10.0f);
  looping.set_duration(0);
  EXPECT_EQ(LayoutAnime::ComputeNodeClock(looping, 0.0, 130.0).localFrame, 0.0f);
  EXPECT_TRUE(LayoutAnime::ComputeNodeClock(looping, 0.0, 130.0).active);

  // Extreme frames in the file cannot overflow the sum of starts.
  Pb::BaseParameter extreme;
  extreme.set_start_frame(std::numeric_limits<int32_t>::max());
  extreme.set_duration(std::numeric_limits<int32_t>::max());
  const auto clock = LayoutAnime::ComputeNodeClock(extreme, 2147483647.0, 1.0);
  EXPECT_FALSE(clock.active);
  EXPECT_GT(clock.end, clock.start);
}

TEST(BaseParameters, AnEmptyRecordIsInvisibleCollapsedAndBlack) {
  const Pb::BaseParameter& empty = Pb::BaseParameter::default_instance();
  EXPECT_FALSE(LayoutAnime::EvaluateBool(empty.visible(), 0.0f));
  EXPECT_EQ(LayoutAnime::EvaluateInt(empty.priority(), 0.0f), 0);
  EXPECT_EQ(LayoutAnime::EvaluateAdditiveVec2F(empty.scale(), 0.0f).x, 0.0f);
  const auto colours = LayoutAnime::EvaluateCornerColors(empty.color(), 0.0f);
  EXPECT_EQ(colours.corners[3].a, 0.0f);
  EXPECT_EQ(empty.blend_mode(), Pb::BLEND_DEFAULT);
  EXPECT_FALSE(empty.stencil_enabled());
}

TEST(BaseParameters, AnglesBlendModesAndCornerColours) {
  EXPECT_EQ(LayoutAnime::DrawerAngle(90.0f), 1.5707964f);

  // BLEND_DEFAULT on root and child: both alpha. An explicit root mode
  // makes the default "blending off" for the rest of the tree.
  int tree = LayoutAnime::TreeDefaultBlendMode(Pb::BLEND_DEFAULT);
  EXPECT_EQ(LayoutAnime::DrawerBlendMode(Pb::BLEND_DEFAULT, tree), 1);
  tree = LayoutAnime::TreeDefaultBlendMode(Pb::BLEND_ADD);
  EXPECT_EQ(LayoutAnime::DrawerBlendMode(Pb::BLEND_ADD, tree), 2);
  EXPECT_EQ(LayoutAnime::DrawerBlendMode(Pb::BLEND_DEFAULT, tree), 0);
  EXPECT_EQ(LayoutAnime::DrawerBlendMode(Pb::BLEND_INVERT, tree), 5);
  EXPECT_EQ(LayoutAnime::GlowDrawerBlendMode(Pb::BLEND_DEFAULT), 1);
  EXPECT_EQ(LayoutAnime::GlowDrawerBlendMode(Pb::BLEND_MULTIPLY), 4);

  Pb::VertexColorParam colour;
  colour.set_single_color(true);
  colour.mutable_color_top_left()->mutable_alpha()->set_constant(1.0f);
  colour.mutable_color_top_left()->mutable_rgb()->mutable_constant()->set_g(1.0f);
  colour.mutable_color_top_right()->mutable_rgb()->mutable_constant()->set_r(1.0f);
  auto corners = LayoutAnime::EvaluateCornerColors(colour, 0.0f);
  for (const auto& corner : corners.corners) {
    EXPECT_EQ(corner.g, 1.0f);
    EXPECT_EQ(corner.r, 0.0f);
    EXPECT_EQ(corner.a, 1.0f);
  }
  colour.set_single_color(false);
  corners = LayoutAnime::EvaluateCornerColors(colour, 0.0f);
  EXPECT_EQ(corners.corners[1].r, 1.0f);
  EXPECT_EQ(corners.corners[2].a, 0.0f);
}

TEST(PerAnimationRecords, ShortListsReadDefaultsAndWritesGrowThemBounded) {
  Pb::AnimeIndicator_BaseParameter list;
  for (int i = 0; i < 3; ++i) list.add_parameters()->set_start_frame(i * 10);
  EXPECT_EQ(LayoutAnime::GetRecord(list, 2).start_frame(), 20);
  EXPECT_EQ(&LayoutAnime::GetRecord(list, 3), &Pb::BaseParameter::default_instance());
  EXPECT_EQ(&LayoutAnime::GetRecord(list, -1), &Pb::BaseParameter::default_instance());

  LayoutAnime::MutableRecord(&list, 5)->set_duration(7);
  ASSERT_EQ(list.parameters_size(), 6);
  EXPECT_EQ(list.parameters(5).duration(), 7);
  EXPECT_FALSE(list.parameters(4).has_duration());
  EXPECT_EQ(LayoutAnime::MutableRecord(&list, -1), nullptr);
  EXPECT_EQ(LayoutAnime::MutableRecord(&list, 1 << 30), nullptr);  // an index from hostile data
  EXPECT_EQ(list.parameters_size(), 6);

  LayoutAnime::WriteRecords(&list, 0, true, [](Pb::BaseParameter* p) { p->set_loop(true); });
  for (const auto& record : list.parameters()) EXPECT_TRUE(record.loop());
  LayoutAnime::WriteRecords(&list, 1, false, [](Pb::BaseParameter* p) { p->set_loop(false); });
  EXPECT_FALSE(list.parameters(1).loop());
  EXPECT_TRUE(list.parameters(2).loop());
}

TEST(KindParameters, LoopsAreBoundedAndSwitchesAndButtonsPlaceTheirChildren) {
  Pb::LoopParameter loop;
  loop.set_count(3);
  loop.set_frame_delay(10);
  EXPECT_EQ(LayoutAnime::GetLoopCount(loop), 3);
  EXPECT_EQ(LayoutAnime::GetLoopFrameOffset(loop, 2), 20.0);
  EXPECT_EQ(LayoutAnime::GetLoopCopyOffset({0.0f, 40.0f}, {1.0f, 1.0f}, 2).y, 80.0f);
  EXPECT_EQ(LayoutAnime::GetLoopCopyOffset({0.0f, 40.0f}, {1.0f, 0.5f}, 2).y, 40.0f);
  for (const int count : {0, -5}) {
    loop.set_count(count);
    EXPECT_EQ(LayoutAnime::GetLoopCount(loop), 0);
  }
  loop.set_count(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(LayoutAnime::GetLoopCount(loop), LayoutAnime::kMaxLoopCount);
  loop.set_frame_delay(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(LayoutAnime::GetLoopFrameOffset(loop, LayoutAnime::kMaxLoopCount - 1),
            255.0 * 2147483647.0);

  Pb::SwitchParameter sw;
  sw.mutable_index()->set_constant(1);
  EXPECT_EQ(LayoutAnime::GetSwitchChild(sw, 0.0f, 3), 1);
  sw.mutable_index()->set_constant(5);
  EXPECT_EQ(LayoutAnime::GetSwitchChild(sw, 0.0f, 3), -1);
  sw.mutable_index()->set_constant(-1);
  EXPECT_EQ(LayoutAnime::GetSwitchChild(sw, 0.0f, 3), -1);

  Pb::ButtonParameter button;
  LayoutAnime::SetHitRect(&button, {-10.0f, -10.0f, 10.0f, 10.0f});
  EXPECT_EQ(button.hit_origin().x(), -10.0f);
  EXPECT_EQ(button.hit_size().width(), 20.0f);
  const LayoutAnime::Rect rect = LayoutAnime::GetHitRect(button);
  EXPECT_EQ(rect.right, 10.0f);
  EXPECT_EQ(rect.bottom, 10.0f);
}

TEST(KindParameters, TheLanguageTestUsesTheLowByte) {
  const struct {
    uint32_t language;
    bool exclude;
    int current;
    bool drawn;
  } cases[] = {
      {255, false, 0, true},  {255, false, 5, true}, {255, true, 3, true}, {261, false, 5, true},
      {261, false, 4, false}, {5, true, 5, false},   {5, true, 0, true},   {0x1FF, false, 2, true},
  };
  for (const auto& c : cases) {
    Pb::LanguageItem item;
    item.set_language(c.language);
    item.set_exclude(c.exclude);
    EXPECT_EQ(LayoutAnime::LanguageTestPasses(item, c.current), c.drawn)
        << c.language << " " << c.exclude << " " << c.current;
  }
}

Pb::PolygonParameter Polygon(std::initializer_list<int> indices) {
  Pb::PolygonParameter polygon;
  int n = 0;
  for (const int index : indices) {
    Pb::PolygonSet* set = polygon.add_vertices();
    set->mutable_position()->set_x(static_cast<float>(n++) * 100.0f);
    set->set_index(index);
    set->mutable_color()->set_a(1.0f);
  }
  return polygon;
}

TEST(KindParameters, PolygonsDrawOnlyTrianglesWhoseIndicesNameAVertex) {
  const auto triangle = LayoutAnime::BuildPolygonMesh(Polygon({0, 1, 2}));
  EXPECT_EQ(triangle.indices, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(triangle.positions.size(), 3u);
  EXPECT_EQ(triangle.colors[0].a, 1.0f);

  EXPECT_TRUE(LayoutAnime::BuildPolygonMesh(Polygon({0, 1})).indices.empty());

  // Six sets, two triangles; the second names vertex 6 (out of range) and
  // vertex -1 (65535 as 16 bits): only the first is drawn.
  auto mesh = LayoutAnime::BuildPolygonMesh(Polygon({0, 1, 2, 6, -1, 3}));
  EXPECT_EQ(mesh.indices, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(mesh.droppedTriangles, 1);
  // 65536 + 1 is entry 1 once kept in 16 bits; a leftover entry is ignored.
  mesh = LayoutAnime::BuildPolygonMesh(Polygon({65537, 2, 0, 1}));
  EXPECT_EQ(mesh.indices, (std::vector<uint16_t>{1, 2, 0}));
  EXPECT_EQ(mesh.droppedTriangles, 0);
}

TEST(KindParameters, NumbersPadBoundAndPlaceTheirDigits) {
  EXPECT_EQ(LayoutAnime::GetNumberDigits(7, 3), (std::vector<int>{0, 0, 7}));
  EXPECT_EQ(LayoutAnime::GetNumberDigits(1234, 0), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(LayoutAnime::GetNumberDigits(0, -3), (std::vector<int>{0}));
  EXPECT_EQ(LayoutAnime::GetNumberDigits(-45, 0), (std::vector<int>{4, 5}));
  EXPECT_EQ(LayoutAnime::GetNumberDigits(std::numeric_limits<int32_t>::min(), 0).size(), 10u);
  EXPECT_EQ(LayoutAnime::GetNumberDigits(1, std::numeric_limits<int32_t>::max()).size(),
            static_cast<size_t>(LayoutAnime::kMaxNumberDigits));

  Pb::NumberParameter number;
  number.set_cells_per_row(5);
  number.mutable_cell_size()->set_x(16.0f);
  number.mutable_cell_size()->set_y(24.0f);
  EXPECT_EQ(LayoutAnime::GetDigitCellOffset(number, 7).x, 32.0f);
  EXPECT_EQ(LayoutAnime::GetDigitCellOffset(number, 7).y, 24.0f);
  number.set_cells_per_row(0);  // no division by zero: one row
  EXPECT_EQ(LayoutAnime::GetDigitCellOffset(number, 7).x, 112.0f);
  EXPECT_EQ(LayoutAnime::GetDigitCellOffset(number, 7).y, 0.0f);

  number.set_digit_pitch(20.0f);
  const struct {
    Pb::HorizontalAlign align;
    float start;
  } aligns[] = {{Pb::ALIGN_LEFT, 0.0f}, {Pb::ALIGN_HMIDDLE, -32.0f}, {Pb::ALIGN_RIGHT, -64.0f}};
  for (const auto& a : aligns) {
    number.set_align(a.align);
    EXPECT_EQ(LayoutAnime::GetNumberRowStart(number, 3, 24.0f), a.start) << a.align;
  }
}

TEST(KindParameters, TextsResolveTheirSourceOutlineGlowAndFit) {
  // A string table image: magic, version, one entry {id 12, offset 20}.
  const uint8_t image[] = {0x54, 0x52, 0x54, 0x53, 0x00, 0x01, 0x01, 0x00, 1,   0,   0,   0,
                           12,   0,    0,    0,    20,   0,    0,    0,    'h', 'i', '!', 0};
  Language::StringTable table;
  ASSERT_TRUE(table.setTable(image, sizeof(image)));

  Pb::TextParameter text;
  text.set_text("own text");
  EXPECT_STREQ(LayoutAnime::ResolveText(text, &table), "own text");
  text.set_text_id(12);
  EXPECT_STREQ(LayoutAnime::ResolveText(text, &table), "hi!");
  text.set_text_id(13);
  EXPECT_STREQ(LayoutAnime::ResolveText(text, &table), "");
  EXPECT_STREQ(LayoutAnime::ResolveText(text, nullptr), "");
  text.set_text_id(-1);
  EXPECT_STREQ(LayoutAnime::ResolveText(text, &table), "own text");

  text.set_outline_width(300);
  EXPECT_EQ(LayoutAnime::GetOutlineWidth(text), 44);
  text.set_outline_width(-1);
  EXPECT_EQ(LayoutAnime::GetOutlineWidth(text), 255);

  Pb::EffectTextParameter effect;
  effect.set_glow_size(-4);
  EXPECT_EQ(LayoutAnime::GetGlowSize(effect), 0);
  effect.set_glow_size(6);
  EXPECT_EQ(LayoutAnime::GetGlowSize(effect), 6);

  const struct {
    Pb::TextFit fit;
    float box;
    float text;
    float scale;
  } fits[] = {
      {Pb::FIT_NONE, 100.0f, 200.0f, 1.0f},  {Pb::FIT_SHRINK, 100.0f, 200.0f, 0.5f},
      {Pb::FIT_SHRINK, 100.0f, 50.0f, 1.0f}, {Pb::FIT_STRETCH, 100.0f, 50.0f, 2.0f},
      {Pb::FIT_STRETCH, 100.0f, 0.0f, 1.0f},
  };
  for (const auto& f : fits) {
    EXPECT_EQ(LayoutAnime::TextFitScale(f.fit, f.box, f.text), f.scale) << f.fit << " " << f.text;
  }
}

TEST(KindParameters, TheFontSlotPicksTheLanguagesMainAndAlternateFonts) {
  dav::FontCache::ClearRegistry();
  Language::SetupFonts(Language::kEnglish);
  Pb::TextParameter text;
  for (int slot = Pb::FontSlot_MIN; slot <= Pb::FontSlot_MAX; ++slot) {
    text.set_font(static_cast<Pb::FontSlot>(slot));
    const LayoutAnime::TextFonts fonts = LayoutAnime::GetTextFonts(text);
    EXPECT_EQ(fonts.main, Language::GetMainFontIds()[slot]) << slot;
    EXPECT_EQ(fonts.alternate, Language::GetAlternateFontIds()[slot]) << slot;
  }
  // Slots 0 to 2 (the language's face) and 3 to 5 (the shared face) differ.
  text.set_font(Pb::FACE_MAIN_SMALL);
  const uint32_t main = LayoutAnime::GetTextFonts(text).main;
  text.set_font(Pb::FACE_SUB_SMALL);
  EXPECT_NE(LayoutAnime::GetTextFonts(text).main, main);
  Language::ReleaseFonts();
  dav::FontCache::ClearRegistry();
}

}  // namespace
