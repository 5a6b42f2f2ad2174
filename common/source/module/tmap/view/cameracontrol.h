#pragma once
// The tactical map's one camera: the perspective camera of the default
// 3-D layer, looking down on the ground plane (y = 0) with a fixed tilt of
// 15 degrees towards -z and a narrow field of view. CameraControl owns its
// placement while the map runs: the position (kept inside a rectangle
// that holds the view over the map), the height limits and the height the
// options choose, the zoom factor, the tilt, the frame's shake offset and
// two timed animations (a move and a zoom) on the map's timing manager.
//
// World axes: x right on screen, z towards the viewer (down the screen),
// y up. A camera at height h that centres the ground point (px, 0, pz)
// stands at (px, h, pz + h tan 15deg).
//
// The map's root creates the control, installs it (GetCameraControl), and
// deletes it when the map ends; everything else reaches it through
// GetCameraControl and tolerates null. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace dav {
class Camera;
}

namespace TMap {

class Map;

// Minimum x, minimum z, maximum x, maximum z of a piece of ground.
struct GroundRect {
  float minX = 0.0f;
  float minZ = 0.0f;
  float maxX = 0.0f;
  float maxZ = 0.0f;
  friend bool operator==(const GroundRect&, const GroundRect&) = default;
};

class CameraControl final : public TimingListener {
 public:
  static constexpr float kTiltDegrees = 15.0f;
  static constexpr float kFieldOfViewDegrees = 15.0f;  // vertical, at zoom 1
  static constexpr float kTanTilt = 0.26794919f;       // tan 15deg
  static constexpr float kMinHeight = 1600.0f;
  static constexpr float kMaxHeight = 5000.0f;
  static constexpr float kFarDistance = 20000.0f;
  // Cells of ground the clamping allows beyond the map's outermost cells.
  static constexpr int32_t kClampMarginCells = 7;
  // The weapon-selection window's widening, in cells.
  static constexpr float kWeaponWindowMarginCells = 7.25f;
  // Timing ids of the control on the map's timing manager.
  static constexpr int32_t kTimingZoom = 0;
  static constexpr int32_t kTimingMove = 1;
  // The options' camera byte: bits 0..6 a height percentage, bit 7 the
  // automatic zoom, which uses kAutoZoomPercent instead.
  static constexpr uint8_t kOptionAutoZoom = 0x80;
  static constexpr int32_t kAutoZoomPercent = 35;
  // The byte used until an option reader is installed: the options'
  // default (automatic zoom on).
  static constexpr uint8_t kDefaultCameraOption = 0x80 | 35;
  using OptionReader = uint8_t (*)();

  // Stores the camera (may be null: every operation then only keeps its
  // own fields), sets its vertical field of view to 15 degrees.
  explicit CameraControl(dav::Camera* camera);
  // Stops the control's two timings on the map's timing manager and puts
  // the camera's position, turn, field of view and far distance back as
  // the control found them: the default 3-D camera serves every scene,
  // and the next one may only place it.
  ~CameraControl() override;
  CameraControl(const CameraControl&) = delete;
  CameraControl& operator=(const CameraControl&) = delete;

  // Places the camera. While the stage script runs a hook or an event
  // skip runs, the clamp flag is replaced: clamping only while a
  // map-weapon battle exists. Clamping keeps x within the clamp rectangle
  // (its right edge widened by the extra margin) and z within it; y is
  // never clamped. GetStoredPosition is the result, without shake.
  void MoveTo(const dav::math::Vector3& position, bool clamp);
  void MoveTo(float x, float y, float z, bool clamp) { MoveTo({x, y, z}, clamp); }
  // The camera's live position (this frame's shake included); the stored
  // position without a camera.
  dav::math::Vector3 GetPosition() const;
  const dav::math::Vector3& GetStoredPosition() const { return position_; }
  // The factor of the last finished zoom (1 at first): a running zoom
  // still answers the factor it started from.
  float GetZoom() const { return zoom_; }

  // Raises (positive) or lowers the camera within 1600..5000, keeping the
  // looked-at ground point; clamped, then the clamp rectangle recomputed
  // for the stage's current map.
  void ChangeHeight(float delta);
  // The height the options choose: 1600 + 3400 x percentage / 100.
  void ApplyConfigZoom();
  // The event view: the height of the map constant CameraPositionY,
  // unclamped; off goes back to the options' height. Nothing when already
  // in that view.
  void SetEventView(bool on);
  bool IsEventView() const { return eventView_; }
  // Recomputes the clamp rectangle so that the view stays within the
  // map's bounds and a margin of 7 cells; nothing without a map. The
  // camera itself does not move.
  void ClampToMap(const Map* map);
  const GroundRect& GetClampRect() const { return clampRect_; }
  void SetExtraRightMargin(float margin) { extraRightMargin_ = margin; }
  float GetExtraRightMargin() const { return extraRightMargin_; }

  // The ground under the screen's top-left and bottom-right corners, as
  // the default 3-D layer's camera sees it.
  GroundRect GetViewGroundRect() const;
  // Whether the cell (moved by the offset) lies strictly within the view
  // grown by margin + 2 cells on every side.
  bool IsCellInView(CellPos cell, int32_t marginCells, float offsetX, float offsetZ) const;

  // Timed animations (linear). A move replaces a running move and starts
  // from where the camera is; a zoom is refused while another zoom's
  // timing is registered. A duration that is not above 0 is refused.
  void StartMove(const dav::math::Vector3& target, float duration);
  void StartZoom(float targetZoom, float duration);
  bool IsMoveFinished() const;
  bool IsZoomFinished() const;
  // The eased progress 0..1 of the running move; 0 without one.
  float GetMoveProgress() const;

  // The camera's field of view (vertical, radians); resets the zoom to 1.
  void SetFieldOfView(float radians);
  // Turns the camera about the x axis to the tilt (degrees).
  void SetTilt(float degrees);
  float GetTilt() const { return tilt_; }
  // The rotation about x by the tilt; sprites that face the camera use it.
  const dav::math::Quaternion& GetTiltRotation() const { return tiltRotation_; }
  // Start of a fresh map: the camera looks straight down (screen up
  // towards -z) and sees as far as kFarDistance. SetTilt then turns it.
  void LookStraightDown();

  // This frame's shake: the camera at the stored position plus the
  // offset, unclamped; the stored position stays.
  void ApplyShakeOffset(float offsetX, float offsetZ);
  // The offset the shake procedure wants; the root applies it each frame.
  void SetShakeOffset(float offsetX, float offsetZ) { shakeOffset_ = {offsetX, offsetZ}; }
  const dav::math::Vector2& GetShakeOffset() const { return shakeOffset_; }

  // Where the options' camera byte comes from (null: the default byte).
  void SetOptionReader(OptionReader reader) { optionReader_ = reader; }
  uint8_t ReadCameraOption() const;

  dav::Camera* GetCamera() const { return camera_; }
  float GetFocalFactor() const { return focalFactor_; }

  void OnTiming(TimingParameter* timing) override;

 private:
  // Moves to height h keeping the looked-at ground point.
  void MoveToHeight(float height, bool clamp);
  // The stage's current map (null without one).
  static const Map* CurrentMap();
  void SetCameraFieldOfView(float radians);

  dav::Camera* camera_ = nullptr;
  // The camera as the control found it.
  dav::math::Vector3 foundPosition_;
  dav::math::Quaternion foundOrientation_;
  float foundFieldOfView_ = 0.0f;
  float foundFarPlane_ = 0.0f;
  float focalFactor_ = 0.0f;
  float zoom_ = 1.0f;
  float tilt_ = 0.0f;
  bool eventView_ = false;
  dav::math::Vector3 position_;
  dav::math::Quaternion tiltRotation_;
  GroundRect clampRect_;
  float extraRightMargin_ = 0.0f;
  dav::math::Vector2 shakeOffset_;
  OptionReader optionReader_ = nullptr;
};

// The map's camera control; null outside the map.
CameraControl* GetCameraControl();
void SetCameraControl(CameraControl* control);
// The move progress of the map's camera control; 0 without one.
float GetCameraMoveProgress();

// Brings the ground point (x, z) to the middle of the view at the current
// height: at once (a clamped MoveTo) or by a 0.1-second camera move
// action. With `placeCursor` the current map's cursor goes to the cell
// holding the point. Nothing without a camera control.
void FocusCameraOnPoint(float x, float z, bool placeCursor, bool immediate);
// The same for the centre of a cell.
void FocusCameraOnCell(CellPos cell, bool placeCursor, bool immediate);

// A camera move (type 9) or zoom (type 10) that ends once the camera's
// timing is over. It holds the input focus while it runs, so the
// player's input states wait.
class CameraAction final : public Task {
 public:
  enum Mode : uint8_t { kMove = 0, kZoom = 1 };
  static constexpr uint16_t kTypeMove = 9;
  static constexpr uint16_t kTypeZoom = TaskType::kCameraZoom;
  // The seconds of the focus moves and of the root's zoom steps.
  static constexpr float kFocusSeconds = 0.1f;
  static constexpr float kZoomStepSeconds = 0.075f;

  // Move so that the cell's centre is looked at, at the current height.
  CameraAction(CellPos cell, float duration);
  // Move to a camera position.
  CameraAction(const dav::math::Vector3& position, float duration);
  // Zoom to a factor.
  CameraAction(float zoom, float duration);

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  // A zoom changed the visible ground: the clamp rectangle is recomputed.
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  Mode GetMode() const { return mode_; }
  const dav::math::Vector3& GetTarget() const { return target_; }
  float GetTargetZoom() const { return targetZoom_; }
  float GetDuration() const { return duration_; }

 private:
  Mode mode_ = kMove;
  dav::math::Vector3 target_;
  float targetZoom_ = 1.0f;
  float duration_ = 0.0f;
};

}  // namespace TMap
