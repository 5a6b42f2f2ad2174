#include "common/source/system/save/saveloadbasepc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/system/save/savescramble.h"
#include "common/source/system/save/savestorage.h"
#include "common/source/system/thread/thread.h"
#include "engine/image/imageutil.h"
#include "engine/image/pngdecoder.h"
#include "engine/platform/asyncwork.h"
#include "engine/renderer/renderer.h"
#include "native/client/clientstorage.h"
#include "native/client/platformclient.h"
#include "native/log.h"

namespace SaveLoad {
namespace {

constexpr const char kOpenFailed[] = "ファイルオープンに失敗しました。";
constexpr const char kWriteFailed[] = "ファイルの書き込みに失敗しました。";
constexpr const char kLoadFailed[] = "ロードに失敗しました。";

const char* FolderOf(int kind) { return kind == kKindSystemData ? "System/" : "SaveData/"; }

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

SaveContent* ContentOrReport(const char* where) {
  SaveContent* content = GetSaveContent();
  if (!content) native::Log("## SaveLoad::%s - no save content is installed\n", where);
  return content;
}

}  // namespace

// ---- SaveLoadBasePC ----------------------------------------------------

SaveLoadBasePC::SaveLoadBasePC(int kind)
    : localFolder_(Storage::LocalSaveRoot()), kindFolder_(FolderOf(kind)), kind_(kind) {
  const int32_t type = kind == kKindSystemData ? kSaveTypeSystem : kind;
  mainStream_.Create(type);
  secondStream_.Create(type);
  remoteStorage_ = native::client::RemoteStorage();
}

SaveLoadBasePC::~SaveLoadBasePC() = default;

void SaveLoadBasePC::Start() {
  if (!remoteStorage_) {
    native::Log("m_pSteamRemoteStorage == nullptr \n");
    SetError(kErrorCloud, "Steamクラウドを利用できません。");
    return;
  }
  if (!(remoteStorage_->IsCloudEnabledForApp() && remoteStorage_->IsCloudEnabledForAccount()))
    native::Log("Steam Cloud disable.\n");
}

void SaveLoadBasePC::SetError(int code, const char* text) {
  errorCode_.store(code, std::memory_order_release);
  native::Log("[SaveLoad] %s error = 0x%x \n", text, static_cast<unsigned>(code));
}

void SaveLoadBasePC::ScrambleData(uint8_t* buffer, size_t length) {
  SaveLoad::ScrambleData(buffer, length);
}

std::string SaveLoadBasePC::FileName(const char* format, int slot) const {
  char name[64];
  std::snprintf(name, sizeof(name), format, slot);
  return kindFolder_ + name;
}

SaveLoadBasePC::Stored SaveLoadBasePC::StoreFile(const std::string& name, const void* data,
                                                 size_t size) {
  if (remoteStorage_ && remoteStorage_->FileWrite(name.c_str(), data, static_cast<int32_t>(size)))
    return Stored::kCloud;
  if (!Storage::MakeFolders(localFolder_ + kindFolder_)) {
    SetError(kErrorFile, kOpenFailed);
    return Stored::kFailed;
  }
  const std::string path = LocalPath(name);
  native::Log("%s にセーブを行います。\n", path.c_str());
  switch (Storage::WriteWholeFile(path, data, size)) {
    case Storage::WriteResult::kOk:
      // Reads take the cloud copy first: an older one left there would
      // hide this file.
      if (remoteStorage_) remoteStorage_->FileDelete(name.c_str());
      return Stored::kLocal;
    case Storage::WriteResult::kOpenFailed:
      SetError(kErrorFile, kOpenFailed);
      return Stored::kFailed;
    case Storage::WriteResult::kWriteFailed:
      SetError(kErrorFile, kWriteFailed);
      return Stored::kFailed;
  }
  return Stored::kFailed;
}

size_t SaveLoadBasePC::ReadCloud(const std::string& name, void* buffer, size_t capacity,
                                 int32_t* fileSize) {
  if (fileSize) *fileSize = 0;
  if (!remoteStorage_) return 0;
  const int32_t n = remoteStorage_->FileRead(name.c_str(), buffer, static_cast<int32_t>(capacity));
  if (n <= 0) return 0;
  if (fileSize) *fileSize = remoteStorage_->GetFileSize(name.c_str());
  return static_cast<size_t>(n);
}

void SaveLoadBasePC::RunPlatformCallbacks() { native::client::RunCallbacks(); }

// ---- DataSave ------------------------------------------------------------

DataSave::DataSave(int kind, int slot) : SaveLoadBasePC(kind), slot_(slot) {
  // A map save's icon is the screen captured before the save was made;
  // without a capture the save has no icon and waits for none.
  if (kind_ == kKindMapData) icon_ = SaveIcon::Find();
  SaveContent* content = GetSaveContent();
  if (content == nullptr) return;
  if (kind_ == kKindMainData) reports_ = content->PrepareReportsBeforeMainSave();
  // The image and its information record are taken from the game state
  // here, on the thread that makes the job (the game's), so the worker,
  // which only writes them, never reads state the game goes on changing.
  if (kind_ == kKindSystemData) {
    content->SaveSystemData(mainStream_);
  } else {
    content->SaveMainData(mainStream_);
    content->FillSaveInfo(record_.data(), 0);
  }
  built_ = !mainStream_.HasOverflowed();
  if (!built_) {
    native::Log("## SaveLoad::DataSave - the save data does not fit in %d bytes\n",
                mainStream_.GetCapacity());
  }
}

void DataSave::SetError(int code, const char* text) {
  SaveLoadBasePC::SetError(code, text);
  SetState(100);
}

void DataSave::Update(const TaskUpdateParam& /*param*/) {
  switch (GetState()) {
    case 0: {
      SaveContent* content = ContentOrReport("DataSave::Update");
      if (!content || !built_) {
        SetError(kErrorFile, "セーブデータを作成できません。");
        return;
      }
      if (kind_ != kKindSystemData) {
        // The telemetry store beside the save is the back end's own.
        if (reports_) reports_();
        content->SaveOfflineData(secondStream_);
      }
      if (secondStream_.HasOverflowed()) {
        native::Log("## SaveLoad::DataSave::Update - the save data does not fit in %d bytes\n",
                    mainStream_.GetCapacity());
        SetError(kErrorFile, "セーブデータを作成できません。");
        return;
      }
      ScrambleData(mainStream_.GetBuffer(), static_cast<size_t>(mainStream_.GetCapacity()));
      const Stored stored = StoreFile(FileName("savedata%d.dat", slot_), mainStream_.GetBuffer(),
                                      static_cast<size_t>(mainStream_.GetCapacity()));
      if (stored == Stored::kFailed) return;
      if (stored == Stored::kLocal && kind_ == kKindSystemData) {
        SetSucceeded();
        SetState(8);
        return;
      }
      SetState(2);
      return;
    }
    case 2: {
      if (kind_ == kKindMapData) {
        if (icon_) icon_->Encode(std::chrono::milliseconds(kIconCaptureWaitMs));
      } else {
        icon_ = SaveIcon::Find();  // an icon already encoded goes with it
      }
      const uint32_t iconSize = icon_ ? icon_->GetPngSize() : 0;
      uint8_t record[kSaveInfoSize] = {};
      std::copy(record_.begin(), record_.end(), record);
      // The icon size and the closing word belong to the back end.
      for (int i = 0; i < 4; ++i) {
        record[24 + i] = static_cast<uint8_t>(iconSize >> (8 * i));
        record[28 + i] = 0;
      }
      if (StoreFile(FileName("header%d.dat", slot_), record, sizeof(record)) == Stored::kFailed)
        return;
      SetState(4);
      return;
    }
    case 4: {
      if (icon_) {
        const std::vector<uint8_t> png = icon_->GetPng();
        if (!png.empty() &&
            StoreFile(FileName("icon%d.png", slot_), png.data(), png.size()) == Stored::kFailed)
          return;
      }
      SetState(6);
      return;
    }
    case 6: {
      const Stored stored = StoreFile(kindFolder_ + "kpi.dat", secondStream_.GetBuffer(),
                                      static_cast<size_t>(secondStream_.GetCapacity()));
      if (stored == Stored::kCloud) {
        SetSucceeded();
        SetState(8);
      } else if (stored == Stored::kLocal) {
        SetError(kErrorCloud, "クラウドセーブに失敗しました。");
      }
      return;
    }
    case 8:
      return;
    default:  // 100, and anything unexpected
      SetState(8);
      return;
  }
}

// ---- DataLoad ------------------------------------------------------------

DataLoad::DataLoad(int kind, int slot) : SaveLoadBasePC(kind), slot_(slot) {}

void DataLoad::SetError(int code, const char* text) {
  SaveLoadBasePC::SetError(code, text);
  SetState(100);
}

int DataLoad::Validate() {
  const size_t capacity = static_cast<size_t>(mainStream_.GetCapacity());
  ScrambleData(mainStream_.GetBuffer(), capacity);
  const SystemDataHeader header = SystemDataHeader::FromBytes(mainStream_.GetBuffer());
  SaveContent* content = ContentOrReport("DataLoad::Validate");
  if (!content) return kErrorFile;

  if (kind_ == kKindSystemData) {
    if (!header.IsValid()) {
      native::Log("## error: this ver. = %d, latest ver. = %d\n", header.majorVersion,
                  SystemDataHeader::kMajorVersion);
      SetError(kErrorFile, "システムデータのバージョンが最新ではありません。");
      return kErrorFile;
    }
    mainStream_.Rewind();
    mainStream_.SetReading(true);
    const int32_t type = content->LoadSystemData(mainStream_);
    if (type != kSaveTypeSystem) {
      native::Log("## error: this data type = %d, original data type = %d\n", type,
                  kSaveTypeSystem);
      SetError(kErrorFile, "ヘッダ情報が一致しません。");
      return kErrorFile;
    }
    return 0;
  }

  // A file that is not main data at all is refused before its revision
  // field means anything; main data of a newer patch is refused as such
  // even when its format is also newer.
  const SaveContent::MainDataCheck check =
      content->CheckMainData(mainStream_.GetBuffer(), capacity);
  if (check == SaveContent::MainDataCheck::kForeign) return kErrorFile;
  if (!header.IsNotNewer()) {
    SystemDataHeader current;
    current.Initialize();
    native::Log("## error: this ver. = %d, app ver. = %d\n", header.patchRevision,
                current.patchRevision);
    SetError(kErrorNewerPatch, "ロードに失敗しました。最新のパッチを適用して下さい。");
    return kErrorNewerPatch;
  }
  if (check != SaveContent::MainDataCheck::kAccepted) return kErrorFile;
  // The game owns the image from here; the job no longer frees it.
  content->AcceptMainData(mainStream_.Release(), capacity);
  return 0;
}

int DataLoad::AcceptImage(uint64_t fileSize) {
  const int32_t capacity = mainStream_.GetCapacity();
  // A shorter or longer file is not an image of this kind: a truncated
  // file would be unscrambled into garbage past its end.
  if (fileSize != static_cast<uint64_t>(capacity)) {
    native::Log("## error: 読み込み先のファイルとセーブデータサイズが異なります。(%d != %d)\n",
                static_cast<int>(fileSize), capacity);
    SetError(kErrorFile, kind_ == kKindSystemData ? "システムデータが壊れています。" : kLoadFailed);
    return kErrorFile;
  }
  return Validate();
}

void DataLoad::Update(const TaskUpdateParam& /*param*/) {
  switch (GetState()) {
    case 0: {
      mainStream_.SetReading(true);
      secondStream_.SetReading(true);
      const std::string name = FileName("savedata%d.dat", slot_);
      const size_t capacity = static_cast<size_t>(mainStream_.GetCapacity());
      int32_t cloudSize = 0;
      if (ReadCloud(name, mainStream_.GetBuffer(), capacity, &cloudSize) > 0) {
        const int code = AcceptImage(static_cast<uint64_t>(cloudSize));
        if (code == 0) {
          SetSucceeded();
          SetState(2);
        } else {
          SetError(code, kLoadFailed);
        }
        RunPlatformCallbacks();
        return;
      }
      const std::string path = LocalPath(name);
      native::Log("%s をロードします。\n", path.c_str());
      size_t read = 0;
      uint64_t fileSize = 0;
      if (Storage::ReadFile(path, mainStream_.GetBuffer(), capacity, &read, &fileSize) !=
          Storage::ReadResult::kOk) {
        SetError(kErrorFile, kOpenFailed);
        return;
      }
      const int code = AcceptImage(fileSize);
      if (code == 0) {
        SetSucceeded();
        SetState(2);
      } else {
        SetError(kErrorFile, kLoadFailed);
      }
      RunPlatformCallbacks();
      return;
    }
    case 2: {
      // The telemetry store travels with the main saves only: the system
      // data's own "kpi.dat" (written from an empty second stream, all
      // zeros) holds no store, and reading it would empty the one in
      // memory and report a damaged header on every start.
      if (kind_ == kKindSystemData) {
        SetState(3);
        return;
      }
      const std::string name = kindFolder_ + "kpi.dat";
      const size_t capacity = static_cast<size_t>(secondStream_.GetCapacity());
      // The store is read only as far as the file goes: the bytes after it
      // are whatever the buffer held, never records.
      size_t length = ReadCloud(name, secondStream_.GetBuffer(), capacity, nullptr);
      if (length == 0) {
        const std::string path = LocalPath(name);
        if (!Storage::FileExists(path)) {
          // A save made before any telemetry was stored, or whose store was
          // deleted, has none: the campaign loaded all the same, and its
          // store starts empty.
          native::Log(">> SaveLoad::DataLoad - no %s; the stored telemetry starts empty\n",
                      path.c_str());
        } else {
          native::Log("%s をロードします。\n", path.c_str());
          size_t read = 0;
          if (Storage::ReadFile(path, secondStream_.GetBuffer(), capacity, &read) !=
              Storage::ReadResult::kOk)
            SetError(kErrorFile, kOpenFailed);
          length = read;
        }
      }
      if (SaveContent* content = ContentOrReport("DataLoad::Update")) {
        secondStream_.Rewind();
        secondStream_.SetReading(true);
        secondStream_.SetReadableLength(length);
        content->LoadOfflineData(secondStream_);
      }
      SetSucceeded();
      SetState(3);
      return;
    }
    case 3:
      return;
    default:
      SetState(3);
      return;
  }
}

// ---- DataDelete ----------------------------------------------------------

DataDelete::DataDelete(bool all) : SaveLoadBasePC(kKindMainData), slot_(all ? 0 : 1), all_(all) {}

void DataDelete::SetError(int code, const char* text) {
  SaveLoadBasePC::SetError(code, text);
  SetState(100);
}

void DataDelete::RemoveEverywhere(const std::string& name) {
  // A copy left in either store would be read again, so both go.
  if (remoteStorage_) remoteStorage_->FileDelete(name.c_str());
  const std::string path = LocalPath(name);
  if (Storage::FileExists(path)) {
    native::Log("%s を削除します。\n", path.c_str());
    Storage::RemoveFile(path);
  }
}

void DataDelete::Update(const TaskUpdateParam& /*param*/) {
  switch (GetState()) {
    case 0:
      // The slot's record, its save and its icon: a save without its
      // record would be unreachable, yet still on disk.
      for (const char* format : {"header%d.dat", "savedata%d.dat", "icon%d.png"})
        RemoveEverywhere(FileName(format, slot_));
      SetState(1);
      return;
    case 1:
      ++slot_;
      if (slot_ < kSlotCount) {
        SetState(0);
        return;
      }
      // Deleting every slot also forgets the stored telemetry of those
      // saves.
      if (all_) RemoveEverywhere(GetKindFolder() + "kpi.dat");
      SetState(2);
      return;
    case 2:
      return;
    default:
      SetState(2);
      return;
  }
}

// ---- InformationHeaderLoad -------------------------------------------------

InformationHeaderLoad::InformationHeaderLoad()
    : SaveLoadBasePC(kKindMapData), iconBuffer_(kIconBufferSize) {}

void InformationHeaderLoad::SetError(int code, const char* text) {
  SaveLoadBasePC::SetError(code, text);
  if (slot_ >= 0 && slot_ < kSlotCount) {
    std::memset(headers_[slot_], 0, kSaveInfoSize);
    headers_[slot_][kSlotAbsentByte] = 1;
  }
  SetState(3);
}

void InformationHeaderLoad::Update(const TaskUpdateParam& /*param*/) {
  switch (GetState()) {
    case 0: {
      iconPhase_ = false;
      uint8_t* record = headers_[slot_];
      // Only a whole record counts; a cut or longer file leaves the slot
      // empty.
      const bool read = ReadWhole(FileName("header%d.dat", slot_), record, kSaveInfoSize);
      if (!read) std::memset(record, 0, kSaveInfoSize);
      record[kSlotAbsentByte] = read ? 0 : 1;
      SetState(3);
      return;
    }
    case 1: {
      iconPhase_ = true;
      const uint32_t size = ReadU32(headers_[slot_] + 24);
      if (size != 0 && size <= kIconBufferSize &&
          ReadWhole(FileName("icon%d.png", slot_), iconBuffer_.data(), size))
        UploadIcon(size);
      SetState(3);
      return;
    }
    case 3:
      if (!iconPhase_) {
        SetState(1);
        return;
      }
      ++slot_;
      iconPhase_ = false;
      SetState(slot_ < kSlotCount ? 0 : 4);
      return;
    case 4:
      return;
    default:
      SetState(4);
      return;
  }
}

bool InformationHeaderLoad::ReadWhole(const std::string& name, uint8_t* buffer, size_t size) {
  // Cloud first, then the local folder, where saves made without cloud
  // storage (or with its quota full) are.
  if (remoteStorage_ && remoteStorage_->FileExists(name.c_str()))
    return remoteStorage_->GetFileSize(name.c_str()) == static_cast<int32_t>(size) &&
           remoteStorage_->FileRead(name.c_str(), buffer, static_cast<int32_t>(size)) ==
               static_cast<int32_t>(size);
  size_t read = 0;
  uint64_t fileSize = 0;
  return Storage::ReadFile(LocalPath(name), buffer, size, &read, &fileSize) ==
             Storage::ReadResult::kOk &&
         fileSize == size && read == size;
}

void InformationHeaderLoad::UploadIcon(uint32_t size) {
  dav::DecodedImage image;
  dav::PngDecoder decoder(iconBuffer_.data(), size);
  if (!decoder.ReadImage(&image, 0)) {
    native::Log("## SaveLoad::InformationHeaderLoad - the icon of slot %d cannot be decoded\n",
                slot_);
    return;
  }
  // Device textures are made on the main thread: the decoded pixels go
  // there through the job queue.
  auto texture = std::make_shared<dav::Texture>();
  icons_[static_cast<size_t>(slot_)] = texture;
  std::lock_guard<std::mutex> lock(uploadMutex_);
  uploads_.push_back(MainThreadQueue::Post([texture, image = std::move(image)] {
    bool valid = false;
    if (!dav::image::CreateAndInstall("SaveLoad::InformationHeaderLoad", texture.get(),
                                      image.format, image.width, image.height, image.pixels.data(),
                                      0, 0, 2, &valid) ||
        !valid)
      texture->Reset();
  }));
}

bool InformationHeaderLoad::AreIconsUploaded() const {
  if (!IsFinished()) return false;
  std::lock_guard<std::mutex> lock(uploadMutex_);
  for (const std::future<void>& upload : uploads_)
    if (upload.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  return true;
}

const uint8_t* InformationHeaderLoad::GetHeader(int slot) const {
  return slot >= 0 && slot < kSlotCount ? headers_[slot] : nullptr;
}

bool InformationHeaderLoad::IsSlotAbsent(int slot) const {
  return slot < 0 || slot >= kSlotCount || headers_[slot][kSlotAbsentByte] != 0;
}

dav::TexturePtr InformationHeaderLoad::GetIcon(int slot) const {
  if (slot < 0 || slot >= kSlotCount || !AreIconsUploaded()) return nullptr;
  const dav::TexturePtr& icon = icons_[static_cast<size_t>(slot)];
  return icon && icon->Get() ? icon : nullptr;
}

// ---- Worker thread ---------------------------------------------------------

dav::Thread* RunJobThread(SaveLoadBasePC* job, bool lockContext) {
  Platform::ThreadDesc desc;
  desc.name = "SaveLoadJob";
  desc.priorityClass = 2;
  dav::BeginAsyncWork();
  dav::Thread* thread = Platform::Thread::Create(desc, [job, lockContext] {
    {
      std::unique_ptr<dav::Renderer::ContextLock> context;
      if (lockContext) {
        if (dav::Renderer* renderer = dav::Renderer::GetInstance())
          context = renderer->LockContext();
      }
      const TaskUpdateParam param;
      while (job && !job->IsFinished()) job->Update(param);
    }
    dav::EndAsyncWork();
  });
  if (!thread->IsJoinable()) {
    if (job) {
      // Without its worker the job would never end and its owner would
      // wait for ever: it runs here instead (the main context is current).
      native::Log(
          "## SaveLoad::RunJobThread - no worker thread; the job runs on the calling thread\n");
      const TaskUpdateParam param;
      while (!job->IsFinished()) job->Update(param);
    }
    dav::EndAsyncWork();
  }
  return thread;
}

}  // namespace SaveLoad
