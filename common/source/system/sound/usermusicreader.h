#pragma once
// Decodes one of the player's own music files (MP3) into blocks of 16-bit
// signed interleaved PCM for a user-music channel (channels 32 and 33).
//
// Decoding runs on a thread of the reader's own, one read request at a
// time: each request decodes one block into a two-slot ring. The consumer
// (the channel step on the main thread for the first block, the player's
// data-request callback on the audio server's thread for the rest, both
// under the channel's reader lock) takes blocks from the ring, and every
// block taken issues one new request, so decoding runs at most two blocks
// ahead of playback. A block handed out stays valid until two further
// blocks have been taken.
//
// The consumer side (Prime, Rewind, GetNextBlock) is used by one thread at
// a time; GetState may be read from any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace Sound {

class UserMusicReader {
 public:
  enum State : int { kRunning = 0, kEndOfFile = 1, kError = 2 };
  struct Block {
    const uint8_t* data = nullptr;
    size_t size = 0;  // bytes
  };
  struct Format {
    int channels = 0;  // 1 or 2
    int sampleRate = 0;
  };
  // Samples per channel of a block, except the last block of the file.
  static constexpr int kBlockSamples = 4608;

  // The reader of an MP3 file (UTF-8 path), or null when the file cannot
  // be opened or does not hold MPEG audio layer III. Opening reads the
  // file's header on the caller's thread; the decode thread starts with
  // the first Prime.
  static std::unique_ptr<UserMusicReader> Open(const char* path);
  // Stops the decode thread (a read under way finishes first).
  ~UserMusicReader();
  UserMusicReader(const UserMusicReader&) = delete;
  UserMusicReader& operator=(const UserMusicReader&) = delete;

  // The decoded format, fixed for the whole file: a frame of another rate
  // or channel count within the file is converted to it.
  Format GetFormat() const { return format_; }
  int GetChannelCount() const { return format_.channels; }
  int GetSampleRate() const { return format_.sampleRate; }

  // Issues up to two read requests (the second only when the first was
  // accepted); the result of the last one. A request is refused after an
  // error, at the end of the file, and when two blocks are already
  // decoded or being decoded.
  bool Prime();
  // Back to the beginning of the file: the decoded blocks not yet taken
  // and the requests not yet served are dropped, the state is priming
  // again (the next blocks come after a Prime). The blocks handed out stay
  // valid. False after an error.
  bool Rewind();
  // The next decoded block, or an empty one while none is ready: the
  // first blocks (after opening or a rewind) only once two have been
  // decoded or the file has ended.
  Block GetNextBlock();
  // kEndOfFile once the file is decoded to its end and every block was
  // taken; kError after a decoding error for good.
  State GetState() const;
  // Read requests issued and not yet served (for tests).
  int GetOutstandingReads() const;

 private:
  struct Shared;
  UserMusicReader() = default;

  std::shared_ptr<Shared> shared_;
  std::thread thread_;  // the decode thread, from the first Prime
  Format format_;
  // The blocks last handed out: their memory stays valid for the player.
  std::vector<uint8_t> held_[2];
  int heldNext_ = 0;
};

}  // namespace Sound
