#include "common/source/module/groupdispatch/whatsnewform.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/groupdispatch/chipservice.h"
#include "common/source/module/groupdispatch/cursorstep.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/module/groupdispatch/newsarticle.h"
#include "common/source/module/groupdispatch/newstable.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/drawer/sprite.h"
#include "engine/layer/layer.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace GroupDispatch {
namespace {

constexpr const char* kMask = "news_scroll_mask";
constexpr uint32_t kScrollDown = Input::kDown;
constexpr uint32_t kScrollUp = Input::kUp;
// The stencil test "equal" of the layout data.
constexpr uint8_t kClipEqual = 5;
constexpr int kDefaultFont = 1;
// A frame tall enough for any chunk: the text object stops at its limit.
constexpr float kFrameHeight = 65536.0f;

// The node's position with those of all its ancestors.
LayoutAnime::Vec2 AbsolutePosition(const LayoutAnime::LayoutNodeBase* node) {
  LayoutAnime::Vec2 at{0.0f, 0.0f};
  for (int depth = 0; node != nullptr && depth < 256; ++depth, node = node->GetParent()) {
    const LayoutAnime::Vec2 p = node->GetPosition();
    at.x += p.x;
    at.y += p.y;
  }
  return at;
}

// "1．02" for 102: hundreds, the full-width point, tens and ones.
std::string VersionText(int32_t version) {
  const int64_t v = std::max<int64_t>(0, version);
  return Language::ToFullWidthNumber(v / 100) + "．" + Language::ToFullWidthNumber((v % 100) / 10) +
         Language::ToFullWidthNumber(v % 10);
}

// The picture's size in texels; none without a device texture.
dav::math::Size2 PictureSize(const Chip& chip) {
  const dav::DeviceTexture* device = chip.texture != nullptr ? chip.texture->Get() : nullptr;
  return device != nullptr ? device->GetSize() : dav::math::Size2{0.0f, 0.0f};
}

}  // namespace

GroupDispatchWhatsNewForm::GroupDispatchWhatsNewForm()
    : Design::Form(MakeLayoutPath(kLayoutName).c_str(), kLayoutName) {
  SetPriority(kDrawPriority);
  SetFadeDuration(kFadeSeconds);
}

GroupDispatchWhatsNewForm::~GroupDispatchWhatsNewForm() = default;

bool GroupDispatchWhatsNewForm::UpdateLoading(float dt) {
  switch (loading_) {
    case kLayout:
      if (!Design::Form::UpdateLoading(dt)) loading_ = kCutting;
      return true;
    case kCutting:
      Cut();
      loading_ = kPictures;
      return true;
    case kPictures:
      if (GetChipService().IsReady()) loading_ = kMeasuring;
      return true;
    case kMeasuring:
      Measure();
      loading_ = kDone;
      return true;
    default:
      return false;
  }
}

void GroupDispatchWhatsNewForm::OnReady(LayoutAnime::LayAniObject* layout) {
  Design::Form::OnReady(layout);
  table_ = NewsTable::Load();
  version_ = table_->GetVersion(0);
  parameter_ = table_->GetArticleValue(0);
  const char* text = table_->GetText(0);
  text_ = text != nullptr ? text : "";
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  if (package == nullptr) return;
  if (auto* mask = package->FindNodeOfClass<LayoutAnime::LayoutNodeFillRect>(kLayoutName, kMask)) {
    mask->SetRenderParameter250(static_cast<uint32_t>(kClipValue));
    visibleWidth_ = mask->GetSize().width;
    visibleHeight_ = mask->GetSize().height;
    chunkPriority_ = GetPriority() + 1;
    for (const LayoutAnime::LayoutNodeBase* n = mask; n != nullptr; n = n->GetParent())
      chunkPriority_ += n->GetPriority();
  }
  if (auto* ok =
          package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kLayoutName, "ok_button")) {
    ok->SetAutoState(true);
    ok->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask != Input::kFirstPointer || !IsOpened() || IsInputConsumed()) return;
      SetPointerHandled();
      SelectResult(Design::kResultDecide);
    });
  }
  // The bar lays itself out along "vertical_scroll_bar_range" inside the
  // external node that draws it.
  auto* range = package->FindNodeOfClass<LayoutAnime::LayoutNodeFillRect>(
      kLayoutName, "vertical_scroll_bar_range");
  auto* external =
      package->FindNodeOfClass<LayoutAnime::LayoutNodeExternal>(kLayoutName, "vertical_scroll_bar");
  if (range != nullptr && external != nullptr && external->GetPackage() != nullptr) {
    const LayoutAnime::Vec2 at = range->GetPosition();
    const LayoutAnime::Vec2 host = external->GetPosition();
    barLength_ = range->GetSize().height;
    bar_ = std::make_unique<CommonLayout::CommonScrollBar>(range->GetPriority(), at.x - host.x,
                                                           at.y - host.y, 0, 1, barLength_, 12.0f,
                                                           1.0f, external->GetPackage());
    external->SetVisible(true, true);
    range->SetVisible(false, true);
  }
  // The text object counts the height of ended lines only: one ended line
  // gives the height of a line.
  const TMap::ScriptString line(" \n", kDefaultFont, 0.0f, 0.0f, kFrameHeight, kFrameHeight, 0.0f,
                                0.0f, true, false, false, {});
  lineHeight_ = std::max(1, static_cast<int32_t>(line.GetTextHeight()));
  if (auto* num = package->GetNodeText(kLayoutName, "num"))
    num->SetTextString(VersionText(version_), true);
}

void GroupDispatchWhatsNewForm::Cut() {
  chunks_.clear();
  for (NewsChunk& piece : CutNewsArticle(text_)) {
    auto chunk = std::make_unique<Chunk>();
    chunk->picture = piece.kind == NewsChunk::kPicture;
    chunk->text = std::move(piece.text);
    chunk->lineCount = piece.lineCount;
    chunk->requestable = piece.requestable;
    if (chunk->picture && chunk->requestable) GetChipService().GetWhatsNewImage(chunk->text);
    chunks_.push_back(std::move(chunk));
  }
}

void GroupDispatchWhatsNewForm::Measure() {
  float y = 0.0f;
  contentWidth_ = 0.0f;
  for (const std::unique_ptr<Chunk>& chunk : chunks_) {
    if (chunk->picture) {
      const Chip chip =
          chunk->requestable ? GetChipService().GetWhatsNewImage(chunk->text) : Chip{};
      const dav::math::Size2 size = PictureSize(chip);
      if (size.width > 0.0f && size.height > 0.0f) {
        chunk->width = size.width;
        chunk->height = size.height + kPictureGap;
        chunk->sprite = std::make_unique<dav::Sprite>();
      }
    } else {
      chunk->script = std::make_unique<TMap::ScriptString>(
          chunk->text.c_str(), kDefaultFont, 0.0f, 0.0f, std::max(visibleWidth_, 1.0f),
          kFrameHeight, 0.0f, 0.0f, true, false, false, std::vector<int32_t>{});
      chunk->script->SetWrapColumns(parameter_);
      chunk->script->RevealAll();
      chunk->script->stencilOn = 1;
      chunk->script->stencilFunc = kClipEqual;
      chunk->script->stencilRef = kClipValue;
      if (chunk->lineCount > kMaxLines)
        native::Log("too many lines were detected. maximum number of line is %d.\n%s\n", kMaxLines,
                    chunk->text.c_str());
      float width = 0.0f;
      const int lines = std::min(chunk->lineCount, chunk->script->GetLineCount());
      for (int line = 0; line < lines; ++line)
        width = std::max(width, chunk->script->GetLineWidth(line));
      chunk->width = width;
      // The last line of the article has no "\n" of its own: it counts too.
      const bool open = !chunk->text.empty() && chunk->text.back() != '\n';
      chunk->height =
          chunk->script->GetTextHeight() + (open ? static_cast<float>(lineHeight_) : 0.0f);
    }
    chunk->priority = chunkPriority_;
    chunk->x = 0.0f;
    chunk->y = y;
    y += chunk->height;
    contentWidth_ = std::max(contentWidth_, chunk->width);
  }
  contentHeight_ = y;
  rangeY_ = std::max(0.0f, contentHeight_ - visibleHeight_);
  if (bar_ != nullptr) {
    bar_->SetRange(static_cast<int32_t>(contentHeight_), static_cast<int32_t>(visibleHeight_),
                   barLength_, 12.0f, 1.0f);
    bar_->dirty = true;
    bar_->Update(GetTopIndex(), 0.0f);
  }
}

void GroupDispatchWhatsNewForm::SetScrollY(float y) { scrollY_ = std::clamp(y, 0.0f, rangeY_); }

int GroupDispatchWhatsNewForm::GetTopIndex() const { return static_cast<int>(scrollY_); }

void GroupDispatchWhatsNewForm::ScrollUp() { SetScrollY(std::trunc(scrollY_) - lineHeight_); }

void GroupDispatchWhatsNewForm::ScrollDown() { SetScrollY(std::trunc(scrollY_) + lineHeight_); }

void GroupDispatchWhatsNewForm::SetTopIndex(int index) { SetScrollY(static_cast<float>(index)); }

void GroupDispatchWhatsNewForm::OnInput(float dt, Design::ButtonInput* input) {
  if (input == nullptr || input->buttons == nullptr || input->consumed || !IsOpened() ||
      loading_ != kDone)
    return;
  const Input::ButtonState& buttons = *input->buttons;
  if ((buttons.triggered & Design::kDecideButton) != 0) {
    SelectResult(Design::kResultDecide);
    input->consumed = true;
    return;
  }
  const float axis = buttons.leftY;
  const bool moved =
      axis == 0.0f ? ScrollValueByButtons(buttons, &scrollY_, 0.0f, rangeY_, kScrollDown, kScrollUp,
                                          Input::kAccelerate)
                   : ScrollValueByAxis(buttons, &scrollY_, 0.0f, rangeY_, axis, Input::kAccelerate);
  if (moved) input->consumed = true;
  if (bar_ != nullptr) bar_->Update(GetTopIndex(), dt);
}

void GroupDispatchWhatsNewForm::OnPointer(Design::PointerInput* pointer) {
  if (pointer == nullptr || pointer->mouse == nullptr || !IsOpened() || loading_ != kDone ||
      IsInputConsumed())
    return;
  if (ScrollListByInput(pointer->mouse, bar_.get(), this)) pointer->handled = true;
}

void GroupDispatchWhatsNewForm::OnOpened() {
  SetResult(Design::kResultNone);
  Design::Form::OnOpened();
}

void GroupDispatchWhatsNewForm::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  Design::Form::ApplyToRoot(layout);
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  if (package == nullptr) return;
  // Black at alpha 1/255: it writes the clip value without showing.
  if (auto* mask = package->GetNodeBase(kLayoutName, kMask))
    mask->SetColor(LayoutAnime::Color4{0.0f, 0.0f, 0.0f, 1.0f / 255.0f}, true);
  auto* container = package->GetNodeBase(kLayoutName, "news_container");
  if (container == nullptr || loading_ != kDone) return;
  const LayoutAnime::Vec2 origin = AbsolutePosition(container);
  const float fade = GetFader().GetValue() * GetAlphaScale();
  for (const std::unique_ptr<Chunk>& chunk : chunks_)
    DrawChunk(*chunk, origin.x + chunk->x, origin.y + chunk->y - scrollY_, fade);
}

void GroupDispatchWhatsNewForm::DrawChunk(Chunk& chunk, float x, float y, float fade) {
  if (chunk.script != nullptr) {
    chunk.script->priority = chunk.priority;
    chunk.script->SetFadeAlpha(chunk.alpha * fade);
    chunk.script->drawOffset[0] = x;
    chunk.script->drawOffset[1] = y;
    chunk.script->Draw(nullptr);
    return;
  }
  if (chunk.sprite == nullptr) return;
  dav::Sprite* sprite = chunk.sprite.get();
  const Chip chip = GetChipService().GetWhatsNewImage(chunk.text);
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (chip.texture == nullptr || layer == nullptr || layer->scene == nullptr) return;
  sprite->SetTexture(chip.texture);
  const dav::math::Size2 size = PictureSize(chip);
  sprite->SetSize(size.width, size.height);
  const float a = chunk.alpha * chip.alpha * fade;
  sprite->SetColor(1.0f, 1.0f, 1.0f, a);
  sprite->GetTemplate().priority = chunk.priority;
  sprite->SetPosition(x, y);
  dav::RenderState& state = sprite->GetTemplate().renderState;
  state.m_stencil_test_enable = true;
  sprite->SetStencilFunc(kClipEqual, static_cast<uint32_t>(kClipValue), 0xFFFFFFFFu);
  sprite->MarkDirty();
  layer->Draw(sprite);
}

}  // namespace GroupDispatch
