#include "common/source/system/sound/usermusicreader.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <string>

#include "common/source/system/sound/ffmpeglibrary.h"
#include "native/log.h"

namespace Sound {
namespace {

// Every FFmpeg call goes through the table loaded by the first Open; a
// reader (and so a handle) exists only when that load succeeded.
const FfmpegFunctions& Ff() { return *GetFfmpegFunctions(); }

}  // namespace

struct UserMusicReader::Handle {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  // The format the resampler converts from (the decoder's current output).
  AVSampleFormat inFormat = AV_SAMPLE_FMT_NONE;
  int inRate = 0;
  int inChannels = 0;
  // One frame's worth of 16-bit interleaved samples.
  uint8_t* pcm = nullptr;
  int pcmBytes = 0;
  bool draining = false;  // the file is read through; the decoder gives its rest

  ~Handle() {
    Ff().av_freep(&pcm);
    Ff().av_frame_free(&frame);
    Ff().av_packet_free(&packet);
    Ff().swr_free(&resampler);
    Ff().avcodec_free_context(&codec);
    Ff().avformat_close_input(&format);
  }
};

namespace {

constexpr int kMaxDamagedFrames = 64;

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  Ff().av_strerror(error, text, sizeof(text));
  return text;
}

}  // namespace

std::unique_ptr<UserMusicReader> UserMusicReader::Open(const char* path) {
  if (path == nullptr) return nullptr;
  if (GetFfmpegFunctions() == nullptr) return nullptr;
  std::unique_ptr<UserMusicReader> reader(new UserMusicReader);
  reader->handle_ = std::make_unique<Handle>();
  Handle& h = *reader->handle_;
  // Always the MP3 demuxer on a local file: other contents are not guessed
  // at, and a path with a colon is not taken for a protocol.
  const AVInputFormat* mp3 = Ff().av_find_input_format("mp3");
  if (mp3 == nullptr) return nullptr;
  const std::string url = std::string("file:") + path;
  AVDictionary* options = nullptr;
  Ff().av_dict_set(&options, "protocol_whitelist", "file", 0);
  const int opened = Ff().avformat_open_input(&h.format, url.c_str(), mp3, &options);
  Ff().av_dict_free(&options);
  if (opened < 0) return nullptr;
  if (Ff().avformat_find_stream_info(h.format, nullptr) < 0) return nullptr;
  const AVCodec* decoder = nullptr;
  h.stream = Ff().av_find_best_stream(h.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (h.stream < 0 || decoder == nullptr) return nullptr;
  const AVCodecParameters& params = *h.format->streams[h.stream]->codecpar;
  if (params.codec_id != AV_CODEC_ID_MP3 || params.sample_rate <= 0 ||
      (params.ch_layout.nb_channels != 1 && params.ch_layout.nb_channels != 2))
    return nullptr;
  h.codec = Ff().avcodec_alloc_context3(decoder);
  if (h.codec == nullptr || Ff().avcodec_parameters_to_context(h.codec, &params) < 0 ||
      Ff().avcodec_open2(h.codec, decoder, nullptr) < 0)
    return nullptr;
  h.packet = Ff().av_packet_alloc();
  h.frame = Ff().av_frame_alloc();
  if (h.packet == nullptr || h.frame == nullptr) return nullptr;
  reader->channels_ = params.ch_layout.nb_channels;
  reader->rate_ = params.sample_rate;
  return reader;
}

UserMusicReader::~UserMusicReader() = default;

UserMusicReader::Block UserMusicReader::GetNextBlock() {
  if (state_ != kRunning) return {};
  Handle& h = *handle_;
  auto fail = [this](int error) -> Block {
    native::Log("## UserMusicReader - デコードエラー (%s)\n", ErrorText(error).c_str());
    state_ = kError;
    return {};
  };
  int damaged = 0;  // damaged frames in a row, to give up on garbage
  for (;;) {
    int result = Ff().avcodec_receive_frame(h.codec, h.frame);
    if (result == 0) {
      AVFrame& f = *h.frame;  // not const: swresample 4.7 takes non-const layouts
      const int channels = f.ch_layout.nb_channels;
      if (f.nb_samples <= 0) continue;
      if (f.sample_rate <= 0 || (channels != 1 && channels != 2)) return fail(AVERROR_INVALIDDATA);
      // Still 16-bit; the channel count or rate may change within a file.
      if (h.resampler == nullptr || f.format != h.inFormat || f.sample_rate != h.inRate ||
          channels != h.inChannels) {
        Ff().swr_free(&h.resampler);
        result = Ff().swr_alloc_set_opts2(
            &h.resampler, &f.ch_layout, AV_SAMPLE_FMT_S16, f.sample_rate, &f.ch_layout,
            static_cast<AVSampleFormat>(f.format), f.sample_rate, 0, nullptr);
        if (result >= 0) result = Ff().swr_init(h.resampler);
        if (result < 0) return fail(result);
        h.inFormat = static_cast<AVSampleFormat>(f.format);
        h.inRate = f.sample_rate;
        h.inChannels = channels;
        rate_ = f.sample_rate;
        channels_ = channels;
      }
      const int bytes = f.nb_samples * 2 * channels;
      if (bytes > h.pcmBytes) {
        Ff().av_freep(&h.pcm);
        h.pcm = static_cast<uint8_t*>(Ff().av_malloc(static_cast<size_t>(bytes)));
        h.pcmBytes = h.pcm != nullptr ? bytes : 0;
        if (h.pcm == nullptr) return fail(AVERROR(ENOMEM));
      }
      uint8_t* out[] = {h.pcm};
      const int samples =
          Ff().swr_convert(h.resampler, out, f.nb_samples,
                           const_cast<const uint8_t**>(f.extended_data), f.nb_samples);
      Ff().av_frame_unref(h.frame);
      if (samples < 0) return fail(samples);
      if (samples == 0) continue;
      return {h.pcm, static_cast<size_t>(samples) * 2 * static_cast<size_t>(channels)};
    }
    if (result == AVERROR_EOF) {
      state_ = kEndOfFile;
      return {};
    }
    if (result == AVERROR_INVALIDDATA && ++damaged < kMaxDamagedFrames) continue;
    if (result != AVERROR(EAGAIN)) return fail(result);
    // The decoder wants the next packet of the audio stream.
    if (h.draining) return fail(result);
    result = Ff().av_read_frame(h.format, h.packet);
    if (result == AVERROR_EOF) {
      h.draining = true;
      result = Ff().avcodec_send_packet(h.codec, nullptr);
      if (result < 0) return fail(result);
      continue;
    }
    if (result < 0) return fail(result);
    if (h.packet->stream_index != h.stream) {
      Ff().av_packet_unref(h.packet);
      continue;
    }
    result = Ff().avcodec_send_packet(h.codec, h.packet);
    Ff().av_packet_unref(h.packet);
    // A damaged frame, or data after the last frame that the demuxer passes
    // on (a tag, junk), is skipped: the music goes on with the next frame.
    if (result == AVERROR_INVALIDDATA && ++damaged < kMaxDamagedFrames) continue;
    if (result < 0) return fail(result);
    damaged = 0;
  }
}

bool UserMusicReader::Rewind() {
  if (state_ == kError) return false;
  Handle& h = *handle_;
  if (Ff().av_seek_frame(h.format, h.stream, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
  Ff().avcodec_flush_buffers(h.codec);
  h.draining = false;
  state_ = kRunning;
  return true;
}

}  // namespace Sound
