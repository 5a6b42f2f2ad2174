#include "common/source/system/kernel/add_content/dlclist.h"

#include <google/protobuf/arena.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "common/source/system/file/file.h"
#include "common/source/system/kernel/add_content/DlcList.pb.h"
#include "native/log.h"

namespace {

struct State {
  std::unique_ptr<google::protobuf::Arena> arena;
  DlcTableProto::DlcTable* table = nullptr;  // owned by the arena
  DlcTableProto::Dlc* slots[DlcList::kCapacity] = {};
  int count = 0;
};

State& GetState() {
  static State state;
  return state;
}

// The pack flags: the campaign set first, then the notice sets.
struct PackFlags {
  bool sets[1 + DlcList::kNoticeSetCount][DlcList::kCapacity] = {};
  PackFlags() { sets[0][0] = true; }
};

PackFlags& Flags() {
  static PackFlags flags;
  return flags;
}

bool InRange(int index) { return index >= 0 && index < DlcList::kCapacity; }
bool ValidSet(int set) { return set >= 0 && set < DlcList::kNoticeSetCount; }

void Pack(const bool* flags, uint8_t* out) {
  for (size_t byte = 0; byte < DlcList::kPackedFlagBytes; ++byte) {
    uint8_t bits = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (flags[byte * 8 + bit]) bits |= static_cast<uint8_t>(1u << bit);
    out[byte] = bits;
  }
}

void Unpack(const uint8_t* in, bool* flags) {
  for (int i = 0; i < DlcList::kCapacity; ++i) flags[i] = (in[i / 8] >> (i % 8)) & 1u;
}

// Wire types of the protobuf encoding.
enum WireType : uint32_t {
  kVarint = 0,
  kFixed64 = 1,
  kLengthDelimited = 2,
  kStartGroup = 3,
  kEndGroup = 4,
  kFixed32 = 5,
};

// Which message a stretch of bytes holds, for the wire types its known
// fields must have.
enum class Kind { kTable, kDlc, kGroup };

// Deepest group nesting accepted inside unknown fields.
constexpr int kMaxDepth = 32;

// A walk over the protobuf encoding of a DlcTable image that checks its
// structure (varints, lengths, groups) and the wire types of the known
// fields, and remembers the first damage it meets.
struct WireCheck {
  const uint8_t* at = nullptr;  // where the damage was found
  const char* reason = nullptr;
  uint32_t field = 0;
  uint32_t wireType = 0;

  bool Fail(const uint8_t* p, const char* why) {
    at = p;
    reason = why;
    return false;
  }

  bool ReadVarint(const uint8_t*& p, const uint8_t* end, uint64_t* out) {
    const uint8_t* start = p;
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p == end) return Fail(start, "truncated varint");
      const uint8_t byte = *p++;
      value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) {
        *out = value;
        return true;
      }
    }
    return Fail(start, "varint longer than 10 bytes");
  }

  // The wire type a known field must have, or -1 for an unknown field.
  static int Expected(Kind kind, uint32_t field) {
    switch (kind) {
      case Kind::kTable:
        if (field == 1) return kVarint;
        if (field == 2) return kLengthDelimited;
        return -1;
      case Kind::kDlc:
        return (field >= 1 && field <= 3) ? static_cast<int>(kVarint) : -1;
      case Kind::kGroup:
        return -1;
    }
    return -1;
  }

  // Walks the fields of one message from p to end. Inside a group the walk
  // stops at the group's end tag (groupField) and leaves p after it.
  bool Message(const uint8_t*& p, const uint8_t* end, Kind kind, int depth, uint32_t groupField) {
    while (p != end) {
      const uint8_t* tagAt = p;
      uint64_t tag = 0;
      if (!ReadVarint(p, end, &tag)) return false;
      if (tag > UINT32_MAX || (tag >> 3) == 0) return Fail(tagAt, "invalid tag");
      const uint32_t number = static_cast<uint32_t>(tag >> 3);
      const uint32_t type = static_cast<uint32_t>(tag & 7);
      const int expected = Expected(kind, number);
      if (expected >= 0 && static_cast<uint32_t>(expected) != type) {
        field = number;
        wireType = type;
        return Fail(tagAt, "field of the wrong wire type");
      }
      uint64_t value = 0;
      switch (type) {
        case kVarint:
          if (!ReadVarint(p, end, &value)) return false;
          break;
        case kFixed64:
          if (end - p < 8) return Fail(p, "truncated fixed64");
          p += 8;
          break;
        case kFixed32:
          if (end - p < 4) return Fail(p, "truncated fixed32");
          p += 4;
          break;
        case kLengthDelimited: {
          const uint8_t* lengthAt = p;
          if (!ReadVarint(p, end, &value)) return false;
          if (value > static_cast<uint64_t>(end - p)) return Fail(lengthAt, "length past the end");
          const uint8_t* inner = p;
          const uint8_t* innerEnd = p + value;
          if (kind == Kind::kTable && number == 2 &&
              !Message(inner, innerEnd, Kind::kDlc, depth, 0)) {
            return false;
          }
          p = innerEnd;
          break;
        }
        case kStartGroup:
          if (depth >= kMaxDepth) return Fail(tagAt, "groups nested too deep");
          if (!Message(p, end, Kind::kGroup, depth + 1, number)) return false;
          break;
        case kEndGroup:
          if (groupField != number) return Fail(tagAt, "unmatched end of group");
          return true;
        default:
          return Fail(tagAt, "invalid wire type");
      }
    }
    if (groupField != 0) return Fail(p, "group without its end");
    return true;
  }
};

}  // namespace

void DlcList::Load() {
  uint32_t size = 0;
  uint8_t* data = File::LoadWholeFileSync(kPath, &size);
  // A missing or unreadable file is an empty table.
  LoadFromImage(data, data != nullptr ? size : 0);
  File::FreeBuffer(data);
}

bool DlcList::LoadFromImage(const uint8_t* data, size_t size) {
  State& s = GetState();
  s.count = 0;
  s.table = nullptr;
  s.arena = std::make_unique<google::protobuf::Arena>();
  s.table = google::protobuf::Arena::CreateMessage<DlcTableProto::DlcTable>(s.arena.get());

  if (size != 0 && data == nullptr) {
    native::Log("## DlcList::Load - nullptr data (%zu bytes)\n", size);
    return false;
  }
  // The protobuf parser keeps a known field that arrives with another wire
  // type as an unknown field, which would drop a pack or its kind without
  // a word; the walk over the encoding first refuses such data and says
  // where it is damaged.
  if (size != 0) {
    WireCheck check;
    const uint8_t* p = data;
    if (!check.Message(p, data + size, Kind::kTable, 0, 0)) {
      if (check.field != 0) {
        native::Log(
            "## DlcList::Load - the content list is damaged at byte %zu (%s: field %u, wire type "
            "%u); no packs are "
            "listed\n",
            static_cast<size_t>(check.at - data), check.reason, check.field, check.wireType);
      } else {
        native::Log(
            "## DlcList::Load - the content list is damaged at byte %zu (%s); no packs are "
            "listed\n",
            static_cast<size_t>(check.at - data), check.reason);
      }
      return false;
    }
  }
  // The parser takes an int size.
  if (size > static_cast<size_t>(INT_MAX) ||
      !s.table->ParseFromArray(data, static_cast<int>(size))) {
    // A failed parse may have kept the packs read before the damage; none
    // of them is trusted.
    s.table->Clear();
    native::Log("## DlcList::Load - the content list is damaged (%zu bytes); no packs are listed\n",
                size);
    return false;
  }

  const int total = s.table->dlc_size();
  for (int i = 0; i < total && s.count < kCapacity; ++i) {
    s.slots[s.count++] = s.table->mutable_dlc(i);
  }
  if (total > kCapacity) {
    native::Log("## DlcList::Load - %d packs in the content list; only the first %d are listed\n",
                total, kCapacity);
  }
  return true;
}

bool DlcList::IsCampaignPack(int index) { return InRange(index) && Flags().sets[0][index]; }

void DlcList::SetCampaignPack(int index, bool on) {
  if (InRange(index)) Flags().sets[0][index] = on;
}

bool DlcList::GetNoticeFlag(int set, int index) {
  return ValidSet(set) && InRange(index) && Flags().sets[1 + set][index];
}

void DlcList::SetNoticeFlag(int set, int index, bool on) {
  if (ValidSet(set) && InRange(index)) Flags().sets[1 + set][index] = on;
}

void DlcList::PackCampaignFlags(uint8_t out[kPackedFlagBytes]) { Pack(Flags().sets[0], out); }

void DlcList::UnpackCampaignFlags(const uint8_t in[kPackedFlagBytes]) {
  Unpack(in, Flags().sets[0]);
}

void DlcList::PackNoticeFlags(int set, uint8_t out[kPackedFlagBytes]) {
  if (ValidSet(set))
    Pack(Flags().sets[1 + set], out);
  else
    std::fill(out, out + kPackedFlagBytes, 0);
}

void DlcList::UnpackNoticeFlags(int set, const uint8_t in[kPackedFlagBytes]) {
  if (ValidSet(set)) Unpack(in, Flags().sets[1 + set]);
}

void DlcList::ResetPackFlags() { Flags() = PackFlags(); }

void DlcList::Release() {
  State& s = GetState();
  s.count = 0;
  s.table = nullptr;
  s.arena.reset();
}

DlcTableProto::Dlc* const* DlcList::Find(int32_t number) {
  State& s = GetState();
  for (int i = 0; i < s.count; ++i) {
    if (s.slots[i]->id() == number) return &s.slots[i];
  }
  return nullptr;
}

uint32_t DlcList::GetType(DlcTableProto::Dlc* const* slot) {
  if (slot == nullptr || *slot == nullptr) return 0;
  return (*slot)->type();
}

int DlcList::GetCount() { return GetState().count; }

const DlcTableProto::Dlc* DlcList::GetEntry(int index) {
  State& s = GetState();
  if (index < 0 || index >= s.count) return nullptr;
  return s.slots[index];
}

const DlcTableProto::DlcTable* DlcList::GetTable() { return GetState().table; }
