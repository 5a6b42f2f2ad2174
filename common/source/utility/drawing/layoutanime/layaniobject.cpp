#include "common/source/utility/drawing/layoutanime/layaniobject.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/source/utility/drawing/layoutanime/effectnode.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/parameters.h"

namespace LayoutAnime {

static_assert(std::bit_cast<uint32_t>(kFrameSeconds) == 0x3C88AB7Cu,
              "the layout frame is the single-precision constant 0x3C88AB7C");

namespace {

std::string UpToLastDot(const char* name) {
  const std::string text(name != nullptr ? name : "");
  const size_t dot = text.rfind('.');
  return dot == std::string::npos ? text : text.substr(0, dot);
}

std::string UpToFirstDot(const std::string& name) { return name.substr(0, name.find('.')); }

bool IsInteractiveType(int type) {
  return type == kNodeButton || type == kNodeToggleButton || type == kNodeScript ||
         type == kNodeSsa || type == kNodeExternal;
}

// Passes the absolute start frame of each container down to its children;
// the root keeps its own offset.
void PropagateStartOffsets(LayoutNodeBase* node, int32_t offset, bool isRoot) {
  if (!isRoot) node->SetStartOffset(offset);
  if (!IsContainerNodeType(node->GetNodeType())) return;
  const int32_t start = node->GetStartFrame();
  for (LayoutNodeBase* child : node->GetChildren()) PropagateStartOffsets(child, start, false);
}

void DrawNode(LayoutNodeBase* node, NodeRenderContext context, LayoutTexture* textures);

// Draws the children of a container under `context` (the container's own
// draw has run), each with the container's delay and absolute start frame.
void DrawChildren(LayoutNodeBase* container, const NodeRenderContext& context,
                  LayoutTexture* textures, int32_t delay, int drawnChild) {
  if (drawnChild == LayoutNodeFolder::kNoChild) return;
  const int32_t start = container->GetStartFrame();
  const std::vector<LayoutNodeBase*>& children = container->GetChildren();
  for (size_t i = 0; i < children.size(); ++i) {
    if (drawnChild != LayoutNodeFolder::kAllChildren && static_cast<int>(i) != drawnChild) continue;
    children[i]->SetDelay(delay);
    children[i]->SetStartOffset(start);
    DrawNode(children[i], context, textures);
  }
}

// One layout frame of a loop: its drawer and children once per repetition,
// each repetition from a fresh copy of the incoming context, running behind
// by the repetition delay. The count is read again before every repetition
// (the item callback may change it); the repetitions of one draw are
// bounded, so a callback that keeps moving the index back cannot stall the
// frame.
void DrawLoop(LayoutNodeLoop* loop, const NodeRenderContext& context, LayoutTexture* textures) {
  loop->SetCurrentIndex(0);
  for (int drawn = 0; drawn < kMaxLoopCount; ++drawn) {
    const int index = loop->GetCurrentIndex();
    if (index >= loop->GetLoopCount()) return;
    const int32_t delay = SaturateToInt32(int64_t{loop->GetRepeatDelay()} * index);
    loop->CallItemCallback();
    NodeRenderContext copy = context;
    copy.parent = loop->Draw(&copy, textures);
    DrawChildren(loop, copy, textures, delay, LayoutNodeFolder::kAllChildren);
    loop->SetCurrentIndex(loop->GetCurrentIndex() + 1);
  }
}

void DrawExternal(LayoutNodeExternal* external, NodeRenderContext context,
                  LayoutTexture* textures) {
  context.parent = external->Draw(&context, textures);
  LayAniObject* layout = external->GetLayout(nullptr);
  if (layout == nullptr) return;
  layout->SetExternalValue(external->GetExternalValue());
  layout->ClearFinished();
  if (layout->GetPackage() == nullptr || layout->GetPackage()->FollowsHost()) {
    layout->SetCurrentFrame(external->GetLayout()->GetCurrentFrame());
    layout->SetAnimeIndexFromHost(external->GetExternalAnimeIndex());
  }
  LayoutNodeRoot* root = layout->GetRootNode();
  if (root == nullptr) return;
  if (root->IsVisible()) {
    external->CallDrawCallback();
    NodeRenderContext rootContext = context;
    if (rootContext.singleColor != 0) rootContext.singleColor = root->IsSingleColor() ? 1 : 0;
    rootContext.parent = root->Draw(&rootContext, textures);
    const int32_t start = external->GetStartFrame();
    for (LayoutNodeBase* child : root->GetChildren()) {
      child->SetDelay(external->GetDelay());
      child->SetStartOffset(start);
      DrawNode(child, rootContext, textures);
    }
  }
  layout->ClearInputChanged();
}

void DrawNode(LayoutNodeBase* node, NodeRenderContext context, LayoutTexture* textures) {
  if (!node->IsVisible()) return;
  const int type = node->GetNodeType();
  if (!IsContainerNodeType(type)) {
    node->Draw(&context, textures);
    return;
  }
  auto* folder = static_cast<LayoutNodeFolder*>(node);
  if (context.singleColor != 0) context.singleColor = folder->IsSingleColor() ? 1 : 0;
  switch (type) {
    case kNodeExternal:
      DrawExternal(static_cast<LayoutNodeExternal*>(node), context, textures);
      return;
    case kNodeLoop:
      if (LayoutNodeLoop* loop = node->AsLoop()) {
        DrawLoop(loop, context, textures);
        return;
      }
      break;
    case kNodeLanguage:
      if (!folder->MatchesLanguage()) return;
      break;
    default:
      break;
  }
  context.parent = folder->Draw(&context, textures);
  DrawChildren(folder, context, textures, folder->GetDelay(), folder->GetDrawnChild());
}

}  // namespace

LayAniObject::LayAniObject(const char* entryName, std::unique_ptr<LayoutFile> message,
                           bool inExternal, const std::string& dictionaryName,
                           LayAniPackage* package)
    : package_(package),
      name_(UpToLastDot(entryName)),
      tag_(UpToFirstDot(dictionaryName)),
      inExternal_(inExternal ? 1 : 0),
      message_(std::move(message)) {}

LayAniObject::~LayAniObject() {
  if (root_ != nullptr) DeleteTree(root_);
  root_ = nullptr;
  nodeCache_.clear();
}

void LayAniObject::DeleteTree(LayoutNodeBase* node) {
  for (LayoutNodeBase* child : node->GetChildren()) DeleteTree(child);
  delete node;
}

// ---- Tree ------------------------------------------------------------------

void LayAniObject::SetRootNode(LayoutNodeBase* root) {
  if (root_ != nullptr) DeleteTree(root_);
  root_ = root;
  nodeCache_.clear();
  animeCount_ = root_ != nullptr ? root_->GetAnimeCount() : 0;
  ReadRootFrames();
  updatedNodes_.clear();
  if (root_ != nullptr) CollectUpdatedNodes(root_);
}

LayoutNodeRoot* LayAniObject::GetRootNode() const {
  return root_ != nullptr && root_->GetNodeType() == kNodeRoot ? static_cast<LayoutNodeRoot*>(root_)
                                                               : nullptr;
}

void LayAniObject::ReadRootFrames() {
  LayoutNodeRoot* root = GetRootNode();
  if (root == nullptr) return;
  startFrame_ = root->GetStartFrame();
  endFrame_ = root->GetEndFrame();
  PropagateStartOffsets(root, 0, true);
}

void LayAniObject::CollectUpdatedNodes(LayoutNodeBase* node) {
  const int type = node->GetNodeType();
  if (IsInteractiveType(type)) updatedNodes_.push_back(node);
  const bool enter = (type >= kNodeRoot && type <= kNodeButtonState);
  if (!enter) return;
  for (LayoutNodeBase* child : node->GetChildren()) CollectUpdatedNodes(child);
}

LayoutNodeBase* LayAniObject::FindNode(const char* name) {
  if (name == nullptr || root_ == nullptr) return nullptr;
  const auto cached = nodeCache_.find(name);
  if (cached != nodeCache_.end()) return cached->second;
  // Depth first, a node before its children; only containers are entered.
  std::vector<LayoutNodeBase*> stack = {root_};
  while (!stack.empty()) {
    LayoutNodeBase* node = stack.back();
    stack.pop_back();
    if (std::strcmp(node->GetName(), name) == 0) {
      nodeCache_.emplace(name, node);
      return node;
    }
    if (!IsContainerNodeType(node->GetNodeType())) continue;
    const std::vector<LayoutNodeBase*>& children = node->GetChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

// ---- Playback --------------------------------------------------------------

void LayAniObject::ComputeFrame() {
  const float end = static_cast<float>(endFrame_);
  float frame = time_ / kFrameSeconds;
  if (frame > end) {
    if (loop_ != 0) {
      time_ = 0.0f;
      frame = 0.0f;
    } else {
      playing_ = 0;
      frame = reverse_ != 0 ? 0.0f : end;
    }
  }
  if (reverse_ != 0) {
    if (playing_ != 0) frame = end - frame;
    currentFrame_ = std::max(0.0f, frame);
  } else {
    currentFrame_ = frame;
  }
}

void LayAniObject::SetTime(float t) {
  if (t >= 0.0f) {
    time_ = t;
  } else if (reverse_ != 0) {
    time_ = (static_cast<float>(endFrame_) - currentFrame_) * kFrameSeconds;
    if (static_cast<float>(endFrame_) < std::trunc(time_ / kFrameSeconds)) time_ = 0.0f;
  } else {
    time_ = currentFrame_ * kFrameSeconds;
  }
  ComputeFrame();
}

bool LayAniObject::SetLoop(bool loop) {
  const bool previous = loop_ != 0;
  loop_ = loop ? 1 : 0;
  for (LayoutNodeBase* node : updatedNodes_) {
    if (node->GetNodeType() != kNodeExternal) continue;
    LayAniPackage* sub = static_cast<LayoutNodeExternal*>(node)->GetPackage();
    if (sub != nullptr && sub->FollowsHost()) sub->SetLoop(loop, nullptr);
  }
  ComputeFrame();
  return previous;
}

void LayAniObject::Start(float t, float speed, bool reverse) {
  speed_ = speed;
  reverse_ = reverse ? 1 : 0;
  playing_ = 1;
  SetTime(t);
  // Effect nodes restart their effect; External nodes start their
  // sub-package's layout.
  for (LayoutNodeBase* node : updatedNodes_) {
    if (LayoutNodeSSA* effect = AsNodeOfClass<LayoutNodeSSA>(node)) effect->Restart();
    if (node->GetNodeType() != kNodeExternal) continue;
    LayAniPackage* sub = static_cast<LayoutNodeExternal*>(node)->GetPackage();
    if (sub == nullptr || !sub->FollowsHost()) continue;
    sub->StartAnime(TruncateToInt32(t / kFrameSeconds), sub->GetName(), speed, reverse);
  }
}

int LayAniObject::SetAnime(int index, float t, bool play, bool loop, float speed, bool reverse) {
  if (index < 0 || index >= animeCount_) return animeIndex_;
  const int previous = animeIndex_;
  animeIndex_ = index;
  playing_ = play ? 1 : 0;
  reverse_ = reverse ? 1 : 0;
  speed_ = speed;
  ReadRootFrames();
  SetTime(t);
  SetLoop(loop);
  if (play) Start(t, speed, reverse);
  return previous;
}

void LayAniObject::SetAnimeIndexFromHost(int index) {
  if (index >= 0 && index < animeCount_) animeIndex_ = index;
}

bool LayAniObject::Update(float dt) {
  if (visible_ == 0 || finished_ != 0) return false;
  if (inExternal_ != 0 && effectsReady_ != 0) finished_ = 1;
  ComputeFrame();
  bool allEffectsReady = true;
  for (LayoutNodeBase* node : updatedNodes_) {
    node->Update(dt);
    if (effectsReady_ == 0 && node->GetNodeType() == kNodeSsa && !node->IsEnabled()) {
      allEffectsReady = false;
    }
  }
  if (allEffectsReady) effectsReady_ = 1;
  if (playing_ != 0) time_ += speed_ * dt;
  return false;
}

// ---- Visibility and input ----------------------------------------------------

void LayAniObject::SetInputEnableBelow(LayoutNodeBase* node, bool enable, bool alsoExternal) {
  const int type = node->GetNodeType();
  if (type == kNodeExternal) {
    LayAniPackage* sub = static_cast<LayoutNodeExternal*>(node)->GetPackage();
    if (alsoExternal && sub != nullptr) sub->SetInputEnable(enable, alsoExternal, nullptr);
    return;
  }
  if (type < kNodeRoot || type > kNodeButtonState) return;
  for (LayoutNodeBase* child : node->GetChildren())
    SetInputEnableBelow(child, enable, alsoExternal);
}

void LayAniObject::SetInputEnable(bool enable, bool alsoExternal) {
  inputChanged_ = (enable ? 1 : 0) != inputEnable_ ? 1 : 0;
  inputEnable_ = enable ? 1 : 0;
  if (root_ != nullptr) SetInputEnableBelow(root_, enable, alsoExternal);
}

bool LayAniObject::SetVisible(bool visible) {
  if (root_ == nullptr) return false;
  visible_ = visible ? 1 : 0;
  const bool result = root_->SetVisible(visible, false);
  if (!visible) {
    for (LayoutNodeBase* node : updatedNodes_) {
      const int type = node->GetNodeType();
      if (type == kNodeButton || type == kNodeToggleButton) {
        static_cast<LayoutNodeFolder*>(node)->ResetFocus();
      }
    }
  }
  return result;
}

bool LayAniObject::IsVisible() const {
  return root_ != nullptr && root_->IsVisible() && visible_ != 0;
}

// ---- Drawing -----------------------------------------------------------------

void LayAniObject::Draw(LayoutTexture* textures, LayAniPackage*) {
  if (root_ != nullptr) DrawNode(root_, NodeRenderContext{}, textures);
  inputChanged_ = 0;
}

}  // namespace LayoutAnime
