#include "middleware/mware/mp4/mwaac_mp4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/mp4/testsupport/mp4writer.h"

namespace {

using mwtest::Mp4Writer;
using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Helpers

// The first n bytes of v in a heap block of exactly that size, so that
// AddressSanitizer sees any read past the end.
struct ExactBytes {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
  explicit ExactBytes(const Bytes& v, size_t n = SIZE_MAX) : size(std::min(n, v.size())) {
    bytes.reset(new uint8_t[size == 0 ? 1 : size]);
    if (size > 0) memcpy(bytes.get(), v.data(), size);
  }
};

// A record as the reader would hand it over, with a distinct value in every
// field so that any stray write shows.
MwAacHeaderInfo SentinelRecord() {
  MwAacHeaderInfo info;
  for (int i = 0; i < MW_AAC_HEADER_INFO_WORDS; ++i) info.words[i] = 0x5A000000 + i;
  return info;
}

struct Want {
  std::optional<std::pair<int32_t, int32_t>> audio;  // channels, sample rate
  struct Index {
    int32_t loop_start, loop_end, start_offset, num_samples;
  };
  std::optional<Index> index;
};

// The sentinel record with field 1 set and the wanted fields written.
std::vector<int32_t> ExpectedWords(const Want& want) {
  MwAacHeaderInfo info = SentinelRecord();
  info.words[0] = 16;
  if (want.audio) {
    info.words[1] = want.audio->first;
    info.words[2] = want.audio->second;
  }
  if (want.index) {
    info.words[9] = want.index->loop_start;
    info.words[10] = want.index->loop_end;
    info.words[4] = want.index->start_offset;
    info.words[3] = want.index->num_samples;
  }
  return std::vector<int32_t>(info.words, info.words + MW_AAC_HEADER_INFO_WORDS);
}

// Walks the first n bytes of `file` into a sentinel record.
std::vector<int32_t> ReadWords(const Bytes& file, size_t n = SIZE_MAX) {
  ExactBytes data(file, n);
  MwAacHeaderInfo info = SentinelRecord();
  EXPECT_EQ(mwAacMp4_ReadHeader(data.bytes.get(), data.size, &info), 0);
  return std::vector<int32_t>(info.words, info.words + MW_AAC_HEADER_INFO_WORDS);
}

// Parts of files.
Bytes Zeros(size_t n) { return Bytes(n, 0); }

void AudioTrak(Mp4Writer& w, const std::function<void(Mp4Writer&)>& entries) {
  w.Open("trak").Leaf("tkhd", Zeros(84));
  w.Open("mdia").Leaf("mdhd", Zeros(24)).Leaf("hdlr", Zeros(25));
  w.Open("minf").Leaf("smhd", Zeros(8));
  w.Open("stbl").OpenStsd();
  entries(w);
  w.Close().Leaf("stts", Zeros(8)).Close();  // stsd, stbl
  w.Close().Close().Close();                 // minf, mdia, trak
}

void AudioTrak(Mp4Writer& w, uint16_t channels, uint16_t rate) {
  AudioTrak(w, [&](Mp4Writer& e) { e.Mp4a(channels, rate); });
}

void Udta(Mp4Writer& w, int32_t loop_start, int32_t loop_end, int32_t start_offset,
          int32_t num_samples) {
  w.Open("udta").Mwix(loop_start, loop_end, start_offset, num_samples).Close();
}

// A file shaped like the reader's streams: ftyp, moov (mvhd, one audio
// track, udta with mwix), mdat.
Mp4Writer ValidWriter() {
  Mp4Writer w;
  w.Ftyp().Open("moov").Leaf("mvhd", Zeros(100));
  AudioTrak(w, 2, 44100);
  Udta(w, 1000, 80000, 2112, 90000);
  w.Close();
  Bytes payload(64);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 37);
  w.Leaf("mdat", payload);
  return w;
}
const Want kValidWant{{{2, 44100}}, {{1000, 80000, 2112, 90000}}};

// A file with the given moov body, between ftyp and mdat.
Bytes FileWithMoov(const std::function<void(Mp4Writer&)>& moov_body) {
  Mp4Writer w;
  w.Ftyp().Open("moov");
  moov_body(w);
  w.Close().Leaf("mdat", Zeros(16));
  return w.Build();
}

// The valid file with the size of the nth atom of `type` replaced.
Bytes ValidWithSize(const char* type, int nth, const std::function<uint32_t(uint32_t)>& size_of) {
  Mp4Writer w = ValidWriter();
  Bytes file = w.Build();
  const size_t at = w.AtomOffset(type, nth);
  Mp4Writer::PutBE32(file, at, size_of(Mp4Writer::GetBE32(file, at)));
  return file;
}

std::function<uint32_t(uint32_t)> Set(uint32_t v) {
  return [v](uint32_t) { return v; };
}
std::function<uint32_t(uint32_t)> Grow(uint32_t by) {
  return [by](uint32_t s) { return s + by; };
}

// ---------------------------------------------------------------------------
// Keystream reference: the generator written out step by step with plain
// integers reduced modulo 65,536 after every operation.

Bytes ReferenceKeystream(const MwAacContentKey& key, size_t length) {
  const uint64_t kMod = 65536;
  const uint64_t k0 = key.words[0], k1 = key.words[1], k2 = key.words[2], k3 = key.words[3];
  const uint64_t a = (kMod - 1) - k3;  // NOT k3 in 16 bits
  const uint64_t b = k2 ^ a, c = k1 ^ b, d = k0 ^ c;
  uint64_t m = (4 * c + 1) % kMod;
  uint64_t inc = (2 * a + 1) % kMod;
  uint64_t s = inc;
  Bytes out(length);
  for (size_t i = 0; i < length; ++i) {
    if (i % kMod == 0) {
      const uint64_t new_m = ((((m & 0xFFFC) * d + 4 * c) % kMod) & 0xFFFD) | 1;
      const uint64_t new_inc = (((inc & 0xFFFE) * b + 2 * a) % kMod) | 1;
      m = new_m;
      inc = new_inc;
    }
    s = (s * m + inc) % kMod;
    out[i] = static_cast<uint8_t>(s / 256);
  }
  return out;
}

Bytes Xor(Bytes data, const Bytes& stream) {
  for (size_t i = 0; i < data.size(); ++i) data[i] ^= stream[i];
  return data;
}

Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// ---------------------------------------------------------------------------
// Keystream

TEST(AacMp4KeystreamTest, KnownOutputsWorkedByHand) {
  // Key 0: A = B = C = D = 0xFFFF; the first renewal gives M = 1, I = 1 and
  // the state starts at 0xFFFF, so byte i carries the high byte of i. At
  // 65,536 the pair becomes M = 0xFFFD, I = 0xFFFF, and the state runs
  // 0xFFFF -> 2 -> 0xFFF9 -> 0x0014.
  // Key (0, 0, 0, 0xFFFF): A = B = C = D = 0, M = I = 1 forever, the state
  // starts at 1: byte i carries the high byte of i + 2.
  struct Case {
    const char* name;
    MwAacContentKey key;
    std::function<uint8_t(size_t)> byte;
  } cases[] = {
      {"zero key",
       {{0, 0, 0, 0}},
       [](size_t i) -> uint8_t {
         if (i < 65536) return static_cast<uint8_t>(i >> 8);
         const uint8_t tail[] = {0x00, 0xFF, 0x00};
         return tail[i - 65536];
       }},
      {"k3 all ones",
       {{0, 0, 0, 0xFFFF}},
       [](size_t i) { return static_cast<uint8_t>(((i + 2) & 0xFFFF) >> 8); }},
  };
  const size_t length = 65536 + 3;
  for (const Case& c : cases) {
    Bytes buffer(length, 0);
    mwAacMp4_ApplyKeystream(&c.key, buffer.data(), buffer.size());
    const Bytes reference = ReferenceKeystream(c.key, length);
    for (size_t i = 0; i < length; ++i) {
      ASSERT_EQ(buffer[i], c.byte(i)) << c.name << " at " << i;
      ASSERT_EQ(reference[i], c.byte(i)) << c.name << " (reference) at " << i;
    }
  }
}

TEST(AacMp4KeystreamTest, MatchesReferenceAcrossRenewals) {
  const MwAacContentKey keys[] = {
      {{0x1234, 0x5678, 0x9ABC, 0xDEF0}}, {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
      {{0x0001, 0x0000, 0x0000, 0x0000}}, {{0x0000, 0x0000, 0x0001, 0x0000}},
      {{0xA5A5, 0x5A5A, 0x0F0F, 0xF0F0}},
  };
  // Lengths around the renewal points; 65,537 puts only its last byte on
  // the pair renewed at 65,536.
  const size_t lengths[] = {1, 7, 8, 65535, 65536, 65537, 2 * 65536 + 5};
  for (const MwAacContentKey& key : keys) {
    const Bytes reference = ReferenceKeystream(key, 2 * 65536 + 5);
    for (size_t length : lengths) {
      const Bytes plain = RandomBytes(length, static_cast<uint32_t>(length) ^ key.words[0]);
      Bytes buffer = plain;
      mwAacMp4_ApplyKeystream(&key, buffer.data(), buffer.size());
      ASSERT_EQ(buffer, Xor(plain, Bytes(reference.begin(), reference.begin() + length)))
          << "key " << key.words[0] << "," << key.words[1] << "," << key.words[2] << ","
          << key.words[3] << " length " << length;
      // Its own inverse.
      mwAacMp4_ApplyKeystream(&key, buffer.data(), buffer.size());
      ASSERT_EQ(buffer, plain);
    }
  }
}

TEST(AacMp4KeystreamTest, NoKeyOrEmptyLengthChangesNothing) {
  const MwAacContentKey key{{1, 2, 3, 4}};
  const Bytes plain = RandomBytes(100, 7);
  Bytes buffer = plain;
  mwAacMp4_ApplyKeystream(nullptr, buffer.data(), buffer.size());
  EXPECT_EQ(buffer, plain);
  mwAacMp4_ApplyKeystream(&key, buffer.data(), 0);
  EXPECT_EQ(buffer, plain);
  mwAacMp4_ApplyKeystream(&key, nullptr, 100);  // must not crash
  // Each key word matters.
  for (int w = 0; w < 4; ++w) {
    MwAacContentKey other = key;
    other.words[w] ^= 0x0100;
    Bytes a = plain, b = plain;
    mwAacMp4_ApplyKeystream(&key, a.data(), a.size());
    mwAacMp4_ApplyKeystream(&other, b.data(), b.size());
    EXPECT_NE(a, b) << "word " << w;
  }
}

// ---------------------------------------------------------------------------
// Kind check

TEST(AacMp4CheckKindTest, PlainScrambledAndUnknown) {
  const MwAacContentKey key{{0x1111, 0x2222, 0x3333, 0x4444}};
  const MwAacContentKey other{{0x1111, 0x2222, 0x3333, 0x4445}};
  const Bytes plain = ValidWriter().Build();
  Bytes scrambled = plain;
  mwAacMp4_ApplyKeystream(&key, scrambled.data(), scrambled.size());
  ASSERT_NE(Bytes(scrambled.begin() + 4, scrambled.begin() + 8),
            Bytes(plain.begin() + 4, plain.begin() + 8));

  struct Case {
    const char* name;
    const MwAacContentKey* key;
    Bytes data;
    int32_t want;
  } cases[] = {
      {"plain, no key", nullptr, plain, MW_AAC_MP4_PLAIN},
      {"plain, a key", &key, plain, MW_AAC_MP4_PLAIN},
      {"plain header only", &key, Bytes(plain.begin(), plain.begin() + 8), MW_AAC_MP4_PLAIN},
      {"scrambled, its key", &key, scrambled, MW_AAC_MP4_SCRAMBLED},
      {"scrambled header only", &key, Bytes(scrambled.begin(), scrambled.begin() + 8),
       MW_AAC_MP4_SCRAMBLED},
      {"scrambled, no key", nullptr, scrambled, MW_AAC_MP4_UNKNOWN},
      {"scrambled, another key", &other, scrambled, MW_AAC_MP4_UNKNOWN},
      {"7 bytes", &key, Bytes(plain.begin(), plain.begin() + 7), MW_AAC_MP4_UNKNOWN},
      {"empty", &key, Bytes{}, MW_AAC_MP4_UNKNOWN},
      {"ftyp at 0 not 4", &key, Bytes{'f', 't', 'y', 'p', 0, 0, 0, 8}, MW_AAC_MP4_UNKNOWN},
  };
  for (const Case& c : cases) {
    ExactBytes data(c.data);
    EXPECT_EQ(mwAacMp4_CheckKind(c.key, data.bytes.get(), data.size), c.want) << c.name;
    EXPECT_EQ(Bytes(data.bytes.get(), data.bytes.get() + data.size), c.data)
        << c.name << ": data changed";
  }
  EXPECT_EQ(mwAacMp4_CheckKind(&key, nullptr, 100), MW_AAC_MP4_UNKNOWN);
}

// ---------------------------------------------------------------------------
// Header walk

TEST(AacMp4ReadHeaderTest, ValidFileFillsOnlyItsFields) {
  EXPECT_EQ(ReadWords(ValidWriter().Build()), ExpectedWords(kValidWant));
}

TEST(AacMp4ReadHeaderTest, ReaderSequenceOnScrambledFile) {
  const MwAacContentKey key{{0xBEEF, 0x0042, 0x7777, 0x1357}};
  const Bytes plain = ValidWriter().Build();
  Bytes buffer = plain;
  mwAacMp4_ApplyKeystream(&key, buffer.data(), buffer.size());
  ASSERT_EQ(mwAacMp4_CheckKind(&key, buffer.data(), buffer.size()), MW_AAC_MP4_SCRAMBLED);
  mwAacMp4_ApplyKeystream(&key, buffer.data(), buffer.size());
  ASSERT_EQ(buffer, plain);
  EXPECT_EQ(ReadWords(buffer), ExpectedWords(kValidWant));
}

TEST(AacMp4ReadHeaderTest, WhichAtomsAreRead) {
  const Want audio_only{{{2, 44100}}, std::nullopt};
  const Want index_only{std::nullopt, {{1000, 80000, 2112, 90000}}};
  struct Case {
    const char* name;
    std::function<Bytes()> make;
    Want want;
  } cases[] = {
      {"no moov",
       [] {
         Mp4Writer w;
         w.Ftyp().Open("free").Mwix(1, 2, 3, 4).Close().Leaf("mdat", Zeros(32));
         return w.Build();
       },
       {}},
      {"later trak wins",
       [] {
         return FileWithMoov([](Mp4Writer& w) {
           AudioTrak(w, 1, 22050);
           AudioTrak(w, 6, 48000);
         });
       },
       {{{6, 48000}}, std::nullopt}},
      {"sample entries walked by size, entry count ignored, later wins",
       [] {
         return FileWithMoov([](Mp4Writer& w) {
           AudioTrak(w, [](Mp4Writer& e) {
             e.Mp4a(1, 8000).Open("alac").Zeros(16).U16(7).Zeros(10).Close().Mp4a(2, 32000);
           });
         });
       },
       {{{2, 32000}}, std::nullopt}},
      {"other sample entry types are not read",
       [] {
         return FileWithMoov([](Mp4Writer& w) {
           AudioTrak(w, [](Mp4Writer& e) {
             e.Open("alac").Zeros(16).U16(7).Zeros(2).U32(44100).Zeros(4).Close();
           });
         });
       },
       {}},
      {"later mwix wins across udta atoms",
       [] {
         return FileWithMoov([](Mp4Writer& w) {
           Udta(w, 1, 2, 3, 4);
           w.Open("udta").Mwix(5, 6, 7, 8).Leaf("meta", Zeros(12)).Mwix(9, 10, 11, 12).Close();
         });
       },
       {std::nullopt, {{9, 10, 11, 12}}}},
      {"mwix in a udta inside trak is ignored",
       [] {
         return FileWithMoov([](Mp4Writer& w) {
           w.Open("trak");
           Udta(w, 1, 2, 3, 4);
           w.Close();
           AudioTrak(w, 2, 44100);
         });
       },
       audio_only},
      {"mwix directly in moov or at top level is ignored",
       [] {
         Mp4Writer w;
         w.Ftyp().Mwix(1, 2, 3, 4);
         w.Open("moov").Mwix(5, 6, 7, 8);
         AudioTrak(w, 2, 44100);
         w.Close();
         Udta(w, 9, 10, 11, 12);
         return w.Build();
       },
       audio_only},
      {"mp4a outside stsd is ignored",
       [] {
         return FileWithMoov([](Mp4Writer& w) {
           w.Open("trak").Mp4a(1, 8000).Open("mdia").Open("minf").Mp4a(1, 8000);
           w.Open("stbl").Mp4a(1, 8000).Close().Close().Close().Close();
           Udta(w, 1000, 80000, 2112, 90000);
         });
       },
       index_only},
      {"every moov is walked",
       [] {
         Mp4Writer w;
         w.Ftyp().Open("moov");
         AudioTrak(w, 1, 16000);
         w.Close().Open("moov");
         Udta(w, 1, 2, 3, 4);
         w.Close();
         return w.Build();
       },
       {{{1, 16000}}, {{1, 2, 3, 4}}}},
      {"16.16 rate 48000.5 with reserved word 0",
       [] {
         return FileWithMoov(
             [](Mp4Writer& w) { AudioTrak(w, [](Mp4Writer& e) { e.Mp4a(2, 48000, 0, 0x8000); }); });
       },
       {{{2, 48000}}, std::nullopt}},
      {"reserved word forms the high half of the rate",
       [] {
         return FileWithMoov(
             [](Mp4Writer& w) { AudioTrak(w, [](Mp4Writer& e) { e.Mp4a(2, 0xBB80, 1); }); });
       },
       {{{2, 0x1BB80}}, std::nullopt}},
      {"mp4a of exactly 34 bytes",
       [] {
         return FileWithMoov([](Mp4Writer& w) {
           AudioTrak(w, [](Mp4Writer& e) {
             e.Open("mp4a").Zeros(16).U16(5).Zeros(4).U16(0).U16(11025).Close();
           });
         });
       },
       {{{5, 11025}}, std::nullopt}},
      {"mwix without loop, signed values, longer atom",
       [] {
         return FileWithMoov([](Mp4Writer& w) {
           w.Open("udta")
               .Open("mwix")
               .U32(0xFFFFFFFF)
               .U32(0)
               .U32(0xFFFFFFFE)
               .U32(5000)
               .U32(99)
               .Close()
               .Close();
         });
       },
       {std::nullopt, {{-1, 0, -2, 5000}}}},
      {"stsd without entries",
       [] {
         return FileWithMoov([](Mp4Writer& w) {
           AudioTrak(w, [](Mp4Writer&) {});
           Udta(w, 1000, 80000, 2112, 90000);
         });
       },
       index_only},
      {"8 spare bytes at the end of moov and of the file are never examined",
       [] {
         Mp4Writer w;
         w.Ftyp().Open("moov");
         AudioTrak(w, 2, 44100);
         Udta(w, 1000, 80000, 2112, 90000);
         w.Zeros(8).Close().Zeros(8);  // size 0 there would be malformed
         return w.Build();
       },
       kValidWant},
      {"fewer than 8 spare bytes",
       [] {
         Mp4Writer w;
         w.Ftyp().Open("moov");
         AudioTrak(w, 2, 44100);
         Udta(w, 1000, 80000, 2112, 90000);
         w.Zeros(3).Close().Zeros(5);
         return w.Build();
       },
       kValidWant},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadWords(c.make()), ExpectedWords(c.want)) << c.name;
}

TEST(AacMp4ReadHeaderTest, EachAtomOnThePathIsNeeded) {
  // Renaming one atom on a path hides what lies under it.
  struct Case {
    const char* type;
    Want want;
  } cases[] = {
      {"moov", {}},
      {"trak", {std::nullopt, kValidWant.index}},
      {"mdia", {std::nullopt, kValidWant.index}},
      {"minf", {std::nullopt, kValidWant.index}},
      {"stbl", {std::nullopt, kValidWant.index}},
      {"stsd", {std::nullopt, kValidWant.index}},
      {"mp4a", {std::nullopt, kValidWant.index}},
      {"udta", {kValidWant.audio, std::nullopt}},
      {"mwix", {kValidWant.audio, std::nullopt}},
  };
  for (const Case& c : cases) {
    Mp4Writer w = ValidWriter();
    Bytes file = w.Build();
    file[w.AtomOffset(c.type) + 7] ^= 0x20;  // change the case of the last letter
    EXPECT_EQ(ReadWords(file), ExpectedWords(c.want)) << c.type;
  }
}

TEST(AacMp4ReadHeaderTest, MalformedFilesStopTheWalkAndWriteNothing) {
  // Each case must end (no endless walk), stay inside the buffer (ASan) and
  // leave every field but field 1 as the reader had it, even where a part of
  // the header was already found before the fault.
  Mp4Writer valid = ValidWriter();
  const uint32_t moov_size = Mp4Writer::GetBE32(valid.Build(), valid.AtomOffset("moov"));
  // trak is followed by udta in moov: reach 8 bytes past moov, into mdat.
  const uint32_t trak_past_moov =
      static_cast<uint32_t>(valid.AtomEnd("moov") - valid.AtomEnd("trak") + 8);
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"size 0 at the top level", ValidWithSize("ftyp", 0, Set(0))},
      {"size 0 after moov", ValidWithSize("mdat", 0, Set(0))},
      {"size 0 in moov", ValidWithSize("trak", 0, Set(0))},
      {"size 0 in stsd", ValidWithSize("mp4a", 0, Set(0))},
      {"size 0 in udta", ValidWithSize("mwix", 0, Set(0))},
      {"size 1 in minf", ValidWithSize("stbl", 0, Set(1))},
      {"size 7 in mdia", ValidWithSize("minf", 0, Set(7))},
      {"size 4 in moov", ValidWithSize("udta", 0, Set(4))},
      {"last atom past the data", ValidWithSize("mdat", 0, Grow(1))},
      {"moov past the data", ValidWithSize("moov", 0, Grow(1000))},
      {"trak past moov, inside the data", ValidWithSize("trak", 0, Grow(trak_past_moov))},
      {"mdia past trak", ValidWithSize("mdia", 0, Grow(1))},
      {"stbl past minf", ValidWithSize("stbl", 0, Grow(4))},
      {"mp4a past stsd", ValidWithSize("mp4a", 0, Grow(1))},
      {"mwix past udta", ValidWithSize("mwix", 0, Grow(4))},
      {"udta past moov by its whole size", ValidWithSize("udta", 0, Grow(moov_size))},
      {"size 0xFFFFFFFF", ValidWithSize("trak", 0, Set(0xFFFFFFFF))},
      {"size that wraps a 32-bit position", ValidWithSize("mdat", 0, Set(0xFFFFFFF8))},
      {"mp4a of 33 bytes", FileWithMoov([](Mp4Writer& w) {
         AudioTrak(w, [](Mp4Writer& e) { e.Open("mp4a").Zeros(16).U16(2).Zeros(7).Close(); });
       })},
      {"mp4a holding the channels but not the rate", FileWithMoov([](Mp4Writer& w) {
         AudioTrak(w, [](Mp4Writer& e) { e.Open("mp4a").Zeros(16).U16(2).Zeros(2).Close(); });
       })},
      {"mwix of 23 bytes", FileWithMoov([](Mp4Writer& w) {
         AudioTrak(w, 2, 44100);
         w.Open("udta").Open("mwix").U32(1).U32(2).U32(3).Zeros(3).Close().Close();
       })},
      {"mwix of 8 bytes", FileWithMoov([](Mp4Writer& w) {
         AudioTrak(w, 2, 44100);
         w.Open("udta").Open("mwix").Close().Zeros(8).Close();
       })},
      {"9 spare bytes at the end are examined",
       [] {
         Mp4Writer w = ValidWriter();
         Bytes file = w.Build();
         file.resize(file.size() + 9, 0);
         return file;
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadWords(c.file), ExpectedWords({})) << c.name;
}

TEST(AacMp4ReadHeaderTest, EveryTruncationFailsCleanlyOrSucceeds) {
  // The walk succeeds on the whole file, and on prefixes that end where
  // mdat starts or within its first 8 bytes (mdat is then never examined);
  // every other prefix cuts an atom that is examined, so nothing is written.
  // The kind check needs 8 bytes, plain or scrambled.
  const MwAacContentKey key{{0x0BAD, 0xF00D, 0xCAFE, 0x1234}};
  Mp4Writer w = ValidWriter();
  const Bytes file = w.Build();
  Bytes scrambled = file;
  mwAacMp4_ApplyKeystream(&key, scrambled.data(), scrambled.size());
  const size_t moov_end = w.AtomEnd("moov");
  ASSERT_EQ(moov_end, w.AtomOffset("mdat"));
  const std::vector<int32_t> full = ExpectedWords(kValidWant), none = ExpectedWords({});
  for (size_t n = 0; n <= file.size(); ++n) {
    const bool complete = n == file.size() || (n >= moov_end && n <= moov_end + 8);
    ASSERT_EQ(ReadWords(file, n), complete ? full : none) << "prefix " << n;

    ExactBytes plain(file, n), hidden(scrambled, n);
    ASSERT_EQ(mwAacMp4_CheckKind(&key, plain.bytes.get(), plain.size),
              n < 8 ? MW_AAC_MP4_UNKNOWN : MW_AAC_MP4_PLAIN);
    ASSERT_EQ(mwAacMp4_CheckKind(&key, hidden.bytes.get(), hidden.size),
              n < 8 ? MW_AAC_MP4_UNKNOWN : MW_AAC_MP4_SCRAMBLED);
    mwAacMp4_ApplyKeystream(&key, hidden.bytes.get(), hidden.size);
    ASSERT_EQ(Bytes(hidden.bytes.get(), hidden.bytes.get() + n),
              Bytes(file.begin(), file.begin() + n))
        << "prefix " << n;
  }
}

TEST(AacMp4ReadHeaderTest, InvalidArguments) {
  const Bytes file = ValidWriter().Build();
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwAacMp4_ReadHeader(file.data(), file.size(), nullptr), MW_RESULT_INVALID_PARAMETER);
  MwAacHeaderInfo info = SentinelRecord();
  EXPECT_EQ(mwAacMp4_ReadHeader(nullptr, 16, &info), MW_RESULT_INVALID_PARAMETER);
  EXPECT_EQ(errors.Count("E2024121501:Invalid parameter."), 2) << errors.Dump();
  EXPECT_EQ(info.words[0], SentinelRecord().words[0]);
  // No data at all is a file without atoms.
  EXPECT_EQ(mwAacMp4_ReadHeader(nullptr, 0, &info), 0);
  EXPECT_EQ(std::vector<int32_t>(info.words, info.words + MW_AAC_HEADER_INFO_WORDS),
            ExpectedWords({}));
  EXPECT_EQ(errors.Messages().size(), 2u);
}

}  // namespace
