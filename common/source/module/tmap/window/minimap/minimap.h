#pragma once
// The minimap: a map task (type 61) that shows the whole current map in a
// panel at the top right of the screen, 12 pixels to a cell: the map's
// picture in a frame, its free-placement areas, every unit as a block in
// its side's colour and the camera's view as an outline. While it is open
// it holds the input focus and the player pans the camera (pointer drag,
// camera stick, direction buttons; the wheel zooms); Cancel, a secondary
// click or the release of the status button closes it, and the map's
// cursor then jumps to the middle of what the camera shows, unless
// nothing was moved. With the options allowing it, the shoulder buttons
// switch to the neighbouring map first.
//
// The stage opens it (Stage::OpenMiniMap, through the maker that
// InstallFactory gives it) and hands it the next map and its picture when
// it switches maps. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "engine/math/vector.h"

namespace TMap {

// Where the panel's picture lies on the 1920 x 1080 screen.
struct MiniMapPlacement {
  float left = 0.0f;
  float top = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

class MiniMap final : public Task, public MiniMapView {
 public:
  static constexpr uint16_t kTypeId = MiniMapView::kTypeId;
  static constexpr float kPixelsPerCell = 12.0f;
  static constexpr float kMargin = 20.0f;
  // Below the sortie banner while the sortie placement runs.
  static constexpr float kSortieTop = 180.0f;
  static constexpr int32_t kHelpMessage = 4591;
  static constexpr const char* kOpenSound = "sa00110.hqa";
  static constexpr const char* kCloseSound = "sa00050.hqa";
  static constexpr const char* kFrameTexture = "edge_mini";
  // Draw priorities: frame, picture, areas, units, view outline.
  static constexpr int32_t kPriorityFrame = 1000;

  // Not owned: the map and its picture (12 texels to a cell from the
  // map's origin; null draws the panel without one). Plays the opening
  // sound and remembers where the camera stands.
  MiniMap(Map* map, const Drawing::Texture* picture);
  // Marks the minimap closed (IsMiniMapClosed).
  ~MiniMap() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // The cursor follows the view (MoveCursorToView), then the closing sound.
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  // Its release closes the minimap.
  bool TakesStatusButton() const override { return true; }

  // The map the stage switched to, with its picture.
  void ShowMap(Map* map, const Drawing::Texture* picture) override;
  // Stage::OpenMiniMap makes minimaps of this kind from now on.
  static void InstallFactory();
  Map* GetMap() const { return map_; }
  const Drawing::Texture* GetPicture() const { return picture_; }
  // When a direction button was pressed or the camera left the place it
  // had at the opening: the map's cursor goes to the cell under the middle
  // of the camera's view. Otherwise nothing.
  void MoveCursorToView();
  bool IsMoved() const { return moved_; }

 private:
  // To the map `step` away, when the map stands still and the options
  // allow it for the buttons in use (`modified`: the modifier is held).
  void SwitchMap(int32_t step, bool modified);

  const Drawing::Texture* picture_ = nullptr;
  Map* map_ = nullptr;
  bool moved_ = false;
  dav::math::Vector3 cameraAtOpen_;
};

// The picture's place for the map: its playable cells at 12 pixels each,
// 20 pixels from the right edge, 20 from the top (180 while the sortie
// placement runs).
MiniMapPlacement PlaceMiniMap(const Map& map, bool sortie);

// False from the construction of a minimap until its deletion; true
// otherwise (also before any was opened).
bool IsMiniMapClosed();

}  // namespace TMap
