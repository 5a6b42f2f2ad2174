#include "common/source/module/tmap/effect/unitmarkers.h"

#include <string>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/effect/piripirieffect.h"

namespace TMap {

namespace {

std::string g_markerName;
std::string g_sparkName;

// A map effect player owned by its unit (never in the root's list): the
// unit updates and draws it, and it does not follow the unit by itself.
class UnitStatusMarker final : public UnitEffect {
 public:
  UnitStatusMarker(const std::string& name, const CellPos& cell)
      : player_(name, cell.x, cell.y, 0) {
    player_.flags = static_cast<uint8_t>(player_.flags & ~EffectPlayer::kFlagFollowUnit);
  }
  ~UnitStatusMarker() override { player_.Stop(); }
  void Update(const TaskParam& param) override {
    // A marker that failed or ended stays as it is: the unit drops it
    // when the state goes.
    if (player_.state != EffectPlayer::kStateFinished &&
        player_.state != EffectPlayer::kStateFailed) {
      player_.Update(param);
    }
  }
  void Draw(int32_t key) override {
    player_.priorityOverride = key;
    player_.drawPriority = key;
    player_.Draw(TaskParam{});
  }
  void SetPosition(const dav::math::Vector3& position) override { player_.SetPosition(position); }
  void SetOn(bool on) override {
    player_.flags = on ? static_cast<uint8_t>(player_.flags | EffectPlayer::kFlagVisible)
                       : static_cast<uint8_t>(player_.flags & ~EffectPlayer::kFlagVisible);
  }
  void Stop(float fade) override {
    (void)fade;
    player_.Stop();
  }
  bool IsReady() const override { return player_.IsPlaying(); }

 private:
  EffectPlayer player_;
};

}  // namespace

std::unique_ptr<UnitEffect> MakeMapUnitEffect(UnitEffect::Kind kind, uint32_t effectNumber,
                                              Unit* unit) {
  if (unit == nullptr) return nullptr;
  if (kind == UnitEffect::kSpark) {
    if (g_sparkName.empty()) return nullptr;
    return std::make_unique<PiriPiriEffect>(unit, g_sparkName);
  }
  if (kind != UnitEffect::kStatusMarker || effectNumber != UnitEffect::kStatusMarkerEffect ||
      g_markerName.empty()) {
    return nullptr;
  }
  return std::make_unique<UnitStatusMarker>(g_markerName, unit->cell);
}

void InstallUnitEffects(const EffectList& effects) {
  g_markerName = effects.GetEffectName(UnitEffect::kStatusMarkerEffect);
  g_sparkName = effects.GetEffectName(PiriPiriEffect::kEffectNumber);
  SetUnitEffectFactory(&MakeMapUnitEffect);
}

}  // namespace TMap
