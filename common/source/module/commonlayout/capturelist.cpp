#include "common/source/module/commonlayout/capturelist.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/source/module/briefing/briefingroom/briefingsorttab.h"
#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/commandmenu.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/commonlayout/statusimage.h"
#include "common/source/module/commonlayout/unitgauge.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/records.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {
namespace {

constexpr int kLinearCurve = 0;
using Input::kCancel;
using Input::kConfirm;
constexpr uint32_t kNameToggle = 0x4000;
constexpr uint32_t kDetails = 0x40;
constexpr uint32_t kSort = 0x1;
using Input::kSecondPointer;
constexpr int kInformationId = 4770;
constexpr float kScreenBottom = 1080.0f;
// The cell texts: names and values, each in the cursor cell's (_T) and the
// other cells' (_F) form.
constexpr const char* kCellTexts[] = {"ChipName_T", "ChipName_F", "ChipStatus_T", "ChipStatus_F"};
// The nodes clipped by their cell's own stencil.
constexpr const char* kStencilNodes[] = {"ChipName_T",   "ChipName_F",    "ChipStatus_T",
                                         "ChipStatus_F", "StencilBase_T", "StencilBase_F"};
// The eviction class of the status pictures in the registry.
constexpr int kPictureClass = 2;

void PlaySound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

}  // namespace

CaptureList::CaptureList(int32_t priority, InformationMessage* information)
    : CaptureList(priority, information, std::make_shared<CaptureListAccessor>()) {}

CaptureList::CaptureList(int32_t priority, InformationMessage* information,
                         std::shared_ptr<ICaptureListData> source)
    : source_(std::move(source)),
      priority_(priority + 50),
      information_(information),
      grid_(source_ != nullptr ? source_->GetSize() : 0, 7) {
  int32_t* shared = Briefing::BBCaptureList::SortSettings();
  if (shared[0] == 0 && shared[1] == 0 && shared[2] == 0) shared[0] = kDefaultKey;
  for (int i = 0; i < 3; ++i) sortKeys_[i] = shared[i];
}

CaptureList::~CaptureList() = default;

template <typename Node>
Node* CaptureList::SortTabNode(const char* name, const char* fallback) const {
  if (package_ == nullptr) return nullptr;
  // An embedded sort tab package holds its nodes in its one layout, named
  // like the package.
  if (LayoutAnime::LayAniPackage* tab = package_->FindSubPackage("sort_tab")) {
    if constexpr (std::is_same_v<Node, LayoutAnime::LayoutNodeText>)
      return tab->GetNodeText(tab->GetName(), name);
    else if constexpr (std::is_same_v<Node, LayoutAnime::LayoutNodeSwitch>)
      return tab->GetNodeSwitch(tab->GetName(), name);
    else
      return tab->GetNodeButton(tab->GetName(), name);
  }
  if constexpr (std::is_same_v<Node, LayoutAnime::LayoutNodeText>)
    return package_->GetNodeText(kListLayout, fallback);
  else if constexpr (std::is_same_v<Node, LayoutAnime::LayoutNodeSwitch>)
    return package_->GetNodeSwitch(kListLayout, fallback);
  else
    return package_->GetNodeButton(kListLayout, fallback);
}

int32_t CaptureList::GetSortKeyInUse() const {
  if (sortKeys_[0] > 0) return sortKeys_[0];
  if (sortKeys_[1] > 0) return sortKeys_[1];
  return 0;
}

std::string CaptureList::CellValueText(int index) const {
  const int32_t key = GetSortKeyInUse();
  if (key != kTotalKey && key != kValueKey) return {};
  if (index < 0 || index >= source_->GetSize() || !source_->Exists(index)) return {};
  int32_t value = 0;
  if (source_->IsOptionPart(index)) {
    if (key != kValueKey) return {};
    const Database::AbilitySpec part =
        Database::FindAbilitySpec(static_cast<uint16_t>(source_->GetId(index).second));
    if (!part) return {};
    value = part.GetPrice();
  } else {
    const Database::MachineSpec s = Database::FindMachineSpec(source_->GetId(index));
    if (!s) return {};
    if (key == kValueKey) {
      // The sale value of a level-1 machine.
      value = s.GetPriceHundreds() * 50;
    } else {
      value = s.GetBaseHp() + s.GetAbilityHpBonus(s.GetBaseHp()) + s.GetBaseEn() +
              s.GetAbilityEnBonus(s.GetBaseEn());
      if (!s.IsSfs())
        value += s.GetBaseAttack() + s.GetAbilityAttackBonus(s.GetBaseAttack()) +
                 s.GetBaseDefense() + s.GetAbilityDefenseBonus(s.GetBaseDefense()) +
                 s.GetBaseMobility() + s.GetAbilityMobilityBonus(s.GetBaseMobility());
      value += s.GetMove();
    }
  }
  return Language::ToFullWidthNumber(value, 5, false, false);
}

int CaptureList::GetEntryCount() const { return source_->Count(ICaptureListData::kAll); }

int CaptureList::GetCapacity() const {
  return std::clamp(Briefing::GetConstant(Briefing::kCapture_ListMax), 0,
                    CaptureListAccessor::kMaxSize);
}

int CaptureList::GetRowCount() const {
  return (source_->GetSize() + GetColumnCount() - 1) / GetColumnCount();
}

int CaptureList::GetCursorIndex() const { return grid_.GetIndex(); }

float CaptureList::GetFadeRate() const {
  return fades_ != nullptr ? fades_->CalcIPO(0, 0, 0.0f, 1.0f) : 0.0f;
}

std::string CaptureList::EntryName(int index) const {
  const CaptureEntry entry = source_->GetEntry(index);
  if (entry.id.IsNone()) return {};
  if (source_->IsOptionPart(index)) {
    const Database::AbilitySpec part =
        Database::FindAbilitySpec(static_cast<uint16_t>(entry.id.second));
    return part && part.GetName() != nullptr ? part.GetName() : placeholder_;
  }
  const Database::MachineSpec spec = Database::FindMachineSpec(entry.id);
  // A spec whose name is missing from the text table shows the placeholder.
  return spec && spec.GetName() != nullptr ? spec.GetName() : placeholder_;
}

void CaptureList::Setup() {
  fades_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  for (int group = 0; group < 2; ++group) {
    fades_->CreateGroup(group, 0.0f);
    fades_->AddInterpolation(group, kLinearCurve, 0.0f, kFadeSeconds, false);
  }
  fades_->StartIPO(0, 0.0f, false);
  fades_->StartIPO(1, 1.0f, false);  // already complete
  placeholder_ = Database::GetMessageText(kPlaceholderId);
  grid_ = CaptureGrid(source_->GetSize(), GetVisibleRowCount());
  pictures_ = std::make_unique<LayoutAnime::LayoutTexture>(kPictureBudgetMiB);

  package_ = LayoutAnime::GetGlobalManager().FindPackage(kPackageName);
  if (package_ == nullptr) return;
  package_->SetVisible(true, kListLayout);
  package_->SetVisible(true, kDetailLayout);
  package_->GetNodeBase(kListLayout, "Root")->SetPriority(priority_, true);
  package_->GetNodeBase(kDetailLayout, "Root")->SetPriority(priority_, true);
  package_->PlayAnime(0, true, kListLayout, false, true, -1.0f, 1.0f);

  if (LayoutAnime::LayoutNodeLoop* rows = package_->GetNodeLoop(kListLayout, "LoopY"))
    rows->SetLoopCount(GetVisibleRowCount(), true);
  if (LayoutAnime::LayoutNodeLoop* columns = package_->GetNodeLoop(kListLayout, "LoopX"))
    columns->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* loop) { FillCell(loop); });
  for (size_t i = 0; i < std::size(kCellTexts); ++i) {
    if (LayoutAnime::LayoutNodeText* text = package_->GetNodeText(kListLayout, kCellTexts[i])) {
      const LayoutAnime::Vec2 at = text->GetPosition();
      cellTextRest_[i] = {at.x, at.y, text->GetColor().a};
    }
  }

  if (LayoutAnime::LayoutNodeText* max = package_->GetNodeText(kListLayout, "PossessionMax"))
    max->SetTextString(Language::ToFullWidthNumber(GetCapacity(), 3, false, false), true);
  for (const char* hidden : {"Dialog", "ChangeList"})
    if (LayoutAnime::LayoutNodeBase* node = package_->GetNodeBase(kListLayout, hidden))
      node->SetVisible(false, true);
  if (LayoutAnime::LayoutNodeBase* del = package_->GetNodeBase(kListLayout, "delete_container"))
    del->SetVisible(deleteShown_, true);
  if (LayoutAnime::LayoutNodeButton* del = package_->GetNodeButton(kListLayout, "delete_button")) {
    del->SetAutoState(true);
    del->SetClickCallback(
        [this](LayoutAnime::LayoutNodeButton*, unsigned int) { OnDeleteButton(); });
  }
  if (LayoutAnime::LayoutNodeSwitch* bg = package_->GetNodeSwitch(kListLayout, "SWBG"))
    bg->SetSwitchIndex(background_ ? 1 : 0, true);

  if (LayoutAnime::LayoutNodeButton* cell = package_->GetNodeButton(kListLayout, "NormalBtn")) {
    cell->SetClickCallback(
        [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnListButton(mask); });
    // The hovered cell is the repetition the pointer entered.
    cell->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      LayoutAnime::LayoutNodeLoop* columns = package_->GetNodeLoop(kListLayout, "LoopX");
      LayoutAnime::LayoutNodeLoop* rows = package_->GetNodeLoop(kListLayout, "LoopY");
      if (columns == nullptr || rows == nullptr) return;
      SetHovered(columns->GetCurrentIndex(), rows->GetCurrentIndex());
      PlaySound("sa00140.hqa");
    });
    cell->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) { SetHovered(-1, -1); });
    cell->SetHitTestEnabled(false);
  }
  if (LayoutAnime::LayoutNodeButton* back = package_->GetNodeButton(kListLayout, "Button")) {
    back->SetAutoState(true);
    back->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask == 1) Cancel();
    });
    back->SetHitTestEnabled(false);
  }
  if (LayoutAnime::LayoutNodeButton* toggle =
          SortTabNode<LayoutAnime::LayoutNodeButton>("Button", "SortTabButton")) {
    toggle->SetAutoState(true);
    toggle->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask != 1) return;
      SetNameMode(!nameMode_);
      PlaySound("sa00010.hqa");
    });
    toggle->SetHitTestEnabled(false);
  }
  if (LayoutAnime::LayoutNodeButton* sort = package_->GetNodeButton(kListLayout, "SortButton")) {
    sort->SetAutoState(true);
    sort->SetClickCallback([this](LayoutAnime::LayoutNodeButton* button, unsigned int mask) {
      if (mask != 1) return;
      PlaySound("sa00110.hqa");
      OpenSortTab();
      button->SetButtonState(0);
    });
    sort->SetHitTestEnabled(false);
  }
  if (LayoutAnime::LayAniPackage* tab = package_->FindSubPackage("sort_tab"))
    if (LayoutAnime::LayAniPackage* mark = tab->FindSubPackage("switch_mark"))
      mark->SetFollowsHost(false);
  if (LayoutAnime::LayoutNodeLoop* icons = package_->GetNodeLoop(kDetailLayout, "IconStatusLoop"))
    icons->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* loop) { OnStatusIconItem(loop); });
  if (LayoutAnime::LayoutNodeLoop* aptitudes = package_->GetNodeLoop(kDetailLayout, "AptiLoop"))
    aptitudes->SetItemCallback(
        [this](LayoutAnime::LayoutNodeFolder* loop) { OnAptitudeItem(loop); });
  package_->GetNodeSwitch(kDetailLayout, "MSWS_Switch")->SetSwitchIndex(0, true);
  package_->GetNodeSwitch(kDetailLayout, "ChangeSwitch")->SetSwitchIndex(0, true);
  package_->GetNodeBase(kDetailLayout, "SIZE")->SetVisible(true, true);
  for (const char* hidden : {"TeamInfo", "EXP", "Enhanced_point", "PilotPanel"})
    package_->GetNodeBase(kDetailLayout, hidden)->SetVisible(false, true);
  // The looping marks of the cursor and of new entries run on their own.
  for (const char* name : {"Cursor", "NEW"}) {
    const auto* mark =
        package_->FindNodeOfClass<LayoutAnime::LayoutNodeExternal>(kListLayout, name);
    if (LayoutAnime::LayAniPackage* sub = mark != nullptr ? mark->GetPackage() : nullptr) {
      sub->SetFollowsHost(false);
      sub->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
    }
  }
  BuildScrollBar();
  RefreshDetail();
}

// The bar takes the place, width and priority of the "ScrollBar"
// rectangle, and spans the visible rows from the first row's top to the
// last row's bottom.
void CaptureList::BuildScrollBar() {
  scrollBar_.reset();
  LayoutAnime::LayoutNodeFillRect* rect = package_->GetNodeFillRect(kListLayout, "ScrollBar");
  LayoutAnime::LayoutNodeLoop* rows = package_->GetNodeLoop(kListLayout, "LoopY");
  const int visible = GetVisibleRowCount();
  if (rect == nullptr || visible < 1) return;
  const float interval = rows != nullptr ? rows->GetItemInterval().y : 0.0f;
  const float height = rect->GetSize().height;
  const float length =
      (interval - height) * static_cast<float>(visible - 1) + static_cast<float>(visible) * height;
  scrollBar_ = std::make_unique<CommonScrollBar>(rect->GetPriority() + priority_,
                                                 rect->GetPosition().x, rect->GetPosition().y,
                                                 GetRowCount(), visible, length, 12.0f, 1.0f);
  scrollBar_->dirty = true;
  rect->SetVisible(false, true);
}

void CaptureList::FillCell(LayoutAnime::LayoutNodeFolder* loop) {
  auto* columns = static_cast<LayoutAnime::LayoutNodeLoop*>(loop);
  LayoutAnime::LayoutNodeLoop* rows = package_->GetNodeLoop(kListLayout, "LoopY");
  const int column = columns->GetCurrentIndex();
  const int row = rows != nullptr ? rows->GetCurrentIndex() : 0;
  const int index = (grid_.GetTop() + row) * GetColumnCount() + column;
  const bool isCursor = column == grid_.GetColumn() && row == grid_.GetRow();
  // Each cell's texts are clipped by the cell's own stencil.
  const auto number = static_cast<uint32_t>(row * GetColumnCount() + column + 1);
  for (const char* name : kStencilNodes)
    if (LayoutAnime::LayoutNodeBase* n = package_->GetNodeBase(kListLayout, name))
      n->SetRenderParameter250(number);
  const bool isHovered = column == hoveredColumn_ && row == hoveredRow_;
  auto node = [&](const char* name) { return package_->GetNodeBase(kListLayout, name); };
  auto text = [&](const char* name, const std::string& value) {
    if (LayoutAnime::LayoutNodeText* t = package_->GetNodeText(kListLayout, name))
      t->SetTextString(value, true);
  };
  auto show = [&](const char* name, bool visible) {
    if (LayoutAnime::LayoutNodeBase* n = node(name)) n->SetVisible(visible, true);
  };
  auto choose = [&](const char* name, int child) {
    if (LayoutAnime::LayoutNodeSwitch* s = package_->GetNodeSwitch(kListLayout, name))
      s->SetSwitchIndex(child, true);
  };
  choose("SwitchName", isCursor ? 0 : 1);
  show("Cursor", isCursor && cursorShown_);
  // Cells past the source's size read as empty entries.
  const bool inside = index < source_->GetSize();
  show("NEW", inside && source_->IsNew(index));
  if (LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kListLayout, "NormalBtn"))
    button->SetButtonState(isCursor || isHovered ? 2 : 0);

  const bool exists = inside && source_->Exists(index);
  const bool part = exists && source_->IsOptionPart(index);
  choose("ChipType", part ? 1 : 0);
  show("ListLChip", exists && !part);
  show("Lv", exists && !part);
  show("ListSChip", part);
  if (exists) {
    const Database::SpecId id = source_->GetId(index);
    LayoutAnime::LayoutNodeSprite* chip =
        package_->GetNodeSprite(kListLayout, part ? "ListSChip" : "ListLChip");
    chip->SetTextureRef(
        part ? Drawing::TextureCache::GetOptionPartIcon(static_cast<uint16_t>(id.second))
             : Drawing::TextureCache::Get(Database::formatSpecId(id)),
        true);
  }
  // The texts rest in every cell but the cursor cell, whose shown text
  // runs the value marquee.
  for (size_t i = 0; i < std::size(kCellTexts); ++i) {
    LayoutAnime::LayoutNodeText* t = package_->GetNodeText(kListLayout, kCellTexts[i]);
    const bool marquee = isCursor && valueMarquee_ != nullptr && t == valueMarqueeNode_;
    t->SetPosition(marquee ? valueMarquee_->GetCurrentX() : cellTextRest_[i].x,
                   marquee ? valueMarquee_->GetCurrentY() : cellTextRest_[i].y, false);
    t->SetAlpha(marquee ? valueMarquee_->GetCurrentAlpha() : cellTextRest_[i].alpha, false);
  }
  if (!exists) {
    text("ChipLV", placeholder_);
    for (const char* name : {"ChipName_T", "ChipName_F", "ChipStatus_T", "ChipStatus_F"})
      text(name, "");
  } else {
    // A captured machine is always at level 1.
    text("ChipLV", part ? "" : "\u3000\uff11");
    const std::string name = EntryName(index);
    text("ChipName_T", name);
    text("ChipName_F", name);
    // Out of name mode a key without a value for the entry shows the name.
    const std::string value = nameMode_ ? std::string() : CellValueText(index);
    const bool showName = nameMode_ || value.empty();
    text("ChipStatus_T", value);
    text("ChipStatus_F", value);
    for (const char* n : {"ChipName_T", "ChipName_F"}) show(n, showName);
    for (const char* n : {"ChipStatus_T", "ChipStatus_F"}) show(n, !showName);
  }
  OnCellUpdated(index);
}

void CaptureList::RefreshDetail() {
  if (package_ == nullptr) return;
  const int index = GetCursorIndex();
  const bool exists = index < source_->GetSize() && source_->Exists(index);
  const bool part = exists && source_->IsOptionPart(index);
  auto text = [&](const char* name, const std::string& value) {
    package_->GetNodeText(kDetailLayout, name)->SetTextString(value, true);
  };
  auto show = [&](const char* name, bool visible) {
    package_->GetNodeBase(kDetailLayout, name)->SetVisible(visible, true);
  };
  show("OPartsDetail", part);
  show("Image", exists && !part);
  show("ChangeSwitch", !part);
  statusIcons_.clear();
  const Database::MachineSpec spec =
      exists && !part ? Database::FindMachineSpec(source_->GetId(index)) : Database::MachineSpec();
  if (exists && !part && pictures_ != nullptr)
    pictures_->AddTxd(GetStatusImagePath(0, source_->GetId(index)).c_str(), kPictureClass, false);
  if (part) {
    const Database::AbilitySpec ability =
        Database::FindAbilitySpec(static_cast<uint16_t>(source_->GetId(index).second));
    const std::string name = EntryName(index);
    text("TargetName", name);
    text("OPName", name);
    const char* description = ability ? ability.GetDescriptionText() : nullptr;
    text("OPDetail", description != nullptr ? description : placeholder_);
    package_->GetNodeSwitch(kDetailLayout, "OPSwitch")->SetSwitchIndex(0, true);
  } else if (spec) {
    text("TargetName", EntryName(index));
    // The status icons: a form change, an extra action, a transformation,
    // a carrier platform it can carry.
    for (uint8_t kind : {2, 3, 4, 16, 17, 18}) {
      if (!spec.HasConversion(kind)) continue;
      statusIcons_.push_back(1);
      break;
    }
    if ((spec.GetFlags100() & 1u) != 0) statusIcons_.push_back(2);
    if (spec.HasConversion(5)) statusIcons_.push_back(3);
    if (spec.IsSfsCapable()) statusIcons_.push_back(4);
    const std::string level = "\u3000\uff11";
    text("LevelNum", level);
    const std::string hp = Language::ToFullWidthNumber(
        spec.GetBaseHp() + spec.GetAbilityHpBonus(spec.GetBaseHp()), 1, false, false);
    const std::string en = Language::ToFullWidthNumber(
        spec.GetBaseEn() + spec.GetAbilityEnBonus(spec.GetBaseEn()), 1, false, false);
    text("ParamHP", hp);
    text("ParamHPMax", hp);
    text("ParamEN", en);
    text("ParamENMax", en);
    show("HPGauge", true);
    show("ENGauge", true);
    // A captured machine is whole: both gauges full.
    FillGauge("HPGauge", spec.GetBaseHp() + spec.GetAbilityHpBonus(spec.GetBaseHp()),
              spec.GetBaseHp() + spec.GetAbilityHpBonus(spec.GetBaseHp()));
    const int32_t enValue = spec.GetBaseEn() + spec.GetAbilityEnBonus(spec.GetBaseEn());
    FillGauge("ENGauge", enValue, enValue);
    struct Stat {
      const char *value, *folder, *sub, *subText;
      int32_t base;
      int32_t bonus;
    };
    const Stat stats[] = {
        {"ParamAtk", "AttackParam", "SubAtk", "ParamSubAtk", spec.GetBaseAttack(),
         spec.GetAbilityAttackBonus(spec.GetBaseAttack())},
        {"ParamDef", "DefenseParam", "SubDef", "ParamSubDef", spec.GetBaseDefense(),
         spec.GetAbilityDefenseBonus(spec.GetBaseDefense())},
        {"ParamMob", "MobParam", "SubMob", "ParamSubMob", spec.GetBaseMobility(),
         spec.GetAbilityMobilityBonus(spec.GetBaseMobility())},
    };
    for (const Stat& stat : stats) {
      int32_t value = stat.base + stat.bonus;
      LayoutAnime::Color4 tint{1.0f, 1.0f, 1.0f, 1.0f};
      if (stat.bonus != 0) {
        value = std::clamp(value, 10, 999);
        tint = stat.bonus > 0 ? LayoutAnime::Color4{0.392f, 0.784f, 1.0f, 1.0f}
                              : LayoutAnime::Color4{1.0f, 0.392f, 0.0f, 1.0f};
        const int32_t magnitude = stat.bonus > 0 ? stat.bonus : -stat.bonus;
        text(stat.subText,
             std::string(Database::GetMessageText(stat.bonus > 0 ? 109082 : kPlaceholderId)) +
                 Language::ToFullWidthNumber(magnitude, 3, false, false));
      }
      text(stat.value, Language::ToFullWidthNumber(value, 1, false, false));
      package_->GetNodeBase(kDetailLayout, stat.folder)->SetColor(tint, true);
      show(stat.sub, stat.bonus != 0);
    }
    text("ParamMov", Language::ToFullWidthNumber(spec.GetMove(), 1, false, false));
    package_->GetNodeBase(kDetailLayout, "MovParam")
        ->SetColor(LayoutAnime::Color4{1.0f, 1.0f, 1.0f, 1.0f}, true);
    show("SubMov", false);
    const int size = spec.GetSizeClass() > 6 ? 2 : spec.GetSizeClass();
    text("ParamSize", Database::GetListLabelText7(size));
  } else {
    // An empty place, or an id the tables do not know.
    for (const char* name : {"TargetName", "LevelNum", "ParamHP", "ParamHPMax", "ParamEN",
                             "ParamENMax", "ParamAtk", "ParamDef", "ParamMob", "ParamMov",
                             "ParamSize", "EnhancedPoint", "ParamEXP", "ParamEXPMax"})
      text(name, placeholder_);
    for (const char* name : {"HPGauge", "ENGauge", "SubAtk", "SubDef", "SubMob", "SubMov"})
      show(name, false);
    FillGauge("HPGauge", 0, 0);
    FillGauge("ENGauge", 0, 0);
    for (const char* name : kCellTexts)
      if (LayoutAnime::LayoutNodeText* t = package_->GetNodeText(kListLayout, name))
        t->SetTextString("", true);
  }
  if (LayoutAnime::LayoutNodeLoop* icons = package_->GetNodeLoop(kDetailLayout, "IconStatusLoop"))
    icons->SetLoopCount(static_cast<int>(statusIcons_.size()), true);
  std::string cellText;
  bool cellShowsName = true;
  if (exists) {
    const std::string value = nameMode_ ? std::string() : CellValueText(index);
    cellShowsName = value.empty();
    cellText = cellShowsName ? EntryName(index) : value;
  }
  RestartMarquees(cellText, cellShowsName);
}

void CaptureList::FillGauge(const char* node, int32_t value, int32_t maximum) {
  const auto* gauge =
      package_->FindNodeOfClass<LayoutAnime::LayoutNodeExternal>(kDetailLayout, node);
  if (gauge != nullptr)
    SetGauge(gauge->GetPackage(), value, maximum, dav::math::Size2{kGaugeWidth, kGaugeHeight});
}

void CaptureList::RestartMarquees(const std::string& cellText, bool cellShowsName) {
  if (LayoutAnime::LayoutNodeText* name = package_->GetNodeText(kDetailLayout, "TargetName")) {
    name->SetPositionX(0.0f, false);
    name->SetAlpha(1.0f, false);
    nameMarquee_ = std::make_unique<ScrollText>(name, kMarqueeSpeed, false);
    nameMarquee_->Setup(0.0f);
    nameMarquee_->Reset();
  }
  // The cell nodes are shared by every cell: the marquee only counts and
  // the cursor cell's fill places the text.
  const size_t shown = cellShowsName ? 0 : 2;
  valueMarqueeNode_ = package_->GetNodeText(kListLayout, kCellTexts[shown]);
  valueMarqueeNode_->SetPosition(cellTextRest_[shown].x, cellTextRest_[shown].y, false);
  valueMarqueeNode_->SetAlpha(cellTextRest_[shown].alpha, false);
  valueMarquee_ = std::make_unique<ScrollText>(valueMarqueeNode_, kMarqueeSpeed, true);
  valueMarquee_->SetupWithText(0.0f, cellText.c_str());
  valueMarquee_->Reset();
}

std::string CaptureList::PictureName(const Database::SpecId& id) {
  return GetStatusImageName(0, id);
}

void CaptureList::EmptyPictures() {
  if (package_ == nullptr) return;
  const std::pair<const char*, const char*> sprites[] = {
      {kDetailLayout, "ImageL"}, {kDetailLayout, "ImageL_Shadow"}, {kListLayout, "OPIcon"}};
  for (const auto& [layout, name] : sprites)
    if (auto* sprite = package_->FindNodeOfClass<LayoutAnime::LayoutNodeSprite>(layout, name))
      sprite->SetTexture(static_cast<dav::Texture*>(nullptr), 0.0f, false);
}

void CaptureList::OnCursorMoved() {
  EmptyPictures();
  RefreshDetail();
  RefreshPictures();
}

void CaptureList::RefreshPictures() {
  if (package_ == nullptr || fades_ == nullptr || pictures_ == nullptr) return;
  const float alpha = fades_->CalcIPO(0, 0, 0.0f, 1.0f) * fades_->CalcIPO(1, 0, 0.0f, 1.0f);
  package_->GetNodeBase(kListLayout, "Root")->SetAlpha(alpha, true);
  package_->GetNodeBase(kDetailLayout, "Root")->SetAlpha(alpha, true);
  const int index = GetCursorIndex();
  const bool exists = index < source_->GetSize() && source_->Exists(index);
  const bool part = exists && source_->IsOptionPart(index);
  const Database::SpecId id = exists ? source_->GetId(index) : Database::kNoSpecId;
  if (exists && !part) {
    const auto [texture, fade] = pictures_->GetTexture(PictureName(id).c_str());
    LayoutAnime::LayoutNodeBase* image = package_->GetNodeBase(kDetailLayout, "Image");
    image->SetVisible(texture != nullptr, true);
    if (texture != nullptr) {
      image->SetAlpha(fade, true);
      for (const char* name : {"ImageL", "ImageL_Shadow"})
        package_->GetNodeSprite(kDetailLayout, name)->SetTexture(texture, fade, true);
    }
  }
  const auto number = static_cast<uint16_t>(id.second);
  const Drawing::TextureCache::Entry icon = part && number != 0
                                                ? Drawing::TextureCache::GetOptionPartIcon(number)
                                                : Drawing::TextureCache::Entry{};
  package_->GetNodeBase(kListLayout, "Image")->SetVisible(icon.index >= 0, true);
  if (icon.index >= 0) package_->GetNodeSprite(kListLayout, "OPIcon")->SetTextureRef(icon, true);
}

void CaptureList::OnAptitudeItem(LayoutAnime::LayoutNodeFolder* folder) {
  if (package_ == nullptr) return;
  const int terrain = static_cast<LayoutAnime::LayoutNodeLoop*>(folder)->GetCurrentIndex();
  const int index = GetCursorIndex();
  int rank = 0;
  if (CursorHoldsMachine())
    if (const Database::MachineSpec spec = Database::FindMachineSpec(source_->GetId(index)))
      rank = std::clamp<int>(spec.GetAptitude(terrain), 0, 5);
  package_->GetNodeText(kDetailLayout, "AptiName")
      ->SetTextString(Database::GetListLabelText5(terrain), true);
  package_->GetNodeText(kDetailLayout, "AptiRank")
      ->SetTextString(Database::GetListLabelText6(rank), true);
  package_->GetNodeBase(kDetailLayout, "Aptitude")->SetAlpha(rank != 0 ? 1.0f : 0.5f, true);
}

void CaptureList::OnStatusIconItem(LayoutAnime::LayoutNodeFolder* folder) {
  auto* loop = static_cast<LayoutAnime::LayoutNodeLoop*>(folder);
  const int item = loop->GetCurrentIndex();
  if (package_ == nullptr || item < 0 || item >= static_cast<int>(statusIcons_.size())) return;
  package_->GetNodeSwitch(kDetailLayout, "SWIcon")
      ->SetSwitchIndex(statusIcons_[static_cast<size_t>(item)], true);
}

void CaptureList::ShowDialog(const char* text) {
  dialog_ =
      std::make_unique<CommonDialog>(priority_ + 500, text, 1, 0x80, CommonDialog::DefaultPosition,
                                     CommonDialog::DefaultPosition, true, true);
  state_ = kDialog;
}

int32_t CaptureList::GetInformationId() const {
  if (detail_ != nullptr || dialog_ != nullptr) return -1;
  if (menu_ != nullptr) return menu_->GetTextId(-1);
  return 304770;
}

LayoutAnime::LayAniObject* CaptureList::FindListLayout() const {
  return package_ != nullptr ? package_->FindLayout(kListLayout) : nullptr;
}

void CaptureList::SetDeleteFlag(bool shown) {
  deleteShown_ = shown;
  if (package_ != nullptr)
    package_->GetNodeBase(kListLayout, "delete_container")->SetVisible(shown, true);
}

void CaptureList::UpdateCountHeader() {
  if (package_ == nullptr) return;
  const int count = GetEntryCount();
  const std::string digits = Language::ToFullWidthNumber(count, 3, false, false);
  const bool over = count > GetCapacity();
  const std::pair<const char*, bool> texts[] = {{"PossessionNum", !over},
                                                {"PossessionNumRed", over}};
  for (const auto& [name, visible] : texts) {
    if (LayoutAnime::LayoutNodeText* text = package_->GetNodeText(kListLayout, name)) {
      text->SetTextString(digits, true);
      text->SetVisible(visible, true);
    }
  }
}

void CaptureList::UpdateInformation() {
  if (information_ == nullptr) return;
  if (dialog_ != nullptr || detail_ != nullptr) {
    information_->SetMessageId(0);
  } else if (menu_ != nullptr) {
    const int32_t id = menu_->GetTextId(-1);
    if (id < 0) {
      information_->SetMessageId(0);
    } else if (id > 299999) {
      information_->SetMessageId(id - 300000);
    }
  } else {
    information_->SetMessageId(kInformationId);
  }
}

void CaptureList::SetButtonsEnabled(bool enabled) {
  buttonsEnabled_ = enabled;
  if (package_ == nullptr) return;
  for (const char* name : {"Button", "NormalBtn", "SortButton"})
    if (LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kListLayout, name))
      button->SetHitTestEnabled(enabled);
  if (LayoutAnime::LayoutNodeButton* toggle =
          SortTabNode<LayoutAnime::LayoutNodeButton>("Button", "SortTabButton"))
    toggle->SetHitTestEnabled(enabled);
}

void CaptureList::SetNameMode(bool names) {
  if (names != nameMode_ && package_ != nullptr)
    if (LayoutAnime::LayAniPackage* tab = package_->FindSubPackage("sort_tab"))
      if (LayoutAnime::LayAniPackage* mark = tab->FindSubPackage("switch_mark"))
        mark->SetAnime(1, nullptr, 0.0f, true, false, 1.0f, false);
  nameMode_ = names;
  if (package_ != nullptr) {
    if (LayoutAnime::LayoutNodeBase* sort = package_->GetNodeBase(kListLayout, "Text_sort"))
      sort->SetVisible(!names, true);
    if (LayoutAnime::LayoutNodeBase* name = package_->GetNodeBase(kListLayout, "Text_name"))
      name->SetVisible(names, true);
  }
  RefreshDetail();
}

void CaptureList::ResetHighlights() { hoveredColumn_ = hoveredRow_ = -1; }

bool CaptureList::HandleInput(const Input::ButtonState* buttons, const Input::MouseState* mouse) {
  if (OnPadInput(buttons)) return true;
  if (mouse != nullptr && (mouse->triggered & kSecondPointer) != 0) {
    Cancel();
    return true;
  }
  return false;
}

bool CaptureList::OnPadInput(const Input::ButtonState* buttons) {
  if (buttons == nullptr) return false;
  if (buttons->IsTriggered(kConfirm)) {
    ResetHighlights();
    Decide();
    return true;
  }
  if (buttons->IsTriggered(kCancel)) {
    Cancel();
    return true;
  }
  if (buttons->IsTriggered(kSort)) {
    ResetHighlights();
    PlaySound("sa00110.hqa");
    OpenSortTab();
    if (package_ != nullptr)
      if (LayoutAnime::LayoutNodeButton* sort = package_->GetNodeButton(kListLayout, "SortButton"))
        sort->SetButtonState(0);
    return true;
  }
  if (buttons->IsTriggered(kNameToggle)) {
    SetNameMode(!nameMode_);
    PlaySound("sa00010.hqa");
    return true;
  }
  if (buttons->IsTriggered(kDetails)) {
    ResetHighlights();
    if (OpenDetails()) SetButtonsEnabled(false);
    return true;
  }
  const bool moved = grid_.Move(
      *buttons, [this](int index) { return source_->Exists(index); }, GetCapacity());
  if (moved) OnCursorMoved();
  return moved;
}

void CaptureList::OnListButton(uint32_t mask) {
  if (mask != 1 || hoveredColumn_ < 0 || hoveredRow_ < 0) return;
  if (hoveredColumn_ == grid_.GetColumn() && hoveredRow_ == grid_.GetRow()) {
    Decide();
    RefreshDetail();
    return;
  }
  grid_.Select(hoveredColumn_, hoveredRow_);
  OnCursorMoved();
  PlaySound("sa00010.hqa");
}

void CaptureList::Decide() {
  if (!OpenCommandMenu()) return;
  cursorShown_ = false;
  SetButtonsEnabled(false);
  PlaySound("sa00100.hqa");
  state_ = kCommandMenu;
}

bool CaptureList::OpenCommandMenu() {
  const int index = GetCursorIndex();
  if (index >= source_->GetSize() || !source_->Exists(index)) return false;
  menu_ = std::make_unique<CommandMenu>(0.0f, 0.0f, priority_ + 500);
  menu_->Close();
  menu_->AddCommand(kReleaseCommand, false, 0, kReleaseTextId);
  if (!source_->IsOptionPart(index)) menu_->AddCommand(kDetailsCommand, false, 0, kDetailsTextId);
  if (package_ != nullptr) {
    LayoutAnime::LayoutNodeBase* base = package_->GetNodeBase(kListLayout, "MS_MA_LIST");
    LayoutAnime::LayoutNodeBase* list = package_->GetNodeBase(kListLayout, "List");
    LayoutAnime::LayoutNodeLoop* columns = package_->GetNodeLoop(kListLayout, "LoopX");
    LayoutAnime::LayoutNodeLoop* rows = package_->GetNodeLoop(kListLayout, "LoopY");
    float x = 0.0f;
    float y = 0.0f;
    if (base != nullptr && list != nullptr) {
      x = base->GetPosition().x + list->GetPosition().x;
      y = base->GetPosition().y + list->GetPosition().y;
    }
    const float columnStep = columns != nullptr ? columns->GetItemInterval().x : 0.0f;
    const float rowStep = rows != nullptr ? rows->GetItemInterval().y : 0.0f;
    const CaptureGrid::Place place =
        grid_.MenuPlace(x, y, columnStep, rowStep, menu_->GetWidth(), menu_->GetHeight());
    menu_->SetPosition(place.x, place.y);
  }
  UpdateInformation();
  return true;
}

void CaptureList::RunCommandMenu(const TaskUpdateParam* param) {
  const Input::ButtonState* buttons = param != nullptr ? param->buttons : nullptr;
  const Input::MouseState* mouse = param != nullptr ? param->mouse : nullptr;
  if (menu_->decided || (buttons != nullptr && buttons->IsTriggered(kConfirm))) {
    state_ = kFadingIn;
    OnCommandDecided();
    PlaySound("sa00010.hqa");
  } else if (menu_->closeRequested || (buttons != nullptr && buttons->IsTriggered(kCancel)) ||
             (mouse != nullptr && (mouse->triggered & kSecondPointer) != 0)) {
    PlaySound("sa00050.hqa");
    state_ = kFadingIn;
  } else {
    return;
  }
  menu_.reset();
}

bool CaptureList::CursorHoldsMachine() const {
  const int index = GetCursorIndex();
  return index < source_->GetSize() && source_->Exists(index) && !source_->IsOptionPart(index);
}

bool CaptureList::OpenDetails() {
  if (!CursorHoldsMachine() || fades_ == nullptr) return false;
  ResetHighlights();
  step_ = [this](const TaskUpdateParam*) { DetailsStep(); };
  stepState_ = 0;
  state_ = kStep;
  fades_->StartIPO(1, 0.0f, true);
  return true;
}

void CaptureList::DetailsStep() {
  switch (stepState_) {
    case 0: {
      if (!fades_->IsEnd(1)) return;
      const Database::MachineSpec spec =
          Database::FindMachineSpec(source_->GetId(GetCursorIndex()));
      Military::Machine* machine = spec ? Military::PrepareScratchMachine(spec, 0) : nullptr;
      if (machine == nullptr) {
        // Not in the spec table: nothing to show.
        fades_->StartIPO(1, 0.0f, false);
        state_ = kFadingIn;
        step_ = nullptr;
        return;
      }
      detail_ = std::make_unique<StatusBase>();
      detail_->Open(machine, nullptr, nullptr, priority_ + 50, false, StatusBaseMode::kList);
      stepState_ = 10;
      return;
    }
    case 10:
      if (detail_ != nullptr) return;
      fades_->StartIPO(1, 0.0f, false);
      stepState_ = 20;
      return;
    default:
      if (!fades_->IsEnd(1)) return;
      state_ = kFadingIn;
      step_ = nullptr;
      return;
  }
}

void CaptureList::OnCommandDecided() {
  if (menu_ == nullptr) return;
  if (menu_->GetCommand(-1) == kDetailsCommand) {
    OpenDetails();
    return;
  }
  if (menu_->GetCommand(-1) != kReleaseCommand) return;
  const int index = GetCursorIndex();
  confirmAction_ = [this, index] {
    state_ = kFadingIn;
    if (source_->Exists(index)) {
      source_->Remove(index);
      RefreshDetail();
    }
  };
  ShowConfirmDialog(kReleaseQuestion);
}

void CaptureList::ShowConfirmDialog(const char* text) {
  dialog_ = std::make_unique<CommonDialog>(priority_ + 500, text, 1, 0x80, 2, 0x100,
                                           CommonDialog::DefaultPosition,
                                           CommonDialog::DefaultPosition, true, true);
  state_ = kDialog;
}

void CaptureList::Cancel() {
  state_ = kClosing;
  SetButtonsEnabled(false);
  if (fades_ != nullptr) fades_->StartIPO(0, 0.0f, true);
  PlaySound("sa00040.hqa");
}

void CaptureList::Close() {
  state_ = kClosing;
  SetButtonsEnabled(false);
  if (fades_ != nullptr) fades_->StartIPO(0, 0.0f, true);
}

bool CaptureList::Update(const TaskUpdateParam* param) {
  const float dt = param != nullptr ? param->deltaTime : 0.0f;
  if (fades_ != nullptr) fades_->Update(dt);
  switch (state_) {
    case kSetup:
      Setup();
      if (package_ == nullptr) return false;
      UpdateInformation();
      RefreshSortTab();
      state_ = kFadingIn;
      [[fallthrough]];
    case kFadingIn:
      if (fades_->IsEnd(0)) {
        UpdateInformation();
        cursorShown_ = true;
        SetButtonsEnabled(true);
        state_ = kInput;
      }
      break;
    case kInput:
      if (closeRequest_) {
        Close();
      } else {
        HandleInput(param != nullptr ? param->buttons : nullptr,
                    param != nullptr ? param->mouse : nullptr);
      }
      break;
    case kCommandMenu:
      UpdateInformation();
      if (menu_ != nullptr) {
        RunCommandMenu(param);
      } else {
        state_ = kFadingIn;
      }
      break;
    case kDialog:
      if (dialog_ == nullptr) state_ = kFadingIn;
      break;
    case kStep:
      if (step_) {
        // The step may clear itself.
        const std::function<void(const TaskUpdateParam*)> step = step_;
        step(param);
      } else {
        state_ = kFadingIn;
      }
      break;
    case kClosing:
      if (fades_->IsEnd(0)) state_ = kFinished;
      break;
    case kFinished:
    default:
      return false;
  }
  if (package_ == nullptr || fades_ == nullptr || pictures_ == nullptr) return false;

  if (menu_ != nullptr) menu_->Update(dt, param != nullptr ? param->buttons : nullptr);
  if (detail_ != nullptr) {
    const Input::ButtonState noButtons{};
    const Input::MouseState noMouse{};
    detail_->Update(param != nullptr && param->buttons != nullptr ? *param->buttons : noButtons,
                    param != nullptr && param->mouse != nullptr ? *param->mouse : noMouse, dt);
    if (detail_->GetState() == StatusBase::kEnded) detail_.reset();
  }
  if (dialog_ != nullptr && param != nullptr) {
    const int8_t answer = dialog_->Update(*param);
    if (answer != 0) {
      dialog_.reset();
      std::function<void()> action = std::move(confirmAction_);
      confirmAction_ = nullptr;
      if (answer == 1 && action) action();
      if (LayoutAnime::LayoutNodeBase* node = package_->GetNodeBase(kListLayout, "Dialog"))
        node->SetVisible(false, true);
      state_ = kFadingIn;
    }
  }
  const float alpha = fades_->CalcIPO(0, 0, 0.0f, 1.0f) * fades_->CalcIPO(1, 0, 0.0f, 1.0f);
  if (scrollBar_ != nullptr) {
    scrollBar_->alpha = alpha;
    scrollBar_->Update(grid_.GetTop(), dt);
    if (buttonsEnabled_) {
      // The bar's pointer scrolling moves the window; the cursor keeps its
      // entry while that stays in the window.
      const int top = scrollBar_->CheckInput().resultTop;
      if (top != grid_.GetTop()) {
        grid_.SetTop(top);
        OnCursorMoved();
      }
    }
  }
  RefreshPictures();
  if (nameMarquee_ != nullptr) nameMarquee_->Update(dt);
  if (valueMarquee_ != nullptr) valueMarquee_->Update(dt);
  UpdateCountHeader();
  pictures_->Update(dt);
  return true;
}

void CaptureList::Draw() {
  if (package_ != nullptr) package_->Draw();
  if (scrollBar_ != nullptr) scrollBar_->Draw();
  if (menu_ != nullptr) menu_->Draw();
  if (dialog_ != nullptr) dialog_->Draw();
  if (detail_ != nullptr) detail_->Draw();
  if (sortTab_ != nullptr) sortTab_->Draw();
}

void CaptureList::OpenSortTab() {
  step_ = [this](const TaskUpdateParam* param) { SortStep(param); };
  cursorShown_ = false;
  SetButtonsEnabled(false);
  stepState_ = 0;
  state_ = kStep;
  const std::vector<BriefingRoom::BriefingSortTab::Entry> keys = {{101000, 301262, 1},
                                                                  {kTotalKey, 302111, 1},
                                                                  {kDefaultKey, 302281, 1},
                                                                  {kValueKey, 301272, 1},
                                                                  {101040, 301883, 1}};
  InformationMessage* information = information_;
  sortTab_ = std::make_unique<BriefingRoom::BriefingSortTab>(
      keys, sortKeys_, 1, priority_ + 60,
      [this](const int32_t* chosen, int32_t count) { OnSortDecided(chosen, count); },
      [information](int32_t id) {
        if (information != nullptr) information->SetMessageId(id);
      });
}

void CaptureList::SortStep(const TaskUpdateParam* param) {
  if (stepState_ == 0) {
    if (sortTab_ != nullptr && param != nullptr) sortTab_->Update(*param);
    if (sortTab_ == nullptr || sortTab_->IsFinished()) stepState_ = 10;
    return;
  }
  sortTab_.reset();
  state_ = kFadingIn;
  step_ = nullptr;
}

void CaptureList::OnSortDecided(const int32_t* keys, int32_t count) {
  cursorShown_ = true;
  SetButtonsEnabled(true);
  if (keys == nullptr || keys[0] == 0) return;
  int32_t* shared = Briefing::BBCaptureList::SortSettings();
  for (int32_t i = 0; i < std::min(count, 3); ++i) sortKeys_[i] = shared[i] = keys[i];
  std::vector<uint32_t> order;
  if (sortKeys_[0] > 0) {
    order.push_back(static_cast<uint32_t>(sortKeys_[0]));
  } else {
    order.push_back(static_cast<uint32_t>(sortKeys_[1]));
    order.push_back(static_cast<uint32_t>(sortKeys_[2]));
  }
  RefreshSortTab();
  source_->Sort(order, true);
  // Another entry may now be under the cursor.
  EmptyPictures();
  RefreshDetail();
}

void CaptureList::RefreshSortTab() {
  if (package_ != nullptr) {
    const int32_t first = sortKeys_[0] > 0 ? sortKeys_[0] : (sortKeys_[1] > 0 ? sortKeys_[1] : 0);
    if (auto* name = SortTabNode<LayoutAnime::LayoutNodeText>("Text_1", "Text_1"))
      name->SetTextString(first != 0 ? Database::GetMessageText(first) : "", true);
    if (auto* box = SortTabNode<LayoutAnime::LayoutNodeSwitch>("Switch_box", "Switch_box"))
      box->SetSwitchIndex(sortKeys_[0] <= 0 ? 1 : 0, true);
  }
  SetNameMode(nameMode_);
}

}  // namespace CommonLayout
