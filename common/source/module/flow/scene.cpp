#include "common/source/module/flow/scene.h"

namespace Scene {
namespace {

int g_sceneResultCode = 0;

constexpr const char* kTaskNames[kLast + 1] = {
    nullptr,
    "BootCheck",
    "Title::BootLogo",
    "Title::TitleMainTask",
    "NewGame::InitNewGame",
    "TopMenu::TopMenuTask",
    "BriefingRoom::BriefingRoomTask",
    "StageComment::StageCommentTask",
    "TMap::RootTask",
    "CommonLayout::TopQuestList",
    "GroupDispatch::GroupDispatchTask",
    "Gallery::GalleryTask",
    "EditBGM::EditBGMTask",
    "::Config",
    "StageComment::StageCommentTask",
    "EndrollTask",
};

Factory g_factories[kLast + 1] = {};

// The completion word's value while the campaign's completion is new.
constexpr uint32_t kCompletionNew = 1;

}  // namespace

int GetSceneResultCode() { return g_sceneResultCode; }
void SetSceneResultCode(int code) { g_sceneResultCode = code; }

bool IsValid(int id) { return id >= kFirst && id <= kLast; }

const char* GetTaskName(int id) { return IsValid(id) ? kTaskNames[id] : nullptr; }

void SetFactory(int id, Factory factory) {
  if (IsValid(id)) g_factories[id] = factory;
}

Factory GetFactory(int id) { return IsValid(id) ? g_factories[id] : nullptr; }

Id NextScene(int ended, int resultCode, uint32_t completionWord) {
  switch (ended) {
    case kBootCheck:
      return kBootLogo;
    case kBootLogo:
      return kTitle;
    case kTitle:
      if (resultCode == kResultNewGame) return kNewGame;
      if (resultCode == kResultTitle) return kTitle;
      return kTopMenu;
    case kTopMenu:
      switch (resultCode) {
        case kResultTitle:
          return kTitle;
        case kResultBriefingRoom:
          return kBriefingRoom;
        case kResultQuestList:
          return kQuestList;
        case kResultGroupDispatch:
          return kGroupDispatch;
        case kResultGallery:
          return kGallery;
        case kResultEditBgm:
          return kEditBgm;
        case kResultConfig:
          return kConfig;
        default:
          return kStageCommentOpening;
      }
    case kBriefingRoom:
      return resultCode == kResultGroupDispatch ? kGroupDispatch : kTopMenu;
    case kStageCommentOpening:
      return kTacticalMap;
    case kTacticalMap:
      if (resultCode == kResultTitle) return kTitle;
      if (resultCode == kResultClosingTalk) return kStageCommentClosing;
      return kTopMenu;
    case kStageCommentClosing:
      return completionWord == kCompletionNew ? kEndroll : kTopMenu;
    default:
      return kTopMenu;
  }
}

}  // namespace Scene
