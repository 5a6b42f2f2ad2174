#pragma once
// Lookups the node tests share: a named node of a class, and a corner of
// the corner colours a node hands its drawer. Test sources bring them in
// with using-declarations, so that they can share a unity batch.

#include <gtest/gtest.h>

#include <array>

#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "engine/scenegraph/cornercolors.h"

namespace LayoutTest {

// The node of class T named `name` in the layout; a failed expectation and
// null when there is none of that class.
template <typename T>
T* Node(LayoutAnime::LayAniObject* layout, const char* name) {
  T* node = LayoutAnime::AsNodeOfClass<T>(layout->FindNode(name));
  EXPECT_NE(node, nullptr) << name;
  return node;
}

// Corner `corner` of four corner colours, as (r, g, b, a).
inline std::array<float, 4> Corner(const dav::CornerColors& colors, int corner) {
  const float* c = colors.colors[corner];
  return {c[0], c[1], c[2], c[3]};
}

// Corner `corner` of a drawer's corner colours.
template <typename Drawer>
std::array<float, 4> Corner(const Drawer& drawer, int corner) {
  return Corner(drawer.cornerColors, corner);
}

}  // namespace LayoutTest
