#include "common/source/module/tmap/view/backgroundmodel.h"

#include <exception>

#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "engine/drawer/modeldrawer.h"
#include "engine/scenegraph/scene.h"
#include "engine/serialization/modelfile.h"

namespace TMap {

namespace {

// "folder/name.ext" -> "name".
std::string EntryStem(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind('.');
  const size_t end = dot == std::string::npos || dot < start ? name.size() : dot;
  return name.substr(start, end - start);
}

std::string EntryExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

bool ReadBackgroundModel(const uint8_t* data, uint32_t size, dav::ModelDrawer* model,
                         std::string* error) {
  if (data == nullptr || size == 0) return false;
  try {
    return dav::ReadModel(data, size, model);
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
}

void BindPackageTextures(ZipLoader* package, dav::Scene* scene,
                         const TextureSubstitutions& substitutions) {
  if (package == nullptr || scene == nullptr) return;
  const int count = package->GetCount();
  for (int i = 1; i < count; ++i) {
    const char* entryName = package->GetEntryName(i);
    if (entryName == nullptr || EntryExtension(entryName) != ".dds") continue;
    const std::string stem = EntryStem(entryName);
    std::string source = entryName;
    for (const auto& [from, to] : substitutions) {
      if (stem != from) continue;
      for (int j = 1; j < count; ++j) {
        const char* other = package->GetEntryName(j);
        if (other != nullptr && EntryStem(other) == to) source = other;
      }
      break;
    }
    uint32_t textureSize = 0;
    const uint8_t* textureData = package->FindEntryData(source.c_str(), &textureSize);
    if (dav::TexturePtr texture = CreateTexture(textureData, textureSize)) {
      scene->SetTexture(stem + ".png", texture);
    }
  }
}

}  // namespace TMap
