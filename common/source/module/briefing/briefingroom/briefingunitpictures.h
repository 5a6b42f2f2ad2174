#pragma once
// The unit pictures of the design and exchange screens: the organisation
// picture ("data/images/unit_orga/m/<id>_m.txd") and the status picture
// ("data/images/unit_status/<id>_status.txd"). Each dictionary is read in
// the background on the first ask; until it has come (or when it cannot
// be read, which is reported once) the picture is empty.

#include <memory>
#include <utility>

#include "common/source/module/database/specid.h"
#include "engine/renderer/devicetexture.h"

namespace LayoutAnime {
class LayoutTexture;
class LayoutNodeSprite;
}  // namespace LayoutAnime

namespace BriefingRoom {

class UnitPictures {
 public:
  enum Kind { kOrganisation, kStatus };
  // A texture (null until loaded) and the fade it comes in with.
  using Picture = std::pair<dav::TexturePtr, float>;

  UnitPictures();
  ~UnitPictures();
  UnitPictures(const UnitPictures&) = delete;
  UnitPictures& operator=(const UnitPictures&) = delete;

  Picture Load(Kind kind, const Database::SpecId& id);
  // Steps the reading and the fades; once a frame while pictures show.
  void Update(float dt);
  // Shows the picture on the sprite (hidden while there is none) at
  // `alpha` times its fade.
  void Show(LayoutAnime::LayoutNodeSprite* sprite, Kind kind, const Database::SpecId& id,
            float alpha = 1.0f);

 private:
  std::unique_ptr<LayoutAnime::LayoutTexture> registry_;
};

}  // namespace BriefingRoom
