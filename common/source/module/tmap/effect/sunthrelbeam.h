#pragma once
// An energy transfer shown on the map: a sending effect on the sender
// (effect 10054), a beam that grows across the map from the sender to the
// receiver in 2 s while the camera travels along, then the receiving
// effect (10055) on the receiver for 1 s. When the two stand on different
// maps of the stage no beam is drawn: the stage switches to the sender's
// map for the sending effect, then to the receiver's for the receiving one.
//
// The beam is the common texture "sunthrel_beam" of the map, laid flat from
// the sender's piece point towards the receiver's. Without that texture,
// with a unit missing or off the map (a negative cell), or without a stage,
// the task ends at once and shows nothing. An effect player that dies early
// ends the transfer. Input enabled (no type id): it holds the focus, so the
// player's input waits. Main thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace dav {
class Sprite3d;
class Texture;
}  // namespace dav

namespace TMap {

class EffectPlayer;
class Stage;
class Unit;

class SunthrelBeam final : public Task {
 public:
  static constexpr uint32_t kSendEffect = 10054;
  static constexpr uint32_t kReceiveEffect = 10055;
  static constexpr const char* kBeamTexture = "sunthrel_beam";
  static constexpr int32_t kDrawPriority = 150200;
  // Seconds: the beam's growth (growth runs to this value), each effect's
  // hold, and the camera's moves on one map and between maps.
  static constexpr float kGrowSeconds = 2.0f;
  static constexpr float kHoldSeconds = 1.0f;
  static constexpr float kCameraSeconds = 2.0f;
  static constexpr float kSwitchCameraSeconds = 0.5f;
  // The beam's width in world units, and where it is held across it.
  static constexpr float kBeamWidth = 64.0f;
  static constexpr float kBeamAnchor = 32.0f;

  enum Step : uint8_t {
    kWaitEffects = 0,
    kGrow = 1,
    kReceive = 2,
    kSendOtherMap = 3,
    kReceiveOtherMap = 4,
    kSwitchToSender = 5,
    kSwitchToReceiver = 6,
    kFinish = 100,
  };

  SunthrelBeam(Unit* sender, Unit* receiver);
  ~SunthrelBeam() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  uint8_t GetStep() const { return step_; }
  bool IsSameMap() const { return sameMap_; }
  float GetGrowth() const { return growth_; }
  float GetLength() const { return length_; }
  // The beam's drawn length now (0 before it grows, `length` at the end).
  float GetDrawnLength() const;
  const dav::math::Vector3& GetBeamStart() const { return beamStart_; }
  // The effect players while they live (root tasks, not owned).
  EffectPlayer* GetSendEffect() const;
  EffectPlayer* GetReceiveEffect() const;

 private:
  // The unit's piece point: its cell centre lifted for its terrain layer.
  static dav::math::Vector3 PiecePoint(const Unit& unit);
  EffectPlayer* MakeEffect(uint32_t number, const Unit& unit, bool visible);
  bool IsMapSwitchDone(const Unit* unit) const;
  static void Show(EffectPlayer* effect);

  uint8_t step_ = kWaitEffects;
  Unit* sender_;
  Unit* receiver_;
  dav::Texture* beamTexture_ = nullptr;
  bool sameMap_ = false;
  dav::math::Vector3 beamStart_;
  dav::math::Quaternion beamRotation_;
  float length_ = 0.0f;
  float growth_ = 0.0f;
  float timer_ = 0.0f;
  EffectPlayer* sendEffect_ = nullptr;
  EffectPlayer* receiveEffect_ = nullptr;
  Stage* stage_ = nullptr;
  std::unique_ptr<dav::Sprite3d> sprite_;
};

}  // namespace TMap
