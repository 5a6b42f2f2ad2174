#pragma once
// The page viewer of the consent screens: a form that shows a legal or
// informational text as a series of page images the player leafs
// through, with the per-language heading and answer texts of the
// analytics message table.
//
// Page n (1-based) of a kind is the texture dictionary
// "data/images/consent/" + page folder (with the current language's
// folder inserted, nothing for Japanese) + page name + "%03d" + ".txd";
// the page's picture is the dictionary's sub-texture named like the file
// without ".txd". Pages are counted from 1 until a file is missing, at
// most 100.
//
// Loading, one step per UpdateLoading call once the layout is ready:
// count the pages and register them with a page registry of its own (a
// 50 MiB budget), load the message table and refresh the texts, then wait
// until the current page's dictionary has loaded (or failed). Input waits
// while the current page is loading; a page whose file cannot be read
// counts as loaded, so a damaged page never locks the player in.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/agreement/pagestepping.h"
#include "common/source/module/telemetry/gameanalyticstable.h"
#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/design.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"

namespace LayoutAnime {
class LayAniPackage;
}

namespace Agreement {

enum PageKind : int32_t {
  kKindLicence = 0,
  kKindPrivacyPolicy = 1,
  kKindAnalytics = 2,
};

// Results of the consent screens' answers.
inline constexpr int32_t kResultAccept = 5;
inline constexpr int32_t kResultDecline = 6;

class AgreementPageDialogBase : public Design::Form {
 public:
  static constexpr int32_t kMaxPages = 100;
  static constexpr float kTextureBudgetMiB = 50.0f;
  static constexpr float kFadeSeconds = 0.3f;
  static constexpr const char* kImageFolder = "data/images/consent/";

  enum LoadingState : int32_t {
    kCountPages = 0,
    kLoadTexts = 1,
    kWaitForPage = 2,
    kLoaded = 3,
  };

  AgreementPageDialogBase(int32_t kind, const char* packagePath, const char* layoutName);
  ~AgreementPageDialogBase() override;

  bool IsReady() const override { return loadingState_ == kLoaded && Form::IsReady(); }
  // The layout's loading, then one loading step; true until both are done.
  bool UpdateLoading(float dt) override;
  // Steps the page registry; the input counts as used while the current
  // page is loading.
  void OnInput(float dt, Design::ButtonInput* input) override;
  // The pointer counts as used while the current page is loading.
  void OnPointer(Design::PointerInput* input) override;
  // Root values, then the layout's input: on only when fully opened and
  // the current page is loaded.
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;
  // Sets the bound text nodes from the message table.
  virtual void RefreshTexts() {}

  int32_t GetKind() const { return kind_; }
  int32_t GetLoadingState() const { return loadingState_; }
  int32_t GetCurrentPage() const { return currentPage_; }
  int32_t GetPageCount() const { return pageCount_; }
  Language::Type GetPageLanguage() const { return pageLanguage_; }
  const GameAnalyticsTable* GetTable() const { return table_.get(); }
  bool IsCurrentPageLoading();
  // The picture of the current page with its fade; null when there is
  // none (no pages, not loaded yet, or unreadable).
  dav::TexturePtr GetCurrentPageTexture(float* fade);

  // "PP_" + "%03d" and the like.
  static std::string PageName(int32_t kind, int32_t page);
  // The page's file in the current language.
  static std::string PagePath(int32_t kind, int32_t page);

 protected:
  // Counts the pages of the current language and registers them with a
  // new registry; back to page 1.
  void CountPages();
  // Loads the current language's message table, refreshes the texts and
  // remembers the language as the page language.
  void LoadTexts();
  // Pages and texts again (after a language change).
  void ReloadPages();
  // One page forward (+1) or back (-1), without wrapping; true when the
  // page changed.
  bool StepPage(int32_t delta);
  bool HasPageCounter() const { return pageCount_ > 1; }
  // "consent_image", "plus_button", "minus_button", "page" and
  // "page_num" from the current page.
  void ApplyPageNodes();
  // The layout's node of that class (the package's do-nothing node when
  // missing); only once the layout is ready.
  LayoutAnime::LayAniPackage* Package() const { return GetReadyPackage(); }
  void PlaySound(const char* name) const;

 private:
  int32_t loadingState_ = kCountPages;
  int32_t kind_;
  int32_t currentPage_ = 0;
  int32_t pageCount_ = 0;
  std::unique_ptr<LayoutAnime::LayoutTexture> textures_;
  Language::Type pageLanguage_;
  std::unique_ptr<GameAnalyticsTable> table_;
};

}  // namespace Agreement
