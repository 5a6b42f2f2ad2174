#pragma once
// Test support: the skip dialog's answer as its owner reads it. Set as the
// dialog's listener, it keeps the result when the dialog is reaped and
// hands the removal on to the owner (the stage script runner).

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/window/skipdialog.h"

namespace TMapTest {

class SkipDialogAnswer final : public TMap::Task::EventListener {
 public:
  explicit SkipDialogAnswer(TMap::Task::EventListener* owner) : owner_(owner) {}
  bool OnTaskEnd(TMap::Task*) override { return false; }
  void OnTaskRemoved(TMap::Task* task) override {
    result = static_cast<TMap::SkipDialog*>(task)->GetResult();
    owner_->OnTaskRemoved(task);
  }
  // -1 until the dialog is reaped.
  int32_t result = -1;

 private:
  TMap::Task::EventListener* owner_;
};

}  // namespace TMapTest
