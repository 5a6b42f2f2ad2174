#pragma once
// The dialogue log of the tactical map and of the stage talk: every talk
// line, telop line and event movie is logged when it is shown, and on
// request the full-screen log view (layout "backlog") lets the player
// scroll back through the speeches, replay a speech's voice, replay a
// movie and jump between scenes.
//
// The log keeps its entries (32 bytes each, the stored form) and derives
// display records from them: a speaker header, the speech's text lines, or
// a movie marker. The view shows at most 18 lines from its top record; a
// header counts one line and a movie marker two.
//
// Owner frame: Update (frame time, button and pointer records) returns
// true while the log is showing; Draw draws it. Show opens it once it is
// built. The entries survive a change of scene through one program-wide
// holding list (StashEntries / RestoreEntries). The map's log is saved with
// the map (Write / Load). Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/specid.h"
#include "common/source/system/input/inputstate.h"

namespace SaveLoad {
class SaveStream;
}
namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeFolder;
}  // namespace LayoutAnime

namespace CommonLayout {

class CommonScrollBar;
class ScreenCover;
class ScrollText;

class Backlog {
 public:
  static constexpr const char* kPackageName = "backlog";
  static constexpr const char* kArchiveEntry = "backlog.zip";
  static constexpr int32_t kPriority = 70000;
  static constexpr int kViewLines = 18;
  static constexpr int kLineHeight = 44;
  static constexpr float kFadeSeconds = 0.2f;
  static constexpr float kScrollBarLength = 792.0f;
  static constexpr float kSceneMarkRange = 732.0f;
  static constexpr int32_t kCoverPriority = 1000000;
  static constexpr int kMaxIcons = 7;
  static constexpr size_t kEntrySize = 32;
  static constexpr size_t kSavedHeaderSize = 12;
  // The table selector the scene-mark rebuild starts from.
  static constexpr int32_t kFirstSceneTable = 3;
  static constexpr int kTableCount = 5;

  enum EntryKind : uint8_t {
    kTalk = 0,
    kMovie = 1,
    kQuest = 2,  // a quest achieved; stores nothing
    kTelop = 6,
    kOwnCharacterTalk = 7,
    kSceneMark = 8,  // marks where a scene begins; stores no entry
  };
  enum RecordType : uint8_t { kHeader = 0, kTextLine = 1, kMovieMarker = 2 };
  enum RecordFlag : uint8_t { kFlagMovie = 0x1, kFlagVoice = 0x2, kFlagHead = 0x4 };
  enum RowType : uint8_t { kRowHeader = 0, kRowText = 1, kRowMovie = 2 };
  enum State : int32_t {
    kLoading = 0,
    kFadingIn = 2,
    kOpen = 3,
    kFadingOut = 6,
    kClosed = 7,
    kOpening = 8,
  };

  // One logged event, in its stored form.
  struct Entry {
    uint8_t kind = 0;
    uint8_t colour = 0;
    uint16_t speakerIndex = 0;
    Database::SpecId speaker = {};
    int32_t extra = -1;
    int32_t table = 0;
    int32_t messageId = 0;
    uint8_t iconCount = 0;
    uint8_t icons[kMaxIcons] = {};
    bool operator==(const Entry&) const = default;
  };

  // One line of the log as displayed.
  struct Record {
    uint8_t type = kHeader;
    uint8_t colour = 0;
    uint8_t flags = 0;
    uint16_t entry = 0;
    int32_t value = 0;
    std::string text;
    std::vector<uint8_t> icons;
    bool Heads() const { return (flags & kFlagHead) != 0; }
    bool operator==(const Record&) const = default;
  };

  // One repetition of the view's row loop.
  struct Row {
    int32_t first = 0;
    int32_t last = 0;
    uint8_t type = kRowHeader;
    int32_t height = 0;
    int32_t offset = 0;
    std::string text;
    bool voice = false;
    std::vector<uint8_t> icons;
  };

  // What one AddEntry call logs; the fields its kind reads are listed with
  // each kind below.
  struct Line {
    const Database::SpecId* speaker = nullptr;  // talk, telop (may be null)
    uint8_t colour = 0;                         // talk, telop, own character
    int32_t table = 0;                          // talk, telop, own character
    int32_t messageId = 0;                      // talk, telop, own character
    int32_t extra = -1;                         // telop: name message id or -1
    uint16_t speakerIndex = 0;                  // own character: pool index
    int32_t movieFirst = 0;                     // movie
    int32_t movieSecond = 0;                    // movie
  };

  using MovieCallback = std::function<void(int32_t, int32_t)>;
  using SecondCallback = std::function<void(int32_t)>;
  // Plays a voice file and answers its channel (-1 when nothing plays);
  // stops a channel. By default (and after null) the voice player's.
  using VoicePlay = std::function<int(const std::string& path)>;
  using VoiceStop = std::function<void(int channel)>;

  Backlog(int32_t priority, bool stageTalk);
  ~Backlog();
  Backlog(const Backlog&) = delete;
  Backlog& operator=(const Backlog&) = delete;

  // Logs one event of the kind (talk 0, movie 1, telop 6, own character 7,
  // scene mark 8; anything else adds nothing), builds its records and
  // moves the view to the newest lines.
  void AddEntry(uint8_t kind, const Line& line);
  // The same, one call per kind.
  void AddTalk(const Database::SpecId* speaker, uint8_t colour, int32_t table, int32_t messageId);
  void AddMovie(int32_t first, int32_t second);
  // `nameId`: the message id of the name shown without a speaker (-1:
  // none).
  void AddTelop(int32_t nameId, const Database::SpecId* speaker, int32_t table, int32_t messageId,
                uint8_t colour);
  void AddOwnCharacterTalk(uint16_t poolIndex, uint8_t colour, int32_t table, int32_t messageId);
  void AddSceneMark() { AddEntry(kSceneMark, Line{}); }
  // Stores the callbacks and adds the package "backlog" from the common
  // layout archive unless the layout manager has it.
  void LoadLayout(MovieCallback movie, SecondCallback second);
  // Opens the built, closed log.
  void Show();
  // The state machine; true while the log is showing.
  bool Update(float dt, const Input::ButtonState& buttons, const Input::MouseState& mouse);
  void Draw();
  bool IsFullyShown() const { return fade_ >= 1.0f; }
  void StopVoice();

  // The program-wide holding list that carries the entries across scenes.
  void StashEntries() const;
  void RestoreEntries();
  static void ClearHeldEntries();
  static const std::vector<Entry>& GetHeldEntries();

  // The stored form: top, selected record, entry count, the entries.
  size_t SavedSize() const { return kSavedHeaderSize + kEntrySize * entries_.size(); }
  bool Write(SaveLoad::SaveStream& stream) const;
  // Reads the stored form in place of the entries. A count that is
  // negative or runs past the end of the image is reported and nothing is
  // read beyond the count; the log keeps its entries then.
  bool Load(SaveLoad::SaveStream& stream);

  // Where scene mark i is drawn along its track (0 .. 732).
  float SceneMarkOffset(size_t i) const;

  // Pad and scroll-bar moves of the selection, previous/next scene jumps
  // (the open log's input calls these).
  void MoveDown(int step, bool pad, bool fresh);
  void MoveUp(int step, bool pad, bool fresh);
  void PreviousScene();
  void NextScene();
  // Activates the selected speech (voice replay) or movie marker.
  void Activate();

  // The stage shown at the head of the view.
  void SetStage(int32_t stageId, std::string title);
  static void SetVoiceFunctions(VoicePlay play, VoiceStop stop);
  // The file a speech's voice plays from; empty when it has none.
  static std::string VoicePath(int32_t table, int32_t messageId);

  int32_t GetState() const { return state_; }
  int32_t GetTop() const { return top_; }
  int32_t GetLastTop() const { return lastTop_; }
  int32_t GetSelected() const { return selected_; }
  int32_t GetVisibleRecords() const { return visibleRecords_; }
  int32_t GetVoiceChannel() const { return voiceChannel_; }
  float GetFade() const { return fade_; }
  const std::vector<Entry>& GetEntries() const { return entries_; }
  const std::vector<Record>& GetRecords() const { return records_; }
  const std::vector<Row>& GetRows() const { return rows_; }
  const std::vector<int32_t>& GetSceneMarks() const { return sceneMarks_; }
  // The header's name colour of a colour index (white for 6).
  static void NameColour(uint8_t colour, float rgba[4]);

 private:
  void BuildRecords(size_t entryIndex, bool asNew);
  void AppendTextLines(size_t entryIndex, bool asNew);
  void RebuildAll();
  void Refresh();
  void BuildRows();
  void BuildView();
  int32_t LastHead() const;
  int32_t HeadRowFirstAtOrAfter(int32_t target, bool strictly) const;
  int32_t HeadRowLastAtOrBefore(int32_t target, bool strictly) const;
  void Select(int32_t record);
  void HandleInput(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  void SetupLayout(LayoutAnime::LayAniPackage* package);
  void FillRow(LayoutAnime::LayoutNodeFolder* loop);
  void FillSceneMark(LayoutAnime::LayoutNodeFolder* loop);
  void ApplyFade(LayoutAnime::LayAniPackage* package);
  void PlaySound(const char* name) const;

  std::vector<Row> rows_;
  float fade_ = 0.0f;
  int32_t lastTop_ = 0;
  std::vector<int32_t> sceneMarks_;
  int32_t state_ = kLoading;
  int32_t priority_;
  int32_t stageTalk_;
  std::vector<Record> records_;
  std::vector<Entry> entries_;
  std::unique_ptr<CommonScrollBar> scrollBar_;
  std::unique_ptr<ScrollText> messageScroller_;
  // The black cover over the screen while the log fades in or out.
  std::unique_ptr<ScreenCover> cover_;
  bool built_ = false;
  int32_t top_ = 0;
  int32_t visibleRecords_ = 0;
  int32_t selected_ = -1;
  int32_t hovered_ = -1;
  int32_t voiceChannel_ = -1;
  MovieCallback movieCallback_;
  SecondCallback secondCallback_;
  bool activateRequest_ = false;
  bool closeRequest_ = false;
  bool previousRequest_ = false;
  bool nextRequest_ = false;
  int32_t stageId_ = 0;
  std::string stageTitle_;
};

}  // namespace CommonLayout
