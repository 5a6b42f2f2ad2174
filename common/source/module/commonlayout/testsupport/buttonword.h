#pragma once
// What one draw shows on a button: the word whose glyphs stand over the
// drawn button's rectangle, for tests of windows whose buttons are bare
// hit areas over a plate and a word of the layout.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace LayoutTest {

struct ButtonWord {
  bool drawn = false;  // the button was drawn
  bool acts = false;   // and takes the pointer
  std::string word;    // the opaque word centred on it (empty: none)
  float x = 0.0f;      // the middle of the button, where a click takes it
  float y = 0.0f;
};

// Runs `draw` with the layout engine's draw observers and reads the
// button `node` of the layout `layout` off it.
inline ButtonWord WordOnButton(const std::function<void()>& draw, const std::string& layout,
                               const std::string& node) {
  std::vector<LayoutAnime::DrawnButton> buttons;
  std::vector<LayoutAnime::DrawnText> words;
  LayoutAnime::SetButtonDrawObserver(
      [&](const LayoutAnime::DrawnButton& drawn) { buttons.push_back(drawn); });
  LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& drawn) {
    if (!drawn.text.empty() && drawn.alpha > 0.5f) words.push_back(drawn);
  });
  draw();
  LayoutAnime::SetButtonDrawObserver(nullptr);
  LayoutAnime::SetTextDrawObserver(nullptr);
  ButtonWord result;
  const auto button = std::find_if(buttons.begin(), buttons.end(), [&](const auto& b) {
    return b.layout == layout && b.node == node;
  });
  if (button == buttons.end()) return result;
  result.drawn = true;
  result.acts = button->acts;
  result.x = (button->left + button->right) / 2.0f;
  result.y = (button->top + button->bottom) / 2.0f;
  for (const LayoutAnime::DrawnText& w : words) {
    const float x = (w.left + w.right) / 2.0f;
    const float y = (w.top + w.bottom) / 2.0f;
    if (x > button->left && x < button->right && y > button->top && y < button->bottom) {
      result.word = w.text;
      break;
    }
  }
  return result;
}

}  // namespace LayoutTest
