#include "common/source/utility/drawing/layoutanime/effectnode.h"

#include <cmath>

#include "common/source/system/file/file.h"
#include "common/source/system/file/zip.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "engine/scenegraph/rendernode.h"
#include "native/log.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

namespace {

constexpr uint32_t kStencilMaskAll = 0xFFFFFFFFu;

}  // namespace

// ---- EffectSsaBase ---------------------------------------------------------------

EffectSsaBase::EffectSsaBase(const char* name, int32_t priority, float x, float y)
    : priority_(priority) {
  position_[0] = x;
  position_[1] = y;
  Pb::DirectoryItem item;
  item.set_directory_name(name != nullptr ? name : "");
  if (!GetEffectPackagePath(item, &path_)) {
    FinishEmpty();
    return;
  }
  request_ = std::make_unique<File::Handle>();
  if (!request_->open(path_.c_str())) {
    FinishEmpty();
    return;
  }
  request_->read();
}

EffectSsaBase::~EffectSsaBase() {
  player_.reset();
  // The archive reads the image in place: it goes first.
  archive_.reset();
  File::FreeBuffer(data_);
  if (request_ != nullptr) request_->close();
}

void EffectSsaBase::FinishEmpty() {
  if (request_ != nullptr) request_->close();
  request_.reset();
  archive_.reset();
  File::FreeBuffer(data_);
  data_ = nullptr;
  ready_ = 1;
  loadStep_ = kDone;
}

void EffectSsaBase::CreatePlayer() {
  player_ = std::make_unique<EffectPlayerScreen>();
  player_->Load(archive_.get());
  player_->setSSAIndex(0);
  player_->SetLoop(loop_ != 0);
  player_->SetTime(0.0f);
  player_->SetVisible(visible_ != 0);
  player_->position = {position_[0], position_[1], 0.0f};
  player_->pivot = {offset_[0], offset_[1], 0.0f};
  player_->SetScale({scale_[0], scale_[1], 1.0f});
  player_->SetAngle(rotation_);
  player_->SetColor(color_[0], color_[1], color_[2], color_[3]);
  if (seekTime_ >= 0.0f) {
    player_->SetTime(seekTime_);
    seekTime_ = -1.0f;
  }
}

void EffectSsaBase::UpdateAt(float step, float time) {
  switch (loadStep_) {
    case kWaitingForFile: {
      if (request_->wait(false)) return;
      const bool read = request_->getState() == File::Handle::kDone;
      data_ = read ? request_->detachData() : nullptr;
      const size_t size = request_->getSize();
      request_->close();
      request_.reset();
      archive_ = std::make_unique<Zip::Handle>();
      if (data_ == nullptr || !archive_->open(data_, size) || archive_->getCount() == 0) {
        native::Log("## EffectSsaBase: the effect package %s cannot be read\n", path_.c_str());
        FinishEmpty();
        return;
      }
      archive_->load(-1);
      loadStep_ = kWaitingForArchive;
      [[fallthrough]];
    }
    case kWaitingForArchive:
      if (archive_->isAnyBusy(false)) return;
      CreatePlayer();
      loadStep_ = kPlayerCreated;
      [[fallthrough]];
    case kPlayerCreated:
      ready_ = 1;
      loadStep_ = kDone;
      return;
    case kDone:
    default:
      if (player_ == nullptr) return;
      player_->SetTime(time);
      player_->Update(step);
      return;
  }
}

void EffectSsaBase::Draw(dav::RenderNode* parent) {
  if (ready_ != 0 && player_ != nullptr) player_->DrawAt(priority_, parent);
}

void EffectSsaBase::SetPriority(int32_t priority) { priority_ = priority; }

bool EffectSsaBase::IsPlaying() const {
  return ready_ != 0 && player_ != nullptr && player_->IsPlaying();
}

void EffectSsaBase::Restart() {
  if (ready_ != 0 && player_ != nullptr) player_->Replay();
}

void EffectSsaBase::SetLoop(bool loop) {
  loop_ = loop ? 1 : 0;
  if (player_ != nullptr) player_->SetLoop(loop);
}

void EffectSsaBase::SetVisible(bool visible) {
  visible_ = visible ? 1 : 0;
  if (player_ != nullptr) player_->SetVisible(visible);
}

void EffectSsaBase::Seek(float seconds) {
  if (!(seconds >= 0.0f)) return;
  if (player_ != nullptr) {
    player_->SetTime(seconds);
  } else {
    seekTime_ = seconds;
  }
}

void EffectSsaBase::SetPositionValues(float x, float y) {
  position_[0] = x;
  position_[1] = y;
  if (player_ != nullptr) player_->position = {x, y, 0.0f};
}

void EffectSsaBase::SetOffset(float x, float y) {
  offset_[0] = x;
  offset_[1] = y;
  if (player_ != nullptr) player_->pivot = {x, y, 0.0f};
}

void EffectSsaBase::SetScaleValues(float x, float y) {
  scale_[0] = x;
  scale_[1] = y;
  if (player_ != nullptr) player_->SetScale({x, y, 1.0f});
}

void EffectSsaBase::SetRotation(float degrees) {
  rotation_ = degrees;
  if (player_ != nullptr) player_->SetAngle(degrees);
}

void EffectSsaBase::SetAlpha(float alpha) { SetColor(color_[0], color_[1], color_[2], alpha); }

void EffectSsaBase::SetColor(float r, float g, float b, float a) {
  color_[0] = r;
  color_[1] = g;
  color_[2] = b;
  color_[3] = a;
  if (player_ != nullptr) player_->SetColor(r, g, b, a);
}

void EffectSsaBase::SetBlendMode(int mode) {
  if (player_ != nullptr) player_->SetBlendMode(mode);
}

void EffectSsaBase::SetStencil(bool on, uint8_t function, uint32_t reference, uint32_t mask,
                               uint8_t fail, uint8_t depthFail, uint8_t pass) {
  if (player_ != nullptr) player_->SetStencil(on, function, reference, mask, fail, depthFail, pass);
}

void EffectSsaBase::SetStencilFlag(bool on) {
  if (player_ != nullptr) player_->SetStencilFlag(on);
}

// ---- LayoutNodeSSA -------------------------------------------------------------

LayoutNodeSSA::LayoutNodeSSA(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeBase(layout, item, kNodeSsa) {
  if (item == nullptr) return;
  effectItem_ = item->mutable_directory_item();
  const Vec2 position = GetPosition();
  effect_ = std::make_unique<EffectSsaBase>(effectItem_->directory_name().c_str(), GetPriority(),
                                            position.x, position.y);
  SetParameterFlag(IsParameterFlagOn());
}

LayoutNodeSSA::~LayoutNodeSSA() = default;

bool LayoutNodeSSA::IsEnabled() const { return effect_ == nullptr || effect_->IsReady(); }

void LayoutNodeSSA::SetParameterFlag(bool on) {
  LayoutNodeBase::SetParameterFlag(on);
  if (effect_ != nullptr) effect_->SetLoop(on);
}

const char* LayoutNodeSSA::GetEffectName() const {
  return effectItem_ != nullptr ? effectItem_->directory_name().c_str() : nullptr;
}

void LayoutNodeSSA::Restart() {
  if (effect_ != nullptr) effect_->Restart();
}

void LayoutNodeSSA::Update(float) {
  if (effect_ != nullptr && !effect_->IsReady()) effect_->UpdateAt(0.0f, GetLocalSeconds());
}

dav::RenderNode* LayoutNodeSSA::Draw(NodeRenderContext* context, LayoutTexture*) {
  if (effect_ == nullptr) return context->parent;
  EffectSsaBase& effect = *effect_;
  LayAniObject* layout = GetLayout();
  if (!effect.IsPlaying() && layout != nullptr && layout->IsLooping() && effect.IsReady()) {
    effect.Restart();
  }
  const int32_t priority = GetPriority();
  effect.SetPriority(SaturateToInt32(int64_t{priority} + context->priority));
  const Vec2 scale = GetScale();
  effect.SetScale(scale.x, scale.y);
  effect.SetRotation(GetRotation());
  const Vec2 position = GetPosition();
  effect.SetPosition(position.x, position.y);
  const Vec2 pivot = GetPivot();
  effect.SetOffset(pivot.x, pivot.y);
  context->priority = SaturateToInt32(int64_t{context->priority} + priority);

  const Color4 color = Multiply(GetVertexColor(0), context->corners[0]);
  effect.SetColor(color.r, color.g, color.b, color.a);
  const int stored = GetBlendMode();
  effect.SetBlendMode(stored != 0 ? stored - 1 : context->blendMode);

  bool stencil = GetStencilEnable();
  effect.SetStencil(stencil, GetStencilFunc(), GetStencilRef(), kStencilMaskAll, GetStencilOp(),
                    GetStencilOp(), GetStencilOp());
  if (!stencil && context->stencilOn != 0) {
    stencil = true;
    effect.SetStencil(true, context->stencilFunc, context->stencilRef, kStencilMaskAll,
                      context->stencilOp, context->stencilOp, context->stencilOp);
  }
  effect.SetStencilFlag(stencil);

  effect.UpdateAt(0.0f, GetLocalSeconds());
  effect.Draw(context->parent);
  return context->parent;
}

}  // namespace LayoutAnime
