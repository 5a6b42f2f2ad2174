#pragma once
// Scene 5, the top menu: the hub between stages. A menu-screen task that
// loads the package "topmenu" ("data/layout/topmenu/topmenu.zip") and the
// stage power-up list, waits behind an opaque black fade until both are
// there, and hosts its screens by these ids:
//   0 background and title bar (TopMenuBG), 1 effect background
//   (TopMenuEffectBG), 2 entry sequencer (TopMenuSwitch), 3 menu frame
//   (TopMenuBase), 6 top screen (TopMenuTop), 8 series select, 9 stage
//   select, 11 stage start, 18 message dialog.
// It fades through interpolation group 0 and a full-screen rectangle at
// priority 10000, and ends only through SetNextScene, which leaves the
// scene result code for the switch.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/briefing/briefingtask/briefingtaskmanager.h"
#include "common/source/module/briefing/briefingtask/screenfade.h"

namespace LayoutAnime {
class LayAniPackage;
class LayAniObject;
class LayoutNodeButton;
class LayoutNodeSprite;
class LayoutTexture;
}  // namespace LayoutAnime

namespace GroupDispatch {
class GroupDispatchReturnDisplayer;
}

namespace TMap {
class PowerUpList;
struct PowerUpRecord;
}  // namespace TMap

namespace TopMenu {

// Screen ids of the top menu task.
enum ScreenId : int16_t {
  kScreenBG = 0,
  kScreenEffectBG = 1,
  kScreenSwitch = 2,
  kScreenBase = 3,
  kScreenAllClearBonus = 4,
  kScreenNewGetInfo = 5,
  kScreenTop = 6,
  kScreenStageFlow = 7,
  kScreenSeriesSelect = 8,
  kScreenStageSelect = 9,
  kScreenStageStart = 11,
  kScreenSaveLoad = 12,
  kScreenSaveRemove = 13,
  kScreenTutorial = 16,
  kScreenMovie = 17,
  kScreenDialog = 18,
};

// One playable series: its key (the series word of a spec id), the music
// slot 0..13 (13: no music of its own) and its opened stages in stage
// table order.
struct SeriesEntry {
  uint32_t seriesKey = 0;
  int32_t musicSlot = 0;
  std::vector<int32_t> stageIds;
};

// Stages the series list treats specially.
inline constexpr int32_t kHiddenStageId = 999010;
inline constexpr int32_t kFinalStageId = 990010;

// The series that hold at least one opened stage, from the stage table:
// stage 999010 never counts, 990010 only once the completion word is not
// 0; entries sorted by key (unsigned), music slots given in the order the
// series were found.
std::vector<SeriesEntry> BuildSeriesEntries(uint32_t completionWord);
// The music slot of the n-th series found.
int32_t MusicSlotForIndex(int index);
// The series key in its text form "%c%04d" (letter, then number).
std::string SeriesCode(uint32_t key);
// The stage picture code: "%03d_%03d" of (id / 1000, (id mod 1000) / 10 x
// 10) without its last character (101010 gives "101_01").
std::string StageCode(int32_t stageId);
// Sets a sprite's texture from the registry (with the alpha the registry
// gives); nothing without a sprite or a registry.
void SetSpriteTexture(LayoutAnime::LayoutNodeSprite* sprite, LayoutAnime::LayoutTexture* textures,
                      const std::string& name, const std::string& dictionary = {});
// Plays a sound effect by file name.
void PlaySe(const char* name);
// (count + index + step) mod count for a step through `count` entries;
// 0 when there are none (an empty list never divides by zero).
int WrapIndex(int index, int step, int count);

// What every screen of the top menu has: its package and layout (not
// owned), and the return button and wait callback the stage-choosing
// screens share.
class TopMenuTaskHandler : public BriefingTask::BriefingTaskHandler {
 public:
  using WaitCallback = std::function<bool(BriefingTask::BriefingTaskParam&)>;
  using ClickCallback = std::function<void(LayoutAnime::LayoutNodeButton*, unsigned int)>;

  LayoutAnime::LayAniPackage* GetPackage() const { return package_; }
  LayoutAnime::LayAniObject* GetLayout() const { return layout_; }
  LayoutAnime::LayoutNodeButton* GetReturnButton() const { return returnButton_; }
  class TopMenuTask* Task() const;

 protected:
  // Binds the return button: the node, or for an External node the
  // button "Button" of its layout in its sub-package (whose animation 0 is
  // then selected, looping, not playing). The button gets automatic
  // looks, the callback as click callback and pointer input off. Nothing
  // without the package, a name or the callback.
  void BindReturnButton(const char* layout, const char* node, ClickCallback callback);
  // Runs the wait callback once; false (and the callback released) when
  // there is none or it answers false.
  bool RunWait(BriefingTask::BriefingTaskParam& param);

  LayoutAnime::LayAniPackage* package_ = nullptr;
  LayoutAnime::LayAniObject* layout_ = nullptr;
  LayoutAnime::LayoutNodeButton* returnButton_ = nullptr;
  int32_t subState_ = 0;
  WaitCallback wait_;
};

class TopMenuTask final : public BriefingTask::BriefingTaskManager {
 public:
  static constexpr const char* kPackageFolder = "data/layout/topmenu/";
  static constexpr const char* kPackageName = "topmenu";
  static constexpr const char* kLogoDictionary = "data/topmenu/logo_img.txd";
  static constexpr const char* kSeriesDictionary = "data/topmenu/series_img.txd";
  static constexpr int32_t kFadePriority = 10000;
  static constexpr float kTextureBudgetMiB = 500.0f;
  static constexpr int32_t kReturnDisplayerPriority = 2000;
  // Music of group dispatch and of the gallery, played on the way there.
  static constexpr int kGroupDispatchMusic = 6;
  static constexpr int kGalleryMusic = 8;

  // SetNextScene kinds.
  enum NextKind : int32_t {
    kNextStage = 0,
    kNextTitle = 1,
    kNextBriefingRoom = 2,
    kNextGroupDispatch = 3,
    kNextStageStart = 4,
    kNextQuestList = 5,
    kNextGallery = 6,
    kNextConfig = 7,
    kNextEditBgm = 8,
  };

  TopMenuTask();
  // Deletes the fade and the power-up list and removes the package.
  ~TopMenuTask() override;

  // Queues the package, creates the power-up list, adds the switch
  // (screen 2, active), makes the fade opaque black at once, gives the
  // task a 500 MiB texture registry with the logo and series
  // dictionaries, builds the series list and makes the notice of returned
  // groups.
  void Start() override;
  // Until the package, the power-up list and the notice of returned groups
  // are there only they load;
  // then the fade, the texture registry and the screens.
  void Update(const TaskUpdateParam& param) override;
  // The fade rectangle, the package, the screens.
  void Draw() override;

  void StartFade(bool fadeIn, float duration, bool white);
  bool IsFadeDone() const;
  float GetFadeAlpha() const;
  bool IsFadeWhite() const { return fade_ != nullptr && fade_->IsWhite(); }
  // Leaves the scene result for the kind (see NextKind: 1 the title, 2 the
  // management menu, 3 group dispatch, 5 the quest list, 6 the gallery, 7
  // the options scene, 8 the music editor, any other the next stage) and
  // requests the end of the task.
  void SetNextScene(int32_t kind);
  // The scene result code SetNextScene leaves for a kind.
  static int SceneCodeForKind(int32_t kind);

  void BuildSeriesList();
  const std::vector<SeriesEntry>& GetSeriesList() const { return series_; }
  // True and the key of the entry holding the stage.
  bool FindSeriesOfStage(int32_t stageId, uint32_t* key) const;
  // Index of the entry with that key, -1 when none.
  int FindSeriesIndex(uint32_t key) const;
  // The power-up records of (stage, level) that name a character and are
  // not excluded; empty before the list has loaded.
  void GetPowerUps(int32_t stageId, int32_t level, std::vector<TMap::PowerUpRecord>* out) const;

  bool IsReady() const { return ready_; }
  LayoutAnime::LayAniPackage* GetPackage() const { return package_; }
  TMap::PowerUpList* GetPowerUpList() const { return powerUps_.get(); }
  // The notice of groups back from a dispatch (made by Start, priority
  // 2000); the top screen updates and draws it.
  GroupDispatch::GroupDispatchReturnDisplayer* GetReturnDisplayer() const {
    return returnDisplayer_.get();
  }

 private:
  LayoutAnime::LayAniPackage* package_ = nullptr;
  bool ready_ = false;
  std::unique_ptr<TMap::PowerUpList> powerUps_;
  std::vector<SeriesEntry> series_;
  std::unique_ptr<BriefingTask::ScreenFade> fade_;
  std::unique_ptr<GroupDispatch::GroupDispatchReturnDisplayer> returnDisplayer_;
};

// Registers the top menu (scene 5) with the scene switch.
void RegisterScenes();

}  // namespace TopMenu
