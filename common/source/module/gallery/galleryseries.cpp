#include "common/source/module/gallery/galleryseries.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/flowids.h"
#include "common/source/module/gallery/galleryprofile.h"
#include "common/source/module/gallery/galleryscreens.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace Gallery {
namespace {

constexpr int kBeltList = 2;
constexpr int kBeltMenu = 1;
constexpr int kCategoryProfile = 3;

bool IsOneOf(const std::string& code, const char* const* codes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (code == codes[i]) return true;
  return false;
}

std::string Rate(int percent) { return Language::ToFullWidthNumber(percent, 3, true) + "％"; }

}  // namespace

std::string GallerySeriesEntry::GetCode() const {
  return series ? Database::formatSeriesCode(series.GetWord()) : "";
}

int GallerySeriesEntry::GetCompletionRate() const {
  if (entryTotal == 0) return 0;
  return static_cast<int>(static_cast<double>(registeredTotal) * 100.0 /
                          static_cast<double>(entryTotal));
}

std::vector<GallerySeriesEntry> BuildSeriesEntries(bool contentPacks) {
  struct Run {
    int32_t (*count)();
    Database::SpecProfile (*get)(int32_t);
    Briefing::SpecIdList (*registered)();
    bool unit;
  };
  const Run runs[3] = {{&Database::GetUnitProfileCount, &Database::GetUnitProfile,
                        &Briefing::ProfileListUnits::Get, true},
                       {&Database::GetWarshipProfileCount, &Database::GetWarshipProfile,
                        &Briefing::ProfileListWSs::Get, false},
                       {&Database::GetCharacterProfileCount, &Database::GetCharacterProfile,
                        &Briefing::ProfileListCharas::Get, false}};
  std::vector<GallerySeriesEntry> list;
  const int32_t seriesCount = Database::GetSeriesCount();
  for (int32_t s = 0; s < seriesCount; ++s) {
    GallerySeriesEntry entry;
    entry.series = Database::GetSeries(s);
    if (!contentPacks && (entry.series.GetFlags() & 1u) == 0) continue;
    const uint32_t word = entry.series.GetWord();
    for (int kind = 0; kind < 3; ++kind) {
      const Run& run = runs[kind];
      const Briefing::SpecIdList registered = run.registered();
      const int32_t count = run.count();
      for (int32_t i = 0; i < count; ++i) {
        const Database::SpecProfile profile = run.get(i);
        if ((profile.GetContentPack() != 0) != contentPacks) continue;
        if (profile.GetSubjectId().series != word) continue;
        if (run.unit && !Database::FindUnitSpec(profile.GetSubjectId())) continue;
        GalleryListEntry item;
        item.profile = profile;
        item.registered = registered.Contains(profile.GetKey());
        if (kind != 1) {
          const Database::Quest quest = profile.GetQuest();
          item.questGated = quest && quest.GetHiddenFlag() == 2;
          item.questOpen =
              item.questGated && Briefing::QuestStatusBuffer::GetStatus(quest.GetId()) != 0;
        }
        ++entry.total[kind];
        if (item.registered) ++entry.registered[kind];
        entry.entries[kind].push_back(item);
      }
    }
    for (int kind = 0; kind < 3; ++kind) {
      entry.registeredTotal += entry.registered[kind];
      entry.entryTotal += entry.total[kind];
    }
    const std::string code = entry.GetCode();
    // The own-character series also shows the player's own characters,
    // registered and not counted.
    if (!contentPacks && code == GameFlow::kHiddenSeries) {
      for (int slot = 0; slot < Database::kMyCharacterCount; ++slot) {
        if (Database::GetMyCharacterParam(slot).GetSpecId().IsNone()) continue;
        GalleryListEntry own;
        own.registered = true;
        own.ownCharacter = slot;
        entry.entries[2].push_back(own);
      }
    }
    if (code == GameFlow::kUnlistedSeries) continue;
    if (contentPacks) {
      if (entry.entryTotal == 0) continue;
    } else if (IsOneOf(code, GameFlow::kListedSeries, std::size(GameFlow::kListedSeries)) &&
               entry.registeredTotal == 0) {
      continue;
    }
    list.push_back(std::move(entry));
  }
  return list;
}

GallerySeries::GallerySeries(bool contentPacks)
    : contentPacks_(contentPacks),
      beltFade_(std::make_unique<BriefingTask::BriefingIPOGroupManager>()) {
  beltFade_->CreateGroup(0, 0.0f);
  beltFade_->AddInterpolation(0, BriefingTask::kCurveSmoothStep, 0.0f, kBeltFadeSeconds, false);
  beltFade_->StartIPO(0, 1.0f, false);
}
GallerySeries::~GallerySeries() = default;

const GallerySeriesEntry* GallerySeries::GetSelected() const {
  const int index = top_ + cursor_;
  return index >= 0 && index < static_cast<int>(series_.size())
             ? &series_[static_cast<size_t>(index)]
             : nullptr;
}

void GallerySeries::Start() {
  series_ = BuildSeriesEntries(contentPacks_);
  GalleryTaskHandler::Start();
  if (package_ == nullptr) return;
  BindButton(kLayoutName, "return", [this](LayoutAnime::LayoutNodeButton* button, unsigned int m) {
    if ((state_ == kStateSeries || state_ == kStateCategory) && (m & Input::kFirstPointer) != 0)
      OnReturn(button, m);
  });
  package_->SetLoop(false, kLayoutName);
  package_->SetVisible(true, kLayoutName);
  package_->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, false);
  if (auto* s = package_->GetNodeSwitch(kLayoutName, "SWSeriesTitle"))
    s->SetSwitchIndex(contentPacks_ ? 1 : 0, true);
  const int count = static_cast<int>(series_.size());
  if (auto* loop = package_->GetNodeLoop(kLayoutName, "SeriesLoop")) {
    loop->SetLoopCount(std::min(count, kVisibleRows), true);
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      DrawSeriesRow(node->AsLoop()->GetCurrentIndex());
    });
  }
  auto loopRow = [this](const char* name) {
    auto* loop = package_->GetNodeLoop(kLayoutName, name);
    return loop != nullptr ? loop->GetCurrentIndex() : -1;
  };
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnSeries")) {
    button->SetAutoState(false);
    button->SetHitTestEnabled(false);
    button->SetCursorEnterCallback([this, loopRow](LayoutAnime::LayoutNodeButton*) {
      if (state_ != kStateSeries) return;
      hover_ = loopRow("SeriesLoop");
      PlaySe(kCursorSound);
      Refresh();
    });
    button->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) {
      hover_ = -1;
      if (state_ == kStateSeries) Refresh();
    });
    button->SetClickCallback([this, loopRow](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ != kStateSeries || (mask & Input::kFirstPointer) == 0) return;
      const int row = loopRow("SeriesLoop");
      if (row >= 0 && top_ + row < static_cast<int>(series_.size())) cursor_ = row;
      EnterCategories();
    });
  }
  LayoutAnime::LayoutNodeFillRect* bar = package_->GetNodeFillRect(kLayoutName, "scroll_bar");
  if (bar != nullptr && package_->GetNodeExternal(kLayoutName, "ScrollBar") != nullptr) {
    const LayoutAnime::Vec2 at = bar->GetPosition();
    scrollBar_ = std::make_unique<CommonLayout::CommonScrollBar>(
        bar->GetPriority(), at.x, at.y, count, kVisibleRows, bar->GetSize().height, 12.0f, 1.0f,
        package_->FindSubPackage("scrollBar"));
    scrollBar_->hideWhenAllFits = true;
    bar->SetVisible(false, true);
  }
  if (auto* loop = package_->GetNodeLoop(kLayoutName, "ScoreLoop")) {
    loop->SetLoopCount(kCategories, true);
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      DrawCategoryRow(node->AsLoop()->GetCurrentIndex());
    });
  }
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnScore")) {
    button->SetAutoState(false);
    button->SetHitTestEnabled(false);
    button->SetCursorEnterCallback([this, loopRow](LayoutAnime::LayoutNodeButton*) {
      if (state_ != kStateCategory) return;
      categoryHover_ = loopRow("ScoreLoop");
      PlaySe(kCursorSound);
    });
    button->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) { categoryHover_ = -1; });
    button->SetClickCallback([this, loopRow](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ != kStateCategory || (mask & Input::kFirstPointer) == 0) return;
      const int row = loopRow("ScoreLoop");
      if (row >= 0) categoryCursor_ = row;
      Choose();
    });
  }
  // The whole gallery's progress over the base game's or the packs'.
  uint32_t registered = 0;
  uint32_t total = 0;
  for (const GallerySeriesEntry& entry : series_) {
    registered += entry.registeredTotal;
    total += entry.entryTotal;
  }
  const int overall = total == 0 ? 0 : static_cast<int>(registered * 100.0 / total);
  if (LayoutAnime::LayAniPackage* announce = package_->FindSubPackage("announce_profile")) {
    if (auto* text = announce->GetNodeText(nullptr, "current_num_text"))
      text->SetTextString(Rate(overall), true);
    if (auto* folder = announce->GetNodeBase(nullptr, "Folder"))
      folder->SetColor(contentPacks_
                           ? LayoutAnime::Color4{1.0f, 200.0f / 255.0f, 100.0f / 255.0f, 1.0f}
                           : LayoutAnime::Color4{1.0f, 1.0f, 1.0f, 1.0f},
                       true);
  }
  Refresh();
}

void GallerySeries::Refresh() {
  const GallerySeriesEntry* selected = GetSelected();
  const std::string name = selected != nullptr ? Database::GetSeriesName(selected->series) : "";
  for (const char* node : {"SeriesTitle_T", "SeriesTitle_View"})
    if (auto* text = package_->GetNodeText(kLayoutName, node)) text->SetTextString(name, true);
  auto* score = package_->GetNodeBase(kLayoutName, "SeriesScore");
  if (selected == nullptr || selected->GetCode() == GameFlow::kHiddenSeries) {
    rateText_.clear();
    if (score != nullptr) score->SetVisible(false, true);
    return;
  }
  rateText_ = Rate(selected->GetCompletionRate());
  if (score != nullptr) score->SetVisible(true, true);
  if (auto* text = package_->GetNodeText(kLayoutName, "SeriesScore"))
    text->SetTextString(rateText_, true);
}

void GallerySeries::DrawSeriesRow(int row) {
  const int index = top_ + row;
  if (index < 0 || index >= static_cast<int>(series_.size())) return;
  const GallerySeriesEntry& entry = series_[static_cast<size_t>(index)];
  const bool cursor = row == cursor_ && inputShown_;
  if (auto* mark = package_->GetNodeBase(kLayoutName, "CursorSeries"))
    mark->SetVisible(cursor && !inCategories_, false);
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnSeries"))
    button->SetButtonState(cursor || (row == hover_ && inputShown_) ? 2 : 0);
  if (auto* s = package_->GetNodeSwitch(kLayoutName, "SWTitle"))
    s->SetSwitchIndex(cursor ? 0 : 1, false);
  if (LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture())
    if (auto* image = package_->GetNodeSprite(kLayoutName, "series_image"))
      image->SetTexture(textures->FindTextureRef((entry.GetCode() + "_gallery").c_str(), nullptr),
                        1.0f, false);
  if (auto* text = package_->GetNodeText(kLayoutName, "SeriesTitle_F"))
    text->SetText(Database::GetSeriesName(entry.series), false);
  if (auto* complete = package_->GetNodeBase(kLayoutName, "Complete"))
    complete->SetVisible(entry.entryTotal >= 1 && entry.entryTotal == entry.registeredTotal, false);
}

void GallerySeries::DrawCategoryRow(int row) {
  const GallerySeriesEntry* selected = GetSelected();
  if (selected == nullptr || row < 0 || row >= kCategories) return;
  const bool cursor = row == categoryCursor_ && inputShown_ && inCategories_;
  if (auto* mark = package_->GetNodeBase(kLayoutName, "CursorScore"))
    mark->SetVisible(cursor, false);
  auto* button = package_->GetNodeButton(kLayoutName, "BtnScore");
  if (button != nullptr) {
    button->SetButtonState(cursor || (row == categoryHover_ && inputShown_) ? 2 : 0);
    button->SetHitTestEnabled(inputShown_ && IsCategoryAllowed(row));
  }
  if (auto* s = package_->GetNodeSwitch(kLayoutName, "SWScore")) s->SetSwitchIndex(row, false);
  auto* folder = package_->GetNodeBase(kLayoutName, "FolScore");
  auto* complete = package_->GetNodeBase(kLayoutName, "FolScoreComplete");
  const bool counted = row < kCategoryProfile && selected->total[row] > 0;
  if (complete != nullptr)
    complete->SetVisible(counted && selected->total[row] == selected->registered[row], false);
  if (folder != nullptr) folder->SetVisible(counted, false);
  if (!counted) return;
  if (auto* text = package_->GetNodeText(kLayoutName, "ScoreText"))
    text->SetTextString(Language::ToFullWidthNumber(selected->registered[row], 3, true), false);
  if (auto* text = package_->GetNodeText(kLayoutName, "ScoreMax"))
    text->SetTextString(Language::ToFullWidthNumber(selected->total[row], 3, true), false);
}

bool GallerySeries::IsCategoryAllowed(int c) const {
  const GallerySeriesEntry* selected = GetSelected();
  if (selected == nullptr || c < 0 || c >= kCategories) return false;
  const std::string code = selected->GetCode();
  if (code == GameFlow::kHiddenSeries)
    return c == kCategoryProfile || (c == 2 && !selected->entries[2].empty());
  if (c == kCategoryProfile) return code != "G9981" && code != "G9990";
  return selected->total[c] > 0;
}

void GallerySeries::SetInput(bool enabled) {
  if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(enabled);
  for (const char* name : {"BtnSeries", "BtnScore"})
    if (auto* button = package_->GetNodeButton(kLayoutName, name))
      button->SetHitTestEnabled(enabled);
}

void GallerySeries::EnterCategories() {
  if (GetSelected() == nullptr) {
    PlaySe(kRefusedSound);
    return;
  }
  hover_ = -1;
  inCategories_ = true;
  categoryCursor_ = 0;
  categoryHover_ = -1;
  state_ = kStateCategory;
  PlaySe(kDecideSound);
  Refresh();
}

void GallerySeries::Choose() {
  categoryHover_ = -1;
  if (!IsCategoryAllowed(categoryCursor_)) {
    PlaySe(kRefusedSound);
    return;
  }
  beltFade_->StartIPO(0, 0.0f, true);
  SetInput(false);
  inputShown_ = false;
  PlaySe(kDecideSound);
  package_->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, true);
  sequenceStep_ = 0;
  opened_ = -1;
  sequence_ = [this](BriefingTask::BriefingTaskParam& param) { return OpenSequence(param); };
  state_ = kStateSequenceRun;
}

bool GallerySeries::OpenSequence(BriefingTask::BriefingTaskParam& param) {
  if (categoryCursor_ == kCategoryProfile) {
    // The belt fades out while the screen closes and back in over the
    // opened profile.
    beltFade_->Update(param.deltaTime);
    if (auto* belt = dynamic_cast<GalleryBelt*>(GetTask(kScreenBelt)))
      belt->SetAlpha(beltFade_->CalcIPO(0, 0, 0.0f, 1.0f));
  }
  switch (sequenceStep_) {
    case 0: {
      const int frames = package_->GetPlayedFrames(kLayoutName);
      const int half = std::max(1, package_->GetCurrentFrame(kLayoutName) + frames) / 2;
      if (package_->IsAnimePlaying(kLayoutName) && frames < half) return true;
      if (categoryCursor_ != kCategoryProfile) PlayBeltAnime(kBeltList, true, false);
      sequenceStep_ = 5;
      return true;
    }
    case 5: {
      if (package_->IsAnimePlaying(kLayoutName)) return true;
      const GallerySeriesEntry* selected = GetSelected();
      if (selected == nullptr) return false;
      const uint32_t word = selected->series.GetWord();
      GalleryTaskHandler* screen = nullptr;
      switch (categoryCursor_) {
        case 0:
          screen = new GalleryListUnit(word, selected->entries[0]);
          opened_ = kScreenListUnit;
          break;
        case 1:
          screen = new GalleryListWS(word, selected->entries[1]);
          opened_ = kScreenListWarship;
          break;
        case kCategoryProfile:
          screen = new GalleryProfileSeries(word, GetInformationPanel());
          opened_ = kScreenSeriesProfile;
          beltFade_->StartIPO(0, 0.0f, false);
          break;
        default:
          screen = new GalleryListChara(word, selected->entries[2]);
          opened_ = kScreenListCharacter;
          break;
      }
      Task()->AddTask(screen, opened_, true, GetId());
      SuspendTask(kSelf, -1);
      sequenceStep_ = 10;
      return true;
    }
    case 10:
      if (GetTask(opened_) != nullptr) return true;
      package_->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, false);
      Refresh();
      if (scrollBar_ != nullptr) scrollBar_->dirty = true;
      sequenceStep_ = 20;
      return true;
    case 20:
      if (IsBeltPlaying() || package_->IsAnimePlaying(kLayoutName)) return true;
      SetInput(true);
      inputShown_ = true;
      ShowInformation(kInformation);
      opened_ = -1;
      sequenceStep_ = -1;
      return false;
    default:
      return false;
  }
}

void GallerySeries::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr) return;
  const float dt = param != nullptr ? param->deltaTime : 0.0f;
  switch (state_) {
    case kStateOpening:
      if (IsBeltPlaying() || package_->IsAnimePlaying(kLayoutName)) break;
      state_ = kStateReady;
      [[fallthrough]];
    case kStateReady:
      SetInput(true);
      inputShown_ = true;
      ShowInformation(kInformation);
      state_ = inCategories_ ? kStateCategory : kStateSeries;
      break;
    case kStateSeries: {
      if (param == nullptr) break;
      const bool held = (param->buttons.held & Input::kAccelerate) != 0;
      if (BriefingTask::MoveCursorIndexScroll(param->buttons, Input::kUp, Input::kDown, &cursor_,
                                              &top_, static_cast<int>(series_.size()), kVisibleRows,
                                              true, true, held, kMoveSound) != 0) {
        hover_ = -1;
        Refresh();
      } else if ((param->buttons.triggered & Input::kConfirm) != 0) {
        EnterCategories();
      } else if ((param->buttons.triggered & Input::kCancel) != 0 ||
                 (param->mouse.triggered & Input::kSecondPointer) != 0) {
        OnReturn(returnButton_, Input::kSecondPointer);
      }
      break;
    }
    case kStateCategory: {
      if (param == nullptr) break;
      const bool held = (param->buttons.held & Input::kAccelerate) != 0;
      if (BriefingTask::MoveCursorIndex(param->buttons, Input::kUp, Input::kDown, &categoryCursor_,
                                        kCategories, true, true, held, kMoveSound) != 0) {
        hover_ = categoryHover_ = -1;
      } else if ((param->buttons.triggered & Input::kConfirm) != 0) {
        hover_ = -1;
        Choose();
      } else if ((param->buttons.triggered & Input::kCancel) != 0 ||
                 (param->mouse.triggered & Input::kSecondPointer) != 0) {
        state_ = kStateSeries;
        inCategories_ = false;
        PlaySe(kCancelSound);
      }
      break;
    }
    case kStateSequenceRun:
      if (RunSequence(&state_, param) && state_ == kStateReady) inCategories_ = true;
      break;
    case kStateLeaving:
      if (!package_->IsAnimePlaying(kLayoutName)) state_ = kStateEnd;
      break;
    case kStateEnd:
      EndTask(kSelf, -1);
      state_ = kStateEnd - 1;
      break;
    default:
      break;
  }
  if (scrollBar_ != nullptr) {
    scrollBar_->Update(top_, dt);
    if (returnButton_ != nullptr && returnButton_->IsHitTestEnabled()) {
      const int newTop = scrollBar_->CheckInput().resultTop;
      const int count = static_cast<int>(series_.size());
      if (newTop != top_ && newTop >= 0 && newTop <= std::max(0, count - kVisibleRows)) {
        const int selected = top_ + cursor_;
        top_ = newTop;
        cursor_ = std::clamp(selected - top_, 0, kVisibleRows - 1);
        if (top_ + cursor_ != selected) Refresh();
      }
    }
  }
  ShowLargeLogo();
}

void GallerySeries::ShowLargeLogo() {
  const GallerySeriesEntry* selected = GetSelected();
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  auto* logo = package_->GetNodeSprite(kLayoutName, "LogoImage");
  if (selected == nullptr || textures == nullptr || logo == nullptr) return;
  const std::string name = selected->GetCode() + "_l";
  if (!textures->HasTexture(name.c_str())) {
    std::string path = "data/images/series_logo_l/" + name + ".txd";
    if (selected->GetCode() == GameFlow::kHiddenSeries)
      path = LayoutAnime::GetLocalizedLayoutPath(path.c_str());
    if (!textures->HasDictionary(name)) textures->AddTxd(path.c_str(), 1, false);
  }
  logo->SetTexture(textures->FindTextureRef(name.c_str(), nullptr), 1.0f, false);
}

void GallerySeries::Draw() {
  if (scrollBar_ != nullptr) scrollBar_->Draw();
}

void GallerySeries::End() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void GallerySeries::OnSuspend() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void GallerySeries::OnResume() {
  if (package_ == nullptr) return;
  package_->SetVisible(true, kLayoutName);
  if (scrollBar_ != nullptr) scrollBar_->dirty = true;
  BindButton(kLayoutName, "return", [this](LayoutAnime::LayoutNodeButton* button, unsigned int m) {
    if ((state_ == kStateSeries || state_ == kStateCategory) && (m & Input::kFirstPointer) != 0)
      OnReturn(button, m);
  });
}

void GallerySeries::OnReturn(LayoutAnime::LayoutNodeButton*, uint32_t) {
  package_->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, true);
  PlayBeltAnime(kBeltMenu, true, true);
  state_ = kStateLeaving;
  PlaySe(kCancelSound);
  SetInput(false);
}

}  // namespace Gallery
