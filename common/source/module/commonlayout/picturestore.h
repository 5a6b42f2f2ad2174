#pragma once
// A store of status pictures (character pictures, series logos and the
// other status-image kinds) that a screen keeps for itself. Each picture's
// dictionary is read in the background on the first ask and registered
// once: asking again only looks the picture up, and a dictionary that
// cannot be read stays registered, empty, so it is neither read nor
// reported again. A dictionary evicted over the budget is read again on
// the next ask.

#include <memory>
#include <utility>

#include "common/source/module/commonlayout/statusimage.h"

namespace dav {
class Texture;
}
namespace LayoutAnime {
class LayoutTexture;
}

namespace CommonLayout {

class PictureStore {
 public:
  // A texture (null until it has loaded, or when it cannot) and the fade
  // it comes in with.
  using Picture = std::pair<std::shared_ptr<dav::Texture>, float>;

  // `budgetMiB` bounds the evictable pictures the store keeps.
  explicit PictureStore(float budgetMiB);
  ~PictureStore();
  PictureStore(const PictureStore&) = delete;
  PictureStore& operator=(const PictureStore&) = delete;

  // The picture of kind `kind` for `id`; its dictionary is registered on
  // the first ask with `evictionClass` as its class in the store.
  Picture Load(StatusImageKind kind, const Database::SpecId& id, int evictionClass);
  // Steps the reading, the fades and the eviction; once a frame while
  // pictures show.
  void Update(float dt);
  // Lets every picture go; the next ask reads it again.
  void Release();

 private:
  float budgetMiB_;
  std::unique_ptr<LayoutAnime::LayoutTexture> registry_;
};

}  // namespace CommonLayout
