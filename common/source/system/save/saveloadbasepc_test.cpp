#include "common/source/system/save/saveloadbasepc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/save/savestorage.h"
#include "common/source/system/thread/thread.h"
#include "engine/image/pngencoder.h"
#include "native/client/clientstorage.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"

namespace SaveLoad {
namespace {

namespace fs = std::filesystem;
namespace client = native::client;

void Spit(const std::string& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A slot's information record and icon, in the cloud or in the local
// folder.
void WriteSlot(const std::string& root, int slot, const std::vector<uint8_t>& png) {
  std::vector<uint8_t> record(kSaveInfoSize, 0);
  record[0] = 0xEA, record[1] = 0x07;  // 2026
  for (int i = 0; i < 4; ++i) record[24 + i] = static_cast<uint8_t>(png.size() >> (8 * i));
  const std::string folder = root + "SaveData/";
  Spit(folder + "header" + std::to_string(slot) + ".dat", record);
  Spit(folder + "icon" + std::to_string(slot) + ".png", png);
}

// The slot information job reads each slot's files from the cloud, else
// from the local folder; its worker decodes the icons and hands their
// uploads to the main thread's job queue, which the owner's frames run.
TEST(InformationHeaderLoadTest, LocalSlotsAreReadAndIconsWaitForTheMainThread) {
  testsupport::TempDataHome home;
  ASSERT_TRUE(client::Init());
  std::vector<uint8_t> png;
  const uint8_t pixels[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  ASSERT_TRUE(dav::PngEncoder().EncodePixels(false, 2, 2, pixels, &png));
  WriteSlot(client::CloudFolder() + "/", 2, png);
  WriteSlot(Storage::LocalSaveRoot(), 5, png);
  std::vector<uint8_t> cut(kSaveInfoSize - 1, 0);
  Spit(Storage::LocalSaveRoot() + "SaveData/header7.dat", cut);  // not a whole record
  ASSERT_EQ(MainThreadQueue::QueuedCount(), 0u);

  InformationHeaderLoad job;
  job.Start();
  dav::Thread* worker = RunJobThread(&job, false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!job.IsFinished() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(job.IsFinished());
  Platform::Thread::Join(worker);
  Platform::Thread::Destroy(worker);

  std::string present;
  for (int slot = 0; slot < kSlotCount; ++slot) present += job.IsSlotAbsent(slot) ? '0' : '1';
  EXPECT_EQ(present, "001001000000");
  EXPECT_EQ(MainThreadQueue::QueuedCount(), 2u) << "one upload per icon";
  EXPECT_FALSE(job.AreIconsUploaded());
  EXPECT_EQ(job.GetIcon(2), nullptr);
  while (MainThreadQueue::RunOne()) {
  }
  EXPECT_TRUE(job.AreIconsUploaded());
  // Without a render device the texture cannot be made: no icon.
  EXPECT_EQ(job.GetIcon(2), nullptr);
  client::Shutdown();
}

// A game whose state is one number: the image and the information record
// carry it; each call notes the thread it ran on.
class NumberContent final : public SaveContent {
 public:
  std::atomic<int32_t> number{0};
  std::thread::id imageThread, recordThread, offlineThread;

  void SaveSystemData(SaveStream& stream) override { (void)stream; }
  int32_t LoadSystemData(SaveStream& stream) override {
    (void)stream;
    return 0;
  }
  int32_t SaveMainData(SaveStream& stream) override {
    imageThread = std::this_thread::get_id();
    int32_t value = number;
    stream.SerializeInt(&value);
    return stream.GetSaveType();
  }
  MainDataCheck CheckMainData(const uint8_t* image, size_t size) override {
    (void)image;
    (void)size;
    return MainDataCheck::kAccepted;
  }
  void AcceptMainData(SaveBuffer image, size_t size) override {
    (void)image;
    (void)size;
  }
  uint32_t FillSaveInfo(uint8_t* record, uint32_t iconSize) override {
    recordThread = std::this_thread::get_id();
    record[8] = static_cast<uint8_t>(number);
    return iconSize;
  }
  void SaveOfflineData(SaveStream& stream) override {
    (void)stream;
    offlineThread = std::this_thread::get_id();
  }
  void LoadOfflineData(SaveStream& stream) override { (void)stream; }
};

// A main save takes its image and its record from the game state when it
// is made, on the game's thread; the worker only writes them (and the
// telemetry store beside them), so what the game changes meanwhile is not
// in the save.
TEST(DataSaveTest, TheImageIsTakenWhenTheSaveIsMadeAndWrittenOnTheWorker) {
  testsupport::TempDataHome home;
  ASSERT_TRUE(client::Init());
  NumberContent content;
  content.number = 7;
  SetSaveContent(&content);
  DataSave job(kKindMainData, 1);
  EXPECT_EQ(content.imageThread, std::this_thread::get_id());
  EXPECT_EQ(content.recordThread, std::this_thread::get_id());
  content.number = 9;  // the game goes on
  job.Start();
  dav::Thread* worker = RunJobThread(&job, false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!job.IsFinished() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(job.IsFinished());
  Platform::Thread::Join(worker);
  Platform::Thread::Destroy(worker);
  SetSaveContent(nullptr);
  EXPECT_TRUE(job.IsSucceeded());
  EXPECT_NE(content.offlineThread, std::thread::id{});
  EXPECT_NE(content.offlineThread, std::this_thread::get_id());
  client::RemoteStorageInterface* cloud = client::RemoteStorage();
  ASSERT_NE(cloud, nullptr);
  uint8_t record[kSaveInfoSize] = {};
  ASSERT_EQ(cloud->FileRead("SaveData/header1.dat", record, sizeof(record)),
            static_cast<int32_t>(sizeof(record)));
  EXPECT_EQ(record[8], 7);
  client::Shutdown();
}

}  // namespace
}  // namespace SaveLoad
