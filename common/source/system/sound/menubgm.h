#pragma once
// Music of the menus, chosen through the music assignment store: the
// top menu's scene slots (slot 0: the management menu) and the series
// slots 0..12 of the series select. With the options' custom music on, a
// slot the player has assigned in the music editor plays that assignment
// (a game track, an own-character parts track or one of the player's own
// files); otherwise, or when the assignment cannot be played, the slot's
// default number plays. Both play through the music player with its
// current play parameters and answer its channel (-1 for none or a slot
// outside the store).

namespace Sound {

// Scene slot 0..7 (defaults 5, 15, 16, 17, 18, 19, 20, 25).
int PlayMenuBgm(int slot);
// Series slot 0..12 (defaults 51, 73, 93, 107, 123, 143, 149, 168, 182,
// 217, 206, 242, 272).
int PlaySeriesBgm(int slot);

}  // namespace Sound
