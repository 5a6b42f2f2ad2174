#pragma once
// Tutorials: short explanation pages from the resident tutorial table.
// TutorialDialog shows one tutorial, or a set the player pages through, in
// a box that opens and closes with a small scale animation, and marks every
// page it shows as seen (tutorialflags.h). TutorialListPanel lists every
// tutorial available so far and opens the chosen one in its dialog.
//
// Both are plain objects: the owner calls Update every frame and Draw in
// its draw pass. A dialog opened directly (OpenTutorial, or with a first
// id) is finished in state 5; a chained tutorial (one with a next id) shows
// its follower on decide instead of closing.

#include <cstdint>
#include <memory>
#include <vector>

struct TaskUpdateParam;

namespace LayoutAnime {
class LayAniPackage;
}

namespace CommonLayout {

class CommonScrollBar;
class InformationMessage;
class TutorialListPanel;

inline constexpr const char* kTutorialDialogPath = "data/layout/common/tutorialDialog.zip";
inline constexpr const char* kTutorialDialogPackage = "tutorialDialog";
inline constexpr const char* kTutorialListPath = "data/layout/common/tutorial.zip";
inline constexpr const char* kTutorialListPackage = "tutorial";

class TutorialDialog {
 public:
  enum State : int32_t {
    kSetUp = 0,
    kIdle = 1,
    kOpening = 2,
    kShown = 3,
    kClosing = 4,
    kFinished = 5,
  };
  static constexpr const char* kOpenSound = "sa00260.hqa";

  // With a first id, that tutorial is the only page and opens at once.
  TutorialDialog(int32_t priority, int32_t firstId = 0);

  static void LoadLayout();
  static void UnloadLayout();

  void SetPages(const std::vector<int32_t>& ids) { pages_ = ids; }
  // Shows page `index` (state above 0 and a valid index only).
  void Open(int index);
  void OpenTutorial(int32_t id);
  // The current tutorial's follower, when it has one in the table, becomes
  // the only page and is shown; whether it did.
  bool ShowNext();
  void Update(const TaskUpdateParam& param);
  void Draw();

  void SetListPanel(TutorialListPanel* panel) { listPanel_ = panel; }
  int32_t GetState() const { return state_; }
  int GetPage() const { return page_; }
  const std::vector<int32_t>& GetPages() const { return pages_; }
  // Whether the page shown uses the tall box.
  bool IsTall() const { return tall_; }

  // The picture of a tutorial (the "ImageSwitch" index), -1 for none.
  static int PictureOf(int32_t id);

 private:
  void SetUp(LayoutAnime::LayAniPackage* package);
  void ShowPage();
  void StepPage(int step);
  void SetFade(float d);

  int32_t state_ = kSetUp;
  std::vector<int32_t> pages_;
  TutorialListPanel* listPanel_ = nullptr;
  int32_t priority_;
  float timer_ = 0.0f;
  int page_ = 0;
  bool okClicked_ = false;
  bool tall_ = false;
};

class TutorialListPanel {
 public:
  enum State : int32_t {
    kSetUp = 0,
    kFadingIn = 1,
    kWaiting = 2,
    kFadingOut = 3,
    kDialogShown = 4,
    kFinished = 5,
  };
  static constexpr int kVisibleRows = 17;
  static constexpr int32_t kInformationId = 3780;

  struct Entry {
    int32_t id;
    int32_t index;
    bool available;
    bool seen;
  };

  // Loads both layouts, tells the information line message 3780 and makes
  // the dialog (priority + 1000).
  TutorialListPanel(int32_t priority, InformationMessage* information);
  ~TutorialListPanel();
  TutorialListPanel(const TutorialListPanel&) = delete;
  TutorialListPanel& operator=(const TutorialListPanel&) = delete;

  void Update(const TaskUpdateParam& param);
  void Draw();
  // Unloads both layouts and frees the dialog and the entries.
  void Close();
  // While the list waits for input: it fades out as on cancel (true);
  // otherwise false and nothing changes.
  bool RequestClose();

  // Moves the cursor by a step, wrapping, the window following (the
  // dialog's paging moves the list along).
  void MoveCursor(int step);

  int32_t GetState() const { return state_; }
  int GetCursor() const { return top_ + cursor_; }
  int GetTop() const { return top_; }
  const std::vector<Entry>& GetEntries() const { return entries_; }
  TutorialDialog* GetDialog() const { return dialog_.get(); }
  bool showBackground = true;

 private:
  void SetUp(LayoutAnime::LayAniPackage* package);
  void FillRow(LayoutAnime::LayAniPackage* package, int row);
  void SetAlpha(float alpha);

  int32_t state_ = kSetUp;
  int top_ = 0;
  int cursor_ = 0;
  int hoveredRow_ = -1;
  int32_t priority_;
  float timer_ = 0.0f;
  InformationMessage* information_;
  std::unique_ptr<CommonScrollBar> scrollBar_;
  std::unique_ptr<TutorialDialog> dialog_;
  std::vector<Entry> entries_;
  bool decideRequested_ = false;
  bool cancelRequested_ = false;
  bool closed_ = false;
};

}  // namespace CommonLayout
