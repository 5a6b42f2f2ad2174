#pragma once
// The exchange screen of the management menu (screen 29): the machine's
// status on the layout "List_MS", its offers (one per series group, at most
// four, drawn reproducibly from its exchange seed) on the layout
// "Exchange", both of the package "briefingroom". Left and right (or the
// pointer on a row) choose an offer, decide (or a click on the row) asks
// whether to exchange, and a confirmed exchange turns the machine into the
// offer at level 1. The detail key (or the row's status button) shows the
// offer in the status panel, with this screen suspended meanwhile. Without
// machine, package or offer the screen ends at once.

#include <array>
#include <cstdint>
#include <memory>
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

class BriefingExchange final : public BriefingRoomTaskHandler {
 public:
  static constexpr const char* kLayoutName = "Exchange";
  static constexpr const char* kStatusLayout = "List_MS";
  static constexpr int32_t kHelp = 301451;
  static constexpr int32_t kDialogHelp = 301470;
  static constexpr int32_t kTutorial = 600280;
  // "Exchange <machine> for <offer>?"
  static constexpr const char* kQuestion = "d00190";

  enum State : int32_t {
    kFadingIn = 0,
    kTutorialOpen = 1,
    kBrowsing = 5,
    kInput = 10,
    kOpeningStatus = 20,
    kStatusOpen = 21,
    kAsking = 100,
    kDeclined = 110,
    kExchanging = 900,
    kCancelling = 990,
    kClosing = -1,
  };

  // The opener's flag bytes are cleared; the seat result may be null.
  BriefingExchange(int32_t priority, int32_t unitIndex, uint8_t* exchanged, uint8_t* seatResult);
  ~BriefingExchange() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  void End() override;
  void OnSuspend() override { End(); }
  void OnResume() override;
  void OnReturnButton(LayoutAnime::LayoutNodeButton* button, uint32_t mask) override;
  // The pointer input of "return", "ExchangeListBtn" and "BtnProfile".
  void SetButtonsEnabled(bool enabled) override;

  int32_t GetState() const { return state_; }
  int32_t GetCursor() const { return cursor_; }
  const std::vector<Database::MachineSpec>& GetOffers() const { return offers_; }

 private:
  LayoutAnime::LayAniPackage* RoomPackage() const;
  void SetupLayouts();
  void ShowSource();
  void OnOfferRow(int row);
  void SelectOffer();
  void HandleInput(const BriefingTask::BriefingTaskParam& param);
  // The comparison of the machine with the selected offer.
  void SetupCompare();
  // Aptitude row `terrain` of a loop: its folder, name and rank nodes.
  void ShowAptitude(const char* layout, const char* folder, const char* name, const char* rank,
                    int terrain, int value) const;
  // Repetition `row` of a status-icon loop shows icon `icons[row]`.
  void ShowIcon(const char* layout, const char* loop, const std::vector<int>& icons) const;
  void OpenExchangeDialog();
  // The machine's and the selected offer's pictures, as they load.
  void ShowPictures(float dt);
  // A name under marquee `slot` (the machine's status, the selected offer,
  // the comparison's two sides, the selected offer's row): a long one
  // slides through its box.
  void SetName(size_t slot, const char* layout, const char* node, const char* name);
  void OnExchangeAnswer(int32_t answer);
  void OpenStatus();
  void BindReturn();
  // Pointer on an offer row's button (id 1) or the selected row's status
  // button (id 2): entering a row selects it, a press then a first-button
  // click on the same button acts.
  void OnListButtonEnter(LayoutAnime::LayoutNodeButton* button);
  void OnListButtonPress(LayoutAnime::LayoutNodeButton* button);
  void OnListButtonClick(LayoutAnime::LayoutNodeButton* button, uint32_t mask);

  int32_t priority_;
  int32_t unitIndex_;
  uint8_t* exchanged_;
  uint8_t* seatResult_;
  int32_t state_ = kFadingIn;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> fade_;
  Military::Machine* machine_ = nullptr;
  std::vector<Database::MachineSpec> offers_;
  int32_t cursor_ = 0;
  int32_t pressedId_ = -1;
  bool seated_ = true;
  // Status marks of the machine and of the selected offer.
  std::vector<int> sourceIcons_;
  std::vector<int> offerIcons_;
  UnitPictures pictures_;
  std::array<std::unique_ptr<CommonLayout::ScrollText>, 5> marquees_;
};

}  // namespace BriefingRoom
