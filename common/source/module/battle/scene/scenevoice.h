#pragma once
// Voice nodes: one character voice line played when the scene's draw first
// reaches the node's local frame 0 (once per scene start, even when the
// voice player refuses it). The line is authored in the scene file (edit
// voice), or its character comes from the node's scene unit (id-assign
// voice), with its line from the scene's current file entry (free voice) or
// from the record's result line (result voice). A line that names a group
// (one of its two numbers 0) is chosen among the speaker's lines by the
// battle core; the battle voice player then refuses a line of a character
// already speaking, a busy voice slot or a line used before, unless the
// voice hangs on a cut-in face (MarkCutinVoice). Set-up runs on the
// scene-loading thread; play, stop and draw on the main thread.

#include <cstdint>
#include <string>

#include "common/source/module/battle/scene/scenesound.h"

namespace Scene {

struct SceneRecord;

// A voice whose level moves a lip-synced face.
class ILipSyncVoice {
 public:
  virtual ~ILipSyncVoice() = default;
  // The channel whose level drives the face, or -1.
  virtual int GetLipSyncChannel() const = 0;
  // The voice hangs on a cut-in face: the voice player's checks are off.
  virtual void MarkCutinVoice() = 0;
};

// What voice nodes need of the battle core, which installs it (the battle's
// voice table, cast and requests); without it a group line finds no line
// and speakers have no name.
struct SceneVoiceServices {
  // The line of the group `line` names for the speaker of that unit number
  // in the record's cast; 0 for none. `sizeCode` is the length class.
  uint32_t (*chooseLine)(const SceneRecord& record, int unitNumber, uint32_t armyCode,
                         uint32_t character, uint32_t line, bool pilot, int sizeCode) = nullptr;
  // The display name of crew slot `crewSlot` of the battle's request of the
  // army at that index: an own character's name, else the character spec's;
  // empty when no request matches.
  std::string (*speakerName)(uint32_t armyCode, int32_t requestIndex, int crewSlot) = nullptr;
};
void SetSceneVoiceServices(const SceneVoiceServices& services);
const SceneVoiceServices& GetSceneVoiceServices();

class SceneVoice : public SceneWaveHolder, public ILipSyncVoice {
 public:
  using SceneWaveHolder::SceneWaveHolder;

  // A voice has no end frame.
  bool IsActiveFrame(int localFrame) const override { return localFrame >= 0; }
  void Advance(float step) override { (void)step; }
  // Plays at the first draw at local frame 0 or later; the voice's
  // children are never drawn.
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  // The line text with ".at9".
  std::string GetFileName() const override;
  bool Play(float volumeFactor) override;
  void Stop() override;
  bool IsPlaying() const override;
  bool OwnsChannel() const override;

  int GetLipSyncChannel() const override { return GetChannelIfPlaying(); }
  void MarkCutinVoice() override { checksEnabled = false; }
  bool AreChecksEnabled() const { return checksEnabled; }

  // The length class a random choice asks for: field 1300 small 1, middle
  // 4, large 5.
  int GetSizeCode() const;

 protected:
  // The character and line texts of the node's message.
  void SetCharacterAndLine(const std::string& character, const std::string& line);

 private:
  bool checksEnabled = true;
};

class SceneEditVoice final : public SceneVoice {
 public:
  using SceneVoice::SceneVoice;
};

// The character of the node's scene unit, the line as authored.
class SceneIdAssignVoice final : public SceneVoice {
 public:
  using SceneVoice::SceneVoice;
  void Setup() override;
};

// The character of the scene unit, the line of the scene's current file.
class SceneFreeVoice final : public SceneVoice {
 public:
  using SceneVoice::SceneVoice;
  void Setup() override;
};

// The character of the scene unit, the record's result line.
class SceneResultVoice final : public SceneVoice {
 public:
  using SceneVoice::SceneVoice;
  void Setup() override;
};

}  // namespace Scene
