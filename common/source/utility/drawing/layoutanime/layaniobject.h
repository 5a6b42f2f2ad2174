#pragma once
// One live layout: the node tree built from one ".lab" entry of a package,
// a cache from node name to node, and the playback of one of the layout's
// animations.
//
// Time runs in seconds and turns into the current frame at kFrameSeconds a
// frame; at the end frame the layout stops (showing the end frame, or frame
// 0 when reversed) or, looping, starts again at 0. The nodes evaluate their
// parameters at the current frame when drawn; only buttons, scripts,
// effects and External nodes get a per-frame update.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"

namespace LayoutAnime {

class LayAniPackage;
class LayoutTexture;

// Length of one layout frame in seconds: the single-precision constant
// 0x3C88AB7C, not exactly 1 / 59.94.
inline constexpr float kFrameSeconds = 0.016683333f;

class LayAniObject {
 public:
  // `entryName` is the ".lab" entry name; the layout is named up to its
  // last '.'. The tag is the dictionary name up to its first '.'.
  LayAniObject(const char* entryName, std::unique_ptr<LayoutFile> message, bool inExternal,
               const std::string& dictionaryName, LayAniPackage* package);
  // Deletes the tree, children before their parents, then the message.
  virtual ~LayAniObject();
  LayAniObject(const LayAniObject&) = delete;
  LayAniObject& operator=(const LayAniObject&) = delete;

  // Replaces the tree (the old one is deleted): reads the animation count
  // and, for a root node, the start and end frame, passes the start
  // offsets down and rebuilds the update list.
  void SetRootNode(LayoutNodeBase* root);
  LayoutNodeBase* GetRoot() const { return root_; }
  // The root when it is a Root node, else null.
  LayoutNodeRoot* GetRootNode() const;
  // First node of that name, depth first through containers; cached.
  LayoutNodeBase* FindNode(const char* name);

  // Selects animation `index` (ignored, answering the current index, when
  // outside the layout's animations) and starts it at time t; answers the
  // previous index.
  int SetAnime(int index, float t, bool play, bool loop, float speed, bool reverse);
  // Plays from time t with that speed and direction.
  void Start(float t, float speed, bool reverse);
  // Moves the time; a negative t keeps the current frame.
  void SetTime(float t);
  // Answers the previous flag.
  bool SetLoop(bool loop);
  void SetInputEnable(bool enable, bool alsoExternal);
  // Shows or hides the layout; answers the root's visibility before the
  // change (false without root).
  bool SetVisible(bool visible);
  bool IsVisible() const;
  // The per-frame step; always false.
  bool Update(float dt);
  // Draws the node tree.
  void Draw(LayoutTexture* textures, LayAniPackage* package);

  const std::string& GetName() const { return name_; }
  const std::string& GetTag() const { return tag_; }
  LayAniPackage* GetPackage() const { return package_; }
  LayoutFile* GetMessage() const { return message_.get(); }
  bool IsInExternal() const { return inExternal_ != 0; }
  bool IsFinished() const { return finished_ != 0; }
  void ClearFinished() { finished_ = 0; }
  bool IsInputEnabled() const { return inputEnable_ != 0; }
  bool IsInputChanged() const { return inputChanged_ != 0; }
  void ClearInputChanged() { inputChanged_ = 0; }
  int GetExternalValue() const { return externalValue_; }
  void SetExternalValue(int value) { externalValue_ = value; }
  bool IsLooping() const { return loop_ != 0; }
  bool IsReverse() const { return reverse_ != 0; }
  int GetAnimeCount() const { return animeCount_; }
  int GetAnimeIndex() const { return animeIndex_; }
  // Selects the animation an embedding External node names; ignored when
  // the layout has no such animation.
  void SetAnimeIndexFromHost(int index);
  bool IsPlaying() const { return playing_ != 0; }
  void SetPlaying(bool playing) { playing_ = playing ? 1 : 0; }
  float GetTime() const { return time_; }
  float GetSpeed() const { return speed_; }
  void SetSpeed(float speed) { speed_ = speed; }
  int32_t GetEndFrame() const { return endFrame_; }
  int32_t GetStartFrame() const { return startFrame_; }
  float GetCurrentFrame() const { return currentFrame_; }
  void SetCurrentFrame(float frame) { currentFrame_ = frame; }
  const std::vector<LayoutNodeBase*>& GetUpdatedNodes() const { return updatedNodes_; }

 private:
  // The current frame from the time (clamping, looping, reversing).
  void ComputeFrame();
  void ReadRootFrames();
  void DeleteTree(LayoutNodeBase* node);
  void CollectUpdatedNodes(LayoutNodeBase* node);
  void SetInputEnableBelow(LayoutNodeBase* node, bool enable, bool alsoExternal);

  uint8_t visible_ = 1;
  LayAniPackage* package_;
  std::string name_;
  std::string tag_;
  uint8_t inExternal_;
  uint8_t finished_ = 0;
  uint8_t effectsReady_ = 0;
  uint8_t inputEnable_ = 1;
  uint8_t inputChanged_ = 0;
  std::map<std::string, LayoutNodeBase*> nodeCache_;
  std::unique_ptr<LayoutFile> message_;
  LayoutNodeBase* root_ = nullptr;
  std::vector<LayoutNodeBase*> updatedNodes_;
  int externalValue_ = 0;
  uint8_t loop_ = 0;
  uint8_t reverse_ = 0;
  int animeCount_ = 1;
  int animeIndex_ = 0;
  uint8_t playing_ = 1;
  float time_ = 0.0f;
  float speed_ = 1.0f;
  int32_t endFrame_ = 0;
  int32_t startFrame_ = 0;
  float currentFrame_ = 0.0f;
};

}  // namespace LayoutAnime
