#include "common/source/module/tmap/window/menu/commandmenu.h"

#include <algorithm>
#include <cmath>

#include "common/source/module/commonlayout/commandmenu.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/listcursor.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/window/menu/terrainwindow.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/layer/defaultlayers.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/camera.h"

namespace TMap {

namespace {

// The layout screen the menu is placed on, and its margins.
constexpr float kScreenWidth = 1920.0f;
constexpr float kScreenHeight = 1080.0f;
constexpr float kMinX = 254.0f;
constexpr float kRightMargin = 378.0f + 10.0f;
constexpr float kMinY = 198.0f;
constexpr float kBottomMargin = 88.0f;
// The camera scales of the command view and of the standard view.
constexpr int kCommandView = 0;
constexpr int kStandardView = 3;
// The pad bits the menu reads.
constexpr uint32_t kPadUp = 0x4;
constexpr uint32_t kPadDown = 0x10;
constexpr uint32_t kPadDecide = 0x80;
constexpr uint32_t kPadCancel = 0x100;
constexpr uint32_t kPointerPrimary = 0x1;
constexpr uint32_t kPointerSecondary = 0x2;
// The camera's move action.
constexpr uint16_t kCameraMoveType = CameraAction::kTypeMove;

struct CommandRowEntry {
  uint16_t command;
  int16_t row;  // -1: by key
};

// The command table's row of each command id; ids not listed show row 0.
constexpr CommandRowEntry kCommandRows[] = {
    {0, 91},    {1, 92},    {2, 93},    {3, 94},    {4, 95},    {5, 96},     {7, 98},    {8, 104},
    {9, 106},   {10, 99},   {14, 100},  {15, 105},  {16, 103},  {17, 101},   {18, 102},  {19, 109},
    {20, 110},  {21, 113},  {22, 111},  {23, 112},  {1001, 1},  {1002, 77},  {1003, 3},  {1004, 4},
    {1005, 5},  {1006, 6},  {1007, 26}, {1008, 7},  {1009, 9},  {1010, -1},  {1011, -1}, {1012, 41},
    {1013, 42}, {1014, 29}, {1015, 64}, {1016, 60}, {1017, 63}, {1018, 62},  {1019, 10}, {1020, 11},
    {1021, 12}, {1022, 70}, {1023, 69}, {1024, 13}, {1025, 14}, {1026, 43},  {1027, 44}, {1028, 49},
    {1029, 50}, {1030, 51}, {1031, 18}, {1032, 61}, {1033, 16}, {1034, 113}, {1035, 85}, {1036, 86},
    {1037, 15}, {1038, 24}, {1039, 8},
};

// System commands whose help line is known without a row in the menu.
struct HelpRow {
  uint16_t command;
  int32_t row;
};
constexpr HelpRow kSystemHelpRows[] = {{4, 95},  {5, 96},   {6, 97},   {7, 98},  {9, 106},
                                       {10, 99}, {11, 107}, {12, 114}, {13, 108}};

// Rows that show a cost or a refusal mark.
bool CarriesValue(uint16_t command) {
  return command == 1005 || command == 1006 || command == 1007 || command == 1015 ||
         command == 1016 || command == 1017;
}
bool CarriesRefusal(uint16_t command) { return command == 1018 || command == 1023; }

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

uint8_t CameraOption() {
  const CameraControl* camera = GetCameraControl();
  return camera != nullptr ? camera->ReadCameraOption() : CameraControl::kDefaultCameraOption;
}

// The screen point (design coordinates) of a ground point through the
// camera of the 3-D default layer; without that camera the ground's x and
// z stand for the screen's.
dav::math::Vector2 GroundToScreen(float x, float z) {
  const dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  dav::Camera* camera = layer != nullptr && layer->view != nullptr ? layer->view->camera : nullptr;
  const dav::math::Size2 size = dav::DrawManager::GetScreenSize();
  if (camera == nullptr || !(size.width > 0.0f) || !(size.height > 0.0f)) return {x, z};
  camera->Refresh();
  const dav::math::Matrix4x4& m = camera->viewProjection;
  const float w = x * m(0, 3) + z * m(2, 3) + m(3, 3);
  if (w == 0.0f || !std::isfinite(w)) return {x, z};
  const float nx = (x * m(0, 0) + z * m(2, 0) + m(3, 0)) / w;
  const float ny = (x * m(0, 1) + z * m(2, 1) + m(3, 1)) / w;
  return {(nx + 1.0f) * 0.5f * size.width, (1.0f - ny) * 0.5f * size.height};
}

}  // namespace

// The recovery display holds no state of its own: it drives the shared
// layout while the menu shows.
class CommandMenu::HealMarks {
 public:
  HealMarks() = default;
  HealMarks(const HealMarks&) = delete;
  HealMarks& operator=(const HealMarks&) = delete;
  ~HealMarks() {
    if (LayoutAnime::LayAniPackage* package = Package())
      package->GetNodeBase(kHealLayout, "Root")->SetVisible(false, false);
  }
  // The package once it can be drawn; null before (and without it).
  static LayoutAnime::LayAniPackage* Package() {
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    return layouts.IsPackageReady(kHealLayout) ? layouts.FindPackage(kHealLayout) : nullptr;
  }
  // Shows the marks above the menu's corner at (x, y).
  void Show(float x, float y) {
    x_ = x;
    y_ = y - kHealRaise;
    LayoutAnime::LayAniPackage* package = Package();
    if (package == nullptr) return;
    Place(package);
    package->SetLoop(true, nullptr);
    package->StartAnime(0, nullptr, 1.0f, false);
  }
  // The owner's recovery where it stands: the count the shown move range
  // keeps for its cell while a destination is chosen, else its group's
  // units beside it now.
  void SetValues(const Unit* owner) {
    LayoutAnime::LayAniPackage* package = Package();
    if (package == nullptr || owner == nullptr) return;
    int count = CountAdjacentGroupUnits(*owner);
    if (const TaskRegistry* root = GetRoot()) {
      const auto* selection = dynamic_cast<const SelectUnitDestination*>(
          root->FindTask(SelectUnitDestination::kRiderTypeId));
      if (selection == nullptr) {
        selection = dynamic_cast<const SelectUnitDestination*>(
            root->FindTask(SelectUnitDestination::kTypeId));
      }
      const UnitMoveCalculation* calc =
          selection != nullptr ? selection->GetCurrentCalculation() : nullptr;
      if (const UnitMoveCalculation::Cell* cell =
              calc != nullptr ? calc->GetCell(owner->cell) : nullptr) {
        count = cell->adjacentUnits;
      }
    }
    const Database::RecoveryRow row = Database::GetRecoveryRow(count);
    Cursor::FillHealValues(package, row.values[0], row.values[1]);
  }
  // The cursor's preview draws the same layout at its own place, so the
  // marks are put back above the menu before each draw.
  void Draw() {
    LayoutAnime::LayAniPackage* package = Package();
    if (package == nullptr) return;
    Place(package);
    package->Draw();
  }

 private:
  void Place(LayoutAnime::LayAniPackage* package) const {
    LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kHealLayout, "Root");
    root->SetPriority(kDrawPriority, false);
    root->SetPosition(x_, y_, false);
    root->SetVisible(true, false);
  }

  float x_ = 0.0f;
  float y_ = 0.0f;
};

int32_t CommandMenu::GetCommandRow(uint16_t command) {
  for (const CommandRowEntry& entry : kCommandRows) {
    if (entry.command == command) return entry.row;
  }
  return 0;
}

CommandMenu::CommandMenu(Unit* owner, Listener* listener, bool cursorOption, bool openSound,
                         bool healMarks)
    : Task(kTypeId, true),
      listener_(listener),
      owner_(owner),
      menu_(std::make_unique<CommonLayout::CommandMenu>(0.0f, 0.0f, kDrawPriority)),
      healMarks_(healMarks ? std::make_unique<HealMarks>() : nullptr) {
  if (owner != nullptr) cell_ = owner->cell;
  if (cursorOption) menuFlags_ |= kFlagCursorOption;
  if (openSound) menuFlags_ |= kFlagOpenSound;
  restoreScale = GetCameraScale(kStandardView, CameraOption());
}

CommandMenu::CommandMenu(float x, float y, Listener* listener, bool openSound)
    : Task(kTypeId, true),
      listener_(listener),
      x_(x),
      y_(y),
      menu_(std::make_unique<CommonLayout::CommandMenu>(x, y, kDrawPriority)) {
  if (openSound) menuFlags_ |= kFlagOpenSound;
  restoreScale = GetCameraScale(kStandardView, CameraOption());
}

CommandMenu::~CommandMenu() = default;

void CommandMenu::AddItem(uint16_t id, bool enabled, uintptr_t data, int32_t key, int32_t value,
                          int32_t helpId) {
  items_.push_back({id, enabled, data});
  const int32_t row = GetCommandRow(id);
  if (row < 0) {
    menu_->AddCommandByKey(key, false);
  } else if (CarriesValue(id)) {
    menu_->AddCommand(row, !enabled, value, helpId);
  } else if (CarriesRefusal(id)) {
    menu_->AddCommand(row, !enabled, 0, helpId);
  } else {
    menu_->AddCommand(row, false, 0, row == 0 ? -1 : helpId);
  }
  // A longer list may reach past the bottom: the stored place is pushed
  // back inside the screen's margins.
  PlaceInside(x_, y_);
}

uint16_t CommandMenu::GetCurrentCommand() const {
  if (cursor_ < 0 || static_cast<size_t>(cursor_) >= items_.size()) return kNoCommand;
  return items_[static_cast<size_t>(cursor_)].id;
}

int32_t CommandMenu::GetCommandHelpId(uint16_t command) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].id == command) return menu_->GetTextId(static_cast<int>(i));
  }
  for (const HelpRow& help : kSystemHelpRows) {
    if (help.command == command) return CommonLayout::CommandMenu::GetInformationIdOf(help.row);
  }
  return -1;
}

void CommandMenu::SetPositionFromCell(CellPos cell, bool storeCell) {
  const float grid = GetMapConstants().gridSize;
  const dav::math::Vector2 corner =
      GroundToScreen(static_cast<float>(cell.x) * grid, static_cast<float>(cell.y) * grid);
  PlaceInside(corner.x + grid * 0.5f, corner.y + grid * 0.5f);
  if (storeCell) cell_ = cell;
}

void CommandMenu::PlaceInside(float x, float y) {
  const float width = menu_->GetWidth();
  const float height = menu_->GetHeight();
  x = x < kMinX ? kMinX : std::min(x, kScreenWidth - kRightMargin - width);
  y = std::clamp(y, kMinY, std::max(kMinY, kScreenHeight - height - kBottomMargin));
  x_ = x;
  y_ = y;
  menu_->SetPosition(x, y);
}

float CommandMenu::GetMenuWidth() const { return menu_->GetWidth(); }
float CommandMenu::GetMenuHeight() const { return menu_->GetHeight(); }

void CommandMenu::SetPosition(float x, float y) {
  x_ = x;
  y_ = y;
  menu_->SetPosition(x, y);
}

Map* CommandMenu::FindMap() const {
  if (map_ != nullptr) return map_;
  const TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  return stage != nullptr ? stage->GetCurrentMap() : nullptr;
}

void CommandMenu::Initialize(const TaskParam& param) {
  (void)param;
  menu_->Close();
  if (cell_.x >= 0 && cell_.y >= 0) {
    if (Map* map = FindMap()) map->MoveCursorTo(cell_, kCursorSeconds, false);
  }
  if (items_.empty()) {
    End();
    return;
  }
  const auto move =
      std::find_if(items_.begin(), items_.end(), [](const Item& item) { return item.id == 1001; });
  if (move != items_.end()) cursor_ = static_cast<int>(move - items_.begin());
}

bool CommandMenu::IsWaitingForCamera() const {
  const TaskRegistry* root = GetRoot();
  if (root != nullptr && (root->FindTask(TaskType::kCameraZoom) != nullptr ||
                          root->FindTask(kCameraMoveType) != nullptr)) {
    return true;
  }
  const Map* map = FindMap();
  return map != nullptr && !map->IsCursorIdle(true);
}

bool CommandMenu::IsWaitingForHealMarks() {
  if (healMarks_ == nullptr) return false;
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  if (layouts.IsPackageReady(kHealLayout) || layouts.IsPackageUnavailable(kHealLayout)) {
    return false;
  }
  // The cursor asks for the layout when the map starts; a menu that finds
  // nobody asked asks itself, and opens without the marks when the map has
  // no such package.
  return layouts.FindPackage(kHealLayout) != nullptr || AddMapLayoutPackage(kHealLayout);
}

void CommandMenu::Update(const TaskParam& param) {
  // The camera zooms in to the command view once the cursor has arrived.
  if ((menuFlags_ & kFlagZoomDone) == 0) {
    const Map* map = FindMap();
    if (map == nullptr || map->IsCursorIdle(true)) {
      // The zoom of the root's camera steps: a zoom action still alive
      // gives way to the new one; none when the camera is there already.
      const CameraControl* camera = GetCameraControl();
      const float scale = GetCameraScale(kCommandView, CameraOption());
      TaskRegistry* root = GetRoot();
      if (root != nullptr && camera != nullptr && camera->GetZoom() != scale) {
        root->EndTask(CameraAction::kTypeZoom);
        root->AddTask(new CameraAction(scale, CameraAction::kZoomStepSeconds), kPriorityLast);
      }
      menuFlags_ |= kFlagZoomDone;
    }
    return;
  }
  if (IsWaitingForCamera() || IsWaitingForHealMarks()) return;
  if ((menuFlags_ & kFlagOpened) == 0) {
    if (listener_ != nullptr && !listener_->IsReady(this)) return;
    Open();
  }

  const int count = static_cast<int>(items_.size());
  // The pointer moves the common menu's cursor by hovering a row.
  const int start = cursor_;
  cursor_ = menu_->GetCursor();
  bool handled = false;
  if (StepListCursor(&cursor_, count, *param.buttons, kPadUp, kPadDown, false) != 0) {
    Focus();
    PlaySe(kCursorSound);
    handled = true;
  }
  const bool stepped = handled;
  const bool cancel = (param.buttons->triggered & kPadCancel) != 0 ||
                      (param.mouse->released & kPointerSecondary) != 0 || menu_->closeRequested;
  const bool decide = (param.buttons->triggered & kPadDecide) != 0 || menu_->decided;
  if (!handled && cancel) {
    menu_->closeRequested = false;
    menu_->decided = false;
    if ((menuFlags_ & kFlagNoCancel) == 0) Close(true, kCancelSound);
    handled = true;
  } else if (!handled && decide) {
    menu_->closeRequested = false;
    menu_->decided = false;
    const uint16_t command = GetCurrentCommand();
    if (command != kNoCommand && !items_[static_cast<size_t>(cursor_)].enabled) {
      PlaySe(kRefusedSound);
      return;
    }
    if (command == kCloseCommand) {
      menuFlags_ |= kFlagCancelled;
    } else if (command != kNoCommand && listener_ != nullptr) {
      listener_->OnCommandDecide(this, command, owner_, items_[static_cast<size_t>(cursor_)].data);
    }
    Close(false, kDecideSound);
    handled = true;
  }
  if (!handled && (param.mouse->held & kPointerPrimary) == 0) {
    MapControllerOperation::ScrollCamera(param, false, false);
  }
  menu_->SetCursor(cursor_);
  menu_->Update(param.deltaTime, nullptr);
  // A row the pointer moved to is told once.
  if (!stepped && cursor_ != start && GetState() != kEnded) Focus();
}

void CommandMenu::Open() {
  if (cell_.x >= 0 && cell_.y >= 0) {
    SetPositionFromCell(cell_, false);
  } else {
    menu_->SetPosition(x_, y_);
  }
  menu_->SetCursor(cursor_);
  Focus();
  // The terrain of the cursor's cell shows beside the menu.
  if (const TaskRegistry* root = GetRoot()) {
    if (auto* terrain = dynamic_cast<TerrainWindow*>(root->FindTask(TerrainWindow::kTypeId)))
      terrain->ShowBeside(true, x_, y_);
  }
  if ((menuFlags_ & kFlagOpenSound) != 0) PlaySe(kOpenSound);
  if (healMarks_ != nullptr) {
    healMarks_->Show(x_, y_);
    healMarks_->SetValues(owner_);
  }
  // The rows are built on the first update of the common menu.
  menu_->Update(0.0f, nullptr);
  menu_->SetCloseButtonVisible((menuFlags_ & kFlagNoCancel) == 0);
  menuFlags_ |= kFlagOpened;
}

void CommandMenu::Focus() {
  if (listener_ != nullptr) listener_->OnCommandFocus(this, GetCurrentCommand(), owner_);
}

void CommandMenu::Close(bool cancelled, const char* sound) {
  if (cancelled) menuFlags_ |= kFlagCancelled;
  if (listener_ != nullptr) listener_->OnMenuClose(this);
  PlaySe(sound);
  End();
}

void CommandMenu::Draw(const TaskParam& param) {
  (void)param;
  if (!IsOpened()) return;
  menu_->Draw();
  if (healMarks_ != nullptr) healMarks_->Draw();
}

void CommandMenu::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  menu_->ResetCloseButton();
  // The marks go with the menu.
  healMarks_.reset();
}

void CommandMenu::End() {
  if (GetState() == kEnded) return;
  Task::End();
  TaskRegistry* root = GetRoot();
  if (root != nullptr && GetCameraControl() != nullptr) {
    root->AddTask(new CameraAction(restoreScale, kZoomBackSeconds), kPriorityLast);
  }
}

void CommandMenu::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = GetCurrentCommand() == kNoCommand ? -2 : menu_->GetTextId(cursor_);
}

}  // namespace TMap
