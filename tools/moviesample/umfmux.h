#pragma once
// Writes UMF movie files: chunks, the header section ('MWID' directory,
// one header table per stream, section end), the streams' data chunks
// interleaved by time, and a section end closing each stream.
#include <cstdint>
#include <string>
#include <vector>

namespace MovieSample {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t FourCc(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

enum PayloadType : uint8_t { kData = 0, kHeader = 1, kSectionEnd = 2, kMetadata = 3 };

// The head of one chunk. The payload starts at 8 + header_offset (24 puts
// it right after the 32-byte head); padding bytes of filler follow it.
struct ChunkHead {
  uint32_t signature = 0;
  uint8_t channel = 0;
  uint8_t payloadType = kData;
  uint32_t time = 0;
  uint32_t ticksPerSecond = 0;
  uint8_t headerOffset = 24;
  uint16_t padding = 0;
};

// One whole chunk: head, payload, filler (zeros).
Bytes MakeChunk(const ChunkHead& head, const Bytes& payload);

// A video stream: one whole picture per data chunk, in decoding order, with
// the presentation time of each in frames.
struct VideoStream {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frameRateN = 30000;  // frames per second = n / d
  uint32_t frameRateD = 1001;
  uint32_t codec = 1;
  std::vector<Bytes> pictures;
  std::vector<uint32_t> frameTimes;  // empty: 0, 1, 2, ...
};

// An audio track: its header values and data chunks (any bytes), each
// holding samplesPerChunk samples.
struct AudioTrack {
  uint8_t channel = 0;  // the track number
  uint32_t samplingRate = 48000;
  uint32_t numChannels = 2;
  uint32_t codec = 2;
  uint32_t samplesPerChunk = 1024;
  std::vector<Bytes> chunks;
  // The sample time of each chunk (empty: chunk i at i x samplesPerChunk),
  // and the track's length (0: chunks x samplesPerChunk).
  std::vector<uint32_t> chunkSamples;
  uint32_t totalSamples = 0;
  // An HQA track's stream header, also carried in the metadata section (a
  // player that starts inside the movie never meets the first data chunk).
  // Empty: none.
  Bytes hqaHeader;
};

// An HQA track (codec 4) of planar samples (1..8 channels of equal length,
// about -1..1) encoded by the HQA encoder: the stream header in the first
// data chunk (and in hqaHeader), then one block of 1,024 samples per chunk. False with a reason
// in error for input the encoder refuses.
bool MakeHqaTrack(const std::vector<std::vector<float>>& samples, uint32_t samplingRate,
                  uint8_t channel, AudioTrack* track, std::string* error);

// A cue point of the cue stream: its name and parameter bytes, its time in
// ticks of the movie's cue time unit and its type.
struct CuePoint {
  std::string name;
  Bytes parameter;
  uint64_t time = 0;
  uint32_t type = 0;
};

// A subtitle of the subtitle stream, times in ticks of the subtitle time
// unit.
struct Subtitle {
  uint32_t channel = 0;
  int32_t time = 0;
  int32_t duration = 0;
  std::string text;
};

struct Movie {
  VideoStream video;  // width 0: no video stream
  // The alpha stream: a second video stream whose luma is the alpha plane,
  // a picture for each of the video's, at the video's frame rate (width 0:
  // none).
  VideoStream alpha;
  uint32_t alphaType = 1;
  std::vector<AudioTrack> audio;
  // The metadata section: a video seek index with an entry for each picture
  // listed (positions in decoding order; none: no index), with an alpha
  // stream an alpha seek index at the same pictures, and the cue points
  // (none: no cue stream).
  std::vector<size_t> seekPictures;
  uint32_t cueTimeUnit = 1000;
  std::vector<CuePoint> cues;
  // The subtitle stream (none: no stream), its channels and time unit.
  uint32_t subtitleChannels = 1;
  uint32_t subtitleTimeUnit = 1000;
  std::vector<Subtitle> subtitles;
  std::string tool = "moviesample";
};

// The payload of one subtitle data chunk.
Bytes SubtitlePayload(const Subtitle& subtitle, uint32_t timeUnit);

// The movie as UMF bytes: the header section (directory, stream headers,
// section end), the metadata section when there is one (metadata chunks, a
// section end), then the data interleaved by time.
Bytes MuxMovie(const Movie& movie);

}  // namespace MovieSample
