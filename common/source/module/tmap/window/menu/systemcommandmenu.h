#pragma once
// The map's system menu (type 20): the game-level commands (end the phase,
// the condition windows, the lists, options, save and load, give up ...)
// in a panel of its own, the layout "systemCommand" of the map's layout
// package. A command may hold a sub-list that opens beside the panel; an
// information panel shows the turn, the funds, the map's score, the open
// quests and the difficulty. It keeps the item list, cursor and listener of the pop-up
// command list it derives from, but draws and reads input itself and
// never moves the camera.
//
// Life: the owner adds the commands and the menu to the root. It waits for
// its layout (closing as cancelled, with one diagnostic line, when the
// package cannot be had), fades in, takes the command list's input, opens
// and closes sub-lists, and on a decision or a cancel fades out, tells its
// listener OnMenuClose and ends. Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/window/menu/commandmenu.h"

namespace LayoutAnime {
class LayAniPackage;
}

namespace TMap {

class SystemCommandMenu final : public CommandMenu {
 public:
  static constexpr uint16_t kTypeId = 20;
  static constexpr const char* kLayoutName = "systemCommand";
  // Seconds of each fade (the panel and the sub-list).
  static constexpr float kFadeSeconds = 0.15f;
  static constexpr const char* kSubListSound = "sa00120.hqa";

  enum State : int {
    kSetUp = 0,
    kOpening = 1,
    kCommands = 2,
    kSubOpening = 3,
    kSubCommands = 4,
    kSubClosing = 5,
    kClose = 6,
    kClosing = 7,
  };

  // `sortiePhase` marks the sortie placement's menu.
  SystemCommandMenu(Listener* listener, bool sortiePhase);
  ~SystemCommandMenu() override;

  // Appends a command and the ids of its sub-list in their order (none for
  // a plain command).
  void AddCommand(uint16_t id, bool enabled, const std::vector<uint16_t>& subCommands);

  int GetMenuState() const { return state_; }
  int GetSubCursor() const { return subCursor_; }
  bool IsSubListOpen() const { return (systemFlags_ & kFlagSubListOpen) != 0; }
  // The table row whose label a sub-command row shows (row 0 for ids
  // without one).
  static int32_t GetSubCommandRow(uint16_t command);

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // Ends without moving the camera.
  void End() override;
  // The help line of the command (or, in the sub-list, the sub-command)
  // under the cursor; -1 while fading or outside the list.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

 private:
  static constexpr uint8_t kFlagSetUp = 1u << 0;
  static constexpr uint8_t kFlagSubListOpen = 1u << 1;
  static constexpr uint8_t kFlagSortiePhase = 1u << 2;
  static constexpr uint8_t kFlagRowReleased = 1u << 3;
  static constexpr uint8_t kFlagSubRowReleased = 1u << 4;
  static constexpr uint8_t kFlagCloseReleased = 1u << 5;

  struct Entry {
    uint16_t id = 0;
    bool enabled = true;
    std::vector<uint16_t> subCommands;
  };

  bool SetUp();
  void BindNodes(LayoutAnime::LayAniPackage* package);
  void ShowInformation(LayoutAnime::LayAniPackage* package);
  void SetupCommandRow(int row);
  void SetupSubCommandRow(int row);
  void UpdateCommandList(const TaskParam& param);
  void UpdateSubCommandList(const TaskParam& param);
  void StartClosing(bool cancelled, const char* sound);
  // Whether the command may be chosen now: save and load (18) is refused
  // while an auto-save runs, and shown as refused.
  static bool IsSelectable(const Entry& entry);
  // The command list's input and its cursor mark: off while a sub-list
  // has the cursor.
  void SetCommandListInput(bool on);
  // The quest button and its pad button: the listener hears the quest
  // list's command and the menu closes as cancelled; nothing without
  // quests of the stage.
  void OpenQuestList();
  static int32_t CountTargetQuests();
  // Steps the running fade; true once it has reached its end.
  bool StepFade(float seconds);
  void ApplyAlpha();
  const Entry* OpenEntry() const;
  LayoutAnime::LayAniPackage* Package() const;

  std::vector<Entry> commands_;
  int state_ = kSetUp;
  int subCursor_ = 0;
  uint8_t systemFlags_ = 0;
  // The panel's and the sub-list's opacity and where their fades go.
  float rootAlpha_ = 0.0f;
  float subAlpha_ = 0.0f;
  float fadeTime_ = 0.0f;
};

}  // namespace TMap
