#pragma once
// What the Reel players need of the library: the player list, the decode
// lock, the library's settings and what it started itself.
#include <cstdint>

struct MwReelPlayer;

// A player's place in the library's player list (embedded in the player).
struct MwReelListLink {
  MwReelPlayer* owner;
  MwReelListLink* next;
};

void mwReel_AddPlayer(MwReelListLink* link);
void mwReel_RemovePlayer(MwReelListLink* link);
// The library started the streaming bandwidth manager / middleware server.
int32_t mwReel_OwnsSbuf();
int32_t mwReel_OwnsServer();
// The delegation words of the configuration.
void mwReel_GetDelegates(int32_t* count, const int32_t** table, int32_t* value);

// Library constants the players read.
inline constexpr int32_t MWREEL_LATE_FRAME_CHECK = 1;
inline constexpr float MWREEL_LATE_FRAME_FACTOR = 1.0f;
inline constexpr float MWREEL_BUFFERING_RATIO = 0.8f;
