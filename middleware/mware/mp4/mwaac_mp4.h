#pragma once
// MP4 support for the middleware's AAC reader.
//
// The AAC reader holds each stream as a whole MP4 file in memory. Before it
// decodes a stream it:
//   1. asks mwAacMp4_CheckKind whether the file is a plain MP4, an MP4
//      scrambled with the stream's content key, or neither;
//   2. on "scrambled", unscrambles the buffer in place with
//      mwAacMp4_ApplyKeystream (same key, whole buffer from its first byte);
//   3. reads channel count, sample rate and the middleware's "mwix" index
//      atom (sample count, start offset, loop points) with
//      mwAacMp4_ReadHeader.
//
// Nothing here allocates, keeps state or takes locks; the functions touch
// only their arguments and may run on any thread. Calls working on the same
// buffer or record must not overlap.
#include "middleware/mware/base/mw_types.h"

// A stream's content key: four native 16-bit words k0..k3 in memory order
// (8 bytes). Supplied by the reader's owner at run time.
struct MwAacContentKey {
  uint16_t words[4];
};

// The reader's stream header record: 17 32-bit fields, which the reader
// clears before each header walk. Field N (counted from 1) is words[N - 1].
// The walk writes only the fields named below; the others are the reader's.
inline constexpr int MW_AAC_HEADER_INFO_WORDS = 17;
struct MwAacHeaderInfo {
  int32_t words[MW_AAC_HEADER_INFO_WORDS];
};

// Indices into MwAacHeaderInfo::words of the fields the walk writes.
enum MwAacHeaderField : int {
  MW_AAC_HEADER_TAG = 0,           // field 1: MW_AAC_HEADER_TAG_VALUE, stored by every walk
  MW_AAC_HEADER_CHANNELS = 1,      // field 2: channel count ("mp4a")
  MW_AAC_HEADER_SAMPLE_RATE = 2,   // field 3: sample rate in Hz ("mp4a")
  MW_AAC_HEADER_NUM_SAMPLES = 3,   // field 4: samples played from the start offset ("mwix")
  MW_AAC_HEADER_START_OFFSET = 4,  // field 5: samples skipped at the start ("mwix")
  MW_AAC_HEADER_LOOP_START = 9,    // field 10: loop start, from the start offset ("mwix")
  MW_AAC_HEADER_LOOP_END = 10,     // field 11: loop end, from the start offset; 0: no loop ("mwix")
};
inline constexpr int32_t MW_AAC_HEADER_TAG_VALUE = 16;

// Results of mwAacMp4_CheckKind.
enum : int32_t {
  MW_AAC_MP4_PLAIN = 0,      // bytes 4-7 are "ftyp"
  MW_AAC_MP4_SCRAMBLED = 1,  // "ftyp" once unscrambled with the given key
  MW_AAC_MP4_UNKNOWN = 2,    // neither (or shorter than 8 bytes)
};

// Tells the kind of the file in data[0, size). Never changes the data.
// Without a key (null) the result is never MW_AAC_MP4_SCRAMBLED; null data
// or a size below 8 gives MW_AAC_MP4_UNKNOWN.
int32_t mwAacMp4_CheckKind(const MwAacContentKey* key, const void* data, size_t size);

// XORs the content keystream over buffer[0, length) in place, keystream
// position 0 at the buffer's first byte. Its own inverse. A null key, a null
// buffer or a length of 0 leaves everything unchanged.
void mwAacMp4_ApplyKeystream(const MwAacContentKey* key, void* buffer, size_t length);

// Walks the atoms of the plain MP4 file in data[0, size) and fills the
// record: field 1 is set to MW_AAC_HEADER_TAG_VALUE; the last "mp4a" sample
// entry under moov/trak/mdia/minf/stbl/stsd gives channels and sample rate;
// the last "mwix" under moov/udta gives the sample count, start offset and
// loop points. Fields whose atom is absent keep their values.
//
// Every atom size is checked against its container and the data: an atom
// smaller than its 8-byte header, one reaching past its container, or an
// "mp4a" entry / "mwix" atom too short for the fields read makes the file
// malformed. The walk then stops and writes nothing but field 1, so the
// reader sees the same record as for a file without those atoms.
//
// Returns 0; MW_RESULT_INVALID_PARAMETER (reported) for a null record, or
// null data with a nonzero size.
int32_t mwAacMp4_ReadHeader(const void* data, size_t size, MwAacHeaderInfo* info);
