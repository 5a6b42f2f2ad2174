#pragma once
// The tasks that move a unit on the map. Whoever commands a move adds one
// to the map's registry (after every other task) and listens for its end.
// The unit stays on its start cell while its piece's cell offset glides
// to the destination; only when the animation is over is the unit put on
// the destination cell (or the nearest cell it may enter), its offset
// cleared, and the task ended. Main thread only.
//
// The map-animation option (option byte 12: 0 normal, 1 fast, 2 off, 3
// off outside the player's phase and fast in it) shortens or skips the
// animation.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace TMap {

class Unit;
class UnitMoveCalculation;

// Option byte 12 of the persisted options as the movement tasks read it
// (0 when the options are not installed).
uint8_t GetMapAnimationOption();
// The map camera's zoom to `scale` in the root's zoom steps (a running
// zoom is replaced); nothing without a camera or at that zoom already.
void ZoomMapCamera(float scale);
// The scale of camera view `view` (0 command, 1 move, 2 attack, 3
// standard) under the camera's option (the default option without a
// camera); 0 when the map's constants give that view no scale.
float GetMapCameraViewScale(int view);
// The same to the scale of camera view `view` (0 command, 1 move, 2
// attack, 3 standard) under the camera's option; nothing when the map's
// constants give that view no scale.
void ZoomMapCameraToView(int view);

// Adds the map effect of the effect list's `number` on `cell` (its
// centre), not following a unit; the empty handle (with one diagnostic
// line) when the running map's effect list does not name it.
EffectHandle PlayMapEffectAt(uint32_t number, CellPos cell);
// The same, held paused until its creator lets it play
// (ReleasePausedEffect).
EffectHandle PlayPausedMapEffectAt(uint32_t number, CellPos cell);
// Lets an effect made by PlayPausedMapEffectAt play, whether or not its
// package has loaded yet.
void ReleasePausedEffect(const EffectHandle& effect);

class MoveUnit : public Task {
 public:
  // Seconds one cell of a path takes at speed 1.
  static constexpr float kCellSeconds = 0.075f;

  MoveUnit(Unit* unit, bool animate, bool option);
  ~MoveUnit() override = default;

  // The camera to the standard zoom; the moving piece variant; the unit
  // raised above the others without its spark while it moves.
  void Initialize(const TaskParam& param) override;
  // Waits for the unit's piece, animates, then places the unit and ends.
  void Update(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;

  virtual CellPos GetDestination() const = 0;
  Unit* GetUnit() const { return unit_; }
  bool IsAnimated() const { return animate_; }

 protected:
  // One frame of the animation; true once the piece has reached the
  // destination.
  virtual bool StepMove() = 0;
  // True when the task may end after arriving.
  virtual bool OnArrive() { return true; }
  // The unit's and its rider's piece offset.
  void SetOffset(float x, float z);

  Unit* unit_;
  Unit* rider_;
  Unit* mount_;
  bool animate_;
  bool option_;
  bool settle_ = false;
  int32_t step_ = 0;

 private:
  void PlaceOnDestination();
};

// Follows a path of cells one step at a time (each step a timing on one
// axis), turning the piece to each step's direction; where the path
// enters or leaves water the unit changes its layer as its piece crosses
// the half-cell boundary.
class NormalMoveUnit final : public MoveUnit, public TimingListener {
 public:
  static constexpr uint16_t kTypeId = 67;
  // The splash played where the path enters or leaves the water.
  static constexpr uint32_t kCrossingEffect = 10024;

  struct Crossing {
    float distance = 0.0f;  // from the path's start, world units
    uint8_t layer = 5;
    CellPos cell;
    EffectHandle effect;  // the splash, paused until the piece gets there
    bool passed = false;
  };

  // `path`: the destination first and the unit's cell last (as
  // UnitMoveCalculation::BuildPath gives it); crossings precomputed.
  NormalMoveUnit(Unit* unit, std::vector<CellPos> path, std::vector<Crossing> crossings,
                 float speed, bool animate, bool option);
  // From a done move calculation: speed 1, animated, turning, the layer
  // crossings found along the path.
  NormalMoveUnit(Unit* unit, std::vector<CellPos> path, const UnitMoveCalculation* calculation);

  // The base's, then each crossing's splash is prepared (paused) on its
  // cell.
  void Initialize(const TaskParam& param) override;
  CellPos GetDestination() const override;
  void OnTiming(TimingParameter* timing) override;
  // Splashes the piece never reached end with the move.
  void Terminate(const TaskParam& param) override;

  const std::vector<Crossing>& GetCrossings() const { return crossings_; }
  float GetSpeed() const { return speed_; }
  bool IsSkipped() const { return skip_; }
  // Whether the piece turns to each step's direction (the first
  // constructor turns it only when animated).
  void SetTurning(bool turn) { turn_ = turn; }
  bool IsTurning() const { return turn_; }

  // The crossings of `path` into or out of layer 4 by the calculation's
  // cell layers, in path order.
  static std::vector<Crossing> FindLayerCrossings(const Unit* unit,
                                                  const std::vector<CellPos>& path,
                                                  const UnitMoveCalculation& calculation);

 protected:
  bool StepMove() override;
  bool OnArrive() override;

 private:
  void ApplyOption();

  std::vector<CellPos> path_;
  CellPos destination_;
  float axisTarget_ = 0.0f;
  float speed_ = 1.0f;
  bool skip_ = false;
  bool turn_ = false;
  std::vector<Crossing> crossings_;
};

// Glides in one straight line to a cell; the first constructor fades
// every other unit out before the glide and back in after it.
class StraightMoveUnit final : public MoveUnit, public TimingListener {
 public:
  static constexpr uint16_t kTypeId = 106;
  static constexpr uint8_t kFlagStarted = 0x01;
  static constexpr uint8_t kFlagFadeOthers = 0x02;
  static constexpr uint8_t kFlagSkip = 0x04;
  static constexpr uint8_t kFlagTurn = 0x08;
  static constexpr float kFadeSeconds = 0.2f;

  StraightMoveUnit(Unit* unit, CellPos destination);
  StraightMoveUnit(Unit* unit, CellPos destination, float speed, bool animate, bool option);

  CellPos GetDestination() const override { return destination_; }
  void OnTiming(TimingParameter* timing) override;
  void Terminate(const TaskParam& param) override;
  uint8_t GetMoveFlags() const { return flags_; }

 protected:
  bool StepMove() override;

 private:
  void ApplyOption();
  void Turn();
  void SetOthersAlpha(float alpha);

  CellPos destination_;
  float speed_ = 1.0f;
  uint8_t flags_ = 0;
};

// Vanishes with an effect and shows up again at the destination with
// another: the source effect plays and the unit hides, a short pause, the
// destination effect plays and the unit stands there, facing the way it
// went. With the map animations off (option 2) it moves at once without
// effects. Each effect is added when it is due.
class WarpMoveUnit final : public MoveUnit, public TimingListener {
 public:
  static constexpr uint32_t kWarpEffect = 70003;
  static constexpr float kPauseSeconds = 0.2f;
  // The pause with the animations sped up or off.
  static constexpr float kShortPauseSeconds = 0.1f;
  enum WarpStep : int32_t { kVanish = 0, kAppear = 1, kPause = 2, kWaitEffect = 3 };

  WarpMoveUnit(Unit* unit, CellPos destination);

  void Initialize(const TaskParam& param) override;
  CellPos GetDestination() const override { return destination_; }
  void OnTiming(TimingParameter* timing) override { (void)timing; }
  int32_t GetWarpStep() const { return warpStep_; }
  uint8_t GetWarpDirection() const { return direction_; }

 protected:
  bool StepMove() override;

 private:
  CellPos destination_;
  uint8_t direction_ = 0;
  float offset_[2] = {0.0f, 0.0f};
  int32_t warpStep_ = kVanish;
  EffectHandle targetEffect_;
};

}  // namespace TMap
