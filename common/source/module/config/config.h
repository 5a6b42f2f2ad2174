#pragma once
// The options menu: a task that shows the layout "config"
// ("data/layout/common/config.zip") and lets the player change the live
// options (SystemBuffer::ConfigParameter) on five pages (configrows.h),
// confirm or discard the changes, restore the defaults, and have them
// saved with the system data. Most changes go straight into the live
// options and are applied at once so that the player sees and hears them;
// the copy taken by the constructor is what discarding restores. The
// camera zoom row and the display page use the slider (configslider.h);
// the controller page's shortcut rows open the key assignment page
// (configkeyboard.h).
//
// Pad masks: up 0x04, down 0x10, left 0x20, right 0x08, decide 0x80,
// cancel 0x100, page left 0x1000, page right 0x2000, restore defaults
// 0x8000, fast 0x200.
//
// The pointer does what the buttons do: the tabs and the page arrows
// switch pages, hovering a row moves the cursor there, a choice button
// shows its choice and decides it when clicked again, a click on the
// cursor row's name decides it, the arrows step a value, the volume
// gauge's segments set a volume, the slider follows its buttons and a
// drag, and the return, close and reset buttons act as cancel and restore
// defaults. The lists of the basic and PC pages scroll with the scroll
// bar (and the wheel).
//
// The owner creates it, calls SetPriority, Start, then Update and Draw
// every frame, and calls End and deletes it once its state is 12. When the
// package "config" cannot load, the menu reaches state 12 from its set-up
// without changing anything; without the slider's or the key page's
// package it opens all the same (the slider still works, undrawn; the key
// page does not open).

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/commonlayout/screencover.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/system/task/basetaskhandler.h"

namespace LayoutAnime {
class LayAniPackage;
class LayoutTexture;
}  // namespace LayoutAnime
namespace CommonLayout {
class CommonDialog;
class CommonScrollBar;
class ScrollScriptStringLoop;
class TopBGAnime;
}  // namespace CommonLayout
namespace SaveLoad {
class SystemDataSave;
}

class ConfigKeyboard;
class ConfigSlider;

class Config : public BaseTaskHandler {
 public:
  static constexpr const char* kPackagePath = "data/layout/common/config.zip";
  static constexpr const char* kPackageName = "config";
  // The unit picture of the display page's preview, in the menu's own
  // texture registry.
  static constexpr const char* kUnitPicturePath = "data/images/unit_status/G0880U00200_status.txd";
  static constexpr const char* kUnitPictureName = "G0880U00200_status";
  // The voice played when the voice volume changes.
  static constexpr const char* kSampleVoicePath = "data/sound/voice/EVT/S100_01A_0000.hqa";
  // The help shown in the information line.
  static constexpr int32_t kInformationText = 301500;
  static constexpr float kFadeSeconds = 0.2f;
  static constexpr int32_t kDialogOffset = 1000;
  static constexpr int32_t kBackgroundOffset = -10;
  static constexpr int32_t kBlackPriority = 1000000;
  // The display page's slider.
  static constexpr float kDisplaySliderX = 440.0f;
  static constexpr float kDisplaySliderY = 756.0f;
  static constexpr float kCameraGaugeLength = 584.0f;
  static constexpr float kScrollBarLength = 504.0f;

  enum State : int32_t {
    kSetUp = 1,
    kFadeIn = 2,
    kPageInput = 3,
    kCameraSlider = 4,
    kKeyPage = 5,
    kSaveQuestion = 6,
    kLeaveQuestion = 7,
    kDefaultsQuestion = 8,
    kSaving = 9,
    kFadeOut = 10,
    kFadeBack = 11,
    kFinished = 12,
  };

  // Takes the entry copy of the live options; creates the slider and the
  // key page (both queue their packages) and the texture registry.
  Config();
  ~Config() override;

  // Queues the package "config" and the unit picture.
  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  // In states 2..11: the background animation, the layout, the open
  // slider, the key page, the dialog and the black fade.
  void Draw() override;
  // Stops the voices and removes the package "config".
  void End() override;

  // Stores the priority and gives it to "Root" once the layout is ready.
  void SetPriority(int32_t priority);
  // The tactical map's opener: shows "IsMap", no background animation.
  void SetMapMode(bool on) { mapMode_ = on; }
  // The top menu's opener: a black rectangle fades back out after the
  // fade-out.
  void SetFadeBack(bool on) { fadeBack_ = on; }

  int32_t GetState() const { return state_; }
  int32_t GetPage() const { return page_; }
  int32_t GetCursor() const { return cursor_[page_]; }
  int32_t GetChoice() const { return choice_[page_]; }
  int32_t GetPriority() const { return priority_; }
  int32_t GetTop() const;
  const SystemBuffer::ConfigParameter& GetEntryCopy() const { return entry_; }
  const ConfigSlider& GetSlider() const { return *slider_; }
  const ConfigKeyboard& GetKeyPage() const { return *keyboard_; }
  CommonLayout::CommonDialog* GetDialog() const { return dialog_.get(); }
  const CommonLayout::TopBGAnime* GetBackground() const { return background_.get(); }
  const CommonLayout::CommonScrollBar* GetScrollBar() const { return scrollBar_.get(); }
  const CommonLayout::ScrollScriptStringLoop* GetInformation() const { return information_.get(); }
  // The alpha of the black full-screen rectangle (0: not drawn).
  float GetBlackAlpha() const { return blackAlpha_; }
  // The camera preview's scale (3 − percentage / 50).
  float GetCameraPreviewScale() const { return cameraScale_; }

 private:
  // What a pointer callback asks for; taken by the next update.
  struct PointerRequest {
    enum Kind : int32_t {
      kHoverRow,   // the cursor to `row`
      kChoice,     // show `choice` on `row`, decide when already shown
      kDecideRow,  // decide `row` when the cursor is on it
      kStep,       // `choice` is the step (-1 or 1) on `row`
      kVolume,     // volume row `row` to `choice`
      kPage,       // to page `choice`
      kPageStep,   // `choice` is the page step
      kCameraOk,   // the zoom slider's confirmation
    };
    Kind kind;
    int32_t page;
    int32_t row;
    int32_t choice;
  };

  LayoutAnime::LayAniPackage* Package() const;
  void SetUpLayout();
  void BindLists(LayoutAnime::LayAniPackage* package);
  void BindPointer(LayoutAnime::LayAniPackage* package);
  void SetRootAlpha(float alpha);
  void SetNodeVisible(const char* name, bool visible);
  void HandlePage(const TaskUpdateParam& param);
  bool HandlePointer();
  void HandleRows(const Input::ButtonState& buttons);
  void HandleSound(const Input::ButtonState& buttons);
  void HandleDisplay(const Input::ButtonState& buttons);
  // The display slider's value, moved by a key or the pointer, becomes the
  // screen level: sound, stored option, applied and redrawn.
  void TakeScreenLevel();
  void HandleScrollBar();
  void SwitchPage(int32_t page);
  void MoveCursor(int32_t step);
  void PlaceCursor(int32_t row);
  void StepValue(int32_t step);
  void SetVolume(int32_t row, int32_t volume);
  void Decide();
  void OpenCameraSlider();
  void UpdateCameraSlider(const Input::ButtonState& buttons);
  void CloseCameraSlider();
  void ReadPages();
  void Redraw();
  void OpenDialog(const char* text);
  int8_t UpdateDialog(const TaskUpdateParam& param);
  void StartFadeOut();
  void ApplyOptions() const;
  void PlaySe(const char* name) const;
  void Request(PointerRequest::Kind kind, int32_t page, int32_t row, int32_t choice);
  // The page and the row of the list row being drawn (the lists' loops
  // keep it for the nested loops and the buttons of that row).
  int32_t DrawnRow(int32_t list) const;

  int32_t state_ = kSetUp;
  float timer_ = 0.0f;
  SystemBuffer::ConfigParameter entry_;
  int32_t page_ = 0;
  int32_t cursor_[5] = {0, 0, 0, 0, 1};
  int32_t choice_[5] = {};
  int32_t priority_ = 0;
  bool mapMode_ = false;
  bool fadeBack_ = false;
  int32_t top_[5] = {};
  // Set by the pointer callbacks, taken by the page input: bit 1 cancel,
  // bit 4 restore defaults.
  uint8_t inputFlags_ = 0;
  std::vector<PointerRequest> requests_;
  int32_t hoveredTab_ = -1;
  // The row each list's loop is drawing (by list), and the gauge row the
  // volume gauge is drawing.
  int32_t drawnRows_[8] = {};
  int32_t gaugeRow_ = 0;
  uint8_t savedCamera_ = 0;
  float blackAlpha_ = 0.0f;
  float cameraScale_ = 1.0f;
  std::unique_ptr<ConfigSlider> slider_;
  std::unique_ptr<ConfigKeyboard> keyboard_;
  std::unique_ptr<LayoutAnime::LayoutTexture> textures_;
  std::unique_ptr<CommonLayout::CommonScrollBar> scrollBar_;
  std::unique_ptr<CommonLayout::ScrollScriptStringLoop> information_;
  std::unique_ptr<CommonLayout::TopBGAnime> background_;
  std::unique_ptr<CommonLayout::CommonDialog> dialog_;
  std::unique_ptr<SaveLoad::SystemDataSave> save_;
  CommonLayout::ScreenCover black_;
};
