#pragma once
// The scroll bar every scrolled list uses. A plain object owned by its list
// screen: it draws the resident layout "scrollBar" (vertical) or
// "horizontalScrollBar" (horizontal), or a package the owner supplies, and
// turns pointer input on its arrows, frame and thumb into a new top row
// that the owner applies. Pad input is the list's business; the list only
// tells the bar which row is on top.
//
// Owner frame: Update (the list's top row, frame time); set the alpha and
// dirty as needed; while the list takes input, CheckInput and scroll the
// list to the state's result top when it differs; in the draw pass, Draw
// (or the owner draws its own package).
//
// The owner reads and writes the public fields directly and sets `dirty`
// after changing the position, priority or flags.
//
// The bar installs its callbacks on the layout's "UpButton", "DownButton"
// (held: one row), "FrameButton", "LowerBarButton" (held: one page) and
// "BarButton" (pressed: thumb drag); the layout calls them while it draws,
// and CheckInput applies them. Several bars may take turns on one shared
// package: a bar whose callbacks are not the ones installed installs them
// again at its Update. The callbacks do nothing once their bar is gone
// (or was assigned over), so a package that outlives its bar is safe to
// draw and click.

#include <cstdint>
#include <memory>

namespace LayoutAnime {
class LayAniPackage;
}

namespace CommonLayout {

class CommonScrollBar {
 public:
  // Room the two arrows take along the bar.
  static constexpr float kArrowRoom = 44.0f;
  static constexpr float kDefaultLength = 80.0f;
  static constexpr float kDefaultThumb = 36.0f;

  enum Flag : uint8_t {
    kDragging = 0x1,
    kPageUp = 0x2,
    kPageDown = 0x4,
    kRowUp = 0x8,
    kRowDown = 0x10,
  };

  // What CheckInput answers.
  struct State {
    uint8_t flags = 0;
    int32_t resultTop = 0;
    int32_t dragStartTop = 0;
    float dragStartPointer[3] = {0.0f, 0.0f, 0.0f};
    int32_t pageSize = 0;
  };

  explicit CommonScrollBar(LayoutAnime::LayAniPackage* package = nullptr);
  // A copy is a bar of its own: it installs its callbacks at its first
  // Update.
  CommonScrollBar(const CommonScrollBar& other);
  CommonScrollBar& operator=(const CommonScrollBar& other);
  CommonScrollBar(int32_t priority, float x, float y, int32_t total, int32_t visible, float length,
                  float minThumb, float thicknessScale,
                  LayoutAnime::LayAniPackage* package = nullptr);
  virtual ~CommonScrollBar() = default;

  // Counts and sizes; a negative length keeps the current one. Clears the
  // state record (the top index stays) and sets dirty.
  void SetRange(int32_t total, int32_t visible, float length, float minThumb, float thicknessScale);
  // Applies the pointer requests gathered since the last call (and the
  // wheel) to the stored top index; answers the state with the clamped
  // result top.
  const State& CheckInput();
  // Binds the button callbacks once, lays the bar out when needed and
  // animates the arrows.
  void Update(int32_t top, float dt);
  // Draws the shared package of the bar's orientation (a bar with its own
  // package leaves drawing to its owner).
  void Draw();
  static const char* GetLayoutName() { return "scrollBar"; }
  // The package the bar lays out: its own, else the shared one of its
  // orientation (null while that is not loaded).
  LayoutAnime::LayAniPackage* GetPackage() const { return CurrentPackage(); }

  // Laid-out values (also what the layout receives).
  float GetThumbLength() const { return thumbLength_; }
  // Distance of the thumb from the top of its track.
  float GetThumbOffset() const;
  int32_t GetTop() const { return top_; }
  int32_t GetTotal() const { return total_; }
  int32_t GetVisible() const { return visible_; }
  float GetLength() const { return length_; }
  const State& GetState() const { return state_; }
  // Alpha of the up and down arrows: the pulse while there is more in
  // that direction, else 1.
  float GetUpAlpha() const;
  float GetDownAlpha() const;
  // The "Root" alpha: the owner's alpha, 0 while hidden because all fits.
  float GetRootAlpha() const;

  bool dirty = true;
  bool horizontal = false;
  bool hideWhenAllFits = true;
  bool relayoutEveryFrame = false;
  bool enabled = true;
  float x = 0.0f;
  float y = 0.0f;
  int32_t priority = 0;
  float alpha = 1.0f;

 private:
  struct Hook;
  // Button callbacks (pointer mask as the layout hands it; only exactly
  // the first button counts, and only while enabled).
  void OnUpHold(uint32_t mask) { Request(kRowUp, mask); }
  void OnDownHold(uint32_t mask) { Request(kRowDown, mask); }
  void OnFrameHold(uint32_t mask) { Request(kPageUp, mask); }
  void OnLowerFrameHold(uint32_t mask) { Request(kPageDown, mask); }
  // Starts a thumb drag at the pointer's position.
  void OnBarPress(uint32_t mask);
  void Request(uint8_t flag, uint32_t mask);
  // Whether this bar's callbacks are the ones the package has installed.
  bool IsBoundTo(LayoutAnime::LayAniPackage* package) const;
  float Pulse() const;
  LayoutAnime::LayAniPackage* CurrentPackage() const;
  void BindButtons(LayoutAnime::LayAniPackage* package);
  void Layout(LayoutAnime::LayAniPackage* package);

  bool buttonsBound_ = false;
  State state_;
  int32_t total_ = 0;
  int32_t visible_ = 0;
  int32_t top_ = 0;
  float length_ = kDefaultLength;
  float thumbLength_ = kDefaultThumb;
  float thicknessScale_ = 1.0f;
  float pulseTimer_ = 0.0f;
  LayoutAnime::LayAniPackage* package_;
  // Lives as long as the bar; the installed callbacks hold it weakly.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace CommonLayout
