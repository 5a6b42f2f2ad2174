#pragma once
// A unit's piece on the map: TMap::KomaPlayer plays one piece package, a
// zip of extension-less images (one per facing, a warship's shadows after
// them), at most one ".exs" animation with one animation per facing, and
// an optional "config.luac" with the piece's sounds and per-facing
// adjustments (TMap::PieceConfig). It draws the piece into the first
// default 3-D layer, flat on the map, with its shadow and the unit's
// tension marks, plays the layer sound and the animation's sound cues,
// and loads the small effect packages ("@vernier01", hover dust...) the
// animation names for the map's type and the piece's layer.
//
// A unit owns up to three players (main, variant, second piece) and drives
// them from its own Update and Draw; previews build one without a unit.
// A player never deletes itself: it ends (play state 20 when a one-shot
// animation is over, 100 when an effect package failed) and its owner
// reads that. TMap::RotationKoma (the turning show) and
// TMap::NonTargetAbilityKoma (after-images) are map tasks a player adds to
// the root and follows by type id. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "engine/math/vector.h"

namespace Zip {
class Handle;
}
namespace dav {
class Sprite3d;
class Texture;
}  // namespace dav

namespace TMap {

class Unit;
class KomaInstance;
struct PieceConfig;

// Adjustments of one facing.
struct KomaPose {
  dav::math::Vector3 adjustPosition{0.0f, 0.0f, 0.0f};
  dav::math::Vector3 adjustScale{1.0f, 1.0f, 1.0f};
  float adjustRotation = 0.0f;  // degrees
  dav::math::Vector3 shadowAdjustPosition{0.0f, 0.0f, 0.0f};
  dav::math::Vector3 shadowAdjustScale{1.0f, 1.0f, 1.0f};
  float shadowAdjustRotation = 0.0f;  // degrees
  float shadowAlpha = 0.5f;           // 0..1
};

// Facing 0..3 (up, right, down, left) to the image or animation index of
// a piece package: 0, 3, 1, 2.
int KomaFacingIndex(uint8_t facing);
// The effect packages a piece on `layer` loads among the references of its
// animation, in reference order: a reference that names no optional part
// always, an optional part only when it is enabled (under water: parts 0,
// 1, 6 and 7; else the map type's part flag), "@hover_ground01" on the
// surface layer as "@hover_water01", and with a piece kind 0..4 every
// enabled part as that colour's "@vernier_vx_*" instead. `typeFlags` is the
// map type's flag word (0 without one).
std::vector<std::string> SelectPieceParts(const std::vector<std::string>& references, uint8_t layer,
                                          uint16_t typeFlags, uint8_t pieceKind);

class KomaPlayer : public Task {
 public:
  // `playerFlags`.
  static constexpr uint8_t kFlagMotion = 1u << 0;
  static constexpr uint8_t kFlagDimmed = 1u << 1;
  static constexpr uint8_t kFlagHighMark = 1u << 2;
  static constexpr uint8_t kFlagTopMark = 1u << 3;
  static constexpr uint8_t kFlagVisibleUseMapWeapon = 1u << 4;
  static constexpr uint8_t kFlagLayerSoundDone = 1u << 5;
  static constexpr uint8_t kFlagStopCuesOnDestroy = 1u << 6;
  static constexpr uint8_t kFlagShadow = 1u << 7;
  // `poseFlags`.
  static constexpr uint8_t kPoseNotWarship = 1u << 0;
  static constexpr uint8_t kPoseTurning = 1u << 1;
  static constexpr uint8_t kPoseAfterImage = 1u << 2;
  // Play states.
  static constexpr uint8_t kPlayRequestParts = 0;
  static constexpr uint8_t kPlayWaitParts = 1;
  static constexpr uint8_t kPlaying = 10;
  static constexpr uint8_t kPlayEnded = 20;
  static constexpr uint8_t kPlayFailed = 100;
  static constexpr uint8_t kLayerNone = 5;

  using TextureList = std::vector<TexturePackageLoader::NamedTexture>;

  // A piece player over a piece package (`zip` and its `textures`, both
  // owned by the caller's loader, which must outlive the player). `unit`
  // may be null (a preview). Facing 0..3, layer 0..4 or 5.
  KomaPlayer(Zip::Handle* zip, const TextureList* textures, bool loop, Unit* unit, uint8_t facing,
             uint8_t layer, bool withoutParts, bool playLayerSound);
  // A motion player: plays motion `motion` (the unit's variant - 9) of the
  // package's animation with its loop ranges and per-motion adjustments.
  KomaPlayer(Zip::Handle* zip, const TextureList* textures, bool loop, Unit* unit, int32_t motion);
  ~KomaPlayer() override;

  // ---- Task ----
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // Stops the animation and its cue sounds; play state 20.
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // Turns the piece (facing 4 and, for a motion player, motions below 7
  // are ignored).
  void SetDirection(uint8_t facing);
  // The piece's place: `position` plus the facing's adjustment.
  void SetPosition(const dav::math::Vector3& position);
  // World position of the cell's centre, then SetPosition.
  void SetCellPosition(int16_t x, int16_t y);
  // The turning show from facing `from` to `to` (`flag` chooses the way
  // of a half turn); nothing without a unit or when they are the same.
  void StartTurn(uint8_t from, uint8_t to, bool flag);
  // The after-image show; nothing without a unit.
  void StartNonTargetAbilityEffect();
  // Playing and not ended.
  bool IsPlaying() const;

  void SetColor(float r, float g, float b, float a);
  void SetDrawPriority(int32_t priority) { drawPriority_ = priority; }
  int32_t GetDrawPriority() const { return drawPriority_; }
  const float* GetColor() const { return color_; }
  const dav::math::Vector3& GetPosition() const { return position_; }
  uint8_t GetPlayState() const { return playState_; }
  uint8_t GetDirection() const { return direction; }
  const KomaPose& GetPose(uint8_t facing) const { return poses[facing & 3]; }
  bool HasAnimation() const { return hasAnimation; }
  // The effect packages the player loads (or loaded).
  const std::vector<std::string>& GetPartNames() const { return partNames_; }
  const std::vector<std::string>& GetLayerSounds() const { return layerSounds; }
  const std::vector<std::pair<float, float>>& GetLoopPoints() const { return loopPoints; }
  // The still image (null with an animation) and the shadow (null without).
  const dav::Sprite3d* GetStillSprite() const { return stillSprite_.get(); }
  const dav::Sprite3d* GetShadowSprite() const { return shadowSprite_.get(); }
  // The animation's current index (-1 without animation).
  int GetAnimationIndex() const;
  // The image the still sprite shows (null with an animation).
  const dav::Texture* GetStillTexture() const;
  // Sprites handed to the layer by the last Draw (piece, marks, shadow).
  int GetLastDrawCount() const { return lastDrawCount_; }

  // Set by the unit (and read by the tests).
  uint8_t playerFlags = 0;
  uint8_t poseFlags = 0;
  float markTimer = 0.0f;

  // Read by the show tasks.
  Unit* GetUnit() const { return unit; }
  KomaInstance* GetInstance() const { return instance_.get(); }
  const dav::Texture* GetImage(int index) const;

 private:
  struct SoundCue {
    float time = 0.0f;
    std::string name;
    bool loop = false;
    bool played = false;
    int channel = -1;
  };

  void InitPose(uint8_t facing);
  // Applies the configuration (piece-player or motion-player keys).
  void ApplyConfig(const PieceConfig& config, bool motionPlayer);
  void PlayLayerSound(uint8_t layerIndex);
  void PlayDueCues();
  void StopCueSounds();
  void PlaceShadow(float turn);
  // The tension marks: copies of the piece as it is drawn (turned by
  // `turn` degrees while it turns).
  void DrawMarks(const float* colour, int32_t priority, float turn);
  // Draws the still sprite or the animation once with the given colour,
  // blend mode, priority and secondary order at the current position plus
  // `offset`.
  void DrawBody(const float* colour, int blend, int32_t priority, int32_t secondary,
                const dav::math::Vector3& offset, float turn, bool refresh);
  void MarkUnitVariantDone();
  bool EventSkipRunning() const;

  uint8_t layer = kLayerNone;
  Unit* unit = nullptr;
  uint8_t direction = 0;
  int32_t motion = -1;
  std::vector<std::string> layerSounds;
  std::vector<std::pair<float, float>> loopPoints;
  bool hasAnimation = false;
  const TextureList* textures = nullptr;
  std::array<KomaPose, 4> poses{};
  // The outline ring of the top mark.
  std::array<dav::math::Vector3, 8> ring_{};

  Zip::Handle* zip_ = nullptr;
  std::unique_ptr<KomaInstance> instance_;
  std::unique_ptr<dav::Sprite3d> stillSprite_;
  std::unique_ptr<dav::Sprite3d> shadowSprite_;
  std::vector<std::string> partNames_;
  std::vector<std::shared_ptr<EffectLoader>> parts_;
  std::vector<SoundCue> cues_;
  uint8_t playState_ = kPlaying;
  float color_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int32_t drawPriority_ = 0;
  dav::math::Vector3 position_{0.0f, 0.0f, 0.0f};
  int lastDrawCount_ = 0;
};

// The turning show of a piece (task type 82): the piece turns away and
// fades out for kHalf seconds, the unit takes its new facing, and the
// piece turns back from -amplitude to 0 while fading in for as long.
class RotationKoma final : public Task {
 public:
  static constexpr float kHalf = 0.4f;

  RotationKoma(Unit* unit, uint8_t targetDirection, float amplitude);
  // Ends at once without a unit.
  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;

  float GetAngle() const { return angle_; }
  float GetFactor() const { return factor_; }
  float GetAmplitude() const { return amplitude_; }
  uint8_t GetState() const { return state_; }
  // The unit is going: the show ends without turning it.
  void Forget(const Unit* unit);

 private:
  uint8_t state_ = 0;
  Unit* unit_;
  uint8_t targetDirection_;
  float time_ = 0.0f;
  float amplitude_;
  float angle_ = 0.0f;
  float factor_ = 1.0f;
};

// After-images of a piece whose unit uses an ability without a target
// (task type 68): five copies spread to the diagonals while fading out,
// nothing for a sixth of a second, then one copy fades in at the centre.
class NonTargetAbilityKoma final : public Task {
 public:
  static constexpr float kSpreadSeconds = 0.8333333f;
  static constexpr float kGapSeconds = 0.16666667f;
  static constexpr float kReturnSeconds = 0.33333334f;

  // Over a still image (`image` not null) or over the player's animation.
  NonTargetAbilityKoma(KomaPlayer* player, const dav::Texture* image,
                       const dav::math::Vector3& position, const dav::math::Vector3& scale,
                       float yawRadians, int32_t priority);
  ~NonTargetAbilityKoma() override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  uint8_t GetState() const { return state_; }
  float GetAlpha() const { return alpha_; }
  // The player is going: an animation show draws nothing more.
  void Forget(const KomaPlayer* player);
  float GetSpread() const { return spreadX_; }
  int GetCopies() const { return copies_; }

 private:
  uint8_t state_ = 0;
  float timer_ = 0.0f;
  float alpha_ = 1.0f;
  float spreadX_ = 0.0f;
  float spreadZ_ = 0.0f;
  KomaPlayer* player_;
  const dav::Texture* image_;
  std::unique_ptr<dav::Sprite3d> sprite_;
  dav::math::Vector3 basePosition_;
  dav::math::Vector3 scale_;
  float yaw_;
  int copies_ = 1;
  int32_t priority_;
};

}  // namespace TMap
