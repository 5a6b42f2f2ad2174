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

}  // namespace Scene
