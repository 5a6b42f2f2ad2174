#include "common/source/module/gallery/gallerydesign.h"

#include <algorithm>
#include <cstdlib>

#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace Gallery {
namespace {

constexpr int32_t kFadeGroup = 0;
constexpr int32_t kSlideGroup = 1;
constexpr float kFadeSeconds = 0.2f;
constexpr float kSlideSeconds = 0.1f;
constexpr float kMarqueeSpeed = 100.0f;
constexpr int32_t kStatMax = 999;
constexpr const char* kPictureFolder = "data/images/unit_orga/m/";
using LayoutAnime::kWhite;
const LayoutAnime::Color4 kBlack{0.0f, 0.0f, 0.0f, 1.0f};
const LayoutAnime::Color4 kPlusColor{0.392f, 0.784f, 1.0f, 1.0f};
const LayoutAnime::Color4 kMinusColor{1.0f, 0.392f, 0.0f, 1.0f};
constexpr std::array<int32_t, GalleryDesign::kRows> kRowOffsets = {-2, -1, 0, 1, 2, 3};

bool IsRegistered(const Database::SpecId& id) {
  return Briefing::ProfileListUnits::Get().Contains(id);
}

}  // namespace

GalleryDesign::GalleryDesign(const Database::MachineSpec& unit) : unit_(unit) {
  rowAlphas_.fill(-1.0f);
}

GalleryDesign::~GalleryDesign() = default;

LayoutAnime::LayoutNodeBase* GalleryDesign::Node(const char* name) const {
  return package_ != nullptr ? package_->GetNodeBase(kLayoutName, name) : nullptr;
}

void GalleryDesign::SetText(const char* node, const std::string& text) {
  if (package_ == nullptr) return;
  if (LayoutAnime::LayoutNodeText* label = package_->GetNodeText(kLayoutName, node))
    label->SetTextString(text, true);
}

void GalleryDesign::Start() {
  GalleryTaskHandler::Start();
  fade_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  fade_->CreateGroup(kFadeGroup, 0.0f);
  fade_->AddInterpolation(kFadeGroup, BriefingTask::kCurveSmoothStep, 0.0f, kFadeSeconds, false);
  fade_->StartIPO(kFadeGroup, 0.0f, false);
  fade_->CreateGroup(kSlideGroup, 0.0f);
  fade_->AddInterpolation(kSlideGroup, BriefingTask::kCurveSmoothStep, 0.0f, kSlideSeconds, false);
  fade_->StartIPO(kSlideGroup, 1.0f, false);
  if (package_ == nullptr || !unit_ || package_->GetNodeBase(kLayoutName, "Root") == nullptr) {
    SetTaskEmergency(kSelf, -1);
    return;
  }
  hiddenName_ = Text(Database::GetMessageText(kHiddenName));
  for (size_t i = 0; i < terrains_.size(); ++i)
    terrains_[i] = Text(Database::GetListLabelText5(static_cast<int>(i)));
  for (size_t i = 0; i < ranks_.size(); ++i)
    ranks_[i] = Text(Database::GetListLabelText6(static_cast<int>(i)));
  for (size_t i = 0; i < sizes_.size(); ++i)
    sizes_[i] = Text(Database::GetListLabelText7(static_cast<int>(i)));
  Setup();
  BuildRecipes();
  Refresh();
  ShowInformation(kInformation);
}

void GalleryDesign::Setup() {
  package_->SetVisible(true, kLayoutName);
  package_->SetAnime(0, kLayoutName, 0.0f, true, true, 1.0f, false);
  BindButton(kLayoutName, "return", [this](LayoutAnime::LayoutNodeButton* button, unsigned int m) {
    if (state_ == kStateBrowse) OnReturn(button, m);
  });
  if (returnButton_ != nullptr) returnButton_->SetVisible(true, true);
  if (LayoutAnime::LayoutNodeBase* root = Node("Root")) root->SetPriority(kPriority, true);
  if (auto* sources = package_->GetNodeSwitch(kLayoutName, "SrcSwitch"))
    sources->SetSwitchIndex(1, true);
  if (LayoutAnime::LayoutNodeLoop* loop = package_->GetNodeLoop(kLayoutName, "AptiLoop")) {
    loop->SetLoopCount(static_cast<int>(terrains_.size()), true);
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { DrawAptitude(loop->GetCurrentIndex()); });
  }
  if (LayoutAnime::LayoutNodeLoop* loop = package_->GetNodeLoop(kLayoutName, "DesignLoop"))
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { DrawRow(loop->GetCurrentIndex()); });
  if (LayoutAnime::LayoutNodeBase* isNew = Node("IsNew")) isNew->SetVisible(false, true);
  for (const char* name : {"BtnUp", "BtnDown"})
    if (LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kLayoutName, name))
      button->SetHoldCallback(
          [this](LayoutAnime::LayoutNodeButton* b, unsigned int mask) { OnArrowHold(b, mask); });
  SetInputEnabled(false);
}

void GalleryDesign::SetInputEnabled(bool on) {
  if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(on);
  for (const char* name : {"BtnUp", "BtnDown"})
    if (LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kLayoutName, name))
      button->SetHitTestEnabled(on);
}

void GalleryDesign::BuildRecipes() {
  recipes_.clear();
  const Database::MachineSpec product = Database::FindMachineSpec(unit_.GetProductId());
  if (product) {
    const Database::SpecId own = product.GetId();
    for (int32_t i = 0; i < Database::MachineDesignList::GetCount(); ++i) {
      const Database::MachineDesign record = Database::MachineDesignList::Get(i);
      if (!record || (record.GetFirst() != own && record.GetSecond() != own)) continue;
      GalleryDesignRecipe recipe;
      recipe.sourceA =
          record.GetFirst() == own ? unit_ : Database::FindMachineSpec(record.GetFirst());
      recipe.sourceB =
          record.GetSecond() == own ? unit_ : Database::FindMachineSpec(record.GetSecond());
      recipe.result = Database::FindMachineSpec(record.GetDesignedId());
      // A recipe the master data cannot show whole is left out.
      if (!recipe.sourceA || !recipe.sourceB || !recipe.result) continue;
      recipe.index = static_cast<int32_t>(recipes_.size());
      recipe.sourceARegistered = IsRegistered(recipe.sourceA.GetId());
      recipe.sourceBRegistered = IsRegistered(recipe.sourceB.GetId());
      recipe.resultRegistered = IsRegistered(record.GetDesignedId());
      recipes_.push_back(recipe);
    }
  }
  rowOffsets_ = kRowOffsets;
  cursor_ = recipes_.size() == 2 || recipes_.size() == 3 ? 1 : 0;
  if (LayoutAnime::LayoutNodeLoop* loop = package_->GetNodeLoop(kLayoutName, "DesignLoop"))
    loop->SetLoopCount(kRows, true);
}

const GalleryDesignRecipe* GalleryDesign::CursorRecipe() const {
  return cursor_ >= 0 && cursor_ < static_cast<int32_t>(recipes_.size())
             ? &recipes_[static_cast<size_t>(cursor_)]
             : nullptr;
}

std::string GalleryDesign::NameOf(const Database::MachineSpec& spec, bool registered) const {
  return registered ? Text(spec.GetName()) : hiddenName_;
}

bool GalleryDesign::IsSlideEnded() const { return fade_ != nullptr && fade_->IsEnd(kSlideGroup); }

void GalleryDesign::DrawRow(int row) {
  if (row < 0 || row >= kRows) return;
  LayoutAnime::LayoutNodeBase* folder = Node("SRCFolder");
  const int32_t index = rowOffsets_[static_cast<size_t>(row)] + cursor_;
  if (index < 0 || index >= static_cast<int32_t>(recipes_.size())) {
    rowAlphas_[static_cast<size_t>(row)] = -1.0f;
    if (folder != nullptr) folder->SetVisible(false, true);
    return;
  }
  // The rows fade as the wheel turns: the one leaving goes out, the one
  // arriving comes in, the far rows stay half shown.
  const float t = fade_->CalcIPO(kSlideGroup, 0, 0.0f, 1.0f);
  float alpha = 1.0f;
  switch (row) {
    case 0:
      alpha = step_ < 0 ? 0.0f : 1.0f - t;
      break;
    case 1:
      alpha = step_ < 0 ? t : 1.0f;
      break;
    case 3:
      alpha = step_ > 0 ? 0.5f * t + 0.5f : 1.0f;
      break;
    case 4:
      alpha = step_ < 0 ? 0.5f * (1.0f - t) + 0.5f : 0.5f * t;
      break;
    case 5:
      alpha = step_ < 0 ? 0.5f * (1.0f - t) : 0.5f * t;
      break;
    default:
      break;
  }
  rowAlphas_[static_cast<size_t>(row)] = alpha;
  if (folder != nullptr) {
    folder->SetVisible(true, true);
    folder->SetAlpha(alpha, true);
  }
  const GalleryDesignRecipe& recipe = recipes_[static_cast<size_t>(index)];
  SetText("L_SrcA_Name_1", NameOf(recipe.sourceA, recipe.sourceARegistered));
  SetText("L_SrcB_Name_1", NameOf(recipe.sourceB, recipe.sourceBRegistered));
  const bool onCursor = index == cursor_;
  for (const char* name : {"UnitAName", "UnitBName"})
    if (auto* names = package_->GetNodeSwitch(kLayoutName, name))
      names->SetSwitchIndex(onCursor ? 0 : 1, true);
  if (LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kLayoutName, "SrcBtns"))
    button->SetButtonState(onCursor && IsSlideEnded() ? 2 : 0);
  const struct {
    const char* node;
    const Database::MachineSpec& spec;
    bool registered;
  } chips[] = {{"L_SrcA_Chip", recipe.sourceA, recipe.sourceARegistered},
               {"L_SrcB_Chip", recipe.sourceB, recipe.sourceBRegistered}};
  for (const auto& chip : chips) {
    if (LayoutAnime::LayoutNodeSprite* sprite = package_->GetNodeSprite(kLayoutName, chip.node)) {
      sprite->SetTextureRef(Drawing::TextureCache::Get(Database::formatSpecId(chip.spec.GetId())),
                            false);
      sprite->SetVertexColor(0, chip.registered ? kWhite : kBlack, false);
    }
  }
}

void GalleryDesign::DrawAptitude(int terrain) {
  const GalleryDesignRecipe* recipe = CursorRecipe();
  if (recipe == nullptr || terrain < 0 || terrain >= static_cast<int>(terrains_.size())) return;
  const int rank = recipe->result.GetAptitude(terrain);
  SetText("AptiName", terrains_[static_cast<size_t>(terrain)]);
  SetText("AptiRank", ranks_[static_cast<size_t>(std::min<int>(rank, ranks_.size() - 1))]);
  if (LayoutAnime::LayoutNodeBase* row = Node("Aptitude"))
    row->SetAlpha(rank != 0 ? 1.0f : 0.5f, true);
}

void GalleryDesign::ShowStat(const char* value, const char* text, const char* sub,
                             const char* upDown, const char* subText, int32_t base, int32_t bonus) {
  const int32_t total = bonus != 0 ? std::min(base + bonus, kStatMax) : base;
  if (LayoutAnime::LayoutNodeBase* row = Node(text))
    row->SetColor(bonus > 0 ? kPlusColor : bonus < 0 ? kMinusColor : kWhite, true);
  if (LayoutAnime::LayoutNodeBase* folder = Node(sub)) folder->SetVisible(bonus != 0, true);
  if (auto* arrow = package_->GetNodeSwitch(kLayoutName, upDown))
    arrow->SetSwitchIndex(bonus > 0 ? 1 : bonus < 0 ? 2 : 0, true);
  if (bonus > 0)
    SetText(subText,
            Text(Database::GetMessageText(kPlusText)) + Language::ToFullWidthNumber(bonus));
  else if (bonus < 0)
    SetText(subText, Text(Database::GetMessageText(kMinusText)));
  SetText(value, Language::ToFullWidthNumber(total));
}

void GalleryDesign::Refresh() {
  const bool arrows = recipes_.size() > 1;
  for (const char* name : {"UpArrow", "DownArrow"})
    if (LayoutAnime::LayoutNodeBase* arrow = Node(name)) arrow->SetVisible(arrows, true);
  const GalleryDesignRecipe* recipe = CursorRecipe();
  if (recipe == nullptr) return;
  const struct {
    const char* node;
    std::unique_ptr<CommonLayout::ScrollText>* marquee;
    std::string text;
  } names[] = {
      {"L_SrcA_Name", &nameA_, NameOf(recipe->sourceA, recipe->sourceARegistered)},
      {"L_SrcB_Name", &nameB_, NameOf(recipe->sourceB, recipe->sourceBRegistered)},
      {"DstName", &resultName_, NameOf(recipe->result, recipe->resultRegistered)},
  };
  for (const auto& name : names) {
    LayoutAnime::LayoutNodeText* node = package_->GetNodeText(kLayoutName, name.node);
    if (node == nullptr) continue;
    if (*name.marquee != nullptr) (*name.marquee)->Reset();
    node->SetPosition(0.0f, 0.0f, true);
    node->SetAlpha(1.0f, true);
    node->SetTextString(name.text, true);
    *name.marquee = std::make_unique<CommonLayout::ScrollText>(node, kMarqueeSpeed, false);
  }
  const Database::MachineSpec& result = recipe->result;
  if (LayoutAnime::LayoutNodeBase* icon = Node("IconProduct"))
    icon->SetAlpha(
        Briefing::ProductListUnits::Get().ContainsMachine(result.GetProductId()) ? 1.0f : kDimmed,
        true);
  if (LayoutAnime::LayoutNodeBase* icon = Node("IconProfile"))
    icon->SetAlpha(recipe->resultRegistered ? 1.0f : kDimmed, true);
  SetText("DstLVNum", Language::ToFullWidthNumber(1, 2, false));
  SetText("ParamHP", Language::ToFullWidthNumber(static_cast<int64_t>(result.GetBaseHp()) +
                                                 result.GetAbilityHpBonus(result.GetBaseHp())));
  SetText("ParamEN", Language::ToFullWidthNumber(static_cast<int64_t>(result.GetBaseEn()) +
                                                 result.GetAbilityEnBonus(result.GetBaseEn())));
  ShowStat("ParamAtk", "AttackParam", "SubAtk", "AtkUpDown", "ParamSubAtk", result.GetBaseAttack(),
           result.GetAbilityAttackBonus(result.GetBaseAttack()));
  ShowStat("ParamDef", "DefenseParam", "SubDef", "DefUpDown", "ParamSubDef",
           result.GetBaseDefense(), result.GetAbilityDefenseBonus(result.GetBaseDefense()));
  ShowStat("ParamMob", "MobParam", "SubMob", "MobUpDown", "ParamSubMob", result.GetBaseMobility(),
           result.GetAbilityMobilityBonus(result.GetBaseMobility()));
  ShowStat("ParamMov", "MovParam", "SubMov", "MovUpDown", "ParamSubMov", result.GetMove(), 0);
  const int size = result.GetSizeClass();
  SetText("DstSize", sizes_[static_cast<size_t>(size >= 0 && size < 7 ? size : 2)]);
}

void GalleryDesign::UpdateFrame(float dt) {
  if (LayoutAnime::LayoutNodeBase* root = Node("Root"))
    root->SetAlpha(fade_->CalcIPO(kFadeGroup, 0, 0.0f, 1.0f), true);
  for (auto* marquee : {&nameA_, &nameB_, &resultName_})
    if (*marquee != nullptr) (*marquee)->Update(dt);
  if (LayoutAnime::LayoutNodeBase* wheel = Node("SRCFolder"))
    wheel->SetPositionY(
        static_cast<float>(step_) * kRowPitch * fade_->CalcIPO(kSlideGroup, 0, 1.0f, 0.0f), true);
  const GalleryDesignRecipe* recipe = CursorRecipe();
  LayoutAnime::LayoutNodeSprite* picture = package_->GetNodeSprite(kLayoutName, "DstImage");
  LayoutAnime::LayoutTexture* textures = Task() != nullptr ? Task()->GetLayoutTexture() : nullptr;
  if (recipe == nullptr || picture == nullptr || textures == nullptr) return;
  const std::string name = Database::formatSpecId(recipe->result.GetId()) + "_m";
  if (!textures->HasTexture(name.c_str())) {
    const std::string dictionary = kPictureFolder + name + ".txd";
    if (textures->IsReady() && !textures->HasDictionary(name))
      textures->AddTxd(dictionary.c_str(), 2, true);
    picture->SetVisible(false, true);
    return;
  }
  picture->SetTexture(textures->FindTextureRef(name.c_str(), nullptr), 1.0f, false);
  picture->SetVertexColor(0, recipe->resultRegistered ? kWhite : kBlack, true);
  picture->SetVisible(true, true);
}

void GalleryDesign::Move(int32_t step, bool instant) {
  const int32_t count = static_cast<int32_t>(recipes_.size());
  if (count == 0 || step == 0) return;
  const int32_t before = cursor_;
  cursor_ = ((cursor_ + step) % count + count) % count;
  step_ = step;
  if (cursor_ == before) return;
  PlaySe("sa00140.hqa");
  Refresh();
  // A wrap over the ends of a longer list, or either move of a two-recipe
  // wheel that turns it the other way, lands without sliding.
  const bool jump = std::abs(cursor_ - before) > 1 ||
                    (count == 2 && ((before == 0 && step < 0) || (before == 1 && step > 0)));
  fade_->StartIPO(kSlideGroup, instant || jump ? 1.0f : 0.0f, false);
}

void GalleryDesign::OnPadInput(const BriefingTask::BriefingTaskParam& param) {
  if (!IsSlideEnded()) return;
  const Input::ButtonState& buttons = param.buttons;
  const bool fast = (buttons.held & Input::kAccelerate) != 0;
  const uint32_t mask = fast ? buttons.held : buttons.repeat;
  const bool up = (mask & Input::kUp) != 0;
  const bool down = (mask & Input::kDown) != 0;
  const int32_t count = static_cast<int32_t>(recipes_.size());
  if (up != down && count > 1) {
    const int32_t step = up ? -1 : 1;
    // Past an end the wheel wraps only on a fresh press.
    const bool atEnd = up ? cursor_ == 0 : cursor_ == count - 1;
    const bool fresh = (buttons.triggered & (up ? Input::kUp : Input::kDown)) != 0;
    if (!atEnd || fresh) {
      Move(step, fast);
      return;
    }
  }
  if ((buttons.triggered & Input::kCancel) != 0 ||
      (param.mouse.triggered & Input::kSecondPointer) != 0)
    OnReturn(returnButton_, Input::kSecondPointer);
}

void GalleryDesign::OnArrowHold(LayoutAnime::LayoutNodeButton* button, uint32_t mask) {
  if (state_ != kStateBrowse || !IsSlideEnded() || (mask & Input::kFirstPointer) == 0 ||
      button == nullptr)
    return;
  Move(button->GetButtonNumber() == 1 ? -1 : 1, false);
}

void GalleryDesign::OnReturn(LayoutAnime::LayoutNodeButton*, uint32_t) {
  fade_->StartIPO(kFadeGroup, 0.0f, true);
  state_ = kStateEnd;
  PlaySe("sa00040.hqa");
  SetInputEnabled(false);
}

void GalleryDesign::Update(BriefingTask::BriefingTaskParam* param) {
  if (fade_ == nullptr || package_ == nullptr || IsEnded()) return;
  const float dt = param != nullptr ? param->deltaTime : 0.0f;
  fade_->Update(dt);
  switch (state_) {
    case kStateOpening:
      if (fade_->IsEnd(kFadeGroup)) state_ = kStateReady;
      break;
    case kStateReady:
      SetInputEnabled(true);
      state_ = kStateBrowse;
      break;
    case kStateBrowse:
      if (param != nullptr) OnPadInput(*param);
      break;
    case kStateEnd:
      if (fade_->IsEnd(kFadeGroup)) {
        EndTask(kSelf, -1);
        return;
      }
      break;
    default:
      break;
  }
  UpdateFrame(dt);
}

void GalleryDesign::End() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void GalleryDesign::OnResume() {
  if (package_ != nullptr) package_->SetVisible(true, kLayoutName);
}

}  // namespace Gallery
