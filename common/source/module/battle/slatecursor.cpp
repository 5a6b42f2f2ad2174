#include "common/source/module/battle/slatecursor.h"

#include <cstring>

#include "common/source/module/battle/packedids.h"
#include "common/source/module/database/voicekey.h"

namespace Btl {

namespace {

constexpr uint32_t kResultSceneKind = 11;

// The entry after `entry` in the same record, or kFileCount when the
// record ends there.
size_t FollowingEntry(const Scene::SceneRecord& record, size_t entry) {
  const size_t following = entry + 1;
  if (following >= static_cast<size_t>(Scene::SceneRecord::kFileCount)) return following;
  return record.files[following].name[0] == '\0' ? Scene::SceneRecord::kFileCount : following;
}

// Scene names come from the tables: only plain file names are taken.
bool IsPlainName(const char* name, size_t capacity) {
  const size_t length = strnlen(name, capacity);
  if (length == 0 || length == capacity) return false;
  for (size_t i = 0; i < length; ++i) {
    const char c = name[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

bool IsGroundMotion(uint32_t terrainFlags) {
  return terrainFlags == 2 || terrainFlags == 16 || terrainFlags == 128 || terrainFlags == 1024;
}

}  // namespace

void SlateCursor::Reset(const Slate& slate) {
  currentRecord = currentEntry = nextRecord = nextEntry = 0;
  counterRecord = nullptr;
  if (!slate.counterFlag) return;
  for (size_t i = 1; i < slate.records.size(); ++i) {
    const Scene::SceneRecord& record = *slate.records[i];
    if (record.side == 1 && record.sceneKind != kResultSceneKind) {
      counterRecord = &record;
      return;
    }
  }
}

void SlateCursor::Advance(const Slate& slate) {
  currentRecord = nextRecord;
  currentEntry = nextEntry;
  if (NoMoreScenes(slate)) return;
  nextEntry = FollowingEntry(*slate.records[nextRecord], nextEntry);
  if (nextEntry >= static_cast<size_t>(Scene::SceneRecord::kFileCount)) {
    ++nextRecord;
    nextEntry = 0;
  }
}

bool SlateCursor::NextStartsCounter(const Slate& slate) const {
  return counterRecord != nullptr && nextEntry == 0 && !NoMoreScenes(slate) &&
         slate.records[nextRecord].get() == counterRecord;
}

Scene::SceneRecord* SlateCursor::NextRecord(const Slate& slate) const {
  return NoMoreScenes(slate) ? nullptr : slate.records[nextRecord].get();
}

std::optional<std::string> SceneFilePath(const char* name, const Scene::SceneRecord& record,
                                         const Slate& slate,
                                         const std::function<bool(const std::string&)>& exists) {
  constexpr size_t kNameCapacity = sizeof(Scene::SceneFileEntry::name);
  if (name == nullptr || !IsPlainName(name, kNameCapacity)) return std::nullopt;
  const std::string text(name);
  std::string path = "data/battle/";
  bool groundVariant = true;
  switch (text[0]) {
    case 'c':
      path += "scene/ca/";
      groundVariant = false;
      break;
    case 'g':
      path += "scene/ga/";
      groundVariant = false;
      break;
    case 'r':
      path += "scene/custom/" + text.substr(0, 3) + "/";
      groundVariant = false;
      break;
    case 'u':
    case 'w': {
      const uint32_t entry = record.isReaction * 10 + record.targetIndex;
      if (record.isReaction > 1 || entry >= static_cast<uint32_t>(Scene::SceneRecord::kUnitCount) ||
          record.targetSide > 1) {
        return std::nullopt;
      }
      const int32_t request = record.units[entry].requestIndex;
      const auto& requests = slate.requests[record.targetSide];
      if (request < 0 || static_cast<size_t>(request) >= requests.size()) return std::nullopt;
      const uint32_t unit = requests[static_cast<size_t>(request)].sceneUnitId;
      path += IdKind(unit) == 1 ? "scene/ws/" : "scene/ms/";
      path += Database::PackedSpecId{unit}.ToString();
      if (record.isEnemySide != 0 && exists(path + "_r")) path += "_r";
      path += "/";
      break;
    }
    default:
      path += "scene/general/";
      break;
  }
  path += text;
  if (groundVariant && IsGroundMotion(record.terrainFlags) && exists(path + "_g.asp")) {
    return path + "_g.asp";
  }
  return path + ".asp";
}

}  // namespace Btl
