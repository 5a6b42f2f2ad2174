#include "common/source/module/tmap/poweruplist.h"

#include <filesystem>

#include "common/source/system/file/file.h"
#include "native/log.h"

namespace TMap {
namespace {

// Bounds-checked little-endian reads over the image.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool U8(uint8_t* out) {
    if (!Has(1)) return false;
    *out = data_[at_++];
    return true;
  }
  bool U16(uint16_t* out) {
    if (!Has(2)) return false;
    *out = static_cast<uint16_t>(data_[at_] | (data_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool U32(uint32_t* out) {
    if (!Has(4)) return false;
    *out = static_cast<uint32_t>(data_[at_]) | (static_cast<uint32_t>(data_[at_ + 1]) << 8) |
           (static_cast<uint32_t>(data_[at_ + 2]) << 16) |
           (static_cast<uint32_t>(data_[at_ + 3]) << 24);
    at_ += 4;
    return true;
  }
  bool Text(std::string* out) {
    uint8_t length = 0;
    if (!U8(&length) || !Has(length)) return false;
    out->assign(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return true;
  }
  bool Flag(bool* out) {
    uint8_t value = 0;
    if (!U8(&value)) return false;
    *out = value != 0;
    return true;
  }

 private:
  bool Has(size_t n) const { return n <= size_ - at_; }
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

bool ReadRecord(Reader* in, PowerUpRecord* r) {
  uint8_t tension = 0;
  bool ok = in->U32(&r->stage) && in->U8(&r->level) && in->Text(&r->specText) &&
            in->U32(&r->specValue) && in->Text(&r->unitKey) && in->U32(&r->hpBonus) &&
            in->U16(&r->machineBonus);
  for (uint16_t& stat : r->statBonus) ok = ok && in->U16(&stat);
  for (uint8_t& aptitude : r->terrainAptitude) ok = ok && in->U8(&aptitude);
  ok = ok && in->U8(&tension) && in->Flag(&r->flag0) && in->Flag(&r->flag1) &&
       in->Flag(&r->flag2) && in->U16(&r->extraA) && in->U16(&r->extraB);
  r->tension = tension == 10 ? 3 : tension == 20 ? 4 : tension == 30 ? 5 : 6;
  return ok;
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
  Reader in(image, size);
  uint32_t magic = 0;
  if (image == nullptr || !in.U32(&magic) || magic != kMagic) {
    native::Log("[TMapPowerUpList] 違うタイプのデータです。(FourCC = %X)\n", magic);
    return false;
  }
  records_.clear();
  uint32_t count = 0;
  if (!in.U32(&count)) count = 0;
  for (uint32_t i = 0; i < count; ++i) {
    PowerUpRecord record;
    if (!ReadRecord(&in, &record)) {
      native::Log("[TMapPowerUpList] record %u of %u is cut short\n", i, count);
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
