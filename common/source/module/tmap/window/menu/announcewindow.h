#pragma once
// The map's announcement banner (type 0): short banners over the map for
// an achieved quest (its name) or a challenge announcement (a score value).
// Announcements that come while a banner plays wait in a queue and play one
// after the other. The start-up creates one per map and resets it when the
// stage goes on with its second variant; the quest check and the stage
// script feed it.
//
// The layout "announce" of the map's layout package: switches "IsChallenge"
// (child 1 for a quest) and "IsEventBattle" (child 0 on the opening event
// battle, a stage number ending in 1), texts "QuestName" and "ScoreValue";
// its animation 0 is the banner. A package that can never be had drops the
// announcements with one diagnostic line. Main thread only.

#include <cstdint>
#include <deque>
#include <string>

#include "common/source/module/tmap/core/task/maptask.h"

namespace LayoutAnime {
class LayAniPackage;
}

namespace TMap {

class AnnounceWindow final : public Task {
 public:
  static constexpr uint16_t kTypeId = 0;
  static constexpr const char* kLayoutName = "announce";
  // Kinds: a quest achieved (the value is the quest id); any other kind
  // shows the value as a score.
  static constexpr uint8_t kKindQuest = 0;
  static constexpr uint8_t kKindScore = 1;
  // Names wider than this many display columns are cut and marked.
  static constexpr int kNameColumns = 33;
  // The text appended to a cut name.
  static constexpr int32_t kClippedMarkMessage = 104045;

  enum State : uint8_t { kWaitLayout = 0, kIdle = 1, kPlaying = 2 };

  AnnounceWindow();
  // Takes the layout "announce" out of the layout manager.
  ~AnnounceWindow() override;

  // Plays at once when the layout is there and not playing; else queues.
  void Announce(uint8_t kind, int32_t value);
  // Drops the queue and stops the banner.
  void Reset();

  State GetAnnounceState() const { return state_; }
  size_t GetQueuedCount() const { return queue_.size(); }

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  // The quest name as the banner shows it: display columns counted on the
  // UTF-8 text (a character of two or more bytes is two columns); a text of
  // more than kNameColumns columns is cut after the last whole character
  // that ends within kNameColumns + 1 columns and the mark text appended.
  static std::string ClipQuestName(const char* text);

 private:
  struct Entry {
    uint8_t kind = 0;
    int32_t value = 0;
  };

  LayoutAnime::LayAniPackage* Package() const;
  void Show(uint8_t kind, int32_t value);
  void ReportUnavailable();

  State state_ = kWaitLayout;
  std::deque<Entry> queue_;
  bool reported_ = false;
};

}  // namespace TMap
