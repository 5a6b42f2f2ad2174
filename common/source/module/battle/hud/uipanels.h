#pragma once
// The battle HUD's main unit panels: for each side the main unit (a
// machine or a warship) with its name, pilot, chips, weapon, colour and an
// animated HP bar and HP number, over the layouts "1P_main" and "2P_main"
// of the HUD package. Every layout and node name beginning with "1P_" has
// a "2P_" twin, chosen by the panel's screen side.

#include <array>
#include <cstdint>
#include <string>

namespace LayoutAnime {
class LayAniObject;
class LayAniPackage;
class LayoutNodeLoop;
class LayoutNodeSprite;
}  // namespace LayoutAnime
namespace dav {
class Texture;
}
namespace Scene {
struct SceneRecord;
}

namespace Btl {

struct SceneRequest;
struct Slate;

// Seconds the green bar takes to reach a hit's HP (30 frames at 59.94),
// and the red bar the final HP at the result (60 frames).
inline constexpr float kUiGreenDrainSeconds = 0.50049996f;
inline constexpr float kUiRedDrainSeconds = 1.0009999f;

// The absolute value in full-width digits, "＋" or "－" before a non-zero
// value when a sign is asked for.
std::string FormatHudNumber(int64_t value, bool sign);
// HP: the formatted value below 100000, otherwise "？？？？？？".
std::string FormatHpText(int64_t hp);

// An HP bar's ratio, hp / maxHp; 0 for a record without a maximum.
float HpRatio(int32_t hp, int32_t maxHp);

// A name with its "1P" prefix turned to "2P" for the 2P side.
std::string SideName(const char* name, bool is1P);

// The two sprites of an "HP_bar" External node and their ratios.
struct UiHpBar {
  LayoutAnime::LayoutNodeSprite* red = nullptr;
  LayoutAnime::LayoutNodeSprite* green = nullptr;
  float target = 0.0f;
  float greenRatio = 0.0f;
  float redRatio = 0.0f;
  float rate = 0.0f;
  void Bind(LayoutAnime::LayAniPackage* external, float ratio);
  void ApplyGreen();
  void ApplyBoth();
  // One frame: red drains during the result, green otherwise.
  void Step(float dt, bool result);
};

class UiMainPanel {
 public:
  // `package` may be null (no HUD package): the panel then shows nothing.
  UiMainPanel(const Slate& slate, bool showsSide0, bool uses1P, bool namesHidden,
              LayoutAnime::LayAniPackage* package);
  // The package outlives the panel: the crew loop's callback goes with it.
  ~UiMainPanel();
  UiMainPanel(const UiMainPanel&) = delete;
  UiMainPanel& operator=(const UiMainPanel&) = delete;

  void TakeDamage(int32_t damage);
  void Update(float dt, bool result);
  void SetShown(bool shown);
  void PrepareScene(const Scene::SceneRecord& record);
  void StartResult();
  // The root's x for every animation (the HUD's slide).
  void SetOffsetX(float x);

  bool ShowsSide0() const { return showsSide0_; }
  bool Uses1P() const { return uses1P_; }
  int32_t GetCurrentHp() const { return currentHp_; }
  float GetDisplayedHp() const { return displayed_; }
  const UiHpBar& GetHpBar() const { return bar_; }
  LayoutAnime::LayAniObject* GetLayout() const { return layout_; }
  const char* GetLayoutName() const { return uses1P_ ? "1P_main" : "2P_main"; }

 private:
  std::string Name(const char* name) const { return SideName(name, uses1P_); }
  void SetHpText(int32_t hp);

  bool showsSide0_;
  bool uses1P_;
  bool namesHidden_;
  bool support_ = false;
  bool warship_ = false;
  LayoutAnime::LayAniPackage* package_;
  LayoutAnime::LayAniObject* layout_ = nullptr;
  const SceneRequest* request_ = nullptr;
  UiHpBar bar_;
  float displayed_ = 0.0f;
  float numberTarget_ = 0.0f;
  float numberRate_ = 0.0f;
  int32_t currentHp_ = 0;
  LayoutAnime::LayoutNodeLoop* crewLoop_ = nullptr;
  LayoutAnime::LayoutNodeSprite* crewFrame_ = nullptr;
  LayoutAnime::LayoutNodeSprite* crewChip_ = nullptr;
  std::array<dav::Texture*, 5> crew_{};
  uint32_t crewBase_ = 0;
};

}  // namespace Btl
