#pragma once
// The music editor's shell screens: the background with the information
// line (screen 1), the two-level menu (screen 2), the saving message
// (screen 11) and the reset question (screen 13).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/source/module/editbgm/editbgmtask.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace CommonLayout {
class CommonDialog;
class InformationMessage;
class TopBGAnime;
}  // namespace CommonLayout

namespace SaveLoad {
class SystemDataSave;
}

namespace EditBGM {

// Screen 1: the layout "EditBGMBG", the information line and, from the
// scene switch, the animated common background.
class EditBGMBG final : public EditBGMTaskHandler {
 public:
  static constexpr const char* kLayoutName = "EditBGMBG";
  static constexpr int32_t kBackgroundPriority = -10;

  // `borrowed`: the map's information line, used as it is (neither
  // updated, drawn nor deleted here); null makes the screen its own.
  explicit EditBGMBG(CommonLayout::InformationMessage* borrowed);
  ~EditBGMBG() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  void OnSuspend() override;
  void OnResume() override;

  // id >= 0: message 300000 + (id - 300000 when id > 300000, else id);
  // -1 and -2 clear the line; -3 and below clear it and hide it.
  void SetInformation(int32_t id);
  // Opened from the map: the layout fades out over 0.2 s as the editor
  // leaves (from the scene switch the whole screen fades instead).
  void FadeOut();
  CommonLayout::InformationMessage* GetInformation() const { return information_; }
  CommonLayout::TopBGAnime* GetBackground() const { return background_.get(); }

 private:
  CommonLayout::InformationMessage* information_;
  std::unique_ptr<CommonLayout::InformationMessage> own_;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> ipo_;
  std::unique_ptr<CommonLayout::TopBGAnime> background_;
};

// Screen 2: the editor's menu on the layout "EditBGMMenu": main items in
// the loop "MainMenu", the children of the selected one in "MidLoop".
class EditBGMMenu final : public EditBGMTaskHandler {
 public:
  static constexpr const char* kLayoutName = "EditBGMMenu";
  static constexpr const char* kCursorSound = "sa00140.hqa";
  static constexpr const char* kDecideSound = "sa00010.hqa";
  static constexpr const char* kCancelSound = "sa00040.hqa";

  // A menu entry: value (a leaf's value names the screen it opens), label
  // (message id), help line (message id) and children.
  struct Node {
    int32_t selected = 0;
    int32_t hovered = -1;
    int32_t value = 0;
    int32_t text = 0;
    int32_t help = -1;
    std::vector<Node> children;
  };
  // The editor's menu: battle music; the replace screens; own music.
  static Node BuildTree();
  // The screen id a leaf value opens (-1: none).
  static int16_t ScreenForValue(int32_t value);

  // The first-time explanation of the editor.
  static constexpr int32_t kTutorialId = 600330;
  static constexpr uint32_t kTutorialLayout = 4096;
  // The reset question.
  static constexpr const char* kResetText = "d00987";

  // What the menu compares on leaving to know whether anything changed:
  // the parts tracks' chorus flags, the source word of every assignment
  // (menu slots, scene slots, then the six slots of each character
  // record) and the own tracks' volumes (as bit patterns). Active flags,
  // remembered paths and the parts tracks' keys do not count.
  struct Snapshot {
    std::vector<uint8_t> chorus;
    std::vector<uint32_t> sources;
    std::vector<uint32_t> volumes;
    bool operator==(const Snapshot&) const = default;
  };
  static Snapshot TakeSnapshot();

  enum State : int32_t {
    kStateFadeWait = 0,
    kStateTutorial = 2,
    kStateShow = 5,
    kStateInput = 10,
    kStateOpenWait = 20,
    kStateScreen = 30,
    kStateResetQuestion = 100,
    kStateSaving = 800,
    kStateLeaving = 900,
    kStateClose = -1,
    kStateClosed = -2,
  };

  EditBGMMenu();
  ~EditBGMMenu() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  void End() override;
  void OnSuspend() override;
  void OnResume() override;
  void OnReturn(LayoutAnime::LayoutNodeButton* button, uint32_t mask) override;

  int32_t GetState() const { return state_; }
  int GetLevel() const { return level_; }
  const Node& GetTree() const { return tree_; }
  // The selected entry at the current level.
  const Node& Selected() const;
  // Whether the music settings differ from the snapshot taken when the
  // menu started.
  bool HasChanges() const { return TakeSnapshot() != snapshot_; }

 private:
  void BindReturn();
  void OpenResetQuestion();
  void FadeOut();
  void BindPointer();
  void Decide();
  void Open();
  void ShowHelp();
  // The sub-menu shows the selected main item's children at level 1.
  void ShowSubMenu();
  void SetInput(bool enabled);

  int32_t state_ = kStateFadeWait;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> ipo_;
  int level_ = 0;
  Node tree_;
  Snapshot snapshot_;
};

// Screen 11: saves the system data while the editor leaves after a
// change. The save task shows the saving message (and, when the save
// fails, its error notice); the screen ends once the task has finished,
// whatever its outcome.
class EditBGMSave final : public EditBGMTaskHandler {
 public:
  EditBGMSave();
  ~EditBGMSave() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;

  SaveLoad::SystemDataSave* GetSave() const { return save_.get(); }

 private:
  int32_t state_ = 0;
  std::unique_ptr<SaveLoad::SystemDataSave> save_;
};

// Screen 13: a question in the common message box (answer 1 on decide,
// 2 on cancel); the answer goes to the callable, then the screen ends.
class EditBGMDialog final : public EditBGMTaskHandler {
 public:
  static constexpr int32_t kPriority = 2000;
  using Answer = std::function<void(int32_t)>;

  EditBGMDialog(const char* text, Answer answer);
  ~EditBGMDialog() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;

  CommonLayout::CommonDialog* GetDialog() const { return dialog_.get(); }

 private:
  const char* text_;
  Answer answer_;
  std::unique_ptr<CommonLayout::CommonDialog> dialog_;
};

}  // namespace EditBGM
