#include "common/source/module/agreement/agreementpagedialogbase.h"

#include <cstdio>

#include "common/source/module/agreement/pagestepping.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/platform/filesystem/path.h"

namespace Agreement {
namespace {

// Eviction class of the page dictionaries: kept under the budget.
constexpr int kPageEvictionClass = 1;

const char* PageFolder(int32_t kind) {
  switch (kind) {
    case kKindLicence:
      return "eula/";
    case kKindPrivacyPolicy:
      return "pp/";
    default:
      return "analytics/";
  }
}

const char* PagePrefix(int32_t kind) {
  switch (kind) {
    case kKindLicence:
      return "EULA_steam_";
    case kKindPrivacyPolicy:
      return "PP_";
    default:
      return "QA-MeLo_";
  }
}

}  // namespace

AgreementPageDialogBase::AgreementPageDialogBase(int32_t kind, const char* packagePath,
                                                 const char* layoutName)
    : Form(packagePath, layoutName), kind_(kind), pageLanguage_(Language::GetLanguage()) {
  SetFadeDuration(kFadeSeconds);
}

AgreementPageDialogBase::~AgreementPageDialogBase() = default;

std::string AgreementPageDialogBase::PageName(int32_t kind, int32_t page) {
  char number[16];
  std::snprintf(number, sizeof(number), "%03d", page);
  return std::string(PagePrefix(kind)) + number;
}

std::string AgreementPageDialogBase::PagePath(int32_t kind, int32_t page) {
  const std::string folder = std::string(kImageFolder) + PageFolder(kind);
  return LayoutAnime::GetLocalizedLayoutPath(folder.c_str()) + PageName(kind, page) + ".txd";
}

void AgreementPageDialogBase::CountPages() {
  int32_t count = 0;
  while (count < kMaxPages && dav::filesystem::PathExists(PagePath(kind_, count + 1).c_str())) {
    ++count;
  }
  pageCount_ = count;
  currentPage_ = 1;
  textures_ = std::make_unique<LayoutAnime::LayoutTexture>(kTextureBudgetMiB);
  for (int32_t page = 1; page <= pageCount_; ++page) {
    textures_->AddTxd(PagePath(kind_, page).c_str(), kPageEvictionClass, false);
  }
}

void AgreementPageDialogBase::LoadTexts() {
  table_ = GameAnalyticsTable::Load();
  RefreshTexts();
  pageLanguage_ = Language::GetLanguage();
}

void AgreementPageDialogBase::ReloadPages() {
  CountPages();
  LoadTexts();
}

bool AgreementPageDialogBase::UpdateLoading(float dt) {
  if (Form::UpdateLoading(dt)) return true;
  switch (loadingState_) {
    case kCountPages:
      CountPages();
      loadingState_ = kLoadTexts;
      return true;
    case kLoadTexts:
      LoadTexts();
      loadingState_ = kWaitForPage;
      return true;
    case kWaitForPage:
      textures_->Update(dt);
      if (IsCurrentPageLoading()) return true;
      loadingState_ = kLoaded;
      return false;
    default:
      return false;
  }
}

bool AgreementPageDialogBase::IsCurrentPageLoading() {
  if (textures_ == nullptr || pageCount_ <= 0) return false;
  const std::string key = PageName(kind_, currentPage_);
  if (!textures_->HasDictionary(key)) {
    // Evicted under the budget while another page was shown: read again.
    textures_->AddTxd(PagePath(kind_, currentPage_).c_str(), kPageEvictionClass, false);
  }
  const LayoutAnime::DecorateTexture* dictionary = textures_->FindDictionary(key);
  return !dictionary->IsLoaded() && !dictionary->IsFailed();
}

dav::TexturePtr AgreementPageDialogBase::GetCurrentPageTexture(float* fade) {
  *fade = 0.0f;
  if (textures_ == nullptr || pageCount_ <= 0) return {};
  const std::string name = PageName(kind_, currentPage_);
  if (!textures_->HasDictionary(name)) return {};
  LayoutAnime::DecorateTexture* dictionary = nullptr;
  dav::TexturePtr texture = textures_->FindTextureRef(name.c_str(), &dictionary, name);
  if (texture && dictionary != nullptr) *fade = dictionary->GetFade();
  return texture;
}

void AgreementPageDialogBase::OnInput(float dt, Design::ButtonInput* input) {
  if (textures_ != nullptr) textures_->Update(dt);
  if (IsCurrentPageLoading()) input->consumed = true;
}

void AgreementPageDialogBase::OnPointer(Design::PointerInput* input) {
  if (IsCurrentPageLoading()) input->handled = true;
}

void AgreementPageDialogBase::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  Form::ApplyToRoot(layout);
  layout->SetInputEnable(IsOpened() && !IsCurrentPageLoading(), true);
}

bool AgreementPageDialogBase::StepPage(int32_t delta) {
  const int32_t page = currentPage_ + delta;
  if (page < 1 || page > pageCount_) return false;
  currentPage_ = page;
  return true;
}

void AgreementPageDialogBase::ApplyPageNodes() {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  const char* layout = GetLayoutName();
  float fade = 0.0f;
  dav::TexturePtr texture = GetCurrentPageTexture(&fade);
  package->GetNodeSprite(layout, "consent_image")->SetTexture(texture, texture ? fade : 0.0f, true);
  package->GetNodeButton(layout, "plus_button")->SetButtonEnabled(currentPage_ < pageCount_);
  package->GetNodeButton(layout, "minus_button")->SetButtonEnabled(currentPage_ > 1);
  package->GetNodeBase(layout, "page")->SetVisible(HasPageCounter(), false);
  package->GetNodeText(layout, "page_num")
      ->SetTextString(FormatFraction(currentPage_, pageCount_), false);
}

void AgreementPageDialogBase::PlaySound(const char* name) const {
  Sound::Specific::GetSe().Play(name, nullptr);
}

}  // namespace Agreement
