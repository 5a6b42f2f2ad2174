#pragma once
// The music editor over a running stage (type 27), opened from the map's
// system menu. The task runs the editor's own task tree itself (start,
// update, draw, end); as the newest task it holds the map's focus, so the
// map goes on behind the editor without the player's input. The editor
// borrows the map's help line. Once the editor has finished, the stage's music comes
// back: the assignment the map played last when it can be played, else
// the music that was playing when the editor opened, over a 0.8-second
// fade; then the task ends. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"

namespace EditBGM {
class EditBGMTask;
}

namespace TMap {

class EditBgm final : public Task {
 public:
  static constexpr uint16_t kType = 27;
  static constexpr float kMusicFade = 0.8f;

  EditBgm();
  ~EditBgm() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  // The editor writes the borrowed line itself: the map keeps it.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // The editor while it runs; null before the first frame and after it
  // has finished.
  EditBGM::EditBGMTask* GetEditor() const { return editor_.get(); }
  // The music number playing when the editor opened (-1: none).
  int32_t GetStageMusic() const { return stageMusic_; }

 private:
  void ResumeStageMusic() const;

  std::unique_ptr<EditBGM::EditBGMTask> editor_;
  int32_t stageMusic_ = -1;
};

// Installs the maker of the system menu's music editor command.
void InstallEditBgmCommand();

}  // namespace TMap
