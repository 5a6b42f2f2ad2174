#include "common/source/module/battle/scene/scenepath.h"

#include <cctype>
#include <cstdio>
#include <limits>

#include "common/source/module/battle/resourceloaders.h"

namespace Scene {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// True when the relative path stays inside the folder it is joined to.
bool StaysInside(std::string_view path) {
  if (path.empty() || IsSeparator(path.front())) return false;
  if (path.find(':') != std::string_view::npos) return false;
  if (path.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (path.substr(start, i - start) == "..") return false;
      start = i + 1;
    }
  }
  return true;
}

std::string WithSlashes(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// One folder or file name: no separator, not "." or "..".
bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (IsSeparator(c) || c == ':' || c == '\0') return false;
  }
  return true;
}

int32_t AtoiSaturated(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
      value = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    }
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

}  // namespace

std::optional<std::string> DataPath(std::string_view relative) {
  if (!StaysInside(relative)) return std::nullopt;
  return "data/" + WithSlashes(relative);
}

std::optional<std::string> MirroredActionScenePath(std::string_view path) {
  // One rule for every reader of action scenes: the battle file reader's.
  std::string mirrored = Btl::MirroredActionScenePath(path);
  if (mirrored.empty()) return std::nullopt;
  return mirrored;
}

std::string ChooseSubScenePath(const std::string& path, bool mirrored,
                               const std::function<bool(const std::string&)>& exists) {
  if (mirrored) {
    if (std::optional<std::string> variant = MirroredActionScenePath(path)) {
      if (exists(*variant)) return *variant;
    }
  }
  return path;
}

SceneCode ParseSceneCode(std::string_view code) {
  SceneCode parsed;
  if (code.size() >= 2) {
    parsed.list = code[1] == 'm' ? 1 : 0;
    code.remove_prefix(2);
  }
  parsed.index = AtoiSaturated(code);
  return parsed;
}

std::optional<std::string> SelectActionScene(std::string_view code,
                                             const std::vector<std::string>& firstList,
                                             const std::vector<std::string>& secondList) {
  const SceneCode parsed = ParseSceneCode(code);
  const std::vector<std::string>& list = parsed.list == 1 ? secondList : firstList;
  if (parsed.index < 0 || static_cast<size_t>(parsed.index) >= list.size()) return std::nullopt;
  return list[static_cast<size_t>(parsed.index)];
}

std::optional<std::string> ActionScenePath(std::string_view kind, std::string_view sceneName,
                                           std::string_view unitSpecId,
                                           std::string_view motionSuffix) {
  const std::string motion = "motion" + std::string(motionSuffix);
  if (!IsPlainName(kind) || !IsPlainName(sceneName) || !IsPlainName(unitSpecId) ||
      !IsPlainName(motion)) {
    return std::nullopt;
  }
  std::string path(kActionSceneFolder);
  path += sceneName.front() == 'g' ? "gca" : "target";
  path += '/';
  path += kind;
  path += '/';
  path += unitSpecId;
  path += '/';
  path += motion;
  path += '/';
  path += sceneName;
  path += ".asp";
  return path;
}

std::string ShadowTexturePath(int32_t variation) {
  char name[32];
  std::snprintf(name, sizeof name, "shadow%02d", static_cast<int>(variation));
  // The name is at most 8 characters: further digits are cut.
  return "data/battle/texture/shadow/" + std::string(name).substr(0, 8) + ".dds";
}

namespace {

constexpr const char* kCutinFolder = "data/battle/cutin";

// One '/' between two non-empty parts unless one of them has it there.
std::string JoinCutinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  if (IsSeparator(a.back()) || IsSeparator(b.front())) return a + b;
  return a + "/" + b;
}

}  // namespace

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
      return std::string();
  }
}

std::string GetCutinSceneFolder(int32_t kind) {
  if (kind >= 1 && kind <= 6) return "scene_" + GetCutinSceneName(kind);
  if (!GetCutinSceneName(kind).empty()) return "scene_ca";
  return std::string();
}

std::string MakeCutinScenePath(int32_t kind) {
  return JoinCutinPath(JoinCutinPath(kCutinFolder, GetCutinSceneFolder(kind)),
                       GetCutinSceneName(kind) + ".asp");
}

std::string MakeCharaCutinScenePath(const std::string& a, const std::string& b) {
  const std::string base = a + "_" + b;
  return JoinCutinPath(JoinCutinPath(JoinCutinPath(kCutinFolder, "scene_chara"), base),
                       base + ".asp");
}

std::string MakeCharaCutinLipPath(const std::string& a, const std::string& b) {
  const std::string base = a + "_" + b;
  return JoinCutinPath(JoinCutinPath(JoinCutinPath(kCutinFolder, "scene_chara"), base),
                       base + "_lip");
}

std::string MakeCrossCutinSystemName() { return "cross_cutin_system.asp"; }

std::string MakeCrossCutinSystemPath() {
  return JoinCutinPath(JoinCutinPath(kCutinFolder, "system"), MakeCrossCutinSystemName());
}

}  // namespace Scene
