#pragma once
// The sortie screen (map task type 121): a window over the map that shows
// the player's four groups for the chosen sortie point. The player moves a
// cursor over the four group rows and a bottom row of two buttons (stage
// start, briefing), switches between the sortie points of the two ordinals
// ("L" and "R", or the shoulder buttons), chooses the group that sorties at
// the current point (asking first when that moves the group or displaces
// another one), visits the briefing room and comes back, asks to start the
// stage or closes the screen.
//
// The screen places no unit. The sortie placement operation (type 123,
// a SortieHost) opens it, is its event listener and reads the result when
// it ends: kFlagStageStart (start asked for), kFlagClosed (closed), else a
// decided sortie of `groupIndex` at `currentPoint`, displacing
// `otherGroupIndex` (-1 none) and moving from `otherPoint` (null none).
//
// The layout "groupSally" comes from the sortie package
// "data/layout/map/tmapPlayerSally.pkd"; without it the screen stays
// waiting with nothing drawn. The question dialog and the briefing room
// belong to the map's root, which installs their makers (SetMapHooks);
// without them a question is answered "no" and the briefing is skipped.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "common/source/module/tmap/effect/fade.h"
#include "common/source/module/tmap/window/sally/sallypackage.h"
#include "common/source/module/tmap/window/sally/sallyrules.h"
#include "common/source/module/tmap/window/sally/sortiepoint.h"

namespace CommonLayout {
class ScrollText;
}
namespace LayoutAnime {
class LayAniPackage;
class LayoutTexture;
}  // namespace LayoutAnime

namespace TMap {

class PlayerSallyHeader;
class PlayerSallyPoint;

class PlayerSally final : public Task,
                          public Task::EventListener,
                          public TimingListener,
                          public Fade::Listener {
 public:
  static constexpr uint16_t kTypeId = TaskType::kPlayerSally;
  static constexpr const char* kLayoutName = "groupSally";
  static constexpr int32_t kTutorialId = 600070;
  // Help lines.
  static constexpr int32_t kHelpGroupRow = 4540;
  static constexpr int32_t kHelpStageStart = 4550;
  static constexpr int32_t kHelpBriefing = 200;
  // Texts: a group row's title (+ 10 x row) and the raid capacity line
  // (+ the ordinal, one integer).
  static constexpr int32_t kGroupTitleText = 103660;
  static constexpr int32_t kCapacityText = 103646;
  static constexpr int32_t kRootPriority = 3000;
  static constexpr int32_t kDialogPriority = 3700;
  static constexpr int32_t kTimingFadeIn = 21;
  static constexpr int32_t kTimingFadeOut = 22;
  static constexpr float kFadeSeconds = 0.15f;
  static constexpr float kCursorMoveSeconds = 0.5f;
  static constexpr int kBottomRow = 4;

  // `flags` bits.
  static constexpr uint8_t kFlagShown = 0x01;
  static constexpr uint8_t kFlagClosed = 0x02;
  static constexpr uint8_t kFlagStageStart = 0x04;
  static constexpr uint8_t kFlagDecideAfterMove = 0x08;
  static constexpr uint8_t kFlagButtonReleased = 0x20;
  static constexpr uint8_t kFlagOrdinal0Released = 0x40;
  static constexpr uint8_t kFlagOrdinal1Released = 0x80;
  // `pointerFlags` bits.
  static constexpr uint8_t kPointerClose = 0x01;

  // The pad's bits as the screen reads them.
  static constexpr uint32_t kPadCancelStart = 0x2;
  static constexpr uint32_t kPadUp = 0x4;
  static constexpr uint32_t kPadNextColumn = 0x8;
  static constexpr uint32_t kPadDown = 0x10;
  static constexpr uint32_t kPadPreviousColumn = 0x20;
  static constexpr uint32_t kPadBriefing = 0x40;
  static constexpr uint32_t kPadDecide = 0x80;
  static constexpr uint32_t kPadClose = 0x100;
  static constexpr uint32_t kPadPreviousPoint = 0x400;
  static constexpr uint32_t kPadNextPoint = 0x800;
  // The second shoulder pair, which switches the points instead when the
  // options put the unit search on it (the first pair's search off).
  static constexpr uint32_t kPadPreviousPointSecond = 0x1000;
  static constexpr uint32_t kPadNextPointSecond = 0x2000;
  static constexpr size_t kShoulderOptionByte = 27;
  // The glyph kinds "L1Icon" and "R1Icon" show with the second pair.
  static constexpr int kPreviousPointSecondGlyph = 7;
  static constexpr int kNextPointSecondGlyph = 11;

  // States (see Update).
  enum State : int32_t {
    kStateSetUp = 0,
    kStateFadeIn = 2,
    kStateTutorial = 3,
    kStateTutorialWait = 4,
    kStateInput = 5,
    kStateBriefingFade = 6,
    kStateBriefingCovering = 7,
    kStateBriefing = 8,
    kStateBriefingBack = 9,
    kStateRestoring = 10,
    kStateUncovering = 11,
    kStateUncovered = 12,
    kStateFadeOut = 13,
    kStateFadingOut = 14,
    kStateDialog = 15,
    kStateEnd = 16,
    kStateSwitchMap = 17,
    kStateSwitchingMap = 18,
    kStateMoveCursor = 19,
    kStateCursorMoving = 20,
  };

  // What the map's root provides: the two-button question over the map
  // (type 18; priority and message key), its answer once it is removed
  // (1 the first button, other values no), and the hand-over to the
  // briefing room for a group.
  using QuestionFactory = Task* (*)(int32_t priority, const char* messageKey);
  using AnswerReader = int8_t (*)(const Task* question);
  using BriefingStarter = void (*)(intptr_t groupIndex);
  static void SetMapHooks(QuestionFactory question, AnswerReader answer, BriefingStarter briefing);

  // `point` may be null (opened from the operation's menu); the list is
  // copied (the records stay the operation's). A group index outside 0..3
  // starts on group 0.
  PlayerSally(SallyPoint* point, std::vector<SallyPoint*> list, int group);
  ~PlayerSally() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;
  void OnTiming(TimingParameter* timing) override;
  void OnFadeInEnd(Fade* fade) override;
  void OnFadeOutEnd(Fade* fade) override;

  // The rules for the screen's current point and selected group.
  SallyRules Rules() const;
  // Whether the point switch sits on the second shoulder pair (the
  // options' shoulder-button choice, read when the layout is set up).
  bool UsesSecondShoulderPair() const { return secondShoulderPair_; }
  // The layout once it is set up; null before.
  LayoutAnime::LayAniPackage* GetPackage() const;
  const std::string& GetUnitTextureName() const { return unitTextureName; }

  int32_t state = kStateSetUp;
  uint8_t flags = 0;
  uint8_t pointerFlags = 0;
  int32_t groupIndex = 0;
  int32_t pointCursor = 0;
  int32_t buttonColumn = 0;
  SallyPoint* currentPoint = nullptr;
  SallyPoint* targetPoint = nullptr;
  std::vector<SallyPoint*> points;
  int16_t otherGroupIndex = -1;
  SallyPoint* otherPoint = nullptr;
  std::unique_ptr<CommonLayout::ScrollText> nameScroll;
  std::unique_ptr<LayoutAnime::LayoutTexture> unitTexture;
  std::string unitTextureName;

 private:
  SortieHost* Host() const;
  PlayerSallyHeader* Header() const;
  PlayerSallyPoint* Markers() const;
  Map* ShownMap() const;
  Stage* GetStage() const;

  void SetUpLayout();
  void SetupGroupItem(int row);
  void SetupUnitChipItem(int item);
  void SetupPointItem(int row);
  void OnGroupCursor(int id);
  void OnGroupChanged();
  void HandleInput(const TaskParam& param);
  void DecideGroupRow();
  void Decide();
  void RequestStageStart();
  void Close();
  void GoToPoint(SallyPoint* point);
  void ApplySwitch(SallyPoint* point);
  void UpdatePointMarkers(bool leaving);
  void LoadUnitImage();
  void ApplyUnitImage();
  void StartFade(int32_t id, float from, float to);
  void SetRootAlpha(float alpha);

  SallyLayoutPackage package_{kLayoutName};
  Task* dialog_ = nullptr;  // the root owns it
  bool fadeOutDone_ = false;
  int8_t loopGroupRow_ = -1;  // the group row "UnitChipLoop" is drawn for
  bool secondShoulderPair_ = false;
};

}  // namespace TMap
