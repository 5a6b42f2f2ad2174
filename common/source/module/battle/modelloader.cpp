#include "common/source/module/battle/modelloader.h"

#include <cctype>
#include <exception>
#include <string>
#include <string_view>

#include "engine/collada/colladaimport.h"
#include "engine/drawer/modeldrawer.h"
#include "engine/scenegraph/scene.h"
#include "engine/serialization/modelfile.h"
#include "native/log.h"

namespace Btl {
namespace {

// The extension of a path (from its last dot after the last slash), or the
// whole name when it is one, in lower case; "" without a dot.
std::string LowerExtension(const char* name) {
  if (name == nullptr) return {};
  const std::string_view text(name);
  const size_t slash = text.find_last_of("/\\");
  const size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string extension(text.substr(dot));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace

bool LoadModel(dav::ModelDrawer* drawer, const char* name, const uint8_t* data, size_t size,
               bool weld) {
  if (drawer == nullptr) return false;
  const std::string extension = LowerExtension(name);
  if (extension == ".dae" || extension == ".daa") {
    dav::Scene* scene = dav::collada::Import(data, size, weld);
    if (scene == nullptr) {
      native::Log("## Btl::LoadModel - \"%s\" gave no scene\n", name);
      return false;
    }
    drawer->SetScene(scene);
    return true;
  }
  if (extension == ".pmdl") {
    try {
      return dav::ReadModel(data, size, drawer);
    } catch (const std::exception& error) {
      native::Log("## Btl::LoadModel - \"%s\" is damaged (%s)\n", name, error.what());
      return false;
    }
  }
  native::Log("## Btl::LoadModel - \"%s\" is not a model file\n", name != nullptr ? name : "");
  return false;
}

bool LoadModelAndMark(dav::ModelDrawer* drawer, const char* name, const uint8_t* data, size_t size,
                      bool weld) {
  const bool loaded = LoadModel(drawer, name, data, size, weld);
  if (drawer != nullptr && drawer->GetScene() != nullptr) drawer->GetScene()->contentChanged = true;
  return loaded;
}

bool LoadAnimationLibrary(dav::ModelDrawer* drawer, const char* name, const uint8_t* data,
                          size_t size) {
  if (drawer == nullptr) return false;
  if (LowerExtension(name) != ".panm") {
    native::Log("## Btl::LoadAnimationLibrary - \"%s\" is not an animation library file\n",
                name != nullptr ? name : "");
    return false;
  }
  dav::AnimationLibrary library;
  try {
    library = dav::ReadAnimationLibrary(data, size);
  } catch (const std::exception& error) {
    native::Log("## Btl::LoadAnimationLibrary - \"%s\" is damaged (%s)\n", name, error.what());
    return false;
  }
  if (drawer->GetScene() == nullptr) {
    native::Log("## Btl::LoadAnimationLibrary - the model drawer has no scene for \"%s\"\n", name);
    return false;
  }
  dav::ApplyAnimationLibrary(drawer, library);
  return true;
}

}  // namespace Btl
