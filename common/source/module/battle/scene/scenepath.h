#pragma once
// File paths that battle scene data names.
//
// Scene data names files relative to the data folder ("data/" + path).
// Both '/' and '\' separate folders in the data; the paths made here use
// '/'. A path that could leave the data folder (absolute, a drive or device
// prefix, a ".." component) or names nothing is refused: scene files come
// from packages and must not reach other files.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Scene {

// "data/" joined with a path of the scene data, separators made '/';
// nothing for an empty or unsafe path.
std::optional<std::string> DataPath(std::string_view relative);

// The folder of the unit action scenes.
inline constexpr std::string_view kActionSceneFolder = "data/battle/action_scene/";

// The mirrored variant of an action scene path: "_r" inserted before the
// third '/' after kActionSceneFolder ("a/b/c/x.asp" -> "a/b/c_r/x.asp"),
// before the last one there is when there are fewer ("a/x.asp" ->
// "a_r/x.asp"). Nothing for paths outside that folder.
std::optional<std::string> MirroredActionScenePath(std::string_view path);

// The sub-scene path to load: the mirrored variant when mirrored and that
// file exists, else the path itself.
std::string ChooseSubScenePath(const std::string& path, bool mirrored,
                               const std::function<bool(const std::string&)>& exists);

// An action-scene code read as the scene player reads it: with two or more
// characters, a second character 'm' selects the unit's second list of
// scene names (anything else the first) and the rest is the number; a
// shorter code is the number. The number follows atoi (leading blanks and a
// sign, the leading digits, 0 without digits), saturated to 32 bits.
struct SceneCode {
  int32_t list = 0;  // 0 first list, 1 second
  int32_t index = 0;
};
SceneCode ParseSceneCode(std::string_view code);

// The scene name a code selects from the unit's two lists; nothing when the
// index is negative or past the chosen list.
std::optional<std::string> SelectActionScene(std::string_view code,
                                             const std::vector<std::string>& firstList,
                                             const std::vector<std::string>& secondList);

// The action scene file of a resolved scene name: kActionSceneFolder +
// ("gca" for names beginning with 'g', else "target") + "/" + kind ("ms" or
// "ws") + "/" + the unit's spec id text + "/motion" + motion suffix + "/" +
// name + ".asp". Nothing when a component is empty (name, kind, spec id) or
// would step outside its folder.
std::optional<std::string> ActionScenePath(std::string_view kind, std::string_view sceneName,
                                           std::string_view unitSpecId,
                                           std::string_view motionSuffix);

// The ground shadow texture of a variation:
// "data/battle/texture/shadow/" + "shadow%02d" cut to 8 characters + ".dds".
std::string ShadowTexturePath(int32_t variation);

}  // namespace Scene
