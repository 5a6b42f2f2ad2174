#pragma once
// The pop-up list from which the player switches a machine to another of
// its forms, and the conversion tests the unit lists, detail windows and
// command menus share.
//
// A machine spec links other specs in the machine conversion table, each
// by a conversion kind. The list offers two groups:
// - kinds 2, 3 and 4: alternative forms, one row for each kind the spec
//   has;
// - kinds 16, 17 and 18: a switching chain; the list offers the form of
//   kind 16, and ApplyConversionB steps a machine to the first of 16, 17,
//   18 its spec has without a list.
//
// A plain object on the resident layout "transformExchange" (its External
// nodes "Xmark_button", "cursor_anime" and "popupName"): the owner calls
// Refresh once, Update and Draw every frame, and ends when the state
// reaches 5. Decide converts the machine at once (on the tactical map its
// unit changes form and is refilled); the detail key shows the converted
// form in the unit status screen on a copy of the machine, so the machine
// and its unit stay as they are. Main thread only.
//
// Without its layout (the resident package failed or is not there) the
// list finishes at once and converts nothing.
//
// States: 0 waiting for the layout, 1 fading in, 2 input, 3 fading out,
// 4 detail window open, 5 finished.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/records.h"
#include "common/source/system/input/inputstate.h"

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeFolder;
}  // namespace LayoutAnime

namespace CommonLayout {

class InformationMessage;
class ScrollText;
class StatusBase;

// The spec has a conversion of kind 2, 3 or 4 (false for none).
bool HasSpecConversionA(const Database::SpecId& id);
bool HasUnitConversionA(const Military::Machine* machine);
// The spec has a conversion of kind 16, 17 or 18 (false for none).
bool HasSpecConversionB(const Database::SpecId& id);
bool HasUnitConversionB(const Military::Machine* machine);
// Switches the machine to the form of the first of kinds 16, 17, 18 its
// spec has (its unit on the map changes form, HP and EN untouched) and
// plays "sb10240.hqa"; false when it has none.
bool ApplyConversionB(Military::Machine* machine);

class FormChange {
 public:
  static constexpr const char* kPackageName = "transformExchange";
  static constexpr float kRowHeight = 79.0f;
  static constexpr float kFrameHeight = 64.0f;
  static constexpr float kWidth = 267.0f;
  static constexpr float kBottomMargin = 90.0f;
  static constexpr float kFadeSeconds = 0.1f;
  static constexpr int32_t kInformationId = 691;
  // Bits of the groups offered.
  static constexpr uint8_t kChain = 0x1;
  static constexpr uint8_t kAlternatives = 0x2;

  enum State : int32_t {
    kWaiting = 0,
    kFadingIn = 1,
    kInput = 2,
    kFadingOut = 3,
    kDetail = 4,
    kFinished = 5,
  };

  struct Row {
    int32_t kind = 0;
    Database::MachineSpec target;
    const char* name = nullptr;
  };

  FormChange(Military::Machine* machine, float x, float y, int32_t priority,
             InformationMessage* information, uint8_t groups);
  ~FormChange();
  FormChange(const FormChange&) = delete;
  FormChange& operator=(const FormChange&) = delete;

  // Builds the rows for the machine; finished at once without a machine or
  // without a row.
  void Refresh();
  void Update(const Input::ButtonState& buttons, const Input::MouseState& mouse, float dt);
  void Draw();
  // Converts the machine to the form of the row (nothing outside the
  // rows); with `sound`, "sb10240.hqa".
  void ApplyConversion(int row, bool sound);
  // Pointer releases on a row and on the close button: the first button
  // decides or closes on the next update.
  void OnRowRelease(unsigned int mask) { decideClick_ = decideClick_ || mask == 1; }
  void OnCloseRelease(unsigned int mask) { closeClick_ = closeClick_ || mask == 1; }

  int32_t GetState() const { return state_; }
  int GetCursor() const { return cursor_; }
  float GetAlpha() const { return alpha_; }
  float GetHeight() const { return height_; }
  const std::vector<Row>& GetRows() const { return rows_; }
  const StatusBase* GetDetailWindow() const { return detail_.get(); }
  // The machine the detail window shows (null while none is open).
  const Military::Machine* GetPreviewMachine() const { return preview_.get(); }
  Database::SpecId GetSavedSpecId() const { return savedSpec_; }

 private:
  class LineSink;

  void BuildEntries();
  void Setup();
  void FillRow(LayoutAnime::LayoutNodeFolder* loop);
  void MoveCursor(int cursor);
  void ShowName();
  void HandleInput(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  void OpenDetail();
  void UpdateDetail(const Input::ButtonState& buttons, const Input::MouseState& mouse, float dt);

  int cursor_ = 0;
  int32_t priority_;
  float x_;
  float y_;
  float height_ = 0.0f;
  float alpha_ = 0.0f;
  Military::Machine* machine_;
  Database::SpecId savedSpec_;
  std::unique_ptr<StatusBase> detail_;
  std::unique_ptr<Military::Machine> preview_;
  std::unique_ptr<LineSink> sink_;
  std::unique_ptr<ScrollText> marquee_;
  InformationMessage* information_;
  bool decideClick_ = false;
  bool closeClick_ = false;
  int32_t state_ = kWaiting;
  uint8_t groups_;
  std::vector<Row> rows_;
  LayoutAnime::LayAniPackage* package_ = nullptr;
};

}  // namespace CommonLayout
