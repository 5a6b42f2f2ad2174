#pragma once
// The battle's resource loaders: scene nodes, the scene loader and the
// battle tasks never open battle files themselves; these turn a path into a
// ready object (a buffer, a model with its textures and animation library,
// an effect factory, a texture, an image sequence package) by the battle's
// path rules, filling the stores of resourcecache.h on the way. Each runs
// synchronously on the calling thread (a scene loader thread holding the
// loader context, or the main thread) and reports failure by its result;
// nothing here throws for bad data.
//
// "data/battle/" (12 characters) is the common root; most rules look at the
// part of a path below it ("rel").

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/source/module/battle/resourcecache.h"

namespace dav {
class ModelDrawer;
class SsaPlayerWrapper;
class Texture;
}  // namespace dav
namespace Scene {
class SraPackage;
}

namespace Btl {

inline constexpr std::string_view kBattleRoot = "data/battle/";

// A copy of the file in a new buffer (release with File::FreeBuffer) and its
// size, or null. With `mirrored`, a path below "data/battle/action_scene/"
// reads its mirrored form ("_r" before the third '/' after that prefix, or
// before the last one when there are fewer) when that file exists.
uint8_t* ReadFile(std::string_view path, uint32_t* size, bool mirrored);
// The same with the cut-in rule: the mirrored candidate has "_r" before the
// path's last four characters (its extension); usedMirrored tells whether
// it was taken.
uint8_t* ReadCutinFile(std::string_view path, uint32_t* size, bool mirrored, bool* usedMirrored);
// The mirrored action-scene path ReadFile tries, or "" when the rule gives
// none.
std::string MirroredActionScenePath(std::string_view path);

// Model loaders (the drawer's scene; see modelloader.h for LoadModel).
using ModelLoader = bool (*)(dav::ModelDrawer* drawer, const char* name, const uint8_t* data,
                             size_t size, bool weld);
// Reads the file through the cache and hands it to the loader as a ".pmdl"
// model; true when the file was found, whatever the loader answered.
bool LoadModelFile(std::string_view path, dav::ModelDrawer* drawer, ModelLoader loader);
// A scene's model by the path rules: a file of its own ("scene/..." outside
// model folders, "action_scene/.../dae/...", "cutin/...", "bg/light..." as
// its first 30 characters plus ".pmdl") or an entry of its folder's package
// (".zip"; "effects/..." packages are the path less its last 5 characters),
// whose textures then load from the same package. With `mark` the model
// loads through LoadModelAndMark. True when the model was found and handed
// to the loader.
bool LoadSceneModel(dav::ModelDrawer* drawer, std::string_view path, bool mark = false);
// 0: model (and animation, when a path of 6 or more characters is given);
// 1: model loaded, animation missing or rejected; 2: model not found. The
// drawer's scene, when it has one at the end, has its content-changed flag
// raised.
int32_t LoadModelWithAnimation(dav::ModelDrawer* drawer, std::string_view modelPath,
                               std::string_view animationPath);
// Every texture of the drawer scene's table from the package's ".dds"
// entries (through the texture map, keyed rel + name).
void LoadModelTextures(dav::ModelDrawer* drawer, ZipFile* package, std::string_view rel);
// Gives the table entry of that name the texture (an empty one empties the
// slot); a name the table lacks is not added.
void SetModelTexture(dav::ModelDrawer* drawer, std::string_view name,
                     std::shared_ptr<dav::Texture> texture);

// The effect factory of an effect path, through the effect-package map, or
// null (paths of 20 characters or less, without '/', missing packages,
// entries or rejected definitions).
std::shared_ptr<dav::effect::EffectFactory> LoadEffectPackage(std::string_view path);
std::shared_ptr<dav::effect::EffectFactory> LoadEffectPackageFile(std::string_view folder,
                                                                  std::string_view entry);
// The package folder and ".fgv" entry an effect path names; false for a
// path the rules do not cover.
bool SplitEffectPath(std::string_view path, std::string* folder, std::string* entry);
// A new factory from the package's entry, or null.
std::unique_ptr<dav::effect::EffectFactory> CreateEffectFactoryFromZip(Zip::Handle* package,
                                                                       const char* entryName);
// Binds the factory's textures from the package's "<name>.dds" entries.
void BindEffectTextures(dav::effect::EffectFactory* factory, Zip::Handle* package);

// A new DDS texture of a cut-in file (not kept in the texture map), or
// null. With `mirrored`, a "data/battle/cutin/" path takes its "_r" file
// when that exists.
std::unique_ptr<dav::Texture> LoadCutinTexture(std::string_view path, bool mirrored);
// A DDS picture as a shared texture, or null.
std::shared_ptr<dav::Texture> DecodeDdsTexture(const uint8_t* data, size_t size);

// A sprite animation player of the package's first ".exs" entry (package
// path without ".zip"), with the textures of the cells the last animation
// of that id shows: "<cell name>_r.dds" when mirrored and present, else
// "<cell name>.dds"; cells whose entry is missing or does not decode stay
// without. Null without the package, an ".exs" entry, or for data the
// player rejects. Owned by the caller.
std::unique_ptr<dav::SsaPlayerWrapper> LoadExsAnimation(std::string_view packagePath,
                                                        int32_t animationId, bool mirrored);
// The kind a package's first ".exs" entry names by the letter before its
// extension: 'x' 0, 'y' 1, anything else (or no entry, no package) 2.
int32_t GetExsSuffixKind(std::string_view packagePath);
// A new copy of the file read through the cache (release it with
// File::FreeBuffer), and its size.
bool ReadCachedFile(const char* path, uint8_t** buffer, uint32_t* size);

// The image sequence package of a frame path: the path's folder + ".sra",
// read directly (not cached), opened. Both owned by the caller; free the
// buffer (File::FreeBuffer) after destroying the package.
struct SraLoad {
  std::unique_ptr<Scene::SraPackage> package;
  uint8_t* buffer = nullptr;
};
SraLoad LoadSra(std::string_view path);

}  // namespace Btl
