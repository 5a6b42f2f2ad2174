#pragma once
// The player's options: 46 one-byte settings in five groups (basic,
// controller, sound, screen, PC), stored in this order in the system data
// right after the content-pack notice sets. One global record holds the
// live options, with the defaults below until system data is loaded.
//
// Bytes 24 and 25 (controller) switch the input manager's two device
// switches: each is on when its byte is 1 (defaults 1 and 2: the first on,
// the second off).

#include <cstddef>
#include <cstdint>

#include "common/source/system/save/savestream.h"

namespace SystemBuffer {

class ConfigParameter : public SaveLoad::Serializable {
 public:
  static constexpr size_t kSize = 46;
  // Places of the groups and of the bytes read outside the options menu.
  static constexpr size_t kControllerOffset = 24;
  static constexpr size_t kInputSwitch1 = 24;
  static constexpr size_t kInputSwitch2 = 25;
  static constexpr size_t kMusicVolume = 32;
  static constexpr size_t kVoiceVolume = 33;
  static constexpr size_t kSeVolume = 34;
  static constexpr size_t kScreenLevel = 37;
  static constexpr size_t kRendering = 43;
  static constexpr size_t kWindowMode = 44;
  static constexpr size_t kResolution = 45;

  static constexpr uint8_t kDefaults[kSize] = {
      1,  1, 0, 1, 1, 0, 0, 0,  1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 163, 0, 0, 1,  // basic
      1,  2, 1, 0, 0, 0, 0, 0,                                                     // controller
      5,  5, 5, 0, 1,                                                              // sound
      50,                                                                          // screen
      0,  0, 0, 0, 0, 1, 1, 16,                                                    // PC
  };

  ConfigParameter() { Reset(); }
  void Reset();

  uint8_t Get(size_t index) const { return index < kSize ? bytes_[index] : 0; }
  void Set(size_t index, uint8_t value) {
    if (index < kSize) bytes_[index] = value;
  }
  const uint8_t* Data() const { return bytes_; }

  // The input manager's two device switches.
  bool IsInputSwitch1On() const { return bytes_[kInputSwitch1] == 1; }
  bool IsInputSwitch2On() const { return bytes_[kInputSwitch2] == 1; }

  // All 46 bytes equal (false for null).
  bool IsEqual(const ConfigParameter* other) const;

  // The 46 bytes in the stream's direction.
  void Write(SaveLoad::SaveStream& stream) const override;
  void Serialize(SaveLoad::SaveStream& stream) override;

 private:
  uint8_t bytes_[kSize] = {};
};

// The live options.
ConfigParameter& GetConfigParameter();

}  // namespace SystemBuffer
