#pragma once
// The gallery's collection lists of one series (screens 5, 6 and 7) on the
// layout "GalleryList": a grid of 5 columns and 4 visible rows of the
// entries the series screen gathered, a cursor, a scroll bar, the name,
// picture and registration state of the entry under the cursor and the
// panel that tells where it is obtained. Decide opens the command menu
// (screen 14) next to the cursor cell; the unit list's advice commands
// open the advice screens (17 to 20). Unregistered entries keep their
// cell: they are drawn dark (or veiled when a quest hides them) and read
// as the hidden-name message.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/misctables.h"
#include "common/source/module/gallery/gallerytask.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace CommonLayout {
class CommandMenu;
class CommonScrollBar;
class ScrollText;
}  // namespace CommonLayout

namespace Gallery {

// The screens the lists open.
enum ListScreenId : int16_t {
  kScreenCommandMenu = 14,
  kScreenAdviceDevelop = 17,
  kScreenAdviceDesign = 18,
  kScreenAdvicePersonal = 19,
  kScreenAdviceCommander = 20,
};

// One entry of a list: a profile record and whether the player has
// registered it, or one of the player's own characters (always
// registered).
struct GalleryListEntry {
  bool registered = false;
  Database::SpecProfile profile;
  // The own-character record (0..24) the entry shows; -1 for a profile.
  int ownCharacter = -1;
  // The profile names an acquisition quest of kind 2, and whether that
  // quest is open yet.
  bool questGated = false;
  bool questOpen = false;

  bool IsOwnCharacter() const { return ownCharacter >= 0; }
  // The spec the profile (or the own character) shows; all-zero without.
  Database::SpecId GetShownSpec() const;
  // A character's long name, the machine's name or the own character's
  // name; empty when none.
  std::string GetName() const;
  // The 11-character text of the machine, or of the character's picture
  // id, that names its pictures; empty when there is none.
  std::string GetSpecText() const;
  // The character picture id: the spec's, or the one the own character
  // chose; all-zero without.
  Database::SpecId GetPictureId() const;
};

// Where a unit can be obtained through the management menu.
struct GalleryAdviceSources {
  struct Development {
    Database::SpecId source;
    uint8_t level = 0;
  };
  struct Organisation {
    Database::SpecId key;
    std::vector<Database::SpecId> characters;
  };
  std::vector<Development> development;
  std::vector<std::pair<Database::SpecId, Database::SpecId>> design;
  std::vector<Organisation> organisation;

  // Development records leading to the spec, design records making it,
  // and the pilot list or kind-8 conversion that gives it.
  static GalleryAdviceSources Gather(const Database::SpecId& shown);
};

class GalleryListBase : public GalleryTaskHandler {
 public:
  static constexpr const char* kLayoutName = "GalleryList";
  static constexpr int kColumns = 5;
  static constexpr int kVisibleRows = 4;
  static constexpr int32_t kHiddenName = 103370;
  static constexpr const char* kMoveSound = "sa00080.hqa";
  static constexpr const char* kCursorSound = "sa00140.hqa";
  static constexpr const char* kDecideSound = "sa00010.hqa";
  static constexpr const char* kCancelSound = "sa00040.hqa";
  static constexpr const char* kRefusedSound = "sa00070.hqa";
  // The command menu's commands the lists offer.
  static constexpr int32_t kCommandStatus = 24;
  static constexpr int32_t kCommandProfile = 116;
  static constexpr int32_t kCommandDevelopment = 117;
  static constexpr int32_t kCommandDesign = 118;
  static constexpr int32_t kCommandOrganisation = 119;

  enum Kind : int32_t { kUnits = 0, kWarships = 1, kCharacters = 2 };
  enum State : int32_t {
    kStateOpening = 0,
    kStateReady = 5,
    kStateBrowse = 10,
    kStateSequenceRun = 100,
    kStateLeaving = 900,
    kStateEnd = -1,
  };

  GalleryListBase(Kind kind, uint32_t series, std::vector<GalleryListEntry> entries);
  ~GalleryListBase() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  void End() override;
  void OnActivate() override;
  void OnSuspend() override;
  void OnResume() override;
  void OnReturn(LayoutAnime::LayoutNodeButton* button, uint32_t mask) override;

  // The entry at an index (-1: the cursor's); null when invalid.
  const GalleryListEntry* GetEntry(int index = -1) const;
  int GetCursorIndex() const { return (top_ + cursorRow_) * kColumns + cursorColumn_; }
  int GetCursorColumn() const { return cursorColumn_; }
  int GetCursorRow() const { return cursorRow_; }
  int GetTopRow() const { return top_; }
  int GetRowCount() const { return rows_; }
  // The cell under the pointer, -1 for none.
  int GetHoverColumn() const { return hoverColumn_; }
  int GetHoverRow() const { return hoverRow_; }
  int32_t GetState() const { return state_; }
  bool IsReady() const { return ready_; }
  Kind GetKind() const { return kind_; }
  const std::vector<GalleryListEntry>& GetEntries() const { return entries_; }
  // The value the registration switch shows for the cursor entry.
  int GetRegistration() const { return registration_; }
  // The where-to-obtain panel: 1 when it tells something, and its text.
  int GetInfoShown() const { return infoShown_; }
  const std::string& GetContentText() const { return contentText_; }
  // The acquisition gauge: shown, and its fill (0..1).
  bool IsGaugeShown() const { return gaugeShown_; }
  float GetGaugeFill() const { return gaugeFill_; }
  CommonLayout::CommandMenu* GetCommandMenu() const;
  // "ＳＴＡＧＥ" + the stage number + "： " + its title while the quest is
  // open, the hidden-name message before; the no-stage texts without one.
  static std::string GetQuestStageLine(const Database::Quest& quest);
  // A message of the table with its one "%s" replaced by `value` (the
  // value is never read as a format), cut to the 255 bytes a 256-byte
  // buffer holds, before a character the cut would split.
  static std::string FormatInfoText(const char* format, const char* value);
  // `text` cut to at most `bytes` bytes, before a split character.
  static std::string CutText(std::string text, size_t bytes);

  // The command menu's choice (0: cancelled); ends the menu first.
  virtual void OnCommand(int32_t command);

 protected:
  // The commands the cursor entry offers, in menu order.
  virtual std::vector<int32_t> GatherCommands() const = 0;
  virtual void DrawCell(int column, int row);
  // The kind's registration value and gauge, then the obtain panel.
  virtual void RefreshKind(const GalleryListEntry* entry) = 0;
  virtual void SetupCounts();

  void RefreshCurrent();
  void ShowGetGauge(const Database::SpecId& spec);
  void ShowGetInfo(const GalleryListEntry* entry);
  void ShowHelp();
  void SetInputEnabled(bool enabled);
  void SetSwitch(const char* node, int index);
  void OnPadInput(const BriefingTask::BriefingTaskParam& param);
  void OnListClick();
  void OnDecide();
  // Fades the list out into a sequence that opens a sub-screen.
  void StartSequence(Sequence sequence);
  // The profile command: the pages of the registered entries from the
  // cursor's on (screen 16); false when the cursor entry has none.
  bool StartProfile();
  void OpenProfile();
  // The status command, the status button and the action button (0x40):
  // the cursor entry's status (screen 15) when it is registered and its
  // profile has a status page; refused ("sa00070.hqa") otherwise.
  void OnStatusButton();
  bool HasStatus(const GalleryListEntry* entry) const;
  // Fades the list out and back around a sub-screen that `open` adds.
  bool StartSubScreen(void (GalleryListBase::*open)());
  bool StartStatus();
  void OpenStatus();
  bool IsLayoutPlaying() const;
  LayoutAnime::LayoutNodeBase* Node(const char* name) const;

  Kind kind_;
  uint32_t series_;
  std::vector<GalleryListEntry> entries_;
  int32_t state_ = kStateOpening;
  int32_t awaited_ = -1;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> fade_;
  bool inputEnabled_ = false;
  int rows_ = 0;
  int cursorColumn_ = 0;
  int cursorRow_ = 0;
  int top_ = 0;
  int hoverColumn_ = -1;
  int hoverRow_ = -1;
  bool ready_ = false;
  int registration_ = 6;
  int infoShown_ = 0;
  std::string contentText_;
  bool gaugeShown_ = false;
  float gaugeFill_ = 0.0f;
  std::unique_ptr<CommonLayout::CommonScrollBar> scrollBar_;
  // The marquees of the texts too long for their frames, in the order of
  // kMarqueeTexts.
  enum Marquee { kMarqueeMain, kMarqueeSeries, kMarqueeListName, kMarqueeContent, kMarqueeStage };
  static constexpr const char* kMarqueeTexts[5] = {"MainName", "SeriesName", "ListName_T",
                                                   "ContentName", "StageName"};
  // Sets a text and starts its marquee over.
  void SetMarqueeText(Marquee marquee, const std::string& text);
  std::unique_ptr<CommonLayout::ScrollText> marquees_[5];
};

class GalleryListUnit final : public GalleryListBase {
 public:
  enum Advice : int32_t { kAdviceNone = 0, kAdviceDevelop = 1, kAdviceDesign = 2, kAdviceOrg = 3 };
  GalleryListUnit(uint32_t series, std::vector<GalleryListEntry> entries);
  void Start() override;
  void OnCommand(int32_t command) override;
  const std::vector<GalleryAdviceSources>& GetAdviceSources() const { return advice_; }
  // The advice cell's enabled flags (development, design, organisation).
  bool IsAdviceEnabled(int kind) const;

 protected:
  std::vector<int32_t> GatherCommands() const override;
  void RefreshKind(const GalleryListEntry* entry) override;
  void SetupCounts() override;

 private:
  void StartAdvice(Advice advice);
  void OpenAdvice();

  Advice advice_kind_ = kAdviceNone;
  std::vector<GalleryAdviceSources> advice_;
};

class GalleryListWS final : public GalleryListBase {
 public:
  GalleryListWS(uint32_t series, std::vector<GalleryListEntry> entries);

 protected:
  std::vector<int32_t> GatherCommands() const override;
  void RefreshKind(const GalleryListEntry* entry) override;
};

class GalleryListChara final : public GalleryListBase {
 public:
  GalleryListChara(uint32_t series, std::vector<GalleryListEntry> entries);

 protected:
  std::vector<int32_t> GatherCommands() const override;
  void RefreshKind(const GalleryListEntry* entry) override;
  void DrawCell(int column, int row) override;
};

// Screen 14: the command menu a list opens next to its cursor cell; it
// hands the choice (0 when cancelled) to the list that opened it.
class GalleryCommandMenu final : public GalleryTaskHandler {
 public:
  GalleryCommandMenu(GalleryListBase* list, std::vector<int32_t> commands, float x, float y);
  ~GalleryCommandMenu() override;
  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  CommonLayout::CommandMenu* GetMenu() const { return menu_.get(); }

 private:
  GalleryListBase* list_;
  std::unique_ptr<CommonLayout::CommandMenu> menu_;
  bool answered_ = false;
};

}  // namespace Gallery
