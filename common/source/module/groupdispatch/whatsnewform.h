#pragma once
// The dispatch screen's news page: article 0 of the what's-new table in
// the current language, its version as "1．02" in "num", its text lines
// and pictures stacked inside the clip area "news_scroll_mask" and
// scrolled by the pad (up and down, faster while accelerating, or the
// stick), the mouse wheel and the scroll bar; OK or decide closes it with
// result 1.
//
// Loading runs in steps: the layout; the article cut into chunks (the
// pictures asked of the chip service); the pictures loaded; the chunks
// measured and stacked. A missing table shows version 0 and nothing else;
// a picture that cannot be loaded takes no room. Main thread only; the
// owner holds the chip service.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/groupdispatch/verticalscrollbar.h"
#include "common/source/utility/drawing/layoutanime/design.h"

namespace CommonLayout {
class CommonScrollBar;
}
namespace TMap {
class ScriptString;
}
namespace dav {
class Sprite;
}

namespace GroupDispatch {

class NewsTable;

class GroupDispatchWhatsNewForm final : public Design::Form, public IVerticalScrollBar {
 public:
  static constexpr const char* kLayoutName = "group_dispatch_whats_new";
  static constexpr int32_t kDrawPriority = 10000;
  static constexpr float kFadeSeconds = 0.25025f;
  // The stencil value the clip area writes and the chunks test.
  static constexpr int32_t kClipValue = 70;
  static constexpr float kPictureGap = 12.0f;
  static constexpr int32_t kMaxLines = 255;
  enum LoadingState : int32_t { kLayout, kCutting, kPictures, kMeasuring, kDone };

  struct Chunk {
    bool picture = false;
    // The text, or the picture's name.
    std::string text;
    int32_t lineCount = 0;
    bool requestable = false;
    int32_t priority = 0;
    float alpha = 1.0f;
    float width = 0.0f;
    float height = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    // Text chunks, made when measured.
    std::unique_ptr<TMap::ScriptString> script;
    // Picture chunks, made when measured.
    std::unique_ptr<dav::Sprite> sprite;
  };

  GroupDispatchWhatsNewForm();
  GroupDispatchWhatsNewForm(const GroupDispatchWhatsNewForm&) = delete;
  GroupDispatchWhatsNewForm& operator=(const GroupDispatchWhatsNewForm&) = delete;
  ~GroupDispatchWhatsNewForm() override;

  // One loading step per call; false once the stack is laid out.
  bool UpdateLoading(float dt) override;
  void OnReady(LayoutAnime::LayAniObject* layout) override;
  void OnInput(float dt, Design::ButtonInput* input) override;
  void OnPointer(Design::PointerInput* pointer) override;
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;
  void OnOpened() override;

  int GetTopIndex() const override;
  void ScrollUp() override;
  void ScrollDown() override;
  void SetTopIndex(int index) override;

  // The article has something to show (a text or a picture).
  bool HasNews() const { return !chunks_.empty(); }
  int32_t GetLoadingState() const { return loading_; }
  int32_t GetVersion() const { return version_; }
  const std::vector<std::unique_ptr<Chunk>>& GetChunks() const { return chunks_; }
  float GetScrollY() const { return scrollY_; }
  float GetScrollRangeY() const { return rangeY_; }
  float GetContentHeight() const { return contentHeight_; }
  float GetVisibleHeight() const { return visibleHeight_; }
  int32_t GetLineHeight() const { return lineHeight_; }
  const CommonLayout::CommonScrollBar* GetScrollBar() const { return bar_.get(); }

 private:
  void Cut();
  void Measure();
  void SetScrollY(float y);
  void DrawChunk(Chunk& chunk, float x, float y, float fade);

  int32_t loading_ = kLayout;
  std::unique_ptr<NewsTable> table_;
  std::string text_;
  int32_t version_ = 0;
  int32_t parameter_ = -1;
  std::vector<std::unique_ptr<Chunk>> chunks_;
  int32_t chunkPriority_ = 0;
  int32_t lineHeight_ = 0;
  float visibleWidth_ = 0.0f;
  float visibleHeight_ = 0.0f;
  float contentWidth_ = 0.0f;
  float contentHeight_ = 0.0f;
  float scrollY_ = 0.0f;
  float rangeY_ = 0.0f;
  float barLength_ = 0.0f;
  std::unique_ptr<CommonLayout::CommonScrollBar> bar_;
};

}  // namespace GroupDispatch
