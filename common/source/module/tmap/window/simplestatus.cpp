#include "common/source/module/tmap/window/simplestatus.h"

#include <algorithm>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/commonlayout/unitgauge.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/stage/unitremoval.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/window/statuscursor.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;

std::string FullWidth(int32_t value) { return Language::ToFullWidthNumber(value, 0, false, true); }

// The armies by index: PLAYER 0, GUEST 1; the hostile computer armies
// ENEMY1, ENEMY2 and SECRET 3..5.
constexpr uint8_t kPlayerArmy = 0;
constexpr uint8_t kFirstHostileArmy = 3;
constexpr uint8_t kLastHostileArmy = 5;

bool IsHostileArmy(uint8_t army) { return army >= kFirstHostileArmy && army <= kLastHostileArmy; }

// The icon of a spec id on a sprite; none for the empty id.
void SetChip(LayAniPackage* package, const char* node, const Database::SpecId* id) {
  LayoutAnime::LayoutNodeSprite* sprite = package->GetNodeSprite(SimpleStatus::kLayout, node);
  if (id == nullptr) {
    sprite->SetTextureRef(Drawing::TextureCache::Entry{}, true);
    return;
  }
  sprite->SetTextureRef(Drawing::TextureCache::Get(Database::formatSpecId(*id)), true);
}

void SetText(LayAniPackage* package, const char* node, const char* text) {
  package->GetNodeText(SimpleStatus::kLayout, node)->SetText(text != nullptr ? text : "", false);
}
void SetNumber(LayAniPackage* package, const char* node, int32_t value) {
  package->GetNodeText(SimpleStatus::kLayout, node)->SetTextString(FullWidth(value), false);
}
void ShowNode(LayAniPackage* package, const char* node, bool visible) {
  package->GetNodeBase(SimpleStatus::kLayout, node)->SetVisible(visible, false);
}
void SetSwitch(LayAniPackage* package, const char* node, int index) {
  package->GetNodeSwitch(SimpleStatus::kLayout, node)->SetSwitchIndex(index, false);
}

const Military::Member* MemberOf(const Unit* unit) {
  return unit != nullptr ? unit->GetMember() : nullptr;
}
bool IsSfsUnit(const Unit* unit) {
  const Military::Member* member = MemberOf(unit);
  return member != nullptr && member->isSfs();
}
uint8_t ArmyOf(const Unit* unit) { return Army::indexOf(unit->GetForce()); }

// 0: HP shown as unknown (a hostile unit with very much of it); 1: shown.
int HpKind(const Unit* unit) { return unit->IsHpShownUnknown() ? 0 : 1; }

// The two marks of the placement option word.
void SetMarks(LayAniPackage* package, const Unit* unit) {
  ShowNode(package, "BikkuriTex", (unit->settings.flags & Setting1::kFlagGameOverMark) != 0);
  ShowNode(package, "LeaderStar", (unit->settings.flags & Setting1::kFlagSecretLeader) != 0);
}

Database::SpecId SpecOf(const Military::Machine* machine) {
  return machine != nullptr ? machine->getSpecId() : Database::SpecId{};
}

// The skill row's place, whether it shows and how many icons it holds.
void SetupSkills(LayAniPackage* package, const Unit* unit, float rowY) {
  std::vector<Database::SkillSpec> skills;
  unit->CollectExtraAbilities(&skills);
  LayoutAnime::LayoutNodeBase* row = package->GetNodeBase(SimpleStatus::kLayout, "SkillOffset");
  row->SetPositionY(rowY, false);
  row->SetVisible(!skills.empty(), false);
  package->GetNodeLoop(SimpleStatus::kLayout, "SkillLoop")
      ->SetLoopCount(std::min(static_cast<int>(skills.size()), SimpleStatus::kSkillIcons), false);
}

// The parts of the layout only the map's own status window fills.
constexpr const char* kMapWindowOnlyNodes[] = {"BikkuriTex",    "LeaderStar",
                                               "Score",         "IsRider",
                                               "SkillBase",     "Get",
                                               "MPLabel",       "MPValue",
                                               "TensionSwitch", "HPExternal",
                                               "ENExternal",    "UnitEXPExternal",
                                               "MPExternal",    "CharacterEXPExternal"};

}  // namespace

void SimpleStatus::SetupStatus(LayoutAnime::LayAniPackage* package,
                               const Military::Machine* machine,
                               const Military::Character* character) {
  if (package == nullptr) return;
  auto text = [&](const char* node) { return package->GetNodeText(kLayout, node); };
  package->GetNodeBase(kLayout, "UnitFolder")->SetVisible(machine != nullptr, false);
  // The other screens' panel shows names, levels, HP and EN only: the
  // map window's marks, gauges, score, platform line and skill row stay
  // hidden (they would lie over the screen's own lists), and the HP is
  // always known there.
  for (const char* node : kMapWindowOnlyNodes) ShowNode(package, node, false);
  SetSwitch(package, "IsUnknownHP", 1);
  // A carrier platform shows its name in the lone platform's place.
  SetSwitch(package, "IsOnlySfs", machine != nullptr && machine->isSfs() ? 0 : 1);
  if (machine != nullptr) {
    text("UnitName")->SetText(machine->getName(), false);
    text("OnlySfsName")->SetText(machine->getName(), false);
    text("UnitLevel")->SetTextString(FullWidth(machine->level), false);
    const int32_t maxHp = machine->getMaxHp();
    const bool live = machine->getUnit() != nullptr;
    text("HPValue")->SetTextString(FullWidth(live ? machine->getCurrentHp() : maxHp), false);
    text("MaxHP")->SetTextString(FullWidth(maxHp), false);
    const int32_t maxEn = machine->getMaxEn();
    text("ENValue")->SetTextString(FullWidth(live ? machine->getCurrentEn() : maxEn), false);
    text("MaxEN")->SetTextString(FullWidth(maxEn), false);
    const Database::SpecId id = machine->getSpecId();
    SetChip(package, "UnitChipTex", &id);
  } else {
    SetChip(package, "UnitChipTex", nullptr);
  }
  package->GetNodeBase(kLayout, "CharacterFolder")->SetVisible(character != nullptr, false);
  if (character != nullptr) {
    text("CharacterName")->SetText(character->getName(), false);
    text("CharacterLevel")->SetTextString(FullWidth(character->level), false);
    const Database::SpecId picture = character->getPictureId();
    SetChip(package, "CharacterChipTex", &picture);
  } else {
    SetChip(package, "CharacterChipTex", nullptr);
  }
}

float SimpleStatus::SfsBarWidth(const Military::Machine* machine) {
  if (machine == nullptr) return kSfsBarWidth;
  const int32_t maximum = machine->getMaxHp();
  if (maximum <= 0) return 0.0f;
  const int32_t hp = std::clamp(machine->getCurrentHp(), 0, maximum);
  const float width = kSfsBarWidth * static_cast<float>(hp) / static_cast<float>(maximum);
  return hp > 0 ? std::max(width, 1.0f) : 0.0f;
}

void SimpleStatus::SetupGetGauge(LayoutAnime::LayAniPackage* package, const Unit* unit) {
  if (package == nullptr || unit == nullptr) return;
  const uint8_t g = unit->GetGetGaugePercent();
  const bool shown = g != kGetNotGuest && g != kGetNoEntry;
  ShowNode(package, "Get", shown);
  if (!shown) return;
  const int percent = g == kGetComplete ? 100 : std::min<int>(g, 100);
  LayoutAnime::LayoutNodeFillRect* base = package->GetNodeFillRect(kLayout, "GetGaugeBase");
  const auto size = base->GetSize();
  package->GetNodeFillRect(kLayout, "GetGauge")
      ->SetSize(static_cast<float>(percent) * size.width / 100.0f, size.height, false);
  SetSwitch(package, "IsGetGaugeMax", percent != 100 ? 1 : 0);
}

void SimpleStatus::Refresh(LayoutAnime::LayAniPackage* package, Unit* unit) {
  if (package == nullptr || unit == nullptr) return;
  // The package may have been filled for another screen, which hides
  // these; the cases below hide what this unit does not show.
  for (const char* node : kMapWindowOnlyNodes) ShowNode(package, node, true);
  Unit* u = unit->GetRiderOrSelf();
  const uint8_t colour = GetUnitColorIndex(u);
  SetSwitch(package, "UnitArmyTypeSwitch", colour);
  const bool sfs = IsSfsUnit(u);
  SetSwitch(package, "IsOnlySfs", sfs ? 0 : 1);
  const Military::Machine* machine = u->GetUnitRecord();
  const uint8_t army = ArmyOf(u);
  SetSwitch(package, "IsUnknownHP", HpKind(u));
  SetNumber(package, "HPValue", u->GetHp());
  SetNumber(package, "ENValue", u->GetEn());
  if (machine != nullptr) {
    SetNumber(package, "MaxHP", machine->getMaxHp());
    SetNumber(package, "MaxEN", machine->getMaxEn());
  }
  SetMarks(package, u);
  if (sfs) {
    // A lone carrier platform: its name, HP and marks.
    SetSwitch(package, "IsVisibleCharacter", 2);
    ShowNode(package, "UnitFolder", true);
    for (const char* node : {"Level", "Get", "Score", "IsRider"}) ShowNode(package, node, false);
    SetText(package, "OnlySfsName", machine != nullptr ? machine->getName() : "");
    if (machine != nullptr) {
      const Database::SpecId id = machine->getSpecId();
      SetChip(package, "UnitChipTex", &id);
    } else {
      SetChip(package, "UnitChipTex", nullptr);
    }
    SetChip(package, "CharacterChipTex", nullptr);
    SetupSkills(package, u, kSkillRowOnlySfs);
    return;
  }
  ShowNode(package, "UnitFolder", true);
  ShowNode(package, "Level", army == kPlayerArmy);
  SetText(package, "UnitName", machine != nullptr ? machine->getName() : "");
  SetNumber(package, "UnitLevel", machine != nullptr ? machine->level : 0);
  if (machine != nullptr) {
    const Database::SpecId id = machine->getSpecId();
    SetChip(package, "UnitChipTex", &id);
  } else {
    SetChip(package, "UnitChipTex", nullptr);
  }
  const bool hostile = IsHostileArmy(army);
  ShowNode(package, "Score", hostile);
  SetNumber(package, "ScoreValue", hostile ? u->CalcOpponentValue() : 0);

  // The pilot, when a regular character flies the machine.
  const Military::Character* pilot = u->GetCharacter(0);
  const bool regular = pilot != nullptr && pilot->isRegularCharacter();
  SetSwitch(package, "IsVisibleCharacter", regular ? 0 : 1);
  ShowNode(package, "Character", regular);
  if (regular) {
    SetSwitch(package, "CharacterArmyTypeSwitch", colour);
    SetupGetGauge(package, u);
    ShowNode(package, "CharacterFolder", true);
    SetText(package, "CharacterName", pilot->getName());
    const Database::SpecId picture = pilot->getPictureId();
    SetChip(package, "CharacterChipTex", &picture);
    SetNumber(package, "CharacterLevel", pilot->level);
    SetNumber(package, "MPValue", static_cast<uint16_t>(u->GetMp()));
    SetSwitch(package, "TensionSwitch", pilot->getTensionLevel());
  } else {
    ShowNode(package, "Get", false);
    SetChip(package, "CharacterChipTex", nullptr);
  }

  // The carrier platform it rides, on a line of its own above the skills.
  const Unit* platform = u->mount != nullptr && IsSfsUnit(u->mount) ? u->mount : nullptr;
  ShowNode(package, "IsRider", platform != nullptr);
  if (platform != nullptr) {
    const Military::Machine* carrier = platform->GetUnitRecord();
    SetText(package, "SfsName", carrier != nullptr ? carrier->getName() : "");
    SetSwitch(package, "IsUnknownSfsHP", HpKind(platform));
    SetNumber(package, "SfsHPValue", platform->GetHp());
    package->GetNodeFillRect(kLayout, "SfsHPFillRect")
        ->SetSize(SfsBarWidth(carrier), kSfsBarHeight, false);
  }
  SetupSkills(package, u, platform != nullptr ? kSkillRowBelowRider : kSkillRowAlone);
}

namespace {

// The unit command menu and the battle's stack: with a menu open and no
// battle under way the window stays with the unit.
constexpr uint16_t kCommandMenuType = 17;
constexpr uint16_t kBattleStackType = 7;
// The unit sortie window: while it runs, the window shows its cursor's unit.
constexpr uint16_t kUnitSortieWindowType = 117;
// The marquees' nodes, in the order of `marquees_`.
constexpr const char* kMarqueeNodes[] = {"UnitName", "CharacterName", "SfsName", "OnlySfsName"};
// The gauge sub-layouts and the packages they embed.
constexpr const char* kGaugeNodes[] = {"HPExternal", "ENExternal", "MPExternal", "UnitEXPExternal",
                                       "CharacterEXPExternal"};

}  // namespace

SimpleStatus::SimpleStatus() : LayoutTask(kTypeId, false, false) {
  removalListener_ = AddUnitRemovalListener([this](const Unit* unit) { OnUnitRemoved(unit); });
}

SimpleStatus::~SimpleStatus() {
  RemoveUnitRemovalListener(removalListener_);
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  if (auto* loop = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(kLayout, "SkillLoop"))
    loop->SetItemCallback(nullptr);
  for (const char* name : kGaugeNodes) {
    if (auto* gauge = package->FindNodeOfClass<LayoutAnime::LayoutNodeExternal>(kLayout, name))
      gauge->SetItemCallback(nullptr);
  }
}

void SimpleStatus::SetupGauges() {
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  for (const char* name : kGaugeNodes) {
    auto* gauge = package->FindNodeOfClass<LayoutAnime::LayoutNodeExternal>(kLayout, name);
    if (gauge == nullptr) continue;
    // Each draw fills the gauge of the node's own kind for the unit shown
    // (none while the window slides out).
    gauge->SetItemCallback([this, gauge](LayoutAnime::LayoutNodeFolder* node) {
      if (unit_ != nullptr)
        CommonLayout::FillGaugeExternal(node, gauge->GetPackage(), unit_,
                                        dav::math::Size2{0.0f, 0.0f});
    });
  }
}

void SimpleStatus::OnLayoutReady(const TaskParam& param) {
  (void)param;
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  package->SetLoop(true, kLayout);
  package->StartAnime(0, kLayout, 1.0f, false);
  if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kLayout, "Root"))
    root->SetPriority(kRootPriority, false);
  if (auto* loop = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(kLayout, "SkillLoop")) {
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { DrawSkill(loop->GetCurrentIndex()); });
  }
  SetupGauges();
  for (size_t i = 0; i < marquees_.size(); ++i) {
    marquees_[i] = std::make_unique<CommonLayout::ScrollText>(
        package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(kLayout, kMarqueeNodes[i]),
        kMarqueeSpeed, false);
  }
  SetRootVisible(false);
  state_ = kHidden;
}

void SimpleStatus::SetRootVisible(bool visible) {
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kLayout, "Root")) {
    root->SetVisible(visible, false);
    root->SetPositionX(slideX_, false);
  }
}

Unit* SimpleStatus::Choose(bool* show, bool* changed) const {
  *show = false;
  *changed = false;
  TaskRegistry* root = GetRoot();
  if (SystemBuffer::GetConfigParameter().Get(kOptionByte) != 0 || !enabled || state_ == kWaiting ||
      root == nullptr)
    return nullptr;
  const auto* stage = dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage));
  Map* map = stage != nullptr ? stage->GetCurrentMap() : nullptr;
  if (map == nullptr) return nullptr;
  Unit* candidate = nullptr;
  const Task* sortie = root->FindTask(kUnitSortieWindowType);
  const auto* cursor = dynamic_cast<const UnitStatusCursor*>(sortie);
  if (cursor != nullptr && sortie->GetState() == Task::kRunning &&
      cursor->FollowsUnitStatus(&candidate)) {
    *show = true;
  } else {
    const Task* focus = root->GetFocusTask();
    *show = (focus != nullptr && focus->ShowsUnitStatus()) ||
            (root->FindTask(kCommandMenuType) != nullptr &&
             root->FindTask(kBattleStackType) == nullptr);
    if (!*show) return nullptr;
    candidate = map->GetUnitAtCursor(false);
  }
  *changed = candidate != unit_ ||
             (candidate != nullptr && (candidate->GetUnitRecord() != shownMachine_ ||
                                       SpecOf(candidate->GetUnitRecord()) != shownSpec_));
  return candidate;
}

void SimpleStatus::OnUpdate(const TaskParam& param) {
  bool show = false;
  bool changed = false;
  Unit* candidate = Choose(&show, &changed);
  if (changed) {
    unit_ = candidate;
    shownMachine_ = candidate != nullptr ? candidate->GetUnitRecord() : nullptr;
    shownSpec_ = SpecOf(shownMachine_);
  }
  switch (state_) {
    case kHidden:
      if (unit_ == nullptr || !changed) break;
      state_ = kShow;
      [[fallthrough]];
    case kShow:
      slide_ = kSlideIn;
      slideTime_ = 0.0f;
      Refresh();
      state_ = kShown;
      break;
    case kShown:
      if (show && !changed) break;
      slide_ = kSlideOut;
      slideTime_ = 0.0f;
      unit_ = nullptr;
      shownMachine_ = nullptr;
      shownSpec_ = {};
      state_ = kHidden;
      // Straight onto another unit: it slides in next frame.
      break;
    default:
      break;
  }
  StepSlide(param.deltaTime);
  for (const auto& marquee : marquees_)
    if (marquee != nullptr) marquee->Update(param.deltaTime);
}

void SimpleStatus::OnUnitRemoved(const Unit* unit) {
  if (unit == nullptr || unit != unit_) return;
  unit_ = nullptr;
  shownMachine_ = nullptr;
  shownSpec_ = {};
  if (state_ != kShown) return;
  slide_ = kSlideOut;
  slideTime_ = 0.0f;
  state_ = kHidden;
}

void SimpleStatus::StepSlide(float seconds) {
  if (slide_ == kNoSlide) return;
  slideTime_ += seconds;
  const float t = std::min(1.0f, slideTime_ / kSlideSeconds);
  slideX_ = kScreenWidth - kSlideWidth * (slide_ == kSlideIn ? t : 1.0f - t);
  const bool out = slide_ == kSlideOut;
  if (t >= 1.0f) slide_ = kNoSlide;
  // The window slid out is hidden; one that slides in shows.
  SetRootVisible(!(out && slide_ == kNoSlide));
}

void SimpleStatus::Refresh() {
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr || unit_ == nullptr) return;
  Refresh(package, unit_);
  skills_.clear();
  unit_->GetRiderOrSelf()->CollectExtraAbilities(&skills_);
  // The names measured anew: each marquee starts from its beginning.
  for (const auto& marquee : marquees_) {
    if (marquee == nullptr) continue;
    marquee->Setup(0.0f);
    marquee->Reset();
  }
}

void SimpleStatus::DrawSkill(int index) {
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  auto* icon = package->FindNodeOfClass<LayoutAnime::LayoutNodeSprite>(kLayout, "SkillIcon");
  if (icon == nullptr) return;
  const bool shown = index >= 0 && index < static_cast<int>(skills_.size());
  if (shown) {
    icon->SetTextureRef(
        Drawing::TextureCache::GetSkillIcon(skills_[static_cast<size_t>(index)].GetId()), true);
  }
  icon->SetVisible(shown, false);
  // The last icon marks that more skills than icons are held.
  if (auto* more = package->FindNodeOfClass<LayoutAnime::LayoutNodeSwitch>(kLayout, "IsEnableIcon"))
    more->SetSwitchIndex(
        index >= kSkillIcons - 1 && static_cast<int>(skills_.size()) > kSkillIcons ? 1 : 0, false);
}

void SimpleStatus::OnTerminate(const TaskParam& param) {
  (void)param;
  unit_ = nullptr;
  for (auto& marquee : marquees_) marquee.reset();
}

}  // namespace TMap
