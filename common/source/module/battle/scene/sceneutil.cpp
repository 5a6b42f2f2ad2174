#include "common/source/module/battle/scene/sceneutil.h"

#include <cmath>
#include <cstring>

#include "common/source/module/battle/scene/bgcode.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/system/sound/sound.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/platform/filesystem/path.h"

namespace Scene {

namespace {

constexpr double kFrameSeconds = 0.03333333333333333;
constexpr const char* kCutinFolder = "data/battle/cutin";

std::string Join(std::string a, const std::string& b) {
  return dav::filesystem::Append(dav::filesystem::Path(std::move(a)), b).String();
}

dav::math::Quaternion AxisTurn(float angle, int axis) {
  dav::math::Quaternion q;
  if (angle == 0.0f) return q;
  const float half = angle * 0.5f;
  const float s = static_cast<float>(std::sin(static_cast<double>(half)));
  q.w = static_cast<float>(std::cos(static_cast<double>(half)));
  (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
  return q;
}

}  // namespace

bool IsActionSceneKind(int32_t kind) { return kind == 75 || kind == 76; }
bool IsCutinTriggerKind(int32_t kind) { return kind == 88 || kind == 89; }
bool IsEffectKind(int32_t kind) {
  return kind == 6 || kind == 7 || kind == 66 || kind == 67 || (kind >= 70 && kind <= 73);
}
bool IsExternalKind(int32_t kind) {
  return (kind >= 44 && kind <= 48) || kind == 50 || kind == 75 || kind == 76;
}
bool IsFirearmKind(int32_t kind) { return kind == 67 || kind == 87; }
bool IsSeKind(int32_t kind) { return kind == 33 || kind == 34; }
bool IsWaveHolderKind(int32_t kind) {
  return (kind >= 33 && kind <= 38) || (kind >= 40 && kind <= 43);
}
bool IsSsaKind(int32_t kind) { return kind == 21 || kind == 22 || kind == 23 || kind == 80; }
bool IsTriageKind(int32_t kind) { return kind >= 51 && kind <= 56; }
bool IsVoiceKind(int32_t kind) { return (kind >= 35 && kind <= 38) || (kind >= 40 && kind <= 43); }
bool IsWeakExternalKind(int32_t kind) { return kind == 48 || kind == 75 || kind == 76; }
bool IsStopInTriggerKind(int32_t kind) { return kind == 90; }
bool IsStopOutTriggerKind(int32_t kind) { return kind == 91; }

int ToRenderBlendMode(int32_t stored) {
  switch (stored) {
    case 1:
      return 0;
    case 3:
    case 4:
    case 5:
    case 6:
      return stored - 1;
    default:
      return 1;
  }
}

int MapCutinEntryKind(int32_t kind) {
  switch (kind) {
    case 0:
      return 1;
    case 2:
    case 3:
    case 4:
    case 5:
      return kind + 1;
    default:
      return 2;
  }
}

int MapCrossCutinCode(int32_t code) {
  if (code == 1) return 200;
  if (code == 2) return 300;
  return 100;
}

int MapExsSuffixKind(int32_t kind) {
  if (kind == 0) return 1;
  if (kind == 1) return 2;
  return 0;
}

std::string GetCutinSceneName(int32_t kind) {
  switch (kind) {
    case 1:
      return "avoid";
    case 2:
      return "damage";
    case 3:
      return "out";
    case 4:
      return "res_nml";
    case 5:
      return "res_pinch";
    case 6:
      return "res_vic";
    case 101:
      return "ca_a01";
    case 102:
      return "ca_a02";
    case 201:
      return "ca_b01";
    case 202:
      return "ca_b02";
    case 301:
      return "ca_c01";
    case 302:
      return "ca_c02";
    default:
      return "";
  }
}

std::string GetCutinSceneFolder(int32_t kind) {
  if (kind >= 1 && kind <= 6) return "scene_" + GetCutinSceneName(kind);
  switch (kind) {
    case 101:
    case 102:
    case 201:
    case 202:
    case 301:
    case 302:
      return "scene_ca";
    default:
      return "";
  }
}

std::string MakeCutinScenePath(int32_t kind) {
  return Join(Join(kCutinFolder, GetCutinSceneFolder(kind)), GetCutinSceneName(kind) + ".asp");
}

std::string JoinUnderscore(std::string_view a, std::string_view b) {
  std::string joined(a);
  joined += '_';
  joined += b;
  return joined;
}

std::string MakeSceneFileName(std::string_view a, std::string_view b) {
  return JoinUnderscore(a, b) + ".asp";
}

std::string MakeCharaCutinScenePath(std::string_view a, std::string_view b) {
  const std::string name = JoinUnderscore(a, b);
  return Join(Join(Join(kCutinFolder, "scene_chara"), name), name + ".asp");
}

std::string MakeCharaCutinLipPath(std::string_view a, std::string_view b) {
  const std::string name = JoinUnderscore(a, b);
  return Join(Join(Join(kCutinFolder, "scene_chara"), name), name + "_lip");
}

std::string MakeGeneralCharaLipPath(std::string_view name) {
  return Join("data/battle/cutin/general_chara", std::string(name) + "_lip");
}

std::string MakeCrossCutinSystemName() { return "cross_cutin_system.asp"; }

std::string MakeCrossCutinSystemPath() {
  return Join(Join(kCutinFolder, "system"), MakeCrossCutinSystemName());
}

const char* GetUiTriggerKindName(int32_t kind) {
  static const char* const kNames[] = {"On", "Off", "FadeIn", "FadeOut", "SlideIn", "SlideOut"};
  return kind >= 0 && kind <= 5 ? kNames[kind] : "Unknown";
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

double FramesToSeconds(double frames) { return frames * kFrameSeconds; }

int64_t SecondsToFrames(double seconds) {
  const double frames = seconds / kFrameSeconds;
  // Beyond the range of a frame number (or not a number): no frame.
  if (!(frames > -9.0e18 && frames < 9.0e18)) return 0;
  return std::llround(frames);
}

int32_t GetCodeCategory(uint32_t code) {
  const uint32_t letter = code >> 27;
  return letter != 0 ? static_cast<int32_t>(letter) - 1 : 0;
}

bool MatchesTerrainMask(const char* name) {
  constexpr uint32_t kMask = 0x492u;
  return name != nullptr && (Btl::GetBattleBgTerrainFlags(name) & kMask) != 0;
}

bool IsAnyVoicePlaying() {
  const auto& owners = Sound::Owners();
  const Sound::Specific::Voice& voice = Sound::Specific::GetVoice();
  for (int channel = 0; channel < Sound::kChannelCount; ++channel) {
    if (owners[static_cast<size_t>(channel)].kind == Sound::ChannelKind::kVoice &&
        voice.IsPlaying(channel)) {
      return true;
    }
  }
  return false;
}

void CopyVec3(float* to, const float* from) { std::memcpy(to, from, 3 * sizeof(float)); }
void CopyVec4(float* to, const float* from) { std::memcpy(to, from, 4 * sizeof(float)); }

dav::math::Vector4 ToVector4(const SceneEditorPb::PbVec4F& v) {
  return dav::math::Vector4{v.x(), v.y(), v.z(), v.w()};
}

dav::math::Matrix4x4 ToMatrix4x4(const SceneEditorPb::PbMatrix4x4& m) {
  return dav::math::Matrix4x4::FromRows(ToVector4(m.row0()), ToVector4(m.row1()),
                                        ToVector4(m.row2()), ToVector4(m.row3()));
}

dav::math::Quaternion EulerToQuaternion(float x, float y, float z) {
  dav::math::Quaternion q = AxisTurn(x, 0);
  MultiplyQuaternion(q, AxisTurn(y, 1));
  MultiplyQuaternion(q, AxisTurn(z, 2));
  return q;
}

void MultiplyQuaternion(dav::math::Quaternion& q, const dav::math::Quaternion& r) {
  if (r == dav::math::Quaternion::Identity()) return;
  const dav::math::Quaternion p = q;
  q.x = p.w * r.x + p.x * r.w + p.y * r.z - p.z * r.y;
  q.y = p.w * r.y - p.x * r.z + p.y * r.w + p.z * r.x;
  q.z = p.w * r.z + p.x * r.y - p.y * r.x + p.z * r.w;
  q.w = p.w * r.w - p.x * r.x - p.y * r.y - p.z * r.z;
}

dav::Camera* FirstLayerCamera() {
  const dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  return layer != nullptr && layer->view != nullptr ? layer->view->camera : nullptr;
}

}  // namespace Scene
