#pragma once
// Wave banks (SWB): the encoded waveforms that cues play, found by content
// id. A bank handle (MwAuraSwbHn) is one of three kinds of bank:
//   - a file bank: a wave bank file read through a binder; its table of
//     contents is loaded step by step (mwAuraSwb_LoadToc), and a content is
//     a byte range of the file;
//   - a BPK-bound file bank: what a file bank becomes when its file is a
//     packed archive ("BPK "); the archive is bound through a binder of the
//     bank's own, and a content is an entry of the archive, found by id;
//   - a memory-image bank: a whole wave bank held in memory; a content is an
//     address and a size inside the image.
// File banks (both forms) are of kind MW_AURA_SWB_KIND_FILE, memory banks
// of kind MW_AURA_SWB_KIND_MEMORY; every lookup refuses the wrong kind with
// an "SWB type mismatch." message.
//
// Untrusted input. A table of contents is used only after it has been
// checked against the bytes read and the size of the bank (see
// mwaura_swbtoc.h): a damaged or hostile bank fails its load with
// "E2011041901:Illegal SWB file." (a damaged archive with
// "E2011042101:Illegal SWB file.(path:%s)"); nothing is allocated for a
// table before its size has been checked. Banks of more than 65,535
// contents are refused: content indices are 16-bit.
//
// Threads. A bank is loaded and released by one thread at a time; once its
// table is complete the lookups only read it (a BPK-bound bank asks its
// binding's status) and may run from any thread, as the low-level players
// and the sound layer do. A release waits for the players through the
// low-level server, so it must not run inside a server pass or a player
// callback.
//
// Failures are reported through the error module and never thrown; the
// call then returns 0, -1 or null as listed.
#include <cstdint>

#include "middleware/mware/aura/lowlevel/mwaura_player.h"

struct MwFsBinderObj;
struct MwAuraSoundSwbOperations;

// Load status (mwAuraSwb_LoadToc).
enum : int32_t {
  MW_AURA_SWB_STATUS_STOP = 0,
  MW_AURA_SWB_STATUS_LOADING = 1,
  MW_AURA_SWB_STATUS_COMPLETE = 2,
  MW_AURA_SWB_STATUS_ERROR = 3,
};

// Bank kinds (mwAuraSwb_GetKind); 2 for no bank.
enum : int32_t {
  MW_AURA_SWB_KIND_FILE = 0,
  MW_AURA_SWB_KIND_MEMORY = 1,
  MW_AURA_SWB_KIND_NONE = 2,
};

// Bytes of the first read of a file bank when the caller gives 0.
inline constexpr int32_t MW_AURA_SWB_DEFAULT_HEADER_READ = 2048;
inline constexpr int32_t MW_AURA_SWB_PATH_MAX = 256;

// ---- Creation ------------------------------------------------------------------

// Work for a file bank whose buffers come from the work (may_grow 0): the
// bank record, the first read of header_read bytes (0: the default) and,
// should the file turn out to be a packed archive, its header and binding
// (bind_work: mwBpkAnalyzer_CalculateBindWorkSize of the archive; 0 when
// the file is a wave bank).
int32_t mwAuraSwb_CalculateWorkSizeForFile(int32_t header_read, int32_t bind_work);
// A file bank for path, read through binder (null: the default file
// system). The record lies in work (null: allocated through the engine's
// user allocator, and the buffers with it). may_grow: the bank allocates its
// buffers and grows them to the table it finds; otherwise the table must
// fit the first read and an archive's binding the rest of the work. The
// file is bound at once into a binder of the bank's own (found through
// `binder`), and the table is read through that binding once it is
// complete; the binding ends when the table has been read (or the load
// fails, or the bank is released). A binding that fails leaves the bank in
// the error status with the file system's error. Null (reported) for a
// path that is null, empty or too long (-2), too small a work (-3) or a
// binding that cannot be made ("E2026121595:Failed to bind the SWB
// file.(path:%s)").
MwAuraSwbHn mwAuraSwb_CreateFileBank(void* work, int32_t work_size, MwFsBinderObj* binder,
                                     const char* path, int32_t may_grow, int32_t header_read);
// A memory-image bank over image[0..size). The record is allocated through
// the engine's user allocator; with owns_image the image (allocated the
// same way) is freed with the bank (a refused image stays the caller's). A damaged table:
// "E2011041901:Illegal SWB file." and null. A table claiming more than 65,535 contents makes a bank
// that reports its count as over the limit and holds nothing.
MwAuraSwbHn mwAuraSwb_CreateMemoryBank(const void* image, int64_t size, int32_t owns_image);
// A packed archive ("BPK ") held in memory as a memory bank: its entries,
// found by id, are addresses inside the image. The archive is bound (as a
// memory file of the file system, which must be initialised) before the
// call returns. A header that is no archive, an archive without contents or
// with more than 65,535, or one that cannot be bound: "E2011041901:Illegal
// SWB file." and null (the image stays the caller's). Compressed entries
// (MWLZPACK) are decoded when the bank is made, into memory the bank owns;
// an entry whose data is not what its record claims (no MWLZPACK data, a
// decoded size other than its extracted size, a damaged stream) reports
// "E2026121597:Compressed content of a packed archive can not be decoded.
// (id:%d)" and refuses the archive the same way.
MwAuraSwbHn mwAuraSwb_CreateBpkImageBank(const void* image, int64_t size, int32_t owns_image);

// ---- Banks -----------------------------------------------------------------------

// One step of the table-of-contents load: MW_AURA_SWB_STATUS_*.
int32_t mwAuraSwb_LoadToc(MwAuraSwbHn bank);
int32_t mwAuraSwb_GetKind(MwAuraSwbHn bank);
// Runs a load step and needs it complete ("E2011041814:Load Toc before
// calling function." and 0 otherwise).
int32_t mwAuraSwb_GetNumContents(MwAuraSwbHn bank);
// The same for the contents' alignment ("E2017080314:...").
int32_t mwAuraSwb_GetAlignment(MwAuraSwbHn bank);
// A file bank's content: offset in the bank's file and size; 1 found, else
// 0 with offset -1, size 0. Null bank "E2011041807" (-2); a memory bank
// "E2011041808:SWB type mismatch."; an unknown id "E2011041810:Specified ID
// is out of range." (a BPK-bound bank: "E2010012701:..."). A BPK-bound
// bank's contents are streamed from the archive's file as they lie there, so
// a compressed entry is refused: "E2026121596:Compressed content of a packed
// archive can not be streamed. (id:%d)".
int32_t mwAuraSwb_GetWaveFileInfo(MwAuraSwbHn bank, int32_t id, int64_t* offset, int64_t* size);
// A memory bank's content: its address in the image and size; 1 found, else
// 0 with null and 0. Null bank "E2026121580" (-2); a file bank
// "E2026121581:SWB type mismatch."; an unknown id "E2026121582:Specified ID
// is out of range.".
int32_t mwAuraSwb_GetWaveData(MwAuraSwbHn bank, int32_t id, const void** data, int64_t* size);
// The id of content index of a file bank. Null "E2015051501" (-2) and 0;
// a memory bank "E2015051502:SWB type mismatch." and 0; an index beyond the
// table "E2015051503:Specified index is out of range." and -1.
int32_t mwAuraSwb_GetIdByIndex(MwAuraSwbHn bank, int32_t index);
// The id of entry index of the packed archive of a memory bank made by
// mwAuraSwb_CreateBpkImageBank. Null "E2015051509" (-2) and 0; a file bank
// "E2015051510:SWB type mismatch." and 0; a memory bank without an archive
// "E2015051902:Specified SWB handle is illegal.", an index the archive does
// not have "E2015051511:Specified index is out of range.", an archive
// without id table "E2015051512:Specified bpk has not ID table.": -1.
int32_t mwAuraSwb_GetIdByIndexInBpk(MwAuraSwbHn bank, int32_t index);
// The binder a BPK-bound bank's contents are read through (and its bind
// id); null for other banks.
MwFsBinderObj* mwAuraSwb_GetBinder(MwAuraSwbHn bank, uint32_t* bind_id);
// A file bank's path and the binder it is read through (both forms of file
// bank: an archive's entries are byte ranges of the archive's file); null
// for other banks.
const char* mwAuraSwb_GetFile(MwAuraSwbHn bank, MwFsBinderObj** binder);
// 1 when a file bank's contents are played by id through its binder (a
// BPK-bound bank), 0 when they are byte ranges of its file; -1 otherwise.
int32_t mwAuraSwb_IsPlayedById(MwAuraSwbHn bank);
// The last file-system error of a file bank. Null "E2013040804" (-2), a
// memory bank "E2013040805:SWB type mismatch.": -1.
int32_t mwAuraSwb_GetIoError(MwAuraSwbHn bank);
// True when no low-level player is preparing or playing from the bank
// (walked under the library lock). Null: "E2010092401" (-2) and true.
int32_t mwAuraSwb_IsReadyToRelease(MwAuraSwbHn bank);
// Waits until no low-level player uses the bank, running the low-level
// server once and sleeping 10 ms between polls; every 3000th poll (about
// 30 s) each player still using it is reported ("E2011080599: Can not stop
// voice. ...") and asked to stop. Then releases the bank (buffers, loaders,
// bindings, and the record when it was allocated). Null: "E2011051801"
// (-2) and -2.
int32_t mwAuraSwb_Release(MwAuraSwbHn bank);

// The sound layer's view of the banks (mwAuraSound_SetSwbOperations):
// whether a bank is a memory image (1), a file bank (0) or no bank (-1),
// and a memory bank's content bytes (null when it has none or they exceed
// 2 GiB). Installed with the standard AuraEx modules.
const MwAuraSoundSwbOperations* mwAuraSwb_GetSoundOperations();
