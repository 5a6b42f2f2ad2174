#pragma once
// The character window of the unit status screen, on the resident layout
// "characterDetailedStatus": one pilot or crew member with name, level
// and experience, the eleven stats with their bonuses, tension, picture,
// place in its group and a chip of the machine it belongs to. Deciding on
// the chip walks to that machine.

#include <cstdint>

#include "common/source/module/commonlayout/detailstatus.h"

namespace CommonLayout {

class DetailCharacterStatus : public DetailStatus {
 public:
  static constexpr const char* kPackage = "characterDetailedStatus";

  DetailCharacterStatus(StatusBase* host, Military::Character* character, int32_t priority);
  ~DetailCharacterStatus() override;

  void Setup(bool fill) override;
  void Update(float dt) override;
  void Draw() override;
  DetailSelection Decide() override;
  bool HandleInput(const Input::ButtonState& buttons) override;
  void ResetCursor(bool fromLeft) override;
  void RefreshPicture(bool clear) override;

  // Shows a character; null clears the picture.
  void SetCharacter(Military::Character* character);
  Military::Character* GetCharacter() const { return character_; }
  // The group text of the character: 0 none, 103720 raid group's first
  // pilot, 100210 warship crew, 100220 the master's pilot, 103730 team 1,
  // 103740 otherwise.
  int32_t GetTeamTextId() const;

 private:
  void Refresh();
  void LoadPicture();
  // The machine of the character's member as this page counts it (none for
  // an own character in the management menu's first status mode).
  Military::Machine* ShownMachine() const;
  void FillUnitChip(LayoutAnime::LayoutNodeFolder* loop);

  Military::Character* character_;
};

}  // namespace CommonLayout
