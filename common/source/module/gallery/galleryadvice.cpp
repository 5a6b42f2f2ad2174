#include "common/source/module/gallery/galleryadvice.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/specid.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace Gallery {
namespace {

constexpr int kBeltAdvice = 3;
constexpr float kBarLength = 788.0f;
constexpr int32_t kTeamTexts[2] = {103730, 103740};
constexpr float kMarqueeSpeed = 100.0f;

bool UnitInProfiles(const Database::SpecId& id) {
  return Briefing::ProfileListUnits::Get().Contains(id);
}

// A machine's name, or the hidden-name message while it is unregistered.
std::string MachineName(const Database::SpecId& id) {
  if (!UnitInProfiles(id)) return Text(Database::GetMessageText(GalleryAdviceBase::kHiddenName));
  return Text(Database::FindMachineSpec(id).GetName());
}

// A machine's name whether registered or not (the rows mark the
// unregistered ones beside it); empty without its record.
std::string SourceName(const Database::SpecId& id) {
  const Database::MachineSpec spec = Database::FindMachineSpec(id);
  return spec ? Text(spec.GetName()) : "";
}

constexpr LayoutAnime::Color4 kAdviceWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr LayoutAnime::Color4 kAdviceBlack{0.0f, 0.0f, 0.0f, 1.0f};

// The picture of a spec in the organisation folders ("<spec>_m").
std::string PictureName(const Database::SpecId& id) { return Database::formatSpecId(id) + "_m"; }

int32_t SizeText(uint8_t size) {
  switch (size) {
    case 2:
      return 101241;
    case 3:
      return 101251;
    case 5:
      return 101261;
    case 6:
      return 101271;
    default:
      return 101231;
  }
}

}  // namespace

// ---- GalleryAdviceBase ------------------------------------------------------------------

GalleryAdviceBase::GalleryAdviceBase(const Database::MachineSpec& unit, const char* layout,
                                     int typeSwitch, int visibleRows)
    : layout_(layout), typeSwitch_(typeSwitch), visibleRows_(visibleRows) {
  if (unit) {
    registered_ = UnitInProfiles(unit.GetId());
    unitName_ = Text(unit.GetName());
  }
}

GalleryAdviceBase::~GalleryAdviceBase() = default;

LayoutAnime::LayoutNodeBase* GalleryAdviceBase::Node(const char* name) const {
  return package_ != nullptr ? package_->GetNodeBase(layout_, name) : nullptr;
}

void GalleryAdviceBase::ShowPicture(const char* node, const Database::SpecId& id, bool registered,
                                    bool all) {
  LayoutAnime::LayoutNodeSprite* sprite = package_->GetNodeSprite(layout_, node);
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  if (sprite == nullptr) return;
  const std::string name = PictureName(id);
  if (textures != nullptr)
    sprite->SetTexture(textures->FindTextureRef(name.c_str(), nullptr), 1.0f, false);
  sprite->SetVertexColor(0, registered ? kAdviceWhite : kAdviceBlack, all);
}

void GalleryAdviceBase::ShowChip(const char* node, const Database::SpecId& id, bool registered,
                                 bool all) {
  LayoutAnime::LayoutNodeSprite* sprite = package_->GetNodeSprite(layout_, node);
  if (sprite == nullptr) return;
  sprite->SetTextureRef(Drawing::TextureCache::Get(Database::formatSpecId(id)), all);
  sprite->SetVertexColor(0, registered ? kAdviceWhite : kAdviceBlack, all);
}

void GalleryAdviceBase::RequestPicture(const char* folder, const Database::SpecId& id) {
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  if (textures == nullptr || id.IsNone()) return;
  const std::string name = PictureName(id);
  const std::string path = std::string(folder) + name + ".txd";
  // The registry keys a dictionary by its file's name without extension.
  if (!textures->HasTexture(name.c_str()) && !textures->HasDictionary(name))
    textures->AddTxd(path.c_str(), 1, false);
}

void GalleryAdviceBase::SetRowText(int row, std::string text) {
  if (row < 0) return;
  if (rowTexts_.size() <= static_cast<size_t>(row)) rowTexts_.resize(static_cast<size_t>(row) + 1);
  rowTexts_[static_cast<size_t>(row)] = std::move(text);
}

void GalleryAdviceBase::AddRowMarquee(const char* node) {
  rowMarquees_.push_back(std::make_unique<CommonLayout::ScrollText>(
      package_->GetNodeText(layout_, node), kMarqueeSpeed, true));
}

CommonLayout::ScrollText* GalleryAdviceBase::AddTextMarquee(const char* layout, const char* node) {
  LayoutAnime::LayoutNodeText* text = package_->GetNodeText(layout, node);
  if (text == nullptr) return nullptr;
  textMarquees_.push_back(std::make_unique<CommonLayout::ScrollText>(text, kMarqueeSpeed, false));
  return textMarquees_.back().get();
}

void GalleryAdviceBase::ShowMarqueeText(CommonLayout::ScrollText* marquee,
                                        const std::string& text) {
  if (marquee == nullptr || marquee->GetNode() == nullptr) return;
  marquee->Reset();
  marquee->GetNode()->SetTextString(text, true);
  marquee->SetupWithText(0.0f, text.c_str());
  marquee->Reset();
}

void GalleryAdviceBase::PlaceRowText(size_t which, int row) {
  if (which >= rowMarquees_.size()) return;
  const CommonLayout::ScrollText& marquee = *rowMarquees_[which];
  LayoutAnime::LayoutNodeText* text = marquee.GetNode();
  if (text == nullptr) return;
  if (top_ + row == cursor_) {
    text->SetPosition(marquee.GetCurrentX(), marquee.GetCurrentY(), false);
    text->SetAlpha(marquee.GetCurrentAlpha(), false);
  } else {
    text->SetPosition(marquee.GetRestX(), marquee.GetRestY(), false);
    text->SetAlpha(1.0f, false);
  }
}

void GalleryAdviceBase::RefreshCursor() {
  for (size_t i = 0; i < rowMarquees_.size(); ++i) {
    CommonLayout::ScrollText& marquee = *rowMarquees_[i];
    marquee.Reset();
    const std::string text = cursor_ < ItemCount() ? RowMarqueeText(i) : std::string();
    marquee.SetupWithText(0.0f, text.c_str());
    marquee.Reset();
  }
  Refresh();
}

void GalleryAdviceBase::SetUp() {
  package_->SetVisible(true, kBaseLayout);
  package_->SetAnime(0, kBaseLayout, 0.0f, true, false, 1.0f, false);
  BindButton(kBaseLayout, "return", [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
    if ((mask & Input::kFirstPointer) == 0) return;
    if (!organisation_)
      returnPressed_ = true;
    else if (state_ == kOrgBrowse)
      OrganisationReturn();
  });
  if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(false);
  if (auto* s = package_->GetNodeSwitch(kBaseLayout, "IsVisibleUnitName"))
    s->SetSwitchIndex(registered_ ? 0 : 1, true);
  if (auto* s = package_->GetNodeSwitch(kBaseLayout, "UnitTypeSwitch")) s->SetSwitchIndex(0, true);
  if (auto* s = package_->GetNodeSwitch(kBaseLayout, "AdviceTypeSwitch"))
    s->SetSwitchIndex(typeSwitch_, true);
  headerMarquee_ = AddTextMarquee(kBaseLayout, "UnitName");
  ShowMarqueeText(headerMarquee_,
                  registered_ ? unitName_ : Text(Database::GetMessageText(kHiddenName)));
  package_->SetVisible(true, layout_);
  package_->SetAnime(0, layout_, 0.0f, true, true, 1.0f, false);
  const int count = ItemCount();
  if (auto* loop = package_->GetNodeLoop(layout_, loopName_)) {
    loop->SetLoopCount(std::min(visibleRows_, count), true);
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      const int row = node->AsLoop()->GetCurrentIndex();
      if (auto* button = package_->GetNodeButton(layout_, buttonName_))
        button->SetButtonState(row == cursor_ - top_ ? 2 : 0);
      DrawRow(row);
    });
  }
  if (auto* button = package_->GetNodeButton(layout_, buttonName_)) {
    button->SetAutoState(false);
    button->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      if (!IsBrowsing()) return;
      auto* loop = package_->GetNodeLoop(layout_, loopName_);
      const int row = loop != nullptr ? loop->GetCurrentIndex() : -1;
      if (row < 0 || top_ + row >= ItemCount() || top_ + row == cursor_) return;
      cursor_ = top_ + row;
      RefreshCursor();
      Sound::Specific::GetSe().Play(kCursorSound, nullptr);
    });
  }
  scrollBar_ =
      std::make_unique<CommonLayout::CommonScrollBar>(package_->FindSubPackage("scrollBar"));
  scrollBar_->SetRange(count, visibleRows_, kBarLength, 12.0f, 1.0f);
  OnSetUp();
  setUp_ = true;
  if (organisation_) SetOrganisationInput(false);
  RefreshCursor();
}

void GalleryAdviceBase::Start() {
  GalleryTaskHandler::Start();
  if (package_ == nullptr || !organisation_) return;
  if (package_->FindLayout(kBaseLayout) == nullptr || package_->FindLayout(layout_) == nullptr) {
    // Nothing to show the advice on: back to the list at once.
    SetTaskEmergency(kSelf, -1);
    return;
  }
  SetUp();
}

void GalleryAdviceBase::SetOrganisationInput(bool enabled) {
  if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(enabled);
  if (std::string_view(buttonName_) == "BtnItem")
    if (auto* button = package_->GetNodeButton(layout_, buttonName_))
      button->SetHitTestEnabled(enabled);
}

void GalleryAdviceBase::OrganisationReturn() {
  PlaySe(kCancelSound);
  state_ = kOrgReturn;
  SetOrganisationInput(false);
}

void GalleryAdviceBase::UpdateOrganisation(BriefingTask::BriefingTaskParam* param, float dt) {
  const int count = ItemCount();
  const int visible = std::min(visibleRows_, count);
  switch (state_) {
    case kOrgOpening: {
      // The rows open over the first 20 frames of their layout's
      // animation; a looping one that is shorter has ended its first
      // pass once its frame goes back.
      const int frame = package_->GetCurrentFrame(layout_);
      const bool wrapped = frame < lastOpeningFrame_;
      lastOpeningFrame_ = frame;
      if (package_->IsAnimePlaying(layout_) && frame < 20 && !wrapped) break;
      package_->StopAnime(kBaseLayout);
      state_ = kOrgReady;
      [[fallthrough]];
    }
    case kOrgReady:
      SetOrganisationInput(true);
      state_ = kOrgBrowse;
      break;
    case kOrgBrowse: {
      if (param == nullptr) break;
      int row = cursor_ - top_;
      const bool held = (param->buttons.held & Input::kAccelerate) != 0;
      if (visible > 0 &&
          BriefingTask::MoveCursorIndexScroll(param->buttons, Input::kUp, Input::kDown, &row, &top_,
                                              count, visible, true, true, held, kMoveSound) != 0) {
        cursor_ = top_ + row;
        RefreshCursor();
      } else if ((param->buttons.triggered & Input::kCancel) != 0 ||
                 (param->mouse.triggered & Input::kSecondPointer) != 0) {
        OrganisationReturn();
      }
      break;
    }
    case kOrgReturn:
      state_ = kOrgEnd;
      break;
    case kOrgEnd:
      PlayBeltAnime(kBeltAdvice, true, true);
      EndTask(kSelf, -1);
      state_ = kOrgEnd - 1;
      break;
    default:
      break;
  }
  // The scroll bar follows the rows, and its pointer input keeps the
  // cursor's item on screen.
  if (scrollBar_ != nullptr) scrollBar_->Update(top_, dt);
  if (scrollBar_ != nullptr && state_ == kOrgBrowse && visible > 0) {
    const int newTop = scrollBar_->CheckInput().resultTop;
    if (newTop != top_ && newTop >= 0 && newTop <= std::max(0, count - visible)) {
      const int before = cursor_;
      top_ = newTop;
      cursor_ = std::clamp(cursor_, top_, top_ + visible - 1);
      if (cursor_ != before) {
        RefreshCursor();
        PlaySe(kCursorSound);
      }
    }
  }
}

void GalleryAdviceBase::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr) return;
  const float dt = param != nullptr ? param->deltaTime : 0.0f;
  if (organisation_) {
    if (setUp_) UpdateOrganisation(param, dt);
  } else {
    UpdateDevelopment(param);
    if (scrollBar_ != nullptr) scrollBar_->Update(top_, dt);
  }
  for (const auto& marquee : textMarquees_) marquee->Update(dt);
  for (const auto& marquee : rowMarquees_) marquee->Update(dt);
}

void GalleryAdviceBase::UpdateDevelopment(BriefingTask::BriefingTaskParam* param) {
  switch (state_) {
    case kStateWait:
      if (package_->FindLayout(kBaseLayout) == nullptr ||
          package_->FindLayout(layout_) == nullptr) {
        // Nothing to show the advice on: back to the list at once.
        state_ = kStateClose;
        break;
      }
      SetUp();
      state_ = kStateOpening;
      break;
    case kStateOpening:
      if (package_->IsAnimePlaying(kBaseLayout)) break;
      if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(true);
      state_ = kStateBrowse;
      break;
    case kStateBrowse: {
      if (param == nullptr) break;
      const int count = ItemCount();
      int step = 0;
      if ((param->buttons.repeat & Input::kDown) != 0)
        step = 1;
      else if ((param->buttons.repeat & Input::kUp) != 0)
        step = -1;
      if (step != 0 && count > 0) {
        const int before = cursor_;
        cursor_ = (count + cursor_ + step) % count;
        if (cursor_ < top_) top_ = cursor_;
        if (cursor_ >= top_ + visibleRows_) top_ = cursor_ - visibleRows_ + 1;
        if (cursor_ != before) {
          RefreshCursor();
          Sound::Specific::GetSe().Play(kCursorSound, nullptr);
        }
      } else if ((param->buttons.triggered & Input::kCancel) != 0 ||
                 (param->mouse.triggered & Input::kSecondPointer) != 0 || returnPressed_) {
        returnPressed_ = false;
        state_ = kStateClose;
        Sound::Specific::GetSe().Play(kCancelSound, nullptr);
      } else if (scrollBar_ != nullptr) {
        const int newTop = scrollBar_->CheckInput().resultTop;
        if (newTop != top_ && newTop >= 0 && newTop <= std::max(0, count - visibleRows_)) {
          top_ = newTop;
          const int before = cursor_;
          cursor_ = std::clamp(cursor_, top_, top_ + visibleRows_ - 1);
          if (cursor_ != before) RefreshCursor();
          Sound::Specific::GetSe().Play(kCursorSound, nullptr);
        }
      }
      break;
    }
    case kStateClose:
      PlayBeltAnime(kBeltAdvice, true, true);
      EndTask(kSelf, -1);
      state_ = kStateClose + 1;
      break;
    default:
      break;
  }
}

void GalleryAdviceBase::Draw() {
  if (scrollBar_ != nullptr) scrollBar_->Draw();
}

void GalleryAdviceBase::End() {
  if (package_ == nullptr) return;
  package_->SetVisible(false, kBaseLayout);
  package_->SetVisible(false, layout_);
}

// ---- The four screens -------------------------------------------------------------------

GalleryAdviceDevelop::GalleryAdviceDevelop(const Database::MachineSpec& unit,
                                           std::vector<GalleryAdviceSources::Development> sources)
    : GalleryAdviceBase(unit, "AdviceDevelop", 0, 3), sources_(std::move(sources)) {}

void GalleryAdviceDevelop::DrawRow(int row) {
  const int index = top_ + row;
  if (index < 0 || index >= ItemCount()) return;
  const GalleryAdviceSources::Development& source = sources_[static_cast<size_t>(index)];
  const Database::MachineSpec spec = Database::FindMachineSpec(source.source);
  const bool known = UnitInProfiles(source.source);
  const std::string name = SourceName(source.source);
  if (auto* text = package_->GetNodeText(layout_, "UnitName")) text->SetTextString(name, false);
  PlaceRowText(0, row);
  if (auto* s = package_->GetNodeSwitch(layout_, "IsVisibleUnitName"))
    s->SetSwitchIndex(known ? 0 : 1, false);
  ShowPicture("UnitTex", source.source, known, false);
  if (auto* size = package_->GetNodeText(layout_, "UnitSize")) {
    if (spec)
      size->SetStringId(SizeText(spec.GetSizeClass()), false);
    else
      size->SetText("", false);
  }
  const std::string level = Language::ToFullWidthNumber(source.level, 2, true);
  if (auto* text = package_->GetNodeText(layout_, "Text_develop_lv_num"))
    text->SetTextString(level, false);
  SetRowText(row, name + " " + level);
}

std::string GalleryAdviceDevelop::RowMarqueeText(size_t) const {
  return SourceName(sources_[static_cast<size_t>(cursor_)].source);
}

void GalleryAdviceDevelop::OnSetUp() {
  AddRowMarquee("UnitName");
  for (const GalleryAdviceSources::Development& source : sources_)
    RequestPicture(kUnitPictures, source.source);
}

GalleryAdviceDesign::GalleryAdviceDesign(
    const Database::MachineSpec& unit,
    std::vector<std::pair<Database::SpecId, Database::SpecId>> pairs)
    : GalleryAdviceBase(unit, "AdviceDesign", 1, 3), pairs_(std::move(pairs)) {}

void GalleryAdviceDesign::DrawRow(int row) {
  const int index = top_ + row;
  if (index < 0 || index >= ItemCount()) return;
  const auto& [a, b] = pairs_[static_cast<size_t>(index)];
  const std::string before = SourceName(a);
  const std::string after = SourceName(b);
  const bool knownA = UnitInProfiles(a);
  const bool knownB = UnitInProfiles(b);
  if (auto* s = package_->GetNodeSwitch(layout_, "IsVisibleBeforeUnitName"))
    s->SetSwitchIndex(knownA ? 0 : 1, false);
  if (auto* s = package_->GetNodeSwitch(layout_, "IsVisibleAfterUnitName"))
    s->SetSwitchIndex(knownB ? 0 : 1, false);
  ShowChip("BeforeUnitChip", a, knownA, false);
  ShowChip("AfterUnitChip", b, knownB, false);
  if (auto* text = package_->GetNodeText(layout_, "BeforeUnitName"))
    text->SetTextString(before, false);
  PlaceRowText(0, row);
  if (auto* text = package_->GetNodeText(layout_, "AfterUnitName"))
    text->SetTextString(after, false);
  PlaceRowText(1, row);
  if (auto* s = package_->GetNodeSwitch(layout_, "AnimeTypeSwitch"))
    s->SetSwitchIndex(index == cursor_ ? 0 : 1, false);
  SetRowText(row, before + " + " + after);
}

void GalleryAdviceDesign::OnSetUp() {
  AddRowMarquee("BeforeUnitName");
  AddRowMarquee("AfterUnitName");
}

std::string GalleryAdviceDesign::RowMarqueeText(size_t which) const {
  const auto& [a, b] = pairs_[static_cast<size_t>(cursor_)];
  return SourceName(which == 0 ? a : b);
}

GalleryAdviceCommander::GalleryAdviceCommander(
    const Database::MachineSpec& unit, std::vector<GalleryAdviceSources::Organisation> items)
    : GalleryAdviceBase(unit, "AdviceOrganization01", 2, 1), items_(std::move(items)) {
  organisation_ = true;
  loopName_ = "TEAM";
}

void GalleryAdviceCommander::DrawRow(int row) {
  const int index = top_ + row;
  if (index < 0 || index > 1) return;
  if (auto* text = package_->GetNodeText(layout_, "Text_TEAM1"))
    text->SetStringId(kTeamTexts[index], false);
  SetRowText(row, Text(Database::GetMessageText(kTeamTexts[index])));
}

void GalleryAdviceCommander::Refresh() {
  if (auto* s = package_->GetNodeSwitch(layout_, "SWDispType"))
    s->SetSwitchIndex(GetDispType(), true);
  if (items_.empty()) return;
  const Database::SpecId key = items_.front().key;
  ShowMarqueeText(keyMarquee_, MachineName(key));
  const bool known = UnitInProfiles(key);
  for (const char* chip : {"MasterChip", "LeaderChip", "RaidChip"})
    ShowChip(chip, key, known, true);
}

void GalleryAdviceCommander::OnSetUp() { keyMarquee_ = AddTextMarquee(layout_, "KeyUnitName"); }

GalleryAdvicePersonal::GalleryAdvicePersonal(const Database::MachineSpec& unit,
                                             std::vector<GalleryAdviceSources::Organisation> items)
    : GalleryAdviceBase(unit, "AdviceOrganization02", 3, 3), items_(std::move(items)) {
  organisation_ = true;
  loopName_ = "PersonalLoop";
  buttonName_ = "BtnItem";
}

int GalleryAdvicePersonal::ItemCount() const {
  return items_.empty() ? 0 : static_cast<int>(items_.front().characters.size());
}

void GalleryAdvicePersonal::DrawRow(int row) {
  const int index = top_ + row;
  if (index < 0 || index >= ItemCount()) return;
  const Database::SpecId id = items_.front().characters[static_cast<size_t>(index)];
  const Database::CharacterSpec character = Database::FindCharacterSpecExact(id);
  const bool known =
      character && Briefing::ProfileListCharas::Get().Contains(character.GetProfileId());
  const std::string name =
      known ? Text(character.GetName()) : Text(Database::GetMessageText(kHiddenName));
  if (auto* text = package_->GetNodeText(layout_, "CharaName")) text->SetTextString(name, false);
  PlaceRowText(1, row);
  if (auto* s = package_->GetNodeSwitch(layout_, "SWCharaName"))
    s->SetSwitchIndex(known ? 0 : 1, false);
  ShowPicture("CharaChip", id, known, false);
  if (auto* text = package_->GetNodeText(layout_, "UnitName"))
    text->SetTextString(MachineName(items_.front().key), false);
  PlaceRowText(0, row);
  SetRowText(row, name);
}

void GalleryAdvicePersonal::Refresh() {
  if (items_.empty()) return;
  const Database::SpecId key = items_.front().key;
  const bool known = UnitInProfiles(key);
  if (auto* s = package_->GetNodeSwitch(layout_, "SWUnitName"))
    s->SetSwitchIndex(known ? 0 : 1, true);
  ShowPicture("UnitChip", key, known, true);
}

std::string GalleryAdvicePersonal::RowMarqueeText(size_t which) const {
  if (which == 0) return MachineName(items_.front().key);
  const Database::CharacterSpec character =
      Database::FindCharacterSpecExact(items_.front().characters[static_cast<size_t>(cursor_)]);
  const bool known =
      character && Briefing::ProfileListCharas::Get().Contains(character.GetProfileId());
  return known ? Text(character.GetName()) : Text(Database::GetMessageText(kHiddenName));
}

void GalleryAdvicePersonal::OnSetUp() {
  AddRowMarquee("UnitName");
  AddRowMarquee("CharaName");
  if (items_.empty()) return;
  for (const Database::SpecId& id : items_.front().characters)
    RequestPicture(kCharacterPictures, id);
  RequestPicture(kUnitPictures, items_.front().key);
}

}  // namespace Gallery
