#pragma once
// One layout package: a zip archive of ".lab" layouts and one ".txd"
// texture dictionary, read from a file or from memory (for instance an
// entry of a ".pkd" package).
//
// The package owns one layout object per layout (in name order), the
// sub-packages its External nodes embed and, while loading, its loader. It
// runs the load state machine (loading, waiting for sub-packages, complete),
// steps the animation of its layouts every frame, draws them, and offers
// the per-layout operations that screens call with a layout name, where a
// null name means every layout of the package.
//
// A package that cannot load (its file cannot be read, its archive has no
// entries) ends failed: it is never ready, IsFailed answers true, and the
// loader reports the failure in one line. A sub-package that fails so is
// dropped: its host becomes ready with those External nodes empty.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layaniobject.h"

namespace LayoutAnime {

class LayAniManager;
class LayoutLoader;
class LayoutNodeButton;
class LayoutNodeController;
class LayoutNodeEffectText;
class LayoutNodeFillRect;
class LayoutNodeHMiddleExtend;
class LayoutNodeMiddleExtend;
class LayoutNodeNumber;
class LayoutNodePolygon;
class LayoutNodeScript;
class LayoutNodeSprite;
class LayoutNodeText;
class LayoutNodeToggleButton;
class LayoutNodeVMiddleExtend;
class LayoutTexture;

// Deepest nesting of External sub-packages loaded below a top-level
// package; deeper ones (and any that would embed a package already among
// their hosts) are refused.
inline constexpr int kMaxExternalDepth = 8;

class LayAniPackage {
 public:
  using LayoutMap = std::map<std::string, std::unique_ptr<LayAniObject>>;

  enum LoadState : int32_t {
    kStateLoading = 0,
    kStateWaitingForSubPackages = 1,
    kStateComplete = 10,
    kStateFailed = -1,
  };

  // A package that loads the zip file at `path`; named after the file.
  static std::unique_ptr<LayAniPackage> CreateFromFile(const char* path, LayoutTexture* textures,
                                                       LayAniManager* manager,
                                                       LayAniPackage* parent, bool shareExternals,
                                                       bool synchronous);
  // A package over a zip image owned by the caller, who keeps it alive
  // while the package loads. A resident package inflates its entries
  // before this returns.
  static std::unique_ptr<LayAniPackage> CreateFromMemory(const uint8_t* zip, size_t size,
                                                         const char* name, LayoutTexture* textures,
                                                         bool resident, LayAniManager* manager,
                                                         bool synchronous);
  // A sub-package over an image in memory.
  static std::unique_ptr<LayAniPackage> CreateSubPackageFromMemory(
      const uint8_t* zip, size_t size, const char* name, LayoutTexture* textures,
      LayAniManager* manager, LayAniPackage* parent, bool shareExternals, bool synchronous);

  // Sub-packages first (each with its dictionary), then the layouts and
  // the loader.
  virtual ~LayAniPackage();
  LayAniPackage(const LayAniPackage&) = delete;
  LayAniPackage& operator=(const LayAniPackage&) = delete;

  // Load step, then the animation step of every layout; true while
  // loading, including the step on which loading ends.
  bool Update(float dt);
  // Draws every layout of this package once it is ready.
  void Draw();
  // Creates the sub-package of an External node's name.
  void AddExternalPackage(const std::string& name);

  // Per-layout operations (null layout: every layout).
  int SetAnime(int index, const char* layout, float startTime, bool play, bool loop, float speed,
               bool reverse);
  int PlayAnime(int index, bool play, const char* layout, bool reverse, bool loop, float startTime,
                float speed);
  void StartAnime(int startFrame, const char* layout, float speed, bool reverse);
  void StopAnime(const char* layout);
  void SetFrame(int frame, const char* layout);
  bool SetLoop(bool loop, const char* layout);
  void SetSpeed(float speed, const char* layout);
  void SetInputEnable(bool enable, bool alsoExternal, const char* layout);
  bool SetVisible(bool visible, const char* layout);
  bool IsAnimePlaying(const char* layout) const;
  int GetCurrentFrame(const char* layout) const;
  int GetPlayedFrames(const char* layout) const;
  LayAniObject* FindLayout(const char* layout) const;
  LayAniPackage* FindSubPackage(const char* name) const;

  // Node lookups by layout name and node name. A lookup never answers
  // null: when the layout has no node of that name and class (or there is
  // no such layout) it prints "指定のレイアウト・ノードが見つかりません[<tag>]。
  // Layout:%s Node:%s" and answers the do-nothing node of the class, one
  // object per class for the whole run, which ignores setters and answers
  // neutral values (whatever a screen stores in it stays there). The
  // classes with a node type accept only nodes of exactly that type; the
  // folder accepts every container class derived from it (a button is a
  // folder); GetNodeBase accepts any node and shares the folder's
  // do-nothing node.
  LayoutNodeBase* GetNodeBase(const char* layout, const char* node) const;
  LayoutNodeFolder* GetNodeFolder(const char* layout, const char* node) const;
  LayoutNodeRoot* GetNodeRoot(const char* layout, const char* node) const;
  LayoutNodeLoop* GetNodeLoop(const char* layout, const char* node) const;
  LayoutNodeSwitch* GetNodeSwitch(const char* layout, const char* node) const;
  LayoutNodeFillRect* GetNodeFillRect(const char* layout, const char* node) const;
  LayoutNodePolygon* GetNodePolygon(const char* layout, const char* node) const;
  LayoutNodeExternal* GetNodeExternal(const char* layout, const char* node) const;
  LayoutNodeButton* GetNodeButton(const char* layout, const char* node) const;
  LayoutNodeToggleButton* GetNodeToggleButton(const char* layout, const char* node) const;
  LayoutNodeSprite* GetNodeSprite(const char* layout, const char* node) const;
  LayoutNodeController* GetNodeController(const char* layout, const char* node) const;
  LayoutNodeNumber* GetNodeNumber(const char* layout, const char* node) const;
  LayoutNodeHMiddleExtend* GetNodeHMiddleExtend(const char* layout, const char* node) const;
  LayoutNodeVMiddleExtend* GetNodeVMiddleExtend(const char* layout, const char* node) const;
  LayoutNodeMiddleExtend* GetNodeMiddleExtend(const char* layout, const char* node) const;
  LayoutNodeText* GetNodeText(const char* layout, const char* node) const;
  LayoutNodeEffectText* GetNodeEffectText(const char* layout, const char* node) const;
  LayoutNodeScript* GetNodeScript(const char* layout, const char* node) const;
  // The node of that name in that layout (null when either is missing),
  // silently.
  LayoutNodeBase* FindNode(const char* layout, const char* node) const;
  // The node when it is of class T (AsNodeOfClass), else null, silently.
  template <typename T>
  T* FindNodeOfClass(const char* layout, const char* node) const {
    return AsNodeOfClass<T>(FindNode(layout, node));
  }

  bool IsReady() const { return loaded_ != 0 && ready_ != 0; }
  bool IsFailed() const { return loadState_ == kStateFailed; }
  bool IsResident() const { return resident_ != 0; }
  bool IsSynchronous() const { return synchronous_ != 0; }
  bool SharesExternals() const { return shareExternals_ != 0; }
  bool FollowsHost() const { return followsHost_ != 0; }
  // A sub-package that does not follow its host's playback plays on its
  // own.
  void SetFollowsHost(bool follows) { followsHost_ = follows ? 1 : 0; }
  int32_t GetLoadState() const { return loadState_; }
  const char* GetName() const { return name_.c_str(); }
  const std::string& GetFullName() const { return fullName_; }
  LayAniPackage* GetParent() const { return parent_; }
  LayAniManager* GetManager() const { return manager_; }
  LayoutTexture* GetTextures() const { return textures_; }
  LayoutLoader* GetLoader() const { return loader_.get(); }
  const LayoutMap& GetLayouts() const { return layouts_; }
  const std::vector<std::unique_ptr<LayAniPackage>>& GetSubPackages() const { return subPackages_; }

 private:
  LayAniPackage(std::string name, LayoutTexture* textures, LayAniManager* manager,
                LayAniPackage* parent, bool resident, bool shareExternals, bool synchronous);

  void StepLoad(float dt);
  // Deletes every sub-package with its texture dictionary.
  void ReleaseSubPackages();
  void AttachSubPackages();
  void Complete();
  // Ends failed; `why` is logged unless null (already reported).
  void Fail(const char* why);
  // Number of hosts above this package.
  int GetDepth() const;
  // The layouts a per-layout operation acts on.
  template <typename Action>
  void ForLayouts(const char* layout, Action action) const;

  LayoutMap layouts_;
  std::vector<std::unique_ptr<LayAniPackage>> subPackages_;
  LayAniManager* manager_;
  std::unique_ptr<LayoutLoader> loader_;
  LayoutTexture* textures_;
  LayAniPackage* parent_;
  std::string name_;
  std::string fullName_;
  uint8_t loaded_ = 0;
  uint8_t ready_ = 0;
  int32_t loadState_ = kStateLoading;
  uint8_t resident_;
  uint8_t synchronous_;
  uint8_t shareExternals_;
  uint8_t followsHost_ = 1;
};

}  // namespace LayoutAnime
