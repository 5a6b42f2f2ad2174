#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "middleware/mware/reel/mwumf.h"
#include "tools/moviesample/mpeg1encoder.h"
#include "tools/moviesample/umfmux.h"

namespace {

using MovieSample::Bytes;
using MovieSample::FourCc;

struct MuxedChunk {
  UmfChunkHeader head;
  size_t size;
};

std::vector<MuxedChunk> SplitMuxedFile(const Bytes& file) {
  std::vector<MuxedChunk> chunks;
  for (size_t at = 0; at < file.size();) {
    UmfChunkHeader head;
    EXPECT_NE(mwUmf_GetChunkHeader(file.data() + at, static_cast<int64_t>(file.size() - at), &head),
              0);
    if (head.header_offset == 0 || at + head.chunk_size + 8 > file.size()) {
      ADD_FAILURE() << "bad chunk at " << at;
      break;
    }
    chunks.push_back({head, head.chunk_size + 8u});
    at += head.chunk_size + 8u;
  }
  return chunks;
}

// The muxer's layout: directory, stream headers, section end, then the data
// in time order, each stream closed by a section end of its own.
TEST(MovieSampleTest, MuxedMoviesInterleaveStreamsByTimeBehindTheirHeaderSection) {
  MovieSample::Movie movie;
  movie.video.width = 32;
  movie.video.height = 32;
  movie.video.frameRateN = 25;
  movie.video.frameRateD = 1;
  movie.video.pictures = {Bytes(50, 1), Bytes(20, 2), Bytes(20, 3), Bytes(20, 4)};
  MovieSample::AudioTrack track;
  track.channel = 1;
  track.samplingRate = 1000;
  track.samplesPerChunk = 50;  // 50 ms a chunk, two per picture
  track.chunks = std::vector<Bytes>(8, Bytes(16, 9));
  movie.audio.push_back(track);
  const Bytes file = MovieSample::MuxMovie(movie);
  const std::vector<MuxedChunk> chunks = SplitMuxedFile(file);
  ASSERT_EQ(chunks.size(), 4u + 4 + 8 + 2);
  const uint32_t sfv = FourCc("@SFV"), sfa = FourCc("@SFA"), mwid = FourCc("MWID");
  EXPECT_EQ(chunks[0].head.signature, mwid);
  EXPECT_EQ(chunks[1].head.signature, sfv);
  EXPECT_EQ(chunks[2].head.signature, sfa);
  EXPECT_EQ(chunks[2].head.channel, 1);
  EXPECT_EQ(chunks[3].head.payload_type, MW_UMF_PAYLOAD_SECTION_END);
  double last = -1;
  for (size_t i = 4; i < 16; ++i) {
    const UmfChunkHeader& h = chunks[i].head;
    EXPECT_EQ(h.payload_type, MW_UMF_PAYLOAD_DATA) << i;
    const double seconds = double(h.time) / h.ticks_per_second;
    EXPECT_GE(seconds, last) << i;
    last = seconds;
  }
  EXPECT_EQ(chunks[16].head.payload_type, MW_UMF_PAYLOAD_SECTION_END);
  EXPECT_EQ(chunks[17].head.payload_type, MW_UMF_PAYLOAD_SECTION_END);
  EXPECT_EQ(chunks[17].head.signature, sfa);
}

TEST(MovieSampleTest, TheEncoderGivesOneMpeg1PictureAPacketInDecodingOrder) {
  MovieSample::Mpeg1Options options;
  options.frames = 7;
  options.bFrames = 2;
  const MovieSample::Mpeg1Pictures encoded = MovieSample::EncodeMpeg1(options);
  ASSERT_EQ(encoded.pictures.size(), 7u);
  std::vector<uint32_t> times = encoded.frameTimes;
  EXPECT_FALSE(std::is_sorted(times.begin(), times.end()));  // B pictures come after their anchor
  std::sort(times.begin(), times.end());
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(times[i], i);
  const Bytes sequence = {0, 0, 1, 0xB3}, picture = {0, 0, 1, 0};
  EXPECT_TRUE(std::equal(sequence.begin(), sequence.end(), encoded.pictures[0].begin()));
  for (const Bytes& p : encoded.pictures) {
    // Exactly one picture start code in each.
    auto first = std::search(p.begin(), p.end(), picture.begin(), picture.end());
    ASSERT_NE(first, p.end());
    EXPECT_EQ(std::search(first + 1, p.end(), picture.begin(), picture.end()), p.end());
  }
}

}  // namespace
