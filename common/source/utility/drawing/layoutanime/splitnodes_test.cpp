#include "common/source/utility/drawing/layoutanime/splitnodes.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/testsupport/findnode.h"
#include "common/source/utility/drawing/layoutanime/testsupport/layoutbuilder.h"
#include "common/source/utility/drawing/layoutanime/testsupport/packagefixture.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/layoutsample/zipwriter.h"

namespace {

namespace Pb = LayoutAnimakerPb;
using LayoutAnime::LayAniObject;
using LayoutAnime::NodeRenderContext;
using LayoutTest::Add;
using LayoutTest::Base;
using LayoutTest::Near;
using LayoutTest::Node;
using LayoutTest::SetSize;
using LayoutTest::SetVec2;

// A node of the sprite family at (x, y) showing (u, v, tw, th) of
// `texture`, w x h large, with nearest filtering.
Pb::BaseItem* AddTextured(Pb::BaseItem* parent, Pb::ItemType type, const char* name,
                          const char* texture, float x, float y, float u, float v, float tw,
                          float th, float w, float h) {
  Pb::BaseItem* item = Add(parent, type, name);
  SetVec2(Base(item)->mutable_position(), x, y);
  Pb::TextureHolderItem* holder = item->mutable_texture_holder_item();
  holder->set_texture_name(texture);
  Pb::SpriteParameter* p = holder->mutable_sprite_parameter()->add_parameters();
  p->set_filter(Pb::FILTER_NEAREST);
  SetVec2(p->mutable_texture_origin(), u, v);
  SetSize(p->mutable_texture_size(), tw, th);
  SetSize(p->mutable_size(), w, h);
  return item;
}

Pb::SpriteItem* SpriteItem(Pb::BaseItem* item) {
  return item->mutable_texture_holder_item()->mutable_sprite_item();
}

// Cuts (layout position, texel offset) of one axis of an optional split.
void AddCuts(google::protobuf::RepeatedPtrField<Pb::SplitSet>* sets,
             std::initializer_list<std::pair<float, float>> cuts) {
  for (const auto& [position, offset] : cuts) {
    Pb::SplitSet* set = sets->Add();
    set->set_layout_coord(position);
    set->set_texture_coord(offset);
  }
}

Pb::NumberParameter* AddNumber(Pb::BaseItem* item) {
  return SpriteItem(item)->mutable_number_item()->mutable_number_parameter()->add_parameters();
}

// ---- What the nodes hand their drawers ---------------------------------------------

TEST(SplitNodes, TheLayoutBuildsEachKindWithItsDrawerSettings) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root", 0, {100, 100});
  Pb::BaseItem* bar = AddTextured(root, Pb::HMiddleExtend, "bar", "t", 0, 0, 2, 3, 60, 8, 100, 8);
  SpriteItem(bar)
      ->mutable_h_middle_extend_item()
      ->mutable_h_middle_extend_parameter()
      ->add_parameters()
      ->mutable_split_x()
      ->set_constant(20.0f);
  Pb::SpriteParameter* flips =
      bar->mutable_texture_holder_item()->mutable_sprite_parameter()->mutable_parameters(0);
  flips->mutable_flip_x()->set_constant(true);
  Pb::BaseItem* frame =
      AddTextured(root, Pb::MiddleExtend, "frame", "t", 0, 0, 0, 0, 16, 16, 50, 40);
  SetVec2(SpriteItem(frame)
              ->mutable_middle_extend_item()
              ->mutable_middle_extend_parameter()
              ->add_parameters()
              ->mutable_split_point(),
          5.0f, 6.0f);
  Pb::BaseItem* column =
      AddTextured(root, Pb::VMiddleExtend, "column", "t", 0, 0, 0, 0, 8, 30, 8, 90);
  SpriteItem(column)
      ->mutable_v_middle_extend_item()
      ->mutable_v_middle_extend_parameter()
      ->add_parameters()
      ->mutable_split_y()
      ->set_constant(7.0f);
  // The cuts of animation 0 at build time, the first offset moved by the
  // texture position; animation 1's cuts are never read.
  Pb::BaseItem* split =
      AddTextured(root, Pb::OptionalSplit, "split", "t", 0, 0, 100, 50, 0, 0, 0, 0);
  auto* cuts = SpriteItem(split)->mutable_optional_split_item()->mutable_optional_split_parameter();
  Pb::OptionalSplitParameter* first = cuts->add_parameters();
  AddCuts(first->mutable_columns(), {{0, 2}, {10, 8}, {90, 12}});
  AddCuts(first->mutable_rows(), {{0, 1}, {20, 4}});
  AddCuts(cuts->add_parameters()->mutable_columns(), {{0, 0}, {5, 5}});
  struct Kind {
    Pb::ItemType type;
    const char* name;
    int32_t nodeType;
  };
  const Kind kinds[] = {{Pb::Box, "box", LayoutAnime::kNodeBox},
                        {Pb::HExtend, "h", LayoutAnime::kNodeHExtend},
                        {Pb::VExtend, "v", LayoutAnime::kNodeVExtend},
                        {Pb::HExtendMirror, "hm", LayoutAnime::kNodeHExtendMirror},
                        {Pb::VExtendMirror, "vm", LayoutAnime::kNodeVExtendMirror}};
  for (const Kind& kind : kinds)
    AddTextured(root, kind.type, kind.name, "t", 0, 0, 0, 0, 4, 4, 9, 9);
  auto layout = LayoutTest::Parse(message);

  for (const Kind& kind : kinds) {
    LayoutAnime::LayoutNodeBase* node = layout->FindNode(kind.name);
    ASSERT_NE(node, nullptr) << kind.name;
    EXPECT_EQ(node->GetNodeType(), kind.nodeType) << kind.name;
    EXPECT_NE(dynamic_cast<LayoutAnime::LayoutNodeSprite*>(node), nullptr) << kind.name;
  }
  EXPECT_NE(Node<LayoutAnime::LayoutNodeBox>(layout.get(), "box"), nullptr);
  EXPECT_NE(Node<LayoutAnime::LayoutNodeVExtendMirror>(layout.get(), "vm"), nullptr);

  NodeRenderContext context;
  auto* h = Node<LayoutAnime::LayoutNodeHMiddleExtend>(layout.get(), "bar");
  EXPECT_FLOAT_EQ(h->GetStretchOffset(), 20.0f);
  h->Draw(&context, nullptr);
  const dav::SpriteMiddleSplitHorizontal& hd = h->GetDrawer();
  EXPECT_EQ(hd.sourceRect, (dav::math::Rect{2, 3, 62, 11}));
  EXPECT_EQ(hd.size, (dav::math::Vector2{100, 8}));
  EXPECT_EQ(hd.splitPosition, 20.0f);
  EXPECT_TRUE(hd.flipX);
  // Flipped, the cuts run from the right: 80 and 40.
  std::vector<float> x;
  hd.GetXCoordinates(x);
  EXPECT_EQ(x, (std::vector<float>{100, 80, 40, 0}));

  auto* m = Node<LayoutAnime::LayoutNodeMiddleExtend>(layout.get(), "frame");
  m->Draw(&context, nullptr);
  EXPECT_EQ(m->GetDrawer().splitX, 5.0f);
  EXPECT_EQ(m->GetDrawer().splitY, 6.0f);
  auto* v = Node<LayoutAnime::LayoutNodeVMiddleExtend>(layout.get(), "column");
  v->Draw(&context, nullptr);
  EXPECT_EQ(v->GetDrawer().splitPosition, 7.0f);
  EXPECT_EQ(v->GetDrawer().size.y, 90.0f);

  auto* s = Node<LayoutAnime::LayoutNodeOptionalSplit>(layout.get(), "split");
  auto pairs = [](const std::vector<dav::SplitEntry>& entries) {
    std::vector<std::array<float, 2>> out;
    for (const dav::SplitEntry& e : entries) out.push_back({e.position, e.texel});
    return out;
  };
  const std::vector<std::array<float, 2>> columns{{0, 102}, {10, 8}, {90, 12}};
  const std::vector<std::array<float, 2>> rows{{0, 51}, {20, 4}};
  EXPECT_EQ(pairs(s->GetDrawer().columns), columns);
  EXPECT_EQ(pairs(s->GetDrawer().rows), rows);
  layout->SetAnime(1, 0.0f, false, false, 1.0f, false);
  s->Draw(&context, nullptr);
  EXPECT_EQ(pairs(s->GetDrawer().columns), columns) << "read once, at build time";

  // The data-less forms draw nothing and answer zeros.
  LayoutAnime::LayoutNodeMiddleExtend none(nullptr, nullptr);
  EXPECT_EQ(none.Draw(&context, nullptr), nullptr);
  EXPECT_EQ(none.GetStretchOffset().x, 0.0f);
  LayoutAnime::LayoutNodeOptionalSplit noSplit(nullptr, nullptr);
  EXPECT_EQ(noSplit.Draw(&context, nullptr), nullptr);
}

TEST(NumberNode, TheDrawerGetsTheDigitSheetValueAndAlignment) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root", 0, {100, 100});
  Pb::BaseItem* item = AddTextured(root, Pb::Number, "score", "digits", 0, 0, 4, 6, 8, 10, 16, 20);
  Pb::NumberParameter* p = AddNumber(item);
  p->set_value(1234);
  p->set_align(Pb::ALIGN_RIGHT);
  p->set_min_digits(6);
  p->set_digit_pitch(20.0f);
  p->mutable_cell_size()->set_x(30.0f);
  p->mutable_cell_size()->set_y(40.0f);
  p->set_cells_per_row(5);
  AddNumber(item)->set_value(9);  // the second animation's
  // A sheet of no columns must not divide by zero.
  AddNumber(AddTextured(root, Pb::Number, "flat", "digits", 0, 0, 0, 0, 8, 8, 8, 8))
      ->set_cells_per_row(0);
  auto layout = LayoutTest::Parse(message);
  auto* score = Node<LayoutAnime::LayoutNodeNumber>(layout.get(), "score");

  NodeRenderContext context;
  score->Draw(&context, nullptr);
  const dav::SpriteNumberSplit& d = score->GetDrawer();
  EXPECT_EQ(d.sourceRect, (dav::math::Rect{4, 6, 12, 16})) << "the cell of the digit 0";
  EXPECT_EQ(d.size, (dav::math::Vector2{16, 20}));
  EXPECT_EQ(d.value, 1234);
  EXPECT_EQ(d.alignment, 2);
  EXPECT_EQ(d.minDigits, 6);
  EXPECT_EQ(d.advance, 20.0f);
  EXPECT_EQ(d.cellPitch, (dav::math::Vector2{30, 40}));
  EXPECT_EQ(d.cellsPerRow, 5);
  EXPECT_EQ(d.rowCount, 2);
  EXPECT_EQ(score->GetAlignment(), 2);
  EXPECT_EQ(score->GetDigitPitch().y, 40.0f);

  score->SetValue(56, false);
  EXPECT_EQ(score->GetValue(), 56);
  layout->SetAnime(1, 0.0f, false, false, 1.0f, false);
  EXPECT_EQ(score->GetValue(), 9) << "the other animation keeps its value";
  score->SetValue(3, true);
  EXPECT_EQ(score->GetValue(), 3);
  layout->SetAnime(0, 0.0f, false, false, 1.0f, false);
  EXPECT_EQ(score->GetValue(), 3);

  auto* flat = Node<LayoutAnime::LayoutNodeNumber>(layout.get(), "flat");
  flat->Draw(&context, nullptr);
  EXPECT_EQ(flat->GetDrawer().cellsPerRow, 0);
  EXPECT_EQ(flat->GetDrawer().rowCount, 1);

  LayoutAnime::LayoutNodeNumber none(nullptr, nullptr);
  none.SetValue(5, true);
  EXPECT_EQ(none.GetValue(), 0);
  EXPECT_EQ(none.GetAlignment(), 1);
  EXPECT_EQ(none.Draw(&context, nullptr), nullptr);
}

// ---- On screen -----------------------------------------------------------------------

constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0x00FF00FFu;
constexpr uint32_t kBlue = 0x0000FFFFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBackdrop = 0x00007FFFu;

// 8 x 8: texel columns 0..3 red, 4 and 5 green, 6 and 7 blue. A column
// stretched at a source edge samples exactly on the edge, where nearest
// filtering may take either neighbour: the source rectangles below end
// inside the green pair.
uint32_t Strip(int x, int) { return x < 4 ? kRed : x < 6 ? kGreen : kBlue; }

// Ten distinct colours of the digits, in a sheet of 5 x 2 cells of 8 x 8.
constexpr uint32_t kDigitColors[10] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFF00FFu,
                                       0xFF00FFFFu, 0x00FFFFFFu, 0xFFFFFFFFu, 0x808080FFu,
                                       0xFF8000FFu, 0x8000FFFFu};
uint32_t DigitSheet(int x, int y) { return kDigitColors[(y / 8) * 5 + x / 8]; }

// The screen with one registry holding the dictionary "split": "strip" and
// "digits".
class SplitNodesGlTest : public LayoutTest::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    if (!screen_.Open()) GTEST_SKIP() << "no graphics device";
    textures_ = std::make_unique<LayoutAnime::LayoutTexture>(0.0f);
    LayoutSample::ZipWriter zip;
    zip.Add("strip", LayoutSample::RawTexture(8, 8, Strip));
    zip.Add("digits", LayoutSample::RawTexture(40, 16, DigitSheet));
    const std::string image = zip.Finish();
    textures_->AddTxdData(reinterpret_cast<const uint8_t*>(image.data()), image.size(), "split.txd",
                          true, false, 16, 1.0f);
    textures_->Update(0.0f);
    root_ =
        LayoutTest::FillRootWithBackdrop(&message_, float(screen_.kWidth), float(screen_.kHeight));
  }
  void TearDown() override {
    layout_.reset();
    textures_.reset();
    screen_.Close();
    PackageTest::TearDown();
  }

  LayoutTest::Screen screen_;
  std::unique_ptr<LayoutAnime::LayoutTexture> textures_;
  Pb::LayoutManager message_;
  Pb::BaseItem* root_ = nullptr;
  std::unique_ptr<LayAniObject> layout_;
};

TEST_F(SplitNodesGlTest, StretchedSplitAndNumberNodesDrawTheirCutsOnScreen) {
  // Rows 20 px apart, each node 40 x 8 at x = 10.
  AddTextured(root_, Pb::HExtend, "extend", "strip", 10, 10, 0, 0, 5, 8, 40, 8);
  Pb::BaseItem* flipped =
      AddTextured(root_, Pb::HExtend, "flipped", "strip", 10, 30, 0, 0, 5, 8, 40, 8);
  flipped->mutable_texture_holder_item()
      ->mutable_sprite_parameter()
      ->mutable_parameters(0)
      ->mutable_flip_x()
      ->set_constant(true);
  Pb::BaseItem* mirror =
      AddTextured(root_, Pb::HExtendMirror, "mirror", "strip", 10, 50, 0, 0, 5, 8, 40, 8);
  mirror->mutable_texture_holder_item()
      ->mutable_sprite_parameter()
      ->mutable_parameters(0)
      ->mutable_flip_x()
      ->set_constant(true);  // no effect on a mirror
  AddTextured(root_, Pb::Box, "box", "strip", 10, 70, 0, 0, 5, 4, 40, 8);
  Pb::BaseItem* middle =
      AddTextured(root_, Pb::HMiddleExtend, "middle", "strip", 10, 90, 0, 0, 8, 8, 40, 8);
  SpriteItem(middle)
      ->mutable_h_middle_extend_item()
      ->mutable_h_middle_extend_parameter()
      ->add_parameters()
      ->mutable_split_x()
      ->set_constant(4.0f);
  Pb::BaseItem* split =
      AddTextured(root_, Pb::OptionalSplit, "split", "strip", 10, 110, 0, 0, 0, 0, 0, 0);
  Pb::OptionalSplitParameter* cuts = SpriteItem(split)
                                         ->mutable_optional_split_item()
                                         ->mutable_optional_split_parameter()
                                         ->add_parameters();
  AddCuts(cuts->mutable_columns(), {{0, 0}, {4, 4}, {36, 5}, {40, 8}});
  AddCuts(cuts->mutable_rows(), {{0, 0}, {8, 8}});
  Pb::BaseItem* oneCut =
      AddTextured(root_, Pb::OptionalSplit, "one_cut", "strip", 10, 130, 0, 0, 0, 0, 0, 0);
  Pb::OptionalSplitParameter* single = SpriteItem(oneCut)
                                           ->mutable_optional_split_item()
                                           ->mutable_optional_split_parameter()
                                           ->add_parameters();
  AddCuts(single->mutable_columns(), {{40, 8}});
  AddCuts(single->mutable_rows(), {{0, 0}, {8, 8}});
  AddTextured(root_, Pb::HExtend, "untextured", "no_such_texture", 10, 150, 0, 0, 5, 8, 40, 8);
  // 7 with three digits, right-aligned so the row ends at x = 200: digits
  // at 144, 164 and 184, each 16 wide.
  Pb::NumberParameter* number =
      AddNumber(AddTextured(root_, Pb::Number, "number", "digits", 200, 10, 0, 0, 8, 8, 16, 16));
  number->set_value(7);
  number->set_min_digits(3);
  number->set_align(Pb::ALIGN_RIGHT);
  number->set_digit_pitch(20.0f);
  number->mutable_cell_size()->set_x(8.0f);
  number->mutable_cell_size()->set_y(8.0f);
  number->set_cells_per_row(5);
  layout_ = LayoutTest::Parse(message_);

  LayoutTest::Screen::Frame([this] { layout_->Draw(textures_.get(), nullptr); },
                            [] {
                              struct Probe {
                                const char* what;
                                int x, y;
                                uint32_t rgba;
                              };
                              const Probe probes[] = {
                                  {"extend: the source at its size", 12, 14, kRed},
                                  {"extend: its last column stretched", 40, 14, kGreen},
                                  {"flipped extend: the source at the right", 48, 34, kRed},
                                  {"flipped extend: stretched to the left", 20, 34, kGreen},
                                  {"mirror: the source on the left", 12, 54, kRed},
                                  {"mirror: stretched across the middle", 30, 54, kGreen},
                                  {"mirror: mirrored on the right", 48, 54, kRed},
                                  {"box: mirrored on the right", 48, 72, kRed},
                                  {"box: mirrored at the bottom right", 48, 76, kRed},
                                  {"box: the middle column stretched", 30, 76, kGreen},
                                  {"middle: left of the cut", 12, 94, kRed},
                                  {"middle: the column at the cut stretched", 30, 94, kGreen},
                                  {"middle: right of the cut", 48, 94, kBlue},
                                  {"split: first cell", 12, 114, kRed},
                                  {"split: stretched cell", 30, 114, kGreen},
                                  {"split: last cell", 48, 114, kBlue},
                                  {"split with one cut: nothing", 30, 134, kBackdrop},
                                  {"no texture: a plain rectangle", 30, 154, kWhite},
                                  {"number: leading zero", 150, 18, kDigitColors[0]},
                                  {"number: second leading zero", 170, 18, kDigitColors[0]},
                                  {"number: 7, column 2 of row 1", 190, 18, kDigitColors[7]},
                                  {"number: nothing right of the row", 205, 18, kBackdrop},
                                  {"number: nothing left of the row", 140, 18, kBackdrop},
                              };
                              for (const Probe& p : probes) {
                                EXPECT_TRUE(Near(LayoutTest::Screen::Pixel(p.x, p.y), p.rgba, 2))
                                    << p.what;
                              }
                            });
}

}  // namespace
