#pragma once
// The capture command (type 11): the input state that shows the capturing
// unit's capture range, marks the opponents inside it that carry the
// status marker, and on each confirmed choice plays the capture effect
// (type 12), puts the captured machine (and the carrier platform it
// rides) into the campaign's capture list and takes it off the map. It
// stays until the player cancels, the range is empty, or the last
// candidate's capture effect has ended.
//
// A choice is refused (sound "sa00070.hqa") off the range or off the
// candidates; when the capture list has no room for every machine the
// choice would take (the unit and its carrier platform), the choice is
// refused with the "d01220" notice and nothing is taken, so no machine is
// lost to a full list. A capture effect that cannot play does not keep
// the captured unit on the map. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"

namespace TMap {

class CommandRangeRenderer;
class LockonEffectRenderer;
class RangeArea;

class CaptureUnit final : public MapControllerOperation {
 public:
  static constexpr uint16_t kTypeId = 11;
  static constexpr uint16_t kCaptureEffectType = 12;

  bool IsRangeDisplayAllowed() const override { return false; }
  static constexpr uint32_t kCaptureEffect = 10011;
  static constexpr int32_t kHelpMessage = 5330;
  static constexpr const char* kListFullMessage = "d01220";
  static constexpr int32_t kRangeBudget = 1500;
  static constexpr float kRangeScale = 0.6f;
  static constexpr float kJumpSeconds = 0.01f;
  // Option-part effect codes that widen the capture range.
  static constexpr uint16_t kRangePartA = 800;
  static constexpr uint16_t kRangePartB = 810;

  explicit CaptureUnit(Unit* user);
  ~CaptureUnit() override;

  // The maker of command 1025 (the rider-or-self captures).
  static Task* Make(Unit* subject, Unit* other, uintptr_t data);
  static void InstallCommandTask();

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  // Every unit of the user's map bright again, then the base's End.
  void End() override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  // The capture effect's end: with no candidate left the command ends.
  bool OnTaskEnd(Task* task) override;

  Unit* GetUser() const { return user_; }
  const std::vector<Unit*>& GetCandidates() const { return candidates_; }
  Unit* GetHovered() const { return hovered_; }
  Unit* GetPendingRemoval() const { return pendingRemoval_; }
  bool IsRangeComplete() const { return rangeComplete_; }
  const std::vector<CellPos>& GetRangeCells() const { return rangeCells_; }
  const CommandRangeRenderer* GetRangeRenderer() const { return rangeRenderer_.get(); }
  // The lock-on marks over the candidates while they live; null before.
  LockonEffectRenderer* GetLockon() const;

 protected:
  void OnDecide(Unit* unit) override;
  void OnCancel(Unit* unit) override;
  void OnPrevAReleased() override;
  void OnNextAReleased() override;
  void OnPrevBReleased() override;
  void OnNextBReleased() override;

 private:
  bool InRange(CellPos cell) const;
  // The cursor to the next (previous) candidate in reading order.
  void Jump(bool forward);
  // Takes the unit waiting for its effect off the map.
  void RemovePending();

  Unit* user_;
  std::vector<Unit*> candidates_;
  Unit* pendingRemoval_ = nullptr;
  Unit* hovered_ = nullptr;
  std::unique_ptr<RangeArea> range_;
  bool rangeComplete_ = false;
  std::vector<CellPos> rangeCells_;
  std::unique_ptr<CommandRangeRenderer> rangeRenderer_;
  LockonEffectRenderer* lockon_ = nullptr;  // a root task, not owned
};

// The capture range: a warship's group captain command range; any other
// unit's raid command range widened by the effect range of each fitted
// part (slots 0..2) of effect code 800 or 810; within 0..255.
uint8_t GetCaptureRange(const Unit& user);
// The opponents of the user on its map that carry the status marker and
// lie within 1..the capture range (emptied first; in map order).
void CollectCaptureCandidates(const Unit& user, std::vector<Unit*>* out);
// Whether a fitted part (slots 0..2) permits capturing.
bool HasCapturePart(const Unit& unit);
// The capture list's free entries (its configured limit less the entries
// in use).
int32_t GetCaptureListRoom();
// Stores the spec of the unit's machine in the capture list; its slot or
// -1 (no machine, or no room).
int32_t AddToCaptureList(const Unit& unit);

}  // namespace TMap
