#pragma once
// The records of the sortie phase: the places where the player's groups can
// be deployed before a stage, and what the sortie screen asks of the
// placement operation that owns them.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Military {
struct Member;
}

namespace TMap {

class Map;

// One cell of a sortie point and the direction a unit placed there faces.
struct SallyCell {
  int16_t x = 0;
  int16_t y = 0;
  uint16_t direction = 0;
};

// One place where a group can be deployed. Built and owned by the sortie
// placement operation; the sortie screen and the point markers only read it.
struct SallyPoint {
  Map* map = nullptr;
  uint8_t x = 0, y = 0;   // the anchor cell
  uint8_t direction = 0;  // 0..3, given to a warship placed here
  uint8_t ordinal = 0;    // number among the points of its kind (raid points, normal points)
  uint8_t isNormal = 0;   // takes an ordinary group (a warship)
  uint8_t isRaid = 0;     // takes a raid group
  // The anchor cell first, then (raid points) the other positions of its
  // slot group whose extra byte is 0.
  std::vector<SallyCell> cells;
  // The positions of its slot group whose extra byte is not 0 (offered to
  // units of the largest size class).
  std::vector<SallyCell> bigCells;

  bool Contains(int x0, int y0) const {
    for (const auto* list : {&cells, &bigCells})
      for (const SallyCell& c : *list)
        if (c.x == x0 && c.y == y0) return true;
    return false;
  }
};

// One placed group, saved before the briefing room and placed again after it.
struct SortieSnapshotEntry {
  Military::Member* member = nullptr;  // the warship, or the raid member
  uint16_t group = 0;                  // index in the player's pool
  Map* map = nullptr;
  int16_t x = 0, y = 0;
  uint8_t direction = 0;
};

// What the sortie screen asks of the sortie placement operation (task type
// 123), which implements it.
class SortieHost {
 public:
  // sallyFlags bits.
  static constexpr uint8_t kPlaced = 0x01;       // a player unit is placed (the stage may start)
  static constexpr uint8_t kStartPrompt = 0x02;  // the header may show its start prompt
  static constexpr uint8_t kRaidMode = 0x40;     // the raid points are the ones in use

  virtual uint8_t GetSallyFlags() const = 0;
  virtual void SetRaidMode(bool raid) = 0;
  // Before the briefing room: keeps the placed groups and plays music 14.
  virtual void SaveDeployment() = 0;
  // After it: places the kept groups again.
  virtual void RestoreDeployment() = 0;
  // Polled after RestoreDeployment until the restored units are ready.
  virtual bool IsRestoreReady(float frameSeconds) = 0;

 protected:
  ~SortieHost() = default;
};

}  // namespace TMap
