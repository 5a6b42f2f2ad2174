#pragma once
// Free functions the scene manager, the node base and the node kinds share:
// node-kind predicates, small value mappings, the paths of cut-in scenes,
// frame and time conversion, the motion-code letter, the terrain-mask test
// of a background, the voice-activity test and the Euler-angle rotation.
// They keep no state. (The sub-scene construction filters IsKindCreated
// and IsKindCreatedLight live with the node base, scenenode.h.)

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace dav {
class Camera;
}
namespace SceneEditorPb {
class PbVec4F;
class PbMatrix4x4;
}  // namespace SceneEditorPb

namespace Scene {

// Node-kind predicates (BaseNode.type).
bool IsActionSceneKind(int32_t kind);     // 75, 76
bool IsCutinTriggerKind(int32_t kind);    // 88, 89
bool IsEffectKind(int32_t kind);          // 6, 7, 66, 67, 70 to 73
bool IsExternalKind(int32_t kind);        // 44 to 48, 50, 75, 76
bool IsFirearmKind(int32_t kind);         // 67, 87
bool IsSeKind(int32_t kind);              // 33, 34
bool IsWaveHolderKind(int32_t kind);      // 33 to 38, 40 to 43
bool IsSsaKind(int32_t kind);             // 21, 22, 23, 80
bool IsTriageKind(int32_t kind);          // 51 to 56
bool IsVoiceKind(int32_t kind);           // 35 to 38, 40 to 43
bool IsWeakExternalKind(int32_t kind);    // 48, 75, 76
bool IsStopInTriggerKind(int32_t kind);   // 90
bool IsStopOutTriggerKind(int32_t kind);  // 91

// A node's stored blend mode (BaseNode.blend_mode) as the renderer's blend
// index: 1 -> 0 (off), 3..6 -> 2..5, anything else -> 1.
int ToRenderBlendMode(int32_t stored);
// Cut-in entry kinds: 0 -> 1, 2..5 -> 3..6, anything else -> 2.
int MapCutinEntryKind(int32_t kind);
// Cross cut-in codes: 1 -> 200, 2 -> 300, anything else -> 100.
int MapCrossCutinCode(int32_t code);
// The letter kind of a sprite-animation package (Btl::GetExsSuffixKind)
// as the character cut-ins count it: 0 -> 1, 1 -> 2, anything else -> 0.
int MapExsSuffixKind(int32_t kind);

// The cut-in scenes by kind: 1 "avoid", 2 "damage", 3 "out", 4 "res_nml",
// 5 "res_pinch", 6 "res_vic", 101/102 "ca_a01"/"ca_a02", 201/202
// "ca_b01"/"ca_b02", 301/302 "ca_c01"/"ca_c02"; "" for any other kind.
std::string GetCutinSceneName(int32_t kind);
// "scene_" + name for kinds 1 to 6, "scene_ca" for the cross kinds, "".
std::string GetCutinSceneFolder(int32_t kind);
// "data/battle/cutin" / folder / (name + ".asp"), joined so that an empty
// part adds no separator.
std::string MakeCutinScenePath(int32_t kind);
std::string JoinUnderscore(std::string_view a, std::string_view b);
// a + "_" + b + ".asp".
std::string MakeSceneFileName(std::string_view a, std::string_view b);
// "data/battle/cutin/scene_chara/<a_b>/<a_b>.asp".
std::string MakeCharaCutinScenePath(std::string_view a, std::string_view b);
// "data/battle/cutin/scene_chara/<a_b>/<a_b>_lip" (no extension).
std::string MakeCharaCutinLipPath(std::string_view a, std::string_view b);
// "data/battle/cutin/general_chara/<name>_lip".
std::string MakeGeneralCharaLipPath(std::string_view name);
std::string MakeCrossCutinSystemName();
std::string MakeCrossCutinSystemPath();

// The names UI triggers print for their kinds: "On", "Off", "FadeIn",
// "FadeOut", "SlideIn", "SlideOut" for 0 to 5, "Unknown" otherwise.
const char* GetUiTriggerKindName(int32_t kind);

// False when s is shorter than the suffix; an empty suffix matches.
bool EndsWith(std::string_view s, std::string_view suffix);

// The scene clock: 30 frames per second. SecondsToFrames divides by the
// double 1/30 and rounds halves away from zero (0.05 s is 2 frames).
double FramesToSeconds(double frames);
int64_t SecondsToFrames(double seconds);

// The letter index of a packed motion code ('a' = 0): (code >> 27) - 1
// when any of bits 27 to 31 is set, else 0.
int32_t GetCodeCategory(uint32_t code);

// Whether the battle backgrounds of that name play on any of the terrains
// of mask 0x492 (Btl::GetBattleBgTerrainFlags); false for an unknown name.
bool MatchesTerrainMask(const char* name);

// A sound channel is owned by the voice player and playing.
bool IsAnyVoicePlaying();

void CopyVec3(float* to, const float* from);
void CopyVec4(float* to, const float* from);
dav::math::Vector4 ToVector4(const SceneEditorPb::PbVec4F& v);
// The four rows of the message in order; an absent row reads all zero.
dav::math::Matrix4x4 ToMatrix4x4(const SceneEditorPb::PbMatrix4x4& m);

// Rotation of Euler angles in radians: qx * qy * qz, each the turn about
// its own axis (an exactly zero angle is the identity, so a node without
// rotation gets the exact identity). Half angles in single precision,
// sine and cosine in double precision.
dav::math::Quaternion EulerToQuaternion(float x, float y, float z);
// q := q * r (Hamilton product, q on the left); q stays as it is when r is
// exactly the identity.
void MultiplyQuaternion(dav::math::Quaternion& q, const dav::math::Quaternion& r);

// The camera of the first 3-D layer's view, which scene effects face and
// the scene players point at their own cameras; null without that layer
// or view.
dav::Camera* FirstLayerCamera();

}  // namespace Scene
