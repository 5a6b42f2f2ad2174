#pragma once
// Translucent figures of a unit and of the unit it carries (or that
// carries it), drawn where the unit would stand while the player chooses a
// place for it. The figures' packages load in the background; a unit
// without a figure, or whose package fails, is left out. The owner calls
// Load every frame until it answers true, then moves the figures with
// SetCell (or PlaceAboard) and SetDirection, updates and draws them. Main
// thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/utility/cellpos.h"

namespace TMap {

class KomaLoader;
class KomaPlayer;
class PkdLoader;
class Unit;
struct TaskParam;

class PreviewPieces {
 public:
  static constexpr float kAlpha = 0.65f;
  static constexpr int32_t kDrawPriority = 150200;

  PreviewPieces();
  ~PreviewPieces();
  PreviewPieces(const PreviewPieces&) = delete;
  PreviewPieces& operator=(const PreviewPieces&) = delete;

  // Forgets the figures and starts loading those of `first` and `second`
  // (either may be null).
  void Start(Unit* first, Unit* second);
  // Advances the loading; the figures made face `direction` on `cell`.
  // True once every figure is made or left out (also before Start).
  bool Load(uint8_t direction, CellPos cell);
  // The figures on `cell`'s centre at kDrawPriority.
  void SetCell(CellPos cell);
  // The figures over a warship on `cell`, as the units would stand aboard
  // it: each by its unit's carrier depth rule (a carrier platform under its
  // rider), and raised by the first fly offset when `air`.
  void PlaceAboard(CellPos cell, bool air);
  void SetDirection(uint8_t direction);
  void Update(const TaskParam& param);
  void Draw(const TaskParam& param);
  void Reset();
  // Figure 0 (the first unit's) or 1; null while not made.
  const KomaPlayer* Get(int which) const;

 private:
  struct Piece {
    Unit* unit = nullptr;
    std::shared_ptr<PkdLoader> package;
    std::shared_ptr<KomaLoader> model;
    std::unique_ptr<KomaPlayer> figure;
    bool done = true;
  };
  std::array<Piece, 2> pieces_;
};

}  // namespace TMap
