#pragma once
// A capture-list data source for filing new captures into a list that may
// be full: the new entries first (a private snapshot the caller hands in
// and keeps), then the live entries of the campaign capture list. Every
// entry carries a release mark. Loading marks as many of the first new
// entries as would not fit; the player moves the marks through the capture
// list panel, and RemoveMarked finally empties every marked entry (a new
// one in the snapshot, an old one in the campaign list). The caller then
// files whatever is left in its snapshot.
//
// Sorting reorders only the view (the entries stay where they are) and
// the marks follow their entries. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/commonlayout/capturelistdata.h"

namespace BriefingBuffer {

// A capture entry as the campaign list keeps it: the id (all-zero empty;
// series word 0 with a non-zero second word an option part by number) and
// the new flag.
struct BBCaptureID {
  Database::SpecId id;
  uint8_t isNew = 0;
  uint8_t reserved[7] = {};
};
static_assert(sizeof(BBCaptureID) == 16);

}  // namespace BriefingBuffer

namespace CommonLayout {

class FilingCaptureList final : public ICaptureListData {
 public:
  using Snapshot = std::vector<BriefingBuffer::BBCaptureID>;

  FilingCaptureList() = default;
  ~FilingCaptureList() override;
  FilingCaptureList(const FilingCaptureList&) = delete;
  FilingCaptureList& operator=(const FilingCaptureList&) = delete;

  int GetSize() const override { return static_cast<int>(entries_.size()); }
  int GetMaxSize() const override { return CaptureListAccessor::kMaxSize; }
  Database::SpecId GetId(int index) const override;
  CaptureEntry GetEntry(int index) const override;
  // The first empty entry (in view order) that takes the id: a machine is
  // stored by its spec's product id, an option part as it is, marked new.
  int AddList(const Database::SpecId& id) override;
  bool SetSpecId(int index, const Database::SpecId& id, bool isNew) override;
  bool IsNew(int index) const override;
  void SetNew(int index, bool isNew) override;
  bool Exists(int index) const override { return !GetId(index).IsNone(); }
  bool IsOptionPart(int index) const override;
  bool Remove(int index) override;
  int Count(int kind) const override;
  void Sort(const std::vector<uint32_t>& keys, bool ascending) override;

  // Takes the snapshot and builds the view: the snapshot's entries, then
  // the campaign list's usable entries. New entry i starts marked when the
  // capacity is below (new entries + used campaign entries - i).
  void Load(std::shared_ptr<Snapshot> snapshot);
  int CountMarked() const;
  bool IsMarked(int index) const;
  // False outside the view or for an empty entry.
  bool SetMarked(int index, bool marked);
  // Empties every marked entry and clears its mark.
  void RemoveMarked();

 private:
  // One entry of the view: where it lives and its release mark.
  struct Slot {
    bool campaign = false;
    int index = 0;  // into the snapshot, or the campaign list's slot
    bool marked = false;
  };

  const Slot* Find(int index) const;
  BriefingBuffer::BBCaptureID Read(const Slot& slot) const;
  void Write(const Slot& slot, const Database::SpecId& id, bool isNew);

  std::shared_ptr<Snapshot> snapshot_;
  std::vector<Slot> entries_;
};

}  // namespace CommonLayout
