#pragma once
// A map task bound to one 2-D layout package of the global layout manager
// by name. On start it has the package loaded (from the map's resource
// manager, unless the layout manager already holds one of that name) and
// registered under the name; it binds to the package once the layout
// manager reports it ready, draws it while bound, and removes it when the
// task ends unless it is kept resident. Map windows and effect layouts
// derive from it and fill in the hooks. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"

namespace LayoutAnime {
class LayAniObject;
class LayAniPackage;
}  // namespace LayoutAnime

namespace TMap {

class LayoutTask : public Task {
 public:
  LayoutTask(uint16_t typeId, bool inputEnabled, bool keepResident);

  // Has the package loaded and registered when the layout manager does
  // not hold it yet; then OnInitialize. A package the resource manager
  // cannot give is reported ("[TMap::LayoutTask] ...") and never binds.
  void Initialize(const TaskParam& param) override;
  // Binds the package on the first update on which it is ready (then
  // OnLayoutReady, once); then OnUpdate.
  void Update(const TaskParam& param) override;
  // While bound the package and then OnDrawLayout; OnDraw always.
  void Draw(const TaskParam& param) override;
  // The base; the package is removed from the layout manager unless kept
  // resident, and the binding cleared; then OnTerminate.
  void Terminate(const TaskParam& param) override;

  // The package name (a layout package's base name).
  virtual const char* GetLayoutName() const = 0;

  // The package's layout of the same name; null while unbound.
  LayoutAnime::LayAniObject* GetLayout() const;
  // Shows or hides every layout of the bound package.
  void SetVisible(bool visible);
  LayoutAnime::LayAniPackage* GetPackage() const { return package_; }
  bool IsKeptResident() const { return keepResident_; }

 protected:
  virtual void OnInitialize(const TaskParam& param) { (void)param; }
  virtual void OnUpdate(const TaskParam& param) { (void)param; }
  virtual void OnDraw(const TaskParam& param) { (void)param; }
  virtual void OnDrawLayout(const TaskParam& param) { (void)param; }
  virtual void OnTerminate(const TaskParam& param) { (void)param; }
  virtual void OnLayoutReady(const TaskParam& param) { (void)param; }

 private:
  LayoutAnime::LayAniPackage* package_ = nullptr;
  bool keepResident_;
};

}  // namespace TMap
