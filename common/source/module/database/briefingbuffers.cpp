#include "common/source/module/database/briefingbuffers.h"

#include <cstring>
#include <memory>

#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/mycharacterparam.h"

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
  B().capital = value;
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
}

void resetBriefingBuffers() {
  using namespace Briefing;
  uint8_t* block = GetBlock();
  if (block == nullptr) return;
  SetCapital(GetConstant(kStartCapital));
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
}
