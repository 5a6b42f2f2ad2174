#include "common/source/module/tmap/script/warninghp.h"

#include <algorithm>
#include <cmath>

#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/texteffector.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/system/script/luastate.h"
#include "common/source/system/sound/sound.h"
#include "engine/drawer/drawer3d.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace TMap {

namespace {
constexpr int kWarningBlendPremultiplied = 1;
}  // namespace

WarningHp::WarningHp(const Unit* unit) : ScriptProcedure(kNoType, false) {
  if (unit != nullptr) {
    const float grid = GetMapConstants().gridSize;
    position_[0] = static_cast<float>(unit->cell.x) * grid;
    position_[2] = static_cast<float>(unit->cell.y) * grid;
  }
}

WarningHp::~WarningHp() = default;

void WarningHp::Configure() {
  const ResourceManager* manager = FindResourceManager(GetRoot());
  uint32_t size = 0;
  const uint8_t* script = manager != nullptr ? manager->GetCommonLuaData(kScript, &size) : nullptr;
  if (script == nullptr) {
    native::Log("[TMap::WarningHp] %s がありません。\n", kScript);
    step_ = kSoundStep;
    return;
  }
  LuaState lua;
  lua_State* L = lua.Open(true);
  // A script that fails (refused, erroneous, past its budget) gives no text.
  if (L != nullptr && lua.DoBuffer(script, size, kScript) == LUA_OK) {
    effector_ = std::make_unique<TextEffector>();
    effector_->ReadSettings(L);
  }
  step_ = kRender;
}

void WarningHp::Update(const TaskParam& param) {
  switch (step_) {
    case kConfigure:
      Configure();
      break;
    case kRender:
      if (effector_ != nullptr && effector_->HasText()) {
        effector_->Render(nullptr);
        if (effector_->GetTextTexture() != nullptr) {
          sprite_ = std::make_unique<dav::Sprite3d>();
          sprite_->textureBinding.minFilter = 1;
          sprite_->textureBinding.magFilter = 1;
          sprite_->SetTexture(effector_->GetTextTexture().get());
          sprite_->renderObject.priority = kPriority;
          sprite_->SetBlendMode(kWarningBlendPremultiplied);
        }
      }
      step_ = kSoundStep;
      break;
    case kSoundStep:
      Sound::Specific::GetSe().Play(kSound, nullptr);
      step_ = kPulse;
      break;
    default:
      timer_ += param.deltaTime;
      if (timer_ > kPulseSeconds) {
        ++pulses_;
        timer_ -= kPulseSeconds;
        if (pulses_ >= kPulseCount) {
          End();
          return;
        }
      }
      // A long frame leaves the timer past the pulse; the opacity never
      // drops below none.
      alpha_ = std::clamp(1.0f - std::fabs(2.0f * timer_ - 0.5f), 0.0f, 1.0f);
      break;
  }
}

void WarningHp::Draw(const TaskParam& param) {
  (void)param;
  if (step_ != kPulse || sprite_ == nullptr) return;
  dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  if (layer == nullptr || layer->scene == nullptr) return;
  // The text's pixels (and so its size) arrive with the draw after its
  // render; the sprite takes them and its place beside the cell then.
  const dav::DeviceTexture* device = effector_->GetTextTexture()->Get();
  const float w = device != nullptr ? static_cast<float>(device->GetWidth()) : 0.0f;
  const float h = device != nullptr ? static_cast<float>(device->GetHeight()) : 0.0f;
  if (sprite_->size.x != w || sprite_->size.y != h) {
    sprite_->SetTexture(effector_->GetTextTexture().get());
    sprite_->MarkDirty();
  }
  sprite_->SetPosition(position_[0] - 0.2f * w, position_[1], position_[2] + 0.5f * h);
  sprite_->SetColor(alpha_, alpha_, alpha_, alpha_);
  layer->Draw(sprite_.get());
}

}  // namespace TMap
