#pragma once
// Scene identifiers of the root task's scene switch and the global scene
// result code, cleared whenever a scene is created and written only by
// the ending scene.

namespace Scene {

enum Id : int {
  kNone = 0,
  kBootCheck = 1,
  kBootLogo = 2,
  kTitle = 3,
  kNewGame = 4,
  kTopMenu = 5,
  kBriefingRoom = 6,
  kStageCommentOpening = 7,
  kTacticalMap = 8,
  kQuestList = 9,
  kGroupDispatch = 10,
  kGallery = 11,
  kEditBgm = 12,
  kConfig = 13,
  kStageCommentClosing = 14,
  kEndroll = 15,
};

int GetSceneResultCode();
void SetSceneResultCode(int code);

}  // namespace Scene
