#pragma once
// The music editor's shell screens: the background with the information
// line (screen 1) and the two-level menu (screen 2).

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/editbgm/editbgmtask.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace CommonLayout {
class InformationMessage;
class TopBGAnime;
}  // namespace CommonLayout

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

  enum State : int32_t {
    kStateFadeWait = 0,
    kStateShow = 5,
    kStateInput = 10,
    kStateOpenWait = 20,
    kStateScreen = 30,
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

 private:
  void BindReturn();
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
};

}  // namespace EditBGM
