#include "common/source/module/movie/subtitlerenderer.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace Movie {
namespace {

// Node names of one language family: folder, speaker name and caption
// text of variant n (1-based).
struct CaptionFamily {
  int count;
  const char* folder;  // printf form with %d
  const char* name;
  const char* text;
};

constexpr CaptionFamily kJapaneseCaptions = {3, "caption_JP_%d", "name_%d", "caption_text_%d"};
constexpr CaptionFamily kEnglishCaptions = {4, "caption_EN_%d", "name_%d_2", "caption_text_%d_2"};
constexpr CaptionFamily kOtherCaptions = {4, "caption_multi_lingual_%d", "name_%d_1",
                                          "caption_text_%d_1"};

std::string CaptionNodeName(const char* form, int n) {
  char name[64];
  std::snprintf(name, sizeof name, form, n);
  return name;
}

LayoutAnime::LayoutNodeBase* CaptionFolder(LayoutAnime::LayAniObject* layout, const char* form,
                                           int n) {
  if (layout == nullptr) return nullptr;
  return LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeFolder>(
      layout->FindNode(CaptionNodeName(form, n).c_str()));
}

LayoutAnime::LayoutNodeText* CaptionText(LayoutAnime::LayAniObject* layout, const char* form,
                                         int n) {
  if (layout == nullptr) return nullptr;
  // Text and effect-text nodes both take a text.
  return dynamic_cast<LayoutAnime::LayoutNodeText*>(
      layout->FindNode(CaptionNodeName(form, n).c_str()));
}

}  // namespace

CommonSubtitleRenderer::CommonSubtitleRenderer() {
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kPackage);
  layout_ = package != nullptr ? package->FindLayout(kLayout) : nullptr;
  if (layout_ != nullptr && layout_->GetRoot() != nullptr)
    layout_->GetRoot()->SetPositionChecked(kX, kY, false);
  for (const CaptionFamily* family : {&kJapaneseCaptions, &kEnglishCaptions, &kOtherCaptions})
    for (int n = 1; n <= family->count; ++n)
      if (auto* folder = CaptionFolder(layout_, family->folder, n))
        folder->SetVisible(false, false);

  const Language::Type language = Language::GetLanguage();
  const CaptionFamily& family = language == Language::kJapanese  ? kJapaneseCaptions
                                : language == Language::kEnglish ? kEnglishCaptions
                                                                 : kOtherCaptions;
  count_ = family.count;
  for (int n = 1; n <= count_; ++n) {
    Variant& v = variants_[static_cast<size_t>(n - 1)];
    v.folder = CaptionFolder(layout_, family.folder, n);
    v.name = CaptionText(layout_, family.name, n);
    v.text = CaptionText(layout_, family.text, n);
  }
  if (layout_ != nullptr && layout_->GetRoot() != nullptr)
    layout_->GetRoot()->SetPriority(0, false);
  for (int i = 0; i < count_; ++i)
    if (variants_[static_cast<size_t>(i)].folder != nullptr)
      variants_[static_cast<size_t>(i)].folder->SetVisible(false, false);
}

int CommonSubtitleRenderer::VariantFor(const std::string& text) const {
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return std::min(lines, count_ - 1);
}

void CommonSubtitleRenderer::SetCaption(std::string speaker, std::string text) {
  if (count_ == 0) return;
  const int index = VariantFor(text);
  for (int i = 0; i < count_; ++i)
    if (variants_[static_cast<size_t>(i)].folder != nullptr)
      variants_[static_cast<size_t>(i)].folder->SetVisible(i == index, false);
  const Variant& v = variants_[static_cast<size_t>(index)];
  if (v.name != nullptr) v.name->SetTextString(std::move(speaker), false);
  if (v.text != nullptr) v.text->SetTextString(std::move(text), false);
}

void CommonSubtitleRenderer::SetPriority(int priority) {
  if (layout_ != nullptr && layout_->GetRoot() != nullptr)
    layout_->GetRoot()->SetPriority(priority, false);
}

void CommonSubtitleRenderer::SetPosition(float x, float y) {
  if (layout_ != nullptr && layout_->GetRoot() != nullptr)
    layout_->GetRoot()->SetPosition(x, y, false);
}

void CommonSubtitleRenderer::Draw() {
  // Found again each time: the package may have been removed since.
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kPackage);
  if (package != nullptr) package->Draw();
}

}  // namespace Movie
