#include "common/source/module/gallery/gallerymovie.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/flowids.h"
#include "common/source/module/gallery/gallerylist.h"
#include "common/source/module/gallery/galleryscreens.h"
#include "common/source/module/movie/eventplayer.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/movie/voicetable.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace Gallery {
namespace {

// The screen the layouts are made for.
constexpr float kDesignWidth = 1920.0f;
constexpr float kDesignHeight = 1080.0f;
constexpr const char* kMovieFolder = "data/movie/event/";
constexpr const char* kMovieExtension = ".umv";
// The watched-movie list keeps names of at most 15 characters.
constexpr size_t kMostNameLength = Briefing::BBMovieProfileList::kNameBytes - 1;
constexpr int kBeltMovies = 4;
constexpr float kScreenFadeSeconds = 0.5f;
constexpr uint32_t kSkipButtons = 0x180;
constexpr uint32_t kSkipPointers = 0x3;
constexpr const char* kSlots[4][2] = {
    {"ImgL1", "BtnL1"}, {"ImgM1", "BtnM1"}, {"ImgR1", "BtnR1"}, {"ImgR2", "BtnR2"}};

}  // namespace

bool MakeEventMoviePath(const char* name, std::string* path) {
  if (name == nullptr || path == nullptr) return false;
  const size_t length = strnlen(name, kMostNameLength + 1);
  if (length == 0 || length > kMostNameLength) return false;
  for (size_t i = 0; i < length; ++i) {
    const char c = name[i];
    const bool allowed =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!allowed) return false;
  }
  *path = std::string(kMovieFolder) + std::string(name, length) + kMovieExtension;
  return true;
}

void BuildMovieLists(std::vector<GalleryMovieSeries>* series,
                     std::vector<GalleryMovieEntry>* movies) {
  const int32_t seriesCount = Database::GetSeriesCount();
  const int32_t tableCount = Database::GetGalleryMovieCount();
  for (int32_t s = 0; s < seriesCount; ++s) {
    const uint32_t word = Database::GetSeries(s).GetWord();
    const int32_t first = static_cast<int32_t>(movies->size());
    Database::GalleryMovie matched;
    for (int32_t t = 0; t < tableCount; ++t) {
      const Database::GalleryMovie record = Database::GetGalleryMovie(t);
      if (static_cast<uint32_t>(record.GetGroup()) != word) continue;
      matched = record;
      for (int32_t k = 0; k < record.GetMovieCount(); ++k) {
        const char* name = record.GetName(k);
        if (name == nullptr) continue;
        movies->push_back({word, Briefing::BBMovieProfileList::IsMovieRegistered(name), name, k});
      }
    }
    if (!matched) continue;
    const std::string code = Database::formatSeriesCode(word);
    const bool conditional =
        std::find_if(std::begin(GameFlow::kListedSeries), std::end(GameFlow::kListedSeries),
                     [&](const char* c) { return code == c; }) != std::end(GameFlow::kListedSeries);
    if (conditional && static_cast<int32_t>(movies->size()) == first) continue;
    series->push_back({word, first, matched});
  }
}

GallerySeriesMovie::GallerySeriesMovie() = default;
GallerySeriesMovie::~GallerySeriesMovie() = default;

std::string GallerySeriesMovie::FormatNumber(int number) {
  return GalleryListBase::FormatInfoText(Database::GetMessageText(kNumberFormat),
                                         Language::ToFullWidthNumber(number, 2, false).c_str());
}

void GallerySeriesMovie::SetInput(bool enabled) {
  if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(enabled);
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnMovie"))
    button->SetHitTestEnabled(enabled);
  if (LayoutAnime::LayAniPackage* tab = package_->FindSubPackage(kTabPackage))
    for (const char* name : {"BtnPrevL2", "BtnNextR2"})
      if (auto* button = tab->GetNodeButton(kTabPackage, name)) button->SetHitTestEnabled(enabled);
}

void GallerySeriesMovie::Start() {
  GalleryTaskHandler::Start();
  if (package_ == nullptr) return;
  BuildMovieLists(&series_, &movies_);
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  for (const GalleryMovieSeries& s : series_) {
    const std::string name = Database::formatSeriesCode(s.series) + "_s";
    const std::string path = "data/images/series_logo_s/" + name + ".txd";
    if (textures != nullptr && !textures->HasDictionary(name))
      textures->AddTxd(path.c_str(), 1, false);
  }
  BindButton(kLayoutName, "return", [this](LayoutAnime::LayoutNodeButton* button, unsigned int m) {
    if (state_ == kStateBrowse && (m & Input::kFirstPointer) != 0) OnReturn(button, m);
  });
  if (LayoutAnime::LayAniPackage* tab = package_->FindSubPackage(kTabPackage)) {
    // The tab shows from the start, at the first frame of its step.
    tab->SetVisible(true, nullptr);
    tab->SetAnime(0, nullptr, 0.0f, false, false, 1.0f, false);
    if (LayoutAnime::LayAniPackage* cursor = tab->FindSubPackage("cursol_2_s"))
      cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
    const int steps[2] = {-1, 1};
    const char* names[2] = {"BtnPrevL2", "BtnNextR2"};
    for (int i = 0; i < 2; ++i) {
      if (auto* button = tab->GetNodeButton(kTabPackage, names[i])) {
        button->SetHitTestEnabled(false);
        const int step = steps[i];
        button->SetClickCallback([this, step](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
          if (state_ == kStateBrowse && (mask & Input::kFirstPointer) != 0) StartStep(step);
        });
      }
    }
  }
  package_->SetLoop(false, kLayoutName);
  package_->SetVisible(true, kLayoutName);
  package_->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, false);
  if (auto* loop = package_->GetNodeLoop(kLayoutName, "MovieListX")) {
    loop->SetLoopCount(kColumns, true);
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      auto* y = package_->GetNodeLoop(kLayoutName, "MovieListY");
      DrawCell(node->AsLoop()->GetCurrentIndex(), y != nullptr ? y->GetCurrentIndex() : 0);
    });
  }
  rows_ = (static_cast<int>(movies_.size()) + kColumns - 1) / kColumns;
  if (auto* loop = package_->GetNodeLoop(kLayoutName, "MovieListY"))
    loop->SetLoopCount(std::min(rows_, kVisibleRows), true);
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnMovie")) {
    button->SetAutoState(false);
    button->SetHitTestEnabled(false);
    button->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      if (state_ != kStateBrowse || movies_.empty()) return;
      auto* x = package_->GetNodeLoop(kLayoutName, "MovieListX");
      auto* y = package_->GetNodeLoop(kLayoutName, "MovieListY");
      if (x == nullptr || y == nullptr) return;
      const int index = (top_ + y->GetCurrentIndex()) * kColumns + x->GetCurrentIndex();
      if (index < 0 || index >= static_cast<int>(movies_.size()) || index == GetCursorIndex())
        return;
      cursorColumn_ = x->GetCurrentIndex();
      cursorRow_ = y->GetCurrentIndex();
      FollowCursor();
      PlaySe(kCursorSound);
    });
    button->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == kStateBrowse && (mask & Input::kFirstPointer) != 0) PlayCursorMovie();
    });
  }
  LayoutAnime::LayoutNodeFillRect* bar = package_->GetNodeFillRect(kLayoutName, "_ScrollBar");
  if (bar != nullptr && package_->GetNodeExternal(kLayoutName, "ScrollBar") != nullptr) {
    const LayoutAnime::Vec2 at = bar->GetPosition();
    scrollBar_ = std::make_unique<CommonLayout::CommonScrollBar>(
        bar->GetPriority(), at.x, at.y, rows_, kVisibleRows, bar->GetSize().height, 12.0f, 1.0f,
        package_->FindSubPackage("scrollBar"));
    scrollBar_->hideWhenAllFits = true;
    bar->SetVisible(false, true);
  }
  ShowInformation(kInformation);
  SelectSeries(0, true);
}

void GallerySeriesMovie::SelectSeries(int index, bool moveCursor) {
  if (index < 0 || index >= static_cast<int>(series_.size())) {
    seriesName_.clear();
  } else {
    current_ = target_ = index;
    const GalleryMovieSeries& s = series_[static_cast<size_t>(index)];
    const Database::Series record = Database::FindSeries(s.series);
    seriesName_ = record ? Database::GetSeriesName(record) : "";
    const int c = s.first;
    const int count = static_cast<int>(movies_.size());
    if (moveCursor && c >= 0) {
      // A series without movies starts where the next series' movies
      // begin: never past the last movie.
      const int at = std::min(c, std::max(0, count - 1));
      cursorColumn_ = at % kColumns;
      if (count <= kColumns * kVisibleRows) {
        top_ = 0;
        cursorRow_ = at / kColumns;
      } else if (at < top_ * kColumns) {
        top_ = at / kColumns;
        cursorRow_ = 0;
      } else if (at < (top_ + kVisibleRows) * kColumns) {
        cursorRow_ = (at - top_ * kColumns) / kColumns;
      } else if (count >= at + kColumns * kVisibleRows) {
        cursorRow_ = kVisibleRows - 1;
        top_ = at / kColumns - (kVisibleRows - 1);
      } else {
        top_ = rows_ - kVisibleRows;
        cursorRow_ = at / kColumns - top_;
      }
    }
  }
  if (LayoutAnime::LayAniPackage* tab = package_->FindSubPackage(kTabPackage))
    if (auto* text = tab->GetNodeText(kTabPackage, "SeriesName"))
      text->SetTextString(seriesName_, true);
}

void GallerySeriesMovie::FollowCursor() {
  const int index = GetCursorIndex();
  if (index < 0 || index >= static_cast<int>(movies_.size())) return;
  const uint32_t word = movies_[static_cast<size_t>(index)].series;
  for (size_t i = 0; i < series_.size(); ++i) {
    if (series_[i].series != word) continue;
    current_ = target_ = static_cast<int>(i);
    SelectSeries(current_, false);
    return;
  }
}

void GallerySeriesMovie::StartStep(int direction) {
  if (direction == 0 || series_.empty()) return;
  direction_ = direction;
  PlaySe(kMoveSound);
  SetInput(false);
  state_ = kStateStep;
}

void GallerySeriesMovie::PlayCursorMovie() {
  const int index = GetCursorIndex();
  if (index < 0 || index >= static_cast<int>(movies_.size())) return;
  if (!movies_[static_cast<size_t>(index)].registered) {
    PlaySe(kRefusedSound);
    return;
  }
  PlaySe(kDecideSound);
  Task()->FadeScreen(false, kScreenFadeSeconds, false);
  state_ = kStateSequenceRun;
  sequenceStep_ = 0;
  SetInput(false);
  sequence_ = [this](BriefingTask::BriefingTaskParam& param) { return PlaySequence(param); };
}

bool GallerySeriesMovie::PlaySequence(BriefingTask::BriefingTaskParam&) {
  auto* bg = dynamic_cast<GalleryBG*>(GetTask(kScreenBG));
  switch (sequenceStep_) {
    case 0: {
      if (!Task()->IsFadeEnd()) return true;
      std::string path;
      const GalleryMovieEntry& movie = movies_[static_cast<size_t>(GetCursorIndex())];
      if (!MakeEventMoviePath(movie.name, &path)) {
        // A name that would leave the movie folder or overrun the watched
        // list's names never reaches the file system.
        native::Log("## Gallery::GallerySeriesMovie::PlaySequence - a movie name is not valid\n");
        Task()->FadeScreen(true, kScreenFadeSeconds, false);
        sequenceStep_ = 20;
        return true;
      }
      if (bg != nullptr) bg->SetShowInformation(false);
      Task()->AddTask(new GalleryMoviePlayer(path), kScreenMoviePlayer, true, GetId());
      opened_ = kScreenMoviePlayer;
      SuspendTask(kSelf, -1);
      sequenceStep_ = 10;
      return true;
    }
    case 10:
      if (GetTask(opened_) != nullptr) return true;
      Task()->FadeScreen(true, kScreenFadeSeconds, false);
      opened_ = -1;
      if (bg != nullptr) bg->SetShowInformation(true);
      sequenceStep_ = 20;
      [[fallthrough]];
    case 20:
      if (!Task()->IsFadeEnd()) return true;
      if (auto* belt = dynamic_cast<GalleryBelt*>(GetTask(kScreenBelt))) belt->SetAlpha(1.0f);
      SetInput(true);
      sequenceStep_ = -1;
      return false;
    default:
      return false;
  }
}

void GallerySeriesMovie::DrawCell(int column, int row) {
  const int index = (row + top_) * kColumns + column;
  const int count = static_cast<int>(movies_.size());
  if (auto* s = package_->GetNodeSwitch(kLayoutName, "SWListItem"))
    s->SetSwitchIndex(index < count ? 0 : 1, false);
  const bool cursor = count > 0 && index == GetCursorIndex() && inputShown_;
  if (auto* mark = package_->GetNodeBase(kLayoutName, "cursor_anime"))
    mark->SetVisible(cursor, false);
  if (auto* button = package_->GetNodeButton(kLayoutName, "BtnMovie"))
    button->SetButtonState(cursor ? 2 : 0);
  if (index >= count) return;
  const GalleryMovieEntry& movie = movies_[static_cast<size_t>(index)];
  if (auto* s = package_->GetNodeSwitch(kLayoutName, "SWOpenClose"))
    s->SetSwitchIndex(movie.registered ? 0 : 1, false);
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  if (textures != nullptr) {
    if (auto* image = package_->GetNodeSprite(kLayoutName, "ImageMovie"))
      image->SetTexture(textures->FindTextureRef(movie.name, nullptr), 1.0f, false);
    const std::string logo = Database::formatSeriesCode(movie.series) + "_s";
    if (auto* image = package_->GetNodeSprite(kLayoutName, "ImageLogo"))
      image->SetTexture(textures->FindTextureRef(logo.c_str(), nullptr), 1.0f, false);
  }
  if (auto* text = package_->GetNodeText(kLayoutName, "MovieNum"))
    text->SetTextString(FormatNumber(index + 1), false);
}

void GallerySeriesMovie::DrawCarousel() {
  LayoutAnime::LayAniPackage* tab = package_->FindSubPackage(kTabPackage);
  const int n = static_cast<int>(series_.size());
  if (tab == nullptr || n == 0) return;
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  const int base = direction_ < 0 && state_ != kStateBrowse ? target_ : current_;
  for (int i = 0; i < 4; ++i) {
    const int shown = ((base + i - 1) % n + n) % n;
    const std::string name =
        Database::formatSeriesCode(series_[static_cast<size_t>(shown)].series) + "_gallery";
    if (auto* sprite = tab->GetNodeSprite(kTabPackage, kSlots[i][0])) {
      dav::TexturePtr texture =
          textures != nullptr ? textures->FindTextureRef(name.c_str(), nullptr) : nullptr;
      sprite->SetVisible(texture != nullptr, false);
      sprite->SetTexture(texture, 1.0f, false);
    }
    if (auto* button = tab->GetNodeButton(kTabPackage, kSlots[i][1]))
      button->SetButtonState(shown == target_ ? 2 : 0);
  }
}

void GallerySeriesMovie::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr) return;
  const float dt = param != nullptr ? param->deltaTime : 0.0f;
  const int count = static_cast<int>(movies_.size());
  switch (state_) {
    case kStateOpening:
      if (package_->IsAnimePlaying(kLayoutName)) break;
      state_ = kStateReady;
      [[fallthrough]];
    case kStateReady:
      SetInput(true);
      inputShown_ = true;
      ShowInformation(kInformation);
      state_ = kStateBrowse;
      break;
    case kStateBrowse: {
      if (param == nullptr) break;
      const bool held = (param->buttons.held & Input::kAccelerate) != 0;
      const bool vertical = BriefingTask::MoveCursorIndexScroll(
                                param->buttons, Input::kUp, Input::kDown, &cursorRow_, &top_, rows_,
                                kVisibleRows, true, true, held, kMoveSound) != 0;
      int columns = kColumns;
      if ((top_ + cursorRow_ + 1) * kColumns > count && count % kColumns != 0)
        columns = count % kColumns;
      if (cursorColumn_ >= columns) cursorColumn_ = std::max(0, columns - 1);
      const bool horizontal =
          BriefingTask::MoveCursorIndex(param->buttons, Input::kLeft, Input::kRight, &cursorColumn_,
                                        columns, true, true, held, kMoveSound) != 0;
      const uint32_t pressed = param->buttons.triggered;
      if (vertical || horizontal) {
        FollowCursor();
      } else if ((pressed & Input::kConfirm) != 0) {
        PlayCursorMovie();
      } else if ((pressed & (kPreviousSeries | kNextSeries)) != 0 && !series_.empty()) {
        const int step = (pressed & kPreviousSeries) != 0 ? -1 : 1;
        const int n = static_cast<int>(series_.size());
        if (held) {
          SelectSeries((current_ + step + n) % n, true);
          PlaySe(kMoveSound);
        } else {
          StartStep(step);
        }
      } else if ((pressed & Input::kCancel) != 0 ||
                 (param->mouse.triggered & Input::kSecondPointer) != 0) {
        OnReturn(returnButton_, Input::kSecondPointer);
      }
      break;
    }
    case kStateStep: {
      const int n = static_cast<int>(series_.size());
      target_ = (current_ + direction_ + n) % n;
      if (LayoutAnime::LayAniPackage* tab = package_->FindSubPackage(kTabPackage))
        tab->SetAnime(1, nullptr, 0.0f, true, false, 1.0f, direction_ < 0);
      state_ = kStateStepWait;
      break;
    }
    case kStateStepWait: {
      LayoutAnime::LayAniPackage* tab = package_->FindSubPackage(kTabPackage);
      if (tab != nullptr && tab->IsAnimePlaying(nullptr)) break;
      if (tab != nullptr) tab->SetAnime(1, nullptr, 0.0f, false, false, 1.0f, false);
      SelectSeries(target_, true);
      direction_ = 0;
      SetInput(true);
      state_ = kStateBrowse;
      break;
    }
    case kStateSequenceRun:
      RunSequence(&state_, param);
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
      if (newTop != top_ && newTop >= 0 && newTop <= std::max(0, rows_ - kVisibleRows)) {
        cursorRow_ = std::clamp(cursorRow_ + top_ - newTop, 0, kVisibleRows - 1);
        top_ = newTop;
      }
    }
  }
  DrawCarousel();
}

void GallerySeriesMovie::Draw() {
  if (scrollBar_ != nullptr) scrollBar_->Draw();
}

void GallerySeriesMovie::End() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void GallerySeriesMovie::OnSuspend() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void GallerySeriesMovie::OnResume() {
  if (package_ == nullptr) return;
  package_->SetVisible(true, kLayoutName);
  BindButton(kLayoutName, "return", [this](LayoutAnime::LayoutNodeButton* button, unsigned int m) {
    if (state_ == kStateBrowse && (m & Input::kFirstPointer) != 0) OnReturn(button, m);
  });
}

void GallerySeriesMovie::OnReturn(LayoutAnime::LayoutNodeButton*, uint32_t) {
  package_->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, true);
  PlayBeltAnime(kBeltMovies, true, true);
  state_ = kStateLeaving;
  PlaySe(kCancelSound);
  SetInput(false);
}

// ---- GalleryMoviePlayer -----------------------------------------------------------------

GalleryMoviePlayer::GalleryMoviePlayer(std::string path)
    : keptMusic_(BriefingTask::GetPlayingBgmNo()), path_(std::move(path)) {}

GalleryMoviePlayer::~GalleryMoviePlayer() {
  player_.reset();
  if (voiceTableHeld_) Movie::ReleaseVoiceTable();
  // The gallery's music again; when there was none, the movie's music
  // must not go on playing under the gallery.
  if (keptMusic_ >= 0)
    BriefingTask::PlayBgm(keptMusic_, -1.0f, 1);
  else if (movieMusic_ >= 0)
    BriefingTask::StopBgm(-1.0f);
}

void GalleryMoviePlayer::Start() {
  GalleryTaskHandler::Start();
  if (package_ == nullptr) return;
  player_ = std::make_unique<Movie::EventPlayer>();
  Movie::LoadVoiceTable();
  voiceTableHeld_ = true;
  player_->SetPriority(kPriority);
}

void GalleryMoviePlayer::Update(BriefingTask::BriefingTaskParam* param) {
  if (player_ == nullptr) {
    if (state_ != kStateEnd - 1) EndTask(kSelf, -1);
    state_ = kStateEnd - 1;
    return;
  }
  player_->Update();
  switch (state_) {
    case kStateOpen:
      // The voice table loads at Start; without it the movie plays with
      // its own sound only (the table's loader says so once). The movie
      // is buffered and started once, below, when it is ready: a start
      // asked for at the open as well starts the movie library's player
      // twice, and the second start finds no movie set and fails.
      player_->Play(path_, false);
      state_ = kStatePreparing;
      break;
    case kStatePreparing:
      if (player_->IsPreparing()) break;
      player_->Start();
      movieMusic_ = player_->GetStartBgmNumber();
      if (movieMusic_ >= 0) BriefingTask::PlayBgm(movieMusic_, -1.0f, 1);
      state_ = kStatePlaying;
      break;
    case kStatePlaying:
      if (param != nullptr && ((param->buttons.triggered & kSkipButtons) != 0 ||
                               (param->mouse.triggered & kSkipPointers) != 0)) {
        player_->Stop();
        state_ = kStateStopping;
      }
      [[fallthrough]];
    case kStateStopping:
      if (player_->IsPlaying() && !player_->IsStopped()) break;
      state_ = kStateEnd;
      break;
    case kStateEnd:
      EndTask(kSelf, -1);
      state_ = kStateEnd - 1;
      break;
    default:
      break;
  }
}

void GalleryMoviePlayer::Draw() {
  if (player_ == nullptr || state_ < kStatePlaying) return;
  // The picture fills the screen with its aspect kept, like the map's
  // movies (the screen's size before the window has one: the design's).
  const dav::math::Size2 screen = dav::DrawManager::GetScreenSize();
  const bool sized = screen.width > 0.0f && screen.height > 0.0f;
  player_->FitToScreen(sized ? screen.width : kDesignWidth, sized ? screen.height : kDesignHeight);
  player_->Draw();
}

}  // namespace Gallery
