#pragma once
// The panel in which the player picks a character's skill. A character
// learns up to nine skills and sets one of them as the skill it uses; the
// rows are the characters whose skill matters for the character's unit
// (the crew of a warship, a group master and the pilots of its teams, or
// the character's own learned skills in a raid group), each with its set
// skill.
//
// Two owners: the management menu ("briefing" mode) picks a row and then
// one of that character's learned skills, which becomes its set skill;
// the map's skill window picks a row whose skill has a target now, hands
// the skill to the decide callback and closes (Reopen shows the rows
// again when the owner's target choice is cancelled).
//
// Not a task: the owner calls Open once, then Update and Draw every frame
// until Update returns false, and deletes the panel. The package
// "skillSelection" is added from the common layout data when the global
// layout manager does not hold it yet, and removed again by the
// destructor. The panel's fades and slides run on its own timing manager.
//
// Modes: 0 waiting for the package, 1 built, 2 choosing a row, 3 choosing
// one of the row character's skills (briefing only), 4 closing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/system/input/inputstate.h"

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeBase;
class LayoutNodeButton;
class LayoutNodeText;
}  // namespace LayoutAnime

namespace CommonLayout {

class CommonScrollBar;
class ScrollText;

struct SkillSetRow {
  Military::SkillRef skill;
  bool usable = true;
};

class SkillSet : public TMap::TimingManager::Listener {
 public:
  static constexpr const char* kPackageName = "skillSelection";
  static constexpr const char* kMainLayout = "skillSelection";
  static constexpr const char* kTeamLayout = "skillSelWsGroup";
  static constexpr const char* kRaidLayout = "skillSelRaidGroup";
  static constexpr const char* kInfoLayout = "skillSelInfo";
  static constexpr const char* kChangeLayout = "skillSelChange";
  static constexpr int kVisibleRows = 9;
  static constexpr int kLearnedSkills = 9;

  enum Mode : uint8_t {
    kNotBuilt = 0,
    kBuilt = 1,
    kChoosingRow = 2,
    kChoosingCandidate = 3,
    kClosing = 4,
  };
  enum Request : uint8_t {
    kClickRequest = 0x1,
    kCloseRequest = 0x2,
    kStatusClicked = 0x4,
  };

  using DecideCallback = std::function<void(const Military::SkillRef&)>;

  SkillSet(Military::Character* character, int32_t priority, bool briefing);
  ~SkillSet() override;
  SkillSet(const SkillSet&) = delete;
  SkillSet& operator=(const SkillSet&) = delete;

  // Makes sure the package is there and builds the rows. Once, before the
  // first Update.
  void Open();
  void SetDecideCallback(DecideCallback callback) { decide_ = std::move(callback); }
  // False once the panel has finished (closed, or it cannot open).
  bool Update(float dt, const Input::ButtonState& buttons, const Input::MouseState& mouse);
  void Draw();
  // Mode 2: 300980 in briefing mode, 305140 on the map; mode 3: 301000;
  // otherwise -1.
  int GetHelpMessageId() const;
  void SetInputEnabled(bool on);
  // After a decide on the map (mode 4): the rows show again.
  void Reopen();
  void OnTiming(TMap::TimingParameter* timing) override;

  // Pointer callbacks (clicks act only for the first pointer button).
  void OnRowHover(int buttonId, int repetition);
  void OnRowClick(uint32_t mask);
  void OnCandidateHover(int repetition);
  void OnCandidateClick(uint32_t mask);
  void OnStatusButton(int buttonId);
  void OnCloseClick(uint32_t mask);

  uint8_t GetMode() const { return mode_; }
  const std::vector<SkillSetRow>& GetRows() const { return rows_; }
  const std::vector<Military::SkillRef>& GetCandidates() const { return candidates_; }
  int GetRowCursor() const { return rowCursor_; }
  int GetRowTop() const { return rowTop_; }
  int GetCandidateCursor() const { return candidateCursor_; }
  int GetCandidateTop() const { return candidateTop_; }
  int GetSetIndex() const { return setIndex_; }
  bool IsTimingActive(int key) const { return timings_.IsActive(TMap::MakeKey(this, key)); }
  bool HasTiming(int key) const { return timings_.Find(TMap::MakeKey(this, key)) != nullptr; }
  // The row layout in use: the raid group's or the team one.
  const char* GetRowLayout() const { return raid_ ? kRaidLayout : kTeamLayout; }
  // The area text shown above the rows, and the skill-use count text.
  std::string GetAreaText() const;
  std::string GetUseCountText() const;
  // Fills the row or candidate repetition as the layout engine does.
  void DrawRowItem(int repetition);
  void DrawCandidateItem(int repetition);

 private:
  enum class BuildResult { kMissing, kWaiting, kBuilt };

  void BuildRows();
  BuildResult Build();
  void SetupRowList(const char* layout);
  void UpdateRowsInput(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  void UpdateCandidatesInput(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  void OpenCandidates();
  void ShowRows();
  void HideRows();
  void SetRowsAlpha(float alpha, bool visible);
  void ShowInformation(bool fromRight);
  void HideInformation(bool withSound);
  void StartSlide(int idA, float from, float to, int idB);
  void RefreshRow();
  void RefreshCandidate();
  void RefreshInformation(const char* name, const Military::SkillRef& skill);
  void UpdateInformationPanel(float dt);
  void UpdateChangePanel(float dt);
  bool IsCancel(const Input::ButtonState& buttons, const Input::MouseState& mouse) const;
  Military::SkillRef CursorRowSkill() const;
  Military::Group* CharacterGroup() const;

  template <typename T>
  T* Node(const char* layout, const char* name) const;
  bool LayoutVisible(const char* layout) const;
  void SetRootX(const char* layout, float x);
  void SetRootAlpha(const char* layout, float alpha);
  float GetRootAlpha(const char* layout) const;
  void SetText(const char* layout, const char* node, const std::string& text);

  uint8_t mode_ = kNotBuilt;
  int32_t priority_;
  Military::Character* character_;
  bool briefing_;
  // A value timing from `from` to `to` (eased out when `eased`), replacing
  // one of the same key.
  void StartValueTiming(int key, float delay, float duration, float from, float to, bool eased);

  bool raid_ = false;
  std::vector<SkillSetRow> rows_;
  int rowCursor_ = 0;
  int rowTop_ = 0;
  std::vector<Military::SkillRef> candidates_;
  int candidateCursor_ = 0;
  int candidateTop_ = 0;
  int setIndex_ = -1;
  DecideCallback decide_;
  TMap::TimingManager timings_;
  uint8_t requests_ = 0;
  LayoutAnime::LayAniPackage* package_ = nullptr;
  bool added_ = false;
  std::unique_ptr<ScrollText> rowNameMarquee_;
  std::unique_ptr<ScrollText> rowSkillMarquee_;
  std::unique_ptr<ScrollText> infoNameMarquee_;
  std::unique_ptr<ScrollText> infoSkillMarquee_;
  std::unique_ptr<ScrollText> changeNameMarquee_;
  std::unique_ptr<ScrollText> changeSkillMarquee_;
  std::unique_ptr<CommonScrollBar> raidBar_;
  std::unique_ptr<CommonScrollBar> candidateBar_;
};

}  // namespace CommonLayout
