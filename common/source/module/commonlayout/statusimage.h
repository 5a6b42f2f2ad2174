#pragma once
// Where the status pictures lie: each picture of a unit, warship,
// character or series is one texture dictionary (".txd") below
// "data/images/" (talk pictures below "data/tmap/txds/"). A screen
// registers the path with its layout texture registry and then finds the
// texture by the name. Stateless; any screen may call them.
//
// Kinds 0..12: 0 unit status, 1 character status, 2 character pick-up,
// 3 quick chip, 4 large series logo, 5..7 series unit, warship and
// character banners, 8..10 the three talk faces of a character (one
// dictionary), 11 small series logo (in the language's folder), 12 warship
// level-up picture. Series kinds use only the series code of the id.

#include <cstdint>
#include <string>

#include "common/source/module/database/specid.h"

namespace CommonLayout {

using StatusImageKind = uint32_t;
inline constexpr StatusImageKind kStatusImageKinds = 13;
// The kinds more than one screen asks for by name.
inline constexpr StatusImageKind kCharaStatusPicture = 1;
inline constexpr StatusImageKind kSmallSeriesLogo = 11;

// The texture's name inside its dictionary; empty for a kind above 12.
std::string GetStatusImageName(StatusImageKind kind, const Database::SpecId& id);
// The dictionary's path below the data folder; empty for a kind above 12.
std::string GetStatusImagePath(StatusImageKind kind, const Database::SpecId& id);

}  // namespace CommonLayout
