#include "common/source/module/groupdispatch/resultform.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/generalimage.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/records.h"
#include "common/source/module/groupdispatch/chipservice.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/module/groupdispatch/dispatchreport.h"
#include "common/source/module/groupdispatch/dispatchrules.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/module/groupdispatch/verticalscrollbar.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace GroupDispatch {
namespace {

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

// The rate of `points` of a mission with `full` points, 0..1; a mission
// without full points has no rate (0), never a division by zero.
float RateOf(int64_t points, int64_t full) {
  if (full <= 0) return 0.0f;
  return std::clamp(static_cast<float>(points) / static_cast<float>(full), 0.0f, 1.0f);
}

// The node named `name` below `root` (depth first; the first found), or
// null. A layout's tree is finite and acyclic; the walk is bounded all the
// same.
LayoutAnime::LayoutNodeBase* FindUnder(LayoutAnime::LayoutNodeBase* root, const char* name) {
  if (root == nullptr) return nullptr;
  std::vector<LayoutAnime::LayoutNodeBase*> stack(root->GetChildren().rbegin(),
                                                  root->GetChildren().rend());
  for (int visited = 0; !stack.empty() && visited < 4096; ++visited) {
    LayoutAnime::LayoutNodeBase* node = stack.back();
    stack.pop_back();
    if (node == nullptr) continue;
    if (std::string_view(node->GetName()) == name) return node;
    stack.insert(stack.end(), node->GetChildren().rbegin(), node->GetChildren().rend());
  }
  return nullptr;
}

void ShowNode(LayoutAnime::LayoutNodeBase* node, bool visible) {
  if (node != nullptr) node->SetVisible(visible, true);
}

// The chip's texture and alpha; shown only when a texture came back.
void ShowChip(LayoutAnime::LayoutNodeBase* node, const Chip& chip) {
  auto* sprite = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeSprite>(node);
  if (sprite == nullptr) return;
  sprite->SetVisible(chip.texture != nullptr, true);
  if (chip.texture != nullptr) sprite->SetTexture(chip.texture, chip.alpha, true);
}

void SetSwitch(LayoutAnime::LayoutNodeBase* node, int index) {
  if (auto* s = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeSwitch>(node))
    s->SetSwitchIndex(index, true);
}

void SetNodeText(LayoutAnime::LayoutNodeBase* node, const std::string& text) {
  if (auto* t = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeText>(node))
    t->SetTextString(text, true);
}

// The newly pressed bit, or while held long (bit 9 held) the held one,
// else the repeating one.
bool Pressed(const Input::ButtonState& buttons, uint32_t bit, bool newPressOnly) {
  if (newPressOnly) return (buttons.triggered & bit) != 0;
  const uint32_t mask = (buttons.held & Input::kAccelerate) != 0 ? buttons.held : buttons.repeat;
  return (mask & bit) != 0;
}

}  // namespace

namespace Parts::Result {

// ---- ReportBase -------------------------------------------------------------------

ReportBase::ReportBase() { fader_.SetDurations(kFadeSeconds); }
ReportBase::~ReportBase() = default;

void ReportBase::BindScrollBar(const char* panel) {
  bar_.reset();
  barLength_ = 0.0f;
  // Each panel has a bar of its own: the names are looked up inside it.
  LayoutAnime::LayoutNodeBase* root = Find(panel);
  auto* range = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeFillRect>(
      FindUnder(root, "scroll_bar_range"));
  auto* external =
      LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeExternal>(FindUnder(root, "scroll_bar"));
  if (range == nullptr || external == nullptr || external->GetPackage() == nullptr) return;
  // The bar's layout is drawn inside the external node: its place counts
  // from there.
  const LayoutAnime::Vec2 at = range->GetPosition();
  const LayoutAnime::Vec2 host = external->GetPosition();
  barLength_ = range->GetSize().height;
  bar_ = std::make_unique<CommonLayout::CommonScrollBar>(range->GetPriority(), at.x - host.x,
                                                         at.y - host.y, 0, 1, barLength_, 12.0f,
                                                         1.0f, external->GetPackage());
  bar_->hideWhenAllFits = true;
  range->SetVisible(false, true);
}

void ReportBase::SetScrollRange(int32_t total, int32_t visible) {
  if (bar_ != nullptr) bar_->SetRange(total, visible, barLength_, 12.0f, 1.0f);
}

void ReportBase::UpdateScrollBar(int32_t top, float dt) {
  if (bar_ != nullptr) bar_->Update(top, dt);
}

void ReportBase::SetInputEnabled(bool enabled) {
  if (bar_ != nullptr) bar_->enabled = enabled;
}

void ReportBase::Attach(LayoutAnime::LayAniPackage* package, const char* layout) {
  package_ = package;
  layout_ = layout;
  if (package_ != nullptr) Bind();
}

LayoutAnime::LayoutNodeBase* ReportBase::Find(const char* node) const {
  return package_ != nullptr ? package_->FindNode(layout_, node) : nullptr;
}

void ReportBase::StartFade() {
  fader_.Reset();
  fader_.StartFadeIn();
}

void ReportBase::SetResult(const DispatchReport* report) {
  if (report == report_) return;
  report_ = report;
  Refresh();
}

void ReportBase::SetText(const char* node, const std::string& text) const {
  if (package_ == nullptr) return;
  if (LayoutAnime::LayoutNodeText* t = package_->GetNodeText(layout_, node))
    t->SetTextString(text, true);
}

// ---- ExperienceReport ---------------------------------------------------------------

LevelRow ExperienceReport::MachineRow(const Military::Machine* machine) {
  LevelRow row;
  row.machine = machine;
  row.before = machine->level;
  row.after = std::max<int32_t>(row.before, machine->previewLevel(experience_));
  levelUp_ = levelUp_ || row.after > row.before;
  return row;
}

LevelRow ExperienceReport::CharacterRow(const Military::Character* character) {
  LevelRow row;
  row.character = character;
  row.before = character->level;
  row.after = std::max<int32_t>(row.before,
                                character->levelAfterExp(character->adjustExpGain(experience_)));
  // A skill is new only when the character reaches the level that teaches
  // it with this result.
  row.newSkill = row.after > row.before && character->wouldLearnSkillAt(row.after);
  levelUp_ = levelUp_ || row.after > row.before;
  newSkill_ = newSkill_ || row.newSkill;
  return row;
}

void ExperienceReport::Refresh() {
  experience_ = report_ != nullptr ? std::max(0, report_->GetExperience()) : 0;
  raid_ = false;
  levelUp_ = false;
  newSkill_ = false;
  warship_.reset();
  crew_.fill(std::nullopt);
  master_.reset();
  teams_.fill(std::nullopt);
  raidTeams_.fill(std::nullopt);
  const Military::Group* group = report_ != nullptr ? GetPlayerGroup(report_->GetGroup()) : nullptr;
  if (group == nullptr) return;
  raid_ = group->isRaid();
  if (!raid_) {
    if (const Military::Member* ship = group->getWarship(); ship != nullptr && ship->isCrewed()) {
      if (const Military::Machine* machine = ship->getMachine()) warship_ = MachineRow(machine);
      for (int slot = 0; slot < Military::kCrewSlots; ++slot) {
        if (const Military::Character* c = ship->getCharacter(slot))
          crew_[static_cast<size_t>(slot)] = CharacterRow(c);
      }
    }
    if (const Military::Member* master = group->getMaster();
        master != nullptr && master->isCrewed()) {
      SlotRows rows;
      if (const Military::Machine* machine = master->getMachine())
        rows.machine = MachineRow(machine);
      if (const Military::Character* pilot = master->getCharacter(0))
        rows.pilot = CharacterRow(pilot);
      master_ = rows;
    }
  }
  // A slot a larger machine of an earlier slot covers shows that machine.
  TeamRows& teams = raid_ ? raidTeams_ : teams_;
  const int slots = std::clamp(group->getTeamCount(), 0, kTeams) * Military::kTeamSlots;
  for (int slot = 0; slot < slots; ++slot) {
    const Military::Member* member = group->getTeamMember(slot, false);
    if (member == nullptr || !member->isCrewed()) continue;
    SlotRows rows;
    if (const Military::Machine* machine = member->getMachine()) rows.machine = MachineRow(machine);
    if (const Military::Character* pilot = member->getCharacter(0))
      rows.pilot = CharacterRow(pilot);
    teams[static_cast<size_t>(slot)] = rows;
  }
}

void ExperienceReport::SetPhase(int32_t phase) {
  phase_ = std::clamp(phase, 0, 4);
  markTime_ = phase_ == 2 || phase_ == 3 ? kMarkSeconds : 0.0f;
}

void ExperienceReport::Bind() {
  auto bindLoop = [this](const char* name, int count,
                         std::function<void(LayoutAnime::LayoutNodeLoop*)> cell) {
    auto* loop = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeLoop>(Find(name));
    if (loop == nullptr) return;
    loop->SetLoopCount(count, true);
    loop->SetItemCallback(
        [loop, cell = std::move(cell)](LayoutAnime::LayoutNodeFolder*) { cell(loop); });
  };
  bindLoop("warship_crew_loop", Military::kCrewSlots, [this](LayoutAnime::LayoutNodeLoop* loop) {
    const int slot = loop->GetCurrentIndex();
    ShowRow("warship_crew", slot >= 0 && slot < Military::kCrewSlots
                                ? crew_[static_cast<size_t>(slot)]
                                : std::nullopt);
  });
  bindLoop("ws_teams", kTeams, [](LayoutAnime::LayoutNodeLoop*) {});
  bindLoop("raid_teams", kTeams, [](LayoutAnime::LayoutNodeLoop*) {});
  BindTeams("ws_", &teams_);
  BindTeams("raid_", &raidTeams_);
}

void ExperienceReport::BindTeams(const std::string& prefix, const TeamRows* shown) {
  auto* teams =
      LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeLoop>(Find((prefix + "teams").c_str()));
  for (const bool units : {true, false}) {
    const std::string loopName = prefix + (units ? "team_units" : "team_characters");
    const std::string rowName = prefix + (units ? "team_unit" : "team_chara");
    auto* loop = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeLoop>(Find(loopName.c_str()));
    if (loop == nullptr) continue;
    loop->SetLoopCount(Military::kTeamSlots, true);
    loop->SetItemCallback(
        [this, shown, teams, loop, units, rowName](LayoutAnime::LayoutNodeFolder*) {
          const int team = teams != nullptr ? teams->GetCurrentIndex() : 0;
          const int slot = loop->GetCurrentIndex();
          std::optional<LevelRow> row;
          if (team >= 0 && team < kTeams && slot >= 0 && slot < Military::kTeamSlots) {
            const std::optional<SlotRows>& rows =
                (*shown)[static_cast<size_t>(team * Military::kTeamSlots + slot)];
            if (rows.has_value()) {
              const LevelRow& picked = units ? rows->machine : rows->pilot;
              if (picked.machine != nullptr || picked.character != nullptr) row = picked;
            }
          }
          ShowRow(rowName.c_str(), row);
        });
  }
}

void ExperienceReport::ShowRow(const char* name, const std::optional<LevelRow>& row) const {
  LayoutAnime::LayoutNodeBase* node = Find(name);
  if (node == nullptr) return;
  const bool present = row.has_value() && (row->machine != nullptr || row->character != nullptr);
  // Hidden from this repetition only: the node is shared by the loop's
  // repetitions.
  node->SetVisible(present, false);
  if (!present) return;
  int size = 0;
  if (row->machine != nullptr && !row->machine->isWarship()) {
    const uint8_t sizeClass = row->machine->getSizeClass();
    size = sizeClass == 5 ? 1 : sizeClass == 6 ? 2 : 0;
  }
  SetSwitch(FindUnder(node, "size_switch"), size);
  const Chip chip = row->machine != nullptr ? GetChipService().GetMachineIcon(row->machine)
                                            : GetChipService().GetCharacterIcon(row->character);
  ShowNode(FindUnder(node, "chip_frame"), true);
  ShowChip(FindUnder(node, "chip_image"), chip);
  const char* memberName =
      row->machine != nullptr ? row->machine->getName() : row->character->getName();
  SetNodeText(FindUnder(node, "name_text"), memberName != nullptr ? memberName : "");
  const bool rises = row->after != row->before;
  SetSwitch(FindUnder(node, "anime_switch"), phase_);
  ShowNode(FindUnder(node, "retry_lvup_skill"), phase_ == 1);
  ShowNode(FindUnder(node, "lvup"), rises);
  ShowNode(FindUnder(node, "skill"), row->newSkill);
  ShowNode(FindUnder(node, "level_up_effect"), phase_ == 2 && rises);
  SetNodeText(FindUnder(node, "lv_prev_text"), Language::ToFullWidthNumber(row->before));
  SetNodeText(FindUnder(node, "lv_next_text"), Language::ToFullWidthNumber(row->after));
  ShowNode(FindUnder(node, "skill_effect"), phase_ == 3 && row->newSkill);
  SetNodeText(FindUnder(node, "lv_text"),
              Language::ToFullWidthNumber(phase_ == 0 ? row->before : row->after));
}

void ExperienceReport::Update(float dt) {
  ReportBase::Update(dt);
  markTime_ = std::max(0.0f, markTime_ - dt);
  SetText("exp_value", Language::ToFullWidthNumber(static_cast<int64_t>(
                           std::trunc(fader_.GetValue() * static_cast<float>(experience_)))));
  if (package_ == nullptr) return;
  ShowNode(Find("warship"), report_ != nullptr && !raid_);
  ShowNode(Find("raid"), report_ != nullptr && raid_);
  ShowRow("warship_unit", warship_);
  ShowRow("master_unit",
          master_.has_value() ? std::optional<LevelRow>(master_->machine) : std::nullopt);
  ShowRow("master_chara",
          master_.has_value() ? std::optional<LevelRow>(master_->pilot) : std::nullopt);
}

// ---- AchievementReport --------------------------------------------------------------

AchievementReport::AchievementReport() : list_(kRows) {}

void AchievementReport::Refresh() {
  rewards_.clear();
  if (report_ != nullptr && report_->HasMission())
    rewards_ = GetRewardCandidates(report_->GetMission(), 0);
  std::vector<int32_t> indices(rewards_.size());
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int32_t>(i);
  // The display lets go of the old rewards before they are replaced.
  item_.Set(nullptr, 0, false);
  list_.SetItems(std::move(indices));
  SetScrollRange(list_.Count(), kRows);
  Recompute();
}

void AchievementReport::SetPointsBefore(int64_t points) {
  pointsBefore_ = std::max<int64_t>(0, points);
  Recompute();
}

void AchievementReport::Recompute() {
  const int64_t full =
      report_ != nullptr && report_->HasMission() ? report_->GetMission().GetReference() : 0;
  const int64_t gained = report_ != nullptr ? std::max(0, report_->GetPoints()) : 0;
  rateBefore_ = RateOf(pointsBefore_, full);
  rateAfter_ = RateOf(pointsBefore_ + gained, full);
  MarkAcquiredRewards(rewards_, rateBefore_);
}

void AchievementReport::MarkByNewRate() { MarkAcquiredRewards(rewards_, rateAfter_); }

void AchievementReport::StartFade() {
  ReportBase::StartFade();
  if (rateBefore_ == rateAfter_) {
    fader_.Reset();
    fader_.SetValue(1.0f);
  }
}

void AchievementReport::ResetFade() {
  ReportBase::ResetFade();
  list_.SelectFirst();
}

const GroupDispatch::RewardItem* AchievementReport::RewardAtRow(int32_t row) const {
  const std::optional<int32_t> at = list_.IndexAtRow(row);
  if (!at.has_value()) return nullptr;
  const int32_t index = list_.Items()[static_cast<size_t>(*at)];
  return index >= 0 && index < static_cast<int32_t>(rewards_.size())
             ? &rewards_[static_cast<size_t>(index)]
             : nullptr;
}

void AchievementReport::Bind() {
  item_.Attach(package_, layout_, "reward_list_item");
  BindScrollBar(kPanel);
  SetScrollRange(list_.Count(), kRows);
  auto* loop = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeLoop>(Find("reward_list_loop"));
  if (loop == nullptr) return;
  loop->SetLoopCount(kRows, true);
  loop->SetItemCallback([this, loop](LayoutAnime::LayoutNodeFolder*) {
    const int32_t row = loop->GetCurrentIndex();
    const GroupDispatch::RewardItem* entry = RewardAtRow(row);
    const bool selected = entry != nullptr && list_.GetSelection() == list_.IndexAtRow(row);
    // Hidden from this row only: the row's nodes are shared by all.
    if (LayoutAnime::LayoutNodeBase* node = Find("reward_list_item"))
      node->SetVisible(entry != nullptr, false);
    if (LayoutAnime::LayoutNodeBase* cursor = FindUnder(loop, "cursor"))
      cursor->SetVisible(selected, false);
    if (entry == nullptr) return;
    item_.Set(entry, row + 80, selected);
    item_.Show();
    if (LayoutAnime::LayoutNodeButton* button = item_.GetButton())
      button->SetButtonState(selected ? 2 : 0);
  });
  if (LayoutAnime::LayoutNodeButton* button = item_.GetButton()) {
    button->SetAutoState(false);
    button->SetCursorEnterCallback([this, loop](LayoutAnime::LayoutNodeButton*) {
      const std::optional<int32_t> index = list_.IndexAtRow(loop->GetCurrentIndex());
      if (!index.has_value() || list_.GetSelection() == index) return;
      list_.Select(*index);
      PlaySe("sa00140.hqa");
    });
  }
}

bool AchievementReport::HandlePadInput(const Input::ButtonState& buttons) {
  const std::optional<int32_t>& selection = list_.GetSelection();
  if (!selection.has_value()) return false;
  if (Pressed(buttons, Input::kUp, *selection == 0)) {
    list_.SelectPrevious();
  } else if (Pressed(buttons, Input::kDown, *selection == list_.Count() - 1)) {
    list_.SelectNext();
  } else {
    return false;
  }
  return true;
}

bool AchievementReport::HandlePointerInput(const Input::MouseState& pointer) {
  return ScrollListByInput(&pointer, GetScrollBar(), &list_);
}

void AchievementReport::Update(float dt) {
  ReportBase::Update(dt);
  item_.UpdateScroll(dt);
  UpdateScrollBar(list_.GetTopIndex(), dt);
  const float shown = rateBefore_ + (rateAfter_ - rateBefore_) * fader_.GetValue();
  SetText("current_mission_achievement", FormatRate(shown));
  if (package_ == nullptr) return;
  if (LayoutAnime::LayoutNodeBase* gauge =
          package_->GetNodeBase(layout_, "achievement_gauge_value"))
    gauge->SetScaleX(shown);
}

// ---- RewardItem ---------------------------------------------------------------------

RewardItem::RewardItem() = default;
RewardItem::~RewardItem() = default;

void RewardItem::Attach(LayoutAnime::LayAniPackage* package, const char* layout, const char* root) {
  root_ = package != nullptr ? package->FindNode(layout, root) : nullptr;
  entry_ = nullptr;
  focused_ = nullptr;
  marquee_ = std::make_unique<CommonLayout::ScrollText>(
      LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeText>(Find("reward_name_text")),
      kMarqueeSpeed, true);
}

LayoutAnime::LayoutNodeBase* RewardItem::Find(const char* node) const {
  return FindUnder(root_, node);
}

LayoutAnime::LayoutNodeButton* RewardItem::GetButton() const {
  return LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeButton>(Find("button"));
}

void RewardItem::Set(const GroupDispatch::RewardItem* entry, int32_t clip, bool focused) {
  if (entry != entry_) {
    clip_ = clip;
    entry_ = entry;
    Refresh();
  }
  if (focused && entry != focused_) {
    focused_ = entry;
    ResetScroll();
  }
}

void RewardItem::Refresh() {
  const std::string name = entry_ != nullptr ? entry_->GetName() : "";
  ShowNode(Find("reward_name"), !name.empty());
  SetNodeText(Find("reward_name_text"), name);
  for (const char* node : {"reward_name_text", "scroll_mask"})
    if (LayoutAnime::LayoutNodeBase* n = Find(node))
      n->SetRenderParameter250(static_cast<uint32_t>(clip_));
  SetSwitch(Find("reward_switch"), entry_ != nullptr ? static_cast<int>(entry_->GetKind()) : 0);
}

void RewardItem::ResetScroll() {
  if (marquee_ == nullptr) return;
  marquee_->Setup(0.0f);
  marquee_->Reset();
}

void RewardItem::UpdateScroll(float dt) {
  if (marquee_ != nullptr) marquee_->Update(dt);
}

void RewardItem::Show() {
  if (entry_ == nullptr) return;
  if (auto* text =
          LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeText>(Find("reward_name_text"));
      text != nullptr && marquee_ != nullptr) {
    const bool scrolling = entry_ == focused_;
    text->SetPosition(scrolling ? marquee_->GetCurrentX() : marquee_->GetRestX(),
                      scrolling ? marquee_->GetCurrentY() : marquee_->GetRestY(), true);
    text->SetAlpha(scrolling ? marquee_->GetCurrentAlpha() : 1.0f, true);
  }
  ShowNode(Find("acquired"), entry_->IsAcquired());
  const std::optional<float>& required = entry_->GetRequiredAchievement();
  ShowNode(Find("required_achievement"), required.has_value() && *required > 0.0f);
  if (required.has_value() && *required > 0.0f)
    SetNodeText(Find("required_achievement_text"), FormatRate(*required));
  ShowNode(Find("first_time"), entry_->IsFirstTime());
  for (const char* node : {"unit_image", "unit_general_image", "chara_image", "option_parts_image",
                           "option_parts_general_image", "ability_image"})
    ShowNode(Find(node), false);
  IChipService& chips = GetChipService();
  switch (entry_->GetKind()) {
    case GroupDispatch::RewardItem::kMachine:
      // A machine too large for an icon shows its status picture.
      if (Database::IsShownByGeneralImage(Database::FindMachineSpec(entry_->GetSpecId()))) {
        ShowChip(Find("unit_general_image"), chips.GetUnitStatusImage(entry_->GetSpecId()));
      } else {
        ShowChip(Find("unit_image"), chips.GetIcon(entry_->GetSpecId()));
      }
      ShowNode(Find("chip_frame"), true);
      break;
    case GroupDispatch::RewardItem::kCharacter:
      ShowChip(Find("chara_image"),
               chips.GetCharacterStatusImage(Database::FindCharacterSpec(entry_->GetSpecId())));
      ShowNode(Find("chip_frame"), true);
      break;
    case GroupDispatch::RewardItem::kOptionPart:
      ShowChip(Find("option_parts_image"), chips.GetOptionPartIcon(entry_->GetAbilityId()));
      ShowNode(Find("chip_frame"), true);
      break;
    default:
      ShowNode(Find("chip_frame"), false);
      break;
  }
}

// ---- RewardReport -------------------------------------------------------------------

RewardReport::RewardReport() : grid_(kColumns, kRows) {}

void RewardReport::Refresh() {
  std::vector<GroupDispatch::RewardItem> entries;
  if (report_ != nullptr) {
    for (const Database::SpecId& id : report_->GetMachines())
      entries.emplace_back(Database::FindMachineSpec(id));
    for (uint16_t part : report_->GetOptionParts())
      entries.emplace_back(GroupDispatch::RewardItem::kOptionPart, Database::FindAbilitySpec(part));
    for (uint16_t ability : report_->GetAbilities())
      entries.emplace_back(GroupDispatch::RewardItem::kAbility, Database::FindAbilitySpec(ability));
    for (int32_t i = 0; i < report_->GetItemCount(); ++i)
      entries.emplace_back(GroupDispatch::RewardItem::kItems, 1);
  }
  // The display lets go of the old entries before they are replaced.
  item_.Set(nullptr, 0, false);
  grid_.SetItems(std::move(entries));
  SetScrollRange(grid_.LastRow() + 1, kRows);
}

void RewardReport::ResetFade() {
  ReportBase::ResetFade();
  if (grid_.Count() > 0) {
    grid_.SetTopIndex(0);
    grid_.Select(0);
  }
}

std::optional<int32_t> RewardReport::CellIndex() const {
  const auto* rows = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeLoop>(Find("row_loop"));
  const auto* columns =
      LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeLoop>(Find("column_loop"));
  if (rows == nullptr || columns == nullptr) return std::nullopt;
  return grid_.IndexAt(rows->GetCurrentIndex(), columns->GetCurrentIndex());
}

void RewardReport::Bind() {
  item_.Attach(package_, layout_, "reward_item");
  BindScrollBar(kPanel);
  SetScrollRange(grid_.LastRow() + 1, kRows);
  if (auto* rows = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeLoop>(Find("row_loop")))
    rows->SetLoopCount(kRows, true);
  if (auto* columns =
          LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeLoop>(Find("column_loop"))) {
    columns->SetLoopCount(kColumns, true);
    columns->SetItemCallback([this](LayoutAnime::LayoutNodeFolder*) {
      const std::optional<int32_t> index = CellIndex();
      const GroupDispatch::RewardItem* entry = index.has_value() ? grid_.Get(*index) : nullptr;
      const bool selected = entry != nullptr && grid_.GetSelection() == index;
      // Hidden from this cell only: the cell's nodes are shared by all.
      if (LayoutAnime::LayoutNodeBase* node = Find("reward_item"))
        node->SetVisible(entry != nullptr, false);
      if (LayoutAnime::LayoutNodeBase* cursor = FindUnder(Find("column_loop"), "cursor"))
        cursor->SetVisible(selected, false);
      if (entry == nullptr) return;
      item_.Set(entry, *index + 100, selected);
      item_.Show();
      if (LayoutAnime::LayoutNodeButton* button = item_.GetButton())
        button->SetButtonState(selected ? 2 : 0);
    });
  }
  if (LayoutAnime::LayoutNodeButton* button = item_.GetButton()) {
    button->SetAutoState(false);
    button->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      const std::optional<int32_t> index = CellIndex();
      if (!index.has_value() || grid_.GetSelection() == index) return;
      grid_.Select(index);
      PlaySe("sa00140.hqa");
    });
  }
}

bool RewardReport::HandlePadInput(const Input::ButtonState& buttons) {
  if (!grid_.GetSelection().has_value()) return false;
  if (Pressed(buttons, Input::kUp, grid_.OnFirstRow())) {
    grid_.MoveUp();
  } else if (Pressed(buttons, Input::kDown, grid_.OnLastRow())) {
    grid_.MoveDown();
  } else if (Pressed(buttons, Input::kLeft, grid_.OnFirstColumn())) {
    grid_.MoveLeft();
  } else if (Pressed(buttons, Input::kRight, grid_.AtRowEnd())) {
    grid_.MoveRight();
  } else {
    return false;
  }
  return true;
}

bool RewardReport::HandlePointerInput(const Input::MouseState& pointer) {
  return ScrollListByInput(&pointer, GetScrollBar(), &grid_);
}

void RewardReport::Update(float dt) {
  ReportBase::Update(dt);
  item_.UpdateScroll(dt);
  UpdateScrollBar(grid_.GetTopIndex(), dt);
  const int32_t capital = report_ != nullptr ? std::max(0, report_->GetCapital()) : 0;
  SetText("capital_value", Language::ToFullWidthNumber(static_cast<int64_t>(
                               std::trunc(fader_.GetValue() * static_cast<float>(capital)))));
}

}  // namespace Parts::Result

// ---- GroupDispatchResultForm ----------------------------------------------------------

GroupDispatchResultForm::GroupDispatchResultForm()
    : Design::Form(MakeLayoutPath(kLayoutName).c_str(), kLayoutName) {
  SetPriority(kDrawPriority);
}

void GroupDispatchResultForm::ShowResult(std::optional<int32_t> group, const DispatchReport* report,
                                         int64_t pointsBefore) {
  group_ = group;
  report_ = report;
  experience_.SetResult(report);
  achievement_.SetResult(report);
  reward_.SetResult(report);
  achievement_.SetPointsBefore(pointsBefore);
  const int64_t from = std::max<int64_t>(0, pointsBefore);
  announce_.SetRewards(report != nullptr && report->HasMission()
                           ? GetNewlyReachedRewards(report->GetMission(), from,
                                                    from + std::max(0, report->GetPoints()))
                           : std::vector<RewardItem>{});
  Open();
}

bool GroupDispatchResultForm::UpdateLoading(float dt) {
  const bool announceLoading = announce_.UpdateLoading(dt);
  return Design::Form::UpdateLoading(dt) || announceLoading;
}

bool GroupDispatchResultForm::Update(const TaskUpdateParam& param) {
  announce_.Update(param);
  return Design::Form::Update(param);
}

void GroupDispatchResultForm::Draw() {
  announce_.Draw();
  Design::Form::Draw();
}

bool GroupDispatchResultForm::Open() {
  page_ = kTitleEntered;
  transition_ = false;
  announced_ = false;
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage()) {
    package->SetAnime(1, kLayoutName, 0.0f, false, false, 1.0f, false);
    if (auto* ok = package->GetNodeBase(kLayoutName, "ok_text")) ok->SetAlpha(0.0f, true);
    if (auto* next = package->GetNodeBase(kLayoutName, "next_text")) next->SetAlpha(1.0f, true);
  }
  return Design::Form::Open();
}

void GroupDispatchResultForm::OnOpened() {
  Design::Form::OnOpened();
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage())
    package->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, false);
  transition_ = true;
}

void GroupDispatchResultForm::OnClosed(System::EventArgs args) {
  group_.reset();
  report_ = nullptr;
  for (Parts::Result::ReportBase* part :
       std::initializer_list<Parts::Result::ReportBase*>{&experience_, &achievement_, &reward_})
    part->SetResult(nullptr);
  Design::ComponentBase::OnClosed(args);
}

void GroupDispatchResultForm::OnReady(LayoutAnime::LayAniObject* layout) {
  Design::Form::OnReady(layout);
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  for (Parts::Result::ReportBase* part :
       std::initializer_list<Parts::Result::ReportBase*>{&experience_, &achievement_, &reward_})
    part->Attach(package, kLayoutName);
  if (package == nullptr) return;
  auto bind = [this, package](const char* name, bool forward) {
    auto* button = package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kLayoutName, name);
    if (button == nullptr) return;
    button->SetAutoState(true);
    button->SetClickCallback([this, forward](LayoutAnime::LayoutNodeButton*, unsigned int) {
      if (!IsOpened() || IsInputConsumed() || !TakesInput()) return;
      SetPointerHandled();
      if (forward) {
        Advance(page_);
      } else {
        Back(page_);
      }
    });
  };
  bind("back_button", false);
  bind("next_ok_button", true);
  if (auto* message = package->GetNodeText(kLayoutName, "return_message")) {
    message->SetStringId(0, true);
    message->SetTextString("", true);
  }
}

bool GroupDispatchResultForm::IsCumulative() const {
  return report_ != nullptr && report_->HasMission() && IsCumulativeMission(report_->GetMission());
}

bool GroupDispatchResultForm::TakesInput() const {
  const bool page =
      page_ == kTitle || page_ == kExperience || page_ == kAchievement || page_ == kRewards;
  return page && !transition_ && !experience_.IsFading() && !achievement_.IsFading() &&
         !reward_.IsFading();
}

void GroupDispatchResultForm::PlayPage(int32_t animation, bool loop, bool reverse) {
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage())
    package->SetAnime(animation, kLayoutName, reverse ? 1.0e6f : 0.0f, true, loop, 1.0f, reverse);
}

void GroupDispatchResultForm::Advance(int32_t from) {
  switch (from) {
    case kTitle:
      PlayPage(2, false, false);
      experience_.SetPhase(0);
      experience_.ResetFade();
      page_ = 2;
      break;
    case kExperience:
      PlayPage(3, false, false);
      if (IsCumulative()) {
        achievement_.ResetFade();
        page_ = 9;
      } else {
        reward_.ResetFade();
        page_ = 14;
      }
      break;
    case kAchievement:
      PlayPage(3, false, false);
      reward_.ResetFade();
      page_ = 14;
      break;
    case kRewards:
      PlayPage(4, false, false);
      if (LayoutAnime::LayAniPackage* package = GetReadyPackage())
        package->SetVisible(true, kLayoutName);
      page_ = kClosing;
      break;
    default:
      return;
  }
  PlaySe(Design::kDecideSound);
  transition_ = true;
}

void GroupDispatchResultForm::Back(int32_t from) {
  switch (from) {
    case kExperience:
      PlayPage(2, false, true);
      experience_.SetPhase(0);
      page_ = kTitleEntered;
      break;
    case kAchievement:
      PlayPage(3, false, true);
      experience_.SetPhase(1);
      page_ = kExperienceLanding;
      break;
    case kRewards:
      PlayPage(3, false, true);
      if (IsCumulative()) {
        page_ = kAchievementLanding;
      } else {
        experience_.SetPhase(1);
        page_ = kExperienceLanding;
      }
      break;
    default:
      return;
  }
  PlaySe(Design::kCancelSound);
  transition_ = true;
}

void GroupDispatchResultForm::OnInput(float dt, Design::ButtonInput* input) {
  const bool takesInput = TakesInput();
  for (Parts::Result::ReportBase* part :
       std::initializer_list<Parts::Result::ReportBase*>{&experience_, &achievement_, &reward_}) {
    part->SetInputEnabled(takesInput);
    part->Update(dt);
  }
  StepPages(input);
  // The buttons take clicks exactly while the pad does, from the frame the
  // page settles on.
  SetPackageInput(TakesInput());
}

void GroupDispatchResultForm::StepPages(Design::ButtonInput* input) {
  // The form answers cancel by paging back, never by closing.
  if (transition_) {
    LayoutAnime::LayAniPackage* package = GetReadyPackage();
    transition_ = package != nullptr && package->IsAnimePlaying(kLayoutName);
    return;
  }
  if (experience_.IsFading() || achievement_.IsFading() || reward_.IsFading() ||
      announce_.IsOpened())
    return;
  const uint32_t pressed =
      input != nullptr && input->buttons != nullptr ? input->buttons->triggered : 0;
  const bool decide = (pressed & Design::kDecideButton) != 0;
  const bool cancel = (pressed & Design::kCancelButton) != 0;
  auto take = [input] {
    if (input != nullptr) input->consumed = true;
  };
  switch (page_) {
    case kTitleEntered:
      PlayPage(0, true, false);
      page_ = kTitle;
      break;
    case kTitle:
      if (decide) {
        Advance(kTitle);
        take();
      }
      break;
    case 2:
      experience_.StartFade();
      page_ = 3;
      break;
    case 3:
      if (experience_.HasLevelUp()) {
        experience_.SetPhase(2);
        page_ = 4;
      } else {
        page_ = 5;
      }
      break;
    case 4:
    case 6:
      if (decide) take();
      if (!experience_.IsPlaying() || decide) SkipLevelMarks();
      break;
    case 5:
      if (experience_.HasNewSkill()) {
        experience_.SetPhase(3);
        page_ = 6;
      } else {
        experience_.SetPhase(4);
        page_ = kExperience;
      }
      break;
    case kExperience:
    case kAchievement:
    case kRewards:
      if (page_ == kAchievement || page_ == kRewards) {
        Parts::Result::ReportBase& part =
            page_ == kAchievement ? static_cast<Parts::Result::ReportBase&>(achievement_)
                                  : static_cast<Parts::Result::ReportBase&>(reward_);
        if (input != nullptr && input->buttons != nullptr && part.HandlePadInput(*input->buttons)) {
          PlaySe("sa00140.hqa");
          take();
          break;
        }
      }
      if (decide) {
        Advance(page_);
        take();
      } else if (cancel) {
        Back(page_);
        take();
      }
      break;
    case kExperienceLanding:
      page_ = kExperience;
      break;
    case 9:
      achievement_.StartFade();
      page_ = announced_ ? kAchievement : (announce_.HasRewards() ? 10 : 11);
      break;
    case 10:
      announce_.Open();
      page_ = 11;
      break;
    case 11:
      announced_ = true;
      achievement_.MarkByNewRate();
      page_ = kAchievement;
      break;
    case kAchievementLanding:
      page_ = kAchievement;
      break;
    case 14:
      reward_.StartFade();
      page_ = kRewards;
      break;
    case kClosing:
      if (IsOpened()) CloseWithResult(Design::kResultDecide);
      break;
    default:
      break;
  }
}

void GroupDispatchResultForm::SkipLevelMarks() {
  if (page_ == 4) {
    page_ = 5;
  } else if (page_ == 6) {
    experience_.SetPhase(4);
    page_ = kExperience;
  }
}

void GroupDispatchResultForm::OnPointer(Design::PointerInput* pointer) {
  if (pointer == nullptr || pointer->mouse == nullptr || transition_ || IsInputConsumed()) return;
  switch (page_) {
    case 4:
    case 6:
      // A click passes the level marks as decide does.
      if ((pointer->mouse->triggered & Input::kFirstPointer) != 0) {
        SkipLevelMarks();
        pointer->handled = true;
      }
      break;
    case kAchievement:
      pointer->handled = achievement_.HandlePointerInput(*pointer->mouse);
      break;
    case kRewards:
      pointer->handled = reward_.HandlePointerInput(*pointer->mouse);
      break;
    default:
      break;
  }
}

void GroupDispatchResultForm::SetVisible(const char* node, bool visible) const {
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage())
    if (auto* n = package->GetNodeBase(kLayoutName, node)) n->SetVisible(visible, true);
}

void GroupDispatchResultForm::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  Design::Form::ApplyToRoot(layout);
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  if (package == nullptr) return;
  if (auto* name = package->GetNodeText(kLayoutName, "group_name"))
    name->SetStringId(GetGroupHeadingId(group_), true);
  if (report_ == nullptr) return;
  const Database::GroupSendingMission& mission = report_->GetMission();
  if (auto* image = package->GetNodeSprite(kLayoutName, "mission_image")) {
    const Chip chip =
        report_->HasMission() ? GetChipService().GetMissionImageLarge(mission.GetId()) : Chip{};
    image->SetVisible(chip.texture != nullptr, true);
    if (chip.texture != nullptr) {
      image->SetTexture(chip.texture, 0.0f, false);
      image->SetAlpha(chip.alpha, true);
    }
  }
  const char* missionName = report_->HasMission() ? mission.GetName() : nullptr;
  const std::string name = missionName != nullptr ? missionName : "";
  if (auto* text = package->GetNodeText(kLayoutName, "mission_name_text"))
    text->SetTextString(name, true);
  const char* message = Database::GetMessageText(kReturnMessage);
  if (auto* text = package->GetNodeText(kLayoutName, "return_message"); text && *message)
    text->SetTextString(FormatName(message, name), true);
  if (auto* rate = package->GetNodeText(kLayoutName, "rate"))
    rate->SetTextString(
        FormatPercent(static_cast<int64_t>(std::trunc(report_->GetFinalRate() * 100.0)), false),
        true);
  const bool cumulative = IsCumulative();
  SetVisible("group_dispatch_result_01", page_ >= 2 && page_ <= 9);
  SetVisible("group_dispatch_result_dlc_from", cumulative && page_ >= 12 && page_ <= 14);
  SetVisible("group_dispatch_result_dlc_to", cumulative && page_ >= 8 && page_ <= 12);
  SetVisible("group_dispatch_result_02", page_ >= 13 && page_ <= 15);
  const bool okShown = page_ == (cumulative ? kAchievementLanding : kExperienceLanding) ||
                       (page_ >= 14 && page_ <= 16);
  auto* ok = package->GetNodeBase(kLayoutName, "ok_text");
  auto* next = package->GetNodeBase(kLayoutName, "next_text");
  auto* okAnime = package->GetNodeBase(kLayoutName, "ok_text_animation");
  auto* nextAnime = package->GetNodeBase(kLayoutName, "next_text_animation");
  if (ok != nullptr)
    ok->SetAlpha(okShown && okAnime != nullptr ? okAnime->GetColor().a : 0.0f, true);
  if (next != nullptr)
    next->SetAlpha(okShown ? (nextAnime != nullptr ? nextAnime->GetColor().a : 0.0f) : 1.0f, true);
}

}  // namespace GroupDispatch
