#include "common/source/module/battle/resourceloaders.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "common/source/module/battle/modelloader.h"
#include "common/source/module/battle/scene/srapackage.h"
#include "common/source/system/file/file.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mwcore/mwcore.h"
#include "engine/drawer/modeldrawer.h"
#include "engine/effect/effectfactory.h"
#include "engine/exs/exsfile.h"
#include "engine/exs/ssaplayerwrapper.h"
#include "engine/image/ddsdecoder.h"
#include "engine/renderer/devicetexture.h"
#include "engine/scenegraph/scene.h"

namespace Btl {
namespace {

constexpr std::string_view kActionScenePrefix = "data/battle/action_scene/";
constexpr std::string_view kCutinPrefix = "data/battle/cutin/";
constexpr std::string_view kEffectsPrefix = "data/battle/effects/";
// "bg/light..." models are named by this many characters of their path.
constexpr size_t kLightModelPrefix = 30;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool FileExists(std::string_view path) {
  std::error_code error;
  return std::filesystem::is_regular_file(MwCore::Fs::GetRootPath() + std::string(path), error);
}

// The path's part below "data/battle/", or the whole path when it is no
// longer than the root.
std::string_view BelowRoot(std::string_view path) {
  return path.size() > kBattleRoot.size() ? path.substr(kBattleRoot.size()) : path;
}

// "_r" before the last four characters (the extension).
std::string InsertBeforeExtension(std::string_view path) {
  std::string out(path.substr(0, path.size() - 4));
  out += "_r";
  out += path.substr(path.size() - 4);
  return out;
}

uint8_t* ReadPath(std::string_view path, uint32_t* size) {
  const std::string text(path);
  return ReadWholeFile(text.c_str(), size);
}

}  // namespace

std::string MirroredActionScenePath(std::string_view path) {
  if (path.size() <= 24 || !StartsWith(path, kActionScenePrefix)) return {};
  // The third '/' after the prefix, or the last '/' there is.
  size_t at = kActionScenePrefix.size() - 1;
  int found = 0;
  for (size_t i = kActionScenePrefix.size(); i < path.size() && found < 3; ++i) {
    if (path[i] == '/') {
      at = i;
      ++found;
    }
  }
  std::string out(path.substr(0, at));
  out += "_r";
  out += path.substr(at);
  return out;
}

uint8_t* ReadFile(std::string_view path, uint32_t* size, bool mirrored) {
  if (mirrored) {
    const std::string candidate = MirroredActionScenePath(path);
    if (!candidate.empty() && FileExists(candidate)) return ReadPath(candidate, size);
  }
  return ReadPath(path, size);
}

uint8_t* ReadCutinFile(std::string_view path, uint32_t* size, bool mirrored, bool* usedMirrored) {
  if (usedMirrored != nullptr) *usedMirrored = false;
  if (mirrored && path.size() >= 4) {
    const std::string candidate = InsertBeforeExtension(path);
    if (FileExists(candidate)) {
      if (usedMirrored != nullptr) *usedMirrored = true;
      return ReadPath(candidate, size);
    }
  }
  return ReadPath(path, size);
}

bool LoadModelFile(std::string_view path, dav::ModelDrawer* drawer, ModelLoader loader) {
  const auto holder = std::dynamic_pointer_cast<DataHolder>(GetFileCache().Get(path));
  if (holder == nullptr) return false;
  loader(drawer, ".pmdl", holder->Bytes(), holder->ByteCount(), true);
  return true;
}

bool LoadSceneModel(dav::ModelDrawer* drawer, std::string_view path, bool mark) {
  if (path.size() <= kBattleRoot.size()) return false;
  const ModelLoader loader = mark ? LoadModelAndMark : LoadModel;
  const std::string_view rel = path.substr(kBattleRoot.size());
  const size_t lastSlash = path.rfind('/');
  // The file's folder and the folder above it.
  std::string_view folder, parent;
  if (lastSlash != std::string_view::npos && lastSlash > 0) {
    const size_t folderStart = path.rfind('/', lastSlash - 1);
    const size_t begin = folderStart == std::string_view::npos ? 0 : folderStart + 1;
    folder = path.substr(begin, lastSlash - begin);
    if (folderStart != std::string_view::npos && folderStart > 0) {
      const size_t parentStart = path.rfind('/', folderStart - 1);
      const size_t parentBegin = parentStart == std::string_view::npos ? 0 : parentStart + 1;
      parent = path.substr(parentBegin, folderStart - parentBegin);
    }
  }
  if (StartsWith(rel, "scene/")) {
    if (!StartsWith(folder, "model") && !StartsWith(parent, "model")) {
      return LoadModelFile(path, drawer, loader);
    }
  } else if (StartsWith(rel, "action_scene")) {
    if (folder == "dae") return LoadModelFile(path, drawer, loader);
  } else if (StartsWith(rel, "bg/light")) {
    const std::string file = std::string(path.substr(0, kLightModelPrefix)) + ".pmdl";
    return LoadModelFile(file, drawer, loader);
  } else if (StartsWith(rel, "cutin")) {
    return LoadModelFile(path, drawer, loader);
  }
  // An entry of a package.
  std::string_view packagePath;
  if (StartsWith(rel, "effects")) {
    packagePath = path.substr(0, path.size() - 5);  // rel is longer than 5
  } else {
    if (lastSlash == std::string_view::npos) return false;
    packagePath = path.substr(0, lastSlash);
  }
  if (lastSlash == std::string_view::npos) return false;
  const std::string entryName(path.substr(lastSlash + 1));
  std::shared_ptr<ZipHolder> package;
  if (StartsWith(rel, "bg")) {
    uint32_t size = 0;
    uint8_t* bytes = ReadPath(std::string(packagePath) + ".zip", &size);
    if (bytes != nullptr) package = MakeZipHolder(bytes, size);
  } else {
    package = LoadZip(packagePath);
  }
  if (package == nullptr) return false;
  ZipFile* zip = package->Zip();
  const int index = zip->find(entryName.c_str());
  if (index < 0) return false;
  loader(drawer, ".pmdl", zip->getData(index), zip->getLoadedSize(index), true);
  LoadModelTextures(drawer, zip, rel);
  return true;
}

int32_t LoadModelWithAnimation(dav::ModelDrawer* drawer, std::string_view modelPath,
                               std::string_view animationPath) {
  const auto load = [&]() -> int32_t {
    if (!LoadSceneModel(drawer, modelPath, false)) return 2;
    if (animationPath.size() < 6) return 0;
    const auto holder = std::dynamic_pointer_cast<DataHolder>(GetFileCache().Get(animationPath));
    if (holder == nullptr) return 1;
    return LoadAnimationLibrary(drawer, ".panm", holder->Bytes(), holder->ByteCount()) ? 0 : 1;
  };
  const int32_t result = load();
  if (drawer != nullptr && drawer->GetScene() != nullptr) drawer->GetScene()->contentChanged = true;
  return result;
}

std::shared_ptr<dav::Texture> DecodeDdsTexture(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0 || size > UINT32_MAX) return nullptr;
  dav::DdsDecoder decoder(data, static_cast<uint32_t>(size));
  auto texture = std::make_shared<dav::Texture>();
  if (!decoder.Decode(texture.get(), 0)) return nullptr;
  return texture;
}

void LoadModelTextures(dav::ModelDrawer* drawer, ZipFile* package, std::string_view rel) {
  if (drawer == nullptr || drawer->GetScene() == nullptr || package == nullptr) return;
  std::vector<std::string> names;
  for (const auto& [name, texture] : drawer->GetScene()->textures) names.push_back(name);
  for (const std::string& name : names) {
    const std::string key = std::string(rel) + name;
    std::shared_ptr<dav::Texture> texture = FindTexture(key);
    if (texture == nullptr) {
      const size_t dot = name.rfind('.');
      const std::string ddsName = name.substr(0, dot) + ".dds";
      const int index = package->find(ddsName.c_str());
      if (index >= 0) {
        texture = DecodeDdsTexture(package->getData(index), package->getLoadedSize(index));
        if (texture == nullptr) continue;  // the drawer keeps what it has
        StoreTexture(key, texture);
      }
    }
    SetModelTexture(drawer, name, std::move(texture));
  }
}

void SetModelTexture(dav::ModelDrawer* drawer, std::string_view name,
                     std::shared_ptr<dav::Texture> texture) {
  if (drawer == nullptr || drawer->GetScene() == nullptr) return;
  drawer->GetScene()->SetTexture(name, std::move(texture));
  drawer->MarkDirty();
}

bool SplitEffectPath(std::string_view path, std::string* folder, std::string* entry) {
  const size_t lastSlash = path.rfind('/');
  if (path.size() <= 20 || lastSlash == std::string_view::npos) return false;
  if (StartsWith(path, "data/battle/bg") || StartsWith(path, "data/battle/cutin")) {
    const size_t dot = path.find('.');
    // A dot before the file name (in a folder) does not end it.
    const size_t end = dot == std::string_view::npos || dot < lastSlash ? path.size() : dot;
    *folder = std::string(path.substr(0, lastSlash));
    *entry = std::string(path.substr(lastSlash + 1, end - lastSlash - 1)) + ".fgv";
    return true;
  }
  if (!StartsWith(path, kEffectsPrefix)) return false;
  const size_t group = path.find('/', kEffectsPrefix.size());
  if (group == std::string_view::npos) return false;
  const std::string_view file = path.substr(lastSlash + 1);
  const size_t n = path.substr(kEffectsPrefix.size(), 2) == "99" ? 7 : 6;
  // The name is sliced at fixed positions: too short a name names nothing.
  if (file.size() < n + 6) return false;
  *folder = std::string(path.substr(0, group + 1)) + std::string(file.substr(0, n)) +
            std::string(file.substr(n + 4, 2));
  *entry = std::string(file.substr(n, 3)) + std::string(file.substr(n + 6));
  return true;
}

std::shared_ptr<dav::effect::EffectFactory> LoadEffectPackage(std::string_view path) {
  std::string folder, entry;
  if (!SplitEffectPath(path, &folder, &entry)) return nullptr;
  return LoadEffectPackageFile(folder, entry);
}

std::unique_ptr<dav::effect::EffectFactory> CreateEffectFactoryFromZip(Zip::Handle* package,
                                                                       const char* entryName) {
  if (package == nullptr || entryName == nullptr) return nullptr;
  const int index = package->find(entryName);
  if (index < 0) return nullptr;
  return dav::effect::EffectFactory::Create(package->getData(index), package->getLoadedSize(index));
}

void BindEffectTextures(dav::effect::EffectFactory* factory, Zip::Handle* package) {
  if (factory == nullptr || package == nullptr) return;
  for (const std::string& name : factory->GetTextureNames()) {
    if (name.size() > 59) continue;
    const int index = package->find((name + ".dds").c_str());
    if (index < 0) continue;
    if (auto texture = DecodeDdsTexture(package->getData(index), package->getLoadedSize(index))) {
      factory->SetTexture(name, std::move(texture));
    }
  }
}

std::shared_ptr<dav::effect::EffectFactory> LoadEffectPackageFile(std::string_view folder,
                                                                  std::string_view entry) {
  const std::string folderRel(BelowRoot(folder));
  const std::string key = folderRel + std::string(entry);
  if (auto hit = FindEffectPackage(key)) return hit;
  const std::shared_ptr<ZipHolder> package = LoadZip(folder);
  if (package == nullptr) return nullptr;
  const std::string entryName(entry);
  std::shared_ptr<dav::effect::EffectFactory> factory =
      CreateEffectFactoryFromZip(package->Zip(), entryName.c_str());
  if (factory == nullptr) return nullptr;
  for (const std::string& name : factory->GetTextureNames()) {
    const std::string textureKey = folderRel + name;
    std::shared_ptr<dav::Texture> texture = FindTexture(textureKey);
    if (texture == nullptr) {
      const int index = package->Zip()->find((name + ".dds").c_str());
      if (index < 0) continue;
      texture =
          DecodeDdsTexture(package->Zip()->getData(index), package->Zip()->getLoadedSize(index));
      if (texture == nullptr) continue;
      StoreTexture(textureKey, texture);
    }
    factory->SetTexture(name, std::move(texture));
  }
  StoreEffectPackage(key, factory);
  return factory;
}

std::unique_ptr<dav::Texture> LoadCutinTexture(std::string_view path, bool mirrored) {
  std::string file(path);
  if (mirrored && path.size() > 17 && StartsWith(path, kCutinPrefix)) {
    const std::string candidate = InsertBeforeExtension(path);
    if (FileExists(candidate)) file = candidate;
  }
  const auto holder = std::dynamic_pointer_cast<DataHolder>(GetFileCache().Get(file));
  if (holder == nullptr || holder->Bytes() == nullptr) return nullptr;
  auto texture = std::make_unique<dav::Texture>();
  dav::DdsDecoder decoder(holder->Bytes(), holder->ByteCount());
  if (!decoder.Decode(texture.get(), 0)) return nullptr;
  return texture;
}

namespace {

// The first entry whose name ends in ".exs" (case-sensitive), or -1.
int FindExsEntry(const Zip::Handle& package) {
  for (int i = 0; i < package.getCount(); ++i) {
    const std::string_view name(package.getName(i));
    if (name.size() >= 4 && name.substr(name.size() - 4) == ".exs") return i;
  }
  return -1;
}

// The cells the parts of animation `index` show (cell keys of the cell
// tracks), ascending.
std::set<int> CellsShown(const Exs::Data& data, int index) {
  std::set<int> cells;
  Exs::Animation animation;
  if (!data.GetAnimation(index, &animation)) return cells;
  for (int e = 0; e < animation.entryCount; ++e) {
    Exs::Entry entry;
    if (!data.GetEntry(animation, e, &entry)) continue;
    for (int t = 0; t < entry.trackCount; ++t) {
      Exs::Track track;
      if (!data.GetTrack(entry, t, &track) ||
          track.attribute != static_cast<uint8_t>(Exs::Attribute::Cell)) {
        continue;
      }
      for (int k = 0; k < track.keyCount; ++k) {
        Exs::Key key;
        // A cell number with its top bit set marks no picture.
        if (data.GetKey(track, k, &key) && key.valueType == Exs::ValueType::CellRef &&
            key.cell >= 0) {
          cells.insert(key.cell);
        }
      }
    }
  }
  return cells;
}

}  // namespace

std::unique_ptr<dav::SsaPlayerWrapper> LoadExsAnimation(std::string_view packagePath,
                                                        int32_t animationId, bool mirrored) {
  const std::shared_ptr<ZipHolder> package = LoadZip(packagePath);
  if (package == nullptr) return nullptr;
  ZipFile* zip = package->Zip();
  const int index = FindExsEntry(*zip);
  if (index < 0 || zip->getData(index) == nullptr) return nullptr;
  const uint8_t* bytes = zip->getData(index);
  auto player = std::make_unique<dav::SsaPlayerWrapper>();
  if (player->SetData(std::vector<uint8_t>(bytes, bytes + zip->getLoadedSize(index))) != 0) {
    return nullptr;
  }
  Exs::Data data;
  if (data.Load(player->GetData(), zip->getLoadedSize(index)) != 0) return player;
  int chosen = -1;
  for (int i = 0; i < data.GetAnimationCount(); ++i) {
    Exs::Animation animation;
    if (data.GetAnimation(i, &animation) && animation.id == animationId) chosen = i;
  }
  if (chosen < 0) return player;
  for (const int cell : CellsShown(data, chosen)) {
    Exs::Cell record;
    if (!data.GetCell(cell, &record) || record.name.empty()) continue;
    const std::string name(record.name);
    int entry = mirrored ? zip->find((name + "_r.dds").c_str()) : -1;
    if (entry < 0) entry = zip->find((name + ".dds").c_str());
    if (entry < 0) continue;
    player->SetCellImage(cell, zip->getData(entry), zip->getLoadedSize(entry));
  }
  return player;
}

int32_t GetExsSuffixKind(std::string_view packagePath) {
  const std::shared_ptr<ZipHolder> package = LoadZip(packagePath);
  if (package == nullptr) return 2;
  const int index = FindExsEntry(*package->Zip());
  if (index < 0) return 2;
  const std::string_view name(package->Zip()->getName(index));
  if (name.size() < 5) return 2;
  const char letter = name[name.size() - 5];
  return letter == 'x' ? 0 : letter == 'y' ? 1 : 2;
}

bool ReadCachedFile(const char* path, uint8_t** buffer, uint32_t* size) {
  if (path == nullptr || buffer == nullptr) return false;
  const auto holder = std::dynamic_pointer_cast<DataHolder>(GetFileCache().Get(path));
  if (holder == nullptr || holder->Bytes() == nullptr) return false;
  auto* copy = static_cast<uint8_t*>(Memory::Alloc(holder->ByteCount()));
  if (copy == nullptr) return false;
  std::memcpy(copy, holder->Bytes(), holder->ByteCount());
  *buffer = copy;
  if (size != nullptr) *size = holder->ByteCount();
  return true;
}

SraLoad LoadSra(std::string_view path) {
  const size_t lastSlash = path.rfind('/');
  const std::string packagePath =
      std::string(lastSlash == std::string_view::npos ? path : path.substr(0, lastSlash)) + ".sra";
  SraLoad load;
  uint32_t size = 0;
  load.buffer = ReadPath(packagePath, &size);
  if (load.buffer == nullptr) return {};
  load.package = std::make_unique<Scene::SraPackage>();
  load.package->Open(load.buffer, size);
  return load;
}

}  // namespace Btl
