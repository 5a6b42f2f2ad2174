#include "common/source/module/battle/scene/sceneloader.h"

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "common/source/module/battle/scene/scenefile.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/scenepath.h"
#include "common/source/system/file/file.h"
#include "common/source/system/mwcore/mwcore.h"
#include "engine/platform/asyncwork.h"
#include "engine/platform/filesystem/path.h"
#include "native/log.h"

namespace Scene {
namespace {

// Frees a file buffer when the load is over, whatever its outcome.
struct FileBuffer {
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
  ~FileBuffer() { File::FreeBuffer(bytes); }
};

std::unique_ptr<SceneManager> LoadFile(SceneLoader& loader, const std::string& path,
                                       SceneManager* parent, bool mirrored) {
  FileBuffer buffer;
  if (mirrored) {
    if (std::optional<std::string> variant = MirroredActionScenePath(path)) {
      buffer.bytes = ReadSceneFile(variant->c_str(), &buffer.size);
    }
  }
  if (buffer.bytes == nullptr) buffer.bytes = ReadSceneFile(path.c_str(), &buffer.size);
  if (buffer.bytes == nullptr) {
    native::Log("## Scene::SceneLoader - the scene file cannot be read (%s)\n", path.c_str());
    return nullptr;
  }
  std::unique_ptr<SceneManager> manager =
      loader.LoadFromMemory(buffer.bytes, static_cast<int>(buffer.size), parent);
  if (manager == nullptr) {
    native::Log("## Scene::SceneLoader - the scene file is damaged or has no root node (%s)\n",
                path.c_str());
  }
  return manager;
}

template <typename Table>
std::unique_ptr<Table> ParseTable(const void* data, int size) {
  if (data == nullptr || size < 0) return nullptr;
  return Table::Parse(static_cast<const uint8_t*>(data), static_cast<size_t>(size));
}

}  // namespace

uint8_t* ReadSceneFile(const char* path, uint32_t* outSize) {
  if (outSize != nullptr) *outSize = 0;
  if (path == nullptr) return nullptr;
  // Only files inside the data folder, and only files that are there: the
  // file layer would print its own lines for a missing one, and the caller
  // prints the one line a failed load gets.
  const std::string_view text(path);
  constexpr std::string_view kData = "data/";
  if (text.substr(0, kData.size()) != kData || !DataPath(text.substr(kData.size()))) {
    return nullptr;
  }
  if (!dav::filesystem::PathExists((MwCore::Fs::GetRootPath() + path).c_str())) return nullptr;
  File::Handle handle;
  if (!handle.open(path)) return nullptr;
  handle.read();
  // The file thread serves every request to its end (a stopped file layer
  // drops it back to idle), so this wait ends; a fixed-step frame's held
  // loads of this thread start first.
  if (dav::AreLoadsHeld()) File::Manager::ReleaseHeld();
  while (handle.wait(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (handle.getState() != File::Handle::kDone) return nullptr;
  const uint32_t size = handle.getSize();
  uint8_t* bytes = handle.getData(true);
  if (bytes == nullptr) return nullptr;
  if (outSize != nullptr) *outSize = size;
  return bytes;
}

std::unique_ptr<SceneManager> SceneLoader::Load(const char* path) {
  if (path == nullptr) return nullptr;
  return LoadFile(*this, path, nullptr, false);
}

std::unique_ptr<SceneManager> SceneLoader::LoadSubScene(const char* path, SceneManager* parent,
                                                        bool mirrored) {
  if (path == nullptr) return nullptr;
  return LoadFile(*this, path, parent, mirrored);
}

std::unique_ptr<SceneManager> SceneLoader::LoadFromMemory(const void* data, int size,
                                                          SceneManager* parent) {
  if (data == nullptr || size < 0) return nullptr;
  std::unique_ptr<SceneFile> file =
      SceneFile::Parse(static_cast<const uint8_t*>(data), static_cast<size_t>(size));
  if (file == nullptr) return nullptr;
  return SceneManager::Build(std::move(file), parent);
}

std::unique_ptr<SceneBombData> SceneLoader::LoadBombData(const void* data, int size) {
  return ParseTable<SceneBombData>(data, size);
}

std::unique_ptr<SceneCockpitBgData> SceneLoader::LoadCockpitBgData(const void* data, int size) {
  return ParseTable<SceneCockpitBgData>(data, size);
}

std::unique_ptr<SceneFilterData> SceneLoader::LoadFilterData(const void* data, int size) {
  return ParseTable<SceneFilterData>(data, size);
}

}  // namespace Scene
