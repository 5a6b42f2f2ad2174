#pragma once
// The forecast of a group attack on screen: the layout "groupAttack" of
// the map's layout archive, which the forecast window draws itself in the
// group form (the stack's own panel stays dark then). Both main units
// ("playerMain", "enemyMain": HP, EN, weapon, power, hit rate or the
// action's text) and one loop item per further unit of each side
// ("PlayerSupportLoop"/"playerSupport", "EnemySupportLoop"/"enemySupport":
// number, HP and hit rate), and the battle-animation buttons and close
// button, which go to the window. The attacking side is on the player's half
// unless the window swapped the halves. A layout that cannot be had
// leaves the window working without it (one diagnostic line). Main thread
// only.

#include <cstdint>

namespace LayoutAnime {
class LayAniPackage;
}

namespace TMap {

class BattleConfirmation;
class BattleUnitStack;

class GroupForecastPanel {
 public:
  static constexpr const char* kLayoutName = "groupAttack";
  static constexpr int32_t kRootPriority = 3700;

  GroupForecastPanel(BattleConfirmation* window, const BattleUnitStack* stack, bool swapped);
  ~GroupForecastPanel();
  GroupForecastPanel(const GroupForecastPanel&) = delete;
  GroupForecastPanel& operator=(const GroupForecastPanel&) = delete;

  // Sets the layout up once it is ready; false while it is still loading.
  bool Prepare();
  // The whole panel's opacity (the window's fades).
  void SetAlpha(float alpha);
  void Draw();
  void Hide();
  bool IsSetUp() const { return setUp_; }

 private:
  LayoutAnime::LayAniPackage* Package() const;
  void FillMain(bool playerHalf);
  void FillSupport(bool playerHalf, int index);

  void BindButtons(bool bind);

  BattleConfirmation* window_;
  const BattleUnitStack* stack_;
  bool swapped_;
  bool requested_ = false;
  bool available_ = false;
  bool setUp_ = false;
};

}  // namespace TMap
