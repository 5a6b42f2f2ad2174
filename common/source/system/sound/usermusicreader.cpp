#include "common/source/system/sound/usermusicreader.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "common/source/system/sound/ffmpeglibrary.h"
#include "native/log.h"

namespace Sound {
namespace {

// Every FFmpeg call goes through the table loaded by the first Open; a
// reader (and so its decoder) exists only when that load succeeded.
const FfmpegFunctions& Ff() { return *GetFfmpegFunctions(); }

// Damaged frames in a row before a file is taken for garbage.
constexpr int kMaxDamagedFrames = 64;
// How long the destruction waits for a read under way (a read decodes a
// tenth of a second of music; only a stalled disk takes longer).
constexpr auto kStopWait = std::chrono::seconds(5);

std::string UserMusicErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  Ff().av_strerror(error, text, sizeof(text));
  return text;
}

// Status of the decoding side.
enum DecodeStatus : int { kPriming = 0, kBuffered = 1, kFileEnd = 2, kFailed = 3 };

}  // namespace

// The decoder and the ring it fills. The decode thread holds a reference
// of its own: a thread that does not stop in time is left to finish with
// it instead of touching freed memory.
struct UserMusicReader::Shared {
  // ---- Decoder: used by the decode thread only (and by Open before it).
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  Format out;  // the fixed output format
  AVChannelLayout outLayout{};
  // What the resampler converts from (the decoder's current output).
  int inFormat = AV_SAMPLE_FMT_NONE;
  int inRate = 0;
  AVChannelLayout inLayout{};
  bool draining = false;  // the file is read through; the decoder gives its rest
  bool flushed = false;   // the resampler's rest taken as well
  std::string path;

  // ---- Shared with the consumer, under `mutex`.
  std::mutex mutex;
  std::condition_variable wake;      // work for the decode thread
  std::condition_variable finished;  // the decode thread has ended
  std::vector<uint8_t> ring[2];
  int readPos = 0;
  int writePos = 0;
  int count = 0;
  int outstanding = 0;      // read requests not yet served
  uint32_t generation = 0;  // grows at every rewind: older reads are dropped
  bool seek = false;        // a rewind waits for the decode thread
  bool stop = false;
  bool threadEnded = false;
  // Written under the mutex, read by GetState without it.
  std::atomic<int> status{kPriming};

  ~Shared() {
    Ff().av_channel_layout_uninit(&inLayout);
    Ff().av_channel_layout_uninit(&outLayout);
    Ff().av_frame_free(&frame);
    Ff().av_packet_free(&packet);
    Ff().swr_free(&resampler);
    Ff().avcodec_free_context(&codec);
    Ff().avformat_close_input(&format);
  }

  // Pushes a block; a full ring drops its oldest block.
  void Push(std::vector<uint8_t> block) {
    if (count == 2) {
      readPos = (readPos + 1) % 2;
      --count;
    }
    ring[writePos] = std::move(block);
    writePos = (writePos + 1) % 2;
    ++count;
  }
  bool Pop(std::vector<uint8_t>* block) {
    if (count == 0) return false;
    *block = std::move(ring[readPos]);
    ring[readPos] = {};
    readPos = (readPos + 1) % 2;
    --count;
    return true;
  }
  void EmptyRing() {
    ring[0] = {};
    ring[1] = {};
    readPos = writePos = count = 0;
  }

  // Decoding, on the decode thread.
  int ConvertFrame(std::vector<uint8_t>* block);
  int Flush(std::vector<uint8_t>* block);
  // One block: >= 0 on success (1 when the file ended with it), an FFmpeg
  // error otherwise.
  int DecodeBlock(std::vector<uint8_t>* block);
  void Seek();
  void Run();
};

int UserMusicReader::Shared::ConvertFrame(std::vector<uint8_t>* block) {
  AVFrame& f = *frame;
  if (f.nb_samples <= 0) return 0;
  if (f.sample_rate <= 0 || f.ch_layout.nb_channels <= 0) return AVERROR_INVALIDDATA;
  if (resampler == nullptr || f.format != inFormat || f.sample_rate != inRate ||
      Ff().av_channel_layout_compare(&f.ch_layout, &inLayout) != 0) {
    // A change within the file: what the old resampler holds back is
    // taken first.
    if (resampler != nullptr && inRate != out.sampleRate) {
      const int kept = Flush(block);
      if (kept < 0) return kept;
    }
    Ff().swr_free(&resampler);
    int result = Ff().swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, out.sampleRate,
                                          &f.ch_layout, static_cast<AVSampleFormat>(f.format),
                                          f.sample_rate, 0, nullptr);
    if (result >= 0) result = Ff().swr_init(resampler);
    if (result < 0) return result;
    inFormat = f.format;
    inRate = f.sample_rate;
    Ff().av_channel_layout_uninit(&inLayout);
    if (Ff().av_channel_layout_copy(&inLayout, &f.ch_layout) < 0) return AVERROR(ENOMEM);
  }
  // Room for the frame at the output rate and what the resampler holds.
  const int64_t room =
      int64_t{f.nb_samples} * out.sampleRate / f.sample_rate + 64 + kBlockSamples / 4;
  const size_t frameBytes = size_t{2} * static_cast<size_t>(out.channels);
  const size_t used = block->size();
  block->resize(used + static_cast<size_t>(room) * frameBytes);
  uint8_t* dst[] = {block->data() + used};
  const int samples = Ff().swr_convert(resampler, dst, static_cast<int>(room),
                                       const_cast<const uint8_t**>(f.extended_data), f.nb_samples);
  block->resize(used + (samples > 0 ? static_cast<size_t>(samples) * frameBytes : 0));
  return samples < 0 ? samples : 0;
}

int UserMusicReader::Shared::Flush(std::vector<uint8_t>* block) {
  if (resampler == nullptr) return 0;
  const size_t frameBytes = size_t{2} * static_cast<size_t>(out.channels);
  constexpr int kRoom = 1024;
  for (;;) {
    const size_t used = block->size();
    block->resize(used + kRoom * frameBytes);
    uint8_t* dst[] = {block->data() + used};
    const int samples = Ff().swr_convert(resampler, dst, kRoom, nullptr, 0);
    block->resize(used + (samples > 0 ? static_cast<size_t>(samples) * frameBytes : 0));
    if (samples < 0) return samples;
    if (samples < kRoom) return 0;
  }
}

int UserMusicReader::Shared::DecodeBlock(std::vector<uint8_t>* block) {
  const size_t wanted = size_t{kBlockSamples} * 2 * static_cast<size_t>(out.channels);
  int damaged = 0;  // damaged frames in a row, to give up on garbage
  while (block->size() < wanted) {
    int result = Ff().avcodec_receive_frame(codec, frame);
    if (result == 0) {
      result = ConvertFrame(block);
      Ff().av_frame_unref(frame);
      if (result < 0) return result;
      continue;
    }
    if (result == AVERROR_EOF) {
      if (!flushed) {
        flushed = true;
        result = Flush(block);
        if (result < 0) return result;
      }
      return 1;
    }
    if (result == AVERROR_INVALIDDATA && ++damaged < kMaxDamagedFrames) continue;
    if (result != AVERROR(EAGAIN)) return result;
    // The decoder wants the next packet of the audio stream.
    if (draining) return AVERROR_BUG;
    result = Ff().av_read_frame(format, packet);
    if (result == AVERROR_EOF) {
      draining = true;
      result = Ff().avcodec_send_packet(codec, nullptr);
      if (result < 0) return result;
      continue;
    }
    if (result < 0) return result;
    if (packet->stream_index != stream) {
      Ff().av_packet_unref(packet);
      continue;
    }
    result = Ff().avcodec_send_packet(codec, packet);
    Ff().av_packet_unref(packet);
    // A damaged frame, or data after the last frame that the demuxer passes
    // on (a tag, junk), is skipped: the music goes on with the next frame.
    if (result == AVERROR_INVALIDDATA && ++damaged < kMaxDamagedFrames) continue;
    if (result < 0) return result;
    damaged = 0;
  }
  return 0;
}

void UserMusicReader::Shared::Seek() {
  const int result = Ff().av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
  Ff().avcodec_flush_buffers(codec);
  // The resampler starts over too: nothing of the old position leaks in.
  Ff().swr_free(&resampler);
  draining = false;
  flushed = false;
  if (result < 0) {
    native::Log("## UserMusicReader - 先頭に戻れません (%s) \"%s\"\n",
                UserMusicErrorText(result).c_str(), path.c_str());
    std::lock_guard<std::mutex> lock(mutex);
    status.store(kFailed);
  }
}

void UserMusicReader::Shared::Run() {
  pthread_setname_np(pthread_self(), "UserMusicDecode");
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    wake.wait(lock,
              [this] { return stop || seek || (outstanding > 0 && status.load() != kFailed); });
    if (stop) break;
    if (seek) {
      seek = false;
      lock.unlock();
      Seek();
      lock.lock();
      continue;
    }
    const uint32_t readGeneration = generation;
    lock.unlock();
    std::vector<uint8_t> block;
    block.reserve(size_t{kBlockSamples} * 2 * static_cast<size_t>(out.channels));
    const int result = DecodeBlock(&block);
    if (result < 0) {
      native::Log("## UserMusicReader - デコードエラー (%s) \"%s\"\n",
                  UserMusicErrorText(result).c_str(), path.c_str());
    }
    lock.lock();
    // A rewind while the block was decoded: the block belongs to the old
    // position and its request is gone.
    if (generation != readGeneration || seek) continue;
    if (result < 0) {
      status.store(kFailed);
      outstanding = 0;
      continue;
    }
    --outstanding;
    if (!block.empty()) {
      Push(std::move(block));
      const int s = status.load();
      if (count == 2 && (s == kPriming || s == kFileEnd)) status.store(kBuffered);
    }
    if (result == 1) {
      status.store(kFileEnd);
      outstanding = 0;  // nothing more to read
    }
  }
  threadEnded = true;
  finished.notify_all();
}

std::unique_ptr<UserMusicReader> UserMusicReader::Open(const char* path) {
  if (path == nullptr) return nullptr;
  if (GetFfmpegFunctions() == nullptr) return nullptr;
  auto shared = std::make_shared<Shared>();
  Shared& h = *shared;
  h.path = path;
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
  // MPEG audio of another layer (and anything else) is refused.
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
  h.out = {params.ch_layout.nb_channels, params.sample_rate};
  Ff().av_channel_layout_default(&h.outLayout, h.out.channels);
  std::unique_ptr<UserMusicReader> reader(new UserMusicReader);
  reader->format_ = h.out;
  reader->shared_ = std::move(shared);
  return reader;
}

UserMusicReader::~UserMusicReader() {
  if (shared_ == nullptr || !thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->stop = true;
  shared_->wake.notify_all();
  const bool ended =
      shared_->finished.wait_for(lock, kStopWait, [this] { return shared_->threadEnded; });
  lock.unlock();
  if (ended) {
    thread_.join();
  } else {
    // The thread keeps its own reference and frees the decoder when its
    // read finally returns.
    native::Log("## UserMusicReader - デコードスレッドが終了しません \"%s\"\n",
                shared_->path.c_str());
    thread_.detach();
  }
}

bool UserMusicReader::Prime() {
  Shared& h = *shared_;
  bool accepted = false;
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    for (int i = 0; i < 2; ++i) {
      const int s = h.status.load();
      accepted = s != kFailed && s != kFileEnd && h.count + h.outstanding < 2;
      if (!accepted) break;
      ++h.outstanding;
    }
    if (h.outstanding > 0) h.wake.notify_one();
  }
  if (!thread_.joinable()) {
    std::shared_ptr<Shared> keep = shared_;
    thread_ = std::thread([keep] { keep->Run(); });
  }
  return accepted;
}

bool UserMusicReader::Rewind() {
  Shared& h = *shared_;
  std::lock_guard<std::mutex> lock(h.mutex);
  if (h.status.load() == kFailed) return false;
  h.EmptyRing();
  h.outstanding = 0;
  ++h.generation;
  h.seek = true;
  h.status.store(kPriming);
  h.wake.notify_one();
  return true;
}

UserMusicReader::Block UserMusicReader::GetNextBlock() {
  Shared& h = *shared_;
  std::vector<uint8_t> block;
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    const int s = h.status.load();
    if (s != kBuffered && s != kFileEnd) return {};
    if (!h.Pop(&block)) return {};
    // Every block taken is replaced by a new read.
    if (s != kFileEnd && h.count + h.outstanding < 2) {
      ++h.outstanding;
      h.wake.notify_one();
    }
  }
  // The block handed out two blocks ago is released here.
  std::vector<uint8_t>& slot = held_[heldNext_];
  heldNext_ = (heldNext_ + 1) % 2;
  slot = std::move(block);
  return {slot.data(), slot.size()};
}

UserMusicReader::State UserMusicReader::GetState() const {
  Shared& h = *shared_;
  const int s = h.status.load();
  if (s == kFailed) return kError;
  if (s == kFileEnd) {
    // The blocks decoded before the end are still to be played.
    std::lock_guard<std::mutex> lock(h.mutex);
    if (h.count == 0) return kEndOfFile;
  }
  return kRunning;
}

int UserMusicReader::GetOutstandingReads() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->outstanding;
}

}  // namespace Sound
