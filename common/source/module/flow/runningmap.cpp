#include "common/source/module/flow/runningmap.h"

#include <atomic>
#include <utility>

#include "native/log.h"

namespace GameFlow {
namespace {

// A save job's worker reads it while the main thread may install it.
std::atomic<RunningMap*> g_map{nullptr};

std::vector<uint8_t>& LoadedState() {
  static std::vector<uint8_t> state;
  return state;
}

constexpr size_t kLengthSize = 4;
// A map state never outgrows a main save.
constexpr uint32_t kMaxStateLength = static_cast<uint32_t>(SaveLoad::kMainDataCapacity);

}  // namespace

void SetRunningMap(RunningMap* map) { g_map.store(map); }
RunningMap* GetRunningMap() { return g_map.load(); }
bool IsMapRunning() { return GetRunningMap() != nullptr; }

bool SaveMapState(SaveLoad::SaveStream& stream) {
  RunningMap* map = GetRunningMap();
  if (!map) return stream.WriteValue<uint32_t>(0);
  const size_t mark = stream.GetUsed();
  if (!stream.WriteValue<uint32_t>(0)) return false;
  map->WriteState(stream);
  if (stream.HasOverflowed()) return false;
  const uint32_t length = static_cast<uint32_t>(stream.GetUsed() - mark - kLengthSize);
  uint8_t* placeholder = stream.GetBuffer() + mark;
  for (size_t i = 0; i < kLengthSize; ++i) placeholder[i] = static_cast<uint8_t>(length >> (8 * i));
  return true;
}

bool LoadMapState(SaveLoad::SaveStream& stream) {
  LoadedState().clear();
  uint32_t length = 0;
  if (!stream.SerializeValue(&length)) {
    native::Log("## GameFlow::LoadMapState - マップデータが途中で切れています\n");
    return false;
  }
  if (length == 0) return true;
  if (length > stream.GetRemaining() || length > kMaxStateLength) {
    native::Log("## GameFlow::LoadMapState - マップデータの長さが不正です (%u > %zu)\n", length,
                stream.GetRemaining());
    return false;
  }
  std::vector<uint8_t> state(length);
  stream.ReadBytes(state.data(), length);
  LoadedState() = std::move(state);
  return true;
}

std::vector<uint8_t> TakeLoadedMapState() { return std::exchange(LoadedState(), {}); }
bool HasLoadedMapState() { return !LoadedState().empty(); }

}  // namespace GameFlow
