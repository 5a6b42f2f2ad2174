#include "common/source/module/groupdispatch/newstable.h"

#include "common/source/module/database/lereader.h"
#include "common/source/system/language/language.h"
#include "native/log.h"

namespace GroupDispatch {
namespace {

constexpr const char* kFolder = "data/group_dispatch/whats_new/news/";
constexpr const char* kFileName = "whats_new.tbl";

}  // namespace

void NewsTable::SetData(Script::DataBuffer image) {
  strings_.ClearData();
  image_.Reset();
  count_ = 0;
  if (image.Empty()) {
    native::Log("## NewsTable::SetData - nullptr data\n");
    return;
  }
  if (image.Size() < kHeaderSize) {
    native::Log("## NewsTable::SetData - size error (%zu < %zu)\n", image.Size(), kHeaderSize);
    return;
  }
  const uint32_t signature = Database::ReadU32(image.Data(), 0);
  if (signature != kSignature) {
    native::Log("## NewsTable::SetData - signature error (0x%08X != 0x%08X)\n", signature,
                kSignature);
    return;
  }
  const uint32_t version = Database::ReadU32(image.Data(), 4);
  if (version != kVersion) {
    native::Log("## NewsTable::SetData - version error (%x != %x)\n", version, kVersion);
    return;
  }
  const uint32_t count = Database::ReadU32(image.Data(), 8);
  if (count > (image.Size() - kHeaderSize) / kEntrySize) {
    native::Log("## NewsTable::SetData - count error (%u entries in %zu bytes)\n", count,
                image.Size());
    return;
  }
  image_ = std::move(image);
  count_ = count;
  const size_t strings = kHeaderSize + kEntrySize * count_;
  strings_.setTable(image_.Data() + strings, image_.Size() - strings);
}

const uint8_t* NewsTable::Entry(int index) const {
  if (image_.Empty() || index < 0 || static_cast<uint32_t>(index) >= count_) return nullptr;
  return image_.Data() + kHeaderSize + kEntrySize * static_cast<size_t>(index);
}

int32_t NewsTable::GetVersion(int index) const {
  const uint8_t* entry = Entry(index);
  return entry != nullptr ? Database::ReadS32(entry, 0) : 0;
}

int32_t NewsTable::GetArticleValue(int index) const {
  const uint8_t* entry = Entry(index);
  return entry != nullptr ? Database::ReadS32(entry, 4) : -1;
}

const char* NewsTable::GetText(int index) const {
  const uint8_t* entry = Entry(index);
  if (entry == nullptr) return "";
  return strings_.GetString(Database::ReadS32(entry, 8));
}

std::string NewsTable::PathFor(int language) {
  return std::string(kFolder) + Language::GetFolderName(language) + kFileName;
}

std::unique_ptr<NewsTable> NewsTable::Load() {
  Script::DataBuffer image;
  Script::ReadDataFile(PathFor(Language::GetLanguage()).c_str(), &image);
  auto table = std::make_unique<NewsTable>();
  table->SetData(std::move(image));
  return table;
}

}  // namespace GroupDispatch
