#include "common/source/module/commonlayout/rangediagram.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "engine/renderer/devicetexture.h"

namespace CommonLayout {
namespace {

using Texel = std::array<int, 4>;

Texel Read(dav::Texture* texture, int x, int y) {
  dav::DeviceTexture* device = texture->Get();
  const uint8_t* p = device->GetPixels() + static_cast<size_t>(y) * device->GetRowBytes() + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The diagram's layer on a real draw manager; the canvas is read back.
class RangeDiagramTest : public LayoutTest::ScreenTest {
 protected:
  void ReleaseDeviceObjects() override { diagram_.reset(); }
  std::unique_ptr<RangeDiagram> diagram_;
};

constexpr Texel kRed{255, 0, 0, 255};
constexpr Texel kWhite{255, 255, 255, 255};
constexpr Texel kClear{0, 0, 0, 0};

TEST_F(RangeDiagramTest, FootprintIsRedAndTheRangeWhiteOverItOnTheCanvas) {
  diagram_ = std::make_unique<RangeDiagram>();
  // A two-cell footprint (the lower cell also in range) and range cells
  // left and right of the unit.
  diagram_->Draw({{0, 0}, {0, 1}}, {{-1, 0}, {1, 0}, {0, 1}});
  EXPECT_EQ(diagram_->GetSquareCount(), 5u);
  Frame([] {});
  dav::Texture* canvas = diagram_->GetTexture();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->Get()->GetWidth(), 420);
  EXPECT_EQ(canvas->Get()->GetHeight(), 610);
  const struct {
    int x, y;
    Texel expected;
    const char* what;
  } texels[] = {
      {209, 304, kRed, "the unit's own cell, in the middle"},
      {200, 295, kRed, "its top-left corner"},
      {217, 312, kRed, "its bottom-right corner"},
      {218, 304, kClear, "the gap right of it"},
      {189, 304, kWhite, "range cell (-1, 0) at x 180"},
      {229, 304, kWhite, "range cell (1, 0) at x 220"},
      {209, 324, kWhite, "footprint cell (0, 1) covered by the range"},
      {249, 304, kClear, "no cell (2, 0)"},
      {209, 284, kClear, "no cell (0, -1)"},
  };
  for (const auto& t : texels) EXPECT_EQ(Read(canvas, t.x, t.y), t.expected) << t.what;
}

TEST_F(RangeDiagramTest, RedrawingReplacesTheSquaresOfTheLastWeapon) {
  diagram_ = std::make_unique<RangeDiagram>();
  diagram_->Draw({{0, 0}}, {{-1, 0}, {1, 0}, {2, 0}});
  Frame([] {});
  diagram_->Draw({{0, 0}}, {{0, -2}});
  EXPECT_EQ(diagram_->GetSquareCount(), 2u);
  Frame([] {});
  dav::Texture* canvas = diagram_->GetTexture();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(Read(canvas, 209, 304), kRed);
  EXPECT_EQ(Read(canvas, 209, 264), kWhite);  // (0, -2) at y 255
  EXPECT_EQ(Read(canvas, 229, 304), kClear);  // the old range is gone
  EXPECT_EQ(Read(canvas, 249, 304), kClear);
}

}  // namespace
}  // namespace CommonLayout
