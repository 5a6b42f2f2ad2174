// Decoding speed of whole 1080p MPEG-1 pictures: the MPV decoder on the
// calling thread and with its slice workers, beside FFmpeg's decoder on the
// same stream in the same run.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
}

#include "middleware/mware/mpv/testsupport/mpvstream.h"
#include "tools/mpv1enc/mpv1decode.h"
#include "tools/mpv1enc/mpv1encode.h"

namespace {

constexpr int kBenchFrames = 12;

const std::vector<uint8_t>& Bench1080pStream() {
  av_log_set_level(AV_LOG_ERROR);  // FFmpeg's slice threads log each picture
  // 8 Mbit/s, about one slice per macroblock row as movie encoders write.
  static const std::vector<uint8_t> stream =
      Mpv1Enc::EncodeMpeg1({1920, 1080, kBenchFrames, 25, 1, 12, 2, 600, 8000000}).bytes;
  return stream;
}

void BM_MpvDecode1080p(benchmark::State& state) {
  const std::vector<uint8_t>& stream = Bench1080pStream();
  // Condition 13: 0 decodes on the calling thread, 0x7F adds seven workers;
  // condition 11: the transform (0 floating point, 2 integer).
  mpvtest::StreamDecoder decoder(state.range(0) == 1 ? 0 : 0x7F,
                                 static_cast<int32_t>(state.range(1)));
  int64_t pictures = 0;
  for (auto _ : state) {
    const auto decoded = decoder.Decode(stream, false);
    pictures += static_cast<int64_t>(decoded.size());
    benchmark::DoNotOptimize(decoded.data());
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MpvDecode1080p)
    ->ArgNames({"threads", "transform"})
    ->ArgsProduct({{1, 8}, {0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FfmpegDecode1080p(benchmark::State& state) {
  const std::vector<uint8_t>& stream = Bench1080pStream();
  Mpv1Enc::Mpv1FfmpegDecoder decoder(static_cast<int>(state.range(0)));
  int64_t pictures = 0;
  for (auto _ : state) pictures += decoder.Count(stream);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegDecode1080p)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
