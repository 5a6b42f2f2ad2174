#pragma once
// Decodes one of the player's own music files (MP3) into blocks of 16-bit
// signed interleaved PCM for a user-music channel (channels 32 and 33).
// Decoding runs on the caller's thread, one MPEG frame's worth of samples
// per block, so the reader never runs more than one block ahead of what
// was taken. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Sound {

class UserMusicReader {
 public:
  enum State : int { kRunning = 0, kEndOfFile = 1, kError = 2 };
  struct Block {
    const uint8_t* data = nullptr;
    size_t size = 0;  // bytes
  };

  // The reader of an MP3 file (UTF-8 path), or null when the file cannot
  // be opened or does not hold MPEG audio layer III.
  static std::unique_ptr<UserMusicReader> Open(const char* path);
  ~UserMusicReader();
  UserMusicReader(const UserMusicReader&) = delete;
  UserMusicReader& operator=(const UserMusicReader&) = delete;

  // The decoded format: channel count (1 or 2) and sampling rate.
  int GetChannelCount() const { return channels_; }
  int GetSampleRate() const { return rate_; }
  // The next decoded block; empty at the end of the file or after an
  // error. The data stays valid until the next call.
  Block GetNextBlock();
  State GetState() const { return state_; }
  // Back to the beginning of the file (the state runs again).
  bool Rewind();

 private:
  struct Handle;
  UserMusicReader() = default;

  std::unique_ptr<Handle> handle_;
  int channels_ = 0;
  int rate_ = 0;
  State state_ = kRunning;
};

}  // namespace Sound
