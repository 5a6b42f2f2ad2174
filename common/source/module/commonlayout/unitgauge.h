#pragma once
// The small gauge layouts (HP, EN, tension, unit and pilot experience)
// that status windows embed as External nodes. A window binds
// FillGaugeExternal as the External node's item callback with the gauge's
// sub-package, the unit shown and the gauge size; the callback runs every
// time the node is drawn and fills the gauge of the node's own kind. The
// gauge nodes are looked up in every layout of the gauge package. Main
// thread only.

#include <cstdint>

#include "engine/math/size2.h"

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeFolder;
}  // namespace LayoutAnime
namespace Military {
struct Character;
struct Machine;
}  // namespace Military
namespace GameState {
class MapUnit;
}

namespace CommonLayout {

// The gauge kinds, the External node's type value.
enum UnitGaugeKind : int {
  kHpGauge = 0,
  kEnGauge = 1,
  kTensionGauge = 2,
  kUnitExpGauge = 3,
  kPilotExpGauge = 4,
};

// The width filled by value of maximum over the full width: 0 when the
// maximum is 0, at least 1 when the value is above 0.
float GaugeFillWidth(int64_t value, int64_t maximum, float width);

// "BaseRect" takes the full size, "GaugeRect" the fill width.
void SetGauge(LayoutAnime::LayAniPackage* package, int32_t value, int32_t maximum,
              dav::math::Size2 size);
// The gauge (as SetGauge) of the machine's HP or EN: the live map unit's
// value while the machine is on the map, else the maximum (1 of 1 without
// a machine).
void SetHpGauge(LayoutAnime::LayAniPackage* package, const Military::Machine* machine,
                dav::math::Size2 size);
void SetEnGauge(LayoutAnime::LayAniPackage* package, const Military::Machine* machine,
                dav::math::Size2 size);
// Experience towards the next level (full from level 99); without a
// machine or character an empty gauge.
void SetUnitExpGauge(LayoutAnime::LayAniPackage* package, const Military::Machine* machine,
                     dav::math::Size2 size);
void SetPilotExpGauge(LayoutAnime::LayAniPackage* package, const Military::Character* character,
                      dav::math::Size2 size);
// The tension zones ("BlueRect", "GreenRect", "RedRect" end at the
// threshold bands), the cursor "MPCursor" and the full-width value
// "MPValue" at the current tension.
void SetTensionGauge(LayoutAnime::LayAniPackage* package, const Military::Character* character,
                     dav::math::Size2 size);

// The unit's member's group belongs to the player's army.
bool IsPlayerForceUnit(const GameState::MapUnit* unit);

// The External node's item callback. A size of (0, 0) is the default:
// 96 x 8 for HP and EN, 172 x 8 for the others. A carrier platform shows
// its rider; the experience gauges show only for the player's units.
void FillGaugeExternal(LayoutAnime::LayoutNodeFolder* node, LayoutAnime::LayAniPackage* package,
                       const GameState::MapUnit* unit, dav::math::Size2 size);

}  // namespace CommonLayout
