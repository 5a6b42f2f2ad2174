// The MWLZPACK decoder object of the decompression device.
#include <new>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_lzp.h"
#include "middleware/mware/fs/mwfs_device.h"

namespace {

// The decoder's work: the save buffer for the stored prefix. One device
// thread runs every decode, one at a time, so one buffer serves all.
struct LzpWork {
  uint8_t save[MW_LZP_PREFIX_SIZE];
};
static_assert(sizeof(LzpWork) <= MWFS_DECODER_WORK_SIZE, "the decoder work must fit its slot");

constexpr int32_t kCodecKind = 0;

void Release(void*) {}

int64_t Decode(void* work, const void* source, int64_t source_length, void* destination,
               int64_t destination_capacity) {
  return mwLzp_Decode(static_cast<LzpWork*>(work)->save, source, source_length, destination,
                      destination_capacity);
}

int32_t DecodedSize(void*, const void* source, int64_t source_length, int64_t* out_size) {
  const int64_t size = mwLzp_GetDecodedSize(source, source_length);
  if (out_size != nullptr) *out_size = size;
  return size > 0 ? MW_RESULT_OK : MW_RESULT_NG;
}

int32_t CodecKind(void*) { return kCodecKind; }

int32_t IsSignature(void*, const void* source, int64_t length) {
  return mwLzp_IsSignature(source, length);
}

void Reserved(void*) {}

constexpr MwFsDecoderOps kLzpOps = {Release, Decode, DecodedSize, CodecKind, IsSignature, Reserved};

}  // namespace

int32_t mwFsDecodeLzp_Create(MwFsDecoder* decoder, void* work, int32_t work_size) {
  if (work_size < MWFS_DECODER_WORK_SIZE) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011121301:mwfsdecomplzp_Create wrok_size too small.");
    return MW_RESULT_NG;
  }
  if (decoder == nullptr || work == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011121302:mwfsdecomplzp_Create failed to create.");
    return MW_RESULT_NG;
  }
  decoder->ops = &kLzpOps;
  decoder->work = new (work) LzpWork{};
  return MW_RESULT_OK;
}
