#include "common/source/module/battle/scene/scenefileholder.h"

#include "common/source/module/battle/resourceloaders.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenepath.h"
#include "engine/platform/filesystem/path.h"
#include "engine/renderer/devicetexture.h"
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

dav::RenderNode* ScenePathHolder::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)param;
  (void)overrideNodes;
  return nullptr;
}

std::string ScenePathHolder::GetFileName() const { return FileNameOf(GetHeldPath()); }

std::string ScenePathHolder::GetFilePath() const { return JoinDataPath("data/", GetHeldPath()); }

const std::string& SceneFileHolder::GetHeldPath() const { return node->file_holder().file_path(); }

SceneTextureHolder::~SceneTextureHolder() = default;

void SceneTextureHolder::Setup() {
  texture.reset();
  const std::string path = GetFilePath();
  constexpr std::string_view kData = "data/";
  const std::string relative =
      path.compare(0, kData.size(), kData) == 0 ? path.substr(kData.size()) : path;
  if (LeavesDataFolder(relative)) return;
  texture = Btl::LoadCutinTexture(path, IsFlippedX());
}

std::string SceneTextureHolder::GetFileName() const {
  return dav::filesystem::ReplaceExtension(SceneFileHolder::GetFileName(), ".dds").String();
}

std::string SceneTextureHolder::GetFilePath() const {
  return dav::filesystem::ReplaceExtension(SceneFileHolder::GetFilePath(), ".dds").String();
}

const std::string& SceneDirectoryHolder::GetHeldPath() const {
  return node->directory_holder().directory_path();
}

}  // namespace Scene
