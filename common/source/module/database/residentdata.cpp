#include "common/source/module/database/residentdata.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/source/system/file/pkd.h"
#include "common/source/system/script/datafile.h"

namespace Database {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

constexpr TableHeader kHeaders[kTableCount] = {
    {MakeMagic("CATL"), 0x01030000, false}, {MakeMagic("BTBG"), 0x01000000, false},
    {MakeMagic("RNGL"), 0x01000001, false}, {MakeMagic("MCGR"), 0x01010000, true},
    {MakeMagic("WPSL"), 0x01000000, false}, {MakeMagic("MCSL"), 0x02050003, false},
    {MakeMagic("MCNV"), 0x01020000, false}, {MakeMagic("PMCL"), 0x01000000, false},
    {MakeMagic("MDEV"), 0x01020000, false}, {MakeMagic("MDSI"), 0x01020000, false},
    {MakeMagic("CHSL"), 0x02070000, false}, {MakeMagic("CHGR"), 0x01000000, false},
    {MakeMagic("SAQL"), 0x01000000, false}, {MakeMagic("MCHC"), 0x01020001, false},
    {MakeMagic("STGL"), 0x010B0000, false}, {MakeMagic("QETL"), 0x01020000, false},
    {MakeMagic("GUTL"), 0x01000000, true},  {MakeMagic("ABLL"), 0x010C0001, false},
    {MakeMagic("SPPL"), 0x01030000, false}, {MakeMagic("CALC"), 0x01060000, false},
    {MakeMagic("SERL"), 0x01020001, false}, {MakeMagic("GPSL"), 0x01070000, false},
    {MakeMagic("TUTO"), 0x01010000, false},
};

// One file of the load: a package whose blobs fill consecutive tables, or
// a stand-alone table (the whole image).
struct ResidentFile {
  const char* name;
  bool package;
  Table first;
  int count;
};
constexpr ResidentFile kFiles[] = {
    {"CellAttributeList.pkd", true, kCellAttributeList, 2},
    {"MachineSpecList.pkd", true, kRangeShapeList, 8},
    {"CharacterSpecList_ps.pkd", true, kCharacterSpecList, 4},
    {"StageList.pkd", true, kStageList, 3},
    {"AbilitySpecList.cdb", false, kAbilitySpecList, 1},
    {"SpecProfileList.cdb", false, kSpecProfileList, 1},
    {"MiscData.pkd", true, kCalcTable, 4},
};

struct Slot {
  const uint8_t* blob = nullptr;
  size_t size = 0;
};

struct Store {
  Slot tables[kTableCount];
  // The loaded images; each owns the memory of its blobs.
  std::vector<Script::DataBuffer> images;
};

Store& S() {
  static Store store;
  return store;
}

}  // namespace

const TableHeader& GetTableHeader(Table table) { return kHeaders[table]; }

bool CheckTableHeader(const uint8_t* blob, size_t size, const TableHeader& expected) {
  if (blob == nullptr || size < 8) return false;
  const uint32_t first = ReadU32(blob);
  const uint32_t second = ReadU32(blob + 4);
  const uint32_t magic = expected.versionFirst ? second : first;
  const uint32_t version = expected.versionFirst ? first : second;
  if (magic != expected.magic) return false;
  return version == expected.version || (version >> 16) == (expected.version >> 16);
}

bool openResidentFile(const char* name, Script::DataBuffer* out) {
  *out = Script::DataBuffer();
  if (name == nullptr) return false;
  const std::string path = std::string("data/resident/") + name;
  return Script::ReadDataFile(path.c_str(), out);
}

bool loadResidentData() {
  ReleaseResidentData();
  Store& s = S();
  for (const ResidentFile& f : kFiles) {
    Script::DataBuffer file;
    if (!openResidentFile(f.name, &file)) return false;
    s.images.push_back(std::move(file));
    const uint8_t* bytes = s.images.back().Data();
    const size_t size = s.images.back().Size();
    if (f.package) {
      if (!Pkd::Decode::CheckHeader(bytes, size)) return false;
      for (int i = 0; i < f.count; ++i) {
        uint32_t blobSize = 0;
        const uint8_t* blob = Pkd::Decode::GetData(bytes, size, i, &blobSize);
        const Table table = static_cast<Table>(f.first + i);
        if (!CheckTableHeader(blob, blobSize, kHeaders[table])) return false;
        s.tables[table] = Slot{blob, blobSize};
      }
    } else {
      if (!CheckTableHeader(bytes, size, kHeaders[f.first])) return false;
      s.tables[f.first] = Slot{bytes, size};
    }
  }
  return true;
}

void ReleaseResidentData() {
  Store& s = S();
  for (Slot& slot : s.tables) slot = Slot{};
  s.images.clear();
}

const uint8_t* GetTable(Table table, size_t* size) {
  if (table < 0 || table >= kTableCount) {
    if (size) *size = 0;
    return nullptr;
  }
  const Slot& slot = S().tables[table];
  if (size) *size = slot.size;
  return slot.blob;
}

int GetTutorialCount() {
  size_t size = 0;
  const uint8_t* blob = GetTable(kTutorialList, &size);
  if (blob == nullptr || size < 12) return 0;
  const int32_t count = static_cast<int32_t>(ReadU32(blob + 8));
  const size_t fit = (size - 12) / 16;
  if (count <= 0) return 0;
  return static_cast<size_t>(count) > fit ? static_cast<int>(fit) : count;
}

bool GetTutorial(int index, Tutorial* out) {
  if (index < 0 || index >= GetTutorialCount() || out == nullptr) return false;
  const uint8_t* r = GetTable(kTutorialList) + 12 + static_cast<size_t>(index) * 16;
  out->id = static_cast<int32_t>(ReadU32(r));
  out->textId = static_cast<int32_t>(ReadU32(r + 4));
  out->nextId = static_cast<int32_t>(ReadU32(r + 8));
  out->sortNumber = static_cast<uint16_t>(r[12] | r[13] << 8);
  out->flags = static_cast<uint16_t>(r[14] | r[15] << 8);
  return true;
}

}  // namespace Database
