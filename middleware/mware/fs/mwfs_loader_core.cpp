#include "middleware/mware/fs/mwfs_loader_core.h"

#include <climits>
#include <cstring>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_error.h"

namespace {

constexpr int32_t kDefaultReadUnit = 0x400000;
constexpr int32_t kCodecKnownSizeA = 129;
constexpr int32_t kCodecKnownSizeB = 130;
constexpr int32_t kModeOpenExisting = 3;
constexpr int32_t kAccessRead = 0;

void SetState(MwFsLoaderCore* core, int32_t state) { mwAtomic_Store(&core->state, state); }

void Fail(MwFsLoaderCore* core, int32_t code) {
  core->error_code = code;
  SetState(core, MWFS_CORE_FAILED);
}

int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }

// The size of a plain (not decompressed) load: no more than the file holds
// after the start offset, than was asked, than was really read, or than the
// buffer takes.
void Finish(MwFsLoaderCore* core) {
  const int64_t in_file = Min64(core->file_size - core->start_offset, INT32_MAX);
  int64_t size =
      Min64(Min64(in_file, core->requested_size), Min64(core->bytes_read, core->buffer_capacity));
  if (size < 0) size = 0;
  core->loaded_size = static_cast<int32_t>(size);
  SetState(core, MWFS_CORE_DONE);
}

void StepOpen(MwFsLoaderCore* core) {
  if (core->file != nullptr) {
    int64_t size = 0;
    const int32_t result = mwFsIo_CallGetFileSize(core->io, core->file, &size);
    if (result != MW_RESULT_OK) {
      core->io_error = result;
      Fail(core, MWFS_CORE_ERROR_OPEN);
      return;
    }
    core->file_size = size;
    SetState(core, MWFS_CORE_READ);
    return;
  }
  if (core->check_existence) {
    int32_t exists = 0;
    if (mwFsIo_CallExists(core->io, core->path, &exists) != MW_RESULT_OK || exists == 0) {
      Fail(core, MWFS_CORE_ERROR_MISSING);
      return;
    }
  }
  MwFsIoHandle handle = nullptr;
  const int32_t result =
      mwFsIo_CallOpen(core->io, core->path, kModeOpenExisting, kAccessRead, &handle);
  if (result != MW_RESULT_OK || handle == nullptr) {
    core->io_error = result != MW_RESULT_OK ? result : MW_RESULT_NG;
    Fail(core, MWFS_CORE_ERROR_OPEN);
    return;
  }
  core->file = handle;
  core->opened_by_core = 1;
  int64_t size = 0;
  const int32_t size_result = mwFsIo_CallGetFileSize(core->io, handle, &size);
  if (size_result != MW_RESULT_OK) {
    core->io_error = size_result;
    core->read_error = 1;  // the close step closes the file it opened
    SetState(core, MWFS_CORE_CLOSE);
    return;
  }
  core->file_size = size;
  SetState(core, MWFS_CORE_READ);
}

void ReadFailed(MwFsLoaderCore* core, int32_t io_error) {
  core->io_error = io_error;
  core->read_error = 1;
  core->read_in_flight = 0;
  SetState(core, MWFS_CORE_CLOSE);
}

void StepRead(MwFsLoaderCore* core) {
  const int64_t position = core->start_offset + core->bytes_read;
  if (!core->read_in_flight) {
    const int64_t left_in_file = Min64(core->file_size - position, INT32_MAX);
    int64_t chunk =
        Min64(Min64(core->requested_size - core->bytes_read, core->read_unit), left_in_file);
    if (chunk <= 0) {
      SetState(core, MWFS_CORE_CLOSE);
      return;
    }
    core->chunk_size = static_cast<int32_t>(chunk);
    const int32_t result =
        mwFsIo_CallRead(core->io, core->file, position, chunk, core->buffer + core->bytes_read,
                        core->buffer_capacity - core->bytes_read);
    if (result != MW_RESULT_OK) {
      ReadFailed(core, result);
      return;
    }
    core->read_in_flight = 1;
    return;
  }
  int32_t complete = 0;
  if (mwFsIo_CallIsReadComplete(core->io, core->file, &complete) != MW_RESULT_OK) {
    ReadFailed(core, MW_RESULT_NG);
    return;
  }
  if (!complete) return;
  int64_t count = 0;
  if (mwFsIo_CallGetReadSize(core->io, core->file, &count) != MW_RESULT_OK) {
    ReadFailed(core, MW_RESULT_NG);
    return;
  }
  core->read_in_flight = 0;
  if (count < 0) {
    ReadFailed(core, MW_RESULT_NG);
    return;
  }
  // An interface never hands back more than was asked; clip in case one does.
  if (count > core->chunk_size) count = core->chunk_size;
  core->bytes_read += static_cast<int32_t>(count);
  mwAtomic_Store(&core->progress, core->bytes_read);
  // A read that yields nothing although the file seemed to hold more means
  // the file is shorter than it was when opened: the load ends with the
  // bytes really read (the loaded size counts only those).
  if (count == 0 || core->bytes_read >= core->requested_size ||
      core->bytes_read >= core->buffer_capacity ||
      core->start_offset + core->bytes_read >= core->file_size) {
    SetState(core, MWFS_CORE_CLOSE);
  }
}

void StepClose(MwFsLoaderCore* core) {
  if (core->file != nullptr && (core->close_after || (core->opened_by_core && core->read_error))) {
    mwFsLoaderCore_CloseFile(core);
  }
  if (core->read_error) {
    Fail(core, MWFS_CORE_ERROR_READ);
  } else if (core->checksum_test) {
    SetState(core, MWFS_CORE_CHECKSUM);
  } else if (core->decompress) {
    SetState(core, MWFS_CORE_DECOMPRESS);
  } else {
    Finish(core);
  }
}

void StepChecksum(MwFsLoaderCore* core) {
  if (mwFsLoaderCore_Checksum(core->buffer, core->bytes_read) != core->expected_checksum) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2009040601:CRC check failure.");
    Fail(core, MWFS_CORE_ERROR_CHECKSUM);
    return;
  }
  if (core->decompress) {
    SetState(core, MWFS_CORE_DECOMPRESS);
  } else {
    Finish(core);
  }
}

void StepDecompress(MwFsLoaderCore* core) {
  const MwFsDecoder* decoder = core->decoder;
  if (decoder == nullptr || decoder->ops == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008090501:Failed to get compressed data size.");
    Fail(core, MWFS_CORE_ERROR_DECOMPRESS);
    return;
  }
  const int32_t kind =
      decoder->ops->codec_kind != nullptr ? decoder->ops->codec_kind(decoder->work) : 0;
  int64_t decoded = -1;
  if ((kind == kCodecKnownSizeA || kind == kCodecKnownSizeB) && core->extracted_size > 0) {
    decoded = core->extracted_size;
  } else if (decoder->ops->decoded_size == nullptr ||
             decoder->ops->decoded_size(decoder->work, core->buffer, core->bytes_read, &decoded) !=
                 MW_RESULT_OK) {
    decoded = -1;
  }
  if (decoded <= 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008090501:Failed to get compressed data size.");
    Fail(core, MWFS_CORE_ERROR_DECOMPRESS);
    return;
  }
  if (decoded > core->buffer_capacity) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008082710:Buffer size is insufficient to decompress data.");
    Fail(core, MWFS_CORE_ERROR_DECOMPRESS);
    return;
  }
  // In place: the decoder reads only the bytes really loaded and writes the
  // same buffer.
  const int64_t produced = decoder->ops->decode != nullptr
                               ? decoder->ops->decode(decoder->work, core->buffer, core->bytes_read,
                                                      core->buffer, core->buffer_capacity)
                               : 0;
  if (produced != decoded) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008090502:Decoded size is incorrect.");
    Fail(core, MWFS_CORE_ERROR_DECOMPRESS);
    return;
  }
  core->loaded_size = static_cast<int32_t>(decoded);
  SetState(core, MWFS_CORE_DONE);
}

// Winds a load down after a stop request. A read in flight is waited for.
void ApplyStop(MwFsLoaderCore* core) {
  for (;;) {
    switch (core->state) {
      case MWFS_CORE_IDLE:
        return;
      case MWFS_CORE_READ:
        if (core->read_in_flight) {
          // An interface that can cancel a read is asked to; the built-in
          // ones cannot, and the read in flight is waited for.
          if (core->file != nullptr && core->io != nullptr && core->io->cancel_read != nullptr) {
            core->io->cancel_read(core->file);
          }
          return;
        }
        SetState(core, MWFS_CORE_CLOSE);
        continue;
      case MWFS_CORE_CLOSE:
        if (core->file != nullptr && (core->close_after || core->opened_by_core))
          mwFsLoaderCore_CloseFile(core);
        SetState(core, MWFS_CORE_IDLE);
        return;
      case MWFS_CORE_DONE:
        core->loaded_size = 0;
        SetState(core, MWFS_CORE_IDLE);
        return;
      default:
        SetState(core, MWFS_CORE_IDLE);
        return;
    }
  }
}

}  // namespace

uint32_t mwFsLoaderCore_Checksum(const void* data, int64_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t h = static_cast<uint32_t>(length);
  for (int64_t i = 0; i < length; ++i) h = bytes[i] + h * 769u;
  return h == 0 ? ~1u : ~h;
}

void mwFsLoaderCore_Init(MwFsLoaderCore* core, int32_t read_unit) {
  memset(core, 0, sizeof *core);
  core->read_unit = read_unit > 0 ? read_unit : kDefaultReadUnit;
}

int32_t mwFsLoaderCore_Arm(MwFsLoaderCore* core, const MwFsCoreRequest& request) {
  const int32_t state = mwFsLoaderCore_GetState(core);
  if (state != MWFS_CORE_IDLE && state != MWFS_CORE_DONE && state != MWFS_CORE_FAILED) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008071102:Load function has been called though previous I/O requests remain.");
    return MW_RESULT_NG;
  }
  if (request.buffer_size < request.size) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008072901:Buffer size is smaller than read size.");
    return MW_RESULT_NG;
  }
  if (request.offset < 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010051301:Invalid load offset.");
    return MW_RESULT_NG;
  }
  if (request.file != core->file) {
    // A file the core opened for an earlier load is not silently dropped.
    if (core->file != nullptr && core->opened_by_core) mwFsLoaderCore_CloseFile(core);
    core->file = request.file;
    core->opened_by_core = 0;
  }
  core->io = request.io;
  core->path = request.path;
  core->close_after = request.close_after ? 1 : 0;
  core->check_existence = request.check_existence ? 1 : 0;
  core->checksum_test = request.checksum_test ? 1 : 0;
  core->expected_checksum = request.checksum;
  core->decompress = request.decompress ? 1 : 0;
  core->decoder = request.decoder;
  core->start_offset = request.offset;
  core->requested_size = request.size;
  core->buffer = static_cast<uint8_t*>(request.buffer);
  core->buffer_capacity = request.buffer_size;
  core->extracted_size = request.extracted_size;
  core->file_size = 0;
  core->chunk_size = 0;
  core->bytes_read = 0;
  core->loaded_size = 0;
  core->error_code = MWFS_CORE_ERROR_NONE;
  core->io_error = 0;
  core->read_error = 0;
  core->read_in_flight = 0;
  mwAtomic_Store(&core->progress, 0);
  mwAtomic_Store(&core->stop_requested, 0);

  if (request.size > 0 && request.buffer_size > 0) {
    SetState(core, MWFS_CORE_OPEN);
  } else if (core->file != nullptr) {
    if (core->close_after) mwFsLoaderCore_CloseFile(core);
    SetState(core, MWFS_CORE_DONE);
  } else {
    // Keep-open without a file: open it and read nothing.
    SetState(core, core->close_after ? MWFS_CORE_DONE : MWFS_CORE_OPEN);
  }
  return MW_RESULT_OK;
}

void mwFsLoaderCore_Step(MwFsLoaderCore* core) {
  const bool stopping = mwAtomic_Load(&core->stop_requested) != 0;
  if (stopping) {
    ApplyStop(core);
    if (core->state == MWFS_CORE_IDLE) return;
  }
  switch (core->state) {
    case MWFS_CORE_OPEN:
      StepOpen(core);
      break;
    case MWFS_CORE_READ:
      StepRead(core);
      break;
    case MWFS_CORE_CLOSE:
      StepClose(core);
      break;
    case MWFS_CORE_CHECKSUM:
      StepChecksum(core);
      break;
    case MWFS_CORE_DECOMPRESS:
      StepDecompress(core);
      break;
    default:
      break;
  }
  if (stopping) ApplyStop(core);
}

void mwFsLoaderCore_RequestStop(MwFsLoaderCore* core) {
  // Only the flag: the stepping thread owns every other field.
  mwAtomic_Store(&core->stop_requested, 1);
}

void mwFsLoaderCore_Rearm(MwFsLoaderCore* core, const char* path, MwFsIoHandle file,
                          int64_t offset) {
  core->path = path;
  if (file != core->file) {
    if (core->file != nullptr && core->opened_by_core) mwFsLoaderCore_CloseFile(core);
    core->file = file;
    core->opened_by_core = 0;
  }
  core->start_offset = offset;
  core->file_size = 0;
  core->chunk_size = 0;
  core->bytes_read = 0;
  core->loaded_size = 0;
  core->error_code = MWFS_CORE_ERROR_NONE;
  core->io_error = 0;
  core->read_error = 0;
  core->read_in_flight = 0;
  mwAtomic_Store(&core->progress, 0);
  SetState(core, MWFS_CORE_OPEN);
}

void mwFsLoaderCore_CloseFile(MwFsLoaderCore* core) {
  if (core->file == nullptr) return;
  mwFsIo_CallClose(core->io, core->file);
  core->file = nullptr;
  core->opened_by_core = 0;
}

int32_t mwFsLoaderCore_GetState(const MwFsLoaderCore* core) { return mwAtomic_Load(&core->state); }

void mwFsLoaderCore_Destroy(MwFsLoaderCore* core) {
  const int32_t state = mwFsLoaderCore_GetState(core);
  if (state >= MWFS_CORE_OPEN && state <= MWFS_CORE_DECOMPRESS) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2008072401:MwFsLoaderCore is destroyed though it is still used.");
    mwFsLoaderCore_RequestStop(core);
    while (mwFsLoaderCore_GetState(core) != MWFS_CORE_IDLE) mwFsLoaderCore_Step(core);
  }
  const int32_t read_unit = core->read_unit;
  mwFsLoaderCore_Init(core, read_unit);
}
