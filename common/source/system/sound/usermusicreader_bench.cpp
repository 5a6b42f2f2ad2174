// Decoding a whole MP3 file of the player's own music, compared in one run:
//   avcodec - a bare loop over FFmpeg: the MP3 demuxer reads the packets and
//             libavcodec decodes them into its own (planar float) frames,
//             nothing converted (the baseline);
//   reader  - Sound::UserMusicReader from Open to the end of the file: the
//             same decoding plus the conversion to 16-bit interleaved blocks,
//             on the reader's decode thread, two blocks ahead of the
//             consumer (this thread, which takes each block as soon as it
//             is there: the hand-over between the threads is measured too).
// The file is made of silent frames (44,100 Hz stereo, 10 s), so both sides
// spend less time in the decoder than on music and the reader's own share
// shows clearly. Bytes processed are 16-bit interleaved output bytes.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/source/system/sound/testsupport/mp3builder.h"
#include "common/source/system/sound/usermusicreader.h"

namespace {

constexpr int kFrames = 383;  // 10 s
constexpr int64_t kOutputBytes = int64_t{kFrames} * SoundTest::kMp3FrameSamples * 2 * 2;

// The generated file, removed at the end of the run.
class MusicFile {
 public:
  MusicFile() {
    const char* base = std::getenv("TMPDIR");
    path_ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/music-XXXXXX";
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) std::abort();
    const std::string bytes = SoundTest::SilentMpegAudio(kFrames, true);
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
  }
  ~MusicFile() { std::remove(path_.c_str()); }
  const char* Path() const { return path_.c_str(); }

 private:
  std::string path_;
};

const MusicFile& File() {
  static const MusicFile file;
  return file;
}

void BM_Decode_avcodec(benchmark::State& state) {
  av_log_set_level(AV_LOG_QUIET);
  const std::string url = std::string("file:") + File().Path();
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (auto _ : state) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, url.c_str(), av_find_input_format("mp3"), nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
      state.SkipWithError("cannot open");
      break;
    }
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    avcodec_open2(codec, decoder, nullptr);
    int64_t samples = 0;
    bool reading = true;
    for (;;) {
      const int result = avcodec_receive_frame(codec, frame);
      if (result == 0) {
        samples += frame->nb_samples;
        av_frame_unref(frame);
        continue;
      }
      if (result != AVERROR(EAGAIN)) break;
      if (reading && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
      } else {
        reading = false;
        avcodec_send_packet(codec, nullptr);
      }
    }
    benchmark::DoNotOptimize(samples);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  state.SetBytesProcessed(state.iterations() * kOutputBytes);
}
BENCHMARK(BM_Decode_avcodec)->Unit(benchmark::kMillisecond);

void BM_Decode_reader(benchmark::State& state) {
  for (auto _ : state) {
    auto reader = Sound::UserMusicReader::Open(File().Path());
    if (reader == nullptr) {
      state.SkipWithError("cannot open");
      break;
    }
    size_t bytes = 0;
    reader->Prime();
    while (reader->GetState() == Sound::UserMusicReader::kRunning) {
      const Sound::UserMusicReader::Block b = reader->GetNextBlock();
      if (b.size == 0) std::this_thread::yield();
      bytes += b.size;
    }
    if (bytes != static_cast<size_t>(kOutputBytes)) {
      state.SkipWithError("short decode");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * kOutputBytes);
}
BENCHMARK(BM_Decode_reader)->Unit(benchmark::kMillisecond);

}  // namespace
