#pragma once
// The small status panel of the tactical map: the external layout
// "simpleStatus" filled with a machine and the character in one of its
// crew slots (name, level, HP and EN of the machine; name and level of
// the character). The map's unit windows use it, and the status screen's
// troop page shows the member under its cursor with it.

#include "common/source/module/database/records.h"

namespace LayoutAnime {
class LayAniPackage;
}

namespace TMap {

class SimpleStatus {
 public:
  static constexpr const char* kLayout = "simpleStatus";

  // Fills the layout "simpleStatus" of `package`; a missing machine or
  // character leaves its nodes hidden. Nothing without a package.
  static void Fill(LayoutAnime::LayAniPackage* package, const Military::Machine* machine,
                   const Military::Character* character);
};

}  // namespace TMap
