#include "common/source/module/tmap/core/cursor/cursor.h"

#include <algorithm>
#include <cmath>

#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/standingeffects.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/effect/texteffector.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/system/drawing/texture.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/script/luastate.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/drawer/drawer3d.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace TMap {

namespace {

CursorDisplayState g_cursorDisplay;
// Cursors alive: every map has one and they share the overlay packages,
// which go with the last of them.
int32_t g_liveCursors = 0;
float g_objectOpacity = 1.0f;

// The step timing of an axis (0 x, 1 y).
int32_t CursorStepId(int axis) { return axis == 0 ? Cursor::kTimingStepX : Cursor::kTimingStepY; }

// A step that got this far is taken as done (the last frame's rounding
// would otherwise leave a sliver of offset).
constexpr float kCursorStepDoneProgress = 0.995f;

// A texture of the map's common dictionary and its texel size; null and
// (0, 0) while the resource manager does not hold it.
const Drawing::Texture* FindCursorTexture(const char* name, float* width, float* height) {
  *width = 0.0f;
  *height = 0.0f;
  const ResourceManager* manager = FindResourceManager(GetRoot());
  const Drawing::Texture* texture = manager != nullptr ? manager->GetCommonTexture(name) : nullptr;
  if (texture != nullptr && texture->texture != nullptr && texture->texture->Get() != nullptr) {
    *width = static_cast<float>(texture->texture->Get()->GetWidth());
    *height = static_cast<float>(texture->texture->Get()->GetHeight());
  }
  return texture;
}

constexpr const char* kCursorTurnLayout = "warShipTurn";
constexpr const char* kCursorHealLayout = "hpEnHeal";
// The states that take the turning buttons' clicks.
constexpr uint16_t kTurningType = 135;
constexpr uint16_t kSortieTurningType = 125;
constexpr uint16_t kMapWeaponAimType = 136;
constexpr uint16_t kDestinationType = 94;
constexpr uint16_t kRaidSortieType = 76;
constexpr uint32_t kPrimaryPointer = 0x1;

}  // namespace

CursorDisplayState& GetCursorDisplayState() { return g_cursorDisplay; }
float GetObjectOpacity() { return g_objectOpacity; }
void SetObjectOpacity(float opacity) { g_objectOpacity = std::clamp(opacity, 0.0f, 1.0f); }

Cursor::Cursor() {
  kind = kCursor;
  lockText_ = std::make_unique<TextEffector>();
  SetMode(kModeNormal);
  FindCursorTexture("cursor", &frameWidth, &frameHeight);
  float unused = 0.0f;
  FindCursorTexture(markerTexture_.data(), &markerWidth, &unused);
  const float grid = GetMapConstants().gridSize;
  const float offset = (grid - markerWidth * kMarkerScale) * 0.5f;
  markerOffset = {offset, offset};
  if (TaskRegistry* root = GetRoot(); root != nullptr) {
    if (TimingParameter* bob = root->StartTiming(kTimingBob, 0.0f, 1.0f, this, true, true)) {
      bob->curve = new Pow3ReturnCurve(true, 0.1f, 0.4f);
    }
    if (TimingParameterColor4* blink =
            root->CreateTimingColor4(kTimingBlink, 0.0f, 1.25f, this, true, true)) {
      blink->from = {1.0f, 1.0f, 1.0f, 128.0f / 255.0f};
      blink->to = {1.0f, 1.0f, 1.0f, 1.0f};
      blink->curve = new Sin360Curve(true, 1.0f, false);
    }
  }
  SetUpLockText();
  AddMapLayoutPackage(kCursorTurnLayout);
  AddMapLayoutPackage(kCursorHealLayout);
  ++g_liveCursors;
}

void Cursor::SetUpLockText() {
  // An archive without the script, or a script that names no text, leaves
  // the count without its text: the digits then draw at their own scale.
  const ResourceManager* manager = FindResourceManager(GetRoot());
  uint32_t size = 0;
  const uint8_t* script =
      manager != nullptr ? manager->GetCommonLuaData(kLockScript, &size) : nullptr;
  if (script == nullptr) return;
  LuaState lua;
  lua_State* state = lua.Open(true);
  if (state == nullptr) return;
  if (lua.DoBuffer(script, size, kLockScript) != LUA_OK) {
    native::Log("[TMapCursor] %s が実行できません。\n", kLockScript);
    return;
  }
  lockText_->ReadSettings(state);
  if (lockText_->HasText()) lockText_->Render(nullptr);
}

Cursor::~Cursor() {
  if (TaskRegistry* root = GetRoot(); root != nullptr) root->CancelTimings(this);
  if (--g_liveCursors > 0) return;
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  for (const char* name : {kCursorTurnLayout, kCursorHealLayout}) {
    if (layouts.FindPackage(name) != nullptr) layouts.RemoveLayout(name, false);
  }
}

void Cursor::OnTurnButton(int number, uint32_t mask) {
  TaskRegistry* root = GetRoot();
  if (mask != kPrimaryPointer || root == nullptr) return;
  const bool next = number != 0;
  for (const uint16_t type : {kTurningType, kSortieTurningType}) {
    if (auto* target = dynamic_cast<TurnButtonTarget*>(root->FindTask(type))) {
      target->OnTurnButton(next);
      return;
    }
  }
  for (const uint16_t type : {kMapWeaponAimType, kDestinationType, kRaidSortieType}) {
    if (auto* target = dynamic_cast<TurnButtonTarget*>(root->FindTask(type)))
      target->OnTurnButton(next);
  }
}

dav::math::Vector2 Cursor::GetPlanePosition(bool centre) const {
  const dav::math::Vector3 world = cell.ToWorld(centre);
  return {world.x + stepOffset.x, world.z + stepOffset.y};
}

dav::math::Vector3 Cursor::GetWorldPosition(bool centre) const { return cell.ToWorld(centre); }

void Cursor::Write(SaveLoad::SaveStream& stream) const {
  const uint32_t word =
      static_cast<uint16_t>(cell.x) | (static_cast<uint32_t>(static_cast<uint16_t>(cell.y)) << 16);
  stream.WriteValue(word);
}

bool Cursor::Serialize(SaveLoad::SaveStream& stream) {
  if (!stream.IsReading()) {
    Write(stream);
    return !stream.HasOverflowed();
  }
  uint32_t word = 0;
  if (!stream.SerializeValue(&word)) return false;
  CellPos saved{static_cast<int16_t>(word & 0xFFFF), static_cast<int16_t>(word >> 16)};
  if (map != nullptr && map->GetXMin() <= map->GetXMax() && map->GetYMin() <= map->GetYMax()) {
    saved.x = std::clamp<int16_t>(saved.x, map->GetXMin(), map->GetXMax());
    saved.y = std::clamp<int16_t>(saved.y, map->GetYMin(), map->GetYMax());
  }
  SetCell(saved);
  return true;
}

bool Cursor::SetMode(uint8_t newMode) {
  if (newMode >= kModeCount) return false;
  if (newMode == mode) return true;
  // The map-weapon effects are hidden when their look is left.
  if (newMode != kModeWeaponAim) ShowEffect(kWeaponAimEffectType, false);
  if (newMode != kModeWeaponFollow) ShowEffect(kWeaponFollowEffectType, false);
  switch (newMode) {
    case kModeNormal:
      markerTexture_ = "marker_N";
      overlayTexture_ = "marker_NL";
      SetGlowPulse(false);
      glowAlpha = 0.0f;
      break;
    case kModeAttack:
      markerTexture_ = "marker_A";
      overlayTexture_ = "marker_AL";
      SetGlowPulse(true);
      break;
    case kModeSkill:
      markerTexture_ = "marker_T";
      overlayTexture_ = "marker_TL";
      break;
    case kModeWeaponAim:
      ShowEffect(kWeaponAimEffectType, true);
      break;
    case kModeWeaponFollow:
      ShowEffect(kWeaponFollowEffectType, true);
      markerTexture_ = "marker_T";
      overlayTexture_ = "marker_TL";
      break;
    default:
      break;
  }
  mode = newMode;
  return true;
}

EffectPlayer* Cursor::FindPlayingEffect(uint16_t type) const {
  EffectPlayer* effect = FindStandingEffect(type);
  return effect != nullptr && effect->IsPlaying() ? effect : nullptr;
}

void Cursor::ShowEffect(uint16_t type, bool on) {
  EffectPlayer* effect = FindPlayingEffect(type);
  if (effect == nullptr) return;
  if (!on) {
    HideStandingEffect(effect);
    return;
  }
  // From its start, on the cursor's cell, under the marker.
  effect->SetEngineTime(0.0f);
  ShowStandingEffect(effect, cell, kPriorityMarker);
}

void Cursor::SetGlowPulse(bool on) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  if (on) {
    root->StartTiming(kTimingGlow, 0.0f, 1.0f, this, true, true);
  } else {
    root->StopTiming(kTimingGlow, this);
  }
}

void Cursor::PulseLock() {
  if (mode != kModeAttack && mode != kModeSkill) return;
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  root->StopTiming(kTimingGlow, this);
  root->StartTiming(kTimingFlash, 0.0f, 0.3f, this, false, true);
}

bool Cursor::IsStepActive(int axis) const {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && root->IsTimingActive(CursorStepId(axis), this);
}

bool Cursor::IsStill() const { return !IsStepActive(0) && !IsStepActive(1); }

bool Cursor::IsFastMoving() const {
  const TaskRegistry* root = GetRoot();
  if (root == nullptr) return false;
  for (int axis = 0; axis < 2; ++axis) {
    const TimingParameter* step = root->GetTiming(CursorStepId(axis), this);
    if (step != nullptr && step->duration <= kFastStepSeconds) return true;
  }
  return false;
}

void Cursor::StartStep(int axis, int32_t delta, float seconds) {
  const float start = -static_cast<float>(delta) * GetMapConstants().gridSize;
  (axis == 0 ? stepOffset.x : stepOffset.y) = start;
  TaskRegistry* root = GetRoot();
  if (root == nullptr) {
    // Nothing animates without the map's registry: the step is done.
    (axis == 0 ? stepOffset.x : stepOffset.y) = 0.0f;
    return;
  }
  root->StopTiming(CursorStepId(axis), this);
  if (TimingParameterFloat* step =
          root->CreateTimingFloat(CursorStepId(axis), 0.0f, seconds, this, false, true)) {
    step->from = start;
    step->to = 0.0f;
  }
}

void Cursor::MoveBy(int32_t dx, int32_t dy, float seconds, bool continuous) {
  if (map == nullptr || !(seconds > 0.0f)) return;
  const TaskRegistry* root = GetRoot();
  const int32_t deltas[2] = {dx, dy};
  for (int axis = 0; axis < 2; ++axis) {
    const TimingParameter* step =
        root != nullptr ? root->GetTiming(CursorStepId(axis), this) : nullptr;
    if (step != nullptr && !(step->IsFinished() && continuous)) continue;
    const int32_t lo = axis == 0 ? map->GetXMin() : map->GetYMin();
    const int32_t hi = axis == 0 ? map->GetXMax() : map->GetYMax();
    if (hi < lo) continue;
    const int16_t old = axis == 0 ? cell.x : cell.y;
    // In 64 bits: a hostile delta cannot wrap around the grid.
    const auto target =
        static_cast<int16_t>(std::clamp<int64_t>(static_cast<int64_t>(old) + deltas[axis], lo, hi));
    if (target == old) continue;
    CellPos next = cell;
    (axis == 0 ? next.x : next.y) = target;
    (axis == 0 ? previousCell.x : previousCell.y) = old;
    SetCell(next);
    StartStep(axis, target - old, seconds);
  }
}

void Cursor::RevertShortStep() {
  if (map == nullptr || IsStill()) return;
  const float grid = GetMapConstants().gridSize;
  const float limit = grid * kRevertShare;
  const bool backX = grid - std::fabs(stepOffset.x) <= limit;
  const bool backY = grid - std::fabs(stepOffset.y) <= limit;
  TaskRegistry* root = GetRoot();
  CellPos next = cell;
  if (backX) {
    root->StopTiming(kTimingStepX, this);
    next.x = previousCell.x;
    stepOffset.x = 0.0f;
  }
  if (backY) {
    root->StopTiming(kTimingStepY, this);
    next.y = previousCell.y;
    stepOffset.y = 0.0f;
  }
  if (!backX && !backY) return;
  if (backX) previousCell.x = next.x;
  if (backY) previousCell.y = next.y;
  SetCell(next);
}

void Cursor::OnTiming(TimingParameter* timing) {
  const float grid = GetMapConstants().gridSize;
  switch (timing->key.id) {
    case kTimingBob:
      bobOffset = Lerp(grid * -0.5f, 25.0f - grid, timing->GetEased());
      break;
    case kTimingBlink: {
      const dav::ColorRGBA c = static_cast<TimingParameterColor4*>(timing)->GetValue();
      const float opacity = GetObjectOpacity();
      blinkColor[0] = c.r * opacity;
      blinkColor[1] = c.g * opacity;
      blinkColor[2] = c.b * opacity;
      blinkColor[3] = c.a * opacity;
      break;
    }
    case kTimingStepX:
    case kTimingStepY: {
      if (timing->progress >= kCursorStepDoneProgress) {
        timing->progress = 1.0f;
        timing->flags |= TimingParameter::kFinished;
      }
      const float value = static_cast<TimingParameterFloat*>(timing)->GetValue();
      (timing->key.id == kTimingStepX ? stepOffset.x : stepOffset.y) = value;
      break;
    }
    case kTimingGlow:
      glowAlpha = 0.5f - std::fabs(timing->progress - 0.5f);
      break;
    case kTimingFlash:
      glowAlpha = 1.0f - 2.0f * std::fabs(timing->progress - 0.5f);
      if (timing->IsFinished() && (mode == kModeAttack || mode == kModeSkill)) SetGlowPulse(true);
      break;
    default:
      break;
  }
}

void Cursor::Update(const TaskParam& param) {
  planePosition = GetPlanePosition(true);
  if (!IsStill()) {
    settleTime = 0.0f;
  } else if (settleTime >= 0.0f) {
    settleTime += param.deltaTime;
    if (settleTime >= kSettleSeconds) settleTime = -1.0f;
  }
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  if ((flags & kFlagTurnLayoutSet) == 0) {
    if (layouts.IsPackageReady(kCursorTurnLayout)) {
      // The package loops its animation; the buttons' release goes to the
      // turning and aiming states.
      turnLayout_ = layouts.FindPackage(kCursorTurnLayout);
      turnLayout_->GetNodeFolder(kCursorTurnLayout, "Root")->SetPriority(0, false);
      turnLayout_->SetLoop(true, nullptr);
      turnLayout_->StartAnime(-1, nullptr, 1.0f, false);
      for (const char* name : {"LeftButton", "RightButton"}) {
        if (auto* button = turnLayout_->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(
                kCursorTurnLayout, name)) {
          button->SetReleaseCallback([](LayoutAnime::LayoutNodeButton* b, unsigned int mask) {
            if (b != nullptr) OnTurnButton(b->GetButtonNumber(), mask);
          });
        }
      }
      flags |= kFlagTurnLayoutSet;
    } else if (layouts.IsPackageUnavailable(kCursorTurnLayout)) {
      flags |= kFlagTurnLayoutSet;
    }
  }
  if ((flags & kFlagHealLayoutSet) == 0 && layouts.IsPackageReady(kCursorHealLayout)) {
    healLayout_ = layouts.FindPackage(kCursorHealLayout);
    healLayout_->GetNodeFolder(kCursorHealLayout, "Root")->SetVisible(false, false);
    healLayout_->SetLoop(false, nullptr);
    flags |= kFlagHealLayoutSet;
  }
}

void Cursor::SetHealValues(int32_t hp, int32_t en) {
  if ((flags & kFlagHealLayoutSet) == 0 || healLayout_ == nullptr) return;
  healHp_ = hp;
  healEn_ = en;
  FillHealValues(healLayout_, hp, en);
}

void Cursor::FillHealValues(LayoutAnime::LayAniPackage* package, int32_t hp, int32_t en) {
  package->GetNodeFolder(kCursorHealLayout, "IsHealHP")->SetVisible(hp > 0, false);
  package->GetNodeFolder(kCursorHealLayout, "IsHealEN")->SetVisible(en > 0, false);
  package->GetNodeText(kCursorHealLayout, "HealHP")
      ->SetTextString(Language::ToFullWidthNumber(hp), false);
  package->GetNodeText(kCursorHealLayout, "HealEN")
      ->SetTextString(Language::ToFullWidthNumber(en), false);
}

void Cursor::SetHealVisible(bool on) {
  if ((flags & kFlagHealLayoutSet) == 0 || healLayout_ == nullptr ||
      on == ((flags & kFlagHealShown) != 0)) {
    return;
  }
  flags = static_cast<uint8_t>(on ? flags | kFlagHealShown : flags & ~kFlagHealShown);
  healLayout_->GetNodeFolder(kCursorHealLayout, "Root")->SetVisible(on, false);
  if (on) {
    healLayout_->StartAnime(0, nullptr, 1.0f, false);
  } else {
    healLayout_->StopAnime(nullptr);
  }
}

float Cursor::ComputeMarkerLift() const {
  const MapConstants& k = GetMapConstants();
  const CursorDisplayState& display = GetCursorDisplayState();
  float lift = display.groundLift   ? k.markerOffsetG
               : display.flyingLift ? k.markerOffsetF[0]
                                    : 0.0f;
  const Unit* unit = map != nullptr ? map->GetUnitAtCursor(false) : nullptr;
  if (unit == nullptr) return lift;
  if (unit->terrainLayer != 1 || map->GetLayerClass(1) != 1) return k.markerOffsetG;
  if (IsUnitWarship(*unit)) return k.markerOffsetF[7];
  const Unit* sized = unit->mount != nullptr ? unit->mount : unit;
  lift = k.markerOffsetF[std::min<uint8_t>(GetUnitSizeClass(*sized), 6)];
  return lift;
}

void Cursor::Draw(const TaskParam& param) {
  quads_.clear();
  lockTextDrawn_ = false;
  if (map == nullptr || !GetCursorDisplayState().visible) return;
  const float grid = GetMapConstants().gridSize;
  const float opacity = GetObjectOpacity();
  const dav::math::Vector3 p = cell.ToWorld(false);
  const float markerX = markerOffset.x + p.x + stepOffset.x;
  const float markerZ = markerOffset.y + p.z + stepOffset.y + ComputeMarkerLift();

  if (mode != kModeWeaponAim) {
    float colour[4] = {baseColor[0], baseColor[1], baseColor[2], baseColor[3]};
    const ScriptCursorColor& script = GetScriptCursorColor();
    const Unit* unit = map->GetUnitAtCursor(false);
    if (script.enabled) {
      std::copy(std::begin(script.rgba), std::end(script.rgba), colour);
    } else if ((param.flags & TaskParam::kFlagCovered) != 0 && unit != nullptr) {
      const std::array<float, 4> side = unit->GetSideColor();
      std::copy(side.begin(), side.end(), colour);
    }
    Quad marker;
    marker.texture = markerTexture_;
    marker.position = {markerX, 0.0f, markerZ + bobOffset};
    marker.scale = kMarkerScale;
    marker.priority = kPriorityMarker;
    if (mode == kModeNormal) {
      marker.colour[0] = colour[0];
      marker.colour[1] = colour[1];
      marker.colour[2] = colour[2];
      marker.colour[3] = colour[3] * opacity;
    }
    quads_.push_back(marker);
    if (glowAlpha > 0.0f) {
      Quad glow = marker;
      glow.priority = kPriorityMarkerOverlay;
      glow.blend = 2;
      glow.colour[0] = glow.colour[1] = glow.colour[2] = 1.0f;
      glow.colour[3] = glowAlpha;
      quads_.push_back(glow);
    }
    Quad overlay = marker;
    overlay.texture = overlayTexture_;
    overlay.priority = kPriorityMarkerOverlay;
    overlay.blend = 2;
    overlay.colour[0] = colour[0];
    overlay.colour[1] = colour[1];
    overlay.colour[2] = colour[2];
    overlay.colour[3] = blinkColor[3];
    quads_.push_back(overlay);
  }

  // A warship's turning buttons over the cursor's centre.
  if ((flags & kFlagTurnButtons) != 0 && (flags & kFlagTurnLayoutSet) != 0 &&
      turnLayout_ != nullptr) {
    const dav::math::Vector2 centre = GetPlanePosition(true);
    const dav::math::Vector2 screen = WorldToScreen({centre.x, 0.0f, centre.y});
    turnLayout_->GetNodeFolder(kCursorTurnLayout, "Root")->SetPosition(screen.x, screen.y, false);
    turnLayout_->Draw();
  }

  // The frame: left half the frame itself, right half its glow.
  const bool invalid = (flags & kFlagInvalidCell) != 0;
  const float k = invalid ? 0.0f : 1.0f;
  Quad frame;
  frame.texture = "cursor";
  frame.source[2] = frameWidth * 0.5f;
  frame.source[3] = frameHeight;
  frame.size[0] = frameWidth * 0.5f;
  frame.size[1] = frameHeight;
  frame.scale = grid / 68.0f * 0.5f;
  frame.position = {stepOffset.x + p.x - 34.0f, 0.0f, stepOffset.y + p.z - 34.0f};
  frame.priority = kPriorityFrame;
  frame.colour[0] = 1.0f;
  frame.colour[1] = k;
  frame.colour[2] = k;
  frame.colour[3] = opacity;
  quads_.push_back(frame);
  if (!invalid) {
    Quad frameGlow = frame;
    frameGlow.source[0] = frameWidth * 0.5f;
    frameGlow.source[2] = frameWidth;
    frameGlow.priority = kPriorityFrameGlow;
    frameGlow.blend = 2;
    std::copy(std::begin(blinkColor), std::end(blinkColor), frameGlow.colour);
    quads_.push_back(frameGlow);
  }

  // The heal preview beside the marker.
  if ((flags & kFlagHealShown) != 0 && (flags & kFlagHealLayoutSet) != 0 &&
      healLayout_ != nullptr) {
    const dav::math::Vector2 screen = WorldToScreen({markerX + grid * 1.1f, 0.0f, markerZ});
    healLayout_->GetNodeFolder(kCursorHealLayout, "Root")->SetPosition(screen.x, screen.y, false);
    healLayout_->Draw();
  }

  // The second aiming look's effect follows the sliding cursor.
  if (mode == kModeWeaponFollow) {
    if (EffectPlayer* effect = FindPlayingEffect(kWeaponFollowEffectType)) {
      effect->SetPosition(
          {grid * 0.5f + p.x + stepOffset.x, 0.0f, grid * 0.5f + p.z + stepOffset.y});
    }
  }

  // The lock-on count "n / m" from the digit sheet, after the lock-on
  // text when it has an image (both then at the text's scale).
  if (mode != kModeNormal && lockMax > 0) {
    const float x0 = markerX + grid * 1.1f;
    Quad digit;
    digit.priority = kPriorityLock;
    if (HasLockTextImage()) {
      digit.texture = kLockScript;
      digit.scale = kLockTextScale;
      digit.position = {x0, 0.0f, markerZ};
      quads_.push_back(digit);
    }
    digit.texture = "multi_lock";
    const auto set = [&digit](float x0s, float y0s, float x1s, float y1s, float w, float h,
                              dav::math::Vector3 at) {
      digit.source[0] = x0s;
      digit.source[1] = y0s;
      digit.source[2] = x1s;
      digit.source[3] = y1s;
      digit.size[0] = w;
      digit.size[1] = h;
      digit.position = at;
    };
    const float cn = static_cast<float>(lockCount % 5);
    const float rn = static_cast<float>(lockCount / 5);
    set((cn * 24 + 2) * 2, (rn * 26 + 2) * 2, (cn * 24 + 24) * 2, (rn * 26 + 28) * 2, 44, 48,
        {x0, 0.0f, markerZ + 30.0f});
    quads_.push_back(digit);
    set(204, 108, 240, 152, 36, 44, {x0 + 24.0f, 0.0f, markerZ + 30.0f});
    quads_.push_back(digit);
    const float cm = static_cast<float>(lockMax % 5);
    const float rm = static_cast<float>(lockMax / 5);
    set((cm * 20 + 2) * 2, (rm * 24 + 53) * 2, (cm * 20 + 20) * 2, (rm * 24 + 76) * 2, 36, 44,
        {x0 + 44.0f, 0.0f, markerZ + 30.0f});
    quads_.push_back(digit);
  }
  RenderQuads();
}

bool Cursor::HasLockTextImage() const {
  return lockText_ != nullptr && lockText_->GetTextTexture() != nullptr &&
         lockText_->GetTextTexture()->Get() != nullptr;
}

void Cursor::RenderQuads() {
  rendered_ = 0;
  dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  if (layer == nullptr || layer->scene == nullptr) return;
  if (sprites_.size() < quads_.size()) sprites_.resize(quads_.size());
  for (size_t i = 0; i < quads_.size(); ++i) {
    const Quad& quad = quads_[i];
    // The names are the cursor's own literals: terminated. The lock-on
    // text's quad shows the text's own image.
    float width = 0.0f;
    float height = 0.0f;
    dav::Texture* image = nullptr;
    if (quad.texture == kLockScript) {
      image = HasLockTextImage() ? lockText_->GetTextTexture().get() : nullptr;
      if (image != nullptr) {
        width = static_cast<float>(image->Get()->GetWidth());
        height = static_cast<float>(image->Get()->GetHeight());
      }
    } else if (const Drawing::Texture* texture =
                   FindCursorTexture(quad.texture.data(), &width, &height)) {
      image = texture->texture;
    }
    if (image == nullptr) continue;
    std::unique_ptr<dav::Sprite3d>& sprite = sprites_[i];
    if (sprite == nullptr) {
      sprite = std::make_unique<dav::Sprite3d>();
      sprite->textureBinding.minFilter = 1;
      sprite->textureBinding.magFilter = 1;
    }
    if (sprite->textureBinding.texture != image) sprite->SetTexture(image);
    // A quad without a source rectangle shows the whole texture at its
    // texel size.
    const bool whole = quad.source[2] <= quad.source[0] || quad.source[3] <= quad.source[1];
    const dav::math::Rect rect =
        whole ? dav::math::Rect{0.0f, 0.0f, width, height}
              : dav::math::Rect{quad.source[0], quad.source[1], quad.source[2], quad.source[3]};
    const dav::math::Vector2 size =
        whole ? dav::math::Vector2{width, height} : dav::math::Vector2{quad.size[0], quad.size[1]};
    if (sprite->sourceRect.left != rect.left || sprite->sourceRect.top != rect.top ||
        sprite->sourceRect.right != rect.right || sprite->sourceRect.bottom != rect.bottom) {
      sprite->SetTextureRect(rect.left, rect.top, rect.right, rect.bottom);
    }
    if (sprite->size.x != size.x || sprite->size.y != size.y) {
      sprite->size = size;
      sprite->MarkDirty();
    }
    if (sprite->renderObject.priority != quad.priority) {
      sprite->renderObject.priority = quad.priority;
      sprite->MarkDirty();
    }
    sprite->SetScale(quad.scale);
    sprite->SetPosition(quad.position.x, quad.position.y, quad.position.z);
    sprite->SetBlendMode(quad.blend);
    sprite->SetColor(quad.colour[0], quad.colour[1], quad.colour[2], quad.colour[3]);
    layer->Draw(sprite.get());
    ++rendered_;
    if (quad.texture == kLockScript) lockTextDrawn_ = true;
  }
}

}  // namespace TMap