#include "middleware/mware/aura/auraex/mwauraex_swb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/lowlevel/mwaura_swbtoc.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/aura/sound/mwaurasound_vvoice.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/fs/mwfs_bpk.h"
#include "middleware/mware/fs/testsupport/bpkwriter.h"
#include "middleware/mware/fs/testsupport/fslibrary.h"
#include "middleware/mware/fs/testsupport/loadsupport.h"
#include "middleware/mware/fs/testsupport/lzpackwriter.h"
#include "tools/swbwriter/swbwriter.h"

namespace {

using SwbBytes = std::vector<uint8_t>;

SwbBytes SwbPattern(size_t size, uint32_t seed) {
  SwbBytes b(size);
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& v : b) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

std::vector<SwbWriter::Content> SwbContents() {
  return {{7, SwbPattern(100, 1)},
          {2, SwbPattern(33, 2)},
          {40, SwbPattern(0, 3)},
          {9, SwbPattern(500, 4)}};
}

const SwbBytes& SwbContentOf(const std::vector<SwbWriter::Content>& contents, int32_t id) {
  for (const SwbWriter::Content& c : contents)
    if (c.id == id) return c.bytes;
  static const SwbBytes none;
  return none;
}

// A content as a bank gives it: the bytes written, then the zero padding up
// to the next content's aligned start (the table holds offsets only).
::testing::AssertionResult SwbSameContent(const uint8_t* data, int64_t size,
                                          const SwbBytes& written, int64_t alignment) {
  if (size < static_cast<int64_t>(written.size()) ||
      size >= static_cast<int64_t>(written.size()) + std::max<int64_t>(alignment, 1))
    return ::testing::AssertionFailure()
           << "size " << size << " for " << written.size() << " bytes";
  if (!std::equal(written.begin(), written.end(), data))
    return ::testing::AssertionFailure() << "bytes differ";
  for (int64_t i = static_cast<int64_t>(written.size()); i < size; ++i)
    if (data[i] != 0) return ::testing::AssertionFailure() << "padding not zero at " << i;
  return ::testing::AssertionSuccess();
}

void PutLe(SwbBytes& b, size_t at, uint32_t value, int width) {
  for (int i = 0; i < width; ++i)
    b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// The bank's allocations go through the engine's user allocator; the
// counter tells that a bank gives back all it took.
int g_swb_live = 0;
void* SwbTestAlloc(void*, size_t size) {
  ++g_swb_live;
  return std::malloc(size);
}
void SwbTestFree(void*, void* block) {
  --g_swb_live;
  std::free(block);
}

class SwbAllocatorScope {
 public:
  SwbAllocatorScope() {
    g_swb_live = 0;
    mwAura_SetUserAllocator(SwbTestAlloc, SwbTestFree, nullptr);
  }
  ~SwbAllocatorScope() { mwAura_SetUserAllocator(nullptr, nullptr, nullptr); }
};

TEST(SwbToc, WellFormedTablesOfEveryWidthFindEachContent) {
  for (const auto& [ow, iw] : std::vector<std::pair<int, int>>{{2, 2}, {4, 2}, {2, 4}, {4, 4}}) {
    SCOPED_TRACE(std::to_string(ow) + "/" + std::to_string(iw));
    SwbWriter::Options o;
    o.offset_width = static_cast<uint8_t>(ow);
    o.id_width = static_cast<uint8_t>(iw);
    o.alignment = 16;
    const auto contents = SwbContents();
    SwbWriter::Layout layout;
    const SwbBytes bank = SwbWriter::Build(contents, o, &layout);
    MwAuraSwbToc toc{};
    ASSERT_EQ(mwAuraSwbToc_Open(&toc, bank.data(), static_cast<int64_t>(bank.size()),
                                static_cast<int64_t>(bank.size())),
              1);
    EXPECT_EQ(toc.count, 4);
    EXPECT_EQ(toc.alignment, 16);
    EXPECT_EQ(mwAuraSwbToc_GetTableSize(bank.data()), static_cast<int64_t>(layout.table_end));
    const int32_t ids[] = {2, 7, 9, 40};
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(mwAuraSwbToc_IdByIndex(&toc, i), ids[i]);
      EXPECT_EQ(mwAuraSwbToc_IndexOfId(&toc, ids[i]), i);
      int64_t offset = 0, size = 0;
      ASSERT_EQ(mwAuraSwbToc_GetContent(&toc, i, &offset, &size), 1);
      EXPECT_EQ(offset % 16, 0);
      EXPECT_TRUE(SwbSameContent(bank.data() + offset, size, SwbContentOf(contents, ids[i]), 16));
    }
    for (int32_t missing : {-1, 0, 3, 8, 41, 70000})
      EXPECT_EQ(mwAuraSwbToc_IndexOfId(&toc, missing), -1);
    EXPECT_EQ(mwAuraSwbToc_IdByIndex(&toc, 4), -1);
    int64_t offset = 0, size = 1;
    EXPECT_EQ(mwAuraSwbToc_GetContent(&toc, -1, &offset, &size), 0);
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(size, 0);
  }
}

TEST(SwbToc, DamagedTablesAreRefusedBeforeAnyLookup) {
  SwbWriter::Layout layout;
  const SwbBytes good = SwbWriter::Build(SwbContents(), {}, &layout);  // offsets 4, ids 2 bytes
  struct Case {
    const char* what;
    void (*damage)(SwbBytes& b, const SwbWriter::Layout& l);
    int64_t bank_size_cut;  // bytes removed from the bank size
  };
  const Case cases[] = {
      {"magic", [](SwbBytes& b, const SwbWriter::Layout&) { b[0] = 'X'; }, 0},
      {"offset width 3", [](SwbBytes& b, const SwbWriter::Layout&) { b[5] = 3; }, 0},
      {"id width 0", [](SwbBytes& b, const SwbWriter::Layout&) { b[6] = 0; }, 0},
      {"count beyond the limit",
       [](SwbBytes& b, const SwbWriter::Layout&) { PutLe(b, 8, 65536, 4); }, 0},
      {"count past the bytes", [](SwbBytes& b, const SwbWriter::Layout&) { PutLe(b, 8, 60000, 4); },
       0},
      {"ids not ascending",
       [](SwbBytes& b, const SwbWriter::Layout& l) { PutLe(b, l.id_table + 2, 1, 2); }, 0},
      {"first offset inside the table",
       [](SwbBytes& b, const SwbWriter::Layout& l) { PutLe(b, l.offset_table, 8, 4); }, 0},
      {"offsets going back",
       [](SwbBytes& b, const SwbWriter::Layout& l) { PutLe(b, l.offset_table + 8, 20, 4); }, 0},
      {"end past the bank",
       [](SwbBytes& b, const SwbWriter::Layout& l) {
         PutLe(b, l.offset_table + 16, static_cast<uint32_t>(b.size() + 1), 4);
       },
       0},
      {"truncated bank", [](SwbBytes&, const SwbWriter::Layout&) {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SwbBytes b = good;
    c.damage(b, layout);
    MwAuraSwbToc toc{};
    toc.count = 99;
    EXPECT_EQ(mwAuraSwbToc_Open(&toc, b.data(), static_cast<int64_t>(b.size()),
                                static_cast<int64_t>(b.size()) - c.bank_size_cut),
              0);
    EXPECT_EQ(toc.count, 0);
    EXPECT_EQ(mwAuraSwbToc_IndexOfId(&toc, 7), -1);
  }
  // Fewer than 16 bytes are no header at all.
  EXPECT_EQ(mwAuraSwbToc_CheckHeader(good.data(), 15), 0);
  EXPECT_EQ(mwAuraSwbToc_CheckHeader(nullptr, 100), 0);
}

TEST(SwbToc, TheLargestBankSearchesToItsLastEntry) {
  // 65,535 contents: every index is searched with 32-bit bounds, so a search
  // for an id above the last one ends.
  std::vector<SwbWriter::Content> contents(MW_AURA_SWB_MAX_CONTENTS);
  for (int32_t i = 0; i < MW_AURA_SWB_MAX_CONTENTS; ++i) contents[static_cast<size_t>(i)].id = i;
  SwbWriter::Options o;
  o.alignment = 1;
  const SwbBytes bank = SwbWriter::Build(contents, o);
  MwAuraSwbToc toc{};
  ASSERT_EQ(mwAuraSwbToc_Open(&toc, bank.data(), static_cast<int64_t>(bank.size()),
                              static_cast<int64_t>(bank.size())),
            1);
  EXPECT_EQ(mwAuraSwbToc_IndexOfId(&toc, 65534), 65534);
  EXPECT_EQ(mwAuraSwbToc_IndexOfId(&toc, 65535), -1);
  EXPECT_EQ(mwAuraSwbToc_IndexOfId(&toc, 0), 0);
}

TEST(SwbMemoryBank, ContentsAreAddressesInsideTheImage) {
  SwbAllocatorScope heap;
  mwtest::ErrorCapture errors;
  const auto contents = SwbContents();
  SwbWriter::Options o;
  o.magic = "MWPK";
  o.alignment = 64;
  const SwbBytes bank = SwbWriter::Build(contents, o);
  void* image = SwbTestAlloc(nullptr, bank.size());
  std::memcpy(image, bank.data(), bank.size());
  MwAuraSwbHn b = mwAuraSwb_CreateMemoryBank(image, static_cast<int64_t>(bank.size()), 1);
  ASSERT_NE(b, nullptr) << errors.Dump();
  EXPECT_EQ(mwAuraSwb_GetKind(b), MW_AURA_SWB_KIND_MEMORY);
  EXPECT_EQ(mwAuraSwb_LoadToc(b), MW_AURA_SWB_STATUS_COMPLETE);
  EXPECT_EQ(mwAuraSwb_GetNumContents(b), 4);
  EXPECT_EQ(mwAuraSwb_GetAlignment(b), 64);
  for (const SwbWriter::Content& c : contents) {
    const void* data = nullptr;
    int64_t size = -1;
    ASSERT_EQ(mwAuraSwb_GetWaveData(b, c.id, &data, &size), 1);
    EXPECT_TRUE(SwbSameContent(static_cast<const uint8_t*>(data), size, c.bytes, 64));
  }
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
  const void* data = image;
  int64_t size = 5;
  EXPECT_EQ(mwAuraSwb_GetWaveData(b, 8, &data, &size), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(errors.Has("E2026121582:Specified ID is out of range."));
  // File-bank lookups refuse a memory bank.
  int64_t offset = 0;
  EXPECT_EQ(mwAuraSwb_GetWaveFileInfo(b, 7, &offset, &size), 0);
  EXPECT_EQ(offset, -1);
  EXPECT_TRUE(errors.Has("E2011041808:SWB type mismatch."));
  EXPECT_EQ(mwAuraSwb_GetIdByIndex(b, 0), 0);
  EXPECT_TRUE(errors.Has("E2015051502:SWB type mismatch."));
  EXPECT_EQ(mwAuraSwb_GetIoError(b), -1);
  EXPECT_TRUE(errors.Has("E2013040805:SWB type mismatch."));
  EXPECT_EQ(mwAuraSwb_IsReadyToRelease(b), 1);
  EXPECT_EQ(mwAuraSwb_Release(b), 0);
  EXPECT_EQ(g_swb_live, 0);  // record and owned image freed
}

TEST(SwbMemoryBank, OversizedAndDamagedImagesHoldNothing) {
  SwbAllocatorScope heap;
  mwtest::ErrorCapture errors;
  SwbBytes bank = SwbWriter::Build(SwbContents());
  SwbBytes over = bank;
  PutLe(over, 8, 70000, 4);
  MwAuraSwbHn b = mwAuraSwb_CreateMemoryBank(over.data(), static_cast<int64_t>(over.size()), 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(mwAuraSwb_GetNumContents(b), 0);
  EXPECT_TRUE(errors.Has("E2011121201:Num contents is over specified.(70000 in)")) << errors.Dump();
  EXPECT_EQ(mwAuraSwb_GetWaveData(b, 7, nullptr, nullptr), 0);
  mwAuraSwb_Release(b);

  SwbBytes broken = bank;
  broken[5] = 8;
  errors.Clear();
  EXPECT_EQ(mwAuraSwb_CreateMemoryBank(broken.data(), static_cast<int64_t>(broken.size()), 0),
            nullptr);
  EXPECT_TRUE(errors.Has("E2011041901:Illegal SWB file."));
  // An image shorter than its table.
  errors.Clear();
  EXPECT_EQ(mwAuraSwb_CreateMemoryBank(bank.data(), 20, 0), nullptr);
  EXPECT_TRUE(errors.Has("E2011041901:Illegal SWB file."));
  // Null banks.
  EXPECT_EQ(mwAuraSwb_Release(nullptr), -2);
  EXPECT_TRUE(errors.Has("E2011051801:Invalid parameter."));
  EXPECT_EQ(mwAuraSwb_IsReadyToRelease(nullptr), 1);
  EXPECT_TRUE(errors.Has("E2010092401:Invalid parameter."));
  EXPECT_EQ(mwAuraSwb_GetKind(nullptr), MW_AURA_SWB_KIND_NONE);
  EXPECT_EQ(g_swb_live, 0);
}

TEST(SwbMemoryBank, DamagedImagesNeverLeadOutsideThemselves) {
  // Banks with bytes of their header and tables overwritten at random: each
  // is refused, or every content it gives lies inside the image.
  SwbAllocatorScope heap;
  mwtest::ErrorCapture errors;
  SwbWriter::Layout layout;
  const SwbBytes good = SwbWriter::Build(SwbContents(), {}, &layout);
  uint32_t x = 12345;
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    SwbBytes b = good;
    for (int k = 0; k < 3; ++k) {
      x = x * 1664525u + 1013904223u;
      const size_t at = (x >> 8) % layout.table_end;
      b[at] = static_cast<uint8_t>(x >> 24);
    }
    x = x * 1664525u + 1013904223u;
    const int64_t size = static_cast<int64_t>(b.size()) - static_cast<int64_t>((x >> 16) % 3);
    MwAuraSwbHn bank = mwAuraSwb_CreateMemoryBank(b.data(), size, 0);
    if (bank == nullptr) continue;
    ++accepted;
    const int32_t count = mwAuraSwb_GetNumContents(bank);
    ASSERT_LE(count, 4);
    for (int32_t id = 0; id < 0x10000; id += (id < 64 ? 1 : 257)) {
      const void* data = nullptr;
      int64_t bytes = 0;
      if (mwAuraSwb_GetWaveData(bank, id, &data, &bytes) == 0) continue;
      const uint8_t* p = static_cast<const uint8_t*>(data);
      ASSERT_GE(p, b.data());
      ASSERT_GE(bytes, 0);
      ASSERT_LE(p + bytes, b.data() + size);
    }
    mwAuraSwb_Release(bank);
  }
  EXPECT_GT(accepted, 0);  // some damage leaves a usable table
  EXPECT_EQ(g_swb_live, 0);
}

TEST(SwbMemoryBank, TheSoundLayerSeesMemoryBanksThroughTheStandardInstall) {
  SwbAllocatorScope heap;
  const auto contents = SwbContents();
  const SwbBytes bank = SwbWriter::Build(contents);
  MwAuraSwbHn b = mwAuraSwb_CreateMemoryBank(bank.data(), static_cast<int64_t>(bank.size()), 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(mwAuraSound_IsSwbInMemory(b), 0);  // nothing installed yet
  mwAuraEx_InstallStandardModules();
  EXPECT_EQ(mwAuraSound_IsSwbInMemory(b), 1);
  const MwAuraSoundSwbOperations* ops = mwAuraSwb_GetSoundOperations();
  EXPECT_EQ(ops->is_memory(nullptr), -1);
  int32_t size = 0;
  const void* data = ops->waveform_data(b, 9, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(
      SwbSameContent(static_cast<const uint8_t*>(data), size, SwbContentOf(contents, 9), 32));
  mwAuraEx_RemoveStandardModules();
  EXPECT_EQ(mwAuraSound_IsSwbInMemory(b), 0);
  mwAuraSwb_Release(b);
}

// File banks: the file system brought up for the test, a folder of bank
// files, and a bounded poll of the load.
class SwbFileBankTest : public ::testing::Test {
 protected:
  SwbFileBankTest() { mwfstest::InstallLoaderAndBinder(); }
  void SetUp() override {
    config_ = mwfstest::ProgramConfig();
    lib_ = std::make_unique<mwfstest::FsLibrary>(&config_);
    ASSERT_EQ(lib_->result(), 0) << errors_.Dump();
  }
  void TearDown() override {
    lib_.reset();
    EXPECT_EQ(g_swb_live, 0);
  }

  std::string Write(const std::string& name, const SwbBytes& bytes) {
    return dir_.Write(name, std::string(bytes.begin(), bytes.end()));
  }

  // Steps the load until it leaves "loading" (bounded: a hang fails).
  static int32_t Load(MwAuraSwbHn bank) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int32_t status = MW_AURA_SWB_STATUS_LOADING;
    while ((status = mwAuraSwb_LoadToc(bank)) == MW_AURA_SWB_STATUS_LOADING &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return status;
  }

  SwbAllocatorScope heap_;
  mwtest::ErrorCapture errors_;
  mwfstest::TempFolder dir_;
  MwFsConfig config_{};
  std::unique_ptr<mwfstest::FsLibrary> lib_;
};

TEST_F(SwbFileBankTest, ContentsAreByteRangesOfTheFile) {
  const auto contents = SwbContents();
  const SwbBytes bank = SwbWriter::Build(contents);
  const std::string path = Write("bank.swb", bank);
  // A first read of 16 bytes: a bank that may grow reads its table again
  // whole; records in the caller's work and allocated alike.
  std::vector<uint8_t> work(static_cast<size_t>(mwAuraSwb_CalculateWorkSizeForFile(16, 0)));
  for (bool in_work : {true, false}) {
    SCOPED_TRACE(in_work);
    MwAuraSwbHn b = mwAuraSwb_CreateFileBank(in_work ? work.data() : nullptr,
                                             in_work ? static_cast<int32_t>(work.size()) : 0,
                                             nullptr, path.c_str(), 1, 16);
    ASSERT_NE(b, nullptr) << errors_.Dump();
    ASSERT_EQ(Load(b), MW_AURA_SWB_STATUS_COMPLETE) << errors_.Dump();
    EXPECT_EQ(mwAuraSwb_GetKind(b), MW_AURA_SWB_KIND_FILE);
    EXPECT_EQ(mwAuraSwb_IsPlayedById(b), 0);
    EXPECT_EQ(mwAuraSwb_GetNumContents(b), 4);
    EXPECT_EQ(mwAuraSwb_GetAlignment(b), 32);
    EXPECT_EQ(mwAuraSwb_GetIoError(b), 0);
    const int32_t ids[] = {2, 7, 9, 40};
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(mwAuraSwb_GetIdByIndex(b, i), ids[i]);
      int64_t offset = 0, size = 0;
      ASSERT_EQ(mwAuraSwb_GetWaveFileInfo(b, ids[i], &offset, &size), 1);
      EXPECT_TRUE(SwbSameContent(bank.data() + offset, size, SwbContentOf(contents, ids[i]), 32));
    }
    EXPECT_TRUE(errors_.Messages().empty()) << errors_.Dump();
    int64_t offset = 0, size = 9;
    EXPECT_EQ(mwAuraSwb_GetWaveFileInfo(b, 3, &offset, &size), 0);
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(errors_.Has("E2011041810:Specified ID is out of range."));
    EXPECT_EQ(mwAuraSwb_GetIdByIndex(b, 4), -1);
    EXPECT_TRUE(errors_.Has("E2015051503:Specified index is out of range."));
    EXPECT_EQ(mwAuraSwb_GetWaveData(b, 7, nullptr, nullptr), 0);
    EXPECT_TRUE(errors_.Has("E2026121581:SWB type mismatch."));
    EXPECT_EQ(mwAuraSwb_Release(b), 0);
    errors_.Clear();
  }
}

// A file bank binds its file while its table loads and reads it through
// that binding, which ends with the load (also when released midway).
TEST_F(SwbFileBankTest, TheFileIsBoundWhileTheTableLoads) {
  const SwbBytes bank = SwbWriter::Build(SwbContents());
  const std::string path = Write("bound.swb", bank);
  MwFsBinderUsage before{};
  mwFsBinder_GetUsage(&before);
  MwAuraSwbHn b = mwAuraSwb_CreateFileBank(nullptr, 0, nullptr, path.c_str(), 1, 16);
  ASSERT_NE(b, nullptr) << errors_.Dump();
  MwFsBinderUsage during{};
  mwFsBinder_GetUsage(&during);
  EXPECT_EQ(during.binders, before.binders + 1);
  EXPECT_EQ(during.bindings, before.bindings + 1);
  ASSERT_EQ(Load(b), MW_AURA_SWB_STATUS_COMPLETE) << errors_.Dump();
  EXPECT_EQ(mwAuraSwb_GetNumContents(b), 4);
  MwFsBinderUsage after{};
  mwFsBinder_GetUsage(&after);
  EXPECT_EQ(after.binders, before.binders);
  EXPECT_EQ(after.bindings, before.bindings);
  // The contents are still byte ranges of the file, read through the
  // caller's binder.
  MwFsBinderObj* binder = reinterpret_cast<MwFsBinderObj*>(1);
  EXPECT_EQ(std::string(mwAuraSwb_GetFile(b, &binder)), path);
  EXPECT_EQ(binder, nullptr);
  EXPECT_EQ(mwAuraSwb_Release(b), 0);

  // Released while its binding is still there: nothing is left bound.
  b = mwAuraSwb_CreateFileBank(nullptr, 0, nullptr, path.c_str(), 1, 16);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(mwAuraSwb_Release(b), 0);
  mwFsBinder_GetUsage(&after);
  EXPECT_EQ(after.binders, before.binders);
  EXPECT_EQ(after.bindings, before.bindings);
  EXPECT_TRUE(errors_.Messages().empty()) << errors_.Dump();
}

TEST_F(SwbFileBankTest, BadFilesEndInTheErrorStatusWithTheirDiagnostic) {
  SwbWriter::Layout layout;
  const SwbBytes bank = SwbWriter::Build(SwbContents(), {}, &layout);
  SwbBytes past_end = bank;
  PutLe(past_end, layout.offset_table + 16, static_cast<uint32_t>(bank.size() + 100), 4);
  SwbBytes huge = bank;
  PutLe(huge, 8, 0x7FFFFFFF, 4);
  const SwbBytes truncated(bank.begin(),
                           bank.begin() + static_cast<ptrdiff_t>(layout.table_end) + 8);
  struct Case {
    const char* what;
    SwbBytes bytes;
    int32_t may_grow;
    const char* message;
  };
  const Case cases[] = {
      {"noise", SwbPattern(3000, 9), 1, "E2011041901:Illegal SWB file."},
      {"empty file", {}, 1, "E2011041901:Illegal SWB file."},
      {"content past the end of the file", past_end, 1, "E2011041901:Illegal SWB file."},
      {"count beyond the limit", huge, 1, "E2011041901:Illegal SWB file."},
      {"file cut inside its contents", truncated, 1, "E2011041901:Illegal SWB file."},
      {"table larger than a fixed header buffer", bank, 0,
       "E2026121583:The SWB table of contents exceeds the header buffer."},
  };
  std::vector<uint8_t> work(static_cast<size_t>(mwAuraSwb_CalculateWorkSizeForFile(16, 0)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors_.Clear();
    const std::string path = Write("bad.swb", c.bytes);
    MwAuraSwbHn b = mwAuraSwb_CreateFileBank(work.data(), static_cast<int32_t>(work.size()),
                                             nullptr, path.c_str(), c.may_grow, 16);
    ASSERT_NE(b, nullptr) << errors_.Dump();
    EXPECT_EQ(Load(b), MW_AURA_SWB_STATUS_ERROR);
    EXPECT_TRUE(errors_.Has(c.message)) << errors_.Dump();
    EXPECT_EQ(mwAuraSwb_GetNumContents(b), 0);
    EXPECT_TRUE(errors_.Has("E2011041814:Load Toc before calling function."));
    EXPECT_EQ(mwAuraSwb_Release(b), 0);
  }
  // A missing file fails its read and keeps the file system's error.
  errors_.Clear();
  MwAuraSwbHn b =
      mwAuraSwb_CreateFileBank(nullptr, 0, nullptr, (dir_.path() + "/none.swb").c_str(), 1, 0);
  if (b != nullptr) {
    EXPECT_EQ(Load(b), MW_AURA_SWB_STATUS_ERROR);
    mwAuraSwb_Release(b);
  }
  // Paths the bank cannot hold.
  EXPECT_EQ(mwAuraSwb_CreateFileBank(nullptr, 0, nullptr, "", 1, 0), nullptr);
  EXPECT_EQ(mwAuraSwb_CreateFileBank(nullptr, 0, nullptr, std::string(300, 'a').c_str(), 1, 0),
            nullptr);
  EXPECT_TRUE(errors_.Has("E2026121585:Invalid parameter."));
}

TEST_F(SwbFileBankTest, APackedArchiveBecomesABankOfItsEntries) {
  mwfstest::BpkOptions o;
  o.id_only = true;
  o.align = 2048;
  mwfstest::BpkWriter writer(o);
  const auto contents = SwbContents();
  for (const SwbWriter::Content& c : contents) {
    if (c.bytes.empty()) continue;  // archives hold no empty entries
    mwfstest::BpkFile f;
    f.id = c.id;
    f.stored = c.bytes;
    writer.Add(f);
  }
  const SwbBytes archive = writer.Build();
  const std::string path = Write("bank.bpk", archive);
  for (int32_t may_grow : {1, 0}) {
    SCOPED_TRACE(may_grow);
    errors_.Clear();
    int32_t bind_work = 0;
    ASSERT_EQ(mwBpkAnalyzer_CalculateBindWorkSize(archive.data(),
                                                  static_cast<int64_t>(archive.size()), &bind_work),
              0);
    std::vector<uint8_t> work(
        static_cast<size_t>(mwAuraSwb_CalculateWorkSizeForFile(0, bind_work)));
    MwAuraSwbHn b = mwAuraSwb_CreateFileBank(work.data(), static_cast<int32_t>(work.size()),
                                             nullptr, path.c_str(), may_grow, 0);
    ASSERT_NE(b, nullptr) << errors_.Dump();
    ASSERT_EQ(Load(b), MW_AURA_SWB_STATUS_COMPLETE) << errors_.Dump();
    EXPECT_EQ(mwAuraSwb_GetKind(b), MW_AURA_SWB_KIND_FILE);
    EXPECT_EQ(mwAuraSwb_IsPlayedById(b), 1);
    uint32_t bind_id = 0;
    EXPECT_NE(mwAuraSwb_GetBinder(b, &bind_id), nullptr);
    EXPECT_NE(bind_id, 0u);
    EXPECT_EQ(mwAuraSwb_GetNumContents(b), 3);
    const int32_t ids[] = {2, 7, 9};
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(mwAuraSwb_GetIdByIndex(b, i), ids[i]);
      int64_t offset = 0, size = 0;
      ASSERT_EQ(mwAuraSwb_GetWaveFileInfo(b, ids[i], &offset, &size), 1);
      ASSERT_LE(offset + size, static_cast<int64_t>(archive.size()));
      EXPECT_EQ(SwbBytes(archive.begin() + offset, archive.begin() + offset + size),
                SwbContentOf(contents, ids[i]));
    }
    EXPECT_TRUE(errors_.Messages().empty()) << errors_.Dump();
    EXPECT_EQ(mwAuraSwb_GetWaveFileInfo(b, 40, nullptr, nullptr), 0);
    EXPECT_TRUE(errors_.Has("E2010012701:Specified ID is out of range."));
    EXPECT_EQ(mwAuraSwb_GetIdByIndex(b, 3), -1);
    EXPECT_TRUE(errors_.Has("E2015051507:Specified index is out of range."));
    EXPECT_EQ(mwAuraSwb_Release(b), 0);
  }
}

TEST_F(SwbFileBankTest, ABankInsideAnArchiveIsReadThroughTheCallersBinder) {
  const auto contents = SwbContents();
  const SwbBytes bank = SwbWriter::Build(contents);
  mwfstest::BpkWriter writer;
  mwfstest::BpkFile f;
  f.directory = "sound";
  f.name = "bank.swb";
  f.stored = bank;
  f.id = 1;
  writer.Add(f);
  const std::string archive = Write("data.bpk", writer.Build());
  MwFsBinderHn binder = nullptr;
  ASSERT_EQ(mwFsBinder_Create(&binder), 0);
  uint32_t bind_id = 0;
  ASSERT_EQ(mwFsBinder_BindBpk(binder, nullptr, archive.c_str(), nullptr, 0, &bind_id), 0);
  ASSERT_EQ(mwfstest::WaitBinding(bind_id), MWFS_BIND_STATUS_COMPLETE) << errors_.Dump();
  MwAuraSwbHn b = mwAuraSwb_CreateFileBank(nullptr, 0, binder, "sound/bank.swb", 1, 16);
  ASSERT_NE(b, nullptr) << errors_.Dump();
  ASSERT_EQ(Load(b), MW_AURA_SWB_STATUS_COMPLETE) << errors_.Dump();
  EXPECT_EQ(mwAuraSwb_GetNumContents(b), 4);
  MwFsBinderObj* file_binder = nullptr;
  EXPECT_STREQ(mwAuraSwb_GetFile(b, &file_binder), "sound/bank.swb");
  EXPECT_EQ(file_binder, binder);
  int64_t offset = 0, size = 0;
  ASSERT_EQ(mwAuraSwb_GetWaveFileInfo(b, 9, &offset, &size), 1);
  EXPECT_TRUE(SwbSameContent(bank.data() + offset, size, SwbContentOf(contents, 9), 32));
  EXPECT_EQ(mwAuraSwb_Release(b), 0);
  mwFsBinder_Destroy(binder);
}

TEST_F(SwbFileBankTest, AnArchiveInMemoryIsAMemoryBankOfItsEntries) {
  mwfstest::BpkOptions o;
  o.id_only = true;
  mwfstest::BpkWriter writer(o);
  const auto contents = SwbContents();
  for (const SwbWriter::Content& c : contents) {
    if (c.bytes.empty()) continue;
    mwfstest::BpkFile f;
    f.id = c.id;
    f.stored = c.bytes;
    writer.Add(f);
  }
  const SwbBytes archive = writer.Build();
  void* image = SwbTestAlloc(nullptr, archive.size());
  std::memcpy(image, archive.data(), archive.size());
  MwAuraSwbHn b = mwAuraSwb_CreateBpkImageBank(image, static_cast<int64_t>(archive.size()), 1);
  ASSERT_NE(b, nullptr) << errors_.Dump();
  EXPECT_EQ(mwAuraSwb_GetKind(b), MW_AURA_SWB_KIND_MEMORY);
  EXPECT_EQ(mwAuraSwb_LoadToc(b), MW_AURA_SWB_STATUS_COMPLETE);
  EXPECT_EQ(mwAuraSwb_GetNumContents(b), 3);
  for (int32_t id : {2, 7, 9}) {
    const void* data = nullptr;
    int64_t size = 0;
    ASSERT_EQ(mwAuraSwb_GetWaveData(b, id, &data, &size), 1);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    EXPECT_EQ(SwbBytes(p, p + size), SwbContentOf(contents, id));
  }
  EXPECT_EQ(mwAuraSwb_GetWaveData(b, 40, nullptr, nullptr), 0);
  EXPECT_TRUE(errors_.Has("E2026121582:Specified ID is out of range."));
  // Its entries' ids by index, and the refusals of that lookup.
  const int32_t ids[] = {2, 7, 9};
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(mwAuraSwb_GetIdByIndexInBpk(b, i), ids[i]);
  const SwbBytes plain_bank = SwbWriter::Build(contents);
  MwAuraSwbHn plain =
      mwAuraSwb_CreateMemoryBank(plain_bank.data(), static_cast<int64_t>(plain_bank.size()), 0);
  ASSERT_NE(plain, nullptr);
  const std::string path = Write("index.swb", plain_bank);
  MwAuraSwbHn file = mwAuraSwb_CreateFileBank(nullptr, 0, nullptr, path.c_str(), 1, 0);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(Load(file), MW_AURA_SWB_STATUS_COMPLETE);
  struct Refusal {
    MwAuraSwbHn bank;
    int32_t index;
    int32_t result;
    const char* message;
  };
  const Refusal refusals[] = {
      {b, 3, -1, "E2015051511:Specified index is out of range."},
      {b, -1, -1, "E2015051511:Specified index is out of range."},
      {nullptr, 0, 0, "E2015051509:Invalid parameter."},
      {file, 0, 0, "E2015051510:SWB type mismatch."},
      {plain, 0, -1, "E2015051902:Specified SWB handle is illegal."},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.message);
    errors_.Clear();
    EXPECT_EQ(mwAuraSwb_GetIdByIndexInBpk(r.bank, r.index), r.result);
    EXPECT_EQ(errors_.Messages(), std::vector<std::string>{r.message});
  }
  mwAuraSwb_Release(plain);
  mwAuraSwb_Release(file);
  EXPECT_EQ(mwAuraSwb_Release(b), 0);  // the owned image goes with it

  // An archive whose entries have names and no ids (the id column holds
  // -1).
  mwfstest::BpkWriter named_writer;
  mwfstest::BpkFile named;
  named.name = "one.hqa";
  named.id = -1;
  named.stored = SwbPattern(64, 3);
  named_writer.Add(named);
  const SwbBytes named_archive = named_writer.Build();
  errors_.Clear();
  MwAuraSwbHn n = mwAuraSwb_CreateBpkImageBank(named_archive.data(),
                                               static_cast<int64_t>(named_archive.size()), 0);
  ASSERT_NE(n, nullptr) << errors_.Dump();
  EXPECT_EQ(mwAuraSwb_GetIdByIndexInBpk(n, 0), -1);
  EXPECT_EQ(errors_.Messages(),
            std::vector<std::string>{"E2015051512:Specified bpk has not ID table."});
  EXPECT_EQ(mwAuraSwb_Release(n), 0);

  // Bytes that are no archive, and an archive without contents.
  const SwbBytes noise = SwbPattern(4096, 8);
  errors_.Clear();
  EXPECT_EQ(mwAuraSwb_CreateBpkImageBank(noise.data(), 4096, 0), nullptr);
  EXPECT_TRUE(errors_.Has("E2011041901:Illegal SWB file."));
  SwbBytes empty = mwfstest::BpkWriter().Build();
  empty.resize(std::max<size_t>(empty.size(), 2048));
  errors_.Clear();
  EXPECT_EQ(mwAuraSwb_CreateBpkImageBank(empty.data(), static_cast<int64_t>(empty.size()), 0),
            nullptr);
  EXPECT_TRUE(errors_.Has("E2011041901:Illegal SWB file."));
}

// Compressed entries: a bank in memory decodes them when it is made; a
// bank streamed from its file refuses them (their bytes would play as
// they lie); entries whose data is not what their record claims refuse the
// archive.
TEST_F(SwbFileBankTest, CompressedEntriesAreDecodedInMemoryAndRefusedForStreaming) {
  std::string text;
  for (int32_t i = 0; text.size() < 5000; ++i) text += "wave " + std::to_string(i % 37) + "; ";
  const SwbBytes original(text.begin(), text.end());
  const SwbBytes packed = mwfstest::LzpackCompress(text);
  ASSERT_LT(packed.size(), original.size());
  const SwbBytes raw = SwbPattern(300, 4);
  auto archive_of = [&](const SwbBytes& stored, uint32_t extracted) {
    mwfstest::BpkOptions o;
    o.id_only = true;
    mwfstest::BpkWriter writer(o);
    mwfstest::BpkFile plain;
    plain.id = 2;
    plain.stored = raw;
    writer.Add(plain);
    mwfstest::BpkFile squeezed;
    squeezed.id = 5;
    squeezed.stored = stored;
    squeezed.extracted_size = extracted;
    writer.Add(squeezed);
    return writer.Build();
  };
  const SwbBytes archive = archive_of(packed, static_cast<uint32_t>(original.size()));

  MwAuraSwbHn memory =
      mwAuraSwb_CreateBpkImageBank(archive.data(), static_cast<int64_t>(archive.size()), 0);
  ASSERT_NE(memory, nullptr) << errors_.Dump();
  for (const auto& [id, want] : {std::pair{2, raw}, std::pair{5, original}}) {
    const void* data = nullptr;
    int64_t size = 0;
    ASSERT_EQ(mwAuraSwb_GetWaveData(memory, id, &data, &size), 1) << id;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    EXPECT_EQ(SwbBytes(p, p + size), want) << id;
  }
  EXPECT_EQ(mwAuraSwb_Release(memory), 0);
  EXPECT_TRUE(errors_.Messages().empty()) << errors_.Dump();

  const std::string path = Write("packed.bpk", archive);
  MwAuraSwbHn file = mwAuraSwb_CreateFileBank(nullptr, 0, nullptr, path.c_str(), 1, 0);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(Load(file), MW_AURA_SWB_STATUS_COMPLETE) << errors_.Dump();
  int64_t offset = 0, size = 0;
  EXPECT_EQ(mwAuraSwb_GetWaveFileInfo(file, 2, &offset, &size), 1);
  EXPECT_EQ(size, static_cast<int64_t>(raw.size()));
  EXPECT_EQ(mwAuraSwb_GetWaveFileInfo(file, 5, &offset, &size), 0);
  EXPECT_EQ(offset, -1);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(errors_.Messages(),
            std::vector<std::string>{
                "E2026121596:Compressed content of a packed archive can not be streamed. (id:5)"});
  EXPECT_EQ(mwAuraSwb_Release(file), 0);

  SwbBytes unsigned_data = packed;
  unsigned_data[0] ^= 0x20;
  struct Damage {
    const char* what;
    SwbBytes stored;
    uint32_t extracted;
  };
  const Damage damages[] = {
      {"a size claim its data does not make", packed, static_cast<uint32_t>(original.size() + 1)},
      {"no compressed data", unsigned_data, static_cast<uint32_t>(original.size())},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    errors_.Clear();
    const SwbBytes bad = archive_of(d.stored, d.extracted);
    EXPECT_EQ(mwAuraSwb_CreateBpkImageBank(bad.data(), static_cast<int64_t>(bad.size()), 0),
              nullptr);
    EXPECT_TRUE(errors_.Has(
        "E2026121597:Compressed content of a packed archive can not be decoded. (id:5)"))
        << errors_.Dump();
    EXPECT_TRUE(errors_.Has("E2011041901:Illegal SWB file."));
  }
}

TEST_F(SwbFileBankTest, AnArchiveWithoutContentsIsRefused) {
  const SwbBytes empty_archive = mwfstest::BpkWriter().Build();
  const std::string path = Write("empty.bpk", empty_archive);
  MwAuraSwbHn b = mwAuraSwb_CreateFileBank(nullptr, 0, nullptr, path.c_str(), 1, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Load(b), MW_AURA_SWB_STATUS_ERROR);
  EXPECT_TRUE(errors_.Has("E2011042101:Illegal SWB file.(path:" + path + ")")) << errors_.Dump();
  EXPECT_EQ(mwAuraSwb_GetNumContents(b), 0);
  EXPECT_EQ(mwAuraSwb_Release(b), 0);
  // A header area of noise after the signature.
  SwbBytes broken = SwbPattern(4096, 5);
  std::memcpy(broken.data(), "BPK ", 4);
  const std::string broken_path = Write("broken.bpk", broken);
  errors_.Clear();
  b = mwAuraSwb_CreateFileBank(nullptr, 0, nullptr, broken_path.c_str(), 1, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Load(b), MW_AURA_SWB_STATUS_ERROR);
  EXPECT_TRUE(errors_.Has("E2011042101:Illegal SWB file.(path:" + broken_path + ")"))
      << errors_.Dump();
  EXPECT_EQ(mwAuraSwb_Release(b), 0);
}

}  // namespace
