#pragma once
// The campaign save block (Briefing::Buffers): the rosters of what the
// player owns, the product and profile lists, quest, operation and
// stage-clear progress, the own characters, saved group formations and a
// few counters, in one zero-initialised block of 331,484 bytes carved into
// 29 fixed sections. The block is saved and loaded as one byte copy, so
// the section offsets below are part of the main save format.
//
// The campaign capital (0..999,999,999) is held beside the block.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>

namespace SaveLoad {
class SaveStream;
}

namespace Briefing {

inline constexpr int kSectionCount = 29;
inline constexpr size_t kBlockSize = 331484;

struct Section {
  size_t offset;
  size_t size;
  const char* content;
};
// The 29 sections in storage order.
extern const Section kSections[kSectionCount];

// Section numbers used by name.
enum SectionId : int {
  kUnitList = 0,
  kWarshipList = 1,
  kSfsList = 2,
  kCharaList = 3,
  kOptionPartsList = 4,
  kCaptureList = 5,
  kGroupRecords = 6,
  kGroupSaves = 7,
  kMyCharacterParams = 18,
  kQuestStatus = 22,
  kStageClear = 25,
  kReserved = 28,
};

// The block, null before allocateBriefingBuffers.
uint8_t* GetBlock();
size_t GetBlockSize();
// Start of a section inside the block; null before the allocation or for
// a bad number.
uint8_t* GetSection(int section);

inline constexpr int32_t kCapitalMax = 999999999;
int32_t GetCapital();
// Clamped to 0..999,999,999. A gain is added to the war record's capital
// earned; a loss runs the spending achievement's check
// (Achievement::OnCapitalSpent).
void SetCapital(int32_t value);

// Checks a campaign block image (kBlockSize bytes) before it is taken:
// every roster and formation reference within its pool's capacity (or
// free), every list's capacity and count within its section, every text
// field terminated inside its field. False with the reason when the image
// lies.
bool CheckBlock(const uint8_t* image, std::string* why);

}  // namespace Briefing

// Allocates the block once per process (later calls do nothing), zero
// filled, points every section at its offset (the own characters are
// handed to Database::SetMyCharacterSection), then resets it for a new
// game. Start-up, after the constants and the owner pools.
void allocateBriefingBuffers();
// Clears the block for a new game: the capital becomes "StartCapital"
// (clamped like SetCapital, without its war-record and achievement steps),
// the sections are emptied and the 25 own characters take their
// defaults. The reserved section 28 is not touched.
void resetBriefingBuffers();

// The campaign's part of the main save: the capital (int32), the whole
// block byte for byte, then the war record's 40 bytes.
namespace Briefing {
inline constexpr size_t kStoredCampaignSize = 4 + kBlockSize + 40;
}
// Writes them at the stream's cursor; without a block (before the
// allocation) its place stays zero.
void saveBriefingBuffers(SaveLoad::SaveStream& stream);
// Checks them at the cursor of a reading stream without moving it or
// taking anything: the stream holds them all, the capital is in range,
// CheckBlock accepts the block and the war record its values. Otherwise
// prints "## loadBriefingBuffers - <reason>\n" and returns false.
bool checkBriefingBuffers(const SaveLoad::SaveStream& stream);
// Reads them: after checkBriefingBuffers accepts them they replace the
// block (skipped without one), the capital and the war record; otherwise
// nothing changes and the result is false. The cursor moves past them
// whenever the stream holds them.
bool loadBriefingBuffers(SaveLoad::SaveStream& stream);
