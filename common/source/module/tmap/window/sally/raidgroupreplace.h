#pragma once
// The raid group replacement (map task type 76): during the sortie
// placement the player picks a unit of a raid group standing on a raid
// sortie point and moves it to another cell of that point, swapping places
// with the member standing there (or moving onto a free cell). Every cell
// of the point gets a numbered marker, the layout "replaceRaidGroup" lists
// the point's cells with their units, and the chosen unit is drawn
// translucent at the map cursor, above the other pieces, until the player
// decides (both units vanish and reappear on each other's cell) or backs
// out (nothing moves).
//
// Without a point, a map, its cursor or with the unit on none of the
// point's cells the task ends at once. Main thread only.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/window/sally/sallypackage.h"
#include "common/source/module/tmap/window/sally/sortiepoint.h"

namespace dav {
class Sprite3d;
}

namespace TMap {

class EffectPlayer;
class Map;
class Unit;

class RaidGroupReplace final : public MapControllerOperation, public TimingListener {
 public:
  static constexpr uint16_t kTypeId = 76;
  static constexpr const char* kLayoutName = "replaceRaidGroup";
  static constexpr int32_t kHelpLine = 4882;
  // The cell markers: the effects of the map's effect list, the digits of
  // the common texture, their sort values.
  static constexpr uint32_t kFirstCellEffect = 10001;
  static constexpr uint32_t kOtherCellEffect = 10002;
  static constexpr uint8_t kMarkerAnimation = 1;
  static constexpr const char* kDigitTexture = "simple_damage";
  static constexpr int32_t kDigitPriority = 150300;
  static constexpr int32_t kMarkerPriority = 150090;
  static constexpr float kDigitScale = 0.6f;
  static constexpr int32_t kTimingFadeIn = 7;
  static constexpr int32_t kTimingFadeOut = 8;
  static constexpr float kFadeSeconds = 0.1f;
  static constexpr float kChosenAlpha = 0.5f;

  enum State : int32_t {
    kStateSetUp = 0,
    kStateMarkers = 1,
    kStateChoose = 3,
    kStateSwapOut = 4,
    kStateSwapIn = 5,
    kStateFadeOutStart = 6,
    kStateFadingOut = 7,
  };

  // A marker of one cell: its effect and its digit.
  struct Marker {
    EffectPlayer* effect = nullptr;  // owned
    std::unique_ptr<dav::Sprite3d> digit;
    float source[4] = {0, 0, 0, 0};  // x0, y0, x1, y1 in texels
    int16_t x = 0, y = 0;
  };

  RaidGroupReplace(SallyPoint* point, Unit* unit);
  ~RaidGroupReplace() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  void OnTiming(TimingParameter* timing) override;

  // The digit's rectangle (x, y, width, height) in the digit texture.
  static void DigitRect(int number, float* x, float* y, float* width, float* height);
  const SallyPoint* GetPoint() const { return point; }
  const std::vector<Marker>& GetMarkers() const { return markers; }

  int32_t state = kStateSetUp;
  int32_t selected = -1;
  int32_t swapIndex = -1;
  std::vector<Unit*> units;
  Unit* unit = nullptr;
  SallyPoint* point = nullptr;
  std::vector<Marker> markers;
  Map* map = nullptr;
  int32_t mapIndex = -1;

 protected:
  void OnDecide(Unit* atCursor) override;
  void OnCancel(Unit* atCursor) override;

 private:
  LayoutAnime::LayAniPackage* Package() const;
  void SetUpLayout();
  void SetupMemberItem(int item);
  void SetRootAlpha(float alpha);
  void SetMarkersShown(bool shown);
  void Release(Unit* u);
  void StartFade(int32_t id);

  SallyLayoutPackage package_{kLayoutName};
  bool shown_ = false;
  bool holding_ = false;  // the chosen unit is drawn as chosen
};

}  // namespace TMap
