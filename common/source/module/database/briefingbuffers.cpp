#include "common/source/module/database/briefingbuffers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/system/network/achievementrules.h"
#include "common/source/system/save/savestream.h"
#include "native/log.h"

namespace Briefing {
namespace {

struct Block {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  int32_t capital = 0;
};

Block& B() {
  static Block block;
  return block;
}

}  // namespace

const Section kSections[kSectionCount] = {
    {0, 72000, "units owned, 2000 x 36"},
    {72000, 6400, "warships owned, 200 x 32"},
    {78400, 600, "carrier platforms owned, 100 x 6"},
    {79000, 70400, "characters owned, 800 x 88"},
    {149400, 7200, "option parts owned, 1200 x 6"},
    {156600, 3200, "captured machines, 200 x 16"},
    {159800, 1568, "group records, 4 x 392"},
    {161368, 10128, "saved group formations, 24 x 422"},
    {171496, 10000, "ability stock, 1000 x 10"},
    {181496, 4800, "gauge points by spec, 300 x 16"},
    {186296, 15604, "unit products, 4 + 1300 x 12"},
    {201900, 1564, "warship products, 4 + 130 x 12"},
    {203464, 604, "carrier platform products, 4 + 50 x 12"},
    {204068, 7204, "character products, 4 + 600 x 12"},
    {211272, 524, "option-part products, 4 + 130 x 4"},
    {211796, 12004, "unit profiles, 4 + 1000 x 12"},
    {223800, 3604, "warship profiles, 4 + 300 x 12"},
    {227404, 12004, "character profiles, 4 + 1000 x 12"},
    {239408, 67700, "own characters, 25 x 2708"},
    {307108, 2400, "pending machine and character acquisitions, 100 x 24"},
    {309508, 400, "pending option-part acquisitions, 20 x 20"},
    {309908, 400, "pending item acquisitions, 20 x 20"},
    {310308, 8260, "quest status, 500 x 16 + trailer"},
    {318568, 3376, "operation status, 120 x 28 + trailer"},
    {321944, 12, "time-reduction item counters"},
    {321956, 5620, "stage clear status, 100 x 56 + trailer"},
    {327576, 1208, "downloadable music owned, 100 x 12 + 8"},
    {328784, 2636, "movies watched, 125 x 21 + 11"},
    {331420, 64, "reserved"},
};

uint8_t* GetBlock() { return B().bytes.get(); }
size_t GetBlockSize() { return B().size; }

uint8_t* GetSection(int section) {
  if (section < 0 || section >= kSectionCount || !B().bytes) return nullptr;
  return B().bytes.get() + kSections[section].offset;
}

int32_t GetCapital() { return B().capital; }

void SetCapital(int32_t value) {
  if (value < 0) value = 0;
  if (value > kCapitalMax) value = kCapitalMax;
  const int32_t old = B().capital;
  B().capital = value;
  BriefingBuffer::UserWarRecord& record = BriefingBuffer::GetUserWarRecord();
  if (value > old) {
    record.AddEarned(static_cast<int64_t>(value) - old);
  } else if (value < old) {
    Achievement::OnCapitalSpent(static_cast<int64_t>(record.GetEarned()), value);
  }
}

// ---- Checking a block image before it is taken ------------------------------------

namespace {

using Database::ReadS16;
using Database::ReadU16;

// Which pool-0 array a reference points into.
enum class PoolKind { kMachine, kCharacter, kOptionPart };

uint16_t CapacityOf(PoolKind kind) {
  const Military::Buffers* pool = Military::Buffers::get(0);
  if (pool == nullptr) return 0;
  const Military::Buffers::Capacities& c = pool->capacities();
  switch (kind) {
    case PoolKind::kMachine:
      return c.machines;
    case PoolKind::kCharacter:
      return c.characters;
    case PoolKind::kOptionPart:
      return c.optionParts;
  }
  return 0;
}

const char* NameOf(PoolKind kind) {
  switch (kind) {
    case PoolKind::kMachine:
      return "machine";
    case PoolKind::kCharacter:
      return "character";
    case PoolKind::kOptionPart:
      return "option part";
  }
  return "";
}

template <typename... Args>
bool Refuse(std::string* why, const char* format, Args... args) {
  char line[160];
  if constexpr (sizeof...(Args) == 0) {
    std::snprintf(line, sizeof(line), "%s", format);
  } else {
    std::snprintf(line, sizeof(line), format, args...);
  }
  if (why != nullptr) *why = line;
  return false;
}

// A pool-0 reference: free (0xFFFF) or inside the pool's array.
bool ReferenceOk(const uint8_t* image, size_t at, PoolKind kind, std::string* why) {
  const uint16_t index = ReadU16(image, at);
  if (index == Military::kNoIndex || index < CapacityOf(kind)) return true;
  return Refuse(why, "%s index %u at byte %zu is outside pool 0 (%u)", NameOf(kind), index, at,
                CapacityOf(kind));
}

// A text field must hold its terminating zero.
bool TextOk(const uint8_t* image, size_t at, size_t bytes, std::string* why) {
  if (std::memchr(image + at, 0, bytes) != nullptr) return true;
  return Refuse(why, "text of %zu bytes at byte %zu has no end", bytes, at);
}

struct RosterCheck {
  int section;
  size_t entrySize;
  PoolKind kind;
};
constexpr RosterCheck kRosterChecks[] = {
    {kUnitList, BBUnitList::kEntrySize, PoolKind::kMachine},
    {kWarshipList, BBWarshipList::kEntrySize, PoolKind::kMachine},
    {kSfsList, 6, PoolKind::kMachine},
    {kCharaList, 88, PoolKind::kCharacter},
    {kOptionPartsList, 6, PoolKind::kOptionPart},
};

// The sorted id lists: section and entry size.
struct ListCheck {
  int section;
  size_t entrySize;
};
constexpr ListCheck kListChecks[] = {{10, 12}, {11, 12}, {12, 12}, {13, 12},
                                     {14, 4},  {15, 12}, {16, 12}, {17, 12}};

constexpr size_t kGroupRecordSize = 392;
constexpr int kGroupRecordCount = 4;
constexpr size_t kGroupNameBytes = 348;

// Machine and character references of a saved formation, by offset.
constexpr size_t kFormationWarshipAt = 350;
constexpr size_t kFormationCrewAt = 352;
constexpr int kFormationCrew = 6;
constexpr size_t kFormationMasterAt = 364;
constexpr size_t kFormationTeamsAt = 370;
constexpr int kFormationMembers = 8;  // 2 teams x 4 members
constexpr size_t kFormationMemberSize = 6;

bool FormationOk(const uint8_t* image, size_t at, std::string* why) {
  if (!TextOk(image, at, kGroupNameBytes, why)) return false;
  bool ok = ReferenceOk(image, at + kFormationWarshipAt, PoolKind::kMachine, why);
  for (int c = 0; ok && c < kFormationCrew; ++c)
    ok = ReferenceOk(image, at + kFormationCrewAt + 2 * static_cast<size_t>(c),
                     PoolKind::kCharacter, why);
  // The master's unit, pilot and carrier, then each member's, share one
  // shape: machine, character, machine.
  for (int m = -1; ok && m < kFormationMembers; ++m) {
    const size_t e =
        at + (m < 0 ? kFormationMasterAt
                    : kFormationTeamsAt + kFormationMemberSize * static_cast<size_t>(m));
    ok = ReferenceOk(image, e, PoolKind::kMachine, why) &&
         ReferenceOk(image, e + 2, PoolKind::kCharacter, why) &&
         ReferenceOk(image, e + 4, PoolKind::kMachine, why);
  }
  return ok;
}

}  // namespace

bool CheckBlock(const uint8_t* image, std::string* why) {
  if (image == nullptr) return Refuse(why, "no block");
  for (const RosterCheck& r : kRosterChecks) {
    const Section& s = kSections[r.section];
    for (size_t at = s.offset; at + r.entrySize <= s.offset + s.size; at += r.entrySize)
      if (!ReferenceOk(image, at, r.kind, why)) return false;
  }
  for (int g = 0; g < kGroupRecordCount; ++g) {
    const size_t at = kSections[kGroupRecords].offset + kGroupRecordSize * static_cast<size_t>(g);
    if (!TextOk(image, at, kGroupNameBytes, why)) return false;
  }
  for (int f = 0; f < BBGroupSaveList::kCount; ++f) {
    const size_t at =
        kSections[kGroupSaves].offset + BBGroupSaveList::kRecordSize * static_cast<size_t>(f);
    if (!FormationOk(image, at, why)) return false;
  }
  // A list's count is where its next entry is written: it must stay
  // within the capacity, and the capacity within the section.
  for (const ListCheck& l : kListChecks) {
    const Section& s = kSections[l.section];
    const int entries = static_cast<int>((s.size - 4) / l.entrySize);
    const int16_t capacity = ReadS16(image, s.offset);
    const int16_t count = ReadS16(image, s.offset + 2);
    if (capacity < 0 || capacity > entries || count < 0 || count > capacity)
      return Refuse(why, "list of section %d holds %d of %d entries (room for %d)", l.section,
                    count, capacity, entries);
  }
  for (int c = 0; c < Database::kMyCharacterCount; ++c) {
    using Param = Database::BBMyCharacterParam;
    const size_t at = kSections[kMyCharacterParams].offset + Param::kSize * static_cast<size_t>(c);
    if (!TextOk(image, at + Param::kNameOffset, Param::kNameBytes, why) ||
        !TextOk(image, at + Param::kProfileOffset, Param::kProfileBytes, why))
      return false;
  }
  return true;
}

}  // namespace Briefing

void allocateBriefingBuffers() {
  using namespace Briefing;
  Block& b = B();
  if (b.bytes) return;
  b.bytes = std::make_unique<uint8_t[]>(kBlockSize);  // zero-filled
  b.size = kBlockSize;
  Database::SetMyCharacterSection(GetSection(kMyCharacterParams));
  resetBriefingBuffers();
  BriefingBuffer::GetUserWarRecord().Init(true);
}

void resetBriefingBuffers() {
  using namespace Briefing;
  uint8_t* block = GetBlock();
  if (block == nullptr) return;
  // The start capital is given, not earned or spent: taken directly, so a
  // new game neither adds to the war record nor runs the spending check
  // against the previous campaign's figures.
  B().capital = std::clamp(GetConstant(kStartCapital), 0, kCapitalMax);
  // Every section but the reserved one starts empty; then each list takes
  // its own empty form (free roster entries read 0xFFFF, the sorted lists
  // their capacities).
  std::memset(block, 0, kSections[kReserved].offset);
  BBUnitList::Clear();
  BBWarshipList::Clear();
  BBSFSList::Clear();
  BBCharaList::Clear();
  BBOPartsList::Clear();
  BBCaptureList::Clear();
  BBGroupSaveList::Clear();
  ProductListUnits::Get().Clear(1300);
  ProductListWSs::Get().Clear(130);
  ProductListSFSs::Get().Clear(50);
  ProductListCharas::Get().Clear(600);
  ProductListOPs::Clear(130);
  ProfileListUnits::Get().Clear(1000);
  ProfileListWSs::Get().Clear(300);
  ProfileListCharas::Get().Clear(1000);
  Database::ResetMyCharacterParams();
  ResetStatusRecords();
}

void saveBriefingBuffers(SaveLoad::SaveStream& stream) {
  using namespace Briefing;
  stream.WriteValue<int32_t>(GetCapital());
  // Without a block (nothing allocated yet) the place stays zero, so the
  // save keeps its layout.
  if (const uint8_t* block = GetBlock(); block != nullptr) {
    stream.WriteBytes(block, kBlockSize);
  } else {
    stream.Skip(kBlockSize);
  }
  BriefingBuffer::GetUserWarRecord().Write(stream);
}

namespace {

constexpr size_t kStoredCampaign = Briefing::kStoredCampaignSize;
static_assert(kStoredCampaign ==
              sizeof(int32_t) + Briefing::kBlockSize + BriefingBuffer::UserWarRecord::kStoredSize);

// The checks of checkBriefingBuffers; false with the reason.
bool CheckStored(const SaveLoad::SaveStream& stream, std::string* why) {
  using namespace Briefing;
  if (!stream.IsReading() || stream.GetBuffer() == nullptr) {
    *why = "not a reading stream";
    return false;
  }
  if (stream.GetRemaining() < kStoredCampaign) {
    *why = "the save ends inside the campaign data";
    return false;
  }
  const uint8_t* at = stream.GetBuffer() + stream.GetUsed();
  const int32_t capital = Database::ReadS32(at, 0);
  if (capital < 0 || capital > kCapitalMax) {
    *why = "capital out of range";
    return false;
  }
  if (!CheckBlock(at + sizeof(int32_t), why)) return false;
  if (!BriefingBuffer::UserWarRecord::IsValid(at + sizeof(int32_t) + kBlockSize)) {
    *why = "war record out of range";
    return false;
  }
  return true;
}

}  // namespace

bool checkBriefingBuffers(const SaveLoad::SaveStream& stream) {
  std::string why;
  if (CheckStored(stream, &why)) return true;
  native::Log("## loadBriefingBuffers - %s\n", why.c_str());
  return false;
}

bool loadBriefingBuffers(SaveLoad::SaveStream& stream) {
  using namespace Briefing;
  // Everything is checked in place before anything is taken, so a refused
  // image leaves the block, the capital and the war record as they were.
  const bool ok = checkBriefingBuffers(stream);
  if (stream.IsReading() && stream.GetRemaining() >= kStoredCampaign) {
    const uint8_t* at = stream.GetBuffer() + stream.GetUsed();
    stream.Skip(kStoredCampaign);
    if (ok) {
      if (uint8_t* block = GetBlock(); block != nullptr)
        std::memcpy(block, at + sizeof(int32_t), kBlockSize);
      B().capital = Database::ReadS32(at, 0);
      // The derived counts follow the loaded block; the stored five
      // values then replace what the recount left.
      BriefingBuffer::GetUserWarRecord().Recount();
      BriefingBuffer::GetUserWarRecord().FromBytes(at + sizeof(int32_t) + kBlockSize);
    }
  }
  return ok;
}
