#pragma once
// What goes into a save image is the game's business, not the save back
// end's: the game installs one SaveContent at start-up, and the back end's
// jobs call it to build, check and take over images. A save's image and
// information record (SaveSystemData, SaveMainData, FillSaveInfo) are
// built on the thread that makes the save job, from the game state as it
// stands then, and so is PrepareReportsBeforeMainSave; everything else
// runs on a job's worker thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/source/system/save/savestream.h"

namespace SaveLoad {

// Size of the save information record written beside every main save.
inline constexpr size_t kSaveInfoSize = 32;

class SaveContent {
 public:
  virtual ~SaveContent() = default;

  // Writes the system data into a stream created for save type 1.
  virtual void SaveSystemData(SaveStream& stream) = 0;
  // Reads system data from a reading stream into the live settings;
  // returns the save type read (1), or 0 when the image is refused.
  virtual int32_t LoadSystemData(SaveStream& stream) = 0;
  // Writes the main data into a stream created for a main save type;
  // returns the save type written.
  virtual int32_t SaveMainData(SaveStream& stream) = 0;
  // Runs on the main thread when a save of the main data without a slot
  // (slot 0) is created: reads from the game state what the campaign's
  // telemetry reports need and returns the reports. The job's worker runs
  // them before it writes anything (the reports, then the upload of the
  // stored offline telemetry, so that the store written beside the save
  // holds what is left), so the worker never reads the live game state
  // for them. An empty function: nothing to report.
  virtual std::function<void()> PrepareReportsBeforeMainSave() { return {}; }
  // Checks an unscrambled main-data image before it is accepted, printing
  // why when it is not: kForeign for an image that is not main data at
  // all (its signature differs), kRefused for main data of a format this
  // program cannot read.
  enum class MainDataCheck { kAccepted, kForeign, kRefused };
  virtual MainDataCheck CheckMainData(const uint8_t* image, size_t size) = 0;
  // Takes over a checked main-data image of `size` bytes: it waits as the
  // pending load until the game applies it.
  virtual void AcceptMainData(SaveBuffer image, size_t size) = 0;
  // Fills a zeroed 32-byte save information record; `iconSize` is the byte
  // size of the save's icon PNG (0: none). Returns the icon size recorded.
  virtual uint32_t FillSaveInfo(uint8_t* record, uint32_t iconSize) = 0;
  // The offline telemetry store written beside every main save and read
  // back with it (a stream of the save's capacity; zeros where nothing
  // was read).
  virtual void SaveOfflineData(SaveStream& stream) = 0;
  virtual void LoadOfflineData(SaveStream& stream) = 0;
};

// The installed content (not owned); null uninstalls. Install it before
// the first job starts and keep it while jobs run.
void SetSaveContent(SaveContent* content);
SaveContent* GetSaveContent();

}  // namespace SaveLoad
