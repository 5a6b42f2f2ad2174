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
#include <utility>
#include <vector>

#include "common/source/module/battle/scene/nodeinterfaces.h"
#include "common/source/module/battle/scene/scenesound.h"

namespace Scene {

struct SceneRecord;

// One line of a relay or combination, in playing order.
struct SceneVoiceLine {
  uint32_t character = 0;  // packed spec id
  int32_t unitNumber = 0;  // 1-based, the speaker's unit entry
  int32_t crewIndex = 0;
  uint32_t line = 0;  // voice code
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
  // The lines of a crew relay of that unit (its six crew voice ids) that fit
  // between `start` and `end` seconds with `gap` after each, by relay mask.
  std::vector<SceneVoiceLine> (*chooseRelay)(const SceneRecord& record, int unitNumber,
                                             uint32_t armyCode, const uint32_t crewVoiceIds[6],
                                             float start, float end, float gap, int mask,
                                             uint32_t situationBits) = nullptr;
  // The lines of a combination of (unit number, voice id) speakers in the
  // situation letter's bit.
  std::vector<SceneVoiceLine> (*chooseCombination)(
      const SceneRecord& record, const std::vector<std::pair<int32_t, uint32_t>>& speakers,
      float start, float end, float gap, uint32_t situationBit) = nullptr;
  // The length in seconds of the line in the voice table; 0 or less when
  // the table lacks it.
  float (*lineSeconds)(const std::string& character, const std::string& line) = nullptr;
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

// The voice of a cross cut-in, which hands it the speaker's display name:
// it lasts as long as its line (two seconds when the table lacks it) and
// plays without the voice player's checks, showing the line's subtitle
// first when the battle's display is up.
class SceneCrossCutinVoice final : public SceneVoice {
 public:
  using SceneVoice::SceneVoice;
  void Setup() override;
  bool Play(float volumeFactor) override;
  void SetDisplayName(const std::string& name) { displayName = name; }
  const std::string& GetDisplayName() const { return displayName; }

 private:
  std::string displayName;
};

// A sequence of voice lines inside the node's window: one line after
// another, each followed by the gap once it has ended; a line the voice
// player refuses is skipped on the next frame. The battle core chooses the
// lines at set-up (loading thread); playing runs on the main thread.
class SceneRelayVoiceBase : public SceneWaveHolder, public ILipSyncVoice {
 public:
  using SceneWaveHolder::SceneWaveHolder;

  bool IsActiveFrame(int localFrame) const override {
    (void)localFrame;
    return true;
  }
  void OnStart() override;
  void Setup() override;
  void Advance(float step) override;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  bool Play(float volumeFactor) override;
  void Stop() override;
  bool IsPlaying() const override;
  bool OwnsChannel() const override;

  // Only the first line moves a lip-synced face.
  int GetLipSyncChannel() const override { return current == 0 ? GetChannelIfPlaying() : -1; }
  void MarkCutinVoice() override { checksEnabled = false; }

  const std::vector<SceneVoiceLine>& GetLines() const { return lines; }
  size_t GetCurrent() const { return current; }

 protected:
  virtual void BuildLines(std::vector<SceneVoiceLine>& out) = 0;
  // The choice window in seconds (false when it is empty) and the gap.
  bool Window(float* start, float* end) const;
  float Gap() const;

 private:
  std::vector<SceneVoiceLine> lines;
  size_t current = 0;
  float wait = 0.0f;
  bool checksEnabled = true;
};

// The crew of the node's unit, one after another.
class SceneRelayVoice final : public SceneRelayVoiceBase {
 public:
  using SceneRelayVoiceBase::SceneRelayVoiceBase;
  // A face follows only relays of kind 1.
  int GetLipSyncChannel() const override;
  // Relay kind 1..4 asks for mask 2, 4, 8, 16; any other 1.
  int GetRelayMask() const;

 protected:
  void BuildLines(std::vector<SceneVoiceLine>& out) override;
};

// Several units of the scene, one after another; the node then speaks for
// the first of them.
class SceneCombinationVoice final : public SceneRelayVoiceBase {
 public:
  using SceneRelayVoiceBase::SceneRelayVoiceBase;

 protected:
  void BuildLines(std::vector<SceneVoiceLine>& out) override;
};

}  // namespace Scene
