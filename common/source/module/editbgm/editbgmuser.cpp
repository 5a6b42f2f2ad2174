#include "common/source/module/editbgm/editbgmuser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/sound/userbgmplay.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace EditBGM {
namespace {

constexpr const char* kVolumeSound = "sa00130.hqa";
constexpr float kMarqueeSpeed = 100.0f;
constexpr float kBarLength = 675.0f;
// The volume gauge's external package and its layout.
constexpr const char* kVolumeLayout = "Volume";
// The layout frame each pane change waits for.
constexpr int kPaneFrame = 15;
// The information line of each pane.
constexpr int32_t kAlbumHelp = 5604;
constexpr int32_t kTrackHelp = 5605;
constexpr int32_t kVolumeHelp = 5613;

}  // namespace

UserBGMControl::UserBGMControl() : music_(Sound::Specific::GetBgm().CurrentTrack()) {}
UserBGMControl::~UserBGMControl() = default;

void UserBGMControl::Start() {
  EditBGMTaskHandler::Start();
  if (package_ == nullptr) return;
  albums_ = {kOtherAlbum};
  const UserBgm::UserMusicEntry* music = UserBgm::GetUserMusicList();
  for (int i = 0; i < UserBgm::kUserMusicCount; ++i) {
    // The stored text may fill its field: it is read to its end at most.
    const std::string album(music[i].album, strnlen(music[i].album, sizeof(music[i].album)));
    if (!album.empty() && std::find(albums_.begin(), albums_.end(), album) == albums_.end())
      albums_.push_back(album);
  }
}

int UserBGMControl::CurrentTrack() const {
  return trackCursor_ >= 0 && trackCursor_ < static_cast<int>(tracks_.size())
             ? tracks_[static_cast<size_t>(trackCursor_)]
             : -1;
}

void UserBGMControl::Setup() {
  package_->SetVisible(true, kLayoutName);
  package_->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, false);
  if (auto* loop = package_->GetNodeLoop(kLayoutName, "AlbumLoop")) {
    loop->SetLoopCount(std::min(static_cast<int>(albums_.size()), kVisibleRows), true);
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { DrawAlbumRow(loop->GetCurrentIndex()); });
  }
  if (auto* loop = package_->GetNodeLoop(kLayoutName, "BgmLoop")) {
    loop->SetLoopCount(0, true);
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { DrawTrackRow(loop->GetCurrentIndex()); });
  }
  albumTitleMarquee_ = std::make_unique<CommonLayout::ScrollText>(
      package_->GetNodeText(kLayoutName, "SelectedAlbumTitle"), kMarqueeSpeed, false);
  trackTitleMarquee_ = std::make_unique<CommonLayout::ScrollText>(
      package_->GetNodeText(kLayoutName, "SelectedBgmTitle"), kMarqueeSpeed, false);
  // The rows share one text node: the row callbacks place it, moved on
  // the cursor row and at rest on the others.
  albumRowMarquee_ = std::make_unique<CommonLayout::ScrollText>(
      package_->GetNodeText(kLayoutName, "AlbumTitle"), kMarqueeSpeed, true);
  trackRowMarquee_ = std::make_unique<CommonLayout::ScrollText>(
      package_->GetNodeText(kLayoutName, "BgmTitle"), kMarqueeSpeed, true);
  RestartRowMarquee(kAlbums);
  // The rows' buttons: a click decides in its own pane, entering moves
  // that pane's cursor to the row.
  const struct {
    const char* button;
    const char* loop;
    int32_t pane;
    int* cursor;
    int* top;
  } rows[] = {{"AlbumButton", "AlbumLoop", kAlbums, &albumCursor_, &albumTop_},
              {"BgmButton", "BgmLoop", kTracks, &trackCursor_, &trackTop_}};
  for (const auto& row : rows) {
    auto* button = package_->GetNodeButton(kLayoutName, row.button);
    if (button == nullptr) continue;
    button->SetAutoState(false);
    const int32_t pane = row.pane;
    button->SetClickCallback([this, pane](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == pane && (mask & Input::kFirstPointer) != 0) clicks_ |= kDecide;
    });
    const char* loopName = row.loop;
    int* cursor = row.cursor;
    int* top = row.top;
    button->SetCursorEnterCallback(
        [this, pane, loopName, cursor, top](LayoutAnime::LayoutNodeButton*) {
          if (state_ != pane) return;
          const auto* loop = package_->GetNodeLoop(kLayoutName, loopName);
          const int count =
              pane == kAlbums ? static_cast<int>(albums_.size()) : static_cast<int>(tracks_.size());
          const int index = (loop != nullptr ? loop->GetCurrentIndex() : 0) + *top;
          if (index < 0 || index >= count) return;
          *cursor = index;
          RestartRowMarquee(pane);
          PlaySe(kCursorSound);
        });
  }
  const struct {
    const char* name;
    int32_t pane;
    uint8_t flag;
  } buttons[] = {{"OKButton", kAlbums, kDecide},       {"BgmOKButton", kTracks, kDecide},
                 {"VolumeOKButton", kVolume, kDecide}, {"AlbumCloseButton", kAlbums, kClose},
                 {"BgmCloseButton", kTracks, kClose},  {"VolumeCloseButton", kVolume, kClose},
                 {"PlayBgmButton", kTracks, kPlay}};
  for (const auto& b : buttons) {
    auto* button = package_->GetNodeButton(kLayoutName, b.name);
    if (button == nullptr) continue;
    const int32_t pane = b.pane;
    const uint8_t flag = b.flag;
    button->SetClickCallback([this, pane, flag](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == pane && (mask & Input::kFirstPointer) != 0) clicks_ |= flag;
    });
    if (flag != kDecide) continue;
    // The decide buttons show the pointer over them in their own pane.
    button->SetAutoState(false);
    button->SetCursorEnterCallback([this, pane](LayoutAnime::LayoutNodeButton* self) {
      if (state_ == pane) self->SetButtonState(2);
    });
    button->SetCursorLeaveCallback(
        [](LayoutAnime::LayoutNodeButton* self) { self->SetButtonState(0); });
  }
  const struct {
    const char* name;
    int step;
  } steps[] = {{"MinusButton", -1}, {"PlusButton", 1}};
  for (const auto& s : steps) {
    auto* button = package_->GetNodeButton(kLayoutName, s.name);
    if (button == nullptr) continue;
    const int step = s.step;
    button->SetClickCallback([this, step](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == kVolume && (mask & Input::kFirstPointer) != 0) SetVolume(volume_ + step);
    });
  }
  if (LayoutAnime::LayAniPackage* volume = package_->FindSubPackage(kVolumeLayout)) {
    if (auto* loop = volume->GetNodeLoop(kVolumeLayout, "VolumeLoop")) {
      loop->SetLoopCount(kVolumeSteps, true);
      loop->SetItemCallback([this, volume, loop](LayoutAnime::LayoutNodeFolder*) {
        const int cell = loop->GetCurrentIndex();
        if (auto* on = volume->GetNodeBase(kVolumeLayout, "IsEnable"))
          on->SetVisible(cell < volume_, false);
        if (auto* button = volume->GetNodeButton(kVolumeLayout, "Button"))
          button->SetButtonState(cell == gaugeHover_ ? 2 : 0);
      });
    }
    if (auto* button = volume->GetNodeButton(kVolumeLayout, "Button")) {
      button->SetAutoState(false);
      const auto cell = [volume] {
        const auto* loop = volume->GetNodeLoop(kVolumeLayout, "VolumeLoop");
        return loop != nullptr ? loop->GetCurrentIndex() : -1;
      };
      button->SetCursorEnterCallback([this, cell](LayoutAnime::LayoutNodeButton*) {
        if (state_ != kVolume) return;
        gaugeHover_ = cell();
        PlaySe(kVolumeSound);
      });
      button->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) { gaugeHover_ = -1; });
      button->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (state_ == kVolume && gaugeHover_ >= 0 && (mask & Input::kFirstPointer) != 0)
          SetVolume(gaugeHover_ + 1);
      });
    }
  }
  if (LayoutAnime::LayAniPackage* cursor = package_->FindSubPackage("cursor_anime"))
    cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  albumBar_ = MakeBar("scrollBar", static_cast<int32_t>(albums_.size()));
  trackBar_ = MakeBar("msRightScrollBar", 1);
  if (trackBar_ != nullptr) trackBar_->enabled = false;
  ChangePane(kAlbums);
}

std::unique_ptr<CommonLayout::CommonScrollBar> UserBGMControl::MakeBar(const char* node,
                                                                       int32_t total) const {
  // The bar's package is drawn in place of its external node, beside its
  // list: the bar's root stays at the node's own place.
  LayoutAnime::LayoutNodeExternal* external = package_->GetNodeExternal(kLayoutName, node);
  if (external == nullptr || external->GetPackage() == nullptr) return nullptr;
  return std::make_unique<CommonLayout::CommonScrollBar>(
      0, 0.0f, 0.0f, total, kVisibleRows, kBarLength, 12.0f, 1.0f, external->GetPackage());
}

void UserBGMControl::RestartRowMarquee(int32_t pane) {
  CommonLayout::ScrollText* marquee =
      pane == kAlbums ? albumRowMarquee_.get() : trackRowMarquee_.get();
  if (marquee == nullptr) return;
  marquee->Reset();
  const std::string name = pane == kAlbums ? AlbumName(albumCursor_) : TrackName(trackCursor_);
  marquee->SetupWithText(0.0f, name.c_str());
  marquee->Reset();
}

void UserBGMControl::RestartTitleMarquee(CommonLayout::ScrollText* marquee,
                                         const std::string& text) {
  if (marquee == nullptr || marquee->GetNode() == nullptr) return;
  marquee->Reset();
  marquee->GetNode()->SetTextString(text, true);
  marquee->SetupWithText(0.0f, text.c_str());
  marquee->Reset();
}

std::string UserBGMControl::AlbumName(int index) const {
  return index >= 0 && index < static_cast<int>(albums_.size())
             ? albums_[static_cast<size_t>(index)]
             : std::string();
}

std::string UserBGMControl::TrackName(int index) const {
  if (index < 0 || index >= static_cast<int>(tracks_.size())) return {};
  const UserBgm::UserMusicEntry& entry =
      UserBgm::GetUserMusicList()[tracks_[static_cast<size_t>(index)]];
  return std::string(entry.fileName, strnlen(entry.fileName, sizeof(entry.fileName)));
}

void UserBGMControl::ChangePane(int32_t pane) {
  pane_ = pane;
  state_ = kChange;
}

bool UserBGMControl::MoveCursor(const Input::ButtonState& buttons, int* cursor, int* top,
                                int count) {
  if (count <= 0) return false;
  int row = *cursor - *top;
  const bool held = (buttons.held & Input::kAccelerate) != 0;
  if (BriefingTask::MoveCursorIndexScroll(buttons, Input::kUp, Input::kDown, &row, top, count,
                                          kVisibleRows, true, true, held, kCursorSound) == 0)
    return false;
  *cursor = *top + row;
  return true;
}

void UserBGMControl::Preview() {
  const int track = CurrentTrack();
  if (track < 0) return;
  const bool kept = Sound::Specific::GetBgm().IsRestart();
  Sound::Specific::GetBgm().SetRestart(true);
  UserBgm::PlayUserTrack(track);
  Sound::Specific::GetBgm().SetRestart(kept);
}

void UserBGMControl::SetVolume(int step) {
  step = std::clamp(step, 0, kVolumeSteps);
  const int track = CurrentTrack();
  if (step == volume_ || track < 0) return;
  volume_ = step;
  UserBgm::GetUserMusicList()[track].volume = static_cast<float>(step) / kVolumeSteps;
  Preview();
  PlaySe(kVolumeSound);
}

void UserBGMControl::AlbumInput(const BriefingTask::BriefingTaskParam& param) {
  const uint32_t pressed = param.buttons.triggered;
  if ((pressed & Input::kConfirm) != 0 || (clicks_ & kDecide) != 0) {
    const std::string& album = albums_[static_cast<size_t>(albumCursor_)];
    const std::string match = albumCursor_ == 0 ? std::string() : album;
    tracks_.clear();
    const UserBgm::UserMusicEntry* music = UserBgm::GetUserMusicList();
    for (int i = 0; i < UserBgm::kUserMusicCount; ++i) {
      if (music[i].path[0] == '\0') continue;
      const std::string name(music[i].album, strnlen(music[i].album, sizeof(music[i].album)));
      if (name == match) tracks_.push_back(i);
    }
    clicks_ = tracks_.empty() ? 0 : kHasTracks;
    if (trackBar_ != nullptr)
      trackBar_->SetRange(static_cast<int32_t>(tracks_.size()), kVisibleRows, -1.0f, 12.0f, 1.0f);
    PlaySe(kDecideSound);
    trackCursor_ = trackTop_ = 0;
    package_->SetAnime(2, kLayoutName, 0.0f, true, false, 1.0f, false);
    if (auto* exist = package_->GetNodeSwitch(kLayoutName, "IsExistBgm"))
      exist->SetSwitchIndex(tracks_.empty() ? 1 : 0, true);
    if (auto* loop = package_->GetNodeLoop(kLayoutName, "BgmLoop"))
      loop->SetLoopCount(std::min(static_cast<int>(tracks_.size()), kVisibleRows), true);
    if (auto* ok = package_->GetNodeButton(kLayoutName, "OKButton")) ok->SetButtonState(0);
    RestartTitleMarquee(albumTitleMarquee_.get(), album);
    RestartRowMarquee(kTracks);
    ChangePane(kTracks);
    return;
  }
  if ((pressed & Input::kCancel) != 0 || (param.mouse.triggered & Input::kSecondPointer) != 0 ||
      (clicks_ & kClose) != 0) {
    PlaySe(kCancelSound);
    package_->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, true);
    ChangePane(kLeaving);
    return;
  }
  if (MoveCursor(param.buttons, &albumCursor_, &albumTop_, static_cast<int>(albums_.size()))) {
    RestartRowMarquee(kAlbums);
    return;
  }
  const int top = albumBar_ != nullptr ? albumBar_->CheckInput().resultTop : albumTop_;
  if (top != albumTop_ && top >= 0) {
    albumTop_ = top;
    albumCursor_ = std::clamp(albumCursor_, albumTop_, albumTop_ + kVisibleRows - 1);
    RestartRowMarquee(kAlbums);
  }
}

void UserBGMControl::TrackInput(const BriefingTask::BriefingTaskParam& param) {
  const uint32_t pressed = param.buttons.triggered;
  if ((pressed & Input::kCancel) != 0 || (param.mouse.triggered & Input::kSecondPointer) != 0 ||
      (clicks_ & kClose) != 0) {
    PlaySe(kCancelSound);
    if (music_ >= 0) Sound::Specific::GetBgm().Play(music_);
    package_->SetAnime(2, kLayoutName, 0.0f, true, false, 1.0f, true);
    ChangePane(kAlbums);
    return;
  }
  if ((clicks_ & kHasTracks) == 0) return;
  if ((pressed & Input::kShowDetail) != 0 || (clicks_ & kPlay) != 0) {
    Preview();
    return;
  }
  if ((pressed & Input::kConfirm) != 0 || (clicks_ & kDecide) != 0) {
    const int track = CurrentTrack();
    if (track < 0) return;
    PlaySe(kDecideSound);
    const UserBgm::UserMusicEntry& entry = UserBgm::GetUserMusicList()[track];
    volume_ = volumeStart_ =
        std::clamp(static_cast<int>(std::lround(entry.volume * kVolumeSteps)), 0, kVolumeSteps);
    package_->SetAnime(3, kLayoutName, 0.0f, true, false, 1.0f, false);
    if (auto* ok = package_->GetNodeButton(kLayoutName, "BgmOKButton")) ok->SetButtonState(0);
    RestartTitleMarquee(trackTitleMarquee_.get(), TrackName(trackCursor_));
    ChangePane(kVolume);
    return;
  }
  if (MoveCursor(param.buttons, &trackCursor_, &trackTop_, static_cast<int>(tracks_.size()))) {
    RestartRowMarquee(kTracks);
    return;
  }
  const int top = trackBar_ != nullptr ? trackBar_->CheckInput().resultTop : trackTop_;
  if (top != trackTop_ && top >= 0) {
    trackTop_ = top;
    trackCursor_ = std::clamp(trackCursor_, trackTop_, trackTop_ + kVisibleRows - 1);
    RestartRowMarquee(kTracks);
  }
}

void UserBGMControl::VolumeInput(const BriefingTask::BriefingTaskParam& param) {
  const uint32_t pressed = param.buttons.triggered;
  bool leave = false;
  if ((pressed & Input::kConfirm) != 0 || (clicks_ & kDecide) != 0) {
    PlaySe(kDecideSound);
    leave = true;
  } else if ((pressed & Input::kCancel) != 0 ||
             (param.mouse.triggered & Input::kSecondPointer) != 0 || (clicks_ & kClose) != 0) {
    PlaySe(kCancelSound);
    const int track = CurrentTrack();
    if (track >= 0)
      UserBgm::GetUserMusicList()[track].volume = static_cast<float>(volumeStart_) / kVolumeSteps;
    volume_ = volumeStart_;
    leave = true;
  } else if ((param.buttons.repeat & Input::kLeft) != 0) {
    SetVolume(volume_ - 1);
  } else if ((param.buttons.repeat & Input::kRight) != 0) {
    SetVolume(volume_ + 1);
  }
  if (!leave) return;
  gaugeHover_ = -1;
  package_->SetAnime(3, kLayoutName, 0.0f, true, false, 1.0f, true);
  ChangePane(kTracks);
}

void UserBGMControl::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr || IsEnded()) return;
  const float dt = param != nullptr ? param->deltaTime : 0.0f;
  switch (state_) {
    case 0:
      Setup();
      break;
    case kChange:
      // The pane's animation reaches its mark, or has ended short of it.
      if (package_->IsAnimePlaying(kLayoutName) &&
          package_->GetCurrentFrame(kLayoutName) < kPaneFrame)
        break;
      if (pane_ == kLeaving) {
        state_ = kLeaving;
        EndTask(kSelf, GetReturnId());
        return;
      }
      state_ = pane_;
      // Only the current pane's list takes the pointer on its bar.
      if (albumBar_ != nullptr) albumBar_->enabled = pane_ == kAlbums;
      if (trackBar_ != nullptr) trackBar_->enabled = pane_ == kTracks;
      ShowInformation(pane_ == kAlbums ? kAlbumHelp : pane_ == kTracks ? kTrackHelp : kVolumeHelp);
      break;
    case kAlbums:
      if (param != nullptr) AlbumInput(*param);
      break;
    case kTracks:
      if (param != nullptr) TrackInput(*param);
      break;
    case kVolume:
      if (param != nullptr) VolumeInput(*param);
      break;
    default:
      return;
  }
  clicks_ &= kHasTracks;
  if (albumBar_ != nullptr) albumBar_->Update(albumTop_, dt);
  if (trackBar_ != nullptr) trackBar_->Update(trackTop_, dt);
  // The marquees of the pane shown advance: the album rows always, the
  // album's title and its track rows from the track pane on, the track's
  // title in the volume pane.
  const int32_t shown = state_ == kChange ? pane_ : state_;
  if (albumRowMarquee_ != nullptr) albumRowMarquee_->Update(dt);
  if (shown == kTracks || shown == kVolume) {
    if (albumTitleMarquee_ != nullptr) albumTitleMarquee_->Update(dt);
    if (trackRowMarquee_ != nullptr) trackRowMarquee_->Update(dt);
  }
  if (shown == kVolume && trackTitleMarquee_ != nullptr) trackTitleMarquee_->Update(dt);
}

void UserBGMControl::DrawAlbumRow(int row) {
  const int index = albumTop_ + row;
  if (row < 0 || index >= static_cast<int>(albums_.size())) return;
  if (auto* title = package_->GetNodeText(kLayoutName, "AlbumTitle")) {
    title->SetTextString(albums_[static_cast<size_t>(index)], false);
    PlaceRowText(title, albumRowMarquee_.get(), index == albumCursor_);
  }
  if (auto* button = package_->GetNodeButton(kLayoutName, "AlbumButton"))
    button->SetButtonState(index == albumCursor_ ? 2 : 0);
}

void UserBGMControl::DrawTrackRow(int row) {
  const int index = trackTop_ + row;
  if (row < 0 || index >= static_cast<int>(tracks_.size())) return;
  const UserBgm::UserMusicEntry& entry =
      UserBgm::GetUserMusicList()[tracks_[static_cast<size_t>(index)]];
  if (auto* title = package_->GetNodeText(kLayoutName, "BgmTitle")) {
    title->SetTextString(
        std::string(entry.fileName, strnlen(entry.fileName, sizeof(entry.fileName))), false);
    PlaceRowText(title, trackRowMarquee_.get(), index == trackCursor_);
  }
  if (auto* button = package_->GetNodeButton(kLayoutName, "BgmButton"))
    button->SetButtonState(index == trackCursor_ ? 2 : 0);
  if (auto* selected = package_->GetNodeBase(kLayoutName, "IsSelectedBgm"))
    selected->SetVisible(index == trackCursor_, false);
}

void UserBGMControl::PlaceRowText(LayoutAnime::LayoutNodeText* text,
                                  const CommonLayout::ScrollText* marquee, bool onCursor) {
  if (marquee == nullptr) return;
  if (onCursor) {
    text->SetPosition(marquee->GetCurrentX(), marquee->GetCurrentY(), false);
    text->SetAlpha(marquee->GetCurrentAlpha(), false);
  } else {
    text->SetPosition(marquee->GetRestX(), marquee->GetRestY(), false);
    text->SetAlpha(1.0f, false);
  }
}

void UserBGMControl::Draw() {
  if (albumBar_ != nullptr) albumBar_->Draw();
  if (trackBar_ != nullptr) trackBar_->Draw();
}

void UserBGMControl::End() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
  if (music_ >= 0) Sound::Specific::GetBgm().Play(music_);
}

}  // namespace EditBGM
