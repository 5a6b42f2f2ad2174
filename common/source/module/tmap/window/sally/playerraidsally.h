#pragma once
// The raid group placement (map task type 76): when the sortie placement
// operation sends a raid group to a raid sortie point, this input state
// puts the group's crewed members on the point's free cells one after the
// other, then shows the member list of the layout "replaceRaidGroup",
// where the player takes members off again, places others by hand on a
// cell of the point (the cursor moves over the map; a unit of the largest
// size class is turned on its big cell with the shoulder buttons), looks
// at a member's status and finally confirms or cancels the placement.
//
// Confirming takes every placed member off and brings it back with the
// appearance effect on the same cell; cancelling takes them off and, as
// when nothing was placed, removes the members' units from the stage
// again. The owner reads `usedSlots` when the task ends: above 0 means
// members stand on the point.
//
// Without a member, a point, a map or its cursor the task ends at once; a
// layout that cannot be had ends it too (the layout package says why).
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/tmap/core/piece/previewpieces.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/window/sally/sallypackage.h"
#include "common/source/module/tmap/window/sally/sortiepoint.h"

namespace LayoutAnime {
class LayoutTexture;
}
namespace Military {
struct Member;
}

namespace TMap {

struct Cell;
class Map;
class Unit;

class PlayerRaidSally final : public MapControllerOperation {
 public:
  static constexpr uint16_t kTypeId = 76;
  static constexpr const char* kLayoutName = "replaceRaidGroup";
  static constexpr int32_t kHelpLine = 4882;
  // "used / capacity" of the count line; the plain format without it.
  static constexpr int32_t kCountText = 103644;
  static constexpr const char* kCountFallback = "%d / %d";
  // Dialog keys: a largest unit offered an ordinary cell, another unit
  // offered a big cell, a cell that does not take the unit.
  static constexpr const char* kLargeOnOrdinaryKey = "d01170";
  static constexpr const char* kOrdinaryOnBigKey = "d01171";
  static constexpr const char* kUnsuitableKey = "d01180";
  // The type ids of the tasks it waits for.
  static constexpr uint16_t kPlaceAppearType = 128;
  static constexpr uint16_t kAutoAppearType = 129;
  static constexpr uint16_t kTakeOffType = 130;
  static constexpr int32_t kStatusPriority = 4000;
  static constexpr uint16_t kCommandStatus = 1038;
  // The member menu's form changes (the second and the first kind).
  static constexpr uint16_t kCommandChain = 1012;
  static constexpr uint16_t kCommandAlternative = 1014;
  static constexpr int32_t kFormChangePriority = 3800;
  // The member list's slot of the decide button, and the list's slots.
  static constexpr int32_t kDecideSlot = 8;
  static constexpr int kSlotCount = 8;
  static constexpr int32_t kNoMemberSlot = 127;
  static constexpr float kFadeSeconds = 0.1f;
  // The first script number of the members placed automatically.
  static constexpr uint16_t kScriptNumberBase = 65000;

  // `flags` bits.
  static constexpr uint8_t kFlagBigCells = 0x01;
  static constexpr uint8_t kFlagCancelled = 0x02;
  static constexpr uint8_t kFlagCloseReleased = 0x04;
  static constexpr uint8_t kFlagDecideClicked = 0x08;
  static constexpr uint8_t kFlagMemberClicked = 0x10;
  static constexpr uint8_t kFlagMenuClicked = 0x20;

  enum State : int32_t {
    kStateSetUp = 0,
    kStateFadeIn = 1,
    kStateList = 2,
    kStateLoadFigure = 3,
    kStateMakeFigure = 4,
    kStatePlacing = 5,
    kStateDialog = 6,
    kStateTurning = 7,
    kStateWaitTask = 8,
    kStateNextAuto = 9,
    kStateTakeAllOff = 10,
    kStateWaitAll = 11,
    kStateFadeOut = 12,
    kStateEnd = 13,
  };

  PlayerRaidSally(SallyPoint* point, int groupIndex);
  ~PlayerRaidSally() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;
  // The member menu: status (1038); closing it gives the list its input
  // back.
  void OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner, uintptr_t data) override;
  void OnMenuClose(CommandMenu* menu) override;

  // Slots a member takes on a point: 2 for size class 5, 4 for size class
  // 6, otherwise 1; kNoMemberSlot without a member.
  static int32_t SlotSize(const Military::Member* member);
  const SallyPoint* GetPoint() const { return point; }

  // The pictures of the large members in the list: the dictionaries, the
  // texture names' endings, and the registry's budget.
  static constexpr const char* kLargeChipFolder = "data/images/ms_sortie_xl/";
  static constexpr const char* kLargestChipFolder = "data/images/ms_sortie_xxl/";
  static constexpr const char* kLargeChipSuffix = "_sortie_xl";
  static constexpr const char* kLargestChipSuffix = "_sortie_xxl";
  static constexpr float kUnitTextureMiB = 20.0f;
  static constexpr int32_t kLargeSlots = 2;
  static constexpr int32_t kLargestSlots = 4;
  // The form-change hint's animation: 0 opening, 1 pulsing, 2 still.
  enum HintState : int32_t { kHintOpening = 0, kHintPulse = 1, kHintStill = 2 };
  static constexpr float kHintOpeningSeconds = 0.33333334f;

  int32_t state = kStateSetUp;
  int32_t hintState = kHintStill;
  int32_t cursorSlot = kDecideSlot;
  int32_t usedSlots = 0;
  int32_t capacity = 0;
  std::vector<Military::Member*> members;
  std::vector<int32_t> slotStarts;
  SallyPoint* point = nullptr;
  Map* map = nullptr;
  int32_t mapIndex = -1;
  Unit* unit = nullptr;  // the unit placed by hand
  std::vector<std::pair<Unit*, CellPos>> takenOff;
  uint8_t flags = 0;
  uint16_t placeIndex = 0;
  float fadeTime = 0.0f;
  // The large members' pictures (from their dictionaries of the images
  // folder).
  std::unique_ptr<LayoutAnime::LayoutTexture> unitTexture;
  // The translucent figures of the unit placed by hand (and of the unit
  // it carries), on the cursor's cell while it is placed.
  PreviewPieces figures;

 protected:
  // While placing by hand: decide places at the cursor, back returns to
  // the member list.
  void OnDecide(Unit* atCursor) override;
  void OnCancel(Unit* atCursor) override;
  // While placing by hand: a click on the cursor's cell places there, any
  // other click moves the cursor (the base's).
  void OnPointerInput(const Input::MouseState& mouse) override;
  // The second pointer button backs out as the pad's back button does.
  void OnPointerSecondary(const Input::MouseState& mouse) override;

 private:
  LayoutAnime::LayAniPackage* Package() const;
  void SetUpLayout();
  void SetupMemberItem(int item);
  void UpdateCountText();
  void SetRootAlpha(float alpha);
  void SetRootVisible(bool visible);
  void SetStatusWindowEnabled(bool enabled);
  void SetListInput(bool on);

  // The member's unit, made and registered (with its carrier platform's)
  // when it has none; null when the stage does not take it.
  Unit* EnsureUnit(Military::Member* member);
  static bool IsOnMap(const Unit* unit);
  Military::Member* MemberAtCursor() const;
  int32_t SlotSizeOfUnit(const Unit* u) const;
  const std::vector<SallyCell>& CellsFor(const Unit* u) const;
  bool IsPointCell(const std::vector<SallyCell>& list, CellPos pos, uint8_t* direction) const;
  void ApplyCellTerrain(Unit* u, const Cell* cell) const;

  void PlaceNextMember();
  void NextAutomatic();
  void ShowMemberList();
  void ListInput(const TaskParam& param);
  void OpenStatus();
  // The member at the list cursor has a form to change to.
  bool CanTransform() const;
  // The form-change list for that member (each kind when allowed), left
  // of "placement_change".
  void OpenFormChange(bool chain, bool alternatives);
  // The menu of the member at the list cursor, beside "placement_change".
  void OpenMemberMenu();
  void FollowCursorDirection();
  void MoveFigures(const TaskParam& param);
  void UpdateHint();
  // The picture name of a member of 2 or 4 slots ("<machine>_sortie_xl" or
  // "_sortie_xxl"); empty for the others.
  static std::string LargeChipName(const Military::Member* member);
  // Registers the member's picture dictionary (a dictionary already there
  // is only marked used).
  void AddLargeChip(const Military::Member* member);
  void TurningInput(const TaskParam& param);
  void PlaceAtCursor();
  // Any unit of another group or army in the unit's footprint at the cell.
  bool ForeignUnitInFootprint(const Cell* cell, uint8_t direction) const;
  void MakeRoom();
  void PlaceSelectedUnit();
  void TakeAllOff();
  void PutAllBack();
  void RemoveMemberUnits();
  void Detach();

  SallyLayoutPackage package_{kLayoutName};
  bool shown_ = false;
  Task* dialog_ = nullptr;  // the root owns it
};

}  // namespace TMap
