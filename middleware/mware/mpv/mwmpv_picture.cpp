// The picture layer of the MPV decoder: the slice loop over the picture
// data. The slice, macroblock and block layers are not part of the decoder
// yet, so a picture cannot be decoded: the call reports that and fails.
#include "middleware/mware/mpv/mwmpv_internal.h"

int32_t mpv_DecodePicture(MpvContext* handle, SjObj* sj) {
  (void)sj;
  return mpv_SetErr(handle, MW_RESULT_NOT_IMPLEMENTED);
}
