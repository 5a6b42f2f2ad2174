#pragma once
// The music editor's browser of the player's own music (screen 7) on the
// layout "EditBGMSettings": the albums (the top-level folders of the
// imported music folder, "Other" for the files directly in it), the
// tracks of the chosen album, and the playback volume of the chosen track
// in ten steps. 0x40 previews a track; each volume step plays it again at
// the new volume. Volumes change in the music store at once; cancel in
// the volume pane puts back the volume the track had when it opened.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/editbgm/editbgmtask.h"

namespace CommonLayout {
class CommonScrollBar;
class ScrollText;
}  // namespace CommonLayout

namespace LayoutAnime {
class LayoutNodeText;
}

namespace EditBGM {

class UserBGMControl final : public EditBGMTaskHandler {
 public:
  static constexpr const char* kLayoutName = "EditBGMSettings";
  static constexpr const char* kOtherAlbum = "Other";
  static constexpr int kVisibleRows = 14;
  static constexpr int kVolumeSteps = 10;

  enum Pane : int32_t { kAlbums = 1, kTracks = 2, kVolume = 3, kChange = 4, kLeaving = 5 };
  enum Click : uint8_t { kHasTracks = 1, kDecide = 2, kClose = 4, kPlay = 8 };

  UserBGMControl();
  ~UserBGMControl() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  void End() override;

  int32_t GetState() const { return state_; }
  const std::vector<std::string>& GetAlbums() const { return albums_; }
  const std::vector<int>& GetTracks() const { return tracks_; }
  int GetAlbumCursor() const { return albumCursor_; }
  int GetAlbumTop() const { return albumTop_; }
  int GetTrackCursor() const { return trackCursor_; }
  int GetVolumeStep() const { return volume_; }
  const CommonLayout::CommonScrollBar* GetAlbumBar() const { return albumBar_.get(); }
  const CommonLayout::CommonScrollBar* GetTrackBar() const { return trackBar_.get(); }
  const CommonLayout::ScrollText* GetAlbumRowMarquee() const { return albumRowMarquee_.get(); }
  const CommonLayout::ScrollText* GetTrackRowMarquee() const { return trackRowMarquee_.get(); }

 private:
  void Setup();
  void ChangePane(int32_t pane);
  void AlbumInput(const BriefingTask::BriefingTaskParam& param);
  void TrackInput(const BriefingTask::BriefingTaskParam& param);
  void VolumeInput(const BriefingTask::BriefingTaskParam& param);
  // Moves a cursor over `count` rows with its window of 14; true on a move.
  bool MoveCursor(const Input::ButtonState& buttons, int* cursor, int* top, int count);
  void SetVolume(int step);
  void Preview();
  void DrawAlbumRow(int row);
  void DrawTrackRow(int row);
  int CurrentTrack() const;
  // The bar drawn by the external node `node` of the layout; null without
  // that node or its package.
  std::unique_ptr<CommonLayout::CommonScrollBar> MakeBar(const char* node, int32_t total) const;
  // The cursor row's marquee of that pane starts again for the row's name.
  void RestartRowMarquee(int32_t pane);
  // A title shows `text` and its marquee starts again.
  static void RestartTitleMarquee(CommonLayout::ScrollText* marquee, const std::string& text);
  // A row's shared text node: where the marquee has it on the cursor row,
  // at rest with full alpha elsewhere.
  static void PlaceRowText(LayoutAnime::LayoutNodeText* text,
                           const CommonLayout::ScrollText* marquee, bool onCursor);
  std::string AlbumName(int index) const;
  std::string TrackName(int index) const;

  int32_t state_ = 0;
  int32_t pane_ = kAlbums;
  uint8_t clicks_ = 0;
  std::unique_ptr<CommonLayout::CommonScrollBar> albumBar_;
  std::unique_ptr<CommonLayout::CommonScrollBar> trackBar_;
  std::unique_ptr<CommonLayout::ScrollText> albumRowMarquee_;
  std::unique_ptr<CommonLayout::ScrollText> albumTitleMarquee_;
  std::unique_ptr<CommonLayout::ScrollText> trackRowMarquee_;
  std::unique_ptr<CommonLayout::ScrollText> trackTitleMarquee_;
  std::vector<std::string> albums_;
  std::vector<int> tracks_;
  int32_t music_ = -1;
  int albumCursor_ = 0;
  int albumTop_ = 0;
  int trackCursor_ = 0;
  int trackTop_ = 0;
  int volume_ = 0;
  int volumeStart_ = 0;
  int gaugeHover_ = -1;
};

}  // namespace EditBGM
