#pragma once
// The downloadable content packs the program knows: one record per pack
// with its number and its kind, read once at start-up from
// "data/resident/DlcList.dat" (one serialised DlcTableProto.DlcTable, see
// DlcList.proto) and looked up by number by the music, gallery, briefing
// and dispatch screens.
//
// The parsed table lives in a protobuf arena the list owns; the list keeps
// pointers to the first kCapacity packs in file order. Lookups return a
// pointer to the list's slot of a pack; slots stay valid until the next
// Load or Release.
//
// Threads: main thread only.

#include <cstddef>
#include <cstdint>

namespace DlcTableProto {
class Dlc;
class DlcTable;
}  // namespace DlcTableProto

class DlcList {
 public:
  DlcList() = delete;

  static constexpr int kCapacity = 128;
  static constexpr const char* kPath = "data/resident/DlcList.dat";

  // Reads kPath whole through the file layer (waiting with idle frames)
  // and parses it with LoadFromImage. A missing file leaves the list
  // empty.
  static void Load();
  // Drops the current list and its arena, then parses a DlcTable image
  // in a new arena and lists its packs in file order. Only the first
  // kCapacity packs are listed; the rest are dropped with a message. A
  // damaged image (a malformed varint, a field of the wrong wire type, a
  // length past the end) is refused with a message and leaves the list
  // empty. size 0 (data may then be null) is an empty table. True when
  // the image was accepted.
  static bool LoadFromImage(const uint8_t* data, size_t size);
  // Empties the list and frees the arena with the messages.
  static void Release();

  // The slot of the first listed pack whose number (field 1) equals
  // number, or null.
  static DlcTableProto::Dlc* const* Find(int32_t number);
  // The kind (field 3, 0 when absent) of the pack in a slot; 0 for null.
  static uint32_t GetType(DlcTableProto::Dlc* const* slot);

  // Number of listed packs, and the pack at a list index (null outside
  // 0..GetCount()-1).
  static int GetCount();
  static const DlcTableProto::Dlc* GetEntry(int index);
  // The parsed table, null before Load and after Release; it keeps every
  // pack of the image, also those past kCapacity, and its unknown fields.
  static const DlcTableProto::DlcTable* GetTable();

  // Flags per pack index 0..kCapacity-1, apart from the table: whether
  // the pack belongs to the running campaign (kept in the main save; pack
  // 0, the base game, is set from program start) and two notice flags
  // (kept in the system data). An index outside the range reads false and
  // changes nothing. Main thread, or a save job's worker while the main
  // thread waits.
  static constexpr int kNoticeSetCount = 2;
  static constexpr size_t kPackedFlagBytes = kCapacity / 8;
  static bool IsCampaignPack(int index);
  static void SetCampaignPack(int index, bool on);
  static bool GetNoticeFlag(int set, int index);
  static void SetNoticeFlag(int set, int index, bool on);
  // The flags as 128-bit sets: pack i is bit i % 8 of byte i / 8.
  static void PackCampaignFlags(uint8_t out[kPackedFlagBytes]);
  static void UnpackCampaignFlags(const uint8_t in[kPackedFlagBytes]);
  static void PackNoticeFlags(int set, uint8_t out[kPackedFlagBytes]);
  static void UnpackNoticeFlags(int set, const uint8_t in[kPackedFlagBytes]);
  // The program-start flags: only the base game in the campaign, no
  // notices.
  static void ResetPackFlags();
};
