#pragma once
// The war records: the player's campaign statistics, one per row with its
// label and its formatted value, on the layout "warRecord"
// ("data/layout/common/warRecord.zip"). The gallery shows it without its
// own background, the tactical map's system menu with the map's
// information line. The stage-clear totals are computed once when the
// panel is made; every other value is read when its row is drawn.
//
// States: 0 set-up, 1 fade in (0.1 s), 2 browsing, 3 fade out (0.1 s),
// 5 finished (the owner deletes the panel). Up and down scroll one row
// (past the end back to the top, before the start to the last page);
// cancel, the second pointer button or the return button close it.
//
// Each record kind has a label (a message id shown as a string id) and a
// format (a message id whose text takes the values: %d, %u and %lld-style
// conversions with flags and width; anything else is copied as written,
// so a table text never reads more than it is given). Kind 24 is never
// listed; kind 7 (clears at the fourth difficulty) only once the campaign
// was completed (flag word 0 above 0).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TaskUpdateParam;

namespace LayoutAnime {
class LayAniPackage;
}

namespace CommonLayout {

class CommonScrollBar;
class InformationMessage;

// The text of `format` with its numeric conversions replaced by the
// values in order (missing values read 0), at most 63 characters.
std::string FormatRecordText(const char* format, const std::vector<int64_t>& values);

class WarRecordsPanel {
 public:
  static constexpr const char* kPackagePath = "data/layout/common/warRecord.zip";
  static constexpr const char* kPackageName = "warRecord";
  static constexpr int kVisibleRows = 17;
  static constexpr float kFadeSeconds = 0.1f;
  static constexpr float kScrollBarLength = 744.0f;
  static constexpr float kScrollBarMinThumb = 12.0f;
  static constexpr int32_t kInformationId = 4661;
  static constexpr int kKindCount = 28;
  static constexpr int32_t kCountMax = 99999;
  static constexpr size_t kMaxText = 63;

  enum State : int32_t { kSetUp = 0, kFadeIn = 1, kBrowsing = 2, kFadeOut = 3, kFinished = 5 };

  struct Kind {
    int32_t label;
    int32_t format;
  };
  static const std::array<Kind, kKindCount> kKinds;

  // Recounts the war record, queues the package, tells the information
  // line (when given; not owned) message 4661, builds the rows and sums
  // the stage clears per difficulty.
  WarRecordsPanel(int32_t priority, InformationMessage* information);
  ~WarRecordsPanel();
  WarRecordsPanel(const WarRecordsPanel&) = delete;
  WarRecordsPanel& operator=(const WarRecordsPanel&) = delete;

  // False once finished.
  bool Update(const TaskUpdateParam& param);
  void Draw();
  // Removes the package and frees the rows and the scroll bar.
  void Close();

  // The gallery hides the panel's own background (before set-up).
  void SetShowBackground(bool show) { showBackground_ = show; }

  int32_t GetState() const { return state_; }
  int32_t GetTop() const { return top_; }
  const std::vector<int32_t>& GetRows() const { return rows_; }
  int32_t GetStageClears(int difficulty) const { return clears_[static_cast<size_t>(difficulty)]; }
  // The values of a kind as its format takes them.
  std::vector<int64_t> Values(int32_t kind) const;
  // The text the row of that kind shows as its value.
  std::string ValueText(int32_t kind) const;
  const CommonScrollBar* GetScrollBar() const { return scrollBar_.get(); }

 private:
  void SetUp(LayoutAnime::LayAniPackage* package);
  void Browse(const TaskUpdateParam& param);
  void SetAlpha(float alpha);
  void FillRow(LayoutAnime::LayAniPackage* package, int index);
  int32_t LastTop() const;

  int32_t state_ = kSetUp;
  int32_t priority_;
  InformationMessage* information_;
  std::unique_ptr<CommonScrollBar> scrollBar_;
  int32_t top_ = 0;
  bool showBackground_ = true;
  bool closeRequested_ = false;
  bool closed_ = false;
  std::array<int32_t, 4> clears_{};
  std::vector<int32_t> rows_;
  float timer_ = 0.0f;
};

}  // namespace CommonLayout
