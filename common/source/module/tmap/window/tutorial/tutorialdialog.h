#pragma once
// The map's tutorial pop-up (type 146): shows the queued tutorials
// (core/task/tutorialrequest.h) one after the other in the common tutorial
// viewer and ends one frame after the last one closes with the queue
// empty. Each viewer marks its tutorial as seen when it shows it. A request
// made while it lives only appends to the queue, so it shows that tutorial
// after the current one.
//
// A queued id the tutorial table lacks is dropped with one diagnostic
// line, and so is a tutorial whose layout cannot be had: a box that can
// never open would hold the map for good. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"

namespace CommonLayout {
class TutorialDialog;
class TutorialListPanel;
}  // namespace CommonLayout

namespace TMap {

class TutorialDialog final : public Task {
 public:
  static constexpr uint16_t kTypeId = TaskType::kTutorialDialog;
  static constexpr int32_t kViewerPriority = 30000;

  // A non-zero id is appended to the queue (the battle control and a few
  // unit tasks make the dialog this way instead of RequestTutorial).
  explicit TutorialDialog(int32_t id = 0);
  ~TutorialDialog() override;

  static bool IsTutorialShown(int32_t id) { return TMap::IsTutorialShown(id); }
  static void RequestTutorial(int32_t id) { TMap::RequestTutorial(id); }
  // Makes RequestTutorial add this dialog when none is live.
  static void InstallFactory();

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // Keeps the help line as it is.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // The viewer of the tutorial on screen, null between two.
  CommonLayout::TutorialDialog* GetViewer() const { return viewer_.get(); }
  // The id the viewer shows (0 without one).
  int32_t GetShownId() const { return shownId_; }

 private:
  void CloseViewer();

  std::unique_ptr<CommonLayout::TutorialDialog> viewer_;
  int32_t shownId_ = 0;
};

// The tutorial list of the system menu (type 145, command 13): every
// tutorial available so far, read again in the common list panel. Ends
// once the player leaves the list.
class Tutorial final : public Task {
 public:
  static constexpr uint16_t kTypeId = TaskType::kTutorialList;
  static constexpr int32_t kPanelPriority = 3700;
  static constexpr int32_t kHelpId = 3780;

  Tutorial();
  ~Tutorial() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // Closes the panel (its layouts and lists go), then the base's.
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  CommonLayout::TutorialListPanel* GetPanel() const { return panel_.get(); }
  // The list fades out and the task ends, when the list takes input
  // (true); otherwise false.
  bool RequestClose();

 private:
  std::unique_ptr<CommonLayout::TutorialListPanel> panel_;
};

// A tutorial a stage script asked for (type 147; System.ShowTutorial):
// while an event skip runs it waits; then it requests the tutorial and
// ends as soon as no tutorial dialog is live. The script runner holds its
// event skip back while one lives.
class ShowTutorialFromScript final : public Task {
 public:
  static constexpr uint16_t kTypeId = TaskType::kTutorialFromScript;

  explicit ShowTutorialFromScript(int32_t id) : Task(kTypeId, false), id_(id) {}

  void Update(const TaskParam& param) override;
  int32_t GetTutorialId() const { return id_; }
  bool IsRequested() const { return requested_; }

 private:
  int32_t id_;
  bool requested_ = false;
};

}  // namespace TMap
