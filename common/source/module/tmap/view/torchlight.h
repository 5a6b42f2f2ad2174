#pragma once
// The torch of night and cave stages: a map task (type 112) that replaces
// the lights of the default 3-D scene by one spot light, "torch", shining
// straight down from high above a cell or above a unit it follows (also
// between cells while the unit moves). When it ends the map's background
// gives the scene the map's own lights again. The stage script starts and
// ends it ("SetTorchLight"); after a map switch the stage has a live torch
// set its light up again over the new map's lights. Several torches may
// live at once: they share the one light. While it lives the torch is the
// scene's only light: lights that join it (the background lighting a new
// map) make it set its light up again. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace dav {
class Light;
}

namespace TMap {

class Unit;

class TorchLight final : public Task {
 public:
  static constexpr uint16_t kTypeId = 112;
  static constexpr const char* kLightName = "torch";
  // The light stands this high over the lit point.
  static constexpr float kHeight = 2000.0f;

  // A torch over `cell`; a cell with a negative coordinate ends the task
  // on its first frame.
  explicit TorchLight(CellPos cell);
  // A torch that follows `unit` (not owned; the map keeps its units while
  // the stage lives).
  explicit TorchLight(Unit* unit);
  ~TorchLight() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;

  // Deletes every light of the default 3-D scene and makes the torch's
  // light there, pointing down, at the origin until the next update.
  void SetupTorch();

  const Unit* GetUnit() const { return unit_; }
  CellPos GetCell() const { return cell_; }
  // The torch's light in the default 3-D scene (null without one).
  static dav::Light* FindLight();

 private:
  Unit* unit_ = nullptr;
  CellPos cell_{-1, -1};
};

}  // namespace TMap
