#pragma once
// The ability acquisition screen (map task type 14): after a battle in
// which a player-side pilot destroyed units that held abilities, the
// pilot acquires them. When every acquired ability fits the free ability
// slots and the player has not asked to choose (option byte 8), they are
// equipped in order and one notice lists them. Otherwise the player edits
// the slots: picks a new ability, the slot it goes to, removes it again,
// and finishes or discards the edit. Every acquired ability that ends in
// no slot goes to the ability stock and is announced, six to a notice.
// This screen is the only place that changes the character's equipped
// abilities and the stock counts after a battle.
//
// The screen is the layout "characterAbilityAquisition" (spelled so) of
// the map's layout package. A package the map cannot give, or that fails
// to load, is reported once by the layout task and the screen still does
// its work: the abilities are stocked as they would be without a choice,
// and it ends, so the battle that waits on it goes on. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace Military {
struct Character;
}

namespace CommonLayout {
class CommonDialog;
class CommonScrollBar;
class ScrollText;
}  // namespace CommonLayout

namespace LayoutAnime {
class LayoutNodeButton;
}

namespace TMap {

class EffectPlayer;
class LayoutPlayer;

class CharacterAbilityAcquisition final : public LayoutTask, public TimingListener {
 public:
  static constexpr uint16_t kTypeId = 14;
  // The slot editor's help line.
  static constexpr int32_t kHelpLine = 1693;
  static constexpr const char* kLayoutName = "characterAbilityAquisition";
  static constexpr int kVisibleRows = 6;
  // Option byte 8: the player chooses the slots even when all fit.
  static constexpr size_t kChooseSlotsOption = 8;

  enum Step : int32_t {
    kPrepare = 0,
    kStart = 1,
    kBanner = 2,
    kTutorial = 3,
    kDecide = 4,
    kAutoEquipNotice = 5,
    kStockNotice = 6,
    kStockNoticeOpen = 7,
    kSelectionSetUp = 8,
    kSelection = 9,
  };
  enum Mode : int32_t {
    kChoosingSlot = 0,
    kChoosingCandidate = 1,
    kOnFinish = 2,
  };
  // Timings: the screen's fade-in, the notice's fade-in and fade-out, the
  // editor's fade-out (then the commit), the screen's fade-out (then the
  // end).
  static constexpr int32_t kTimingFadeIn = 3;
  static constexpr int32_t kTimingNoticeIn = 4;
  static constexpr int32_t kTimingNoticeOut = 5;
  static constexpr int32_t kTimingEditorOut = 6;
  static constexpr int32_t kTimingFadeOut = 7;
  // The banner "abilityGet" and its three effects: the flash, the flash
  // of the text, and the ball shown when nothing can be equipped. Timings
  // 0..2 hold each effect back until its node's start frame.
  static constexpr const char* kBannerLayoutName = "abilityGet";
  static constexpr uint32_t kFlashEffect = 50015;
  static constexpr uint32_t kFlashTextEffect = 50016;
  static constexpr uint32_t kBallEffect = 50019;
  static constexpr int32_t kTimingFlash = 0;
  static constexpr int32_t kTimingFlashText = 1;
  static constexpr int32_t kTimingBall = 2;

  struct Slot {
    uint16_t id = 0;
    bool isNew = false;
  };

  // `abilities`: the ids acquired in the battle (an id the ability table
  // lacks is dropped); `sources`: the cells they came from.
  CharacterAbilityAcquisition(Military::Character* character,
                              const std::vector<uint16_t>& abilities, std::vector<CellPos> sources);
  ~CharacterAbilityAcquisition() override;

  const char* GetLayoutName() const override { return kLayoutName; }
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  void OnTiming(TimingParameter* timing) override;

  int32_t GetStep() const { return step_; }
  int32_t GetMode() const { return mode_; }
  int32_t GetCandidateIndex() const { return candidateIndex_; }
  int32_t GetSlotIndex() const { return slotIndex_; }
  const std::vector<uint16_t>& GetCandidates() const { return candidates_; }
  const std::vector<Slot>& GetSlots() const { return slots_; }
  // The text of the notice on show (empty before the first).
  const std::string& GetNoticeText() const { return noticeText_; }
  // The question or explanation box on show (null when none).
  const CommonLayout::CommonDialog* GetDialog() const { return dialog_.get(); }
  // The banner and its effects (null when not made, or for an effect the
  // map's effect list does not name).
  const LayoutPlayer* GetBanner() const { return banner_.get(); }
  const EffectPlayer* GetFlashEffect() const { return flash_.get(); }
  const EffectPlayer* GetFlashTextEffect() const { return flashText_.get(); }
  const EffectPlayer* GetBallEffect() const { return ball_.get(); }

 protected:
  void OnInitialize(const TaskParam& param) override;
  void OnUpdate(const TaskParam& param) override;
  void OnDraw(const TaskParam& param) override;
  void OnDrawLayout(const TaskParam& param) override;
  void OnTerminate(const TaskParam& param) override;
  void OnLayoutReady(const TaskParam& param) override;
  void OnLayoutFailed(const TaskParam& param) override;

 private:
  void SplitCandidates();
  // The banner's players: each owned effect and the banner layout forward
  // the screen's Initialize, Update, Draw and Terminate.
  void ForEachPlayer(const std::function<void(Task*)>& action);
  // Holds back the effects and the banner until all have loaded; true
  // once they have (or failed, which counts as ready).
  bool PreparePlayers();
  void StartBanner();
  void FillBanner();
  void BindEffect(EffectPlayer* effect, const char* node, int32_t timing);
  void SkipBanner();
  bool BannerPlaying() const;
  void Decide();
  void ShowNotice(bool small, const std::string& text, int32_t buttonText);
  void CloseAutoEquipNotice();
  void CloseStockNotice();
  void ShowStockNotice();
  void SetUpSelection();
  void UpdateSelection(const TaskParam& param);
  void UpdateCandidateInput(const TaskParam& param, bool cancel, bool decide);
  void ShowDetails();
  void PickCandidate();
  void PlaceCandidate();
  void RemoveCandidate();
  void Finish(bool withSound);
  void AskToQuit();
  // Feeds the box the frame's input; true while it is up.
  bool UpdateDialog(const TaskParam& param);
  void SetEditorInput(bool on);
  void Commit();
  void StockAll();
  int FindSlotOf(uint16_t id) const;
  bool Busy() const;
  void OnSlotItem(int slot);
  void OnCandidateItem(int row);
  void OnListButtonClick(LayoutAnime::LayoutNodeButton* button, unsigned int mask);
  void OnListButtonEnter(LayoutAnime::LayoutNodeButton* button);

  Military::Character* character_;
  std::vector<uint16_t> candidates_;
  std::vector<uint16_t> stockList_;
  std::vector<Slot> slots_;
  std::vector<CellPos> sources_;
  int32_t step_ = kPrepare;
  int32_t mode_ = kChoosingCandidate;
  int32_t candidateIndex_ = 0;
  int32_t slotIndex_ = 0;
  int32_t candidateTop_ = 0;
  int32_t slotCount_ = 0;
  bool discard_ = false;
  bool scrolled_ = false;
  // The screen's alpha (the layout's root node).
  float rootAlpha_ = 0.0f;
  std::string noticeText_;
  std::unique_ptr<CommonLayout::ScrollText> nameScroll_;
  std::unique_ptr<CommonLayout::CommonScrollBar> scrollBar_;
  // The box the screen shows over itself: the explanation before the
  // editor or the question whether to discard the edit. It takes the
  // screen's input while it is up.
  std::unique_ptr<CommonLayout::CommonDialog> dialog_;
  bool dialogAsksToQuit_ = false;
  std::unique_ptr<EffectPlayer> flash_;
  std::unique_ptr<EffectPlayer> flashText_;
  std::unique_ptr<EffectPlayer> ball_;
  std::unique_ptr<LayoutPlayer> banner_;
};

}  // namespace TMap
