#pragma once
// The management menu's scene task and the base of its screens.
//
// Opened by the scene switch from the top menu (mode 0), the task loads
// its two layout packages ("data/layout/briefing/BriefingTop.zip" and
// "data/layout/briefing/Product.zip"), waits until both have loaded, then
// hosts its screens: 0 the background with the capital and the help line
// (BriefingBG), 1 the top screen with the menu (BriefingTop), and the
// screens the menu opens by their ids (ScreenId). The cancel button of
// the top screen ends the scene back to the top menu.
//
// The tactical map opens it in mid-stage (mode 1) by putting it in its own
// place in the task tree (BaseTaskHandler::ReplaceSelf); the map waits
// behind it and runs again once it ends. That road has no screens of its
// own yet: the task announces itself once and hands back on Confirm or
// Cancel.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/briefing/briefingroom/briefingunitops.h"
#include "common/source/module/briefing/briefingtask/briefingtaskmanager.h"
#include "common/source/module/commonlayout/picturestore.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/keyframe.h"

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeButton;
}  // namespace LayoutAnime

namespace BriefingRoom {

// Screen ids of the management menu.
enum ScreenId : int16_t {
  kScreenBG = 0,
  kScreenTop = 1,
  // The roster lists a production screen opens on a new record.
  kScreenListUnit = 3,
  kScreenListWarship = 8,
  kScreenListSFS = 11,
  kScreenListOParts = 13,
  kScreenTrainChara = 16,
  kScreenProductUnit = 20,
  kScreenProductWarship = 21,
  kScreenProductSFS = 22,
  kScreenProductOParts = 24,
  kScreenProductDialog = 25,
  kScreenDevelop = 26,
  kScreenDesign = 27,
  kScreenDesignAll = 28,
  kScreenExchange = 29,
  kScreenStatus = 33,
  kScreenDialog = 34,
  kScreenCommandMenu = 37,
  kScreenSortTab = 41,
  kScreenTutorial = 46,
};

// A panel that another part of the game lays over the menu (the summary
// of the player's groups belongs to group dispatch, which builds on this
// library and so installs it from outside). Each opened menu makes its own
// from the installed factory, initializes it when it starts, updates and
// draws it every frame after its own packages, shows it while the top
// screen is active and finalizes it when it ends.
class MenuPanel {
 public:
  virtual ~MenuPanel() = default;
  virtual void Initialize() = 0;
  virtual void Finalize() = 0;
  // Steps its own loading first, then its update.
  virtual void Update(const TaskUpdateParam& param) = 0;
  virtual void Draw() = 0;
  virtual void SetShown(bool shown) = 0;
  // True while the panel holds the player's input (a question of its own
  // is open, or its answer is being saved): the menu's screens take none.
  virtual bool IsBusy() const { return false; }
  // The panel asks the menu to leave for group dispatch (reading clears
  // the request).
  virtual bool TakeDispatchRequest() { return false; }
};
using MenuPanelFactory = std::function<std::unique_ptr<MenuPanel>()>;
// The panel the menus opened from now on make; an empty factory makes none.
void SetMenuPanelFactory(MenuPanelFactory factory);

class BriefingRoomTask final : public BriefingTask::BriefingTaskManager {
 public:
  static constexpr const char* kPackageFolder = "data/layout/briefing/";
  static constexpr const char* kTopPackage = "BriefingTop";
  static constexpr const char* kProductPackage = "Product";
  // The design and exchange screens' layouts.
  static constexpr const char* kRoomPackage = "briefingroom";
  // Mode of the task the tactical map opens.
  static constexpr int32_t kModeFromMap = 1;

  // The map opens it with mode 1 and its own argument; the scene switch
  // with mode 0.
  BriefingRoomTask(int32_t mode, intptr_t argument);
  // Removes the packages it loaded.
  ~BriefingRoomTask() override;

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;

  int32_t GetMode() const { return mode_; }
  intptr_t GetArgument() const { return argument_; }
  // Both packages are there (or one failed: the screens then find do-
  // nothing nodes) and the first screens are added.
  bool IsReady() const { return ready_; }
  // A package by name, null when it is not loaded.
  LayoutAnime::LayAniPackage* GetPackage(const char* name) const;
  // The help line: an id above 300000 shows message id - 300000.
  void ShowMessageLine(int32_t id);
  int32_t GetMessageLine() const { return messageLine_; }
  // Ends the scene; the scene switch goes back to the top menu.
  void Leave();
  // A package a screen loaded for itself, drawn and searched for buttons
  // after the task's own until it is removed again.
  void AddDrawPackage(const char* name);
  void RemoveDrawPackage(const char* name);
  const std::vector<std::string>& GetDrawPackages() const { return drawPackages_; }
  // The units the exchange screen offers, built when the menu opens.
  const ExchangePool& GetExchangePool() const { return exchangePool_; }
  // The installed panel this menu made, null without one.
  MenuPanel* GetPanel() const { return panel_.get(); }

 private:
  std::unique_ptr<MenuPanel> panel_;
  int32_t mode_ = 0;
  intptr_t argument_ = 0;
  bool ready_ = false;
  int32_t messageLine_ = 0;
  std::vector<std::string> drawPackages_;
  ExchangePool exchangePool_;
};

// The base of every management-menu screen: its task, the label tables,
// the capital and the help line.
class BriefingRoomTaskHandler : public BriefingTask::BriefingTaskHandler {
 public:
  using ClickCallback = std::function<void(LayoutAnime::LayoutNodeButton*, unsigned int)>;

  BriefingRoomTaskHandler();
  ~BriefingRoomTaskHandler() override;

  BriefingRoomTask* Task() const;
  LayoutAnime::LayAniPackage* Package(const char* name) const;

  // Finds the button (for an External node, the "Button" node of its
  // sub-layout), remembers it as the return button, turns its automatic
  // look on and binds the click callback.
  virtual void BindButton(const char* layout, const char* node, ClickCallback callback);
  virtual void ShowHelpMessage(int32_t id);
  virtual void OnReturnButton(LayoutAnime::LayoutNodeButton* /*button*/, uint32_t /*mask*/) {}
  virtual void SetButtonsEnabled(bool /*enabled*/) {}

  static int32_t GetCapital();
  // Sets the campaign capital; with `roll` the background rolls its shown
  // value from the old to the new one.
  void SetCapital(int32_t value, bool roll = true);

  // Label texts: terrain 0..4, aptitude rank and size class. A rank past
  // the label list reads the last label; a size class outside 0..6 reads
  // label 2.
  const std::string& GetTerrainName(int terrain) const;
  const std::string& GetRankName(int rank) const;
  const std::string& GetSizeName(int sizeClass) const;

  // Character pictures, kept in a store of the screen's own. The kinds
  // name the picture by the id's text and a suffix (0..7: "n", "s", "m",
  // "l", "xl", "xxl", "status", "st"); the status picture (kind 6) is the
  // one the data carries.
  static constexpr int kCharaStatusImage = 6;
  // The picture of kind `kind` of `id`: its dictionary is read in the
  // background on the first ask (`evictionClass` as the store's class for
  // it); the texture (null until it has come, or when it cannot) and the
  // alpha it fades in with. A kind without pictures gives nothing.
  CommonLayout::PictureStore::Picture LoadCharaImage(const Database::SpecId& id, int kind,
                                                     int evictionClass);
  // The status picture (kind 6) of the machine `id`, from the same store;
  // nothing for another kind.
  static constexpr int kUnitStatusImage = 6;
  CommonLayout::PictureStore::Picture LoadUnitImage(const Database::SpecId& id, int kind,
                                                    int evictionClass);
  // Advances the reading and the fades; each frame while pictures show.
  void UpdateCharaImages(float dt);
  // Lets every picture go (the screen no longer shows them).
  void ReleaseCharaImages();

 private:
  CommonLayout::PictureStore charaImages_;
  std::array<std::string, 5> terrains_;
  std::array<std::string, 6> ranks_;
  std::array<std::string, 7> sizes_;

 protected:
  LayoutAnime::LayoutNodeButton* returnButton_ = nullptr;
};

// Background (screen 0): the capital, rolled towards a new value, and the
// team colours read from its fill rectangles.
class BriefingBG final : public BriefingRoomTaskHandler {
 public:
  static constexpr const char* kLayoutName = "BriefingBG";

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}

  // Rolls the shown capital from `from` to `to` over min(1.5, |to - from| /
  // 50000 + 0.2) seconds.
  void RollCapital(int32_t from, int32_t to);
  int32_t GetShownCapital() const { return shown_; }
  void ShowHelp(int32_t messageId);
  const LayoutAnime::Color4& GetTeamEnabledColor() const { return teamEnabled_; }
  const LayoutAnime::Color4& GetTeamDisabledColor() const { return teamDisabled_; }

 private:
  void ShowCapital();

  int32_t shown_ = 0;
  int32_t from_ = 0;
  int32_t to_ = 0;
  float time_ = 0.0f;
  float duration_ = 0.0f;
  LayoutAnime::Color4 teamEnabled_{1.0f, 1.0f, 1.0f, 1.0f};
  LayoutAnime::Color4 teamDisabled_{0.5f, 0.5f, 0.5f, 1.0f};
};

// Top screen (screen 1): the menu of the production screens. Up and down
// move the cursor, decide opens the entry, cancel leaves the scene. The
// pointer moves the cursor onto the row it enters; a click with the first
// pointer button opens that row, one with the second leaves the scene.
class BriefingTop final : public BriefingRoomTaskHandler {
 public:
  static constexpr const char* kLayoutName = "BriefingTop";
  // Menu entries: unit, warship, carrier-platform and option-part
  // production, character training, then unit design, the design list,
  // unit development and unit exchange: the last four open the unit roster
  // (screen 3) in that operation's mode, which opens the operation for the
  // unit the player picks in it.
  static constexpr int32_t kEntryTraining = 16;
  static constexpr int32_t kEntryDevelop = kScreenDevelop;
  static constexpr int32_t kEntryDesign = kScreenDesign;
  static constexpr int32_t kEntryDesignAll = kScreenDesignAll;
  static constexpr int32_t kEntryExchange = kScreenExchange;
  static constexpr int32_t kEntryCount = 9;
  static constexpr int32_t kEntries[kEntryCount] = {
      20, 21, 22, 23, kEntryTraining, kEntryDesign, kEntryDesignAll, kEntryDevelop, kEntryExchange};
  // Names of the entries (messages) and the menu's help line.
  static constexpr int32_t kEntryNames[kEntryCount] = {108900, 108901, 108902, 108903, 108904,
                                                       108905, 108906, 108907, 108908};
  static constexpr int32_t kHelp = 301160;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  void OnActivate() override;
  void OnDeactivate() override;

  // Moves the menu to the entry and opens it: 20 unit, 21 warship, 22
  // carrier-platform, 23 option-part production (mode 1), 16 the training
  // of the roster's first character, 27 the unit roster in design mode, 28
  // the same roster opening the design list at once, 26 the roster in
  // development mode, 29 in exchange mode. The screen it opened, null for
  // another entry or with nothing to open.
  BriefingTask::BriefingTaskHandler* OpenMenuEntry(int32_t entry);
  int32_t GetCursor() const { return cursor_; }

 private:
  BriefingTask::BriefingTaskHandler* CreateOperationScreen(int32_t entry);
  bool TakesPointer() const;
  void OnRowEnter(int32_t row);
  void OnRowClick(int32_t row, uint32_t mask);

  int32_t cursor_ = 0;
  // A row was clicked: opened at the next update.
  bool clicked_ = false;
  // An entry's screen was added and has not taken over yet.
  bool opening_ = false;
};

// Plays a sound effect by file name.
void PlaySe(const char* name);

// Registers the management menu with the scene switch.
void RegisterScenes();

}  // namespace BriefingRoom
