#include "common/source/module/commonlayout/detailstatus.h"

#include <algorithm>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/commonlayout/statusimage.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {

namespace {

using LayoutAnime::Color4;
using LayoutAnime::LayoutNodeFolder;

constexpr const char* kLayout = DetailStatus::kPackage;
constexpr const char* kBoarding = "boardingChip";
using LayoutAnime::kWhite;
constexpr Color4 kUp{0.39f, 0.78f, 1.0f, 1.0f};
constexpr Color4 kDown{1.0f, 0.39f, 0.0f, 1.0f};
constexpr int32_t kNoValueText = 100922;

std::string FullWidth(int32_t value) { return Language::ToFullWidthNumber(value, 0, false, true); }

int LoopIndex(LayoutNodeFolder* folder) {
  LayoutAnime::LayoutNodeLoop* loop = folder != nullptr ? folder->AsLoop() : nullptr;
  return loop != nullptr ? loop->GetCurrentIndex() : 0;
}

// The index of the loop repetition a node is drawn in.
int RepetitionOf(LayoutAnime::LayoutNodeBase* node) {
  for (LayoutAnime::LayoutNodeBase* p = node; p != nullptr; p = p->GetParent()) {
    if (LayoutAnime::LayoutNodeLoop* loop = p->AsLoop()) return loop->GetCurrentIndex();
  }
  return 0;
}

bool IsEnemyArmy(const Army* army) {
  const uint8_t index = Army::indexOf(army);
  return index >= 3 && index <= 5;
}

void SetFillSize(LayoutAnime::LayAniPackage* package, const char* node, float width, float height) {
  package->GetNodeFillRect(kLayout, node)->SetSize(width, height, false);
}

}  // namespace

DetailStatus::DetailStatus(StatusBase* host, Military::Machine* machine, int32_t priority)
    : host_(host), priority_(priority), machine_(machine) {}

DetailStatus::~DetailStatus() = default;

LayoutAnime::LayAniPackage* DetailStatus::ReadyPackage(const char* name) const {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  return manager.IsPackageReady(name) ? manager.FindPackage(name) : nullptr;
}

void DetailStatus::PlaySound(const char* name) const {
  Sound::Specific::GetSe().Play(name, nullptr);
}

void DetailStatus::StepFade(float dt, LayoutAnime::LayAniPackage* package, const char* layout) {
  if (state_ == kFadingIn) {
    alpha_ = std::min(1.0f, alpha_ + timer_ / kFadeSeconds);
    if (package != nullptr) package->GetNodeBase(layout, "Root")->SetAlpha(alpha_, false);
    if (alpha_ >= 1.0f) state_ = kShown;
    timer_ += dt;
  } else if (state_ == kFadingOut) {
    alpha_ = std::max(0.0f, alpha_ - timer_ / kFadeSeconds);
    if (package != nullptr) package->GetNodeBase(layout, "Root")->SetAlpha(alpha_, false);
    if (alpha_ <= 0.0f) state_ = kHidden;
    timer_ += dt;
  }
}

void DetailStatus::BindChipButton(LayoutAnime::LayoutNodeButton* button, bool boardingLoop) {
  button->SetButtonState(0);
  button->SetCursorEnterCallback([this, boardingLoop](LayoutAnime::LayoutNodeButton* b) {
    OnChipCursorEnter(b, boardingLoop);
  });
  button->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned mask) {
    if (host_ != nullptr && mask == 1 && host_->GetActiveWindow() == this) host_->RequestDecide();
  });
}

void DetailStatus::Setup(bool fill) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout);
  if (package == nullptr || machine_ == nullptr || host_ == nullptr) {
    state_ = kHidden;
    return;
  }
  LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayout, "Root");
  root->SetAlpha(0.0f, false);
  root->SetPriority(priority_, false);
  // The crew chips are a layout of their own: drawn at the window's
  // priority, above the status screen's panels.
  if (LayoutAnime::LayoutNodeBase* crew = package->GetNodeBase(kBoarding, "Root"))
    crew->SetPriority(priority_, false);
  textures_ = std::make_unique<LayoutAnime::LayoutTexture>(50.0f);
  package->GetNodeLoop(kLayout, "AptitudeLoop")->SetItemCallback([this](LayoutNodeFolder* l) {
    FillAptitude(l);
  });
  package->GetNodeLoop(kLayout, "TeamLoop")->SetItemCallback([this](LayoutNodeFolder* l) {
    FillTeam(l);
  });
  package->GetNodeLoop(kLayout, "CharacterChipLoop")->SetItemCallback([this](LayoutNodeFolder* l) {
    FillCharacterChip(l);
  });
  package->GetNodeLoop(kLayout, "SfsChipLoop")->SetItemCallback([this](LayoutNodeFolder* l) {
    FillSfsChip(l);
  });
  package->GetNodeLoop(kLayout, "IconStatusLoop")->SetItemCallback([this](LayoutNodeFolder* l) {
    FillIcon(l);
  });
  BindChipButton(package->GetNodeButton(kLayout, "SingleUnitButton"), false);
  BindChipButton(package->GetNodeButton(kLayout, "SingleSfsButton"), false);
  package->GetNodeLoop(kBoarding, "BoardingChipLoop")->SetItemCallback([this](LayoutNodeFolder* l) {
    FillBoardingChip(l);
  });
  BindChipButton(package->GetNodeButton(kBoarding, "BoardingChipButton"), true);
  package->SetLoop(true, nullptr);
  package->StartAnime(-1, nullptr, 1.0f, false);
  if (fill) {
    SetData(machine_);
  } else {
    state_ = kHidden;
  }
}

void DetailStatus::SetData(Military::Machine* machine) {
  machine_ = machine;
  if (textures_ != nullptr && machine_ != nullptr) {
    textures_->AddTxd(GetStatusImagePath(0, machine_->getSpecId()).c_str(), 1, true);
    pictureName_ = GetStatusImageName(0, machine_->getSpecId());
    RefreshPicture(false);
  }
  Refresh();
  timer_ = 0.0f;
  state_ = kFadingIn;
}

int DetailStatus::CollectIcons(const Military::Machine* machine, std::array<int32_t, 4>* icons) {
  icons->fill(-1);
  if (machine == nullptr) return 0;
  const struct {
    bool holds;
    int32_t icon;
  } conditions[] = {
      {machine->hasConversion(16) || machine->hasConversion(17) || machine->hasConversion(18), 1},
      {machine->hasConversion(2) || machine->hasConversion(3) || machine->hasConversion(4), 5},
      {machine->hasExtraAction(), 2},
      {machine->hasConversion(5), 3},
      {machine->isSfsCapable(), 4},
  };
  int count = 0;
  for (const auto& condition : conditions) {
    // Four slots: a fifth icon that would hold is left out.
    if (condition.holds && count < static_cast<int>(icons->size()))
      (*icons)[count++] = condition.icon;
  }
  return count;
}

int32_t DetailStatus::GetTeamTextId(const Military::Machine* machine) {
  if (machine == nullptr) return -1;
  const Military::Group* group = machine->getGroup();
  if (group == nullptr) return -1;
  auto holds = [machine](const Military::Member* member) {
    if (member == nullptr) return false;
    if (member->getMachine() == machine) return true;
    const Military::Member* partner = member->getSfsPartner(false);
    return partner != nullptr && partner->getMachine() == machine;
  };
  if (group->isRaid()) return holds(group->getTeamMember(0, false)) ? 103720 : -1;
  if (holds(group->getMaster())) return 100220;
  const Military::Member* member = machine->getMember();
  const Military::GroupTeam* team = member != nullptr ? member->getTeam() : nullptr;
  const int index = team != nullptr ? team->getIndex() : -1;
  return index >= 0 ? 103730 + 10 * index : -1;
}

void DetailStatus::SetBonusStyle(LayoutAnime::LayoutNodeBase* colour,
                                 LayoutAnime::LayoutNodeText* sign, LayoutAnime::LayoutNodeBase* up,
                                 int32_t bonus) {
  if (bonus == 0) {
    colour->SetColor(kWhite, false);
  } else if (bonus > 0) {
    colour->SetColor(kUp, false);
    sign->SetText("（＋", false);
  } else {
    colour->SetColor(kDown, false);
    sign->SetText("（－", false);
  }
  up->SetVisible(bonus != 0, false);
}

int DetailStatus::GetPageCount() const {
  if (machine_ == nullptr) return 1;
  if (machine_->isWarship()) return Military::kCrewSlots;
  const GameState::MapUnit* unit = machine_->getUnit();
  return unit != nullptr && unit->GetMount() != nullptr ? 2 : 1;
}

void DetailStatus::Refresh() {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout);
  if (package == nullptr || host_ == nullptr || machine_ == nullptr) return;
  const Military::Machine& m = *machine_;
  const GameState::MapUnit* unit = m.getUnit();
  const Army* army = m.getArmy();
  const bool enemy = IsEnemyArmy(army);
  const bool player = Army::indexOf(army) == 0;
  const bool sfs = m.isSfs();
  const bool warship = m.isWarship();
  auto text = [&](const char* node) { return package->GetNodeText(kLayout, node); };
  auto base = [&](const char* node) { return package->GetNodeBase(kLayout, node); };
  auto sw = [&](const char* node, int index) {
    package->GetNodeSwitch(kLayout, node)->SetSwitchIndex(index, false);
  };

  base("ScoreFolder")->SetVisible(unit != nullptr && enemy, false);
  if (unit != nullptr && enemy)
    text("ScoreText")->SetTextString(FullWidth(unit->GetScore()), false);
  const bool boarding = showBoardingInfo_ || host_->CanShowCrew(machine_);
  base("MsBoardingInfo")->SetVisible(boarding, false);
  base("WsBoardingInfo")->SetVisible(boarding, false);
  // The crew chips are a layout of their own in the package, which draws
  // every layout that is not hidden.
  package->SetVisible(boarding, kBoarding);
  const uint8_t gauge = unit != nullptr ? unit->GetGetGauge() : 255;
  base("GET")->SetVisible(unit != nullptr && gauge != 254 && gauge != 255, false);
  const int percent = gauge == 253 ? 100 : gauge >= 128 ? 0 : gauge;
  LayoutAnime::LayoutNodeFillRect* getGauge = package->GetNodeFillRect(kLayout, "GetGauge");
  getGauge->SetSize(percent * 240.0f / 100.0f, getGauge->GetSize().height, false);
  sw("IsGetGaugeMax", percent != 100 ? 1 : 0);
  hasMount_ = unit != nullptr && unit->GetMount() != nullptr ? 1 : 0;
  base("SfsInfo")->SetVisible(hasMount_ != 0, false);
  sw("IsSfs", sfs ? 0 : 1);
  text("MachineTypeText")->SetStringId(sfs ? 109089 : 109088, false);
  LayoutAnime::LayoutNodeText* team = text("TeamText");
  LayoutAnime::LayoutNodeText* sfsTeam = text("SfsTeamText");
  if (!warship) {
    const Military::Machine* teamMachine = machine_;
    if (sfs) {
      const Military::Member* member = m.getMember();
      const Military::Member* rider = member != nullptr ? member->rider.get() : nullptr;
      teamMachine = unit == nullptr                                      ? nullptr
                    : rider != nullptr && rider->getMachine() != nullptr ? rider->getMachine()
                                                                         : machine_;
    }
    const int32_t id = GetTeamTextId(teamMachine);
    team->SetVisible(id > 0, false);
    if (id > 0) team->SetStringId(id, false);
    int32_t sfsId = -1;
    if (!sfs && unit != nullptr && unit->GetMount() != nullptr) {
      const Military::Member* mount = unit->GetMount()->GetMember();
      sfsId = GetTeamTextId(mount != nullptr ? mount->getMachine() : nullptr);
    }
    sfsTeam->SetVisible(!sfs && sfsId > 0, false);
    if (sfsId > 0) sfsTeam->SetStringId(sfsId, false);
  } else {
    team->SetVisible(false, false);
    sfsTeam->SetVisible(false, false);
  }
  const bool ownOrFree = player || unit == nullptr;
  base("IsPlayer")->SetVisible(ownOrFree && !sfs, false);
  if (ownOrFree) {
    const int32_t next = m.getNextLevelExp();
    const int32_t current = m.level >= Military::Machine::kMaxLevel ? next : m.experience;
    text("CurrentExp")->SetTextString(FullWidth(current), false);
    text("MaxExp")->SetTextString(FullWidth(next), false);
    SetFillSize(package, "ExpGauge", next > 0 ? 240.0f * current / next : 0.0f, 8.0f);
  }
  int32_t points = 0;
  if (!sfs) {
    points = warship ? Briefing::BBWarshipList::GetUnitGetPoint(machine_)
                     : Briefing::BBUnitList::GetUnitGetPoint(machine_);
    for (int i = 0; i < Briefing::BBUnitList::kGrowthStats; ++i) {
      points -= warship ? Briefing::BBWarshipList::GetGrowthPoint(i, machine_)
                        : Briefing::BBUnitList::GetGrowthPoint(i, machine_);
    }
  }
  text("EnhancedPoint")->SetTextString(FullWidth(points), false);
  text("Level")->SetTextString(FullWidth(m.level), false);
  base("LevelFolder")->SetVisible(!(unit != nullptr && !player), false);
  sw("IsWs", warship ? 0 : 1);
  if (!warship) {
    const uint8_t size = m.getSizeClass();
    const int32_t id = size == 2   ? 101241
                       : size == 3 ? 101251
                       : size == 5 ? 101261
                       : size == 6 ? 101271
                                   : 101231;
    text("UnitSize")->SetStringId(id, false);
  }
  LayoutAnime::LayoutNodeText* name = text("UnitName");
  name->SetText(m.getName(), false);
  if (nameMarquee_ == nullptr) nameMarquee_ = std::make_unique<ScrollText>(name, 100.0f, false);
  nameMarquee_->Setup(0.0f);
  nameMarquee_->Reset();

  iconCount_ = CollectIcons(machine_, &icons_);
  package->GetNodeLoop(kLayout, "IconStatusLoop")->SetLoopCount(iconCount_, false);

  const int32_t maxHp = m.getMaxHp();
  const int32_t hp = unit != nullptr ? m.getCurrentHp() : maxHp;
  sw("IsUnknownCurrentHP", !enemy || hp < 100000 ? 1 : 0);
  sw("IsUnknownMaxHP", !enemy || maxHp < 100000 ? 1 : 0);
  text("CurrentHP")->SetTextString(FullWidth(hp), false);
  text("MaxHP")->SetTextString(FullWidth(maxHp), false);
  SetFillSize(package, "HPGauge", maxHp > 0 ? 250.0f * hp / maxHp : 0.0f, 6.0f);
  base("EN")->SetVisible(!sfs, false);
  const int32_t maxEn = m.getMaxEn();
  const int32_t en = unit != nullptr ? m.getCurrentEn() : maxEn;
  text("CurrentEN")->SetTextString(FullWidth(en), false);
  text("MaxEN")->SetTextString(FullWidth(maxEn), false);
  SetFillSize(package, "ENGauge", maxEn > 0 ? 250.0f * en / maxEn : 0.0f, 6.0f);
  const struct {
    const char* value;
    const char* plus;
    const char* stem;
    int32_t amount;
    int32_t bonus;
  } stats[] = {
      {"Attack", "PlusAttack", "Attack", m.getAttack(), m.getAttackBonus()},
      {"Defense", "PlusDefense", "Defense", m.getDefense(), m.getDefenseBonus()},
      {"Mobility", "PlusMobility", "Mobility", m.getMobility(), m.getMobilityBonus()},
      {"Move", "PlusMove", "Move", m.getMove(), m.getMoveBonus()},
  };
  for (const auto& stat : stats) {
    const std::string stem(stat.stem);
    text(stat.value)->SetTextString(FullWidth(stat.amount), false);
    text(stat.plus)->SetTextString(FullWidth(std::abs(stat.bonus)), false);
    SetBonusStyle(base((stem + "Color").c_str()), text((stem + "Sign").c_str()),
                  base(("Is" + stem + "Up").c_str()), stat.bonus);
  }
  if (sfs) {
    const char* noValue = Database::GetMessageText(kNoValueText);
    for (const char* node : {"Level", "CurrentEN", "MaxEN", "Attack", "Defense", "Mobility"})
      text(node)->SetText(noValue, false);
    base("IsPlayer")->SetVisible(false, false);
    SetFillSize(package, "ENGauge", 0.0f, 6.0f);
    for (const char* stem : {"Attack", "Defense", "Mobility"}) {
      const std::string s(stem);
      text(("Plus" + s).c_str())->SetText("", false);
      base((s + "Color").c_str())->SetColor(kWhite, false);
      base(("Is" + s + "Up").c_str())->SetVisible(false, false);
    }
    LayoutAnime::LayoutNodeText* size = text("UnitSize");
    size->SetStringId(0, false);
    size->SetText(noValue, false);
  }
}

void DetailStatus::FillAptitude(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout);
  if (package == nullptr || machine_ == nullptr) return;
  const int n = LoopIndex(loop);
  package->GetNodeText(kLayout, "AptitudeName")->SetStringId(100290 + 10 * n, false);
  const int own = machine_->getAptitude(n, false);
  const int32_t rank = own >= 1 && own <= 5 ? 100914 + own : kNoValueText;
  package->GetNodeText(kLayout, "AptitudeRank")->SetStringId(rank, false);
  const int spec = machine_->spec.GetAptitude(n);
  package->GetNodeBase(kLayout, "AptitudeFolder")
      ->SetColor(own == spec  ? kWhite
                 : own > spec ? kUp
                              : kDown,
                 false);
}

void DetailStatus::FillTeam(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout);
  if (package == nullptr || machine_ == nullptr) return;
  const int n = LoopIndex(loop) + 1;
  LayoutAnime::LayoutNodeText* text = package->GetNodeText(kLayout, "TeamNumText");
  text->SetTextString(FullWidth(n), false);
  text->SetColor(n <= machine_->getTeamCapacity() ? Color4{0.0f, 0.784f, 1.0f, 1.0f}
                                                  : Color4{0.5f, 0.5f, 0.5f, 1.0f},
                 false);
}

void DetailStatus::FillCharacterChip(LayoutNodeFolder*) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout);
  if (package == nullptr || machine_ == nullptr) return;
  LayoutAnime::LayoutNodeSprite* chip = package->GetNodeSprite(kLayout, "CharacterChip");
  Database::SpecId icon;
  const Military::Member* member = machine_->getMember();
  if (machine_->isSfs()) {
    const Military::Member* rider = member != nullptr ? member->rider.get() : nullptr;
    if (rider != nullptr) icon = rider->getMachineSpecId();
  } else if (const Military::Character* pilot = machine_->getPilot()) {
    icon = pilot->getPictureId();
  }
  if (icon.IsNone()) {
    chip->SetVisible(false, false);
    chip->SetTexture(static_cast<dav::Texture*>(nullptr), 0.0f, false);
  } else {
    chip->SetTextureRef(Drawing::TextureCache::Get(Database::formatSpecId(icon)), true);
    chip->SetVisible(true, false);
  }
  package->GetNodeButton(kLayout, "SingleUnitButton")->SetButtonState(cursor_ == 0 ? 2 : 0);
}

void DetailStatus::FillSfsChip(LayoutNodeFolder*) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout);
  if (package == nullptr || machine_ == nullptr) return;
  LayoutAnime::LayoutNodeSprite* chip = package->GetNodeSprite(kLayout, "SfsChip");
  const GameState::MapUnit* unit = machine_->getUnit();
  const GameState::MapUnit* mount = unit != nullptr ? unit->GetMount() : nullptr;
  const Military::Member* member = mount != nullptr ? mount->GetMember() : nullptr;
  const Database::SpecId id = member != nullptr ? member->getMachineSpecId() : Database::SpecId();
  chip->SetVisible(!id.IsNone(), false);
  if (!id.IsNone())
    chip->SetTextureRef(Drawing::TextureCache::Get(Database::formatSpecId(id)), true);
  package->GetNodeButton(kLayout, "SingleSfsButton")->SetButtonState(cursor_ == 1 ? 2 : 0);
}

void DetailStatus::FillIcon(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout);
  if (package == nullptr) return;
  const int n = LoopIndex(loop);
  if (n < 0 || n >= iconCount_) return;
  package->GetNodeSwitch(kLayout, "IconStatusSwitch")->SetSwitchIndex(icons_[n], false);
}

void DetailStatus::FillBoardingChip(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout);
  if (package == nullptr || machine_ == nullptr) return;
  const int n = LoopIndex(loop);
  const Military::Group* group = machine_->getGroup();
  const Military::Member* warship = group != nullptr ? group->getWarship() : nullptr;
  const Military::Character* crew = warship != nullptr ? warship->getCharacter(n) : nullptr;
  LayoutAnime::LayoutNodeSprite* chip = package->GetNodeSprite(kBoarding, "BoardingCharacterChip");
  chip->SetVisible(crew != nullptr, false);
  if (crew != nullptr) {
    chip->SetTextureRef(Drawing::TextureCache::Get(Database::formatSpecId(crew->getPictureId())),
                        true);
  }
  package->GetNodeText(kBoarding, "CrewTypeText")->SetStringId(100340 + 10 * n, false);
  package->GetNodeButton(kBoarding, "BoardingChipButton")->SetButtonState(n == cursor_ ? 2 : 0);
}

void DetailStatus::OnChipCursorEnter(LayoutAnime::LayoutNodeButton* button, bool boardingLoop) {
  if (host_ == nullptr || machine_ == nullptr || button == nullptr) return;
  if (ReadyPackage(kLayout) == nullptr) return;
  if (!host_->SetFocus(false)) return;
  SetCursor(machine_->isWarship() && boardingLoop ? RepetitionOf(button)
                                                  : button->GetButtonNumber());
  host_->RefreshSimpleStatus(0);
}

void DetailStatus::Update(float dt) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout);
  StepFade(dt, package, kLayout);
  if (textures_ != nullptr) {
    textures_->Update(dt);
    RefreshPicture(false);
  }
  if (nameMarquee_ != nullptr) nameMarquee_->Update(dt);
}

void DetailStatus::Draw() {
  if (state_ == kNotSet) return;
  if (LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout)) {
    package->GetNodeBase(kBoarding, "Root")->SetAlpha(alpha_, false);
    package->Draw();
  }
}

DetailSelection DetailStatus::Decide() {
  DetailSelection selection;
  if (state_ != kShown || machine_ == nullptr || cursor_ < 0) return selection;
  const Military::Member* member = machine_->getMember();
  if (member == nullptr) return selection;
  if (machine_->isWarship()) {
    selection.record = member->getCharacter(cursor_);
    selection.kind = StatusHistoryEntry::kCharacter;
  } else if (machine_->isSfs()) {
    const Military::Member* rider = member->rider.get();
    selection.record = rider != nullptr ? rider->getMachine() : nullptr;
    selection.kind = StatusHistoryEntry::kMachine;
  } else if (cursor_ == 0) {
    selection.record = member->getPilot();
    selection.kind = StatusHistoryEntry::kCharacter;
  } else {
    const Military::Member* partner = member->getSfsPartner(false);
    selection.record = partner != nullptr ? partner->getMachine() : nullptr;
    selection.kind = StatusHistoryEntry::kMachine;
  }
  if (selection.record != nullptr) PlaySound("sa00010.hqa");
  return selection;
}

void DetailStatus::Cancel() {
  if (state_ != kShown || host_ == nullptr) return;
  host_->BeginClose(true);
  PlaySound("sa00040.hqa");
}

bool DetailStatus::HandleInput(const Input::ButtonState& buttons) {
  if (machine_ == nullptr) return false;
  int step = 0;
  if (buttons.repeat & 0x20) {
    step = -1;
  } else if (buttons.repeat & 0x08) {
    step = 1;
  }
  if (step == 0) return false;
  PlaySound("sa00130.hqa");
  SetCursor(cursor_ + step);
  return cursor_ < 0 || cursor_ >= GetPageCount();
}

void DetailStatus::ResetCursor(bool fromLeft) {
  cursor_ = 0;
  if (machine_ == nullptr || fromLeft) return;
  if (machine_->isWarship()) {
    cursor_ = 5;
  } else if (GetPageCount() == 2) {
    cursor_ = 1;
  }
}

void DetailStatus::RefreshPicture(bool clear) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout);
  if (package == nullptr) return;
  auto set = [&](const char* node, dav::Texture* texture, float alpha) {
    package->GetNodeSprite(kLayout, node)->SetTexture(texture, alpha, true);
  };
  if (clear || machine_ == nullptr || textures_ == nullptr) {
    for (const char* node : {"MsTex", "MsTexBg", "WsTex", "WsTexBg"}) set(node, nullptr, 0.0f);
    return;
  }
  const auto [texture, opacity] = textures_->GetTexture(pictureName_.c_str());
  const bool warship = machine_->isWarship();
  set(warship ? "WsTex" : "MsTex", texture, opacity);
  set(warship ? "WsTexBg" : "MsTexBg", texture, 0.275f * opacity);
  set(warship ? "MsTex" : "WsTex", nullptr, 0.0f);
  set(warship ? "MsTexBg" : "WsTexBg", nullptr, 0.0f);
}

}  // namespace CommonLayout
