#pragma once
// Constants several top menu screens share; each screen brings in the ones
// it uses with a using-declaration, so that its sources can share a unity
// batch.

#include <cstdint>

namespace TopMenu::Screens {

// System sounds (data/sound/se/system/).
inline constexpr const char* kDecideSound = "sa00010.hqa";
inline constexpr const char* kCancelSound = "sa00040.hqa";
inline constexpr const char* kRefusedSound = "sa00070.hqa";
inline constexpr const char* kPageSound = "sa00130.hqa";
inline constexpr const char* kCursorSound = "sa00140.hqa";

// Pixels per second of the scrolling (marquee) texts.
inline constexpr float kMarqueeSpeed = 100.0f;
// The stage-clear level that stands for any level.
inline constexpr int kAnyLevel = 4;
// The top menu's music track.
inline constexpr int kTopMenuMusic = 4;
// The flag word set once the all-clear bonus is open.
inline constexpr int kAllClearBonusWord = 80;
// The interpolation group of a screen's fade.
inline constexpr int32_t kFadeGroup = 0;

}  // namespace TopMenu::Screens
