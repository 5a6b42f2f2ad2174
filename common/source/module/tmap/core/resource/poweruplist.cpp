#include "common/source/module/tmap/core/resource/poweruplist.h"

#include <filesystem>

#include "common/source/module/tmap/core/data/datareader.h"
#include "common/source/system/file/file.h"
#include "native/log.h"

namespace TMap {
namespace {

// One record through the map's data-file reader; false when the image
// ends inside it (the reader never reads past the end).
bool ReadPowerUpRecord(DataReader* in, PowerUpRecord* r) {
  r->stage = in->ReadU32();
  r->level = in->ReadU8();
  r->specText = in->ReadText();
  r->specValue = in->ReadU32();
  r->unitKey = in->ReadText();
  r->hpBonus = in->ReadU32();
  r->machineBonus = in->ReadU16();
  for (uint16_t& stat : r->statBonus) stat = in->ReadU16();
  for (uint8_t& aptitude : r->terrainAptitude) aptitude = in->ReadU8();
  const uint8_t tension = in->ReadU8();
  r->tension = tension == 10 ? 3 : tension == 20 ? 4 : tension == 30 ? 5 : 6;
  r->flag0 = in->ReadU8() != 0;
  r->flag1 = in->ReadU8() != 0;
  r->flag2 = in->ReadU8() != 0;
  r->extraA = in->ReadU16();
  r->extraB = in->ReadU16();
  return !in->IsOverrun();
}

}  // namespace

PowerUpList::PowerUpList() = default;
PowerUpList::~PowerUpList() { Clear(); }

void PowerUpList::Clear() {
  if (file_ != nullptr) file_->close();
  file_.reset();
  records_.clear();
}

bool PowerUpList::Parse(const uint8_t* image, size_t size) {
  DataReader in(image, size);
  const uint32_t magic = in.ReadU32();
  if (magic != kMagic) {
    native::Log("[TMapPowerUpList] 違うタイプのデータです。(FourCC = %X)\n", magic);
    return false;
  }
  records_.clear();
  const uint32_t count = in.ReadU32();
  for (uint32_t i = 0; i < count; ++i) {
    PowerUpRecord record;
    if (!ReadPowerUpRecord(&in, &record)) {
      native::Log("[TMapPowerUpList] データが途中で切れています。(%u / %u)\n", i, count);
      return false;
    }
    records_.push_back(std::move(record));
  }
  return true;
}

void PowerUpList::Load(const char* path) {
  switch (state_) {
    case kNotStarted: {
      file_ = std::make_unique<File::Handle>();
      if (!file_->open(path)) {
        state_ = kFailed;
        return;
      }
      // The list is optional: without its file there are no power-ups,
      // which is no fault to report.
      std::error_code error;
      if (!std::filesystem::is_regular_file(file_->getPath(), error)) {
        file_.reset();
        Clear();
        state_ = kDone;
        return;
      }
      file_->read();
      state_ = kReading;
      return;
    }
    case kReading: {
      if (file_->wait(false)) return;
      const uint8_t* data = file_->getState() == File::Handle::kDone ? file_->getData() : nullptr;
      if (data == nullptr || !Parse(data, file_->getSize())) {
        state_ = kFailed;
        return;
      }
      file_->close();
      file_.reset();
      state_ = kDone;
      return;
    }
    case kFailed:
      Clear();
      state_ = kDone;
      return;
    default:
      return;
  }
}

std::vector<PowerUpRecord> PowerUpList::Find(uint32_t stage, uint32_t level) const {
  std::vector<PowerUpRecord> found;
  for (const PowerUpRecord& record : records_)
    if (record.stage == stage && record.level == level) found.push_back(record);
  return found;
}

}  // namespace TMap
