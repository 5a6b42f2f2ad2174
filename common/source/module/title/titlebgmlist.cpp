#include "common/source/module/title/titlebgmlist.h"

#include <algorithm>

#include "common/source/system/file/file.h"
#include "native/log.h"

namespace Title {
namespace {

constexpr uint32_t kEndWord = 0xFFFFFFFFu;
constexpr size_t kWordSize = 4;
// Words 0 and 1 come before the records.
constexpr size_t kFirstRecordWord = 2;

uint32_t WordAt(const uint8_t* data, size_t word) {
  const uint8_t* p = data + word * kWordSize;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool TitleBgmList::Parse(const uint8_t* data, size_t size, int32_t titleNumber) {
  const size_t words = data != nullptr ? size / kWordSize : 0;
  if (words < kFirstRecordWord) return false;
  music_.clear();
  index_ = -1;
  const int32_t defaultMusic = static_cast<int32_t>(WordAt(data, 1));
  if (titleNumber != 0) {
    for (size_t word = kFirstRecordWord; word < words; ++word) {
      const uint32_t value = WordAt(data, word);
      if (value == kEndWord) break;
      if (static_cast<int32_t>(value) != titleNumber) continue;
      if (word + 1 >= words) break;
      // The count is bounded by the words the file really holds after it.
      const int32_t count = static_cast<int32_t>(WordAt(data, word + 1));
      const size_t first = word + 2;
      const size_t available = words - first;
      const size_t taken =
          count > 0 ? std::min(static_cast<size_t>(count), available) : static_cast<size_t>(0);
      for (size_t i = 1; i < taken; i += 2)
        music_.push_back(static_cast<int32_t>(WordAt(data, first + i)));
      break;
    }
  }
  if (music_.empty()) music_.push_back(defaultMusic);
  return true;
}

void TitleBgmList::Load(int32_t titleNumber) {
  music_.clear();
  index_ = -1;
  File::Handle file;
  bool parsed = false;
  if (file.open(kPath)) {
    file.read();
    file.wait(true);
    if (file.getState() == File::Handle::kDone)
      parsed = Parse(file.getData(), file.getSize(), titleNumber);
  }
  if (!parsed) {
    native::Log("[Title] TitleBgmList.cdbの読み込みに失敗しました。\n");
    music_.assign(1, kFallbackMusic);
  }
}

int32_t TitleBgmList::Next() {
  const int32_t count = static_cast<int32_t>(music_.size());
  if (count == 0) return kFallbackMusic;
  index_ = (index_ + count + 1) % count;
  return music_[static_cast<size_t>(index_)];
}

}  // namespace Title
