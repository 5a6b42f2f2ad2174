#include "common/source/module/briefing/briefingroom/briefingroomtask.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

#include "common/source/module/briefing/briefingroom/briefingdesign.h"
#include "common/source/module/briefing/briefingroom/briefingdevelop.h"
#include "common/source/module/briefing/briefingroom/briefingexchange.h"
#include "common/source/module/briefing/briefingroom/briefinglist.h"
#include "common/source/module/briefing/briefingroom/briefingproduct.h"
#include "common/source/module/briefing/briefingroom/briefingtrainchara.h"
#include "common/source/module/commonlayout/statusimage.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/records.h"
#include "common/source/module/flow/scene.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace BriefingRoom {
namespace {

constexpr const char* kPackages[] = {BriefingRoomTask::kTopPackage,
                                     BriefingRoomTask::kProductPackage,
                                     BriefingRoomTask::kRoomPackage};
// Base of the help texts: the help line shows message id - 300000.
constexpr int32_t kHelpBase = 300000;

MenuPanelFactory& PanelFactory() {
  static MenuPanelFactory factory;
  return factory;
}

}  // namespace

// ---- BriefingRoomTask ---------------------------------------------------------------

BriefingRoomTask::BriefingRoomTask(int32_t mode, intptr_t argument)
    : mode_(mode), argument_(argument) {}

void SetMenuPanelFactory(MenuPanelFactory factory) { PanelFactory() = std::move(factory); }

BriefingRoomTask::~BriefingRoomTask() {
  if (panel_ != nullptr) panel_->Finalize();
  panel_.reset();
  if (mode_ == kModeFromMap) return;
  for (const char* name : kPackages) LayoutAnime::GetGlobalManager().RemoveLayout(name, false);
}

void BriefingRoomTask::Start() {
  if (mode_ == kModeFromMap) {
    native::Log(
        ">> [BriefingRoom::BriefingRoomTask] management menu not built for the map yet; Confirm "
        "or Cancel returns\n");
    return;
  }
  for (const char* name : kPackages) {
    const std::string path = std::string(kPackageFolder) + name + ".zip";
    LayoutAnime::GetGlobalManager().AddLayoutFile(path.c_str(), 1, nullptr, true);
  }
  if (PanelFactory()) panel_ = PanelFactory()();
  if (panel_ != nullptr) {
    panel_->Initialize();
    // Shown once the top screen is.
    panel_->SetShown(false);
  }
}

void BriefingRoomTask::Update(const TaskUpdateParam& param) {
  if (mode_ == kModeFromMap) {
    if (param.buttons == nullptr) return;
    if (param.buttons->IsTriggered(Input::kConfirm) || param.buttons->IsTriggered(Input::kCancel))
      RequestEnd();
    return;
  }
  // The panel loads beside the menu's packages and never holds them up.
  if (panel_ != nullptr) panel_->Update(param);
  if (panel_ != nullptr && panel_->TakeDispatchRequest()) {
    Scene::SetSceneResultCode(Scene::kResultGroupDispatch);
    RequestEnd();
    return;
  }
  if (!ready_) {
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    for (const char* name : kPackages) {
      if (!manager.IsPackageReady(name) && !manager.IsPackageFailed(name)) return;
    }
    for (const char* name : kPackages) {
      if (manager.IsPackageFailed(name)) {
        // The screens find do-nothing nodes and still work; said once.
        native::Log("[BriefingRoom] %s%s.zip could not be loaded\n", kPackageFolder, name);
        manager.RemoveLayout(name, true);
      }
    }
    // Every layout of the packages starts hidden; each screen shows its
    // own while it is open (the production lists and the dialogs would
    // otherwise lie over the menu).
    for (const char* name : kPackages)
      if (LayoutAnime::LayAniPackage* package = GetPackage(name))
        package->SetVisible(false, nullptr);
    ready_ = true;
    exchangePool_ = BuildExchangePool();
    AddTask(new BriefingBG, kScreenBG, false, -1);
    AddTask(new BriefingTop, kScreenTop, true, -1);
  }
  if (panel_ != nullptr && panel_->IsBusy()) {
    // The panel's question holds the input: the screens see none.
    const Input::ButtonState none{};
    Input::MouseState noPointer;
    Input::ClearMouseState(noPointer);
    TaskUpdateParam quiet = param;
    quiet.buttons = &none;
    quiet.mouse = &noPointer;
    BriefingTaskManager::Update(quiet);
    return;
  }
  BriefingTaskManager::Update(param);
}

void BriefingRoomTask::Draw() {
  if (mode_ == kModeFromMap) return;
  for (const char* name : kPackages)
    if (LayoutAnime::LayAniPackage* package = GetPackage(name)) package->Draw();
  for (const std::string& name : drawPackages_)
    if (LayoutAnime::LayAniPackage* package = GetPackage(name.c_str())) package->Draw();
  if (panel_ != nullptr) panel_->Draw();
  BriefingTaskManager::Draw();
}

LayoutAnime::LayAniPackage* BriefingRoomTask::GetPackage(const char* name) const {
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(name);
  return package != nullptr && package->IsReady() ? package : nullptr;
}

void BriefingRoomTask::ShowMessageLine(int32_t id) {
  messageLine_ = id > kHelpBase ? id - kHelpBase : id;
  if (auto* bg = dynamic_cast<BriefingBG*>(GetTask(kScreenBG))) bg->ShowHelp(messageLine_);
}

void BriefingRoomTask::AddDrawPackage(const char* name) {
  if (std::find(drawPackages_.begin(), drawPackages_.end(), name) == drawPackages_.end())
    drawPackages_.emplace_back(name);
}

void BriefingRoomTask::RemoveDrawPackage(const char* name) {
  drawPackages_.erase(std::remove(drawPackages_.begin(), drawPackages_.end(), name),
                      drawPackages_.end());
}

void BriefingRoomTask::Leave() {
  Scene::SetSceneResultCode(Scene::kResultDefault);
  RequestEnd();
}

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

void RegisterScenes() {
  Scene::SetFactory(Scene::kBriefingRoom,
                    []() -> BaseTaskHandler* { return new BriefingRoomTask(0, 0); });
}

// ---- BriefingRoomTaskHandler --------------------------------------------------------

namespace {

// The training screen shows one character's picture at a time.
constexpr float kCharaImageBudgetMiB = 8.0f;

}  // namespace

BriefingRoomTaskHandler::BriefingRoomTaskHandler() : charaImages_(kCharaImageBudgetMiB) {
  static constexpr int32_t kTerrains[] = {100290, 100300, 100310, 100320, 100330};
  static constexpr int32_t kRanks[] = {100922, 100915, 100916, 100917, 100918, 100919};
  static constexpr int32_t kSizes[] = {100000, 101231, 101241, 101251, 100000, 101261, 101271};
  for (size_t i = 0; i < terrains_.size(); ++i)
    terrains_[i] = Database::GetMessageText(kTerrains[i]);
  for (size_t i = 0; i < ranks_.size(); ++i) ranks_[i] = Database::GetMessageText(kRanks[i]);
  for (size_t i = 0; i < sizes_.size(); ++i) sizes_[i] = Database::GetMessageText(kSizes[i]);
}

BriefingRoomTaskHandler::~BriefingRoomTaskHandler() = default;

CommonLayout::PictureStore::Picture BriefingRoomTaskHandler::LoadCharaImage(
    const Database::SpecId& id, int kind, int evictionClass) {
  // Kind 6 of this numbering is the status picture of the shared kinds.
  if (kind != kCharaStatusImage) return {nullptr, 0.0f};
  return charaImages_.Load(CommonLayout::kCharaStatusPicture, id, evictionClass);
}

CommonLayout::PictureStore::Picture BriefingRoomTaskHandler::LoadUnitImage(
    const Database::SpecId& id, int kind, int evictionClass) {
  // Kind 6 of this numbering is the unit status picture of the shared
  // kinds (kind 0 there), warships' included.
  constexpr CommonLayout::StatusImageKind kUnitStatusPicture = 0;
  if (kind != kUnitStatusImage) return {nullptr, 0.0f};
  return charaImages_.Load(kUnitStatusPicture, id, evictionClass);
}

void BriefingRoomTaskHandler::UpdateCharaImages(float dt) { charaImages_.Update(dt); }

void BriefingRoomTaskHandler::ReleaseCharaImages() { charaImages_.Release(); }

BriefingRoomTask* BriefingRoomTaskHandler::Task() const {
  // A screen of the menu may run under another task (the gallery hosts
  // the status panel): there it has no menu task to talk to.
  return dynamic_cast<BriefingRoomTask*>(GetManager());
}

LayoutAnime::LayAniPackage* BriefingRoomTaskHandler::Package(const char* name) const {
  return Task() != nullptr ? Task()->GetPackage(name) : nullptr;
}

void BriefingRoomTaskHandler::BindButton(const char* layout, const char* node,
                                         ClickCallback callback) {
  LayoutAnime::LayAniPackage* package = nullptr;
  std::vector<std::string> names(std::begin(kPackages), std::end(kPackages));
  if (Task() != nullptr)
    names.insert(names.end(), Task()->GetDrawPackages().begin(), Task()->GetDrawPackages().end());
  for (const std::string& name : names) {
    LayoutAnime::LayAniPackage* candidate = Package(name.c_str());
    if (candidate != nullptr && candidate->FindLayout(layout) != nullptr) package = candidate;
  }
  if (package == nullptr) return;
  LayoutAnime::LayoutNodeButton* button =
      package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(layout, node);
  if (button == nullptr) return;
  returnButton_ = button;
  button->SetAutoState(true);
  button->SetClickCallback(std::move(callback));
}

void BriefingRoomTaskHandler::ShowHelpMessage(int32_t id) {
  if (Task() != nullptr) Task()->ShowMessageLine(id);
}

int32_t BriefingRoomTaskHandler::GetCapital() { return Briefing::GetCapital(); }

void BriefingRoomTaskHandler::SetCapital(int32_t value, bool roll) {
  auto* bg = GetManager() != nullptr ? dynamic_cast<BriefingBG*>(GetTask(kScreenBG)) : nullptr;
  if (bg != nullptr && roll && value >= 0 && value <= Briefing::kCapitalMax &&
      value != bg->GetShownCapital())
    bg->RollCapital(bg->GetShownCapital(), value);
  Briefing::SetCapital(value);
}

const std::string& BriefingRoomTaskHandler::GetTerrainName(int terrain) const {
  return terrains_[static_cast<size_t>(std::clamp(terrain, 0, 4))];
}

const std::string& BriefingRoomTaskHandler::GetRankName(int rank) const {
  // Aptitudes are 3-bit values (0..7) while there are six rank labels:
  // the ranks past the list read its last label.
  return ranks_[static_cast<size_t>(std::clamp(rank, 0, static_cast<int>(ranks_.size()) - 1))];
}

const std::string& BriefingRoomTaskHandler::GetSizeName(int sizeClass) const {
  return sizes_[static_cast<size_t>(sizeClass >= 0 && sizeClass <= 6 ? sizeClass : 2)];
}

// ---- BriefingBG ---------------------------------------------------------------------

void BriefingBG::Start() {
  shown_ = to_ = from_ = GetCapital();
  if (LayoutAnime::LayAniPackage* package = Package(BriefingRoomTask::kTopPackage)) {
    package->SetVisible(true, kLayoutName);
    if (auto* fill = package->FindNode(kLayoutName, "Col_TeamEnabled"))
      teamEnabled_ = fill->GetColor();
    if (auto* fill = package->FindNode(kLayoutName, "Col_TeamDisabled"))
      teamDisabled_ = fill->GetColor();
  }
  ShowCapital();
}

void BriefingBG::RollCapital(int32_t from, int32_t to) {
  from_ = from;
  to_ = to;
  time_ = 0.0f;
  duration_ = std::min(
      1.5f, static_cast<float>(std::abs(static_cast<int64_t>(to) - from)) / 50000.0f + 0.2f);
}

void BriefingBG::Update(BriefingTask::BriefingTaskParam* param) {
  if (shown_ != to_) {
    time_ += param->deltaTime;
    const float t = duration_ > 0.0f ? std::min(1.0f, time_ / duration_) : 1.0f;
    shown_ = t >= 1.0f ? to_
                       : from_ + static_cast<int32_t>(std::lround(static_cast<double>(to_ - from_) *
                                                                  static_cast<double>(t)));
    ShowCapital();
  } else if (to_ != GetCapital() && time_ >= duration_) {
    // Changed without a roll: shown as it is.
    shown_ = to_ = from_ = GetCapital();
    ShowCapital();
  }
}

void BriefingBG::ShowCapital() {
  if (LayoutAnime::LayAniPackage* package = Package(BriefingRoomTask::kTopPackage))
    package->GetNodeText(kLayoutName, "CapitalNum")
        ->SetTextString(Language::ToFullWidthNumber(shown_), true);
}

void BriefingBG::ShowHelp(int32_t messageId) {
  if (LayoutAnime::LayAniPackage* package = Package(BriefingRoomTask::kTopPackage))
    package->GetNodeText(kLayoutName, "HelpText")
        ->SetTextString(Database::GetMessageText(messageId), true);
}

// ---- BriefingTop --------------------------------------------------------------------

void BriefingTop::Start() {
  if (LayoutAnime::LayAniPackage* package = Package(BriefingRoomTask::kTopPackage)) {
    package->SetVisible(true, kLayoutName);
    LayoutAnime::LayoutNodeLoop* rows = package->GetNodeLoop(kLayoutName, "MenuLoop");
    rows->SetLoopCount(kEntryCount, true);
    rows->SetItemCallback([this, package, rows](LayoutAnime::LayoutNodeFolder*) {
      const int32_t row = rows->GetCurrentIndex();
      if (row < 0 || row >= kEntryCount) return;
      package->GetNodeText(kLayoutName, "MenuName")
          ->SetTextString(Database::GetMessageText(kEntryNames[row]), true);
      package->GetNodeBase(kLayoutName, "MenuCursor")->SetVisible(row == cursor_, true);
      package->GetNodeButton(kLayoutName, "MenuButton")->SetButtonState(row == cursor_ ? 2 : 0);
    });
    // The cursor row's mark loops its own animation.
    if (LayoutAnime::LayAniPackage* cursor = package->FindSubPackage("cursor_anime")) {
      cursor->SetFollowsHost(false);
      cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
    }
    // The rows show the menu's cursor, not the pointer: the pointer moves
    // the cursor onto the row it enters, and a click opens that row.
    LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(kLayoutName, "MenuButton");
    button->SetAutoState(false);
    button->SetCursorEnterCallback(
        [this, rows](LayoutAnime::LayoutNodeButton*) { OnRowEnter(rows->GetCurrentIndex()); });
    button->SetClickCallback([this, rows](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      OnRowClick(rows->GetCurrentIndex(), mask);
    });
  }
  ShowHelpMessage(kHelp);
}

bool BriefingTop::TakesPointer() const {
  // Not while a question of the panel over the menu is open.
  const bool panelBusy =
      Task() != nullptr && Task()->GetPanel() != nullptr && Task()->GetPanel()->IsBusy();
  return IsActive() && !IsStarting() && !opening_ && !panelBusy;
}

void BriefingTop::OnRowEnter(int32_t row) {
  if (!TakesPointer() || row < 0 || row >= kEntryCount || row == cursor_) return;
  cursor_ = row;
  PlaySe("sa00080.hqa");
}

void BriefingTop::OnRowClick(int32_t row, uint32_t mask) {
  if (mask != Input::kFirstPointer || !TakesPointer() || row < 0 || row >= kEntryCount) return;
  cursor_ = row;
  // Opened in the screen's own update, as a decide press is.
  clicked_ = true;
}

void BriefingTop::OnActivate() {
  opening_ = false;
  if (LayoutAnime::LayAniPackage* package = Package(BriefingRoomTask::kTopPackage))
    package->SetVisible(true, kLayoutName);
  ShowHelpMessage(kHelp);
  if (Task() != nullptr && Task()->GetPanel() != nullptr) Task()->GetPanel()->SetShown(true);
}

void BriefingTop::OnDeactivate() {
  if (Task() != nullptr && Task()->GetPanel() != nullptr) Task()->GetPanel()->SetShown(false);
  if (LayoutAnime::LayAniPackage* package = Package(BriefingRoomTask::kTopPackage))
    package->SetVisible(false, kLayoutName);
}

void BriefingTop::Update(BriefingTask::BriefingTaskParam* param) {
  if (!IsActive() || IsStarting()) return;
  const Input::ButtonState& buttons = param->buttons;
  const bool clicked = std::exchange(clicked_, false);
  if (buttons.IsTriggered(Input::kCancel) ||
      (param->mouse.triggered & Input::kSecondPointer) != 0) {
    PlaySe("sa00040.hqa");
    Task()->Leave();
    return;
  }
  if (clicked || buttons.IsTriggered(Input::kConfirm)) {
    PlaySe("sa00010.hqa");
    if (OpenMenuEntry(kEntries[cursor_]) == nullptr) PlaySe("sa00070.hqa");
    return;
  }
  const bool up = (buttons.repeat & Input::kUp) != 0;
  const bool down = (buttons.repeat & Input::kDown) != 0;
  if (up != down) {
    cursor_ = (cursor_ + (up ? kEntryCount - 1 : 1)) % kEntryCount;
    PlaySe("sa00080.hqa");
  }
}

BriefingTask::BriefingTaskHandler* BriefingTop::OpenMenuEntry(int32_t entry) {
  const int32_t* found = std::find(std::begin(kEntries), std::end(kEntries), entry);
  if (found == std::end(kEntries)) return nullptr;
  cursor_ = static_cast<int32_t>(found - std::begin(kEntries));
  BriefingTask::BriefingTaskHandler* screen = nullptr;
  int16_t id = -1;
  if (entry == kEntryTraining) {
    // Without a character on the roster there is nothing to train.
    screen = CreateTrainingScreen();
    id = kScreenTrainChara;
  } else if (entry == kEntryDesign || entry == kEntryDesignAll || entry == kEntryDevelop ||
             entry == kEntryExchange) {
    screen = CreateOperationScreen(entry);
    id = kScreenListUnit;
  } else {
    screen = CreateProductScreen(entry);
    id = ProductScreenId(entry);
  }
  if (screen == nullptr) return nullptr;
  // Until the screen takes over, the menu's rows take no more clicks.
  opening_ = true;
  // Added active: the menu is deactivated (and hidden) until it ends.
  GetManager()->AddTask(screen, id, true, GetId());
  return screen;
}

BriefingTask::BriefingTaskHandler* BriefingTop::CreateOperationScreen(int32_t entry) {
  switch (entry) {
    case kEntryDesign:
      return new BriefingListUnitDesign(false);
    case kEntryDesignAll:
      return new BriefingListUnitDesign(true);
    case kEntryDevelop:
      return new BriefingListUnit(BriefingListBase::kModeDevelop, nullptr);
    case kEntryExchange:
      return new BriefingListUnit(BriefingListBase::kModeExchange, nullptr);
    default:
      return nullptr;
  }
}

}  // namespace BriefingRoom
