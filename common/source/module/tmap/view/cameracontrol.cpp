#include "common/source/module/tmap/view/cameracontrol.h"

#include <algorithm>
#include <cmath>

#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/mapconstants.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/camera.h"

namespace TMap {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegreesToRadians = kPi / 180.0f;
// The map-weapon battle's type: while it runs, a script hook's camera
// moves are still kept over the map.
constexpr uint16_t kMapWeaponBattleType = 55;

CameraControl* g_cameraControl = nullptr;

// (sin(a/2), 0, 0, cos(a/2)): a turn about x; exactly the identity for 0.
dav::math::Quaternion TurnAboutX(float radians) {
  if (radians == 0.0f) return dav::math::Quaternion::Identity();
  return {std::sin(radians / 2.0f), 0.0f, 0.0f, std::cos(radians / 2.0f)};
}

// Field of view that shows `factor` times larger than the control's
// focal factor allows at zoom 1.
float ZoomedFieldOfView(float factor, float focalFactor) {
  return 2.0f * std::atan(1.0f / (factor * focalFactor));
}

}  // namespace

CameraControl* GetCameraControl() { return g_cameraControl; }
void SetCameraControl(CameraControl* control) { g_cameraControl = control; }

float GetCameraMoveProgress() {
  return g_cameraControl != nullptr ? g_cameraControl->GetMoveProgress() : 0.0f;
}

CameraControl::CameraControl(dav::Camera* camera) : camera_(camera) {
  if (camera_ != nullptr) {
    foundPosition_ = camera_->position;
    foundOrientation_ = camera_->orientation;
    foundFieldOfView_ = camera_->fovY;
    foundFarPlane_ = camera_->farPlane;
  }
  SetFieldOfView(kFieldOfViewDegrees * kDegreesToRadians);
}

CameraControl::~CameraControl() {
  if (TaskRegistry* root = GetRoot()) {
    root->StopTiming(kTimingZoom, this);
    root->StopTiming(kTimingMove, this);
  }
  if (g_cameraControl == this) g_cameraControl = nullptr;
  if (camera_ != nullptr) {
    camera_->SetTransform(foundPosition_, foundOrientation_, camera_->scale);
    camera_->fovY = foundFieldOfView_;
    camera_->farPlane = foundFarPlane_;
    camera_->matricesDirty = true;
  }
}

const Map* CameraControl::CurrentMap() {
  const TaskRegistry* root = GetRoot();
  if (root == nullptr) return nullptr;
  const auto* stage = dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage));
  return stage != nullptr ? stage->GetCurrentMap() : nullptr;
}

void CameraControl::MoveTo(const dav::math::Vector3& wanted, bool clamp) {
  if (const TaskRegistry* root = GetRoot()) {
    // A script event places the camera where it wants, over the edge of
    // the map too; a map weapon's presentation keeps it over the map.
    const auto* runner =
        dynamic_cast<const EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter));
    if (runner != nullptr && runner->IsEventRunning()) {
      clamp = root->FindTask(kMapWeaponBattleType) != nullptr;
    }
  }
  dav::math::Vector3 p = wanted;
  if (clamp) {
    p.x = std::min(std::max(p.x, clampRect_.minX), clampRect_.maxX + extraRightMargin_);
    p.z = std::min(std::max(p.z, clampRect_.minZ), clampRect_.maxZ);
  }
  if (camera_ != nullptr) camera_->SetPosition(p);
  position_ = p;
}

dav::math::Vector3 CameraControl::GetPosition() const {
  return camera_ != nullptr ? camera_->position : position_;
}

void CameraControl::MoveToHeight(float height, bool clamp) {
  const dav::math::Vector3 now = GetPosition();
  const float h = std::min(std::max(height, kMinHeight), kMaxHeight);
  // The looked-at ground point stays: z follows the height change.
  MoveTo({now.x, h, now.z + (h - now.y) * kTanTilt}, clamp);
  ClampToMap(CurrentMap());
}

void CameraControl::ChangeHeight(float delta) { MoveToHeight(GetPosition().y + delta, true); }

uint8_t CameraControl::ReadCameraOption() const {
  return optionReader_ != nullptr ? optionReader_() : kDefaultCameraOption;
}

void CameraControl::ApplyConfigZoom() {
  const uint8_t option = ReadCameraOption();
  const int32_t percent = (option & kOptionAutoZoom) != 0 ? kAutoZoomPercent : (option & 0x7F);
  MoveToHeight(kMinHeight + (kMaxHeight - kMinHeight) * static_cast<float>(percent) / 100.0f, true);
}

void CameraControl::SetEventView(bool on) {
  if (eventView_ == on) return;
  eventView_ = on;
  if (on) {
    MoveToHeight(GetMapConstants().cameraPositionY, false);
  } else {
    ApplyConfigZoom();
  }
}

void CameraControl::ClampToMap(const Map* map) {
  if (map == nullptr) return;
  const float grid = GetMapConstants().gridSize;
  const auto limits = [grid](int16_t low, int16_t high, float* outLow, float* outHigh) {
    const float a = static_cast<float>(low - kClampMarginCells) * grid;
    const float b = static_cast<float>(high + kClampMarginCells + 1) * grid;
    *outLow = std::min(a, b);
    *outHigh = std::max(a, b);
  };
  float lowX = 0, highX = 0, lowZ = 0, highZ = 0;
  limits(map->GetXMin(), map->GetXMax(), &lowX, &highX);
  limits(map->GetYMin(), map->GetYMax(), &lowZ, &highZ);
  const GroundRect view = GetViewGroundRect();
  const dav::math::Vector3 now = GetPosition();
  // The camera positions that put the view's edges on the limits; a view
  // wider than the limits simply gets the pair in order.
  const float left = now.x - view.minX + lowX;
  const float right = now.x - view.maxX + highX;
  const float top = now.z - view.minZ + lowZ;
  const float bottom = now.z - view.maxZ + highZ;
  clampRect_ = {std::min(left, right), std::min(top, bottom), std::max(left, right),
                std::max(top, bottom)};
}

GroundRect CameraControl::GetViewGroundRect() const {
  dav::math::Size2 screen = dav::DrawManager::GetScreenSize();
  if (!(screen.width > 0.0f) || !(screen.height > 0.0f)) screen = {kDesignWidth, kDesignHeight};
  dav::math::Vector3 a;
  dav::math::Vector3 b;
  // A line of sight that misses the ground counts as no view.
  if (!ScreenToGround({0.0f, 0.0f}, &a) || !ScreenToGround({screen.width, screen.height}, &b)) {
    a = {0.0f, 0.0f, 0.0f};
    b = {screen.width, 0.0f, 0.0f};
  }
  return {std::min(a.x, b.x), std::min(a.z, b.z), std::max(a.x, b.x), std::max(a.z, b.z)};
}

bool CameraControl::IsCellInView(CellPos cell, int32_t marginCells, float offsetX,
                                 float offsetZ) const {
  const float grid = GetMapConstants().gridSize;
  const float px = static_cast<float>(cell.x) * grid + offsetX;
  const float pz = static_cast<float>(cell.y) * grid + offsetZ;
  const float e = static_cast<float>(marginCells + 2) * grid;
  const GroundRect v = GetViewGroundRect();
  return v.minX - e < px && px < v.maxX + e && v.minZ - e < pz && pz < v.maxZ + e;
}

void CameraControl::StartMove(const dav::math::Vector3& target, float duration) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  root->StopTiming(kTimingMove, this);
  TimingParameterVector3* timing =
      root->CreateTimingVector3(kTimingMove, 0.0f, duration, this, false, false);
  if (timing == nullptr) return;
  timing->from = GetPosition();
  timing->to = target;
}

void CameraControl::StartZoom(float targetZoom, float duration) {
  TaskRegistry* root = GetRoot();
  // A factor that is not above 0 has no field of view.
  if (root == nullptr || !(targetZoom > 0.0f)) return;
  TimingParameterFloat* timing =
      root->CreateTimingFloat(kTimingZoom, 0.0f, duration, this, false, false);
  if (timing == nullptr) return;
  timing->from = zoom_;
  timing->to = targetZoom;
}

bool CameraControl::IsMoveFinished() const {
  const TaskRegistry* root = GetRoot();
  return root == nullptr || !root->IsTimingActive(kTimingMove, this);
}

bool CameraControl::IsZoomFinished() const {
  const TaskRegistry* root = GetRoot();
  return root == nullptr || !root->IsTimingActive(kTimingZoom, this);
}

float CameraControl::GetMoveProgress() const {
  const TaskRegistry* root = GetRoot();
  const TimingParameter* timing = root != nullptr ? root->GetTiming(kTimingMove, this) : nullptr;
  return timing != nullptr ? timing->GetEased() : 0.0f;
}

void CameraControl::SetCameraFieldOfView(float radians) {
  if (camera_ == nullptr) return;
  camera_->fovY = radians;
  camera_->matricesDirty = true;
}

void CameraControl::SetFieldOfView(float radians) {
  SetCameraFieldOfView(radians);
  zoom_ = 1.0f;
  focalFactor_ = 1.0f / std::tan(radians / 2.0f);
}

void CameraControl::SetTilt(float degrees) {
  if (camera_ != nullptr) {
    const dav::math::Quaternion turn = TurnAboutX((degrees - tilt_) * kDegreesToRadians);
    const dav::math::Quaternion turned =
        dav::math::Quaternion::Multiply(turn, camera_->orientation);
    if (!(turned == camera_->orientation)) {
      camera_->orientation = turned;
      dav::RenderNode::UpdateSubtree(camera_, false);
    }
  }
  tilt_ = degrees;
  tiltRotation_ = TurnAboutX(degrees * kDegreesToRadians);
}

void CameraControl::LookStraightDown() {
  if (camera_ == nullptr) return;
  // A quarter turn about x takes the camera's -z (its line of sight) to
  // -y and its up to -z.
  const dav::math::Quaternion down = TurnAboutX(-kPi / 2.0f);
  if (!(camera_->orientation == down)) {
    camera_->orientation = down;
    dav::RenderNode::UpdateSubtree(camera_, false);
  }
  camera_->farPlane = kFarDistance;
  camera_->matricesDirty = true;
}

void CameraControl::ApplyShakeOffset(float offsetX, float offsetZ) {
  if (camera_ == nullptr) return;
  camera_->SetPosition({position_.x + offsetX, position_.y, position_.z + offsetZ});
}

void CameraControl::OnTiming(TimingParameter* timing) {
  if (timing == nullptr) return;
  switch (timing->key.id) {
    case kTimingZoom: {
      const auto* zoom = dynamic_cast<const TimingParameterFloat*>(timing);
      if (zoom == nullptr) return;
      // The zoom factor stays the old one until the zoom has finished.
      SetCameraFieldOfView(ZoomedFieldOfView(zoom->GetValue(), focalFactor_));
      if (zoom->IsFinished()) {
        zoom_ = zoom->to;
        SetCameraFieldOfView(ZoomedFieldOfView(zoom_, focalFactor_));
      }
      return;
    }
    case kTimingMove: {
      const auto* move = dynamic_cast<const TimingParameterVector3*>(timing);
      if (move == nullptr) return;
      MoveTo(move->IsFinished() ? move->to : move->GetValue(), true);
      return;
    }
    default:
      return;
  }
}

// ---- Focus -------------------------------------------------------------------------------

void FocusCameraOnPoint(float x, float z, bool placeCursor, bool immediate) {
  CameraControl* control = GetCameraControl();
  if (control == nullptr) return;
  const float h = control->GetPosition().y;
  const dav::math::Vector3 target{x, h, z + h * CameraControl::kTanTilt};
  if (immediate) {
    control->MoveTo(target, true);
  } else if (TaskRegistry* root = GetRoot()) {
    root->AddTask(new CameraAction(target, CameraAction::kFocusSeconds), Task::kPriorityLast);
  }
  if (!placeCursor) return;
  const float grid = GetMapConstants().gridSize;
  const TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  Map* map = stage != nullptr ? stage->GetCurrentMap() : nullptr;
  if (map == nullptr || map->GetCursor() == nullptr || !(grid > 0.0f)) return;
  const float cx = std::floor(x / grid);
  const float cz = std::floor(z / grid);
  if (!(cx >= -32768.0f && cx <= 32767.0f && cz >= -32768.0f && cz <= 32767.0f)) return;
  map->GetCursor()->SetCell({static_cast<int16_t>(cx), static_cast<int16_t>(cz)});
}

void FocusCameraOnCell(CellPos cell, bool placeCursor, bool immediate) {
  const float grid = GetMapConstants().gridSize;
  FocusCameraOnPoint((static_cast<float>(cell.x) + 0.5f) * grid,
                     (static_cast<float>(cell.y) + 0.5f) * grid, placeCursor, immediate);
}

// ---- Camera action -------------------------------------------------------------------------

CameraAction::CameraAction(CellPos cell, float duration)
    : Task(kTypeMove, true), mode_(kMove), duration_(duration) {
  const float grid = GetMapConstants().gridSize;
  const CameraControl* control = GetCameraControl();
  const float h = control != nullptr ? control->GetPosition().y : 0.0f;
  target_ = {(static_cast<float>(cell.x) + 0.5f) * grid, h,
             (static_cast<float>(cell.y) + 0.5f) * grid + h * CameraControl::kTanTilt};
}

CameraAction::CameraAction(const dav::math::Vector3& position, float duration)
    : Task(kTypeMove, true), mode_(kMove), target_(position), duration_(duration) {}

CameraAction::CameraAction(float zoom, float duration)
    : Task(kTypeZoom, true), mode_(kZoom), targetZoom_(zoom), duration_(duration) {}

void CameraAction::Initialize(const TaskParam& param) {
  (void)param;
  CameraControl* control = GetCameraControl();
  if (control == nullptr) {
    End();
    return;
  }
  if (mode_ == kMove) {
    if (control->GetPosition() == target_) {
      End();
      return;
    }
    control->StartMove(target_, duration_);
  } else {
    if (targetZoom_ == control->GetZoom()) {
      End();
      return;
    }
    control->StartZoom(targetZoom_, duration_);
  }
}

void CameraAction::Update(const TaskParam& param) {
  (void)param;
  const CameraControl* control = GetCameraControl();
  if (control == nullptr ||
      (mode_ == kMove ? control->IsMoveFinished() : control->IsZoomFinished()))
    End();
}

void CameraAction::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (mode_ != kZoom) return;
  // The zoom changed how much ground the view holds.
  if (CameraControl* control = GetCameraControl()) {
    const TaskRegistry* root = GetRoot();
    const auto* stage =
        root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
    control->ClampToMap(stage != nullptr ? stage->GetCurrentMap() : nullptr);
  }
}

void CameraAction::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = -2;
}

}  // namespace TMap
