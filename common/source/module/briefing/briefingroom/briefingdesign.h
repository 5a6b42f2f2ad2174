#pragma once
// The design screens of the management menu, on the layout "Design" of the
// package "briefingroom": the design screen (screen 27) shows the unit two
// roster units design and offers to register it for production; the design
// list (screen 28) lists every designable unit not yet producible in a
// six-row carousel and registers all of them with one question. Neither
// spends capital or touches the source units.
//
// Both end at once (SetTaskEmergency) when there is nothing to show: a
// source slot without a machine, a pair without a design or a design whose
// unit the spec table lacks, or an empty list.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/briefing/briefingroom/briefingunitops.h"
#include "common/source/module/briefing/briefingroom/briefingunitpictures.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}
namespace CommonLayout {
class ScrollText;
}

namespace BriefingRoom {

// The layout both screens share and the result panel they fill.
class BriefingDesignBase : public BriefingRoomTaskHandler {
 public:
  static constexpr const char* kLayoutName = "Design";
  static constexpr int32_t kHelp = 301390;
  static constexpr int32_t kTutorial = 600260;
  static constexpr int32_t kPlusText = 109082;
  static constexpr int32_t kMinusText = 100922;
  // "Register <unit> for production?" and, for several units, "Register
  // the <count> designed units for production?"
  static constexpr const char* kQuestion = "d00186";
  static constexpr const char* kQuestionAll = "d00187";

  enum State : int32_t {
    kFadingIn = 0,
    kTutorialOpen = 1,
    kBrowsing = 5,
    kWaiting = 10,
    kRegistered = 15,
    kClosing = -1,
  };

  explicit BriefingDesignBase(int32_t priority);
  ~BriefingDesignBase() override;

  void End() override;
  void OnSuspend() override { End(); }
  void OnResume() override;
  void Draw() override {}

  int32_t GetState() const { return state_; }

 protected:
  // Package, fade and layout; false (the screen ended) when one is missing.
  bool SetupLayout(int32_t sourceSwitch);
  // The result panel of a designed unit.
  void ShowResult(const Database::MachineSpec& result);
  // Fade out and end once no dialog remains.
  void Close();
  // The shared states; true when the state was handled.
  bool StepCommon();
  LayoutAnime::LayAniPackage* RoomPackage() const;
  void SetText(const char* node, const std::string& text) const;
  // A dialog as screen 34 returning here.
  void OpenDialog(BriefingTaskHandler* dialog);
  // The open dialog's buttons (off while the tutorial shows).
  void SetDialogButtonsEnabled(bool enabled);
  // The machine's icon on the sprite; hidden without one.
  void ShowChip(const char* node, const Military::Machine* machine) const;
  // The shown unit's picture on "DstImage", as it loads; the marquees
  // advance.
  void ShowPicture(float dt);
  // A name under marquee `slot` (0 and 1 the sources, 2 the result): a
  // long one slides through its box.
  void SetName(size_t slot, const char* node, const char* name);

  int32_t priority_;
  int32_t state_ = kFadingIn;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> fade_;
  Database::MachineSpec shown_;
  UnitPictures pictures_;
  std::array<std::unique_ptr<CommonLayout::ScrollText>, 3> marquees_;

 private:
  void ShowStat(const char* folder, const char* sub, const char* upDown, const char* value,
                const char* subText, int32_t base, int32_t bonus);
};

// Screen 27.
class BriefingDesign final : public BriefingDesignBase {
 public:
  // The opener's result byte is cleared and not written afterwards.
  BriefingDesign(int32_t priority, int32_t indexA, int32_t indexB, uint8_t* result);

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;

  const Database::MachineSpec& GetResult() const { return result_; }

 private:
  void OpenFirstDialog();
  void OnRegisterAnswer(int32_t answer);
  void OnNoticeClosed(int32_t answer);

  int32_t indexA_;
  int32_t indexB_;
  Military::Machine* machineA_ = nullptr;
  Military::Machine* machineB_ = nullptr;
  Database::MachineSpec result_;
};

// Screen 28. Up and down (0x04 / 0x10) browse while the question is open;
// holding 0x200 steps every frame without the slide.
class BriefingDesignAll final : public BriefingDesignBase {
 public:
  static constexpr int kRows = 6;
  // The rows' pitch when the layout's loop gives none.
  static constexpr float kRowPitch = 248.0f;

  explicit BriefingDesignAll(int32_t priority);

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void SetButtonsEnabled(bool enabled) override;

  const std::vector<DesignEntry>& GetEntries() const { return entries_; }
  int32_t GetCursor() const { return cursor_; }
  // Moves the cursor by step with wrap; instant skips the slide.
  void Step(int32_t step, bool instant);

 private:
  void SetupDetail();
  void OnRowItem(int row);
  void HandleInput(const BriefingTask::BriefingTaskParam& param);
  void OnRegisterAllAnswer(int32_t answer);

  int32_t cursor_ = 0;
  int32_t lastStep_ = 0;
  std::vector<DesignEntry> entries_;
};

}  // namespace BriefingRoom
