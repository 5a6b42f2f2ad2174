#pragma once
// A map task that plays one 2-D layout of the map's layout package once or
// in a loop, optionally pinned to the screen position of a map unit's cell
// (following the unit and the camera every frame), and ends itself when
// the animation has run out when asked to. The layout name is both the
// package name and the name of the layout inside it. Owners either add it
// to the root task or hold it themselves and drive its end (Finish, then
// Terminate and delete). A layout missing from its package ends the task
// on the first update after the package is bound; a package the map cannot
// give leaves the task in the failed layout state with the layout task's
// one diagnostic, and the task then ends itself. Main thread only.

#include <cstdint>
#include <string>

#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"

namespace LayoutAnime {
class LayoutNodeRoot;
}  // namespace LayoutAnime

namespace TMap {

class MapObject;

class LayoutPlayer : public LayoutTask {
 public:
  // Flag bits.
  static constexpr uint8_t kFlagEndWhenFinished = 1u << 0;

  class Listener {
   public:
    virtual ~Listener() = default;
    // Once, when the layout has been bound and before the animation
    // starts: the owner sets its texts, switches and callbacks here.
    virtual void OnReady(LayoutPlayer* player) = 0;
  };

  // No type id. `unit` (not owned; it must outlive the player or be
  // cleared with SetUnit(nullptr)) is the map object whose cell the layout
  // follows, or null.
  LayoutPlayer(const char* layoutName, bool inputEnabled, bool keepResident, bool endWhenFinished,
               const MapObject* unit);

  const char* GetLayoutName() const override { return name_.c_str(); }

  // Whether the named layout is playing (false before it is bound).
  bool IsPlaying() const;
  // When bound: shows every layout of the package and starts the named
  // layout from `fromFrame` at `speed`, which is kept.
  void Play(float speed, int32_t fromFrame);
  // True stops the named layout; false shows every layout of the package
  // and starts it again from frame 0 at the kept speed.
  void SetStopped(bool stop);
  // Every layout of the package to the frame after the layout's last, so
  // that the next update treats the animation as run out.
  void SkipToEnd();
  // The root node's colour (its node colour, or corner 0 of its vertex
  // colours).
  void SetColour(const LayoutAnime::Color4& colour);
  // Ends the task, stops the named layout, hides every layout of the
  // package and puts the named layout back on frame 0.
  void Finish();

  void SetListener(Listener* listener) { listener_ = listener; }
  void SetUnit(const MapObject* unit) { unit_ = unit; }
  // The frame the animation restarts from at its end; -1 for no loop.
  void SetLoopFrame(int32_t frame) { loopFrame_ = frame; }
  void SetSpeed(float speed) { speed_ = speed; }
  int32_t GetLoopFrame() const { return loopFrame_; }
  float GetSpeed() const { return speed_; }
  uint8_t GetPlayerFlags() const { return playerFlags_; }
  // The layout's root node once ready, else null.
  LayoutAnime::LayoutNodeRoot* GetRootNode() const { return rootNode_; }

 protected:
  void OnUpdate(const TaskParam& param) override;
  void OnLayoutReady(const TaskParam& param) override;
  void OnLayoutFailed(const TaskParam& param) override;

 private:
  // The root node to the screen position of the centre of the unit's cell.
  void PlaceOnUnit();

  std::string name_;
  const MapObject* unit_;
  Listener* listener_ = nullptr;
  int32_t loopFrame_ = -1;
  float speed_ = 1.0f;
  LayoutAnime::LayoutNodeRoot* rootNode_ = nullptr;
  uint8_t playerFlags_ = 0;
};

}  // namespace TMap
