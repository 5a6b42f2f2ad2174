#pragma once
// The modules the file-system library lays out in its work buffer.
//
// Every module keeps a fixed pool in the library's one work buffer. The
// library computes each module's share with the module's work-size function,
// places the modules one after another in the order of MwFsModuleId, hands
// each its region at initialisation and tears them down again at
// finalisation:
//   destroy-all walks: installers, standard I/O, group loaders, loaders,
//   binders, then the loaders' late walk (the loaders the binders used);
//   then finalise: installers, writers, standard I/O, binders, group
//   loaders, loaders, native files.
// Only modules whose initialise function was called are finalised.
//
// Loaders and binders plug themselves in; until they do, their default
// entries reserve their share of the work without using it.
#include "middleware/mware/fs/mwfs.h"

enum MwFsModuleId : int32_t {
  MWFS_MODULE_NATIVE_FILES = 0,  // file records of the I/O interfaces (mwfs_io.h)
  MWFS_MODULE_LOADERS,           // user and internal loader pools
  MWFS_MODULE_GROUP_LOADERS,
  MWFS_MODULE_BINDERS,
  MWFS_MODULE_STDIO,
  MWFS_MODULE_WRITERS,
  MWFS_MODULE_INSTALLERS,
  MWFS_MODULE_COUNT,
};

struct MwFsModule {
  const char* name;
  // Writes the module's share of the work; a result code (and a report) when
  // the configuration is refused.
  int32_t (*work_size)(const MwFsLibraryParams* params, int64_t* out_size);
  // Brings the module up in its region (may be null: the region is reserved only).
  int32_t (*initialize)(const MwFsLibraryParams* params, void* work, int64_t size);
  // Destroys every live handle of the module (may be null).
  void (*destroy_all)();
  // A second walk run after the binders' (may be null; the loaders use it
  // for the loaders that binders took).
  void (*destroy_all_late)();
  // Finalises the module (may be null).
  int32_t (*finalize)();
};

// Replaces the entry of a module (null restores the default). Refused (-1)
// while the library is initialised; an unknown id: -2.
int32_t mwFs_SetModule(int32_t id, const MwFsModule* module);
// The entry in force (never null for a valid id).
const MwFsModule* mwFs_GetModule(int32_t id);

// Size of a handle-manager pool of count elements of element_size bytes
// (0 for a count of 0 or less); -1 when it would not fit in 31 bits.
int64_t mwFs_PoolWorkSize(int64_t element_size, int64_t count);
