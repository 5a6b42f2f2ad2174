#pragma once
// The development panel: one source unit (a player's machine, or a bare
// machine spec) on the left, the units the machine development table
// gives for its product id as a horizontal list, and the target under the
// cursor on the right with the same values for comparison (bonuses tinted
// with the layout's "Col_Plus" and "Col_Minus" colours).
//
// A plain object on the resident layout "DevelopBase" (layout "Develop",
// External nodes "develop_lv", "cursor_anime" and "return"). The owner
// updates it until Update answers false, draws it and deletes it; the
// unit status screen opens it (a chosen target comes back as a scratch
// machine at level 1), and the management menu's and the gallery's
// development screens derive from it for their own decide action.
//
// States: 0 set-up, 5 fading in, 10 input, 20 opening the chosen target,
// 21 waiting for a detail window, -1 closing.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/records.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/keyframe.h"

struct TaskUpdateParam;

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeFolder;
class LayoutTexture;
}  // namespace LayoutAnime

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace CommonLayout {

class InformationMessage;
class ScrollText;

// The development record of the machine's (or spec's) product id exists
// and has at least one target (false for none).
bool HasDevelopTargets(const Military::Machine* machine);
bool HasDevelopTargetsForSpec(const Database::MachineSpec& spec);
// Some target's required level is at most the machine's level.
bool CanDevelopAny(const Military::Machine* machine);
// The colour of 0..255 components as 0..1.
LayoutAnime::Color4 MakeColor(int r, int g, int b, int a);

class UnitDevelopBase : public StatusPanel {
 public:
  static constexpr const char* kPackageName = "DevelopBase";
  static constexpr const char* kLayout = "Develop";
  static constexpr float kFadeSeconds = 0.2f;
  static constexpr float kRegistryMiB = 100.0f;
  static constexpr int32_t kUnknownName = 103370;
  static constexpr int32_t kLevelTooLow = 1330;
  static constexpr int32_t kLevelReached = 1340;

  enum State : int32_t {
    kSetup = 0,
    kFadingIn = 5,
    kInput = 10,
    kOpening = 20,
    kWaitingForDetail = 21,
    kClosing = -1,
  };

  // One target of the development record.
  struct Target {
    Database::SpecId id;
    Database::MachineSpec spec;
    int requiredLevel = 0;
  };

  UnitDevelopBase(Military::Machine* machine, int32_t priority, InformationMessage* information,
                  int32_t mapFlag);
  UnitDevelopBase(const Database::MachineSpec& spec, int32_t priority,
                  InformationMessage* information, int32_t mapFlag);
  ~UnitDevelopBase() override;
  UnitDevelopBase(const UnitDevelopBase&) = delete;
  UnitDevelopBase& operator=(const UnitDevelopBase&) = delete;

  // The frame's work; false when finished, or without fade groups,
  // registry or source.
  virtual bool Update(const TaskUpdateParam* param);
  bool Update(const Input::ButtonState& buttons, const Input::MouseState& mouse, float dt) override;
  void Draw() override;
  Military::Machine* GetChosenMachine() const override { return chosen_; }

  virtual void Setup();
  virtual void BindButtons();
  virtual void SetupNodes();
  virtual void UpdateInformation();
  virtual void UpdateWidgets(float dt);
  virtual void HandleInput(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  // The decide action of the screens that derive; nothing here.
  virtual void Decide() {}
  virtual void OnProfileRequest() { RequestTarget(); }
  virtual void Cancel();
  // Starts opening the cursor target; false (with "sa00180.hqa") when
  // going deeper is forbidden, the target is out of reach and its profile
  // unknown, or there is no target at all.
  virtual bool RequestTarget();
  virtual void OpenTarget();
  virtual void Close(bool fade);
  // Asked each time a fade-in has ended, before input starts. A deriving
  // screen returns false to hold the input back (e.g. to show a first-visit
  // screen); it then owns the state until it returns to kFadingIn.
  virtual bool ReadyForInput() { return true; }

  void RefreshTarget(bool information);
  void SetButtonsEnabled(bool enabled);
  // The message id of a size class's label (classes above 6: class 2's).
  static int32_t GetSizeLabel(int sizeClass);

  // Pointer events of the target and profile buttons (by button id) and
  // the return button, as their callbacks pass them.
  void OnItemPress(int id, unsigned int mask);
  void OnItemClick(int id, unsigned int mask);
  void OnItemEnter(int id, int repetition);
  void OnItemLeave() { pressedId_ = -1; }
  void OnReturnClick(unsigned int mask);

  int32_t GetState() const { return state_; }
  int GetCursor() const { return cursor_; }
  int GetTargetCount() const { return targetCount_; }
  std::optional<Target> GetTarget(int index) const;
  bool IsReachable(int index) const;
  const std::vector<int>& GetSourceIcons() const { return sourceIcons_; }
  const std::vector<int>& GetTargetIcons() const { return targetIcons_; }
  void SetMayGoDeeper(bool may) { mayGoDeeper_ = may; }
  bool GetMayGoDeeper() const { return mayGoDeeper_; }
  float GetFadeValue() const;
  LayoutAnime::LayoutTexture* GetPictures() const { return pictures_.get(); }

 protected:
  int SourceLevel() const { return machine_ != nullptr ? machine_->level : 1; }
  Database::MachineSpec SourceSpec() const { return machine_ != nullptr ? machine_->spec : spec_; }

  int32_t priority_;
  int32_t mapFlag_;
  int32_t state_ = kSetup;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> fades_;
  std::unique_ptr<LayoutAnime::LayoutTexture> pictures_;
  LayoutAnime::LayAniPackage* package_ = nullptr;
  std::unique_ptr<StatusBase> detail_;
  InformationMessage* information_;
  int cursor_ = 0;
  int pressedId_ = -1;
  int targetCount_ = 0;
  Military::Machine* machine_ = nullptr;
  Database::MachineSpec spec_;
  std::vector<int> sourceIcons_;
  std::vector<int> targetIcons_;
  Database::MachineDevelop record_;
  std::unique_ptr<ScrollText> sourceMarquee_;
  std::unique_ptr<ScrollText> targetMarquee_;
  Military::Machine* chosen_ = nullptr;
  bool mayGoDeeper_ = true;

 private:
  void FillTarget(LayoutAnime::LayoutNodeFolder* loop);
  void FillAptitude(LayoutAnime::LayoutNodeFolder* loop, bool source);
  void FillIcon(LayoutAnime::LayoutNodeFolder* loop, bool source);
  void RefreshSource();
  void ShowStat(const char* side, const char* stat, int32_t base, int32_t bonus, bool withSub);
  void ShowPicture(const char* node, const Database::SpecId& id);
  bool IsProfileRegistered(const Database::MachineSpec& spec) const;
  bool IsProducible(const Database::MachineSpec& spec) const;
  void MoveCursor(int cursor);
};

// The status icons of a machine or spec (1..5), in display order.
std::vector<int> DevelopStatusIcons(const Database::MachineSpec& spec,
                                    const Military::Machine* machine);

}  // namespace CommonLayout
