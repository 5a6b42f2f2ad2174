#include "common/source/module/flow/savetasks.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/rulesdata.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/telemetry/kpicatalogue.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/input/input.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/system/save/savescramble.h"
#include "common/source/system/save/savestorage.h"
#include "common/source/system/script/bootparam.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/system/telemetry/httprequestdispatcher.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/kpiwebapi.h"
#include "common/source/system/telemetry/offlinedatabank.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/client/clientstorage.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/httpserver.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace SaveLoad {
namespace {

namespace fs = std::filesystem;
namespace client = native::client;

std::string Cloud(const std::string& name) { return client::CloudFolder() + "/" + name; }
std::string Local(const std::string& name) { return Storage::LocalSaveRoot() + name; }

// The whole file, empty when there is none. One block read: the saves
// are megabytes, too many to take a byte at a time.
std::vector<uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

void Spit(const std::string& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using TaskTest::kFrame;

// One frame of the owner screen: the layouts, then the task with these
// newly pressed buttons.
void Frame(SaveLoadSystem& task, uint32_t pressed = 0) {
  LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
  Input::ButtonState buttons{};
  buttons.triggered = pressed;
  Input::MouseState mouse{};
  TaskUpdateParam param;
  param.buttons = &buttons;
  param.mouse = &mouse;
  param.deltaTime = kFrame;
  task.Update(param);
  task.Draw();
}

// Polls the task as its owner screen does, once per frame, until the job
// has ended (`untilJobEnds`) or the task has finished; the player answers
// any error dialog with decide.
void Poll(SaveLoadSystem& task, bool untilJobEnds, uint32_t pressed) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!task.IsFinished() &&
         !(untilJobEnds && task.GetDialog() != nullptr && task.GetDialog()->GetText() != "d00080" &&
           task.GetDialog()->GetText() != "d00130")) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the task never finished";
    Frame(task, pressed);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void RunToEnd(SaveLoadSystem& task) { Poll(task, false, Input::kConfirm); }

// Plain main data as SaveMainData makes it now, with the patch revision
// replaced.
std::vector<uint8_t> MainImage(int32_t revision) {
  SaveStream s;
  s.Create(kSaveTypeTopMenu);
  SaveMainData(s);
  std::vector<uint8_t> image(s.GetBuffer(), s.GetBuffer() + s.GetCapacity());
  for (int i = 0; i < 4; ++i)
    image[20 + i] = static_cast<uint8_t>(static_cast<uint32_t>(revision) >> (8 * i));
  return image;
}

std::vector<uint8_t> SystemImage() {
  SaveStream s;
  s.Create(kSaveTypeSystem);
  SaveSystemData(s);
  return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetCapacity());
}

std::vector<uint8_t> Scrambled(std::vector<uint8_t> image, uint32_t seed = kDefaultScrambleSeed) {
  ScrambleData(image.data(), image.size(), seed);
  return image;
}

// Writes half of the first block it is given, then fails like a full disk.
ssize_t HalfThenNoSpace(int fd, const void* data, size_t size) {
  static std::atomic<bool> wrote{false};
  if (!wrote.exchange(true) && size >= 2) return ::write(fd, data, size / 2);
  wrote = false;
  errno = ENOSPC;
  return -1;
}

class SaveTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client::Init());
    InstallSaveContent();
    GameFlags::Clear(false);
    allocateBriefingBuffers();  // main data carries the campaign block
    resetBriefingBuffers();
    Game::ResetAppFlagsForTest();
    // The tasks' dialogs need the resident message box.
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.ResetTextureCache();
    const std::string zip = LayoutSample::BuildDialogPackage();
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                              CommonLayout::CommonDialog::kPackageName);
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    client::Shutdown();
    SetSaveContent(nullptr);
    unsetenv("TAVIS_CLIENT_CLOUD");
    unsetenv("TAVIS_CLIENT_CLOUD_QUOTA");
    SetScrambleSeed(std::nullopt);
    Storage::SetWriteFunctionForTest(nullptr);
    TakePendingSaveLoadRequest();
    SaveIcon::Release();
    GameFlags::Clear(false);
    Input::SetKeyBinding(Input::kConfirm, Input::GetDefaultKeyBinding(Input::kConfirm));
  }
  void ClearStorage() {
    std::error_code ec;
    fs::remove_all(home.Path() + "/TAVIS", ec);
  }
  testsupport::TempDataHome home;
};

TEST_F(SaveTaskTest, SystemDataIsStoredScrambledInTheCloudAndLoadsBack) {
  ASSERT_TRUE(Input::SetKeyBinding(Input::kConfirm, {0x1E, 0x39}));
  Game::SetSoftResetEnabled(true);
  {
    SystemDataSave save;
    EXPECT_FALSE(Game::IsSoftResetEnabled());
    RunToEnd(save);
    EXPECT_TRUE(save.IsSucceeded());
    EXPECT_EQ(save.GetErrorCode(), 0);
  }
  EXPECT_TRUE(Game::IsSoftResetEnabled());

  std::vector<uint8_t> file = Slurp(Cloud("System/savedata0.dat"));
  ASSERT_EQ(file.size(), 11264000u);
  EXPECT_NE(std::memcmp(file.data(), "2SKORVAGATAD", 12), 0);
  ScrambleData(file.data(), file.size(), kDefaultScrambleSeed);
  EXPECT_EQ(std::memcmp(file.data(), "2SKORVAGATAD\0SYS\x0C\x01", 18), 0);
  EXPECT_EQ(file[24], 1);                                      // save type
  EXPECT_EQ(file[kSystemDataKeyConfigOffset + 14 * 4], 0x1E);  // Confirm primary
  EXPECT_TRUE(
      std::all_of(file.begin() + kSystemDataEnd, file.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(Slurp(Cloud("System/header0.dat")).size(), 32u);
  EXPECT_EQ(Slurp(Cloud("System/kpi.dat")).size(), 11264000u);
  EXPECT_FALSE(fs::exists(Local("System")));

  Input::SetKeyBinding(Input::kConfirm, Input::GetDefaultKeyBinding(Input::kConfirm));
  // The system data's "kpi.dat" holds no telemetry store (zeros): loading
  // the system data leaves the store in memory as it is.
  Kpi::OfflineDataBank& store = Kpi::GetOfflineDataBank();
  store.Clear();
  Kpi::OfflineRecord record;
  record.interfaceId = 14;
  record.payload = {1, 2, 3};
  store.Add(record);
  {
    SystemDataLoad load;
    EXPECT_FALSE(Game::IsSoftResetEnabled());
    RunToEnd(load);
    EXPECT_TRUE(load.IsSucceeded());
    EXPECT_EQ(load.GetErrorCode(), 0);
  }
  EXPECT_EQ(Input::GetKeyBinding(Input::kConfirm), (Input::KeyPair{0x1E, 0x39}));
  EXPECT_EQ(store.Count(), 1u) << "the system data's load emptied the telemetry store";
  store.Clear();
}

// The consent answers travel as the system data's last block; the offline
// telemetry store travels in "kpi.dat" beside every main save.
TEST_F(SaveTaskTest, ConsentAndTheOfflineTelemetryStoreSurviveSaveAndLoad) {
  Agreement::SystemParameter& consent = Agreement::GetSystemParameter();
  consent.Reset();
  consent.SetPrivacyPolicyAgreed(true);
  consent.SetAnalyticsAnswered(true);
  consent.SetAnalyticsConsent(true);
  {
    SystemDataSave save;
    RunToEnd(save);
    ASSERT_TRUE(save.IsSucceeded());
  }
  std::vector<uint8_t> file = Slurp(Cloud("System/savedata0.dat"));
  ASSERT_EQ(file.size(), size_t{kSystemDataCapacity});
  ScrambleData(file.data(), file.size(), kDefaultScrambleSeed);
  std::vector<uint8_t> block(kSystemDataConsentSize, 0);
  block[1] = block[2] = block[3] = 1;
  EXPECT_EQ(
      std::vector<uint8_t>(file.begin() + kSystemDataConsentOffset, file.begin() + kSystemDataEnd),
      block);
  consent.Reset();
  {
    SystemDataLoad load;
    RunToEnd(load);
    ASSERT_TRUE(load.IsSucceeded());
  }
  EXPECT_TRUE(consent.IsPrivacyPolicyAgreed());
  EXPECT_TRUE(consent.IsAnalyticsAnswered());
  EXPECT_TRUE(consent.IsAnalyticsConsent());
  consent.Reset();

  Kpi::OfflineDataBank& store = Kpi::GetOfflineDataBank();
  store.Clear();
  Kpi::OfflineRecord record;
  record.interfaceId = 14;
  record.priority = 100;
  record.time = 1234;
  record.payload = {1, 2, 3};
  store.Add(record);
  {
    MainDataSave save(0);  // not logged in: nothing is uploaded, the store is written
    RunToEnd(save);
    ASSERT_TRUE(save.IsSucceeded());
  }
  const std::vector<uint8_t> kpi = Slurp(Cloud("SaveData/kpi.dat"));
  ASSERT_EQ(kpi.size(), size_t{kMainDataCapacity});
  EXPECT_EQ(std::vector<uint8_t>(kpi.begin(), kpi.begin() + 10),
            (std::vector<uint8_t>{1, 1, 36, 0, 0, 0, 1, 0, 0, 0}));
  store.Clear();
  {
    MainDataLoad load(0);
    RunToEnd(load);
    ASSERT_TRUE(load.IsSucceeded());
  }
  const std::vector<Kpi::OfflineRecord> loaded = store.Records();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].interfaceId, 14);
  EXPECT_EQ(loaded[0].time, 1234);
  EXPECT_EQ(loaded[0].payload, record.payload);
  store.Clear();
  TakePendingSaveLoadRequest();

  // A store file cut short after its first record that announces three:
  // only the record the file holds is read, none from the bytes after it.
  std::vector<uint8_t> cut(kpi.begin(), kpi.begin() + 26 + 36 + 3);
  cut[6] = 3;
  Spit(Cloud("SaveData/kpi.dat"), cut);
  {
    MainDataLoad load(0);
    RunToEnd(load);
    ASSERT_TRUE(load.IsSucceeded());
  }
  ASSERT_EQ(store.Count(), 1u);
  EXPECT_EQ(store.Records()[0].interfaceId, 14);
  store.Clear();
  TakePendingSaveLoadRequest();
}

// A save of the main data without a slot reports the capital, the
// content packs' profile figures and the time-reduction items held before
// it writes anything; a map save does not. With consent but no log-in the
// reports would wait offline, which these never do: each says so.
TEST_F(SaveTaskTest, ATopMenuSaveReportsTheCapitalFirstAndAMapSaveDoesNot) {
  Kpi::Settings settings;
  settings.baseUrl = "https://telemetry.invalid/000000/api/";
  Kpi::SetSettings(settings);
  Kpi::ResetServiceState();
  Agreement::GetSystemParameter().SetAnalyticsConsent(true);
  Kpi::Initialize();
  // Interfaces of the capital, the profile figures and the items held.
  const std::string lines[] = {"KPI_IF 10 ", "KPI_IF 48 ", "KPI_IF 51 "};
  for (int slot : {0, 3}) {
    SCOPED_TRACE(slot);
    native::testing::LogCapture logged;
    {
      MainDataSave save(slot);
      RunToEnd(save);
      ASSERT_TRUE(save.IsSucceeded());
    }
    const std::string text = logged.Text();
    // Nothing captured the screen before this map save: it has no icon
    // and waits for none.
    EXPECT_EQ(text.find("no screen was captured"), std::string::npos) << text;
    size_t from = 0;
    for (const std::string& line : lines) {
      const size_t at = text.find(line, from);
      EXPECT_EQ(at != std::string::npos, slot == 0) << line << text;
      if (at != std::string::npos) from = at;
    }
  }
  Kpi::SetSettings(Kpi::Settings{});
  Kpi::ResetServiceState();
  Agreement::GetSystemParameter().Reset();
}

// [header, [status]] or [header, [status, text]] as the telemetry server
// answers.
std::string TelemetryAnswer(int64_t status, const std::string* text = nullptr) {
  msgpack::sbuffer buffer;
  msgpack::packer<msgpack::sbuffer> pk(buffer);
  pk.pack_array(2);
  pk.pack_map(0);
  pk.pack_array(text ? 2 : 1);
  pk.pack(status);
  if (text) pk.pack(*text);
  return std::string(buffer.data(), buffer.size());
}

// Resident tables with content-pack profiles: units U1 and U3 of pack 1
// and U2 of the base game; warships W1 and W2 of packs 2 and 1 and W3 of
// the base game; characters C1 to C3 of pack 1 and C4 of the base game.
// The profile table describes U1, U3, W1, W2 and the four characters.
std::map<Database::Table, std::string> ContentPackProfileTables() {
  using RulesTest::MachineRecord;
  auto machine = [](const char* id) {
    MachineRecord record{};
    record.id = record.profile = Database::ParseSpecId(id);
    return record;
  };
  const std::vector<MachineRecord> units = {machine("G1300U00100"), machine("G1300U00200"),
                                            machine("G1300U00300")};
  const std::vector<MachineRecord> warships = {machine("G1300W00100"), machine("G1300W00200"),
                                               machine("G1300W00300")};
  DatabaseTest::Image machines(RulesTest::Machines(units, warships));
  const uint16_t machinePacks[] = {1, 0, 1, 2, 1, 0};
  for (size_t i = 0; i < std::size(machinePacks); ++i)
    machines.U16(32 + 108 * i + 30, machinePacks[i]);
  const char* characterIds[] = {"G1300C00100", "G1300C00200", "G1300C00300", "G1300C00400"};
  std::vector<RulesTest::CharacterRecord> characterRecords;
  for (const char* id : characterIds) {
    RulesTest::CharacterRecord record{};
    record.id = Database::ParseSpecId(id);
    characterRecords.push_back(record);
  }
  DatabaseTest::Image characters(RulesTest::Characters(characterRecords));
  for (size_t i = 0; i < std::size(characterIds); ++i)
    characters.U16(28 + 112 * i + 26, i < 3 ? 1 : 0);
  const char* described[] = {"G1300U00100", "G1300U00300", "G1300W00100", "G1300W00200",
                             "G1300C00100", "G1300C00200", "G1300C00300", "G1300C00400"};
  DatabaseTest::Image profiles =
      DatabaseTest::TableHeader(Database::kSpecProfileList, 20 + 36 * std::size(described));
  profiles.S32(8, 2).S32(12, 2).S32(16, 4);
  for (size_t i = 0; i < std::size(described); ++i)
    profiles.Id(20 + 36 * i, Database::ParseSpecId(described[i]))
        .Id(28 + 36 * i, Database::ParseSpecId(described[i]));
  return {{Database::kMachineSpecList, machines.Bytes()},
          {Database::kCharacterSpecList, characters.Bytes()},
          {Database::kSpecProfileList, profiles.Bytes()}};
}

// Logged in to a real server on 127.0.0.1, a top-menu save sends its three
// reports, in this order, with the values of the game state: the capital,
// the content packs' completion rate and profiles, and the time-reduction
// items held. Registered here: units U1 and U2, warships W1 to W3,
// characters C1 to C4: 1, 2 and 3 content-pack profiles of the 7 the
// table describes (85 %).
TEST_F(SaveTaskTest, ALoggedInTopMenuSaveSendsTheCapitalProfilesAndItemsInOrder) {
  struct Case {
    const char* name;
    bool registered;
    Kpi::KpiNoColumnData profiles;
  } cases[] = {
      {"none registered", false, Kpi::BuildDlcProfile(0, 0, 0, 0)},
      {"content-pack profiles registered", true, Kpi::BuildDlcProfile(85, 1, 2, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptTest::DataFolder data;
    DatabaseTest::WriteResidentFiles(
        data, c.registered ? ContentPackProfileTables() : std::map<Database::Table, std::string>{});
    ASSERT_TRUE(Database::loadResidentData());
    resetBriefingBuffers();
    if (c.registered) {
      for (const char* id : {"G1300U00100", "G1300U00200"})
        Briefing::ProfileListUnits::Get().Add(Database::ParseSpecId(id), "units", {});
      for (const char* id : {"G1300W00100", "G1300W00200", "G1300W00300"})
        Briefing::ProfileListWSs::Get().Add(Database::ParseSpecId(id), "warships", {});
      for (const char* id : {"G1300C00100", "G1300C00200", "G1300C00300", "G1300C00400"})
        Briefing::ProfileListCharas::Get().Add(Database::ParseSpecId(id), "characters", {});
      BriefingBuffer::GetUserWarRecord().Init(true);
    }

    testsupport::LoopbackHttpServer server([&server](const testsupport::SeenRequest& r) {
      const std::string env = server.Url("/env/");
      const std::string user = "U-1";
      if (r.path == "/000000/api/sys/get_env")
        return testsupport::Reply(200, TelemetryAnswer(0, &env));
      if (r.path == "/env/user/login") return testsupport::Reply(200, TelemetryAnswer(0, &user));
      return testsupport::Reply(200, TelemetryAnswer(0));
    });
    HttpRequestDispatcher::Initialize();
    Kpi::Settings settings;
    settings.baseUrl = server.Url("/000000/api/");
    settings.allowPlainHttp = true;
    Kpi::SetSettings(settings);
    Kpi::ResetServiceState();
    Agreement::GetSystemParameter().SetAnalyticsConsent(true);
    Kpi::Initialize();
    Kpi::Login();
    ASSERT_TRUE(Kpi::IsLoggedIn());

    Briefing::SetCapital(1234567);
    Briefing::SetTimeItems(37);
    {
      MainDataSave save(0);
      // The reports carry the state of the moment the save was created on
      // the main thread, not what changes while the job waits for its
      // worker.
      Briefing::SetCapital(5);
      Briefing::SetTimeItems(6);
      RunToEnd(save);
      ASSERT_TRUE(save.IsSucceeded());
    }
    auto events = [&server] {
      std::vector<std::string> bodies;
      for (const testsupport::SeenRequest& r : server.Requests())
        if (r.path == "/env/sys/kpi") bodies.push_back(r.body);
      return bodies;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (events().size() < 3 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::vector<std::string> bodies = events();
    const Kpi::KpiNoColumnData expected[] = {Kpi::BuildCapital(1234567), c.profiles,
                                             Kpi::BuildItemHoldings(37)};
    ASSERT_EQ(bodies.size(), std::size(expected));
    for (size_t i = 0; i < bodies.size(); ++i) {
      SCOPED_TRACE(i);
      const Kpi::Bytes params = Kpi::PackKpiParams({expected[i]});
      const std::string tail(params.begin(), params.end());
      ASSERT_GE(bodies[i].size(), tail.size());
      EXPECT_EQ(bodies[i].substr(bodies[i].size() - tail.size()), tail);
    }

    HttpRequestDispatcher::Stop();
    Kpi::SetSettings(Kpi::Settings{});
    Kpi::ResetServiceState();
    Agreement::GetSystemParameter().Reset();
    Database::ReleaseResidentData();
    resetBriefingBuffers();
  }
}

TEST_F(SaveTaskTest, SavesGoToTheCloudFirstAndToTheLocalFolderWhenItFails) {
  struct Case {
    const char* name;
    const char* cloud;  // TAVIS_CLIENT_CLOUD
    const char* quota;  // TAVIS_CLIENT_CLOUD_QUOTA
    bool system;
    // Where each file lands: 'c' cloud, 'l' local, '-' nowhere.
    const char* image;
    const char* header;
    const char* kpi;
    int error;
    bool succeeded;
  } cases[] = {
      {"cloud", "1", "", false, "c", "c", "c", 0, true},
      {"cloud off", "0", "", false, "l", "l", "l", kErrorCloud, false},
      // The images do not fit in 1 MB; the 32-byte record does.
      {"cloud full", "1", "1000000", false, "l", "c", "l", kErrorCloud, false},
      // System data ends at its local write.
      {"system, cloud off", "0", "", true, "l", "-", "-", 0, true},
  };
  GameFlags::SetWord(7, 0xC0FFEE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearStorage();
    setenv("TAVIS_CLIENT_CLOUD", c.cloud, 1);
    setenv("TAVIS_CLIENT_CLOUD_QUOTA", c.quota, 1);
    const std::string folder = c.system ? "System/" : "SaveData/";
    {
      std::unique_ptr<SaveLoadSystem> save;
      if (c.system)
        save = std::make_unique<SystemDataSave>();
      else
        save = std::make_unique<MainDataSave>(0);
      RunToEnd(*save);
      EXPECT_EQ(save->GetErrorCode(), c.error);
      EXPECT_EQ(save->IsSucceeded(), c.succeeded);
    }
    auto where = [&](const char* file) {
      const bool inCloud = fs::exists(Cloud(folder + file));
      const bool inLocal = fs::exists(Local(folder + file));
      return std::string(inCloud ? "c" : "") + (inLocal ? "l" : "") +
             (!inCloud && !inLocal ? "-" : "");
    };
    EXPECT_EQ(where("savedata0.dat"), c.image);
    EXPECT_EQ(where("header0.dat"), c.header);
    EXPECT_EQ(where("kpi.dat"), c.kpi);
    if (c.system) continue;

    // The slot information shows the save wherever it went.
    {
      LoadInformationHeader headers;
      RunToEnd(headers);
      EXPECT_EQ(headers.GetHeader(0)[kSlotAbsentByte], 0);
    }

    // The image comes back from wherever it was stored, byte for byte.
    MainDataLoad load(0);
    RunToEnd(load);
    EXPECT_TRUE(load.IsSucceeded());
    EXPECT_EQ(load.GetErrorCode(), 0);
    PendingSaveLoadRequest pending = TakePendingSaveLoadRequest();
    ASSERT_NE(pending.image, nullptr);
    ASSERT_EQ(pending.size, size_t{kMainDataCapacity});
    const std::vector<uint8_t> expected = MainImage(BootParam::GetPatchRev());
    EXPECT_EQ(std::memcmp(pending.image.get(), expected.data(), expected.size()), 0);
  }
}

// A save that had to go to the local folder replaces an older copy in the
// cloud, which loads would otherwise take first.
TEST_F(SaveTaskTest, ASaveThatFallsBackLocallyIsTheOneThatLoads) {
  for (uint32_t value : {111u, 222u}) {
    GameFlags::SetWord(5, value);
    MainDataSave save(0);
    RunToEnd(save);
    ASSERT_EQ(save.GetErrorCode(), value == 111u ? 0 : kErrorCloud);
    setenv("TAVIS_CLIENT_CLOUD_QUOTA", "0", 1);  // the cloud is full from here on
  }
  EXPECT_FALSE(fs::exists(Cloud("SaveData/savedata0.dat")));
  GameFlags::Clear(false);
  MainDataLoad load(0);
  RunToEnd(load);
  ASSERT_TRUE(load.IsSucceeded());
  SaveStream stream;
  stream.Begin(TakePendingSaveLoadRequest().image, kSaveTypeTopMenu);
  ASSERT_EQ(LoadMainData(stream), kSaveTypeTopMenu);
  EXPECT_EQ(GameFlags::GetWord(5), 222u);
}

TEST_F(SaveTaskTest, ASaveCutShortKeepsThePreviousSave) {
  setenv("TAVIS_CLIENT_CLOUD", "0", 1);  // every file goes to the local folder
  GameFlags::SetWord(5, 111);
  {
    MainDataSave save(0);
    RunToEnd(save);
    ASSERT_EQ(save.GetErrorCode(), kErrorCloud);  // stored, but only locally
  }
  const std::vector<uint8_t> before = Slurp(Local("SaveData/savedata0.dat"));
  ASSERT_EQ(before.size(), size_t{kMainDataCapacity});

  GameFlags::SetWord(5, 222);
  Storage::SetWriteFunctionForTest(&HalfThenNoSpace);
  {
    MainDataSave save(0);
    RunToEnd(save);
    EXPECT_EQ(save.GetErrorCode(), kErrorFile);
    EXPECT_FALSE(save.IsSucceeded());
  }
  Storage::SetWriteFunctionForTest(nullptr);
  EXPECT_EQ(Slurp(Local("SaveData/savedata0.dat")), before);
  EXPECT_EQ(FilesIn(Local("SaveData")),
            (std::vector<std::string>{"header0.dat", "kpi.dat", "savedata0.dat"}));

  GameFlags::Clear(false);
  MainDataLoad load(0);
  RunToEnd(load);
  ASSERT_TRUE(load.IsSucceeded());
  PendingSaveLoadRequest pending = TakePendingSaveLoadRequest();
  ASSERT_NE(pending.image, nullptr);
  SaveStream stream;
  stream.Begin(std::move(pending.image), kSaveTypeTopMenu);
  EXPECT_EQ(LoadMainData(stream), kSaveTypeTopMenu);
  EXPECT_EQ(GameFlags::GetWord(5), 111u);
}

TEST_F(SaveTaskTest, DamagedForeignAndNewerSavesAreRefused) {
  const int32_t rev = BootParam::GetPatchRev();
  std::vector<uint8_t> truncatedMain = Scrambled(MainImage(rev));
  truncatedMain.pop_back();
  std::vector<uint8_t> shortSystem = Scrambled(SystemImage());
  shortSystem.pop_back();
  std::vector<uint8_t> minor2 = SystemImage();
  minor2[17] = 2;
  std::vector<uint8_t> foreignSystem = SystemImage();
  foreignSystem[8] = 'X';
  struct Case {
    const char* name;
    bool system;
    bool inCloud;
    std::vector<uint8_t> file;
    int error;
    bool succeeded;
    const char* printed;
  } cases[] = {
      {"main truncated, cloud", false, true, truncatedMain, kErrorFile, false,
       "読み込み先のファイルとセーブデータサイズが異なります。(2047999 != 2048000)"},
      {"main truncated, local", false, false, truncatedMain, kErrorFile, false,
       "読み込み先のファイルとセーブデータサイズが異なります。(2047999 != 2048000)"},
      {"main of another scrambling seed", false, true, Scrambled(MainImage(rev), 1), kErrorFile,
       false, "セーブデータを読み込めませんでした。"},
      {"main from a newer patch, cloud", false, true, Scrambled(MainImage(rev + 1)),
       kErrorNewerPatch, false, "## error: this ver. = "},
      {"main from a newer patch, local", false, false, Scrambled(MainImage(rev + 1)), kErrorFile,
       false, "最新のパッチを適用して下さい。"},
      // Loads; a telemetry store missing everywhere is no error: the store
      // starts empty.
      {"main of this patch", false, false, Scrambled(MainImage(rev)), 0, true,
       "kpi.dat; the stored telemetry starts empty"},
      {"system truncated, cloud", true, true, shortSystem, kErrorFile, false,
       "システムデータが壊れています。"},
      {"system truncated, local", true, false, shortSystem, kErrorFile, false,
       "システムデータが壊れています。"},
      {"system minor version 2", true, true, Scrambled(minor2), kErrorFile, false,
       "ヘッダ情報が一致しません。"},
      {"system foreign", true, false, Scrambled(foreignSystem), kErrorFile, false,
       "システムデータのバージョンが最新ではありません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearStorage();
    const std::string name = c.system ? "System/savedata0.dat" : "SaveData/savedata0.dat";
    Spit(c.inCloud ? Cloud(name) : Local(name), c.file);
    native::testing::LogCapture logged;
    {
      std::unique_ptr<SaveLoadSystem> load;
      if (c.system)
        load = std::make_unique<SystemDataLoad>();
      else
        load = std::make_unique<MainDataLoad>(0);
      RunToEnd(*load);
      EXPECT_EQ(load->GetErrorCode(), c.error);
      EXPECT_EQ(load->IsSucceeded(), c.succeeded);
    }
    const std::string printed = logged.Text();
    EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    EXPECT_EQ(HasPendingSaveLoadRequest(), !c.system && c.succeeded);
    TakePendingSaveLoadRequest();
  }
}

TEST_F(SaveTaskTest, HeadersAreReadFromTheCloudThenLocallyAndDeletionRemovesTheSaves) {
  for (int slot : {0, 1, 3}) {
    MainDataSave save(slot);
    RunToEnd(save);
    ASSERT_TRUE(save.IsSucceeded()) << slot;
  }
  EXPECT_FALSE(fs::exists(Cloud("SaveData/icon1.png")));
  // A record stored only locally (a save made without cloud storage) is
  // seen; a cut one is not.
  Spit(Local("SaveData/header5.dat"), Slurp(Cloud("SaveData/header1.dat")));
  std::vector<uint8_t> cut = Slurp(Cloud("SaveData/header1.dat"));
  cut.pop_back();
  Spit(Local("SaveData/header6.dat"), cut);

  auto present = [](const LoadInformationHeader& h) {
    std::string slots;
    for (int s = 0; s < kSlotCount; ++s) {
      const uint8_t* r = h.GetHeader(s);
      slots += r && r[kSlotAbsentByte] == 0 ? '1' : '0';
    }
    return slots;
  };
  {
    LoadInformationHeader headers;
    RunToEnd(headers);
    EXPECT_EQ(present(headers), "110101000000");
    EXPECT_TRUE(headers.HasManualSave());
    EXPECT_EQ(headers.GetHeader(12), nullptr);
    const uint8_t* r = headers.GetHeader(3);
    EXPECT_GE(r[0] | r[1] << 8, 2024);  // the year of saving
    EXPECT_EQ(r[24] | r[25] << 8, 0);   // no icon
    for (int s = 0; s < kSlotCount; ++s) EXPECT_EQ(headers.GetIcon(s), nullptr);
  }
  {
    DeleteMapSaveData erase(false);
    RunToEnd(erase);
    EXPECT_TRUE(erase.IsSucceeded());
  }
  // The map slots lose their records, saves and icons, in both stores;
  // slot 0 and the stored telemetry stay.
  for (const char* gone : {"header1.dat", "savedata1.dat", "header3.dat", "savedata3.dat"})
    EXPECT_FALSE(fs::exists(Cloud(std::string("SaveData/") + gone))) << gone;
  EXPECT_FALSE(fs::exists(Local("SaveData/header5.dat")));
  EXPECT_FALSE(fs::exists(Local("SaveData/header6.dat")));
  EXPECT_TRUE(fs::exists(Cloud("SaveData/header0.dat")));
  EXPECT_TRUE(fs::exists(Cloud("SaveData/savedata0.dat")));
  EXPECT_TRUE(fs::exists(Cloud("SaveData/kpi.dat")));
  {
    LoadInformationHeader headers;
    RunToEnd(headers);
    EXPECT_EQ(present(headers), "100000000000");
    EXPECT_FALSE(headers.HasManualSave());
  }
  // Deleting everything also takes local copies and the stored telemetry.
  Spit(Local("SaveData/savedata0.dat"), Slurp(Cloud("SaveData/savedata0.dat")));
  Spit(Local("SaveData/icon7.png"), {1, 2, 3});
  Spit(Local("SaveData/kpi.dat"), Slurp(Cloud("SaveData/kpi.dat")));
  {
    DeleteMapSaveData erase(true);
    RunToEnd(erase);
    EXPECT_TRUE(erase.IsSucceeded());
  }
  for (const char* gone : {"header0.dat", "savedata0.dat", "icon7.png", "kpi.dat"}) {
    EXPECT_FALSE(fs::exists(Cloud(std::string("SaveData/") + gone))) << gone;
    EXPECT_FALSE(fs::exists(Local(std::string("SaveData/") + gone))) << gone;
  }
}

TEST_F(SaveTaskTest, WithoutThePlatformClientEveryJobEndsAtOnce) {
  client::Shutdown();
  native::testing::LogCapture logged;
  {
    MainDataSave save(0);
    RunToEnd(save);
    EXPECT_EQ(save.GetErrorCode(), kErrorCloud);
    EXPECT_FALSE(save.IsSucceeded());
  }
  {
    LoadInformationHeader headers;
    RunToEnd(headers);
    EXPECT_EQ(headers.GetErrorCode(), kErrorCloud);
    for (int s = 0; s < kSlotCount; ++s) EXPECT_EQ(headers.GetHeader(s)[kSlotAbsentByte], 1) << s;
  }
  const std::string printed = logged.Text();
  EXPECT_NE(printed.find("m_pSteamRemoteStorage == nullptr"), std::string::npos);
  EXPECT_NE(printed.find("[SaveLoad] Steamクラウドを利用できません。 error = 0x310e2"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(home.Path() + "/TAVIS"));
  ASSERT_TRUE(client::Init());
}

TEST_F(SaveTaskTest, TasksShowTheirDialogsAndFailedOnesWaitForTheAnswer) {
  using CommonLayout::CommonDialog;
  // System data: a waiting dialog from the start, kept after success.
  {
    SystemDataSave save;
    ASSERT_NE(save.GetDialog(), nullptr);
    EXPECT_EQ(save.GetDialog()->GetText(), "d00130");
    RunToEnd(save);
    EXPECT_TRUE(save.IsSucceeded());
    ASSERT_NE(save.GetDialog(), nullptr);
    EXPECT_EQ(save.GetDialog()->GetText(), "d00130");
  }
  // A failed system-data load shows "d00580" but does not wait for it.
  ClearStorage();
  {
    SystemDataLoad load;
    EXPECT_EQ(load.GetDialog()->GetText(), "d00080");
    Poll(load, false, 0);
    EXPECT_TRUE(load.IsFinished());
    EXPECT_FALSE(load.IsSucceeded());
    EXPECT_EQ(load.GetErrorCode(), kErrorFile);
    EXPECT_EQ(load.GetDialog()->GetText(), "d00580");
  }
  // A main save without cloud storage writes locally, reports 200930 and
  // shows "d00930" until the player answers; a main load of an empty slot
  // shows the text of 200940 the same way.
  setenv("TAVIS_CLIENT_CLOUD", "0", 1);
  std::unique_ptr<SaveLoadSystem> tasks[] = {std::make_unique<MainDataSave>(0),
                                             std::make_unique<MainDataLoad>(4)};
  const int errors[] = {kErrorCloud, kErrorFile};
  for (int i = 0; i < 2; ++i) {
    SaveLoadSystem& task = *tasks[i];
    EXPECT_EQ(task.GetDialog(), nullptr);
    Poll(task, true, 0);
    ASSERT_FALSE(task.IsFinished());
    ASSERT_NE(task.GetDialog(), nullptr);
    if (i == 0) {
      EXPECT_EQ(task.GetDialog()->GetText(), "d00930");
    }
    for (int frame = 0; frame < 30; ++frame) Frame(task, Input::kCancel);
    EXPECT_FALSE(task.IsFinished());
    Frame(task, Input::kConfirm);
    for (int frame = 0; frame < 30 && !task.IsFinished(); ++frame) Frame(task);
    EXPECT_TRUE(task.IsFinished());
    EXPECT_FALSE(task.IsSucceeded());
    EXPECT_EQ(task.GetErrorCode(), errors[i]);
  }
  EXPECT_TRUE(fs::exists(Local("SaveData/savedata0.dat")));
}

TEST(SaveInfoOrderTest, RecordsOrderByDateAndTime) {
  auto record = [](int year, int month, int day, int hour, int minute) {
    std::vector<uint8_t> r(32, 0);
    r[0] = static_cast<uint8_t>(year), r[1] = static_cast<uint8_t>(year >> 8);
    r[2] = static_cast<uint8_t>(month), r[3] = static_cast<uint8_t>(day);
    r[4] = static_cast<uint8_t>(hour), r[5] = static_cast<uint8_t>(minute);
    r[6] = 0xFF;  // not part of the order
    return r;
  };
  const auto base = record(2025, 6, 15, 12, 30);
  const auto later = {record(2026, 1, 1, 0, 0), record(2025, 7, 1, 0, 0), record(2025, 6, 16, 0, 0),
                      record(2025, 6, 15, 13, 0), record(2025, 6, 15, 12, 31)};
  for (const auto& l : later) {
    EXPECT_TRUE(IsSaveInfoOlder(base.data(), l.data()));
    EXPECT_FALSE(IsSaveInfoOlder(l.data(), base.data()));
  }
  EXPECT_FALSE(IsSaveInfoOlder(base.data(), base.data()));
  EXPECT_TRUE(IsSaveInfoOlder(nullptr, base.data()));
  EXPECT_FALSE(IsSaveInfoOlder(base.data(), nullptr));
  EXPECT_FALSE(IsSaveInfoOlder(nullptr, nullptr));
}

}  // namespace
}  // namespace SaveLoad
