#include "common/source/module/tmap/script/eventgraphics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "common/source/module/tmap/core/data/datareader.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/utility/mapdraw.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/rangerenderer.h"
#include "common/source/system/drawing/texture.h"
#include "common/source/system/random/sharedrandom.h"
#include "engine/drawer/drawer3d.h"
#include "engine/drawer/sprite.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace TMap {

PictureRef::PictureRef(EventGraphics* picture)
    : token_(picture != nullptr ? picture->self_ : std::shared_ptr<EventGraphics*>()) {}

EventGraphics* PictureRef::Get() const {
  const std::shared_ptr<EventGraphics*> held = token_.lock();
  EventGraphics* picture = held != nullptr ? *held : nullptr;
  return picture != nullptr && picture->GetState() != Task::kEnded ? picture : nullptr;
}

// ---- EventGraphics ----

EventGraphics::EventGraphics(std::string name, int32_t priority)
    : ScriptProcedure(kType, true),
      sprite_(std::make_unique<dav::Sprite>()),
      name_(std::move(name)),
      self_(std::make_shared<EventGraphics*>(this)) {
  // Any priority a script gives stays a draw order (saturated).
  const int64_t base =
      name_.empty() ? (GetRoot() != nullptr ? kFillBase : kTalkFillBase) : kPictureBase;
  priority_ = static_cast<int32_t>(std::clamp<int64_t>(base + priority, INT32_MIN, INT32_MAX));
  if (name_.empty()) state_ = kFadingIn;
}

EventGraphics::~EventGraphics() = default;

void EventGraphics::StartFade(bool fadeIn, float seconds) {
  fadeDuration_ = seconds > 0.0f ? seconds : 0.0f;
  fadeTimer_ = 0.0f;
  done_ = false;
  if (fadeIn) startAlpha_ = color_[3];
  state_ = fadeIn ? kFadingIn : kFadingOut;
}

void EventGraphics::SetColor(float r, float g, float b) {
  color_[0] = r;
  color_[1] = g;
  color_[2] = b;
}

void EventGraphics::SetShaking(bool on) {
  shake_ = on;
  if (!on) shakeOffset_[0] = shakeOffset_[1] = 0.0f;
}

void EventGraphics::OnLoaded() {
  texture_ = loader_->GetTexture(0);
  if (texture_ == nullptr || texture_->texture == nullptr) {
    texture_ = nullptr;
    return;
  }
  const dav::math::Size2 screen = dav::DrawManager::GetScreenSize();
  sprite_->SetTexture(texture_->texture);
  sprite_->SetSize(screen.width, screen.height);
  sprite_->SetPivot(screen.width / 2.0f, screen.height / 2.0f);
  sprite_->scale = {kPictureScale, kPictureScale};
  sprite_->textureBinding.minFilter = kLinearFilter;
  sprite_->textureBinding.magFilter = kLinearFilter;
  sprite_->MarkDirty();
}

void EventGraphics::Update(const TaskParam& param) {
  switch (state_) {
    case kLoad:
      // The name comes from a script: it names a dictionary of the
      // picture folder, never a path out of it.
      if (!IsSafeDataName(name_)) {
        native::Log("[EventGraphics] 画像(%s)の読み込みに失敗しました。\n", name_.c_str());
        state_ = kShown;
        break;
      }
      loader_ = std::make_unique<TxdLoader>(name_, kDictionaryKind, false);
      state_ = kLoading;
      break;
    case kLoading:
      loader_->Update();
      if (loader_->IsFailed()) {
        native::Log("[EventGraphics] 画像(%s)の読み込みに失敗しました。\n", name_.c_str());
        loader_.reset();
        state_ = kShown;
      } else if (loader_->IsReady()) {
        OnLoaded();
        if (texture_ == nullptr)
          native::Log("[EventGraphics] 画像(%s)の読み込みに失敗しました。\n", name_.c_str());
        state_ = kShown;
      }
      break;
    case kFadingIn:
      fadeTimer_ += param.deltaTime;
      if (fadeTimer_ < fadeDuration_) {
        color_[3] = startAlpha_ + (targetAlpha_ - startAlpha_) * fadeTimer_ / fadeDuration_;
      } else {
        color_[3] = targetAlpha_;
        done_ = true;
        SetInputEnabled(false);
        state_ = kShown;
      }
      break;
    case kFadingOut:
      fadeTimer_ += param.deltaTime;
      if (fadeTimer_ < fadeDuration_) {
        color_[3] = (1.0f - fadeTimer_ / fadeDuration_) * targetAlpha_;
      } else {
        color_[3] = 0.0f;
        done_ = true;
        End();
      }
      break;
    default:
      if (shake_) {
        MersenneTwister& random = GetSharedRandom();
        const float amplitude = MersenneTwister::NextFloat(random, kShakeMin, kShakeMax);
        float angle = MersenneTwister::NextFloat(random, 0.0f, kShakeAngle);
        if ((shakeCounter_++ & 1u) != 0) angle = -angle;
        shakeOffset_[0] = std::cos(angle) * amplitude;
        shakeOffset_[1] = std::sin(angle) * amplitude;
      } else {
        shakeOffset_[0] = shakeOffset_[1] = 0.0f;
      }
      break;
  }
}

void EventGraphics::Draw(const TaskParam& param) {
  (void)param;
  if (!(color_[3] > 0.0f)) return;
  if (texture_ != nullptr) {
    dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
    if (layer == nullptr || layer->scene == nullptr) return;
    const dav::math::Size2 screen = dav::DrawManager::GetScreenSize();
    sprite_->SetPosition(screen.width / 2.0f + shakeOffset_[0] + offset_[0],
                         screen.height / 2.0f + shakeOffset_[1] + offset_[1]);
    if (sprite_->renderObject.priority != priority_) {
      sprite_->renderObject.priority = priority_;
      sprite_->MarkDirty();
    }
    sprite_->SetColor(color_[0], color_[1], color_[2], color_[3]);
    layer->Draw(sprite_.get());
    lastDrawn_ = priority_;
    return;
  }
  const CameraControl* camera = GetRoot() != nullptr ? GetCameraControl() : nullptr;
  if (render3d_ && camera != nullptr) {
    // The drawer lives for this call only: the layer keeps the frame's copy.
    const GroundRect view = camera->GetViewGroundRect();
    const float grid = GetMapConstants().gridSize;
    dav::RectDrawer3d fill;
    fill.SetPosition(view.minX, 0.0f, view.minZ);
    fill.size = {view.maxX - view.minX + 2.0f * grid, view.maxZ - view.minZ + 2.0f * grid};
    fill.SetColor(color_[0], color_[1], color_[2], color_[3]);
    fill.renderObject.priority = kGroundPriority;
    RangeDraw::ToDefaultLayer(&fill);
    lastDrawn_ = kGroundPriority;
    return;
  }
  DrawFullScreenRect(priority_, RectColor{color_[0], color_[1], color_[2], color_[3]});
  lastDrawn_ = priority_;
}

// ---- MoveGraphics ----

MoveGraphics::MoveGraphics(EventGraphics* picture, float dx, float dy, float seconds)
    : ScriptProcedure(kNoType, false), picture_(picture), duration_(seconds) {
  if (picture != nullptr) {
    from_[0] = picture->GetOffset()[0];
    from_[1] = picture->GetOffset()[1];
  }
  to_[0] = from_[0] + dx;
  to_[1] = from_[1] + dy;
}

void MoveGraphics::Update(const TaskParam& param) {
  EventGraphics* picture = picture_.Get();
  if (picture == nullptr) {
    End();
    return;
  }
  // A duration of 0 (or a damaged one) is at its end at once.
  const float t = duration_ > 0.0f ? timer_ / duration_ : 1.0f;
  if (!(t < 1.0f)) {
    picture->SetOffset(to_[0], to_[1]);
    End();
    return;
  }
  picture->SetOffset(from_[0] + (to_[0] - from_[0]) * t, from_[1] + (to_[1] - from_[1]) * t);
  timer_ += param.deltaTime;
}

// ---- SlideShowGraphics ----

SlideShowGraphics::SlideShowGraphics(std::vector<std::string> names, float showSeconds,
                                     float fadeSeconds, bool loop, AddTaskFunction add)
    : ScriptProcedure(kType, false),
      names_(std::move(names)),
      fadeTime_(fadeSeconds),
      showTime_(showSeconds),
      loop_(loop),
      add_(add) {}

void SlideShowGraphics::Initialize(const TaskParam& param) {
  (void)param;
  if (names_.empty()) {
    native::Log("[SlideShowGraphics] テクスチャ名の指定がありません。\n");
    End();
  }
}

EventGraphics* SlideShowGraphics::AddPicture(size_t index, bool inputEnabled) {
  auto* picture = new EventGraphics(names_[index], 0);
  if (!inputEnabled) picture->SetInputEnabled(false);
  add_(picture);
  return picture;
}

void SlideShowGraphics::Finish() {
  if (state_ < kLoadError) state_ = kEnding;
}

void SlideShowGraphics::Update(const TaskParam& param) {
  EventGraphics* current = current_.Get();
  EventGraphics* next = next_.Get();
  switch (state_) {
    case 0:
      if (names_.empty()) {
        End();
        return;
      }
      current_ = PictureRef(AddPicture(0, true));
      index_ = 1 % names_.size();
      state_ = 1;
      break;
    case 1:
      if (current == nullptr) {
        state_ = kLoadError;
      } else if (current->GetPictureState() > EventGraphics::kLoading) {
        current->StartFade(true, fadeTime_);
        state_ = 2;
      }
      break;
    case 2:
      if (current == nullptr) {
        state_ = kLoadError;
      } else if (current->IsFadeCompleted()) {
        state_ = 3;
      }
      break;
    case 3:
      timer_ += param.deltaTime;
      next_ = PictureRef(AddPicture(index_, false));
      index_ = (index_ + 1) % names_.size();
      state_ = 4;
      break;
    case 4:
      timer_ += param.deltaTime;
      if (next == nullptr) {
        state_ = kLoadError;
      } else if (next->GetPictureState() > EventGraphics::kLoading) {
        state_ = 5;
      }
      break;
    case 5:
      timer_ += param.deltaTime;
      if (advance_ && timer_ >= showTime_) {
        timer_ = 0.0f;
        if (next != nullptr) next->StartFade(true, fadeTime_);
        if (current != nullptr) current->StartFade(false, fadeTime_);
        state_ = 6;
      }
      break;
    case 6:
      if (current == nullptr) {
        current_ = next_;
        next_ = PictureRef();
        advance_ = loop_ || index_ != 0;
        state_ = advance_ ? 3 : 5;
      }
      break;
    case kEnding:
      if (current != nullptr) current->StartFade(false, fadeTime_);
      if (next != nullptr) next->StartFade(false, 0.0f);
      state_ = 8;
      break;
    case 8:
      if (current == nullptr && next == nullptr) End();
      break;
    case kLoadError:
      native::Log("[SlideShowGraphics] テクスチャの読み込みでエラーが発生しました。\n");
      End();
      break;
    default:
      break;
  }
}

}  // namespace TMap
