#pragma once
// SCF registration. The SCF is the sound data's project-wide configuration:
// categories and category groups, voice limit groups, AISAC control names,
// DSP bus settings, game variables and the limits the data needs. It is
// located (in memory, or read from a file through the file system), its
// requirements raise the AuraEx configuration, an SCF area is made for the
// image's counts, and registration hands the voice limit groups to the sound
// layer and builds the category records.
//
// Image format: an "@UTF" table (mw_utf.h) of one row named "Scf" with the
// per-row columns
//   FileIdentifier (string "SCF High/  Ver.1.20.01"), Version, Target,
//   ToolVersion, Flags (the four 32-bit header words), CategoriesPerPlayback,
//   and the data columns CategoryTable (Name string, GroupIndex sint16 (-1:
//   none), Volume float), CategoryGroupTable (Name), AisacControlNameTable
//   (Name, Id), VoiceLimitGroupList (big-endian 32-bit count, then one
//   32-bit limit per group), LimitsTable (MaxVirtualVoices, MaxParameterBlocks,
//   MaxSequences, MaxTracks, MaxTrackItems, MaxPitch float, MaxFaders,
//   DefaultDspBusSetting string), DspBusSettingTable (Name, NumBuses),
//   GameVariableTable (Name), DspBusNameTable (Name),
// each nested block itself an "@UTF" table. A missing table counts as empty
// (a missing voice-limit-group list makes registration fail). The further
// tables the engine looks things up in (category actions, cue limits,
// selectors, game variable values, DSP effects) and the format versions that
// provide each table are described with the table reader,
// sound/mwauraex_tblscf.h, which registration attaches the image to.
//
// Threads: registration and unregistration take the AuraEx lock around the
// changes to the sound and category layers; file reads poll on the calling
// thread.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex.h"

struct MwFsBinderObj;
using MwFsBinderHn = MwFsBinderObj*;

inline constexpr uint32_t MW_AURAEX_SCF_OLDEST_REFUSED_VERSION = 0x00045FFF;
// Images older than this carry no row counts of their bus and variable tables.
inline constexpr uint32_t MW_AURAEX_SCF_COUNTED_VERSION = 0x01090001;
inline constexpr const char* MW_AURAEX_SCF_IDENTIFIER = "SCF High/  Ver.1.20.01";

// Where an SCF comes from (MwAuraExConfig::scf_info).
struct MwAuraExScfInfo {
  int32_t kind;      // 3: in memory; 2: binder and content id; other: binder and path
  uintptr_t value1;  // address (kind 3) or binder
  uintptr_t value2;  // size (kind 3), content id (kind 2) or path (const char*)
};

// The counts of an image, read before it is registered.
struct MwAuraExScfInformation {
  uint32_t header[4];  // Version, Target, ToolVersion, Flags
  int32_t aisac_rows;
  int32_t categories;
  int32_t categories_per_playback;
  int32_t category_groups;
  int32_t dsp_bus_settings;
  int32_t game_variable_rows;
  int32_t dsp_bus_names;
  int32_t largest_bus_count;  // 8 for older images, 1 when the table is empty
  int32_t game_variables;     // rows less an empty first name; 8 for older images
  int32_t voice_limit_groups;
};

// The first row of the limits table.
struct MwAuraExScfLimits {
  int32_t virtual_voices;
  int32_t parameter_blocks;
  int32_t sequences;
  int32_t tracks;
  int32_t track_items;
  float max_pitch;
  int32_t faders;
  char default_dsp_bus_setting[64];  // empty when none
};

struct MwAuraExScfRequirements {
  int32_t valid;
  MwAuraExScfInformation information;
  MwAuraExScfLimits limits;
};

// The counts and limits of an image: 1, or 0 when it is no readable SCF.
int32_t mwAuraExScf_ReadInformation(const void* image, int64_t size, MwAuraExScfInformation* out);
// ReadRequirements without an output reports "E2016041903" (-2).
int32_t mwAuraExScf_ReadRequirements(const void* image, int64_t size, MwAuraExScfRequirements* out);
// Raises the limits of a configuration to what the requirements need.
void mwAuraExScf_RaiseConfig(const MwAuraExScfRequirements* requirements, MwAuraExConfig* config);

// Bytes of SCF area for C categories, P per playback and G groups.
int64_t mwAuraExScf_CalculateAreaSize(int32_t categories, int32_t per_playback, int32_t groups);
// The area an image needs, or -1 ("E2018011005:Failed to get scf info.").
int64_t mwAuraExScf_GetScfInfoWorkSize(const void* image, int64_t size);
// Buffer and area for an SCF file: the file size rounded up to 2048, plus
// 2048 for alignment, plus the area. -1 with "E2010052671:Can not open SCF
// file. (path = %s)" when the file cannot be sized; 0 when it cannot be read
// for its counts.
int64_t mwAuraExScf_CalculateWorkSizeForFile(MwFsBinderHn binder, const char* path);

// The area for the requirements (null work and size 0: allocated through the
// user allocator). 1, or 0 with "E2017111751:SCF has already been
// initialized." or "E2010021579:Failed to allocate memory.".
int32_t mwAuraExScf_InitializeArea(const MwAuraExScfRequirements* requirements, void* work,
                                   int64_t size);
// 0 with "E2017111752:SCF has not been initialized." when there is none.
int32_t mwAuraExScf_FinalizeArea();

// The located image: existing data, a memory image (kind 3), or a file read
// through the file system. 1 with the address and size, else 0.
int32_t mwAuraExScf_Locate(const MwAuraExScfInfo* info, const void** address, int64_t* size);
// Reads an SCF file into a buffer of the user allocator; 1 or 0.
int32_t mwAuraExScf_LoadFile(MwFsBinderHn binder, const char* path);
// Reads a whole file into buffer: the bytes read, or -1.
int64_t mwAuraExScf_ReadFileSync(MwFsBinderHn binder, const char* path, void* buffer, int64_t size);

// Registers an image (it must stay valid while registered): 1 or 0.
int32_t mwAuraExScf_Register(const void* address, int64_t size);
int32_t mwAuraExScf_RegisterLoaded();
void mwAuraExScf_Unregister();
int32_t mwAuraExScf_IsRegistered();
// 0 none, 1 registered, 2 loading.
int32_t mwAuraExScf_GetState();
// The registered image (null and 0 when none), for the SCF table readers.
const void* mwAuraExScf_GetImage(int64_t* size);

struct MwAuraExScfCategoryInfo {
  int32_t index;  // -1 when not found
  int32_t group;  // -1 when the category has no group
  float volume;
  const char* name;
};
// 1 and the category when an SCF is registered and names it; else 0 with
// the output cleared (group -1).
int32_t mwAuraExScf_GetCategoryInfoByName(const char* name, MwAuraExScfCategoryInfo* out);

// AuraEx start-up and shut-down: the SCF of scf_info is located and its
// requirements read while the configuration is normalised; after the core
// is up the area is made and the SCF registered; at finalisation it is
// unregistered. Each returns 1 on success.
int32_t mwAuraExScf_PrepareForConfig(const MwAuraExScfInfo* info, MwAuraExConfig* config);
int32_t mwAuraExScf_StartUp();
void mwAuraExScf_ShutDown();
