#pragma once
// The full status of one unit on the map (type 107): the common status
// screen (machine, pilot and right-hand detail windows) in its map form,
// owned for as long as the task lives; the task ends in the frame in
// which the player closes the screen. A carrier platform with a rider
// shows the rider. Without a unit, or when the status screen's resident
// layouts cannot be had, the panel ends at once. The map's help line
// follows the screen's. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"

namespace CommonLayout {
class StatusBase;
}
namespace Military {
struct Character;
struct Machine;
struct Member;
}  // namespace Military

namespace TMap {

class Unit;

class StatusPanel final : public Task {
 public:
  static constexpr uint16_t kTypeId = TaskType::kStatusPanel;

  // `machinePage` opens on the machine (else on the pilot); `value` is
  // kept for the creator (1 from the unit command, 0 from the windows);
  // `priority` is the screen's draw priority base.
  StatusPanel(Unit* unit, bool machinePage, uint8_t value, int32_t priority);
  // A member record that has no map unit yet.
  StatusPanel(Military::Member* member, bool machinePage, uint8_t value, int32_t priority);
  ~StatusPanel() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  // Keeps the line: the screen sets its own help ids.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // The unit shown (the rider of a platform that carries one), or null.
  const Unit* GetShownUnit() const { return shown_; }
  uint8_t GetValue() const { return value_; }
  bool HasScreen() const { return screen_ != nullptr; }

 private:
  class LineSink;
  void Open(Military::Machine* machine, Military::Character* pilot, bool machinePage,
            int32_t priority);

  std::unique_ptr<LineSink> sink_;
  std::unique_ptr<CommonLayout::StatusBase> screen_;
  const Unit* shown_ = nullptr;
  uint8_t value_ = 0;
};

}  // namespace TMap
