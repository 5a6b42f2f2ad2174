#include "tools/moviesample/umfmux.h"

#include <algorithm>
#include <stdexcept>

#include "tools/hqaenc/hqaenc.h"
#include "tools/utfwriter/utfwriter.h"

namespace MovieSample {
namespace {

using mwtest::UtfCell;
using mwtest::UtfStorage;
using mwtest::UtfWriter;

constexpr uint8_t kU32 = 4;
constexpr uint8_t kU64 = 6;
constexpr uint8_t kString = 10;
constexpr uint8_t kUtfData = 11;

void PutBE(Bytes& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// A one-row table of unsigned 32-bit columns.
Bytes OneRowTable(const std::string& name,
                  const std::vector<std::pair<std::string, uint32_t>>& values) {
  UtfWriter w(name);
  std::vector<UtfCell> row;
  for (const auto& [column, value] : values) {
    w.AddColumn(column, kU32, UtfStorage::kPerRow);
    row.push_back(UtfCell::Int(value));
  }
  w.AddRow(std::move(row));
  return w.Build();
}

struct Timed {
  uint64_t order;  // time in microseconds, for interleaving
  Bytes chunk;
  int64_t picture = -1;       // the video picture it carries
  int64_t alphaPicture = -1;  // the alpha picture it carries
};

void PutLE(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

Bytes MakeChunk(const ChunkHead& head, const Bytes& payload) {
  if (head.headerOffset < 24) throw std::invalid_argument("a chunk head takes 32 bytes");
  const uint64_t size = uint64_t{head.headerOffset} + payload.size() + head.padding;
  if (size > 0x7FFFFFF7u) throw std::invalid_argument("chunk too large");
  Bytes b(8 + size, 0);
  PutBE(b, 0, head.signature, 4);
  PutBE(b, 4, size, 4);
  b[9] = head.headerOffset;
  PutBE(b, 10, head.padding, 2);
  b[12] = head.channel;
  b[15] = head.payloadType & 3;
  PutBE(b, 16, head.time, 4);
  PutBE(b, 20, head.ticksPerSecond, 4);
  std::copy(payload.begin(), payload.end(), b.begin() + 8 + head.headerOffset);
  return b;
}

Bytes SubtitlePayload(const Subtitle& subtitle, uint32_t timeUnit) {
  Bytes b;
  PutLE(b, subtitle.channel);
  PutLE(b, timeUnit);
  PutLE(b, static_cast<uint32_t>(subtitle.time));
  PutLE(b, static_cast<uint32_t>(subtitle.duration));
  PutLE(b, static_cast<uint32_t>(subtitle.text.size()));
  b.insert(b.end(), subtitle.text.begin(), subtitle.text.end());
  return b;
}

Bytes MuxMovie(const Movie& movie) {
  const VideoStream& v = movie.video;
  const bool hasVideo = v.width != 0;
  if (hasVideo && (v.frameRateN == 0 || v.frameRateD == 0))
    throw std::invalid_argument("a video stream needs a frame rate");
  if (hasVideo && !v.frameTimes.empty() && v.frameTimes.size() != v.pictures.size())
    throw std::invalid_argument("one time per picture");

  // The data chunks first: their sizes go into the header tables.
  std::vector<Timed> data;
  uint32_t videoIxSize = 0, videoMaxPicture = 0;
  uint64_t videoBytes = 0;
  constexpr uint32_t kSignatureVideo = FourCc("@SFV");
  constexpr uint32_t kSignatureAudio = FourCc("@SFA");
  if (hasVideo) {
    for (size_t i = 0; i < v.pictures.size(); ++i) {
      const uint32_t frame = v.frameTimes.empty() ? static_cast<uint32_t>(i) : v.frameTimes[i];
      ChunkHead h{kSignatureVideo, 0, kData, frame * v.frameRateD, v.frameRateN};
      Bytes c = MakeChunk(h, v.pictures[i]);
      videoIxSize = std::max(videoIxSize, static_cast<uint32_t>(c.size()));
      videoMaxPicture = std::max(videoMaxPicture, static_cast<uint32_t>(v.pictures[i].size()));
      videoBytes += c.size();
      // Decoding order is kept: a picture is ordered by its position.
      data.push_back({uint64_t{i} * 1000000 * v.frameRateD / v.frameRateN, std::move(c),
                      static_cast<int64_t>(i)});
    }
  }
  const VideoStream& al = movie.alpha;
  const bool hasAlpha = al.width != 0;
  if (hasAlpha && (!hasVideo || al.pictures.size() != v.pictures.size()))
    throw std::invalid_argument("an alpha stream has a picture for each video picture");
  constexpr uint32_t kSignatureAlpha = FourCc("@ALP");
  uint32_t alphaIxSize = 0, alphaMaxPicture = 0;
  uint64_t alphaBytes = 0;
  if (hasAlpha) {
    for (size_t i = 0; i < al.pictures.size(); ++i) {
      const uint32_t frame = v.frameTimes.empty() ? static_cast<uint32_t>(i) : v.frameTimes[i];
      Bytes c = MakeChunk({kSignatureAlpha, 0, kData, frame * v.frameRateD, v.frameRateN},
                          al.pictures[i]);
      alphaIxSize = std::max(alphaIxSize, static_cast<uint32_t>(c.size()));
      alphaMaxPicture = std::max(alphaMaxPicture, static_cast<uint32_t>(al.pictures[i].size()));
      alphaBytes += c.size();
      // Behind the video picture of the same position.
      data.push_back({uint64_t{i} * 1000000 * v.frameRateD / v.frameRateN, std::move(c), -1,
                      static_cast<int64_t>(i)});
    }
  }
  std::vector<uint32_t> audioIxSize(movie.audio.size(), 0);
  for (size_t t = 0; t < movie.audio.size(); ++t) {
    const AudioTrack& a = movie.audio[t];
    for (size_t i = 0; i < a.chunks.size(); ++i) {
      if (!a.chunkSamples.empty() && a.chunkSamples.size() != a.chunks.size())
        throw std::invalid_argument("one sample time per audio chunk");
      const uint32_t sample =
          a.chunkSamples.empty() ? static_cast<uint32_t>(i) * a.samplesPerChunk : a.chunkSamples[i];
      ChunkHead h{kSignatureAudio, a.channel, kData, sample, a.samplingRate};
      Bytes c = MakeChunk(h, a.chunks[i]);
      audioIxSize[t] = std::max(audioIxSize[t], static_cast<uint32_t>(c.size()));
      data.push_back({uint64_t{sample} * 1000000 / a.samplingRate, std::move(c)});
    }
  }
  constexpr uint32_t kSignatureSubtitle = FourCc("@SBT");
  constexpr uint32_t kSignatureCue = FourCc("@CUE");
  const bool hasSubtitles = !movie.subtitles.empty();
  uint32_t subtitleIxSize = 0;
  if (hasSubtitles && movie.subtitleTimeUnit == 0)
    throw std::invalid_argument("subtitles need a time unit");
  for (const Subtitle& t : movie.subtitles) {
    ChunkHead h{kSignatureSubtitle, 0, kData, static_cast<uint32_t>(t.time),
                movie.subtitleTimeUnit};
    Bytes c = MakeChunk(h, SubtitlePayload(t, movie.subtitleTimeUnit));
    subtitleIxSize = std::max(subtitleIxSize, static_cast<uint32_t>(c.size()));
    data.push_back({static_cast<uint64_t>(std::max(t.time, 0)) * 1000000 / movie.subtitleTimeUnit,
                    std::move(c)});
  }
  std::stable_sort(data.begin(), data.end(),
                   [](const Timed& a, const Timed& b) { return a.order < b.order; });

  const double seconds =
      hasVideo && !v.pictures.empty() ? double(v.pictures.size()) * v.frameRateD / v.frameRateN : 1;
  const uint32_t videoBps = static_cast<uint32_t>(double(videoBytes) * 8 / seconds);

  // The metadata section: the seek index (its size does not depend on the
  // offsets it holds, which are known once the layout is) and the cue table.
  for (size_t p : movie.seekPictures)
    if (!hasVideo || p >= v.pictures.size())
      throw std::invalid_argument("seek entries name pictures of the video");
  auto seekIndex = [&](const std::vector<uint64_t>& offsets, uint32_t signature) {
    UtfWriter w("MwMovieSeekIndex");
    w.AddColumn("ofs_byte", kU64, UtfStorage::kPerRow);
    w.AddColumn("ofs_frmid", kU32, UtfStorage::kPerRow);
    for (size_t e = 0; e < movie.seekPictures.size(); ++e) {
      const size_t p = movie.seekPictures[e];
      const uint32_t frame = v.frameTimes.empty() ? static_cast<uint32_t>(p) : v.frameTimes[p];
      w.AddRow({UtfCell::U64(offsets.empty() ? 0 : offsets[e]), UtfCell::Int(frame)});
    }
    return MakeChunk({signature, 0, kMetadata}, w.Build());
  };
  const bool hasIndex = !movie.seekPictures.empty();
  const uint32_t indexSize =
      hasIndex ? static_cast<uint32_t>(seekIndex({}, kSignatureVideo).size()) : 0;
  // The alpha stream's index has an entry at the same pictures: its
  // pictures are coded in the same groups as the video's.
  const bool hasAlphaIndex = hasIndex && hasAlpha;
  const uint32_t alphaIndexSize =
      hasAlphaIndex ? static_cast<uint32_t>(seekIndex({}, kSignatureAlpha).size()) : 0;
  const bool hasCues = !movie.cues.empty();
  Bytes cueChunk;
  if (hasCues) {
    UtfWriter w("MwMovieCuePoints");
    w.AddColumn("name", kUtfData, UtfStorage::kPerRow);
    w.AddColumn("parameter", kUtfData, UtfStorage::kPerRow);
    w.AddColumn("time", kU64, UtfStorage::kPerRow);
    w.AddColumn("cue_type", kU32, UtfStorage::kPerRow);
    for (const CuePoint& c : movie.cues)
      w.AddRow({UtfCell::Data(Bytes(c.name.begin(), c.name.end())), UtfCell::Data(c.parameter),
                UtfCell::U64(c.time), UtfCell::Int(c.type)});
    cueChunk = MakeChunk({kSignatureCue, 0, kMetadata}, w.Build());
  }
  // The HQA headers of the audio tracks that carry one.
  std::vector<Bytes> hqaChunks(movie.audio.size());
  size_t hqaSize = 0;
  for (size_t t = 0; t < movie.audio.size(); ++t) {
    if (movie.audio[t].hqaHeader.empty()) continue;
    UtfWriter w("MwMovieHqaHeader");
    w.AddColumn("hqa_header", kUtfData, UtfStorage::kPerRow);
    w.AddRow({UtfCell::Data(movie.audio[t].hqaHeader)});
    hqaChunks[t] = MakeChunk({kSignatureAudio, movie.audio[t].channel, kMetadata}, w.Build());
    hqaSize += hqaChunks[t].size();
  }
  const bool hasMetadata = hasIndex || hasCues || hqaSize != 0;
  const Bytes metadataEnd = hasMetadata ? MakeChunk({FourCc("MWID"), 0, kSectionEnd}, {}) : Bytes{};

  // The stream headers.
  std::vector<Bytes> headers;
  if (hasVideo) {
    Bytes table = OneRowTable("MwMovieVideoHeader",
                              {{"width", v.width},
                               {"height", v.height},
                               {"disp_width", v.width},
                               {"disp_height", v.height},
                               {"mat_width", v.width},
                               {"mat_height", v.height},
                               {"scrn_width", v.width},
                               {"framerate_n", v.frameRateN},
                               {"framerate_d", v.frameRateD},
                               {"total_frames", static_cast<uint32_t>(v.pictures.size())},
                               {"mpeg_codec", v.codec},
                               {"mpeg_dcprec", 0},
                               {"ixsize", videoIxSize},
                               {"pre_padding", 0},
                               {"metadata_count", hasIndex ? 1u : 0u},
                               {"metadata_size", indexSize},
                               {"color_space", 0},
                               {"max_picture_size", videoMaxPicture}});
    headers.push_back(MakeChunk({kSignatureVideo, 0, kHeader}, table));
  }
  if (hasAlpha)
    headers.push_back(
        MakeChunk({kSignatureAlpha, 0, kHeader},
                  OneRowTable("MwMovieAlphaHeader",
                              {{"width", al.width},
                               {"height", al.height},
                               {"disp_width", al.width},
                               {"disp_height", al.height},
                               {"framerate_n", v.frameRateN},
                               {"framerate_d", v.frameRateD},
                               {"total_frames", static_cast<uint32_t>(al.pictures.size())},
                               {"alpha_type", movie.alphaType},
                               {"mpeg_codec", al.codec},
                               {"ixsize", alphaIxSize},
                               {"pre_padding", 0},
                               {"metadata_count", hasAlphaIndex ? 1u : 0u},
                               {"metadata_size", alphaIndexSize},
                               {"color_space", 0},
                               {"max_picture_size", alphaMaxPicture}})));
  for (size_t t = 0; t < movie.audio.size(); ++t) {
    const AudioTrack& a = movie.audio[t];
    Bytes table = OneRowTable(
        "MwMovieAudioHeader",
        {{"sampling_rate", a.samplingRate},
         {"num_channels", a.numChannels},
         {"total_samples", a.totalSamples != 0
                               ? a.totalSamples
                               : static_cast<uint32_t>(a.chunks.size()) * a.samplesPerChunk},
         {"audio_codec", a.codec},
         {"metadata_count", hqaChunks[t].empty() ? 0u : 1u},
         {"metadata_size", static_cast<uint32_t>(hqaChunks[t].size())},
         {"ixsize", audioIxSize[t]}});
    headers.push_back(MakeChunk({kSignatureAudio, a.channel, kHeader}, table));
  }

  if (hasSubtitles)
    headers.push_back(
        MakeChunk({kSignatureSubtitle, 0, kHeader},
                  OneRowTable("MwMovieSubtitleHeader", {{"num_channels", movie.subtitleChannels},
                                                        {"time_unit", movie.subtitleTimeUnit},
                                                        {"ixsize", subtitleIxSize}})));
  if (hasCues)
    headers.push_back(MakeChunk(
        {kSignatureCue, 0, kHeader},
        OneRowTable("MwMovieCueHeader", {{"metadata_count", 1},
                                         {"metadata_size", static_cast<uint32_t>(cueChunk.size())},
                                         {"total_points", static_cast<uint32_t>(movie.cues.size())},
                                         {"time_unit", movie.cueTimeUnit},
                                         {"ixsize", 0}})));

  // The stream ends, after each stream's last data chunk.
  std::vector<Bytes> ends;
  if (hasVideo) ends.push_back(MakeChunk({kSignatureVideo, 0, kSectionEnd}, {}));
  if (hasAlpha) ends.push_back(MakeChunk({kSignatureAlpha, 0, kSectionEnd}, {}));
  for (const AudioTrack& a : movie.audio)
    ends.push_back(MakeChunk({kSignatureAudio, a.channel, kSectionEnd}, {}));
  if (hasSubtitles) ends.push_back(MakeChunk({kSignatureSubtitle, 0, kSectionEnd}, {}));

  // The directory: row 0 the file, then a row per stream. Its file size is
  // known once everything else is, and its own size does not depend on it.
  const uint32_t maxChunk = std::max(
      std::max(videoIxSize, alphaIxSize),
      audioIxSize.empty() ? 0u : *std::max_element(audioIxSize.begin(), audioIxSize.end()));
  auto directory = [&](uint32_t fileSize) {
    UtfWriter w("MwMovieDirectory");
    w.AddColumn("fmtver", kU32, UtfStorage::kConstant, UtfCell::Int(0x00010000));
    w.AddColumn("toolsinf", kString, UtfStorage::kConstant, UtfCell::Str(movie.tool));
    w.AddColumn("stmid", kU32, UtfStorage::kPerRow);
    w.AddColumn("chno", kU32, UtfStorage::kPerRow);
    w.AddColumn("avbps", kU32, UtfStorage::kPerRow);
    w.AddColumn("minbuf", kU32, UtfStorage::kPerRow);
    w.AddColumn("filesize", kU32, UtfStorage::kPerRow);
    const uint32_t totalBps = static_cast<uint32_t>(double(fileSize) * 8 / seconds);
    w.AddRow({UtfCell::Int(FourCc("MWID")), UtfCell::Int(0), UtfCell::Int(totalBps),
              UtfCell::Int(2 * maxChunk), UtfCell::Int(fileSize)});
    if (hasVideo)
      w.AddRow({UtfCell::Int(kSignatureVideo), UtfCell::Int(0), UtfCell::Int(videoBps),
                UtfCell::Int(videoIxSize), UtfCell::Int(0)});
    if (hasAlpha)
      w.AddRow({UtfCell::Int(kSignatureAlpha), UtfCell::Int(0),
                UtfCell::Int(static_cast<uint32_t>(double(alphaBytes) * 8 / seconds)),
                UtfCell::Int(alphaIxSize), UtfCell::Int(0)});
    for (size_t t = 0; t < movie.audio.size(); ++t)
      w.AddRow({UtfCell::Int(kSignatureAudio), UtfCell::Int(movie.audio[t].channel),
                UtfCell::Int(0), UtfCell::Int(audioIxSize[t]), UtfCell::Int(0)});
    if (hasSubtitles)
      w.AddRow({UtfCell::Int(kSignatureSubtitle), UtfCell::Int(0), UtfCell::Int(0),
                UtfCell::Int(subtitleIxSize), UtfCell::Int(0)});
    if (hasCues)
      w.AddRow({UtfCell::Int(kSignatureCue), UtfCell::Int(0), UtfCell::Int(0), UtfCell::Int(0),
                UtfCell::Int(0)});
    return MakeChunk({FourCc("MWID"), 0, kHeader}, w.Build());
  };
  const Bytes sectionEnd = MakeChunk({FourCc("MWID"), 0, kSectionEnd}, {});

  size_t headerSection = sectionEnd.size();
  for (const Bytes& h : headers) headerSection += h.size();
  const size_t metadataSection =
      indexSize + alphaIndexSize + cueChunk.size() + hqaSize + metadataEnd.size();
  size_t rest = headerSection + metadataSection;
  for (const Timed& t : data) rest += t.chunk.size();
  for (const Bytes& e : ends) rest += e.size();
  const size_t dirSize = directory(0).size();
  if (dirSize + rest > 0xFFFFFFFFu) throw std::invalid_argument("movie too large");
  // Where each indexed picture's chunk lands.
  std::vector<uint64_t> pictureOffsets(hasVideo ? v.pictures.size() : 0, 0);
  std::vector<uint64_t> alphaOffsets(hasAlpha ? al.pictures.size() : 0, 0);
  uint64_t at = dirSize + headerSection + metadataSection;
  for (const Timed& t : data) {
    if (t.picture >= 0) pictureOffsets[static_cast<size_t>(t.picture)] = at;
    if (t.alphaPicture >= 0) alphaOffsets[static_cast<size_t>(t.alphaPicture)] = at;
    at += t.chunk.size();
  }
  std::vector<uint64_t> indexOffsets, alphaIndexOffsets;
  for (size_t p : movie.seekPictures) {
    indexOffsets.push_back(pictureOffsets[p]);
    if (hasAlphaIndex) alphaIndexOffsets.push_back(alphaOffsets[p]);
  }
  Bytes file = directory(static_cast<uint32_t>(dirSize + rest));
  auto append = [&file](const Bytes& b) { file.insert(file.end(), b.begin(), b.end()); };
  for (const Bytes& h : headers) append(h);
  append(sectionEnd);
  if (hasIndex) append(seekIndex(indexOffsets, kSignatureVideo));
  if (hasAlphaIndex) append(seekIndex(alphaIndexOffsets, kSignatureAlpha));
  if (hasCues) append(cueChunk);
  for (const Bytes& h : hqaChunks) append(h);
  append(metadataEnd);
  for (const Timed& t : data) append(t.chunk);
  for (const Bytes& e : ends) append(e);
  return file;
}

bool MakeHqaTrack(const std::vector<std::vector<float>>& samples, uint32_t samplingRate,
                  uint8_t channel, AudioTrack* track, std::string* error) {
  constexpr uint32_t kBlockSamples = 1024;
  if (samples.empty() || samples.size() > 8 || samples[0].empty()) {
    *error = "an HQA track takes 1 to 8 channels of samples";
    return false;
  }
  Bytes stream;
  HqaEnc::Options options;
  options.rate = static_cast<int32_t>(samplingRate);
  if (!HqaEnc::Encode(samples, options, &stream, error)) return false;
  // The header's size is its bytes 6-7; the blocks follow, all of one size.
  const size_t header = stream.size() >= 8 ? size_t{stream[6]} << 8 | stream[7] : 0;
  const size_t length = samples[0].size();
  const size_t blocks = (length + 128 + kBlockSamples - 1) / kBlockSamples;
  if (header == 0 || header > stream.size() || (stream.size() - header) % blocks != 0) {
    *error = "the encoder's stream does not split into blocks";
    return false;
  }
  const size_t blockBytes = (stream.size() - header) / blocks;
  AudioTrack t;
  t.channel = channel;
  t.samplingRate = samplingRate;
  t.numChannels = static_cast<uint32_t>(samples.size());
  t.codec = 4;
  t.samplesPerChunk = kBlockSamples;
  t.totalSamples = static_cast<uint32_t>(length);
  t.chunks.emplace_back(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(header));
  t.hqaHeader = t.chunks.front();
  t.chunkSamples.push_back(0);
  for (size_t b = 0; b < blocks; ++b) {
    const auto at = stream.begin() + static_cast<std::ptrdiff_t>(header + b * blockBytes);
    t.chunks.emplace_back(at, at + static_cast<std::ptrdiff_t>(blockBytes));
    t.chunkSamples.push_back(static_cast<uint32_t>(b * kBlockSamples));
  }
  *track = std::move(t);
  return true;
}

}  // namespace MovieSample
