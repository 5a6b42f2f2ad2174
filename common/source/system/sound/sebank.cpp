#include "common/source/system/sound/sebank.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "common/source/system/file/pkd.h"
#include "native/log.h"

namespace Sound {
namespace {

constexpr const char* kSoundRoot = "data/sound/";

bool EndsWithPkd(const char* name) {
  const size_t length = std::strlen(name);
  return length >= 4 && strcasecmp(name + length - 4, ".pkd") == 0;
}

struct ListEntry {
  std::unique_ptr<SeBank> bank;
  bool remove = false;
};

std::vector<ListEntry>& List() {
  static std::vector<ListEntry> list;
  return list;
}

}  // namespace

bool IsValidEffectName(const char* name) {
  if (name == nullptr) return false;
  const size_t length = strnlen(name, SeBank::kNameCapacity);
  if (length >= SeBank::kNameCapacity) return false;
  return std::strpbrk(name, "/\\") == nullptr && std::strstr(name, "..") == nullptr;
}

bool SeBank::Add(const char* name) {
  if (name == nullptr) return false;
  if (!IsValidEffectName(name)) {
    native::Log("## SeBank - 不正なファイル名 \"%.64s\"\n", name);
    return false;
  }
  if (std::strlen(name) < 5) return false;
  const bool package = EndsWithPkd(name);
  if (!package) {
    for (const auto& entry : entries_) {
      if (!entry->package) {
        if (strcasecmp(entry->name, name) == 0) return false;
        continue;
      }
      // Only the first package is searched; while it loads the add goes
      // ahead.
      if (entry->handle.getState() == File::Handle::kLoading) break;
      const uint8_t* image = entry->handle.getData();
      if (image != nullptr && Pkd::Decode::FindIndex(image, entry->handle.getSize(), name) >= 0)
        return false;
      break;
    }
  }
  auto entry = std::make_unique<Entry>();
  std::snprintf(entry->name, sizeof(entry->name), "%s", name);
  entry->package = package;
  char path[1024];
  if (package)
    std::snprintf(path, sizeof(path), "%sse/%s", kSoundRoot, name);
  else
    std::snprintf(path, sizeof(path), "%sse/%s/%s", kSoundRoot,
                  std::strlen(name) == 11 ? "system" : "battle", name);
  if (entry->handle.open(path)) entry->handle.read();
  entries_.push_back(std::move(entry));
  return true;
}

bool SeBank::Find(const char* name, const uint8_t** data, uint32_t* size) {
  if (name == nullptr) return false;
  for (const auto& entry : entries_) {
    if (!entry->package) {
      if (strcasecmp(entry->name, name) != 0) continue;
      if (data == nullptr && size == nullptr) return true;
      if (entry->handle.getState() != File::Handle::kDone) return false;
      if (data) *data = entry->handle.getData();
      if (size) *size = entry->handle.getSize();
      return true;
    }
    if (entry->handle.getState() != File::Handle::kDone) return false;
    const uint8_t* image = entry->handle.getData();
    if (image == nullptr) return false;
    uint32_t found = 0;
    const uint8_t* blob = Pkd::Decode::FindData(image, entry->handle.getSize(), name, &found);
    if (blob == nullptr) return false;
    if (data) *data = blob;
    if (size) *size = found;
    return true;
  }
  return false;
}

bool SeBank::IsLoading(bool wait) {
  for (const auto& entry : entries_) {
    if (entry->handle.wait(wait)) return true;
  }
  return false;
}

bool SeBank::ContainsPackage(const char* name) const {
  if (name == nullptr) return false;
  for (const auto& entry : entries_) {
    if (entry->package && std::strcmp(entry->name, name) == 0) return true;
  }
  return false;
}

void SeBank::UpdateRelease() {
  if (!releaseRequested || useCount > 0) return;
  for (const auto& entry : entries_) {
    if (entry->handle.getState() == File::Handle::kLoading) return;
  }
  Clear();
  releaseRequested = false;
}

void SeBank::Clear() {
  for (const auto& entry : entries_) entry->handle.close();
  entries_.clear();
}

namespace SeBankList {

SeBank* Create() {
  List().push_back(ListEntry{std::make_unique<SeBank>(), false});
  return List().back().bank.get();
}

void Release(SeBank* bank) {
  for (ListEntry& entry : List()) {
    if (entry.bank.get() != bank) continue;
    bank->releaseRequested = true;
    entry.remove = true;
    return;
  }
}

void Clear() {
  // Emptied first: a bank closed below may run the frame services (a read
  // in flight is waited for), and their list step must find no bank that
  // is half destroyed.
  std::vector<ListEntry> banks;
  banks.swap(List());
  banks.clear();
}

SeBank* Find(const char* name, const uint8_t** data, uint32_t* size) {
  for (ListEntry& entry : List()) {
    if (entry.bank->Find(name, data, size)) return entry.bank.get();
  }
  return nullptr;
}

bool Contains(const SeBank* bank) {
  for (const ListEntry& entry : List()) {
    if (entry.bank.get() == bank) return true;
  }
  return false;
}

bool ContainsPackage(const char* name) {
  for (const ListEntry& entry : List()) {
    if (entry.bank->ContainsPackage(name)) return true;
  }
  return false;
}

size_t Count() { return List().size(); }

bool IsAnyLoading() {
  for (const ListEntry& entry : List()) {
    if (entry.bank->IsLoading(false)) return true;
  }
  return false;
}

void Update() {
  auto& list = List();
  for (size_t i = 0; i < list.size();) {
    list[i].bank->UpdateRelease();
    if (list[i].remove && !list[i].bank->releaseRequested) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
}

}  // namespace SeBankList
}  // namespace Sound
