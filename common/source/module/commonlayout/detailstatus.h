#pragma once
// The windows of the unit status screen (StatusBase): this class is their
// base and, on its own, the machine window on the resident layout
// "detailedStatus": one machine (unit, warship or carrier platform) with
// its stats, gauges, aptitudes, team, crew and carried units, status
// icons and picture. The character window and the right window derive
// from it and override its virtual operations.
//
// Window states: 0 not set up, 1 fading in, 2 shown, 3 fading out, 100
// hidden; the right window also uses 10 and 11 for its sub-window switch.
// Main thread only, inside the host's update and draw.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/database/records.h"
#include "common/source/system/input/input.h"

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeBase;
class LayoutNodeFolder;
class LayoutNodeButton;
class LayoutNodeText;
class LayoutTexture;
}  // namespace LayoutAnime

namespace CommonLayout {

class ScrollText;
class StatusBase;

// One record the status screen showed, as its history keeps it.
struct StatusHistoryEntry {
  enum Kind : uint8_t { kCharacter = 0, kMachine = 1 };
  void* record = nullptr;  // a Military::Machine or Military::Character
  uint8_t kind = kMachine;
  uint8_t focusRight = 0;  // the right window had the focus when the record was left
  uint8_t troopMode = 0;   // the right window showed the troop page
  int32_t cursor = 0;      // cursor of the focused window when the record was left

  Military::Machine* GetMachine() const {
    return kind == kMachine ? static_cast<Military::Machine*>(record) : nullptr;
  }
  Military::Character* GetCharacter() const {
    return kind == kCharacter ? static_cast<Military::Character*>(record) : nullptr;
  }
};

// What a window's Decide chose (record null: nothing); same shape as a
// history entry, the third byte being the restore flag.
using DetailSelection = StatusHistoryEntry;

class DetailStatus {
 public:
  static constexpr const char* kPackage = "detailedStatus";
  static constexpr float kFadeSeconds = 0.1f;
  static constexpr size_t kTextureBudget = 50u * 1024u * 1024u;

  enum State : uint8_t {
    kNotSet = 0,
    kFadingIn = 1,
    kShown = 2,
    kFadingOut = 3,
    kSubWindowOpening = 10,
    kSubWindowClosing = 11,
    kHidden = 100,
  };

  DetailStatus(StatusBase* host, Military::Machine* machine, int32_t priority);
  virtual ~DetailStatus();
  DetailStatus(const DetailStatus&) = delete;
  DetailStatus& operator=(const DetailStatus&) = delete;

  // Virtual operations, in slot order.
  virtual void Setup(bool fill);
  virtual void Update(float dt);
  virtual void Draw();
  virtual DetailSelection Decide();
  virtual void Cancel();
  virtual bool HandleInput(const Input::ButtonState& buttons);
  virtual void HandleVertical(const Input::ButtonState& buttons) { (void)buttons; }
  virtual void HandleShoulder(const Input::ButtonState& buttons) { (void)buttons; }
  virtual void ResetCursor(bool fromLeft);
  virtual void ClearCursor() { SetCursor(-1); }
  virtual void SetCursor(int32_t cursor) { cursor_ = cursor; }
  virtual int32_t GetCursor() const { return cursor_; }
  virtual void SetShowBoardingInfo(bool show) { showBoardingInfo_ = show ? 1 : 0; }
  virtual void RefreshPicture(bool clear);

  void BeginFadeIn() {
    timer_ = 0.0f;
    state_ = kFadingIn;
  }
  void BeginFadeOut() {
    timer_ = 0.0f;
    state_ = kFadingOut;
  }

  // Shows a machine (the host also hands it to the right window this way).
  void SetData(Military::Machine* machine);

  uint8_t GetState() const { return state_; }
  Military::Machine* GetMachine() const { return machine_; }
  float GetAlpha() const { return alpha_; }
  bool HasMount() const { return hasMount_ != 0; }
  // The status icons of the machine (at most four; -1 in unused slots).
  const std::array<int32_t, 4>& GetIcons() const { return icons_; }
  int GetIconCount() const { return iconCount_; }
  // Entries the cursor can stand on: 6 for a warship (its crew), 2 for a
  // machine riding a carrier platform (pilot, platform), else 1.
  int GetPageCount() const;

  // The team text of a machine in its group: 103720 for the raid group's
  // first slot (or its carrier), 100220 for the master (or its carrier),
  // 103730 + 10 x team for a team member, -1 otherwise.
  static int32_t GetTeamTextId(const Military::Machine* machine);
  // The colour, sign and up-mark of a bonus: white and no mark for 0,
  // light blue "（＋" above, orange "（－" below.
  static void SetBonusStyle(LayoutAnime::LayoutNodeBase* colour, LayoutAnime::LayoutNodeText* sign,
                            LayoutAnime::LayoutNodeBase* up, int32_t bonus);
  // The status icon numbers of a machine in display order, capped at four:
  // 1 switching chain, 5 alternative forms, 2 extra action, 3 linked form,
  // 4 carries a carrier platform.
  static int CollectIcons(const Military::Machine* machine, std::array<int32_t, 4>* icons);

 protected:
  LayoutAnime::LayAniPackage* ReadyPackage(const char* name) const;
  // Fades: state 1 up to alpha 1 (state 2), state 3 down to 0 (state 100).
  void StepFade(float dt, LayoutAnime::LayAniPackage* package, const char* layout);
  void PlaySound(const char* name) const;
  // Pointer callbacks of the chips: enter moves the cursor there, release
  // with the first button asks the host to decide.
  void BindChipButton(LayoutAnime::LayoutNodeButton* button, bool boardingLoop);

  StatusBase* host_;
  uint8_t state_ = kNotSet;
  int32_t priority_;
  float alpha_ = 0.0f;
  int32_t cursor_ = -1;
  std::unique_ptr<LayoutAnime::LayoutTexture> textures_;
  std::string pictureName_;
  float timer_ = 0.0f;
  std::unique_ptr<ScrollText> nameMarquee_;
  uint8_t showBoardingInfo_ = 0;
  uint8_t hasMount_ = 0;
  Military::Machine* machine_;
  std::array<int32_t, 4> icons_ = {-1, -1, -1, -1};
  int iconCount_ = 0;

 private:
  void Refresh();
  void FillAptitude(LayoutAnime::LayoutNodeFolder* loop);
  void FillTeam(LayoutAnime::LayoutNodeFolder* loop);
  void FillCharacterChip(LayoutAnime::LayoutNodeFolder* loop);
  void FillSfsChip(LayoutAnime::LayoutNodeFolder* loop);
  void FillIcon(LayoutAnime::LayoutNodeFolder* loop);
  void FillBoardingChip(LayoutAnime::LayoutNodeFolder* loop);
  void OnChipCursorEnter(LayoutAnime::LayoutNodeButton* button, bool boardingLoop);
};

}  // namespace CommonLayout
