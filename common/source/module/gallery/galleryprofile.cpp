#include "common/source/module/gallery/galleryprofile.h"

#include <optional>

#include "common/source/module/briefing/briefingroom/briefingdialog.h"
#include "common/source/module/briefing/briefingtask/briefingframe.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/gallery/gallerydesign.h"
#include "common/source/module/gallery/galleryscreens.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"

namespace Gallery {
namespace {

// The status panel over the development panel.
constexpr int32_t kStatusPriority = 2000;

}  // namespace

bool HasDevelopment(const Database::MachineSpec& spec) {
  return spec && CommonLayout::HasDevelopTargetsForSpec(spec);
}

bool IsDesignSource(const Database::MachineSpec& spec) {
  if (!spec) return false;
  const Database::SpecId id = spec.GetSecondId();
  if (id.IsNone()) return false;
  for (int32_t i = 0; i < Database::MachineDesignList::GetCount(); ++i) {
    const Database::MachineDesign record = Database::MachineDesignList::Get(i);
    if (record && (record.GetFirst() == id || record.GetSecond() == id)) return true;
  }
  return false;
}

GalleryProfile::GalleryProfile(const std::vector<Database::SpecProfile>& profiles,
                               CommonLayout::InformationMessage* line)
    : ProfileMain(kPriority, profiles, line) {
  // The gallery's background draws and steps its own information line.
  drawLine_ = false;
}

GalleryProfile::GalleryProfile(const std::vector<uint8_t*>& ownCharacters,
                               CommonLayout::InformationMessage* line)
    : ProfileMain(kPriority, ownCharacters, line) {
  drawLine_ = false;
}

Database::MachineSpec GalleryProfile::ShownSpec() const {
  const Database::SpecId id = GetEntrySpecId(currentEntry_);
  return id.IsNone() ? Database::MachineSpec() : Database::FindMachineSpec(id);
}

void GalleryProfile::Update(BriefingTask::BriefingTaskParam* param) {
  const TaskUpdateParam frame = BriefingTask::FrameParam(param);
  if (!ProfileMain::Update(&frame)) EndTask(kSelf, -1);
}

void GalleryProfile::UpdateLinkButtons() {
  if (kind_ != kUnit || ProfileMain::package_ == nullptr) return;
  const Database::MachineSpec spec = ShownSpec();
  developAvailable_ = HasDevelopment(spec);
  const Database::MachineSpec product =
      spec ? Database::FindMachineSpec(spec.GetProductId()) : Database::MachineSpec();
  designAvailable_ = IsDesignSource(product);
  const struct {
    int button;
    const char* glyph;
    bool on;
  } links[] = {{kVoiceDevelop, "CtrlVoiceDevelop", developAvailable_},
               {kDiffDesign, "CtrlDiffDesign", designAvailable_}};
  for (const auto& link : links) {
    if (LayoutAnime::LayoutNodeButton* button = OptionButton(link.button))
      button->SetButtonState(link.on ? 0 : 1);
    if (LayoutAnime::LayoutNodeBase* glyph =
            ProfileMain::package_->GetNodeBase(kLayout, link.glyph))
      glyph->SetVisible(link.on, true);
  }
}

void GalleryProfile::SetButtonsEnabled(bool on) {
  ProfileMain::SetButtonsEnabled(on);
  if (kind_ != kUnit || ProfileMain::package_ == nullptr) return;
  // Unit pages: the two links answer by their flags (a refused one sounds
  // the refusal through the viewer).
  if (LayoutAnime::LayoutNodeButton* button = OptionButton(kVoiceDevelop))
    button->SetHitTestEnabled(on);
  if (LayoutAnime::LayoutNodeButton* button = OptionButton(kDiffDesign))
    button->SetHitTestEnabled(on);
}

bool GalleryProfile::OpenDevelop() {
  if (!HasDevelopment(ShownSpec())) return false;
  PlaySe("sa00010.hqa");
  subStep_ = 0;
  state_ = kSubStep;
  SetButtonsEnabled(false);
  ProfileMain::package_->PlayAnime(1, true, kLayout, true, false, 0.0f, 1.0f);
  currentStep_ = [this](const TaskUpdateParam* p) { return UpdateDevelopStep(p); };
  return true;
}

bool GalleryProfile::UpdateDevelopStep(const TaskUpdateParam*) {
  if (subStep_ == 0) {
    if (ProfileMain::package_->IsAnimePlaying(kLayout)) return true;
    OpenScreen(kScreenDevelop);
    return true;
  }
  return AwaitScreen(true);
}

bool GalleryProfile::OpenDesign() {
  if (!designAvailable_ || !ShownSpec()) return false;
  PlaySe("sa00010.hqa");
  subStep_ = 0;
  state_ = kSubStep;
  SetButtonsEnabled(false);
  currentStep_ = [this](const TaskUpdateParam*) {
    if (subStep_ == 0) {
      OpenScreen(kScreenDesign);
      return true;
    }
    return AwaitScreen(false);
  };
  return true;
}

void GalleryProfile::OpenScreen(int16_t id) {
  subStep_ = 10;
  const Database::MachineSpec spec = ShownSpec();
  GalleryTaskHandler* screen = nullptr;
  if (id == kScreenDevelop && spec) screen = new GalleryDevelop(spec);
  if (id == kScreenDesign && spec) screen = new GalleryDesign(spec);
  if (screen == nullptr) return;
  Task()->AddTask(screen, id, true, GetId());
  awaited_ = id;
  groups_->StartIPO(1, 0.0f, false);
}

bool GalleryProfile::AwaitScreen(bool replay) {
  if (awaited_ >= 0 && GetTask(awaited_) != nullptr) return true;
  awaited_ = -1;
  if (replay) {
    ProfileMain::package_->SetVisible(true, kLayout);
    ProfileMain::package_->PlayAnime(1, true, kLayout, false, false, 0.0f, 1.0f);
  }
  ShowPage();
  SetInformationMessage(-999);
  groups_->StartIPO(1, 0.0f, true);
  subStep_ = -1;
  return false;
}

GalleryProfileSeries::GalleryProfileSeries(uint32_t series, CommonLayout::InformationMessage* line)
    : ProfileSeries(kPriority, series, line) {}

void GalleryProfileSeries::Start() {
  if (auto* bg = dynamic_cast<GalleryBG*>(GetTask(kScreenBG))) bg->SetShowInformation(false);
}

void GalleryProfileSeries::End() {
  if (auto* bg = dynamic_cast<GalleryBG*>(GetTask(kScreenBG))) bg->SetShowInformation(true);
}

void GalleryProfileSeries::Update(BriefingTask::BriefingTaskParam* param) {
  const TaskUpdateParam frame = BriefingTask::FrameParam(param);
  if (!ProfileSeries::Update(&frame)) EndTask(kSelf, -1);
}

GalleryDevelop::GalleryDevelop(const Database::MachineSpec& spec)
    : UnitDevelopBase(spec, kPriority, nullptr, 0) {}

void GalleryDevelop::Start() {
  if (state_ < 0 || fades_ == nullptr || pictures_ == nullptr) {
    SetTaskEmergency(kSelf, -1);
    return;
  }
  ShowInformation(kInformation);
}

void GalleryDevelop::OnResume() {
  if (UnitDevelopBase::package_ != nullptr) BindButtons();
}

void GalleryDevelop::OnProfileRequest() {
  const std::optional<Target> target = GetTarget(cursor_);
  if (!target.has_value() || !Briefing::ProfileListUnits::Get().Contains(target->id)) {
    PlaySe("sa00180.hqa");
    return;
  }
  fades_->StartIPO(0, 0.0f, true);
  SetButtonsEnabled(false);
  state_ = kOpening;
}

void GalleryDevelop::OpenTarget() {
  state_ = kWaitingForDetail;
  const std::optional<Target> target = GetTarget(cursor_);
  if (!target.has_value() || target->id.IsNone()) return;
  Task()->AddTask(
      new BriefingRoom::BriefingStatusPanel(target->id, kStatusPriority, 0, GetInformationPanel()),
      kScreenStatus, true, GetId());
  SuspendTask(kSelf, -1);
}

void GalleryDevelop::Update(BriefingTask::BriefingTaskParam* param) {
  if (IsEnded()) return;
  if (state_ == kWaitingForDetail && GetTask(kScreenStatus) != nullptr) return;
  const int32_t before = state_;
  if (!UnitDevelopBase::Update(param->buttons, param->mouse, param->deltaTime)) {
    EndTask(kSelf, -1);
    return;
  }
  if (before != kInput && state_ == kInput) ShowInformation(kInformation);
}

}  // namespace Gallery
