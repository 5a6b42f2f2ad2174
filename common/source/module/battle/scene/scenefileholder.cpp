#include "common/source/module/battle/scene/scenefileholder.h"

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenepath.h"
#include "native/log.h"

namespace Scene {

std::string JoinDataPath(const std::string& a, const std::string& b) {
  std::string out = a;
  if (!a.empty() && a.back() != '/' && !b.empty() && b.front() != '/') out += '/';
  return out + b;
}

std::string FileNameOf(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) return path;
  if (separator + 1 == path.size()) return ".";
  return path.substr(separator + 1);
}

bool LeavesDataFolder(const std::string& relative) {
  if (relative.empty() || DataPath(relative)) return false;
  native::Log("Scene data path %s leaves the data folder: not loaded\n", relative.c_str());
  return true;
}

std::string WithExtension(const std::string& name, const char* extension) {
  const size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && name != "." && name != "..";
  return (hasExtension ? name.substr(0, dot) : name) + extension;
}

std::string DataPathBeside(const std::string& file, const std::string& name) {
  const size_t separator = file.find_last_of("/\\");
  const std::string folder = separator == std::string::npos ? "" : file.substr(0, separator);
  return JoinDataPath(JoinDataPath("data/", folder), name);
}

dav::RenderNode* SceneFileHolder::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)param;
  (void)overrideNodes;
  return nullptr;
}

std::string SceneFileHolder::GetFileName() const {
  return FileNameOf(node->file_holder().file_path());
}

std::string SceneFileHolder::GetFilePath() const {
  return JoinDataPath("data/", node->file_holder().file_path());
}

}  // namespace Scene
