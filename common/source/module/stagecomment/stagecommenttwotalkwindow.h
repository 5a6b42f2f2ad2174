#pragma once
// The stage talk's two-speaker window (task type 60 of the stage talk's
// own task list): two stage talk windows at once, one above the other,
// each with its own speaker, face, name and page. The upper half is a talk
// window shifted up by 356 pixels (layout "talkWindow"), the lower half
// one drawn above it (layout "talkWindow2", draw order 10050 and up). The
// halves are not tasks of the list: this window runs their slots itself
// and gives both the same frame, so one key press acts on both pages (the
// decide button finishes both once both are fully shown).
//
// A half whose page is ready waits while the other still loads its face,
// so both pages appear together. The script's page question follows the
// lower half only. Pages set before both halves have their layouts wait
// for them. Closing closes both halves; the window ends once both have
// played their close motion. The scene keeps the window's pointer (the
// script reaches it through the scene). Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/source/module/tmap/core/task/maptask.h"

namespace StageComment {

class StageCommentTask;
class TalkWindow;

class TwoTalkWindow final : public TMap::Task {
 public:
  static constexpr uint16_t kTypeId = 60;
  enum State : int32_t { kStarting = 0, kRunning = 1 };

  // One half's page: its message id, face set and speaker name.
  struct Page {
    int32_t messageId = -1;
    std::string faceSet;
    std::string name;
  };

  TwoTalkWindow();
  ~TwoTalkWindow() override;

  void Initialize(const TMap::TaskParam& param) override;
  void Update(const TMap::TaskParam& param) override;
  void Draw(const TMap::TaskParam& param) override;
  void Terminate(const TMap::TaskParam& param) override;

  // Shows a page in each half (expression 0, no communication frame, the
  // face shown, one colour kind for both).
  void SetMessages(const Page& upper, const Page& lower, int32_t colourKind);
  // Both halves have their layouts (or run without them).
  bool IsReady() const;
  // The lower half's page was read (false while the pages wait for the
  // layouts).
  bool IsPageFinished() const;
  void Close();
  // Both halves take the changed auto mode (TalkWindowBase::AutoModeChanged).
  void AutoModeChanged();

  int32_t GetTwoState() const { return state_; }
  const TalkWindow& Upper() const { return *upper_; }
  const TalkWindow& Lower() const { return *lower_; }

  // ---- the stage talk's script functions ----
  // "IsReadyTwoMessageWindow": true while skip finished; else whether the
  // scene's window is ready, the window made (and false answered) when
  // there is none.
  static bool IsReadyIn(StageCommentTask& scene);
  // "ShowTwoMessage" (message id and character spec id text of the upper
  // and of the lower speaker): the speakers as the single talk window's
  // (a text that names no character speaks as "dummy1"/"dummy2"), shown
  // in the scene's window (made when there is none); while skip finished
  // no window is touched. Each speaker that a text names is logged with
  // the message's log colour.
  static void ShowIn(StageCommentTask& scene, const std::array<int32_t, 2>& ids,
                     const std::array<const char*, 2>& characters);

 private:
  void ApplyPages();

  int32_t state_ = kStarting;
  std::unique_ptr<TalkWindow> upper_;
  std::unique_ptr<TalkWindow> lower_;
  // Pages set before both layouts were ready.
  struct Pending {
    Page upper;
    Page lower;
    int32_t colourKind = 0;
  };
  std::optional<Pending> pending_;
};

}  // namespace StageComment
