#pragma once
// The save storage back end: jobs that move one save image between memory
// and storage. Storage is the platform's cloud storage first and a local
// folder ("$XDG_DATA_HOME/TAVIS/", savestorage.h) when a cloud operation
// fails. Save images are scrambled (savescramble.h); main saves on the
// tactical map carry a PNG icon of the screen (saveicon.h).
//
// A job is made and started (Start: the cloud check) on the main thread,
// then stepped (Update) on one worker thread until its state is final
// (RunJobThread does this), while the main thread polls IsFinished. The
// error code, the success flag and the job's results may be read once
// IsFinished is true.
//
// Files, relative to the storage root (the kind's folder first):
//   savedata%d.dat  the whole save image (the kind's capacity), scrambled
//   header%d.dat    the 32-byte save information record, plain
//   icon%d.png      the save icon, only when there is one
//   kpi.dat         the offline telemetry store (the kind's capacity), plain
//
// Error codes are ids of "messagestring" texts an owner may show.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/source/system/save/savecontent.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/task/basetaskhandler.h"
#include "engine/renderer/devicetexture.h"

namespace native::client {
class RemoteStorageInterface;
}

namespace dav {
class Thread;
}

namespace SaveLoad {

class SaveIcon;

// Cloud storage unavailable, or a save had to fall back to the local folder.
inline constexpr int kErrorCloud = 200930;
// A file could not be opened, read or written, or its data is damaged.
inline constexpr int kErrorFile = 200940;
// Main data written by a newer patch revision.
inline constexpr int kErrorNewerPatch = 200021;

// Job kinds.
inline constexpr int kKindSystemData = 1;  // folder "System/", slot 0
inline constexpr int kKindMainData = 2;    // folder "SaveData/"
inline constexpr int kKindMapData = 3;     // folder "SaveData/", with the save icon

inline constexpr int kSlotCount = 12;
inline constexpr size_t kIconBufferSize = 388800;
// Byte of a save information record that marks the slot empty when read back.
inline constexpr size_t kSlotAbsentByte = 29;
// How long a map save waits for a screen capture that was asked for but
// not made before it goes on without an icon.
inline constexpr int kIconCaptureWaitMs = 10000;

class SaveLoadBasePC : public BaseTaskHandler {
 public:
  explicit SaveLoadBasePC(int kind);
  ~SaveLoadBasePC() override;

  // Main thread, once, right after construction: the cloud check.
  void Start() override;
  // One step of the job (the worker thread).
  void Update(const TaskUpdateParam& param) override = 0;
  void Draw() override {}
  void End() override {}

  // Records the error and prints "[SaveLoad] <text> error = 0x<code>".
  // Jobs also move to their closing state.
  virtual void SetError(int code, const char* text);

  virtual int GetFinalState() const = 0;
  int GetState() const { return state_.load(std::memory_order_acquire); }
  bool IsFinished() const { return GetState() == GetFinalState(); }
  int GetErrorCode() const { return errorCode_.load(std::memory_order_acquire); }
  bool IsSucceeded() const { return success_.load(std::memory_order_acquire); }
  int GetKind() const { return kind_; }
  // The local storage root, ".../TAVIS/", fixed at construction.
  const std::string& GetLocalFolder() const { return localFolder_; }
  // "System/" or "SaveData/".
  const std::string& GetKindFolder() const { return kindFolder_; }

  // XORs the buffer with the save scrambling stream (savescramble.h); the
  // same call restores it.
  static void ScrambleData(uint8_t* buffer, size_t length);

 protected:
  void SetState(int state) { state_.store(state, std::memory_order_release); }
  void SetSucceeded() { success_.store(true, std::memory_order_release); }
  // The kind's folder followed by the file name made from `format` and the slot.
  std::string FileName(const char* format, int slot) const;
  std::string LocalPath(const std::string& name) const { return localFolder_ + name; }

  enum class Stored { kCloud, kLocal, kFailed };
  // Stores a whole file: in cloud storage, else in the local folder (made
  // when missing). A local failure has been reported through SetError.
  Stored StoreFile(const std::string& name, const void* data, size_t size);
  // Reads up to `capacity` bytes of a cloud file; 0 when there is none.
  size_t ReadCloud(const std::string& name, void* buffer, size_t capacity, int32_t* fileSize);
  // Lets the platform run its callbacks (nothing off its callback thread).
  static void RunPlatformCallbacks();

  std::string localFolder_;
  std::string kindFolder_;
  std::atomic<int> errorCode_{0};
  SaveStream mainStream_;
  SaveStream secondStream_;
  int kind_ = 0;
  native::client::RemoteStorageInterface* remoteStorage_ = nullptr;

 private:
  std::atomic<int> state_{0};
  std::atomic<bool> success_{false};
};

// Writes one save: the image, the information record, the icon when one
// is held, and the offline telemetry store. Final state 8.
class DataSave final : public SaveLoadBasePC {
 public:
  DataSave(int kind, int slot);
  void Update(const TaskUpdateParam& param) override;
  void SetError(int code, const char* text) override;
  int GetFinalState() const override { return 8; }
  int GetSlot() const { return slot_; }

 private:
  int slot_;
  // The telemetry reports of a main save, prepared on the thread that
  // created the job.
  std::function<void()> reports_;
  // The icon written with the save (map saves: the capture made before
  // the job; others: an icon already encoded, when one is held).
  std::shared_ptr<SaveIcon> icon_;
  // The image in the main stream and the information record (its icon
  // size left to the worker), built when the job is made; false when
  // there was no content or the image did not fit.
  bool built_ = false;
  std::array<uint8_t, kSaveInfoSize> record_{};
};

// Reads one save: the image (checked, then handed to the game) and the
// offline telemetry store. Final state 3.
class DataLoad final : public SaveLoadBasePC {
 public:
  DataLoad(int kind, int slot);
  void Update(const TaskUpdateParam& param) override;
  void SetError(int code, const char* text) override;
  int GetFinalState() const override { return 3; }
  int GetSlot() const { return slot_; }

 private:
  // Unscrambles and checks the image just read; 0 or an error code.
  int Validate();
  // The image was read (`bytes` of a file of `fileSize` bytes): checks its
  // size, then validates it. 0 or an error code (already reported).
  int AcceptImage(uint64_t fileSize);

  int slot_;
};

// Deletes the main saves of slots 1 to 11, or 0 to 11 with `all`: each
// slot's information record, save file and icon, from the cloud and the
// local folder; with `all` also the stored telemetry ("kpi.dat"). A file
// that is not there counts as deleted. Final state 2.
class DataDelete final : public SaveLoadBasePC {
 public:
  explicit DataDelete(bool all);
  void Update(const TaskUpdateParam& param) override;
  void SetError(int code, const char* text) override;
  int GetFinalState() const override { return 2; }

 private:
  void RemoveEverywhere(const std::string& name);

  int slot_;
  bool all_;
};

// Reads the information records and icons of slots 0 to 11, each from
// cloud storage, else from the local folder. Final state 4. The worker
// decodes the icons; their device textures are made on the main thread
// through its job queue (mainthreadqueue.h), so the icons are there once
// AreIconsUploaded answers true.
class InformationHeaderLoad final : public SaveLoadBasePC {
 public:
  InformationHeaderLoad();
  void Update(const TaskUpdateParam& param) override;
  void SetError(int code, const char* text) override;
  int GetFinalState() const override { return 4; }

  // The slot's 32-byte record (byte 29: 1 when the slot is empty); null
  // for a slot outside 0..11.
  const uint8_t* GetHeader(int slot) const;
  bool IsSlotAbsent(int slot) const;
  // Finished, and the main thread has run every icon upload.
  bool AreIconsUploaded() const;
  // The slot's icon once uploaded; null when it has none, it could not be
  // made, or the uploads have not run yet.
  dav::TexturePtr GetIcon(int slot) const;

 private:
  // Reads the whole file into `buffer`: true when it holds exactly `size`
  // bytes. A file in cloud storage wins over a local one.
  bool ReadWhole(const std::string& name, uint8_t* buffer, size_t size);
  // Decodes the current slot's icon (`size` bytes in the read buffer) and
  // posts its upload.
  void UploadIcon(uint32_t size);

  int slot_ = 0;
  bool iconPhase_ = false;
  uint8_t headers_[kSlotCount][kSaveInfoSize] = {};
  std::array<dav::TexturePtr, kSlotCount> icons_;
  std::vector<uint8_t> iconBuffer_;
  mutable std::mutex uploadMutex_;
  std::vector<std::future<void>> uploads_;
};

// Starts a worker thread that steps the job until its final state. With
// `lockContext` the worker holds the renderer's context lock for the whole
// run (when a renderer exists), as map saves (which read the captured
// screen back) and system-data loads need. The job must stay alive until the thread is joined
// (Platform::Thread::Join, then Destroy).
dav::Thread* RunJobThread(SaveLoadBasePC* job, bool lockContext);

}  // namespace SaveLoad
