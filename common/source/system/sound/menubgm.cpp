#include "common/source/system/sound/menubgm.h"

#include "common/source/system/sound/userbgmplay.h"

namespace Sound {

int PlayMenuBgm(int slot) { return UserBgm::PlaySceneMusic(slot); }

int PlaySeriesBgm(int slot) { return UserBgm::PlayMenuMusic(slot); }

}  // namespace Sound
