#pragma once
// The unit status screen: one machine (unit, warship or carrier platform)
// or one character in detail, with the walk from a machine to its pilot,
// crew or carried machine and back, and the development and profile
// panels opened from there. A host on the resident layout "statusBase"
// with three windows: the machine window (DetailStatus, only when opened
// with a machine), the character window (DetailCharacterStatus) and the
// right window (DetailRightWindow).
//
// Owned by the screen that opens it (Open or OpenBySpec): the owner calls
// Update every frame, Draw in its draw pass, and when the state reaches 7
// Close and deletes it. Main thread only.
//
// States: 0 waiting for the layouts, 1 fading in, 2 taking input, 3
// waiting for the left windows to close, 4 fading out, 5 development panel
// open, 6 profile panel open, 7 ended.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/source/module/commonlayout/detailstatus.h"
#include "common/source/module/database/records.h"
#include "common/source/system/input/input.h"

namespace GameState {
class Map;
}

namespace CommonLayout {

class DetailCharacterStatus;
class DetailRightWindow;

// The help line under the screen: takes the message id of every frame and
// answers the id it shows.
class InformationSink {
 public:
  virtual ~InformationSink() = default;
  virtual int32_t SetMessageId(int32_t id) = 0;
};

// A panel the status screen opens over itself (development or profile):
// updated while it answers true, then deleted.
class StatusPanel {
 public:
  virtual ~StatusPanel() = default;
  virtual bool Update(const Input::ButtonState& buttons, const Input::MouseState& mouse,
                      float dt) = 0;
  virtual void Draw() = 0;
  // The machine the development panel chose to show (null: none).
  virtual Military::Machine* GetChosenMachine() const { return nullptr; }
};

// What the development panel is opened with: the machine itself (for the
// player's machines and machines off the map) or only its spec.
struct DevelopRequest {
  Military::Machine* machine = nullptr;
  Database::MachineSpec spec;
  int32_t priority = 0;
  bool onMap = false;
  bool mayGoDeeper = false;
};
struct ProfileRequest {
  Database::SpecId id;
  const Military::Character* ownCharacter = nullptr;  // the player's own character shown
  int32_t priority = 0;
};
// The panels come from their own screens; without a factory the screen
// opens the plain development panel or profile panel.
using DevelopPanelFactory = std::function<std::unique_ptr<StatusPanel>(const DevelopRequest&)>;
using ProfilePanelFactory = std::function<std::unique_ptr<StatusPanel>(const ProfileRequest&)>;

enum class StatusBaseMode : int32_t { kList = 0, kMap = 1, kBriefing = 2, kBriefingSecond = 3 };

class StatusBase {
 public:
  static constexpr const char* kPackage = "statusBase";
  static constexpr float kFadeSeconds = 0.1f;
  static constexpr int32_t kDevelopMessage = 4040;
  static constexpr int32_t kProfileMessage = 3600;

  enum State : int32_t {
    kWaiting = 0,
    kFadingIn = 1,
    kInput = 2,
    kClosingWindows = 3,
    kFadingOut = 4,
    kDevelop = 5,
    kProfile = 6,
    kEnded = 7,
  };

  StatusBase();
  ~StatusBase();
  StatusBase(const StatusBase&) = delete;
  StatusBase& operator=(const StatusBase&) = delete;

  void Open(Military::Machine* machine, Military::Character* character, InformationSink* line,
            int32_t priority, bool startOnCharacter, StatusBaseMode mode);
  // Master data alone: the scratch machine of the found spec and the
  // scratch character of the found character spec.
  void OpenBySpec(const Database::SpecId& machine, const Database::SpecId& character,
                  InformationSink* line, int32_t priority, StatusBaseMode mode);
  // One frame; returns the help-line message id.
  int32_t Update(const Input::ButtonState& buttons, const Input::MouseState& mouse, float dt);
  void Draw();
  // Deletes the windows and panels and empties both histories.
  void Close();

  // Services of the windows.
  bool SetFocus(bool right);
  DetailStatus* GetActiveWindow() const;
  void BeginClose(bool pop);
  bool CanShowCrew(const Military::Machine* machine) const;
  StatusHistoryEntry PeekHistory() const;
  uint8_t RefreshSimpleStatus(uint8_t pass);
  void OpenDevelop(const StatusHistoryEntry& entry, bool push);
  void OpenDevelopFromTop();
  void OpenProfile();
  void RequestDecide() { decideRequest_ = 1; }
  bool IsAnyInput() const { return anyInput_ != 0; }
  StatusBaseMode GetMode() const { return mode_; }

  // The panel of a request without an installed factory.
  static std::unique_ptr<StatusPanel> MakeDevelopPanel(const DevelopRequest& request);
  static void SetDevelopPanelFactory(DevelopPanelFactory factory);
  static void SetProfilePanelFactory(ProfilePanelFactory factory);

  int32_t GetState() const { return state_; }
  bool IsFocusRight() const { return focusRight_ != 0; }
  bool IsCrewAvailable() const { return crewAvailable_ != 0; }
  const std::vector<StatusHistoryEntry>& GetHistory() const { return history_; }
  const std::vector<StatusHistoryEntry>& GetDevelopHistory() const { return developHistory_; }
  DetailStatus* GetMachineWindow() const { return machineWindow_; }
  DetailCharacterStatus* GetCharacterWindow() const { return characterWindow_; }
  DetailRightWindow* GetRightWindow() const { return rightWindow_; }
  bool IsMapUnitAltered() const { return mapUnitAltered_ != 0; }
  bool HasDevelopPanel() const { return developPanel_ != nullptr; }
  bool HasProfilePanel() const { return profilePanel_ != nullptr; }

 private:
  void Reset();
  void SetupWindows();
  void HandleInput(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  void DecideAndWalk();
  void ShowTop();
  void UpdateDevelop(const Input::ButtonState& buttons, const Input::MouseState& mouse, float dt);
  // Switches an altered map unit's machine back and rejoins its map.
  void RestoreMapUnit();
  bool IsRegular(const Military::Character* character) const;

  int32_t state_ = kWaiting;
  std::vector<StatusHistoryEntry> developHistory_;
  DetailCharacterStatus* characterWindow_ = nullptr;
  DetailStatus* machineWindow_ = nullptr;
  DetailRightWindow* rightWindow_ = nullptr;
  std::vector<std::unique_ptr<DetailStatus>> windows_;
  std::vector<StatusHistoryEntry> history_;
  std::unique_ptr<StatusPanel> developPanel_;
  InformationSink* informationLine_ = nullptr;
  std::unique_ptr<StatusPanel> profilePanel_;
  float timer_ = 0.0f;
  int32_t priority_ = 0;
  uint8_t focusRight_ = 0;
  uint8_t historyChanged_ = 1;
  uint8_t crewAvailable_ = 0;
  uint8_t anyInput_ = 0;
  uint8_t startOnCharacter_ = 0;
  StatusBaseMode mode_ = StatusBaseMode::kList;
  uint8_t decideRequest_ = 0;
  uint8_t mapUnitAltered_ = 0;
  const GameState::Map* savedMap_ = nullptr;
  GameState::MapUnit* alteredUnit_ = nullptr;
  Database::SpecId savedSpecId_;
};

}  // namespace CommonLayout
