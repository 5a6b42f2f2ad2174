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
// Clamped to 0..999,999,999.
void SetCapital(int32_t value);

}  // namespace Briefing

// Allocates the block once per process (later calls do nothing), zero
// filled, points every section at its offset (the own characters are
// handed to Database::SetMyCharacterSection), then resets it for a new
// game. Start-up, after the constants and the owner pools.
void allocateBriefingBuffers();
// Clears the block for a new game: the capital becomes "StartCapital",
// the sections are emptied and the 25 own characters take their
// defaults. The reserved section 28 is not touched.
void resetBriefingBuffers();
