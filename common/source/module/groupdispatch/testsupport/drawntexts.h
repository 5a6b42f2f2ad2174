#pragma once
// The texts a drawing shows, as the layout's text observer reports them,
// and those of one node among them.

#include <functional>
#include <string>
#include <vector>

#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace GroupDispatchTest {

// The texts `draw` shows; the observer is taken off again after it.
inline std::vector<LayoutAnime::DrawnText> CollectDrawnTexts(const std::function<void()>& draw) {
  std::vector<LayoutAnime::DrawnText> drawn;
  LayoutAnime::SetTextDrawObserver(
      [&drawn](const LayoutAnime::DrawnText& t) { drawn.push_back(t); });
  draw();
  LayoutAnime::SetTextDrawObserver(nullptr);
  return drawn;
}

// The texts of the nodes named `node`, in drawing order.
inline std::vector<std::string> NodeTexts(const std::vector<LayoutAnime::DrawnText>& drawn,
                                          const std::string& node) {
  std::vector<std::string> texts;
  for (const LayoutAnime::DrawnText& t : drawn)
    if (t.node == node) texts.push_back(t.text);
  return texts;
}

}  // namespace GroupDispatchTest
