#pragma once
// Where the capture list panel takes its entries from: the interface the
// panel reads and changes its entries through, and the default source, the
// campaign's capture list (Briefing::BBCaptureList). Group dispatch hands
// the panel a private list of its own instead.
//
// An entry is a SpecId and a new flag: all-zero id empty; series word 0
// with a non-zero second word an option part by its number; otherwise a
// machine spec. Entries are handed out by value (the campaign block keeps
// its own little-endian layout).

#include <cstdint>
#include <vector>

#include "common/source/module/database/specid.h"

namespace CommonLayout {

struct CaptureEntry {
  Database::SpecId id;
  bool isNew = false;
};

class ICaptureListData {
 public:
  // Count kinds.
  enum Kind : int { kAll = 0, kUnits = 1, kOptionParts = 2, kCarriers = 3 };

  virtual ~ICaptureListData() = default;
  // Entries the source offers.
  virtual int GetSize() const = 0;
  // The most any source offers (200).
  virtual int GetMaxSize() const = 0;
  // The entry's id; the all-zero id outside 0..size-1.
  virtual Database::SpecId GetId(int index) const = 0;
  // The entry; an empty one outside 0..size-1.
  virtual CaptureEntry GetEntry(int index) const = 0;
  // Stores the id in the first free entry, marked new; the index or -1.
  virtual int AddList(const Database::SpecId& id) = 0;
  // Overwrites an entry; false for a bad index.
  virtual bool SetSpecId(int index, const Database::SpecId& id, bool isNew) = 0;
  virtual bool IsNew(int index) const = 0;
  virtual void SetNew(int index, bool isNew) = 0;
  // The entry holds a non-zero id.
  virtual bool Exists(int index) const = 0;
  virtual bool IsOptionPart(int index) const = 0;
  // Clears id and new flag; false outside the entries.
  virtual bool Remove(int index) = 0;
  // Non-empty entries of a kind (Kind; any other value counts all).
  virtual int Count(int kind) const = 0;
  // Reorders the entries by up to three sort keys (message ids of their
  // labels), ascending when set.
  virtual void Sort(const std::vector<uint32_t>& keys, bool ascending) = 0;
};

// The campaign's capture list; its size is the system constant
// "Capture_ListMax" (at most 200).
class CaptureListAccessor final : public ICaptureListData {
 public:
  static constexpr int kMaxSize = 200;

  int GetSize() const override;
  int GetMaxSize() const override { return kMaxSize; }
  Database::SpecId GetId(int index) const override;
  CaptureEntry GetEntry(int index) const override;
  int AddList(const Database::SpecId& id) override;
  bool SetSpecId(int index, const Database::SpecId& id, bool isNew) override;
  bool IsNew(int index) const override;
  void SetNew(int index, bool isNew) override;
  bool Exists(int index) const override;
  bool IsOptionPart(int index) const override;
  bool Remove(int index) override;
  int Count(int kind) const override;
  void Sort(const std::vector<uint32_t>& keys, bool ascending) override;
};

}  // namespace CommonLayout
