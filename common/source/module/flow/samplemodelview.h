#pragma once
// Shows the bundled sample models turning in the default 3-D layer while
// the root task has no game scene to run: the model file and its
// animation library from the data folder, and beside it the COLLADA sample
// document imported with its light and animation, each drawn through its
// own model drawer every frame. Without the files (or graphics) it shows
// nothing; a damaged file is reported and skipped.

#include <memory>

#include "common/source/system/task/basetaskhandler.h"

namespace dav {
class ModelDrawer;
}

class SampleModelView : public BaseTaskHandler {
 public:
  static constexpr const char* kModelPath = "data/model/sample/cube.pmdl";
  static constexpr const char* kAnimationPath = "data/model/sample/cube.panm";
  static constexpr const char* kColladaPath = "data/model/sample/pyramid.dae";

  SampleModelView();
  ~SampleModelView() override;

  void Start() override;
  void Update(const TaskUpdateParam& /*param*/) override {}
  void Draw() override;
  void End() override;

  // Whether a model was loaded.
  bool HasModel() const { return drawer_ != nullptr; }
  // The model imported from the COLLADA document, or null.
  const dav::ModelDrawer* GetImportedModel() const { return imported_.get(); }

 private:
  void StartImportedModel();

  std::unique_ptr<dav::ModelDrawer> drawer_;
  std::unique_ptr<dav::ModelDrawer> imported_;
};
