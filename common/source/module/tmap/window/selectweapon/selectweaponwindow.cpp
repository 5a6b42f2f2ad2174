#include "common/source/module/tmap/window/selectweapon/selectweaponwindow.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/task/movingunitquery.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/listcursor.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/motion/moveunit.h"
#include "common/source/module/tmap/playerturn/select/mapweaponarea.h"
#include "common/source/module/tmap/playerturn/select/mapweaponoperation.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/displayhitrate.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"
#include "common/source/module/tmap/window/menu/messageformat.h"
#include "common/source/module/tmap/window/simplestatus.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/input.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeButton;

constexpr const char* kSelectWeaponLayout = SelectWeaponWindow::kLayoutName;
constexpr int32_t kRootPriority = 4900;
// The first map weapon chosen is explained once.
constexpr int32_t kMapWeaponTutorial = 600160;
constexpr int32_t kScrollBarPriority = 3100;
constexpr float kScrollBarLength = 704.0f;
constexpr float kScrollBarShortLength = 120.0f;
constexpr float kScrollBarMinThumb = 12.0f;
constexpr float kScrollBarFactor = 0.85f;
// The pointer's x from which the scroll bar, not the map, takes it.
constexpr float kScrollBarPointerX = 1200.0f;

constexpr uint32_t kPadUp = MapControllerOperation::kPadUp;
constexpr uint32_t kPadDown = MapControllerOperation::kPadDown;
constexpr uint32_t kPadDecide = MapControllerOperation::kPadDecide;
constexpr uint32_t kPadCancel = MapControllerOperation::kPadCancel;

// Tasks under which the unit counts as moved (map weapons refused).
constexpr uint16_t kMovedTypes[] = {31, 32, 89, 95, 118};
// Extra ability that keeps map weapons after a move.
constexpr uint16_t kMapWeaponAfterMoveAbility = 700;
// The tension requirement that has its own refusal message.
constexpr uint8_t kTopTension = 5;
// The unit range displays that give way to the window.
constexpr uint16_t kRangeDisplayTypes[] = {24, 25, 26};
// Map-weapon type whose list row names its random count.
constexpr uint8_t kRandomMapWeaponType = 1;
constexpr int32_t kRandomTextMessage = 100685;

// The chance that `attacker`'s attack with `weapon` hits `target`: the
// rate of the first attack between the two in a forecast of the exchange.
int32_t ForecastHitRate(Unit* attacker, const Military::MachineWeapon& weapon, Unit* target) {
  Combat::BattleUnitStack stack;
  Combat::BattleStackEntry own;
  own.unit = attacker;
  own.weapon = weapon;
  stack.attackers.push_back(own);
  Combat::BattleStackEntry other;
  other.unit = target;
  stack.targets.push_back(other);
  Combat::CombatResolver resolver(stack);
  resolver.Resolve(Combat::kRatesOnly,
                   Combat::ResolveFlag::kAlwaysHit | Combat::ResolveFlag::kCounterEvenIfDestroyed);
  const Military::Member* from = attacker->GetMember();
  const Military::Member* to = target->GetMember();
  for (int i = 0; i < resolver.GetAttackRecordCount(); ++i) {
    const Combat::CombatAttackRecord* record = resolver.GetAttackRecord(i);
    if (record->attacker != nullptr && record->attacker->member == from &&
        record->defender != nullptr && record->defender->member == to) {
      return record->hitRate;
    }
  }
  return 0;
}

// The error's reason messages.
constexpr int32_t kLayerMessage = 100681;
constexpr int32_t kMapWeaponMessage = 106455;
constexpr int32_t kTopTensionMessage = 105740;
constexpr int32_t kTensionMessage = 105730;
constexpr int32_t kRangeMessage = 109070;
constexpr int32_t kMpMessage = 100770;
constexpr int32_t kEnMessage = 100570;
// The error panel's animation.
constexpr int kErrorAnimation = 2;

// The camera looks this far right of the unit, so that the window beside
// it leaves the unit in view.
constexpr float kCameraShift = 340.0f;
constexpr float kCameraSeconds = 0.2f;
// The camera's views: the attack view while the window is open, the
// standard one after.
constexpr int kAttackView = 2;
constexpr int kStandardView = 3;
// The reach display draws over the map's pieces.
constexpr int32_t kRangeDrawPriority = 50401;
// A map weapon whose area is the whole map.
constexpr uint8_t kWholeMapArea = 1;
constexpr float kMarqueeSpeed = 100.0f;

void MoveCamera(const dav::math::Vector3& to) {
  if (TaskRegistry* root = GetRoot())
    root->AddTask(new CameraAction(to, kCameraSeconds), Task::kPriorityLast);
}

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

void SetText(LayAniPackage* package, const char* layout, const char* node,
             const std::string& text) {
  if (auto* t = dynamic_cast<LayoutAnime::LayoutNodeText*>(package->FindNode(layout, node)))
    t->SetText(text.c_str(), false);
}

void SetVisible(LayAniPackage* package, const char* layout, const char* node, bool visible) {
  if (LayoutAnime::LayoutNodeBase* n = package->FindNode(layout, node))
    n->SetVisible(visible, false);
}

}  // namespace

int32_t SelectWeaponWindow::GetErrorMessageId(uint16_t error, bool mapWeapon,
                                              uint8_t requiredTension) {
  if ((error & Unit::kWeaponLayer) != 0) return kLayerMessage;
  if (error == Unit::kWeaponMapWeapon && mapWeapon) return kMapWeaponMessage;
  if ((error & Unit::kWeaponTension) != 0)
    return requiredTension == kTopTension ? kTopTensionMessage : kTensionMessage;
  if ((error & Unit::kWeaponRange) != 0) return kRangeMessage;
  if ((error & Unit::kWeaponMp) != 0) return kMpMessage;
  if ((error & Unit::kWeaponEn) != 0) return kEnMessage;
  return 0;
}

Task* SelectWeaponWindow::Make(Unit* subject, Unit* other, uintptr_t data) {
  (void)other;
  (void)data;
  if (subject == nullptr) return nullptr;
  return new SelectWeaponWindow(subject->GetRiderOrSelf(), nullptr, false);
}

SelectWeaponWindow::SelectWeaponWindow(Unit* owner, Unit* target, bool rangeToCell)
    : Task(AttackWeaponSource::kTypeId, true), owner_(owner), target_(target) {
  if (rangeToCell) flags_ |= kFlagRangeToCell;
  BuildEntries();
}

SelectWeaponWindow::~SelectWeaponWindow() {
  if (LayAniPackage* package = Package()) {
    if (LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
      if (auto* button = close->FindNodeOfClass<LayoutNodeButton>("Xmark_button", "Button")) {
        button->SetButtonState(LayoutNodeButton::kNormal);
        button->SetReleaseCallback(nullptr);
      }
    }
    if (auto* loop = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(kSelectWeaponLayout,
                                                                           "WeaponListLoop"))
      loop->SetItemCallback(nullptr);
    if (auto* button =
            package->FindNodeOfClass<LayoutNodeButton>(kSelectWeaponLayout, "WeaponButton")) {
      button->SetCursorEnterCallback(nullptr);
      button->SetReleaseCallback(nullptr);
    }
  }
}

void SelectWeaponWindow::BuildEntries() {
  if (owner_ == nullptr) return;
  const int count = owner_->CountUsableWeapons();
  std::vector<Entry> normal;
  std::vector<Entry> mapWeapons;
  for (int n = 1; n <= count; ++n) {
    Entry e;
    e.weapon = owner_->GetUsableWeapon(n);
    e.listed = n;
    (e.weapon.isMapWeapon() ? mapWeapons : normal).push_back(std::move(e));
  }
  std::stable_sort(normal.begin(), normal.end(), [](const Entry& a, const Entry& b) {
    if (a.weapon.getMinRange() != b.weapon.getMinRange())
      return a.weapon.getMinRange() < b.weapon.getMinRange();
    return a.weapon.getMaxRange() < b.weapon.getMaxRange();
  });
  for (Entry& e : mapWeapons) normal.push_back(std::move(e));
  entries_ = std::move(normal);
  // The cells each normal weapon reaches from the owner and the opponents
  // on them (a friend in reach is no target: the target selection takes
  // none, so it is neither lit, marked nor rated); a map weapon's area in
  // the owner's facing and whom it hits there (it aims with its own
  // operation once chosen).
  for (Entry& e : entries_) {
    if (owner_->map == nullptr) continue;
    if (e.weapon.isMapWeapon()) {
      const MapWeaponArea area(owner_, e.weapon);
      e.cells = area.GetCells();
      e.units = area.GetHitUnits();
      continue;
    }
    RangeArea area(owner_, 0);
    area.Init(owner_, e.weapon.getMinRange(), e.weapon.getMaxRange(), RangeArea::kDefaultBudget);
    while (!area.Step()) {
    }
    e.cells = area.GetResults();
    for (const CellPos& c : e.cells) {
      const Cell* cell = owner_->map->GetCell(c);
      Unit* u = cell != nullptr ? cell->occupant : nullptr;
      if (u != nullptr && u != owner_ && owner_->IsOpponent(u) &&
          std::find(e.units.begin(), e.units.end(), u) == e.units.end())
        e.units.push_back(u);
    }
  }
}

LayAniPackage* SelectWeaponWindow::Package() const {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  return layouts.IsPackageReady(kSelectWeaponLayout) ? layouts.FindPackage(kSelectWeaponLayout)
                                                     : nullptr;
}

const SelectWeaponWindow::Entry* SelectWeaponWindow::Current() const {
  if (cursor_ < 0 || cursor_ >= static_cast<int>(entries_.size())) return nullptr;
  return &entries_[static_cast<size_t>(cursor_)];
}

const std::vector<CellPos>* SelectWeaponWindow::GetEntryCells(int i) const {
  if (i < 0 || i >= static_cast<int>(entries_.size())) return nullptr;
  return &entries_[static_cast<size_t>(i)].cells;
}

const RangeRenderer* SelectWeaponWindow::GetEntryRange(int i) const {
  if (i < 0 || i >= static_cast<int>(entries_.size())) return nullptr;
  return entries_[static_cast<size_t>(i)].range.get();
}

Military::MachineWeapon SelectWeaponWindow::GetEntryWeapon(int i) const {
  if (i < 0 || i >= static_cast<int>(entries_.size())) return Military::MachineWeapon();
  return entries_[static_cast<size_t>(i)].weapon;
}

uint16_t SelectWeaponWindow::GetEntryError(int i) const {
  if (i < 0 || i >= static_cast<int>(entries_.size())) return Unit::kWeaponNone;
  return entries_[static_cast<size_t>(i)].error;
}

Military::MachineWeapon SelectWeaponWindow::GetSelectedWeapon() const {
  const Entry* e = Current();
  return e != nullptr ? e->weapon : Military::MachineWeapon();
}

const std::vector<Unit*>* SelectWeaponWindow::GetSelectedWeaponTargets() const {
  const Entry* e = Current();
  return e != nullptr ? &e->units : nullptr;
}

bool SelectWeaponWindow::IsInWeaponRange(CellPos cell) const {
  const Entry* e = Current();
  return e != nullptr && std::find(e->cells.begin(), e->cells.end(), cell) != e->cells.end();
}

bool SelectWeaponWindow::IsGroupCell(CellPos cell) const {
  (void)cell;
  return false;
}

void SelectWeaponWindow::Initialize(const TaskParam& param) {
  (void)param;
  if (entries_.empty()) {
    End();
    return;
  }
  // Kept with the layout manager: the window opens again and again.
  AddMapLayoutPackage(kSelectWeaponLayout);
  if (TaskRegistry* root = GetRoot()) {
    for (uint16_t type : kRangeDisplayTypes) root->SuspendTask(type);
  }
}

bool SelectWeaponWindow::MapWeaponsRefused() {
  TaskRegistry* root = GetRoot();
  bool moved = false;
  for (uint16_t type : kMovedTypes) {
    if (root != nullptr && root->FindTask(type) != nullptr) moved = true;
  }
  if (!moved && root != nullptr) {
    if (auto* move = dynamic_cast<MovingUnitQuery*>(root->FindTask(MovingUnitQuery::kTaskType))) {
      const Unit* unit = move->GetUnit();
      moved = unit == owner_ || (unit != nullptr && unit == owner_->mount);
    }
  }
  if (!moved) moved = moveState_ == 2;
  if (!moved) return false;
  if (owner_->HasExtraAbility(kMapWeaponAfterMoveAbility)) {
    pointerFlags_ |= kPointerMapWeaponAfterMove;
    return false;
  }
  return true;
}

void SelectWeaponWindow::EvaluateWeapons() {
  if ((flags_ & kFlagEvaluated) != 0) return;
  flags_ |= kFlagEvaluated;
  const bool refused = MapWeaponsRefused();
  const bool toCell = (flags_ & kFlagRangeToCell) != 0;
  for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i) {
    Entry& e = entries_[static_cast<size_t>(i)];
    if (!e.weapon || e.weapon.machine == nullptr) {
      e.error = Unit::kWeaponNone;
    } else {
      e.error = owner_->GetListedWeaponUsability(e.listed, target_, toCell, refused);
    }
    if (e.error == 0) cursor_ = i;
  }
  ScrollToShow(&top_, cursor_, kVisibleRows);
}

void SelectWeaponWindow::SetupLayout() {
  if ((flags_ & kFlagLayoutSet) != 0) return;
  LayAniPackage* package = Package();
  if (package == nullptr) return;
  flags_ |= kFlagLayoutSet;
  package->SetVisible(true, kSelectWeaponLayout);
  package->SetLoop(true, kSelectWeaponLayout);
  package->StartAnime(0, kSelectWeaponLayout, 1.0f, false);
  if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kSelectWeaponLayout, "Root"))
    root->SetPriority(kRootPriority, false);
  const int count = static_cast<int>(entries_.size());
  if (auto* rows = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(kSelectWeaponLayout,
                                                                         "WeaponListLoop")) {
    rows->SetLoopCount(std::min(count, kVisibleRows), false);
    rows->SetItemCallback(
        [this, rows](LayoutAnime::LayoutNodeFolder*) { DrawRow(rows->GetCurrentIndex() + top_); });
    if (auto* button =
            package->FindNodeOfClass<LayoutNodeButton>(kSelectWeaponLayout, "WeaponButton")) {
      button->SetCursorEnterCallback([this, rows](LayoutNodeButton*) {
        if (state_ != kActive || slide_ != kNoSlide) return;
        const int row = rows->GetCurrentIndex() + top_;
        if (row == cursor_ || row < 0 || row >= static_cast<int>(entries_.size())) return;
        cursor_ = row;
        PlaySe("sa00140.hqa");
        ResetWeaponNameScroll();
        UpdateForecast();
      });
      button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
        if (mask == Input::kFirstPointer) pointerFlags_ |= kPointerDecide;
      });
    }
  }
  scrollBar_ = CommonLayout::CommonScrollBar(package->FindSubPackage("scrollBar"));
  scrollBar_.SetRange(count, kVisibleRows,
                      kVisibleRows == 1 ? kScrollBarShortLength : kScrollBarLength,
                      kScrollBarMinThumb, kScrollBarFactor);
  if (LayAniPackage* bar = package->FindSubPackage("scrollBar")) {
    if (LayoutAnime::LayoutNodeBase* root = bar->FindNode("scrollBar", "Root"))
      root->SetPriority(kScrollBarPriority, false);
  }
  SetVisible(package, kSelectWeaponLayout, "ScrollBar", count > kVisibleRows);
  if (LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
    if (auto* button = close->FindNodeOfClass<LayoutNodeButton>("Xmark_button", "Button")) {
      button->SetButtonEnabled(true);
      button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
        if (mask == Input::kFirstPointer) pointerFlags_ |= kPointerCancel;
      });
    }
  }
  if (LayAniPackage* cursor = package->FindSubPackage("cursor_anime"))
    cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  SetupNameMarquees(package);
  ApplySlide();
}

void SelectWeaponWindow::SetupNameMarquees(LayAniPackage* package) {
  LayAniPackage* status = package->FindSubPackage(SimpleStatus::kLayout);
  if (status == nullptr) return;
  // The panel's texts are filled before they are measured.
  if (owner_ != nullptr)
    SimpleStatus::SetupStatus(status, owner_->GetUnitRecord(), owner_->GetCharacter(0));
  const auto make = [status](std::unique_ptr<CommonLayout::ScrollText>* marquee, const char* node) {
    if (*marquee != nullptr) return;
    auto* text = status->FindNodeOfClass<LayoutAnime::LayoutNodeText>(SimpleStatus::kLayout, node);
    if (text == nullptr) return;
    *marquee = std::make_unique<CommonLayout::ScrollText>(text, kMarqueeSpeed, false);
    (*marquee)->Setup(0.0f);
    (*marquee)->Reset();
  };
  make(&unitName_, "UnitName");
  make(&characterName_, "CharacterName");
}

void SelectWeaponWindow::ResetWeaponNameScroll() {
  if (weaponName_ == nullptr) return;
  weaponName_->Reset();
  weaponName_.reset();
}

void SelectWeaponWindow::DrawRow(int row) {
  LayAniPackage* package = Package();
  if (package == nullptr || row < 0 || row >= static_cast<int>(entries_.size())) return;
  const Entry& e = entries_[static_cast<size_t>(row)];
  const Military::MachineWeapon& w = e.weapon;
  const char* name = w.spec.GetName();
  SetText(package, kSelectWeaponLayout, "WeaponName", name != nullptr ? name : "");
  // The cursor row's name runs as a marquee; the loop's rows share the
  // node, so each row puts it where its own text stands.
  if (auto* text = package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(kSelectWeaponLayout,
                                                                         "WeaponName")) {
    if (row == cursor_ && weaponName_ == nullptr) {
      weaponName_ = std::make_unique<CommonLayout::ScrollText>(text, kMarqueeSpeed, true);
      weaponName_->SetupWithText(0.0f, name != nullptr ? name : "");
      weaponName_->Reset();
    }
    if (weaponName_ != nullptr) weaponName_->PlaceSharedNode(text, row == cursor_);
  }
  if (auto* chip = package->FindNodeOfClass<LayoutAnime::LayoutNodeSprite>(kSelectWeaponLayout,
                                                                           "WeaponChip"))
    chip->SetTextureRef(Drawing::TextureCache::GetWeaponIcon(w.getIconKind()), true);
  const bool mapWeapon = w.isMapWeapon();
  SetVisible(package, kSelectWeaponLayout, "IsVisibleRange", !mapWeapon);
  if (!mapWeapon) {
    SetText(package, kSelectWeaponLayout, "MinRange", ToFullWidthNumber(w.getMinRange(), 0));
    SetText(package, kSelectWeaponLayout, "MaxRange", ToFullWidthNumber(w.getMaxRange(), 0));
  }
  const bool random = mapWeapon && w.getMapWeaponType() == kRandomMapWeaponType;
  SetVisible(package, kSelectWeaponLayout, "RandomText", random);
  if (random) {
    // The table's text fills in one integer: the number of random hits.
    const std::string text = FormatMessageIntegers(Database::GetMessageText(kRandomTextMessage),
                                                   {w.getMapWeaponSubType()});
    SetText(package, kSelectWeaponLayout, "RandomText", text.c_str());
  }
  SetVisible(package, kSelectWeaponLayout, "MapText", false);
  SetText(package, kSelectWeaponLayout, "PowerValue", ToFullWidthNumber(w.getPower(false), 0));
  SetText(package, kSelectWeaponLayout, "ENValue", ToFullWidthNumber(w.getConsumeEn(), 0));
  SetText(package, kSelectWeaponLayout, "MPValue", ToFullWidthNumber(w.getConsumeMp(), 0));
  const char* attribute = w.getAttributeText().first;
  SetText(package, kSelectWeaponLayout, "WeaponEffectText", attribute != nullptr ? attribute : "");
  const bool waived = (owner_->settings.flags & Setting1::kFlagNoTension) != 0;
  SetVisible(package, kSelectWeaponLayout, "TensionText", w.needsTension() && !waived);
  if (auto* button =
          package->FindNodeOfClass<LayoutNodeButton>(kSelectWeaponLayout, "WeaponButton")) {
    button->SetButtonState(row == cursor_ ? LayoutNodeButton::kFocused : LayoutNodeButton::kNormal);
  }
  // The plate under the cursor row's texts (none in a layout without it).
  SetVisible(package, kSelectWeaponLayout, "CursorPlate", row == cursor_);
  SetVisible(package, kSelectWeaponLayout, "Error", e.error != 0);
  if (e.error != 0) {
    if (LayAniPackage* error = package->FindSubPackage("error")) {
      const int32_t id = GetErrorMessageId(e.error, mapWeapon, w.getRequiredTension());
      SetText(error, "error", "ErrorName", id != 0 ? Database::GetMessageText(id) : "");
      error->SetAnime(kErrorAnimation, nullptr, 0.0f, true, false, 1.0f, false);
    }
  }
}

void SelectWeaponWindow::Update(const TaskParam& param) {
  if (state_ == kPreparing) {
    SetupLayout();
    EvaluateWeapons();
    if ((flags_ & kFlagLayoutSet) != 0 && (flags_ & kFlagEvaluated) != 0) {
      ResetWeaponNameScroll();
      UpdateForecast();
      state_ = kActive;
      StartSlide(kSlideIn);
      ZoomMapCameraToView(kAttackView);
      if (CameraControl* camera = GetCameraControl()) savedCamera_ = camera->GetStoredPosition();
      ShiftCamera();
    }
  } else {
    UpdateInput(param);
  }
  StepSlide(param.deltaTime);
  if (const Entry* e = Current(); e != nullptr && e->range != nullptr) e->range->Update(param);
}

void SelectWeaponWindow::UpdateInput(const TaskParam& param) {
  if (slide_ != kNoSlide || IsHidden()) return;
  const Input::ButtonState& b = *param.buttons;
  const Input::MouseState& m = *param.mouse;
  const int count = static_cast<int>(entries_.size());
  if (StepListCursor(&cursor_, count, b, kPadUp, kPadDown, false) != 0) {
    PlaySe("sa00140.hqa");
    ScrollToShow(&top_, cursor_, kVisibleRows);
    ResetWeaponNameScroll();
    UpdateForecast();
  } else if ((b.triggered & kPadCancel) != 0 || (m.released & Input::kSecondPointer) != 0 ||
             (pointerFlags_ & kPointerCancel) != 0) {
    pointerFlags_ = static_cast<uint8_t>(pointerFlags_ & ~kPointerCancel);
    PlaySe("sa00040.hqa");
    flags_ |= kFlagCancelled;
    MoveCamera(savedCamera_);
    StartSlide(kSlideOut);
  } else if ((b.triggered & kPadDecide) != 0 || (pointerFlags_ & kPointerDecide) != 0) {
    pointerFlags_ = static_cast<uint8_t>(pointerFlags_ & ~kPointerDecide);
    Decide();
  } else if (Input::IsPointerGroupActive() && m.x >= kScrollBarPointerX) {
    const int32_t was = top_;
    top_ = scrollBar_.CheckInput().resultTop;
    if (top_ != was) PlaySe("sa00140.hqa");
  }
  scrollBar_.Update(top_, param.deltaTime);
  for (const auto* marquee : {&unitName_, &characterName_, &weaponName_})
    if (*marquee != nullptr) (*marquee)->Update(param.deltaTime);
}

void SelectWeaponWindow::Decide() {
  const Entry* e = Current();
  if (e == nullptr || e->error != 0) {
    PlaySe("sa00070.hqa");
    return;
  }
  PlaySe("sa00010.hqa");
  if (target_ != nullptr) {
    MoveCamera(savedCamera_);
    End();
    return;
  }
  if (e->weapon.isMapWeapon()) {
    // The map weapon's aiming takes over; it suspends this window and
    // resumes it when the player backs out. A map weapon fired after a
    // move (extra ability 700) costs that ability.
    if (TaskRegistry* root = GetRoot()) {
      root->AddTask(new MapWeaponOperation(owner_, e->listed - 1,
                                           (pointerFlags_ & kPointerMapWeaponAfterMove) != 0),
                    kPriorityLast);
      if (!IsTutorialShown(kMapWeaponTutorial)) RequestTutorial(kMapWeaponTutorial);
    }
    return;
  }
  if (TaskRegistry* root = GetRoot()) {
    root->AddTask(new SelectAttackTarget(owner_), kPriorityLast);
  }
  StartSlide(kSlideOut);
}

void SelectWeaponWindow::Reopen() {
  flags_ = static_cast<uint8_t>(flags_ & ~kFlagHidden);
  StartSlide(kSlideIn);
  UpdateForecast();
  if (CameraControl* camera = GetCameraControl()) camera->MoveTo(savedCamera_, true);
  ShiftCamera();
}

void SelectWeaponWindow::ShiftCamera() {
  CameraControl* camera = GetCameraControl();
  if (camera == nullptr || owner_ == nullptr) return;
  dav::math::Vector3 to = camera->GetStoredPosition();
  to.x = owner_->cell.ToWorld(true).x + kCameraShift;
  camera->SetExtraRightMargin(CameraControl::kWeaponWindowMarginCells * GetMapConstants().gridSize);
  MoveCamera(to);
}

void SelectWeaponWindow::StartSlide(Slide slide) {
  slide_ = slide;
  slideTime_ = 0.0f;
  ApplySlide();
}

void SelectWeaponWindow::StepSlide(float seconds) {
  if (slide_ == kNoSlide) return;
  slideTime_ += seconds;
  ApplySlide();
  if (slideTime_ < kSlideSeconds) return;
  const Slide ended = slide_;
  slide_ = kNoSlide;
  if (ended == kSlideOut) {
    flags_ |= kFlagHidden;
    if (CameraControl* camera = GetCameraControl()) camera->SetExtraRightMargin(0.0f);
    if (IsCancelled()) End();
  }
}

void SelectWeaponWindow::ApplySlide() {
  LayAniPackage* package = Package();
  LayoutAnime::LayoutNodeBase* root =
      package != nullptr ? package->FindNode(kSelectWeaponLayout, "Root") : nullptr;
  if (root == nullptr) return;
  const float t = std::min(1.0f, slideTime_ / kSlideSeconds);
  float x = 0.0f;
  if (slide_ == kSlideIn) x = (1.0f - t) * kSlideDistance;
  if (slide_ == kSlideOut) x = t * kSlideDistance;
  if (slide_ == kNoSlide && (IsHidden() || state_ == kPreparing)) x = kSlideDistance;
  root->SetPositionX(x, false);
}

void SelectWeaponWindow::UpdateForecast() {
  Map* map = owner_ != nullptr ? owner_->map : nullptr;
  const Entry* e = Current();
  if (map == nullptr || e == nullptr) return;
  if (target_ != nullptr) {
    const bool reached = std::find(e->units.begin(), e->units.end(), target_) != e->units.end();
    target_->SetBright(reached, true, false);
  } else {
    map->SetUnitsBright(e->units, true, true, false);
  }
  owner_->SetBright(true, true, false);
  Entry& entry = entries_[static_cast<size_t>(cursor_)];
  if (entry.range == nullptr && !entry.cells.empty()) {
    auto range = std::make_unique<CommandRangeRenderer>(
        entry.cells, GetMapConstants().attackAreaColor, owner_, 1.0f);
    range->options |= CommandRangeRenderer::kOptionDark;
    entry.range = std::move(range);
  } else if (entry.range == nullptr && entry.weapon.isMapWeapon() &&
             entry.weapon.getAreaKind() == kWholeMapArea) {
    entry.range =
        std::make_unique<CommandAllRangeRenderer>(GetMapConstants().attackAreaColor, 1.0f);
  } else if (auto* range = dynamic_cast<CommandRangeRenderer*>(entry.range.get())) {
    range->Restart();
  }
  UpdateMarkers(entry);
  UpdateHitRates(entry);
}

void SelectWeaponWindow::UpdateMarkers(const Entry& entry) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  const uint16_t type = target_ != nullptr ? kFixedTargetMarkerType : kMarkerType;
  if (entry.weapon.isMapWeapon()) {
    root->EndTask(type);
    return;
  }
  std::vector<Unit*> units;
  if (target_ == nullptr) {
    units = entry.units;
  } else if (std::find(entry.units.begin(), entry.units.end(), target_) != entry.units.end()) {
    units.push_back(target_);
  }
  const float* c = GetMapConstants().borderColor[0];
  const LockonEffectRenderer::Colour colour{c[0], c[1], c[2], c[3]};
  if (auto* markers = dynamic_cast<LockonEffectRenderer*>(root->FindTask(type))) {
    markers->Rebuild(units, colour);
    return;
  }
  auto* created = new LockonEffectRenderer(units, colour);
  created->SetTypeId(type);
  root->AddTask(created, kPriorityLast);
}

void SelectWeaponWindow::UpdateHitRates(const Entry& entry) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  std::vector<Unit*> targets;
  std::vector<int32_t> rates;
  if (!entry.weapon.isMapWeapon()) {
    for (Unit* unit : entry.units) {
      if (target_ != nullptr && unit != target_) continue;
      targets.push_back(unit);
      rates.push_back(ForecastHitRate(owner_, entry.weapon, unit));
    }
  }
  if (hitRate_ != nullptr && root->IsTaskAlive(hitRate_)) {
    hitRate_->Rebuild(targets, rates);
    return;
  }
  if (entry.weapon.isMapWeapon()) return;
  hitRate_ = new DisplayHitRate(targets, rates);
  root->AddTask(hitRate_, kPriorityLast);
}

void SelectWeaponWindow::EndHitRates() {
  TaskRegistry* root = GetRoot();
  if (hitRate_ != nullptr && root != nullptr && root->IsTaskAlive(hitRate_)) hitRate_->End();
  hitRate_ = nullptr;
}

void SelectWeaponWindow::Draw(const TaskParam& param) {
  if ((flags_ & kFlagLayoutSet) == 0 || (flags_ & kFlagEvaluated) == 0) return;
  if (!IsHidden()) {
    if (LayAniPackage* package = Package()) {
      if (owner_ != nullptr) {
        SimpleStatus::SetupStatus(package->FindSubPackage(SimpleStatus::kLayout),
                                  owner_->GetUnitRecord(), owner_->GetCharacter(0));
      }
      package->Draw();
    }
  }
  if (const Entry* e = Current(); e != nullptr && e->range != nullptr) {
    e->range->priority = kRangeDrawPriority;
    e->range->Draw(param);
  }
}

void SelectWeaponWindow::Resume() {
  const bool wasSuspended = GetState() == kSuspended;
  Task::Resume();
  if (!wasSuspended) return;
  flags_ = static_cast<uint8_t>(flags_ & ~kFlagLayoutSet);
  SetupLayout();
  ResetWeaponNameScroll();
}

void SelectWeaponWindow::End() {
  if (GetState() == kEnded) return;
  Task::End();
  EndHitRates();
  if (TaskRegistry* root = GetRoot()) root->EndTasks({kMarkerType, kFixedTargetMarkerType});
  if (target_ == nullptr && owner_ != nullptr && owner_->map != nullptr)
    owner_->map->SetAllUnitsBright(true);
  ZoomMapCameraToView(kStandardView);
}

void SelectWeaponWindow::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  EndHitRates();
  if (CameraControl* camera = GetCameraControl()) camera->SetExtraRightMargin(0.0f);
  // Backed out: the camera stands on the unit again at once.
  if (IsCancelled() && owner_ != nullptr && GetCameraControl() != nullptr)
    FocusCameraOnCell(owner_->cell, false, true);
  if (TaskRegistry* root = GetRoot()) {
    for (uint16_t type : kRangeDisplayTypes) root->ResumeTask(type);
    root->EndTasks({kMarkerType, kFixedTargetMarkerType});
  }
  if (LayAniPackage* package = Package()) package->SetVisible(false, kSelectWeaponLayout);
}

void SelectWeaponWindow::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHelpLine;
}

}  // namespace TMap
