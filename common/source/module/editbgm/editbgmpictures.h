#pragma once
// The pictures of the music editor's screens: a character's status
// picture and a series' small logo, each read in the background into a
// picture store the screen owns. Asking again for a picture only looks
// it up; a dictionary that cannot be read leaves its picture empty (the
// reader reports it once).

#include "common/source/module/commonlayout/picturestore.h"
#include "common/source/module/database/specid.h"

namespace Database {
class MyCharaPart;
}
namespace LayoutAnime {
class LayoutNodeSprite;
}

namespace EditBGM {

class EditBGMPictures {
 public:
  // A texture (null until it has loaded, or when it cannot) and its fade.
  using Picture = CommonLayout::PictureStore::Picture;

  EditBGMPictures();
  ~EditBGMPictures();
  EditBGMPictures(const EditBGMPictures&) = delete;
  EditBGMPictures& operator=(const EditBGMPictures&) = delete;

  // The status picture of a character picture id; none for the zero id.
  Picture LoadCharaImage(const Database::SpecId& pictureId);
  // The small logo of a series (only the id's series counts); none for
  // series 0.
  Picture LoadSeriesLogo(const Database::SpecId& seriesId);
  // Steps the reading; once a frame.
  void Update(float dt);

 private:
  CommonLayout::PictureStore store_;
};

// The series of a track's logo (the entry's second word); zero for no
// entry.
Database::SpecId TrackSeries(const Database::MyCharaPart& entry);

// Shows a picture in a sprite: the texture and its fade, the sprite shown
// only while it has one. A null sprite is left alone.
void ShowPicture(LayoutAnime::LayoutNodeSprite* sprite, const EditBGMPictures::Picture& picture);

}  // namespace EditBGM
