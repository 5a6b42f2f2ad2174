#pragma once
// Registry of loaded layout packages and owner of the layout texture
// registry. One global instance serves most screens; some modes keep
// their own.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/source/system/input/inputstate.h"

namespace LayoutAnime {

// A loaded layout package, found by its file base name. Resident packages
// survive the teardown between passes of the frame loop.
class LayAniPackage {
 public:
  LayAniPackage(std::string name, bool resident) : name_(std::move(name)), resident_(resident) {}
  virtual ~LayAniPackage() = default;
  virtual void Update(float /*dt*/) {}
  const std::string& GetName() const { return name_; }
  bool IsResident() const { return resident_; }

 private:
  std::string name_;
  bool resident_;
};

class LayAniManager {
 public:
  LayAniManager() = default;
  ~LayAniManager() = default;
  LayAniManager(const LayAniManager&) = delete;
  LayAniManager& operator=(const LayAniManager&) = delete;

  // Per-frame update: publishes the pointer state to the node hit tests,
  // updates the texture registry, then every package.
  void Update(float dt, Input::MouseState mouse);
  // Deletes every package not marked resident and empties the texture
  // registry's name map.
  void ClearNonResident();
  // Deletes every package and the texture registry (shutdown).
  void Release();

  // Takes ownership of a package; returns it.
  LayAniPackage* AddPackage(std::unique_ptr<LayAniPackage> package);
  LayAniPackage* FindPackage(const std::string& name) const;
  // Deletes the packages of that name, resident or not; true when one was.
  bool RemovePackage(const std::string& name);
  size_t GetPackageCount() const { return packages_.size(); }

  // Texture registry name map: texture name -> registry slot.
  void RegisterTextureName(const std::string& name, int slot) { textureNames_[name] = slot; }
  size_t GetTextureNameCount() const { return textureNames_.size(); }

  // The pointer state published by the last Update (read by hit tests).
  static const Input::MouseState& GetPointerState();

 private:
  std::vector<std::unique_ptr<LayAniPackage>> packages_;
  std::map<std::string, int> textureNames_;
};

// The global layout manager, constructed before start-up.
LayAniManager& GetGlobalManager();

}  // namespace LayoutAnime
