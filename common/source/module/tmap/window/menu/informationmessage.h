#pragma once
// The map's help line at the bottom of the screen (type 53): each frame it
// asks the task that has the input focus for its help id and shows that
// message on the common information line. A positive id shows message
// 300000 + id, -1 an empty line, -2 keeps the line, -3 hides it; a focus
// task that gives a hide count above 0 gets the empty line. While a
// script event has run longer than half a second the line is hidden.
// The line starts hidden. Main thread only.

#include <cstdint>

#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class InformationMessage final : public Task {
 public:
  static constexpr uint16_t kTypeId = 53;

  InformationMessage();

  // The line's draw priority (the game-over screen lifts it over itself).
  void SetLinePriority(int32_t priority) { line_.SetPriority(priority); }
  const CommonLayout::InformationMessage& GetLine() const { return line_; }
  // The line itself, for a panel that sets its own help id (the tutorial
  // list).
  CommonLayout::InformationMessage& GetLine() { return line_; }

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

 private:
  CommonLayout::InformationMessage line_;
};

}  // namespace TMap
