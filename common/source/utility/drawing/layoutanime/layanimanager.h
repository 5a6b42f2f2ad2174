#pragma once
// The registry of loaded layout packages and owner of one layout texture
// registry.
//
// A screen adds a package (from a zip file, from zip data in memory, or as
// a resident package that survives the soft reset), polls IsPackageReady
// each frame, then finds it by name, uses its layouts and nodes, draws it
// in its task's draw step and removes it when it ends. Once a frame the
// owner updates its manager: the update publishes the frame's pointer input
// to the button nodes, steps the texture registry and then every package.
// One global manager serves most screens; some modes keep their own.
//
// Package names: a package added from a file is named after the file (the
// part after the last '/' or '\' and before the last '.'); one added from
// memory takes the name given. Names compare byte for byte.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/system/input/inputstate.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"

namespace LayoutAnime {

// The pointer record every manager's Update writes and the button nodes
// read when drawn: the updating manager's previous pointer position and the
// frame's pointer record. One for the whole program, main thread only.
struct PointerInputState {
  float previous[3] = {0.0f, 0.0f, 0.0f};
  Input::MouseState current{};
};
PointerInputState& GetPointerInputState();

class LayAniManager {
 public:
  // Budget of the texture registry.
  static constexpr float kTextureBudgetMiB = 300.0f;

  LayAniManager();
  // Removes every package and deletes the registry.
  virtual ~LayAniManager();
  LayAniManager(const LayAniManager&) = delete;
  LayAniManager& operator=(const LayAniManager&) = delete;

  // Adds a package that loads the zip file at `path` asynchronously;
  // nothing when a package of its name exists. `unused` is kept for the
  // callers that pass it. Without shareExternals every External node of
  // the package gets a sub-package of its own (their zip files are read
  // once and shared).
  void AddLayoutFile(const char* path, int unused = 1, LayAniPackage* parent = nullptr,
                     bool shareExternals = true);
  // Adds a package over a zip image of `size` bytes; nothing when the name
  // exists. A null image is reported and adds nothing. The package reads
  // the image in place and does not own it: the caller keeps it alive
  // until the package is ready, has failed or has been removed (textures
  // and layouts are copied out while it loads). The game's callers add
  // images that outlive that: the common data kept for the whole run, and
  // the entries of the map's layout archive, which its resource manager
  // holds for the whole map (the sortie screen holds its archive until it
  // has removed its package).
  void AddLayout(const uint8_t* zip, size_t size, const char* name);
  // The same as a resident package whose entries are inflated before the
  // call returns.
  void AddResidentLayout(const uint8_t* zip, size_t size, const char* name);

  // The first package of that name, or null.
  LayAniPackage* FindPackage(const char* name) const;
  // True when the package exists and has loaded.
  bool IsPackageReady(const char* name) const;
  // True when the package exists and failed to load; it then never becomes
  // ready. (A missing or damaged external package only leaves its
  // External nodes empty.)
  bool IsPackageFailed(const char* name) const;
  // True when the package failed or is not there at all: it will never
  // become ready, so a screen waiting for it takes its failure path (it
  // closes, skips the package or shows what it has). The package's
  // failure has been reported where it happened.
  bool IsPackageUnavailable(const char* name) const;

  // With a name: removes the first package of that name unless it is
  // resident and force is clear, with the dictionary named by the name up
  // to its last '.'; true when removed. With null: removes every
  // non-resident package; true when one was removed.
  bool RemoveLayout(const char* name, bool force);
  // Removes every package (all) or every non-resident one.
  void RemoveAllPackages(bool all);
  // Soft reset: the non-resident packages go, the registry's name cache is
  // emptied; resident packages and their dictionaries stay.
  void ClearNonResident();
  // Shutdown: every package and the registry go.
  void Release();
  // Every package goes and a new registry is made.
  void ResetTextureCache();

  // The per-frame step; true while some package is loading, including the
  // frame on which one finishes.
  bool Update(float dt, Input::MouseState mouse);
  // Update with an all-zero pointer record.
  bool UpdateNoInput(float dt);
  // The package and registry steps of Update without touching the pointer
  // record: how a worker thread steps a manager (AsyncLayoutLoader).
  bool UpdatePackages(float dt);

  LayoutTexture* GetTextures() const { return textures_.get(); }
  size_t GetPackageCount() const { return packages_.size(); }
  const std::vector<std::unique_ptr<LayAniPackage>>& GetPackages() const { return packages_; }

 private:
  void RemovePackageAt(size_t index, const std::string& dictionary);

  std::vector<std::unique_ptr<LayAniPackage>> packages_;
  std::unique_ptr<LayoutTexture> textures_;
  float previousPointer_[3] = {0.0f, 0.0f, 0.0f};
};

// The path with the folder of the current language inserted before the
// file name ("data/layout/common/config.zip" in English is
// "data/layout/common/english/config.zip"; "config.zip" is
// "english/config.zip"). Japanese and null paths: unchanged, or "".
std::string GetLocalizedLayoutPath(const char* path);

// The global layout manager, constructed on first use.
LayAniManager& GetGlobalManager();

}  // namespace LayoutAnime
