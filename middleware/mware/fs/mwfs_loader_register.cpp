// File registration of a loader: the file a path, a file ID or a found
// description names, resolved through a binder, and the device that reads it.
#include "middleware/mware/fs/mwfs_loader.h"

#include <cstring>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/fs/mwfs_loader_internal.h"
#include "middleware/mware/fs/mwfs_path.h"

using namespace mwfs_loader_internal;

namespace {

constexpr int32_t kModeOpenExisting = 3;
constexpr int32_t kAccessRead = 0;

// Every file field but the paths back to its empty value (the held file is
// dropped by the caller first).
void ForgetFileFields(MwFsLoaderObj* l) {
  l->binder = nullptr;
  l->file_id = -1;
  l->base_offset = 0;
  l->stored_size = -1;
  l->extracted_size = -1;
  l->file = nullptr;
  l->handle_given = 0;
  l->checksum = 0;
  l->codec = 0;
  l->alt_path = nullptr;
  l->alt_file = nullptr;
  l->alt_offset = 0;
  l->read_device = nullptr;
  l->decode_device = nullptr;
  l->device_id = -1;
  l->io = nullptr;
}

// Registration failure: status 3, -1.
int32_t RegistrationFailed(MwFsLoaderObj* l, int32_t result) {
  SetStatus(l, MWFS_LOADER_STATUS_ERROR);
  return result;
}

// Takes the location of a description found in a binder.
int32_t ApplyDescription(MwFsLoaderObj* l, MwFsBinderHn binder,
                         const MwFsBinderFileDescription& d) {
  const bool has_alternate = d.alternate.path != nullptr;
  const MwFsBinderFileInfo& primary = has_alternate && d.alternate_first ? d.alternate : d.info;
  const MwFsBinderFileInfo* other = nullptr;
  if (has_alternate) other = d.alternate_first ? &d.info : &d.alternate;
  if (!has_alternate && primary.file_handle == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2013030601:BPK File Handle is previously closed.");
    return RegistrationFailed(l, MW_RESULT_NG);
  }
  MwFsIoHandle handle =
      primary.file_handle == mwFsBinder_GetOpenByPathMarker() ? nullptr : primary.file_handle;
  if (primary.path == nullptr ||
      !mwFsPath_Copy(l->use_path, static_cast<size_t>(l->path_capacity), primary.path)) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008092451:Can not store path. (Increase max_path of MwFsConfig.)");
    return RegistrationFailed(l, MW_RESULT_NG);
  }
  l->binder = binder;
  l->file = handle;
  l->handle_given = handle != nullptr ? 1 : 0;
  l->base_offset = primary.offset;
  l->stored_size = primary.stored_size;
  l->extracted_size = primary.extracted_size;
  l->checksum = d.checksum;
  l->codec = d.codec;
  if (other != nullptr) {
    l->alt_path = other->path;
    l->alt_file =
        other->file_handle == mwFsBinder_GetOpenByPathMarker() ? nullptr : other->file_handle;
    l->alt_offset = other->offset;
  }
  return MW_RESULT_OK;
}

}  // namespace

namespace mwfs_loader_internal {

// Closes the file the loader holds when it is the loader's own (opened by a
// keep-open load or at registration) and forgets it.
void DropHeldFile(MwFsLoaderObj* l) {
  if (l->file != nullptr && !l->handle_given) mwFsIo_CallClose(l->io, l->file);
  if (l->core.file == l->file) {
    l->core.file = nullptr;
    l->core.opened_by_core = 0;
  }
  l->file = nullptr;
  l->handle_given = 0;
}

// All file fields, the paths included.
void ForgetRegistration(MwFsLoaderObj* l) {
  ForgetFileFields(l);
  l->own_path[0] = '\0';
  l->use_path[0] = '\0';
}

// A load that has just ended may still be calling its load-end callback on
// the device thread; what the callback reads (status, sizes, the file) must
// not change under it. Calls that start or register wait for that step to
// finish, unless they come from the callback itself.
int32_t WaitStepDrained(MwFsLoaderObj* l) {
  const int32_t self = static_cast<int32_t>(mwThread_GetCurrentThreadId());
  const bool drained = mwFsWait_Until(mwFsWait_GetLimit(), false, [l, self] {
    return mwAtomic_Load(&l->step_lock) == 0 || mwAtomic_Load(&l->step_thread) == self ||
           Status(l) == MWFS_LOADER_STATUS_LOADING;
  });
  if (!drained) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2026121402:The load-end callback did not return in time.");
  }
  return drained ? 1 : 0;
}

// Resolves a file into the loader's registration. Under the API lock.
// path or file_id (>= 0) names the file; desc, when given, is a description
// already found; given is a handle the caller holds open.
int32_t Register(MwFsLoaderObj* l, MwFsBinderHn binder, const char* path, int32_t file_id,
                 const MwFsBinderFileDescription* desc, MwFsIoHandle given) {
  if (Status(l) == MWFS_LOADER_STATUS_LOADING) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017100627:Can not execute this function while loading.");
    return MW_RESULT_NG;
  }
  // The file held from the previous registration is kept only when the new
  // one names the same file through the same interface (a sequence of loads
  // of one file opens it once); otherwise it is closed.
  MwFsIoHandle held = l->handle_given ? nullptr : l->file;
  const MwFsIoInterface* held_io = l->io;
  // The path in use of the previous registration stays in use_path until the
  // new one is copied over it below.
  if (!mwFsPath_Copy(l->own_path, static_cast<size_t>(l->path_capacity),
                     path != nullptr ? path : "")) {
    l->own_path[0] = '\0';
  }
  // Forget the previous registration but its path in use.
  ForgetFileFields(l);
  l->file_id = file_id;
  SetStatus(l, MWFS_LOADER_STATUS_STOP);
  mwAtomic_Store(&l->stop_requested, 0);

  // Drops the held file unless kept; every path below goes through here.
  auto settle_held = [&](bool keep) {
    MwFsIoHandle file = held;
    held = nullptr;
    if (file == nullptr) return;
    if (keep) {
      l->file = file;
      return;
    }
    mwFsIo_CallClose(held_io, file);
    if (l->core.file == file) {
      l->core.file = nullptr;
      l->core.opened_by_core = 0;
    }
  };
  auto fail = [&](int32_t result) {
    settle_held(false);
    l->use_path[0] = '\0';
    return RegistrationFailed(l, result);
  };

  // Resolve the location.
  char* const previous_use = l->use_path;
  bool found = false;
  MwFsBinderFileDescription found_desc{};
  if (desc != nullptr) {
    found_desc = *desc;
    found = true;
  } else if (binder != nullptr) {
    if ((path != nullptr) == (file_id >= 0)) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010122401:Specified name or ID is invalid.");
      return fail(MW_RESULT_NG);
    }
    int32_t hit = 0;
    if (path != nullptr) {
      mwFsBinder_FindFileDescription(binder, path, &found_desc, &hit);
      if (hit == 0 && !mwFsBinder_IsEmptyBinder(binder)) {
        mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                           "W2008082701:Specified file was not found in the binder. (path = %s)",
                           Value(path));
      }
    } else {
      mwFsBinder_FindFileDescriptionById(binder, file_id, &found_desc, &hit);
      if (hit == 0) {
        mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                           "E2008082702:Specified file ID was not found in the binder. (ID = %d)",
                           Value(file_id));
        return fail(MW_RESULT_NG);
      }
    }
    found = hit != 0;
  }

  // Is the new file the one held open? Compare with the previous path in
  // use before it is replaced.
  bool same_file = false;
  if (found) {
    const bool plain = found_desc.info.file_handle == mwFsBinder_GetOpenByPathMarker() &&
                       found_desc.alternate.path == nullptr;
    same_file = plain && given == nullptr && found_desc.info.path != nullptr &&
                mwFsPath_Compare(found_desc.info.path, previous_use) == 0;
    const int32_t result = ApplyDescription(l, binder, found_desc);
    if (result != MW_RESULT_OK) return fail(result);
  } else {
    if (l->own_path[0] == '\0') {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2008092451:Can not store path. (Increase max_path of MwFsConfig.)");
      return fail(MW_RESULT_NG);
    }
    same_file = given == nullptr && mwFsPath_Compare(l->own_path, previous_use) == 0;
    memcpy(l->use_path, l->own_path, strlen(l->own_path) + 1);
  }
  if (given != nullptr) {
    l->file = given;
    l->handle_given = 1;
  }

  // The device that claims the path.
  int32_t device_id = -1;
  const MwFsIoInterface* io = nullptr;
  if (mwFsIoDevice_Select(l->use_path, &device_id, &io) != MW_RESULT_OK || device_id < 0 ||
      io == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2012061402:Faild to select read I/O.");
    return fail(MW_RESULT_NG);
  }
  // A caller handing back the very file this loader holds leaves it ours.
  const bool given_is_held = given != nullptr && given == held;
  settle_held((same_file && l->file == nullptr && io == held_io) || given_is_held);
  if (given_is_held) l->handle_given = 0;

  // A memory block is opened at once.
  if (l->file == nullptr && mwFsMem_IsMemoryPath(l->use_path)) {
    MwFsIoHandle handle = nullptr;
    if (mwFsIo_CallOpen(mwFsIo_GetMemoryInterface(), l->use_path, kModeOpenExisting, kAccessRead,
                        &handle) != MW_RESULT_OK ||
        handle == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010111603:Failed to allocate memory I/O handle.");
      l->use_path[0] = '\0';
      return RegistrationFailed(l, MW_RESULT_NO_MEMORY);
    }
    l->file = handle;
  }
  l->device_id = device_id;
  l->io = io;
  l->read_device = mwFsIoDevice_Get(device_id);
  l->decode_device = mwFsDecodeDevice_Get(0);
  return MW_RESULT_OK;
}

}  // namespace mwfs_loader_internal

int32_t mwFsLoader_RegisterFile(MwFsLoaderHn loader, MwFsBinderHn binder, const char* path) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr || path == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009012901", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (!WaitStepDrained(l)) return MW_RESULT_BUSY;
  if (!mwAtomic_TryLock(&l->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071787", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  return Unlocked(l, Register(l, binder, path, -1, nullptr, nullptr));
}

int32_t mwFsLoader_RegisterFileById(MwFsLoaderHn loader, MwFsBinderHn binder, int32_t file_id) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr || binder == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009012902", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (!WaitStepDrained(l)) return MW_RESULT_BUSY;
  if (!mwAtomic_TryLock(&l->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071787", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  return Unlocked(l, Register(l, binder, nullptr, file_id, nullptr, nullptr));
}

int32_t mwFsLoader_RegisterDescription(MwFsLoaderHn loader, MwFsBinderHn binder,
                                       const MwFsBinderFileDescription* desc) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr || desc == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009012901", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (!WaitStepDrained(l)) return MW_RESULT_BUSY;
  if (!mwAtomic_TryLock(&l->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071787", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  return Unlocked(l, Register(l, binder, desc->info.path, -1, desc, nullptr));
}

int32_t mwFsLoader_ClearFile(MwFsLoaderHn loader) {
  MwFsLoaderObj* l = Lookup(loader);
  if (l == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009012903", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (!WaitStepDrained(l)) return MW_RESULT_BUSY;
  if (!mwAtomic_TryLock(&l->api_lock)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017092610", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  if (Status(l) == MWFS_LOADER_STATUS_LOADING) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017100627:Can not execute this function while loading.");
    return Unlocked(l, MW_RESULT_NG);
  }
  DropHeldFile(l);
  ForgetRegistration(l);
  return Unlocked(l, MW_RESULT_OK);
}
