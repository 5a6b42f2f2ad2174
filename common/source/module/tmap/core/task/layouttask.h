#pragma once
// A map task bound to one 2-D layout package of the global layout manager
// by name. On start it has the package loaded (from the map's resource
// manager, unless the layout manager already holds one of that name) and
// registered under the name; it binds to the package once the layout
// manager reports it ready and draws it while bound. Layout tasks on the
// same package share it: each holds it from its start to its end, and
// the package is removed from the layout manager when the last holder
// ends, unless one of its holders keeps it resident. A package that
// cannot be given or fails to load puts the task in the failed layout
// state with one diagnostic (OnLayoutFailed); the task then runs on
// without a layout. Map windows and effect layouts derive from it and
// fill in the hooks. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"

namespace LayoutAnime {
class LayAniObject;
class LayAniPackage;
}  // namespace LayoutAnime

namespace TMap {

class LayoutTask : public Task {
 public:
  enum LayoutState : uint8_t {
    kLayoutLoading = 0,
    kLayoutReady = 1,
    kLayoutFailed = 2,
  };

  LayoutTask(uint16_t typeId, bool inputEnabled, bool keepResident);
  ~LayoutTask() override;

  // Has the package loaded and registered when the layout manager does
  // not hold it yet, and holds it; then OnInitialize. A package the
  // resource manager cannot give is reported ("[TMap::LayoutTask] ...")
  // and the layout state becomes failed (OnLayoutFailed).
  void Initialize(const TaskParam& param) override;
  // Binds the package on the first update on which it is ready (then
  // OnLayoutReady, once); a package that failed to load, or went away
  // before it was ready, is reported once and the layout state becomes
  // failed (OnLayoutFailed, once); then OnUpdate.
  void Update(const TaskParam& param) override;
  // While bound the package and then OnDrawLayout; OnDraw always.
  void Draw(const TaskParam& param) override;
  // The base; the task lets go of the package (the last holder removes it
  // from the layout manager unless it is kept resident) and the binding
  // is cleared; then OnTerminate.
  void Terminate(const TaskParam& param) override;

  // The package name (a layout package's base name).
  virtual const char* GetLayoutName() const = 0;

  // A hold on a map layout package as a layout task takes it (loaded and
  // registered when the layout manager lacks it; the last hold to go
  // removes the package), for owners that are not layout tasks. `given`
  // tells whether the map could give the package.
  static std::shared_ptr<void> HoldPackage(const char* name, bool* given);

  // The package's layout of the same name; null while unbound.
  LayoutAnime::LayAniObject* GetLayout() const;
  // Shows or hides every layout of the bound package.
  void SetVisible(bool visible);
  LayoutAnime::LayAniPackage* GetPackage() const { return package_; }
  bool IsKeptResident() const { return keepResident_; }
  uint8_t GetLayoutState() const { return layoutState_; }
  bool IsLayoutFailed() const { return layoutState_ == kLayoutFailed; }

 protected:
  virtual void OnInitialize(const TaskParam& param) { (void)param; }
  virtual void OnUpdate(const TaskParam& param) { (void)param; }
  virtual void OnDraw(const TaskParam& param) { (void)param; }
  virtual void OnDrawLayout(const TaskParam& param) { (void)param; }
  virtual void OnTerminate(const TaskParam& param) { (void)param; }
  virtual void OnLayoutReady(const TaskParam& param) { (void)param; }
  virtual void OnLayoutFailed(const TaskParam& param) { (void)param; }

 private:
  class PackageHold;
  // Failed layout state, its one diagnostic (`given`: the package was
  // given but failed to load) and OnLayoutFailed.
  void SetFailed(const TaskParam& param, bool given, const char* name);

  LayoutAnime::LayAniPackage* package_ = nullptr;
  std::shared_ptr<PackageHold> hold_;
  bool keepResident_;
  uint8_t layoutState_ = kLayoutLoading;
};

// Makes the layout package `name` available to the global layout
// manager under `registeredAs` (null: its own name): true when the manager
// holds that name already or the package was added from the map's layout
// package source (the task of the resource manager's type in the map's
// registry); false for a null name or when neither has it. A package
// registered under another name keeps its layouts' own names, so several
// copies of one package can play side by side.
bool AddMapLayoutPackage(const char* name, const char* registeredAs = nullptr);

}  // namespace TMap
