#pragma once
// Cut-ins: short inset scenes (a character portrait, a general reaction
// clip, or a cross cut-in of up to four characters) that interrupt a
// battle scene.
//
// Which cut-ins a scene shows is written into its scene record by the
// battle director; the scene file supplies only four template nodes (its
// cut-in manager message) and places trigger nodes on its timeline. The
// scene manager's SceneCutinManager builds, during each set-up, the special
// character cut-in and one cut-in per slot by copying a template and
// filling it from the record. A trigger then shows its cut-in around its
// start frame: the cut-in's intro plays in the frames before it, the main
// timeline holds while the cut-in holds (between the cut-in scene's
// stop-in and stop-out triggers), and the outro plays after it, over a
// black dimming of the main picture.
//
// The cut-in nodes are not part of the scene tree: the scene manager
// reaches them through the cut-in manager and the triggers only. Build runs
// on the loading thread inside the manager's set-up; everything else on the
// main thread.

#include <memory>
#include <string>
#include <vector>

#include "common/source/module/battle/scene/sceneexternal.h"
#include "engine/drawer/primitivedrawers.h"

namespace SceneEditorPb {
class BaseNode;
class CutinManager;
}  // namespace SceneEditorPb

namespace Scene {

class ILipSyncVoice;
class SceneManager;
class SceneSsaBase;
class SceneCharaCutin;
class SceneGeneralCutin;
class SceneCrossCutin;

// What the triggers and the cut-in manager ask of a cut-in. Frames are
// frames of the cut-in's own sub-scene; a cut-in without a sub-scene has
// every frame 0.
class ICutin {
 public:
  virtual ~ICutin() = default;
  // The first lip-synced face of the sub-scene (depth first); null if none.
  virtual SceneSsaBase* GetLipSyncTarget() = 0;
  // The first voice of the sub-scene that can drive a face; null if none.
  virtual ILipSyncVoice* GetOwnVoice() = 0;
  virtual int GetEndFrame() const = 0;
  virtual int GetStopInFrame() const = 0;
  virtual int GetStopOutFrame() const = 0;
  int GetOutroLength() const { return GetEndFrame() - GetStopOutFrame(); }
  virtual int GetCurrentFrame() const = 0;
  virtual void MarkStarted() = 0;
  virtual void ClearStarted() = 0;
  virtual bool IsReady() = 0;
  virtual bool IsLoaded() const = 0;
  virtual bool IsStarted() const = 0;
  bool IsFinished() const { return GetCurrentFrame() >= GetEndFrame(); }
  // The scene stops exactly on the trigger's frame for this cut-in.
  virtual bool NeedsExactStart() const = 0;
  bool IsHolding() const { return IsPastStopIn() && !IsAtStopOut(); }
  bool IsPastStopIn() const { return GetCurrentFrame() >= GetStopInFrame(); }
  bool IsInIntro() const { return GetCurrentFrame() < GetStopInFrame(); }
  bool IsAtStopOut() const { return GetCurrentFrame() >= GetStopOutFrame(); }
  bool IsPastStopOut() const { return GetStopOutFrame() < GetCurrentFrame(); }
  // The node's OnStart, Advance and Draw (a cut-in node's Advance, Draw and
  // IsReady override both of its bases at once). Seek puts the sub-scene on
  // the given frame of its own clock: the cut-in node stands in no tree, so
  // no seek of a tree gives it a local frame.
  virtual void Start() = 0;
  virtual void Seek(int frame) = 0;
  virtual void Advance(float amount) = 0;
  virtual dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) = 0;
};

// The cut-ins of one scene, built from the scene file's templates and the
// record's cut-in set.
class SceneCutinManager {
 public:
  // The templates belong to the owner's scene file.
  SceneCutinManager(SceneManager* owner, SceneEditorPb::CutinManager* templates);
  virtual ~SceneCutinManager();
  SceneCutinManager(const SceneCutinManager&) = delete;
  SceneCutinManager& operator=(const SceneCutinManager&) = delete;

  // Drops the earlier cut-ins, then builds and sets up the special cut-in
  // and one cut-in per slot as the record says; nothing without a resource.
  void Build();
  void Clear();
  // Slot 0 or 1; null for any other value or an empty slot.
  ICutin* GetCutin(int slot) const;
  ICutin* GetSpecial() const { return special; }
  // A started cut-in is in its intro or its hold.
  bool IsShowing() const;
  bool IsReady();
  void StartAll();
  void SeekAll(int frame);
  std::vector<SceneManager*> GetSubSceneManagers() const;

 private:
  // A node built from a copy of the template (the node writes into its
  // own message); null when the template builds no node.
  SceneNodeContainer* CreateFromTemplate(const SceneEditorPb::BaseNode& source);
  void Discard(SceneNodeContainer* node);
  std::string DefaultCockpitBg() const;

  SceneManager* owner = nullptr;
  SceneEditorPb::CutinManager* templates = nullptr;
  ICutin* special = nullptr;
  ICutin* active[2] = {};
  SceneCharaCutin* specialNode = nullptr;
  struct SlotNodes {
    SceneCharaCutin* chara = nullptr;
    SceneGeneralCutin* general = nullptr;
    SceneCrossCutin* cross = nullptr;
  };
  SlotNodes slots[2];
  // The copied template messages, which outlive the nodes built on them.
  std::vector<std::unique_ptr<SceneEditorPb::BaseNode>> messages;
};

// The trigger nodes (kinds 88 and 89): each shows one cut-in at its start
// frame. A disabled trigger (the scene keeps only the first trigger of each
// cut-in kind) has no cut-in and draws like a plain 2-D node.
class SceneCutinTriggerBase : public SceneNodeContainer {
 public:
  using SceneNodeContainer::SceneNodeContainer;

  // With a cut-in, active from the first frame of its intro on.
  bool IsActiveFrame(int localFrame) const override;
  void OnStart() override;
  void OnSeek(int globalFrame) override;
  void Advance(float step) override { (void)step; }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  void Setup() override;

  virtual ICutin* GetCutin() const = 0;
  virtual int GetCutinKind() const = 0;

  void SetEnabled(bool value) { enabled = value; }
  bool IsEnabled() const { return enabled; }
  bool HasExactStartCutin() const;
  // Each player advance, before the main step: starts the cut-in when the
  // trigger becomes active, makes its intro follow the trigger's frame and
  // runs its hold and outro on its own clock.
  void AdvanceHeld(int64_t globalFrame, float amount);
  // Holds the main timeline while an exact-start cut-in holds.
  void UpdateHold();

  // The cut-in frame a trigger-local frame shows: the intro before the
  // trigger's start, the outro after it.
  int MapToCutinFrame(int local) const;
  bool IsInCutinWindow() const;
  static float GetDimAlpha(const ICutin* cutin);
  ILipSyncVoice* GetOwnVoiceNode() const { return ownVoice; }

  static constexpr float kScreenWidth = 1920.0f;
  static constexpr float kScreenHeight = 1080.0f;
  static constexpr int32_t kDimPriority = 6999999;
  static constexpr float kDimAlpha = 0.7f;

 protected:
  SceneCutinManager* GetCutinManager() const;
  dav::RenderNode* DrawCutinOrPlain(SceneDrawParam& param, const SceneNodeList& overrideNodes);

  bool enabled = true;
  ILipSyncVoice* ownVoice = nullptr;
  dav::RectDrawer dim;
};

class SceneCutinTrigger : public SceneCutinTriggerBase {
 public:
  using SceneCutinTriggerBase::SceneCutinTriggerBase;
  ICutin* GetCutin() const override;
  int GetCutinKind() const override { return GetCutin() != nullptr ? 2 : 0; }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  // Gives the cut-in's face its voice: the cut-in's own (the trigger's
  // subtree then stays silent and undrawn), else the trigger's.
  void AfterSetup() override;
  bool IsLipFromCutin() const { return lipFromCutin; }

 private:
  bool lipFromCutin = false;
};

class SceneSpecialCutinTrigger : public SceneCutinTriggerBase {
 public:
  using SceneCutinTriggerBase::SceneCutinTriggerBase;
  // The special cut-in; without one, slot 0's when the trigger falls back
  // to it.
  ICutin* GetCutin() const override;
  // 1 with a special cut-in, 2 when the fallback applies, else 0.
  int GetCutinKind() const override;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  // The special cut-in's face speaks with the special cut-in's own voice;
  // slot 0's face of the fallback with the trigger's.
  void AfterSetup() override;
};

// A single cut-in: one inset scene file played as a sub-scene over the
// battle, its path computed from what the cut-in manager pushes in. The
// sub-scene draws into the node's own off-screen layer, whose image a 2-D
// sprite shows above the trigger's dimming, mirrored as the record says.
class SceneSingleCutinBase : public SceneOffscreen2d, public ICutin {
 public:
  // Above the dimming of the trigger.
  static constexpr int32_t kPriorityRaise = 7000000;

  using SceneOffscreen2d::SceneOffscreen2d;

  void OnStart() override;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override {
    return SceneOffscreen2d::Draw(param, overrideNodes);
  }
  std::string GetFileName() const override;

  void SetSpecial(bool value) { isSpecial = value; }
  void SetCharacterText(const std::string& value) { characterText = value; }
  void SetCockpitId(const std::string& value) { cockpitId = value; }
  void SetCockpitBgId(const std::string& value) { cockpitBgId = value; }
  void SetSlot(int value) { slot = value; }
  bool IsSpecial() const { return isSpecial; }
  const std::string& GetCharacterText() const { return characterText; }
  const std::string& GetCockpitId() const { return cockpitId; }
  const std::string& GetCockpitBgId() const { return cockpitBgId; }
  int GetSlot() const { return slot; }
  int GetLipKind() const { return lipKind; }
  // The record's mirror flag of this cut-in.
  bool IsMirrored() const;

  SceneSsaBase* GetLipSyncTarget() override;
  ILipSyncVoice* GetOwnVoice() override;
  int GetEndFrame() const override;
  int GetStopInFrame() const override;
  int GetStopOutFrame() const override;
  int GetCurrentFrame() const override;
  void MarkStarted() override { started = true; }
  void ClearStarted() override { started = false; }
  bool IsReady() override { return SceneExternal::IsReady(); }
  bool IsLoaded() const override { return subScene != nullptr; }
  bool IsStarted() const override { return started; }
  void Start() override { OnStart(); }
  void Seek(int frame) override { SeekSubScene(frame); }
  void Advance(float amount) override { SceneExternal::Advance(amount); }

 protected:
  void OnSubSceneLoaded() override;
  // Raises the sprite above the dimming and flips its image when the
  // record mirrors this cut-in.
  void DecorateSprite(dav::Sprite& sprite) override;

  bool isSpecial = false;
  std::string characterText;
  std::string cockpitId;
  std::string cockpitBgId;
  int lipKind = 0;
  int slot = 0;
  bool started = false;
};

class SceneCharaCutin : public SceneSingleCutinBase {
 public:
  using SceneSingleCutinBase::SceneSingleCutinBase;
  std::string GetFileName() const override;
  std::string GetFilePath() const override;
  bool NeedsExactStart() const override { return exactStart; }

  void SetCutinName(const std::string& value) { cutinName = value; }
  void SetExactStart(bool value) { exactStart = value; }
  const std::string& GetCutinName() const { return cutinName; }
  // cutinName + "_" + characterText.
  std::string GetBaseName() const { return cutinName + "_" + characterText; }

 protected:
  void OnSubSceneLoaded() override;

 private:
  std::string cutinName;
  bool exactStart = true;
};

class SceneGeneralCutin : public SceneSingleCutinBase {
 public:
  using SceneSingleCutinBase::SceneSingleCutinBase;
  std::string GetFileName() const override;
  std::string GetFilePath() const override;
  // "out" clips do not stop the scene.
  bool NeedsExactStart() const override { return kind != 3; }

  void SetKind(int value) { kind = value; }
  int GetCutinKindValue() const { return kind; }

 protected:
  void OnSubSceneLoaded() override;

 private:
  int kind = 0;
};

// A cross cut-in: the system scene of four portraits (general cut-ins) and
// four voices, filled with up to four characters, two per pair. Built by
// the cut-in manager only.
class SceneCrossCutinBase : public SceneExternal, public ICutin {
 public:
  static constexpr int kCharacters = 4;

  using SceneExternal::SceneExternal;

  void OnStart() override;
  void Setup() override;
  std::string GetFileName() const override;
  std::string GetFilePath() const override;

  void SetCharacterPresent(int index, bool value);
  void SetCharacterText(int index, const std::string& value);
  void SetCockpitId(int index, const std::string& value);
  void SetCockpitBgId(int index, const std::string& value);
  void SetVoiceCharacter(int index, const std::string& value);
  void SetVoiceLine(int index, const std::string& value);
  void SetDisplayName(int index, const std::string& value);
  void SetPairABase(int value) { pairABase = value; }
  void SetPairBBase(int value) { pairBBase = value; }
  void SetSlot(int value) { slot = value; }
  int GetPairABase() const { return pairABase; }
  int GetPairBBase() const { return pairBBase; }
  int GetSlot() const { return slot; }

  struct Character {
    bool present = false;
    std::string chara;
    std::string cockpit;
    std::string cockpitBg;
    std::string voiceChara;
    std::string voice;
    std::string displayName;
  };
  const Character& GetCharacter(int index) const { return characters[index & 3]; }

  SceneSsaBase* GetLipSyncTarget() override { return nullptr; }
  ILipSyncVoice* GetOwnVoice() override { return nullptr; }
  int GetEndFrame() const override;
  // The stop-in frame of the system scene's first portrait.
  int GetStopInFrame() const override;
  int GetStopOutFrame() const override { return GetEndFrame(); }
  int GetCurrentFrame() const override;
  void MarkStarted() override { started = true; }
  void ClearStarted() override { started = false; }
  bool IsReady() override { return SceneExternal::IsReady(); }
  bool IsLoaded() const override { return subScene != nullptr; }
  bool IsStarted() const override { return started; }
  bool NeedsExactStart() const override { return true; }
  void Start() override { OnStart(); }
  void Seek(int frame) override { SeekSubScene(frame); }
  void Advance(float amount) override { SceneExternal::Advance(amount); }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override {
    return SceneExternal::Draw(param, overrideNodes);
  }

 protected:
  void OnSubSceneLoaded() override;

 private:
  // Voices back to back, each portrait following its voice.
  void Retime();

  Character characters[kCharacters];
  int pairABase = 100;
  int pairBBase = 100;
  int slot = 0;
  bool started = false;
};

class SceneCrossCutin : public SceneCrossCutinBase {
 public:
  using SceneCrossCutinBase::SceneCrossCutinBase;
};

}  // namespace Scene
