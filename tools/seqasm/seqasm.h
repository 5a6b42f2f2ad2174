#pragma once
// Assembles the command lists the audio engine reads from cue sheets: the
// parameter-command lists of cues, tracks and categories, and the command
// streams of sequence tracks. Both share one format: a big-endian uint16
// code, a uint8 payload length and the payload (multi-byte values
// big-endian). The named helpers write the commands the tests use most; Raw
// writes anything else, including damaged commands.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace seqasm {

class Stream {
 public:
  // A command with a payload built from the Put* calls that follow (Begin /
  // End), or in one go from bytes.
  Stream& Begin(uint16_t code);
  Stream& PutU8(uint8_t v);
  Stream& PutU16(uint16_t v);
  Stream& PutS16(int16_t v) { return PutU16(static_cast<uint16_t>(v)); }
  Stream& PutU32(uint32_t v);
  Stream& PutS32(int32_t v) { return PutU32(static_cast<uint32_t>(v)); }
  Stream& PutF32(float v);
  Stream& PutU64(uint64_t v);
  Stream& End();
  Stream& Command(uint16_t code, std::initializer_list<uint8_t> payload);
  // Bytes as given: a header whose length does not match its payload, a
  // stream cut in the middle of a command.
  Stream& Raw(std::initializer_list<uint8_t> bytes);

  // Sequence streams.
  Stream& Note(uint16_t target, uint16_t sound = 0);                                  // 2000
  Stream& NoteFor(uint16_t target, uint16_t sound, int32_t duration);                 // 2004
  Stream& Wait(int32_t ms);                                                           // 2001
  Stream& Jump(int32_t ms);                                                           // 999
  Stream& RandomJump(std::initializer_list<int32_t> ms, uint16_t previous = 0xFFFF);  // 998
  Stream& LoopStart(uint16_t id, int16_t count);                                      // 1201
  Stream& LoopEnd(uint16_t id, int32_t length_ms);                                    // 1200
  Stream& Callback(int32_t value);                                                    // 1251
  Stream& Tempo(float bpm, uint8_t beats_per_bar, uint32_t sync_mask);                // 98
  Stream& EndTrack();                                                                 // 4000
  Stream& EndBlock();                                                                 // 4050
  Stream& Stop();                                                                     // 0

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }
  uint8_t* begin() { return bytes_.data(); }
  uint8_t* end() { return bytes_.data() + bytes_.size(); }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  size_t open_ = 0;  // offset of the open command's length byte (0: none)
  bool is_open_ = false;
};

}  // namespace seqasm
