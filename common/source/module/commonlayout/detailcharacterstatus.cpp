#include "common/source/module/commonlayout/detailcharacterstatus.h"

#include <algorithm>
#include <string>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/commonlayout/statusimage.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {

namespace {

constexpr const char* kLayout = DetailCharacterStatus::kPackage;
constexpr float kTensionWidth = 172.0f;

std::string FullWidth(int32_t value) { return Language::ToFullWidthNumber(value, 0, false, true); }

// The rows of the eleven stats: the stat, its value node and the stem of
// its bonus and style nodes.
struct StatRow {
  int stat;
  const char* stem;
};
constexpr StatRow kStatRows[] = {
    {Military::Character::kCommand, "Command"},
    {Military::Character::kShot, "Shooting"},
    {Military::Character::kMartial, "Fight"},
    {Military::Character::kDefense, "Defense"},
    {Military::Character::kResponse, "Reaction"},
    {Military::Character::kAwake, "Awake"},
    {Military::Character::kAssistance, "Assistant"},
    {Military::Character::kCommunication, "Communication"},
    {Military::Character::kSteering, "Steering"},
    {Military::Character::kMaintenance, "Maintenance"},
    {Military::Character::kCharm, "Charm"},
};

}  // namespace

DetailCharacterStatus::DetailCharacterStatus(StatusBase* host, Military::Character* character,
                                             int32_t priority)
    : DetailStatus(host, nullptr, priority), character_(character) {}

DetailCharacterStatus::~DetailCharacterStatus() {
  if (LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout)) {
    for (const char* node : {"CharacterTex", "CharacterTexBg"})
      package->GetNodeSprite(kLayout, node)
          ->SetTexture(static_cast<dav::Texture*>(nullptr), 0.0f, true);
  }
  textures_.reset();
  if (nameMarquee_ != nullptr) nameMarquee_->Reset();
  nameMarquee_.reset();
}

void DetailCharacterStatus::Setup(bool fill) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout);
  if (package != nullptr && host_ != nullptr) {
    LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayout, "Root");
    root->SetAlpha(0.0f, false);
    root->SetPriority(priority_, false);
    textures_ = std::make_unique<LayoutAnime::LayoutTexture>(50.0f);
    package->GetNodeLoop(kLayout, "UnitChipLoop")
        ->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* l) { FillUnitChip(l); });
    package->GetNodeBase(kLayout, "BoardingInfo")->SetVisible(false, false);
    LayoutAnime::LayoutNodeButton* chip = package->GetNodeButton(kLayout, "SingleUnitButton");
    chip->SetButtonState(0);
    chip->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      if (host_ == nullptr || character_ == nullptr || ReadyPackage(kLayout) == nullptr) return;
      const bool moved = host_->SetFocus(false);
      if (moved) SetCursor(0);
      host_->RefreshSimpleStatus(moved ? 1 : 0);
    });
    chip->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned mask) {
      if (host_ != nullptr && mask == 1 && host_->GetActiveWindow() == this) host_->RequestDecide();
    });
    package->SetLoop(true, nullptr);
    package->StartAnime(-1, nullptr, 1.0f, false);
    if (fill) {
      SetCharacter(character_);
      return;
    }
  }
  state_ = kHidden;
}

void DetailCharacterStatus::SetCharacter(Military::Character* character) {
  if (character == nullptr) {
    character_ = nullptr;
    if (LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout)) {
      for (const char* node : {"CharacterTex", "CharacterTexBg"})
        package->GetNodeSprite(kLayout, node)
            ->SetTexture(static_cast<dav::Texture*>(nullptr), 0.0f, true);
    }
    return;
  }
  character_ = character;
  Refresh();
  LoadPicture();
  BeginFadeIn();
}

Military::Machine* DetailCharacterStatus::ShownMachine() const {
  if (character_ == nullptr) return nullptr;
  if (host_ != nullptr && host_->GetMode() == StatusBaseMode::kBriefing &&
      character_->isMyCharacter())
    return nullptr;
  return character_->getMachine();
}

int32_t DetailCharacterStatus::GetTeamTextId() const {
  const Military::Machine* machine = ShownMachine();
  const Military::Member* member = character_ != nullptr ? character_->getMember() : nullptr;
  const Military::Group* group = member != nullptr ? member->getGroup() : nullptr;
  if (group == nullptr || machine == nullptr) return 0;
  if (group->isRaid()) {
    const Military::Member* first = group->getTeamMember(0, false);
    return first != nullptr && first->getPilot() == character_ ? 103720 : 0;
  }
  if (machine->isWarship()) return 100210;
  const Military::Member* master = group->getMaster();
  if (master != nullptr && master->getPilot() == character_) return 100220;
  const Military::Member* own = machine->getMember();
  const Military::GroupTeam* team = own != nullptr ? own->getTeam() : nullptr;
  return team != nullptr && team->getIndex() == 0 ? 103730 : 103740;
}

void DetailCharacterStatus::Refresh() {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout);
  if (package == nullptr || character_ == nullptr || host_ == nullptr) return;
  const Military::Character& c = *character_;
  const Military::Machine* machine = ShownMachine();
  const GameState::MapUnit* unit = c.getUnit();
  const Military::Member* member = c.getMember();
  const uint8_t army = Army::indexOf(member != nullptr ? member->getArmy() : nullptr);
  const bool enemy = army >= 3 && army <= 5;
  const bool player = army == 0;
  auto text = [&](const char* node) { return package->GetNodeText(kLayout, node); };
  auto base = [&](const char* node) { return package->GetNodeBase(kLayout, node); };

  base("ScoreFolder")->SetVisible(unit != nullptr && enemy, false);
  if (unit != nullptr && enemy)
    text("ScoreText")->SetTextString(FullWidth(unit->GetScore()), false);
  base("BoardingInfo")->SetVisible(showBoardingInfo_ || machine != nullptr, false);
  const int32_t teamId = GetTeamTextId();
  LayoutAnime::LayoutNodeText* team = text("TeamText");
  team->SetVisible(teamId != 0, false);
  if (teamId != 0) team->SetStringId(teamId, false);
  const bool ownOrFree = player || unit == nullptr;
  base("IsPlayer")->SetVisible(ownOrFree, false);
  if (ownOrFree) {
    const int32_t next = c.getNextLevelExp();
    const int32_t current = c.level >= Military::Character::kMaxLevel ? next : c.experience;
    package->GetNodeFillRect(kLayout, "ExpGauge")
        ->SetSize(next > 0 ? 240.0f * current / next : 0.0f, 8.0f, false);
    text("CurrentExp")->SetTextString(FullWidth(current), false);
    text("MaxExp")->SetTextString(FullWidth(next), false);
  }
  text("Level")->SetTextString(FullWidth(c.level), false);
  base("LevelFolder")->SetVisible(ownOrFree, false);
  LayoutAnime::LayoutNodeText* name = text("CharacterName");
  name->SetText(c.getName(), false);
  if (nameMarquee_ == nullptr) nameMarquee_ = std::make_unique<ScrollText>(name, 100.0f, false);
  nameMarquee_->Setup(0.0f);
  nameMarquee_->Reset();

  for (const StatRow& row : kStatRows) {
    const std::string stem(row.stem);
    const int32_t bonus = c.getStatBonus(row.stat);
    text(row.stem)->SetTextString(FullWidth(c.getStat(row.stat)), false);
    text(("Up" + stem).c_str())->SetTextString(FullWidth(std::abs(bonus)), false);
    SetBonusStyle(base((stem + "Color").c_str()), text((stem + "Sign").c_str()),
                  base(("Is" + stem + "Up").c_str()), bonus);
  }

  const int level = c.getTensionLevel();
  package->GetNodeSwitch(kLayout, "IsHighTension")->SetSwitchIndex(level < 4 ? 1 : 0, false);
  if (level >= 0 && level <= 3) text("NormalTensionText")->SetStringId(105690 + 10 * level, false);
  if (level == 4 || level == 5)
    text("HighTensionText")->SetStringId(level == 4 ? 105730 : 105740, false);
  const int32_t tension = c.getTension();
  const int32_t maximum = c.getTensionMax();
  text("CurrentMP")->SetTextString(FullWidth(tension), false);
  text("MaxMP")->SetTextString(FullWidth(maximum), false);
  text("TensionValue")->SetTextString(FullWidth(tension), false);
  base("TensionCursorOffset")
      ->SetPositionX(maximum != 0 ? kTensionWidth * tension / maximum : 0.0f, false);
  if (maximum != 0) {
    const Database::TensionTable table = c.getTensionTable();
    const int32_t b = table ? maximum * table.GetBand(1) / 100 : 0;
    const int32_t g = b + (table ? maximum * table.GetBand(2) / 100 : 0);
    const int32_t r = g + (table ? maximum * table.GetBand(3) / 100 : 0);
    const struct {
      const char* node;
      int32_t value;
    } gauges[] = {{"BlueGauge", b}, {"GreenGauge", g}, {"RedGauge", r}};
    for (const auto& gauge : gauges) {
      package->GetNodeFillRect(kLayout, gauge.node)
          ->SetSize(kTensionWidth * gauge.value / maximum, 8.0f, false);
    }
  } else {
    package->GetNodeFillRect(kLayout, "RedRect")->SetSize(kTensionWidth, 8.0f, false);
  }
}

void DetailCharacterStatus::LoadPicture() {
  if (textures_ == nullptr || character_ == nullptr) return;
  const Database::SpecId picture = character_->getPictureId();
  textures_->AddTxd(GetStatusImagePath(1, picture).c_str(), 1, true);
  pictureName_ = GetStatusImageName(1, picture);
  RefreshPicture(false);
}

void DetailCharacterStatus::RefreshPicture(bool clear) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout);
  if (package == nullptr) return;
  LayoutAnime::LayoutNodeSprite* tex = package->GetNodeSprite(kLayout, "CharacterTex");
  LayoutAnime::LayoutNodeSprite* bg = package->GetNodeSprite(kLayout, "CharacterTexBg");
  if (!clear && textures_ != nullptr && !pictureName_.empty()) {
    const auto [texture, alpha] = textures_->GetTexture(pictureName_.c_str());
    tex->SetTexture(texture, alpha, true);
    bg->SetTexture(texture, 0.275f * alpha, true);
    return;
  }
  tex->SetTexture(static_cast<dav::Texture*>(nullptr), 0.0f, true);
  bg->SetTexture(static_cast<dav::Texture*>(nullptr), 0.0f, true);
}

void DetailCharacterStatus::FillUnitChip(LayoutAnime::LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout);
  if (package == nullptr) return;
  LayoutAnime::LayoutNodeSprite* chip = package->GetNodeSprite(kLayout, "UnitChip");
  const Military::Machine* machine = character_ != nullptr ? character_->getMachine() : nullptr;
  if (machine != nullptr) {
    chip->SetTextureRef(Drawing::TextureCache::Get(Database::formatSpecId(machine->getSpecId())),
                        true);
    chip->SetVisible(true, false);
  } else {
    chip->SetVisible(false, false);
    chip->SetTexture(static_cast<dav::Texture*>(nullptr), chip->GetColor().a, false);
  }
  LayoutAnime::LayoutNodeLoop* asLoop = loop != nullptr ? loop->AsLoop() : nullptr;
  const int index = asLoop != nullptr ? asLoop->GetCurrentIndex() : 0;
  package->GetNodeButton(kLayout, "SingleUnitButton")->SetButtonState(index == cursor_ ? 2 : 0);
}

void DetailCharacterStatus::Update(float dt) {
  StepFade(dt, ReadyPackage(kLayout), kLayout);
  if (textures_ != nullptr) {
    textures_->Update(dt);
    RefreshPicture(false);
  }
  if (nameMarquee_ != nullptr) nameMarquee_->Update(dt);
}

void DetailCharacterStatus::Draw() {
  if (state_ == kNotSet) return;
  if (LayoutAnime::LayAniPackage* package = ReadyPackage(kLayout)) package->Draw();
}

DetailSelection DetailCharacterStatus::Decide() {
  DetailSelection selection;
  selection.kind = StatusHistoryEntry::kMachine;
  if (state_ != kShown) return selection;
  const Military::Member* member = character_ != nullptr ? character_->getMember() : nullptr;
  selection.record = member != nullptr ? member->getMachine() : nullptr;
  PlaySound(selection.record != nullptr ? "sa00010.hqa" : "sa00070.hqa");
  return selection;
}

bool DetailCharacterStatus::HandleInput(const Input::ButtonState&) {
  SetCursor(-1);
  PlaySound("sa00130.hqa");
  return true;
}

void DetailCharacterStatus::ResetCursor(bool) { cursor_ = 0; }

}  // namespace CommonLayout
