#pragma once
// MW File System library: configuration, initialisation and finalisation,
// library-wide settings and the file-system server function.
//
// The library is brought up from a configuration record into ONE work buffer
// whose size mwFs_CalculateWorkSizeForLibrary computes; every module keeps its
// fixed pools there, so after initialisation the file system allocates
// nothing. Initialisation also starts the device threads "MW FS File Access 0",
// "MW FS Memory File System" and "MW FS Data Decompression 0" (thread models 0
// and 3) and registers the file-system server function with the server
// manager; finalisation destroys every live handle and joins every thread.
#include "middleware/mware/base/mw_allocator.h"
#include "middleware/mware/base/mw_types.h"

// Library version; a configuration must carry exactly this value.
inline constexpr uint32_t MWFS_VERSION = 0x02780500;
// Version banner recorded at initialisation.
extern const char* const MWFS_VERSION_BANNER;

// Thread models of MwFsConfig::thread_model.
enum : int32_t {
  MWFS_THREAD_MODEL_MULTI = 0,        // device threads; server thread at the server frequency
  MWFS_THREAD_MODEL_USER_SINGLE = 1,  // no device threads; devices stepped by the server function
  MWFS_THREAD_MODEL_SINGLE = 2,       // the same
  MWFS_THREAD_MODEL_MULTI_EVENT = 3,  // device threads; server thread woken by mwFs_ExecuteServer
};

// Retry modes of mwFs_SetOpenRetryMode / mwFs_SetReadRetryMode.
enum : int32_t {
  MWFS_RETRY_NONE = 0,
  MWFS_RETRY_INFINITE = -1,
};

// The configuration record: eleven 32-bit words, all signed but the version.
struct MwFsConfig {
  int32_t thread_model;
  int32_t num_binders;
  int32_t num_loaders;
  int32_t num_group_loaders;
  int32_t num_stdio_handles;
  int32_t num_installers;
  int32_t max_binds;
  int32_t max_files;
  int32_t max_path;
  uint32_t version;
  int32_t enable_crc_check;  // nonzero: BPK table checksum tests
};

// The configuration used when none is given (thread model 0, 16 binders,
// 16 loaders, 2 group loaders, 16 standard-I/O handles, 0 installers,
// 16 bindings, 16 files, paths of 256 bytes, MWFS_VERSION, no checksum tests).
void mwFs_SetDefaultConfig(MwFsConfig* config);

// Validates the configuration (null: the defaults) and writes the size of the
// work buffer mwFs_InitializeLibrary needs. Null out: E2009070701 (-2).
int32_t mwFs_CalculateWorkSizeForLibrary(const MwFsConfig* config, int32_t* out_size);
// Brings the library up in work (its start is aligned up to 8 inside it).
// With a null work and a size of 0 the library allocates its work with the
// allocator installed by mwFs_SetUserMallocFunction / mwFs_SetUserFreeFunction.
int32_t mwFs_InitializeLibrary(const MwFsConfig* config, void* work, int32_t work_size);
// Tears the library down; refused (-1) while another library holds a reference.
int32_t mwFs_FinalizeLibrary();
int32_t mwFs_IsInitialized();
// Runs the middleware server once (all registered server functions); 0.
int32_t mwFs_ExecuteServer();
uint32_t mwFs_GetVersionNumber();

// References held by other middleware libraries that use the file system.
void mwFs_AddLibraryReference();
int32_t mwFs_ReleaseLibraryReference();  // the new count

// The file system's allocator (used only for a work buffer the library
// allocates itself, and by modules that are given no work). Null removes.
// Finalisation clears both functions.
int32_t mwFs_SetUserMallocFunction(MwAllocFunc function, void* user);
int32_t mwFs_SetUserFreeFunction(MwFreeFunc function, void* user);

// 0 (no retry) or -1 (retry without limit); other values: -2.
int32_t mwFs_SetOpenRetryMode(int32_t mode);
int32_t mwFs_SetReadRetryMode(int32_t mode);
int32_t mwFs_GetOpenRetryMode();
int32_t mwFs_GetReadRetryMode();

// The read unit given to each loader core created afterwards (0x400000).
void mwFs_SetReadUnitSize(int32_t size);
int32_t mwFs_GetReadUnitSize();

// Device information: one record of eight words per device ID 0..7.
inline constexpr int32_t MWFS_MAX_DEVICES = 8;
struct MwFsDeviceInfo {
  int32_t words[8];
};
// Copies the record of a device (out may be null); an ID above 7: -2.
int32_t mwFs_GetDeviceInfo(int32_t device_id, MwFsDeviceInfo* out);
int32_t mwFs_SetDeviceInfo(int32_t device_id, const MwFsDeviceInfo* info);

// Values the library derived from its configuration (valid while
// initialised; the defaults otherwise).
struct MwFsLibraryParams {
  MwFsConfig config;
  int32_t path_length;            // L = max(max_path, 28): size of every path buffer
  int32_t num_internal_loaders;   // loaders for binders, standard I/O, installers and groups
  int32_t num_group_links;        // 8 per group loader
  int32_t installer_thread_mode;  // 0 for thread models 0 and 3, 1 for 1, 2 for 2
};
// Derives the values from a configuration (no checks, no reports).
void mwFs_DeriveParams(const MwFsConfig& config, MwFsLibraryParams* out);
const MwFsLibraryParams* mwFs_GetLibraryParams();
// Number of times the file-system server function has run since initialisation.
uint32_t mwFs_GetServerTickCount();
