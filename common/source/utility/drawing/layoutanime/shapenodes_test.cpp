#include "common/source/utility/drawing/layoutanime/shapenodes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/testsupport/findnode.h"
#include "common/source/utility/drawing/layoutanime/testsupport/layoutbuilder.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "native/window.h"

namespace {

namespace Pb = LayoutAnimakerPb;
using LayoutAnime::LayAniObject;
using LayoutAnime::LayoutNodeFillRect;
using LayoutAnime::LayoutNodeLine;
using LayoutAnime::LayoutNodePolygon;
using LayoutTest::Add;
using LayoutTest::Base;
using LayoutTest::Corner;
using LayoutTest::Node;
using LayoutTest::SetCornerColors;
using LayoutTest::SetSingleColor;
using LayoutTest::SetSize;
using LayoutTest::SetVec2;

Pb::BaseItem* AddRect(Pb::BaseItem* parent, const char* name, float x, float y, float width,
                      float height) {
  Pb::BaseItem* rect = Add(parent, Pb::FillRect, name);
  SetVec2(Base(rect)->mutable_position(), x, y);
  SetSize(rect->mutable_primitive_item()
              ->mutable_fill_rect_item()
              ->mutable_fill_rect_parameter()
              ->add_parameters()
              ->mutable_size(),
          width, height);
  return rect;
}

// (r a, g a, b a, a) of r, g, b, a.
std::array<float, 4> Premultiplied(float r, float g, float b, float a) {
  return {r * a, g * a, b * a, a};
}

TEST(FillRectNode, CornerColoursAreTheNodesTimesWhatItsContainersPassDown) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root");
  const float corners[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}};
  // Four corners inside a folder of one colour, red at half alpha.
  Pb::BaseItem* red = Add(root, Pb::Folder, "red");
  SetSingleColor(Base(red), 1.0f, 0.0f, 0.0f, 0.5f);
  SetCornerColors(Base(AddRect(red, "cornered", 0, 0, 10, 10)), corners);
  // One colour inside a folder of four corners.
  Pb::BaseItem* cornered = Add(root, Pb::Folder, "cornered_folder");
  SetCornerColors(Base(cornered), corners);
  SetSingleColor(Base(AddRect(cornered, "grey", 0, 0, 10, 10)), 0.5f, 0.5f, 0.5f, 1.0f);
  // One colour inside one colour: the drawer colour, white corners.
  Pb::BaseItem* green = Add(root, Pb::Folder, "green");
  SetSingleColor(Base(green), 0.0f, 1.0f, 0.0f, 1.0f);
  SetSingleColor(Base(AddRect(green, "plain", 0, 0, 10, 10)), 0.5f, 0.5f, 0.5f, 0.5f);
  auto layout = LayoutTest::Parse(message);
  layout->Draw(nullptr, nullptr);

  // Drawer corners run top-left, bottom-left, bottom-right, top-right.
  const int nodeCorner[4] = {0, 2, 3, 1};
  const dav::RectDrawer& a = Node<LayoutNodeFillRect>(layout.get(), "cornered")->GetDrawer();
  const dav::RectDrawer& b = Node<LayoutNodeFillRect>(layout.get(), "grey")->GetDrawer();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const float* c = corners[nodeCorner[i]];
    EXPECT_EQ(Corner(a, i), Premultiplied(c[0], 0.0f, 0.0f, c[3] * 0.5f));
    EXPECT_EQ(Corner(b, i), Premultiplied(c[0] * 0.5f, c[1] * 0.5f, c[2] * 0.5f, c[3]));
  }
  EXPECT_EQ(a.renderObject.GetMaterial().alpha, 1.0f) << "the drawer colour is white";

  const dav::RectDrawer& plain = Node<LayoutNodeFillRect>(layout.get(), "plain")->GetDrawer();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Corner(plain, i), Premultiplied(1, 1, 1, 1)) << i;
  const dav::Material& material = plain.renderObject.GetMaterial();
  EXPECT_FLOAT_EQ(material.ambient.r, 0.0f);
  EXPECT_FLOAT_EQ(material.ambient.g, 0.25f);
  EXPECT_FLOAT_EQ(material.alpha, 0.5f);

  // When the folder turns to one colour the corners turn back to white.
  Base(layout->FindNode("cornered_folder")->GetItem())->mutable_color()->set_single_color(true);
  layout->Draw(nullptr, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Corner(b, i), Premultiplied(1, 1, 1, 1)) << i;
}

TEST(FillRectNode, SetSizeChangesTheRectangleOfTheCurrentAnimationOrOfEvery) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root", 0, {100, 100});
  Pb::BaseItem* gauge = LayoutTest::Add(root, Pb::FillRect, "gauge", 0, {100, 100});
  auto* list =
      gauge->mutable_primitive_item()->mutable_fill_rect_item()->mutable_fill_rect_parameter();
  SetSize(list->add_parameters()->mutable_size(), 100.0f, 50.0f);
  SetSize(list->add_parameters()->mutable_size(), 100.0f, 50.0f);
  auto layout = LayoutTest::Parse(message);
  LayoutNodeFillRect* rect = Node<LayoutNodeFillRect>(layout.get(), "gauge");

  rect->SetSize(200.0f, 10.0f, false);
  layout->Draw(nullptr, nullptr);
  EXPECT_EQ(rect->GetDrawer().size, (dav::math::Vector2{200.0f, 10.0f}));
  layout->SetAnime(1, 0.0f, false, false, 1.0f, false);
  EXPECT_FLOAT_EQ(rect->GetSize().width, 100.0f) << "the other animation is untouched";
  rect->SetSize(30.0f, 40.0f, true);
  EXPECT_FLOAT_EQ(rect->GetSize().height, 40.0f);
  layout->SetAnime(0, 0.0f, false, false, 1.0f, false);
  EXPECT_FLOAT_EQ(rect->GetSize().width, 30.0f);
}

TEST(LineNode, TheLineRunsFromTheOriginToItsEndPointWithItsWidth) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root");
  Pb::BaseItem* rule = Add(root, Pb::Line, "rule");
  Pb::LineParameter* p = rule->mutable_primitive_item()
                             ->mutable_line_item()
                             ->mutable_line_parameter()
                             ->add_parameters();
  SetVec2(p->mutable_end_point(), 40.0f, 5.0f);
  p->mutable_width()->set_constant(3.0f);
  Pb::BaseItem* keyless = Add(root, Pb::Line, "keyless");
  Pb::LineParameter* q = keyless->mutable_primitive_item()
                             ->mutable_line_item()
                             ->mutable_line_parameter()
                             ->add_parameters();
  SetVec2(q->mutable_end_point(), 40.0f, 5.0f);
  q->mutable_end_point()->set_animated(true);
  auto layout = LayoutTest::Parse(message);
  layout->Draw(nullptr, nullptr);

  const dav::LineDrawer& drawn = Node<LayoutNodeLine>(layout.get(), "rule")->GetDrawer();
  EXPECT_EQ(drawn.start, (dav::math::Vector2{0.0f, 0.0f}));
  EXPECT_EQ(drawn.end, (dav::math::Vector2{40.0f, 5.0f}));
  EXPECT_EQ(drawn.renderObject.renderState.m_line_width, 3.0f);
  // An end point animated without keys lies at the origin.
  EXPECT_EQ(Node<LayoutNodeLine>(layout.get(), "keyless")->GetEndPoint().x, 0.0f);
  EXPECT_EQ(Node<LayoutNodeLine>(layout.get(), "keyless")->GetDrawer().end,
            (dav::math::Vector2{0.0f, 0.0f}));
}

TEST(PolygonNode, PointsColoursAndWholeTrianglesThatNameAPointAreKept) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root", 0, {100, 100});
  Pb::BaseItem* shape = LayoutTest::Add(root, Pb::Polygon, "shape", 0, {100, 100});
  auto* list = shape->mutable_primitive_item()->mutable_polygon_item()->mutable_polygon_parameter();
  struct Set {
    float x, y;
    int index;
    float r;
  };
  // Index entries 0 1 2 | 1 2 9 (9 names no point) | 3 (no whole triangle).
  const Set sets[] = {{0, 0, 0, 0.5f}, {10, 0, 1, 1.0f}, {0, 10, 2, 1.01f}, {5, 5, 1, 0.0f},
                      {6, 6, 2, 0.0f}, {7, 7, 9, 0.0f},  {8, 8, 3, 0.0f}};
  Pb::PolygonParameter* first = list->add_parameters();
  for (const Set& s : sets) {
    Pb::PolygonSet* set = first->add_vertices();
    set->mutable_position()->set_x(s.x);
    set->mutable_position()->set_y(s.y);
    set->set_index(s.index);
    set->mutable_color()->set_r(s.r);
    set->mutable_color()->set_a(1.0f);
  }
  list->add_parameters();  // the second animation's record holds no sets
  auto layout = LayoutTest::Parse(message);
  LayoutNodePolygon* polygon = Node<LayoutNodePolygon>(layout.get(), "shape");

  EXPECT_EQ(polygon->GetPoints().size(), 7u);
  EXPECT_EQ(polygon->GetIndices(), (std::vector<uint16_t>{0, 1, 2}));
  ASSERT_EQ(polygon->GetColors().size(), 7u);
  EXPECT_EQ(polygon->GetColors()[0].r, 127.0f / 255.0f);
  EXPECT_EQ(polygon->GetColors()[1].r, 1.0f);
  EXPECT_EQ(polygon->GetColors()[2].r, 1.0f / 255.0f);

  layout->Draw(nullptr, nullptr);
  const dav::PolygonDrawer& drawer = polygon->GetDrawer();
  EXPECT_EQ(drawer.indices, polygon->GetIndices());
  ASSERT_EQ(drawer.points.size(), 7u);
  EXPECT_EQ(drawer.points[1], (dav::math::Vector2{10.0f, 0.0f}));
  EXPECT_EQ(drawer.colors[0].r, 127.0f / 255.0f);

  // Built once: another animation does not change the lists.
  layout->SetAnime(1, 0.0f, false, false, 1.0f, false);
  layout->Draw(nullptr, nullptr);
  EXPECT_EQ(drawer.points.size(), 7u);
}

// ---- On screen -----------------------------------------------------------------

constexpr int kWidth = 320;
constexpr int kHeight = 180;

// The draw manager on a shown window of the design size, so a layout unit
// is a window pixel; layouts draw into its 2-D layer.
class LayoutShapesGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<dav::Window>(kWidth, kHeight, "layout shapes");
    ASSERT_NE(window_->GetHandle(), nullptr);
    window_->Show();
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {float(kWidth), float(kHeight)})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    dav::DrawManager::SetWindowSize({float(kWidth), float(kHeight)}, 1);
  }
  void TearDown() override {
    layout_.reset();
    dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
  }

  // Draws the layout in one frame and answers the window pixel at a design
  // point (y down).
  std::array<int, 3> Pixel(int x, int y) {
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    uint8_t p[4] = {};
    dav::gl::ReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }

  template <typename Inspect>
  void Frame(Inspect inspect) {
    dav::DrawManager::Update(0.0f);
    layout_->Draw(nullptr, nullptr);
    dav::DrawManager::Draw();
    dav::gl::Finish();
    inspect();
    dav::DrawManager::EndFrame();
  }

  std::unique_ptr<dav::Window> window_;
  std::unique_ptr<LayAniObject> layout_;
};

::testing::AssertionResult Near(const std::array<int, 3>& pixel, int r, int g, int b,
                                int tolerance = 2) {
  if (std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
      std::abs(pixel[2] - b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "pixel is " << pixel[0] << "," << pixel[1] << ","
                                       << pixel[2] << ", expected " << r << "," << g << "," << b;
}

TEST_F(LayoutShapesGlTest, ShapesAndContainersAppearWhereTheLayoutPlacesThem) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root");
  SetSingleColor(Base(AddRect(root, "backdrop", 0, 0, kWidth, kHeight)), 0, 0, 0.5f, 1);

  Pb::BaseItem* rows = Add(root, Pb::Loop, "rows");
  SetVec2(Base(rows)->mutable_position(), 10.0f, 20.0f);
  Pb::LoopParameter* loop =
      rows->mutable_folder_item()->mutable_loop_item()->mutable_loop_parameter()->add_parameters();
  loop->set_count(3);
  SetVec2(loop->mutable_interval(), 0.0f, 40.0f);
  SetSingleColor(Base(AddRect(rows, "row", 0, 0, 100, 20)), 1, 0, 0, 1);

  const float corners[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
  SetCornerColors(Base(AddRect(root, "corners", 200, 20, 100, 100)), corners);

  Pb::BaseItem* choice = Add(root, Pb::Switch, "choice");
  SetVec2(Base(choice)->mutable_position(), 120.0f, 20.0f);
  choice->mutable_folder_item()
      ->mutable_switch_item()
      ->mutable_switch_parameter()
      ->add_parameters()
      ->mutable_index()
      ->set_constant(1);
  SetSingleColor(Base(AddRect(choice, "off", 0, 0, 20, 20)), 1, 1, 1, 1);
  SetSingleColor(Base(AddRect(choice, "on", 0, 0, 20, 20)), 1, 1, 0, 1);

  Pb::BaseItem* english = Add(root, Pb::Language, "english");
  english->mutable_folder_item()->mutable_language_item()->set_language(5);
  SetSingleColor(Base(AddRect(english, "english_only", 150, 20, 20, 20)), 1, 0, 1, 1);

  Pb::BaseItem* triangle = Add(root, Pb::Polygon, "triangle");
  SetVec2(Base(triangle)->mutable_position(), 130.0f, 130.0f);
  Pb::PolygonParameter* shape = triangle->mutable_primitive_item()
                                    ->mutable_polygon_item()
                                    ->mutable_polygon_parameter()
                                    ->add_parameters();
  const float points[3][2] = {{0, 0}, {60, 0}, {0, 40}};
  for (int i = 0; i < 3; ++i) {
    Pb::PolygonSet* set = shape->add_vertices();
    set->mutable_position()->set_x(points[i][0]);
    set->mutable_position()->set_y(points[i][1]);
    set->set_index(i);
    set->mutable_color()->set_g(1.0f);
    set->mutable_color()->set_a(1.0f);
  }

  Pb::BaseItem* rule = Add(root, Pb::Line, "rule");
  SetVec2(Base(rule)->mutable_position(), 10.0f, 160.5f);
  SetSingleColor(Base(rule), 1, 1, 0, 1);
  Pb::LineParameter* line = rule->mutable_primitive_item()
                                ->mutable_line_item()
                                ->mutable_line_parameter()
                                ->add_parameters();
  SetVec2(line->mutable_end_point(), 90.0f, 0.0f);
  line->mutable_width()->set_constant(1.0f);

  // Half-transparent white over the backdrop (premultiplied alpha blending).
  SetSingleColor(Base(AddRect(root, "veil", 250, 140, 40, 20)), 1, 1, 1, 0.5f);

  layout_ = LayoutTest::Parse(message);
  ASSERT_NE(layout_, nullptr);
  Frame([this] {
    EXPECT_TRUE(Near(Pixel(5, 5), 0, 0, 127)) << "backdrop";
    for (int row : {30, 70, 110}) {
      EXPECT_TRUE(Near(Pixel(60, row), 255, 0, 0)) << "loop row at " << row;
    }
    EXPECT_TRUE(Near(Pixel(60, 50), 0, 0, 127)) << "between the rows";
    EXPECT_TRUE(Near(Pixel(201, 21), 255, 0, 0, 12)) << "top-left corner";
    EXPECT_TRUE(Near(Pixel(298, 21), 0, 255, 0, 12)) << "top-right corner";
    EXPECT_TRUE(Near(Pixel(201, 118), 0, 0, 255, 12)) << "bottom-left corner";
    EXPECT_TRUE(Near(Pixel(298, 118), 255, 255, 255, 12)) << "bottom-right corner";
    EXPECT_TRUE(Near(Pixel(130, 30), 255, 255, 0)) << "the switch's second child";
    EXPECT_TRUE(Near(Pixel(160, 30), 0, 0, 127)) << "an English-only folder in Japanese";
    EXPECT_TRUE(Near(Pixel(140, 140), 0, 255, 0)) << "inside the triangle";
    EXPECT_TRUE(Near(Pixel(185, 165), 0, 0, 127)) << "beyond its long edge";
    EXPECT_TRUE(Near(Pixel(50, 160), 255, 255, 0)) << "the line";
    EXPECT_TRUE(Near(Pixel(50, 156), 0, 0, 127)) << "above the line";
    EXPECT_TRUE(Near(Pixel(270, 150), 127, 127, 191)) << "the veil";
  });

  // A screen widens a row's rectangle and hides the loop's last row.
  Node<LayoutNodeFillRect>(layout_.get(), "row")->SetSize(150.0f, 20.0f, false);
  layout_->FindNode("rows")->AsLoop()->SetLoopCount(2, false);
  Frame([this] {
    EXPECT_TRUE(Near(Pixel(155, 30), 255, 0, 0)) << "wider row";
    EXPECT_TRUE(Near(Pixel(60, 110), 0, 0, 127)) << "the third row is gone";
  });
}

}  // namespace
