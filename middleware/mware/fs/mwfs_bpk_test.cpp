#include "middleware/mware/fs/mwfs_bpk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/fs/mwfs_io.h"
#include "middleware/mware/fs/mwfs_loader.h"
#include "middleware/mware/fs/testsupport/bpkwriter.h"
#include "middleware/mware/fs/testsupport/fslibrary.h"
#include "middleware/mware/fs/testsupport/loadsupport.h"
#include "middleware/mware/fs/testsupport/lzpackwriter.h"
#include "native/testsupport/threadcount.h"

namespace {

using mwfstest::BpkFile;
using mwfstest::BpkGroup;
using mwfstest::BpkLayout;
using mwfstest::BpkOptions;
using mwfstest::BpkWriter;
using mwfstest::Bytes;
using mwfstest::FsLibrary;
using mwfstest::LzpackCompress;
using mwfstest::Pattern;
using mwfstest::TempFolder;
using mwfstest::WaitBinding;
using mwfstest::WaitLoader;
using mwtest::ErrorCapture;
using native::testsupport::ThreadsLeft;

std::string Text(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"pilot ",   "machine ", "beam rifle ", "shield ",
                                       "stage ",   "\n",       "HP 4200 ",    "EN 180 ",
                                       "carrier ", "launch ",  "attack ",     "evade "};
  std::string s;
  uint32_t x = seed;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    s += kWords[(x >> 16) % (sizeof kWords / sizeof kWords[0])];
  }
  s.resize(n);
  return s;
}

// A file of the test archives: its contents, and whether it is stored
// MWLZPACK-compressed.
struct Entry {
  std::string directory;
  std::string name;
  std::string data;
  bool compress;
  int32_t id;
  std::string user;
};

std::vector<Entry> GameFiles() {
  return {
      {"sound", "bgm.scb", Pattern(3000, 1), false, 12, "bgm"},
      {"script", "stage01.txt", Text(40000, 2), true, 3, ""},
      {"", "readme.txt", Text(900, 3), true, 40, "top"},
      {"image/unit", "gundam.raw", Text(9000, 4) + Pattern(100, 4), true, 7, ""},
      {"image/unit", "zaku.raw", Pattern(5000, 5), false, 8, ""},
      {"data", "empty.bin", "", false, 99, ""},
  };
}

BpkFile ToFile(const Entry& e) {
  BpkFile f;
  f.directory = e.directory;
  f.name = e.name;
  f.id = e.id;
  f.user = e.user;
  if (e.compress) {
    f.stored = LzpackCompress(e.data);
    f.extracted_size = static_cast<uint32_t>(e.data.size());
  } else {
    f.stored = Bytes(e.data);
  }
  return f;
}

std::vector<uint8_t> Build(const std::vector<Entry>& entries, BpkOptions options,
                           BpkLayout* layout = nullptr) {
  BpkWriter w(std::move(options));
  for (const Entry& e : entries) w.Add(ToFile(e));
  return w.Build(layout);
}

// A heap on the stack for the reader functions.
struct Heap {
  alignas(16) uint8_t memory[32 * 1024];
  MwCheap* heap = CHeapCreate(memory, sizeof memory);
  MwBpkAllocator allocator{};
  Heap() { mwBpkAnalyzer_MakeHeapAllocator(heap, &allocator); }
};

std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Adds delta to the big-endian 32-bit number at b[at].
void AddBE32(std::vector<uint8_t>& b, size_t at, uint32_t delta) {
  const uint32_t v =
      uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
  mwtest::UtfWriter::PutBE32(b, at, v + delta);
}

// Paths as the file system keeps them.
std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

TEST(MwBpkReader, HeaderLimitsAndDefaults) {
  struct Case {
    const char* name;
    BpkOptions options;
    std::function<void(std::vector<uint8_t>&)> patch;
    int32_t reason;
    std::function<void(const MwBpkHeader&)> check;
  };
  auto set_size = [](uint32_t size) {
    return [size](std::vector<uint8_t>& b) { mwfstest::PutLE32(b, 8, size); };
  };
  BpkOptions no_mode;
  no_mode.id_map = true;
  no_mode.omit = {"BpkMode", "EnableFileName"};
  BpkOptions no_enables;
  no_enables.id_map = true;
  no_enables.table_checksums = true;
  no_enables.header_values = {{"TocCrc", 0}, {"GtocCrc", 0}};
  no_enables.omit = {"EnableTocCrc", "EnableFileCrc"};
  BpkOptions crc_table;
  crc_table.id_map = true;
  crc_table.table_checksums = true;
  crc_table.crc_table = true;
  BpkOptions masked;
  masked.masked = {-1};
  const Case cases[] = {
      {"written",
       {},
       nullptr,
       MWBPK_HEADER_OK,
       [](const MwBpkHeader& h) {
         EXPECT_EQ(h.bpk_mode, 1);
         EXPECT_EQ(h.files, 6u);
         EXPECT_EQ(h.content_offset, 2048u);
         EXPECT_STREQ(h.comment, "test archive");
       }},
      {"table of 2032 bytes fits", {}, set_size(2032), MWBPK_HEADER_OK, nullptr},
      {"table of 2033 bytes is broken", {}, set_size(2033), MWBPK_HEADER_BROKEN, nullptr},
      {"size field above 32 bits uses the low bits",
       {},
       [](std::vector<uint8_t>& b) { b[12] = 1; },
       MWBPK_HEADER_OK,
       nullptr},
      {"not a BPK", {}, [](std::vector<uint8_t>& b) { b[3] = 'X'; }, MWBPK_HEADER_NOT_BPK, nullptr},
      {"masked", masked, nullptr, MWBPK_HEADER_MASKED, nullptr},
      {"lying table",
       {},
       [](std::vector<uint8_t>& b) { AddBE32(b, 16 + 4, 1); },
       MWBPK_HEADER_BROKEN,
       nullptr},
      {"BpkMode from the chunks", no_mode, nullptr, MWBPK_HEADER_OK,
       [](const MwBpkHeader& h) {
         EXPECT_EQ(h.bpk_mode, 2);
         EXPECT_EQ(h.enable_file_name, 1);
       }},
      {"checksum switches from the checksums", no_enables, nullptr, MWBPK_HEADER_OK,
       [](const MwBpkHeader& h) {
         EXPECT_NE(h.itoc_crc, 0u);
         EXPECT_EQ(h.enable_toc_crc, 1);
         EXPECT_EQ(h.enable_file_crc, 1);
       }},
      {"checksums from the CrcTable", crc_table, nullptr, MWBPK_HEADER_OK,
       [](const MwBpkHeader& h) {
         EXPECT_NE(h.toc_crc, 0u);
         EXPECT_NE(h.itoc_crc, 0u);
         EXPECT_EQ(h.gtoc_crc, 0u);  // no GTOC
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bpk = Build(GameFiles(), c.options);
    bpk.resize(2048);
    if (c.patch) c.patch(bpk);
    Heap heap;
    MwBpkHeader h{};
    int32_t files = -1;
    int32_t reason = -1;
    ErrorCapture errors;
    EXPECT_EQ(mwBpkAnalyzer_ReadHeader(&files, &h, bpk.data(), 2048, &heap.allocator, &reason),
              c.reason == MWBPK_HEADER_OK ? 1 : 0);
    EXPECT_EQ(reason, c.reason);
    if (c.reason == MWBPK_HEADER_OK) {
      EXPECT_EQ(files, 6);
    }
    if (c.check) c.check(h);
  }
}

TEST(MwBpkReader, HeaderReadsStayInsideTheBytesGiven) {
  std::vector<uint8_t> bpk = Build(GameFiles(), {});
  BpkLayout layout;
  Build(GameFiles(), {}, &layout);
  Heap heap;
  MwBpkHeader h{};
  int32_t reason = -1;
  // Exactly the header chunk: read; one byte less: refused, and nothing past
  // the copy is touched (ASan watches the exact-size copy).
  for (size_t cut : {size_t{16} + layout.header_table_size, size_t{15} + layout.header_table_size,
                     size_t{12}, size_t{3}}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> exact(bpk.begin(), bpk.begin() + static_cast<std::ptrdiff_t>(cut));
    const int32_t ok = mwBpkAnalyzer_ReadHeader(
        nullptr, &h, exact.data(), static_cast<int64_t>(cut), &heap.allocator, &reason);
    EXPECT_EQ(ok, cut == 16 + layout.header_table_size ? 1 : 0);
    if (cut == 3) {
      EXPECT_EQ(reason, MWBPK_HEADER_NOT_BPK);
    }
  }
  // A heap too small for the header table is a memory failure, not a broken BPK.
  alignas(16) uint8_t tiny[512];
  MwBpkAllocator small{};
  mwBpkAnalyzer_MakeHeapAllocator(CHeapCreate(tiny, sizeof tiny), &small);
  EXPECT_EQ(mwBpkAnalyzer_ReadHeader(nullptr, &h, bpk.data(), 2048, &small, &reason), 0);
  EXPECT_EQ(reason, MWBPK_HEADER_NO_MEMORY);
  // ClearHeader keeps the update time only.
  ASSERT_EQ(mwBpkAnalyzer_ReadHeader(nullptr, &h, bpk.data(), 2048, &heap.allocator, &reason), 1);
  mwBpkAnalyzer_ClearHeader(&h);
  EXPECT_NE(h.update_date_time, 0u);
  EXPECT_EQ(h.toc_offset, 0u);
  EXPECT_EQ(h.files, 0u);
  EXPECT_STREQ(h.tvers, "");
}

TEST(MwBpkReader, TableChecksums) {
  EXPECT_EQ(mwBpkAnalyzer_CalculateTableCrc(MWBPK_TABLE_TOC, nullptr, 0), 0x21524110u);
  BpkOptions o;
  o.id_map = true;
  o.table_checksums = true;
  BpkLayout l;
  std::vector<uint8_t> bpk = Build(GameFiles(), o, &l);
  Heap heap;
  MwBpkHeader h{};
  ASSERT_EQ(mwBpkAnalyzer_ReadHeader(nullptr, &h, bpk.data(), 2048, &heap.allocator, nullptr), 1);
  const uint8_t* toc = bpk.data() + l.toc_offset;
  const uint8_t* itoc = bpk.data() + l.itoc_offset;
  const int64_t toc_size = static_cast<int64_t>(l.toc_size);
  const int32_t saved = mwBpkAnalyzer_GetCrcCheck();
  mwBpkAnalyzer_SetCrcCheck(1);
  EXPECT_EQ(mwBpkAnalyzer_CheckTocCrc32(&h, MWBPK_TABLE_TOC, toc, toc_size), 0);
  EXPECT_EQ(
      mwBpkAnalyzer_CheckTocCrc32(&h, MWBPK_TABLE_ITOC, itoc, static_cast<int64_t>(l.itoc_size)),
      0);
  EXPECT_EQ(mwBpkAnalyzer_CheckTocCrc32(&h, MWBPK_TABLE_GTOC, nullptr, 0), 0);  // no GTOC
  EXPECT_EQ(mwBpkAnalyzer_CheckTocCrc32(&h, MWBPK_TABLE_TOC, toc, toc_size - 1),
            -1);  // short chunk
  std::vector<uint8_t> changed(toc, toc + toc_size);
  changed[40] ^= 1;
  EXPECT_EQ(mwBpkAnalyzer_CheckTocCrc32(&h, MWBPK_TABLE_TOC, changed.data(), toc_size), -1);
  MwBpkHeader unexpected = h;
  unexpected.toc_crc = 0;
  EXPECT_EQ(mwBpkAnalyzer_CheckTocCrc32(&unexpected, MWBPK_TABLE_TOC, toc, toc_size), -1);
  {
    ErrorCapture errors;
    EXPECT_EQ(mwBpkAnalyzer_CheckTocCrc32(&h, 3, toc, toc_size), 0);
    EXPECT_TRUE(
        errors.Has("E2015120612FS:Illegal toc type for mwBpkAnalyzer_CheckTocCrc32(type:3)"));
  }
  mwBpkAnalyzer_SetCrcCheck(0);
  EXPECT_EQ(mwBpkAnalyzer_CheckTocCrc32(&h, MWBPK_TABLE_TOC, changed.data(), toc_size), 0);
  mwBpkAnalyzer_SetCrcCheck(saved);
}

TEST(MwBpkReader, IdOnlyFilesLieInIdOrderPaddedToTheAlignment) {
  BpkOptions o;
  o.id_only = true;
  o.align = 2048;
  o.file_checksums = true;
  BpkWriter w(o);
  w.Add({"", "", Bytes(Pattern(3000, 1)), 0, 5, ""});
  w.Add({"", "", Bytes(Pattern(100, 2)), 0, 1, ""});
  w.Add({"", "", Bytes(Pattern(70000, 3)), 0, 7, ""});  // too large for DataL: in DataH
  w.Add({"", "", Bytes(Pattern(10, 4)), 0, 9, ""});
  BpkLayout l;
  const std::vector<uint8_t> bpk = w.Build(&l);
  Heap heap;
  MwBpkHeader h{};
  ASSERT_EQ(mwBpkAnalyzer_ReadHeader(nullptr, &h, bpk.data(), 2048, &heap.allocator, nullptr), 1);
  EXPECT_EQ(h.bpk_mode, 0);
  MwBpkItoc itoc{};
  const int64_t base = 1000;  // where the BPK would start in its file
  ASSERT_EQ(mwBpkAnalyzer_OpenItoc(&itoc, &h, bpk.data() + l.itoc_offset,
                                   static_cast<int64_t>(l.itoc_size), &heap.allocator, base),
            1);
  struct Case {
    int32_t id;
    bool found;
    int64_t offset;  // from ContentOffset
    int64_t size;
  };
  const Case cases[] = {
      {1, true, 0, 100},           {5, true, 2048, 3000}, {7, true, 6144, 70000},
      {9, true, 6144 + 71680, 10}, {4, false, 0, 0},      {0x10001, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    MwBpkLocation loc{-5, -5, -5};
    ASSERT_EQ(mwBpkAnalyzer_LookupItocById(&itoc, &loc, c.id), c.found ? 1 : 0);
    EXPECT_EQ(loc.stored_size, c.size);
    if (c.found) {
      EXPECT_EQ(loc.extracted_size, c.size);
      EXPECT_EQ(loc.offset, base + 2048 + c.offset);
    }
  }
  // The writer put them there.
  EXPECT_EQ(l.file_offsets[0], 2048u + 2048u);
  EXPECT_EQ(l.file_offsets[3], 2048u + 6144u + 71680u);
  mwBpkAnalyzer_CloseItoc(&itoc);
}

// ---- Through the binder, on the device threads ----

class BpkTest : public ::testing::Test {
 protected:
  BpkTest() { mwfstest::InstallLoaderAndBinder(); }
  void SetUp() override { Start(0); }
  void TearDown() override {
    lib_.reset();
    EXPECT_EQ(ThreadsLeft("MW FS"), 0);
    EXPECT_FALSE(errors_.Has("E2008071801")) << errors_.Dump();  // no handle left in a pool
  }

  void Start(int32_t crc_check) {
    lib_.reset();
    config_ = mwfstest::ProgramConfig();
    config_.enable_crc_check = crc_check;
    lib_ = std::make_unique<FsLibrary>(&config_);
    ASSERT_EQ(lib_->result(), 0) << errors_.Dump();
    ASSERT_EQ(mwFsBinder_Create(&binder_), 0);
  }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return dir_.Write(name, Str(bytes));
  }

  // The work a BPK file needs, from its first 2048 bytes.
  static int32_t WorkFor(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> head(2048, 0);
    in.read(head.data(), 2048);
    int32_t size = -1;
    EXPECT_EQ(mwBpkAnalyzer_CalculateBindWorkSize(head.data(), in.gcount(), &size), 0);
    return size;
  }

  // Binds path with work of work_size bytes (-1: what it needs; 0: none,
  // from the binder heap); the id, 0 when refused.
  uint32_t Bind(const std::string& path, int32_t work_size = -1, MwFsBinderHn source = nullptr) {
    if (work_size < 0) work_size = WorkFor(path);
    void* work = nullptr;
    if (work_size > 0) {
      works_.push_back(
          std::make_unique<std::vector<uint8_t>>(static_cast<size_t>(work_size), 0xAB));
      work = works_.back()->data();
    }
    uint32_t id = 0;
    mwFsBinder_BindBpk(binder_, source, path.c_str(), work, work_size, &id);
    return id;
  }

  struct Loaded {
    int32_t status = -1;
    std::string data;
  };
  // Loads a file through the binder: by path, or by ID when path is null.
  Loaded Load(const char* path, int32_t id = -1, int64_t buffer_size = 1 << 17) {
    Loaded r;
    MwFsLoaderHn l = nullptr;
    EXPECT_EQ(mwFsLoader_Create(&l), 0);
    std::vector<uint8_t> buffer(static_cast<size_t>(buffer_size));
    int32_t result = -1;
    if (path != nullptr) {
      result = mwFsLoader_Load(l, binder_, path, 0, buffer_size, buffer.data(), buffer_size);
    } else if (mwFsLoader_RegisterFileById(l, binder_, id) == 0) {
      result = mwFsLoader_LoadRegisteredFile(l, 0, buffer_size, buffer.data(), buffer_size);
    }
    if (result == 0) {
      r.status = WaitLoader(l);
      int64_t size = -1;
      mwFsLoader_GetLoadedSize64(l, &size);
      if (r.status == MWFS_LOADER_STATUS_COMPLETE)
        r.data.assign(buffer.begin(), buffer.begin() + size);
    } else {
      mwFsLoader_GetStatus(l, &r.status);
    }
    mwFsLoader_Destroy(l);
    return r;
  }

  bool Found(const char* path, MwFsBinderFileInfo* info = nullptr) {
    MwFsBinderFileInfo local{};
    int32_t found = 0;
    mwFsBinder_Find(binder_, path, info != nullptr ? info : &local, &found);
    return found != 0;
  }

  ErrorCapture errors_;
  TempFolder dir_;
  MwFsConfig config_{};
  std::vector<std::unique_ptr<std::vector<uint8_t>>> works_;
  std::unique_ptr<FsLibrary> lib_;
  MwFsBinderHn binder_ = nullptr;
};

TEST_F(BpkTest, FilesLoadByPathIdAndNumberAndDecompressInPlace) {
  Start(1);  // table and file checksums tested
  const std::vector<Entry> entries = GameFiles();
  for (bool sorted : {true, false}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    BpkOptions o;
    o.sorted = sorted;
    o.id_map = true;
    o.file_checksums = true;
    o.table_checksums = true;
    o.codec = 0;
    BpkLayout layout;
    const std::string path =
        Write(sorted ? "game.bpk" : "unsorted.bpk", Build(entries, o, &layout));
    const uint32_t id = Bind(path);
    ASSERT_NE(id, 0u) << errors_.Dump();
    ASSERT_EQ(WaitBinding(id), MWFS_BIND_STATUS_COMPLETE) << errors_.Dump();
    errors_.Clear();

    for (const Entry& e : entries) {
      SCOPED_TRACE(e.name);
      const std::string full = e.directory.empty() ? e.name : e.directory + "/" + e.name;
      // Stored MWLZPACK files come back decoded; the others as they are.
      const Loaded by_path = Load(full.c_str());
      EXPECT_EQ(by_path.status, MWFS_LOADER_STATUS_COMPLETE);
      EXPECT_EQ(by_path.data, e.data);
      const Loaded by_id = Load(nullptr, e.id);
      EXPECT_EQ(by_id.status, MWFS_LOADER_STATUS_COMPLETE);
      EXPECT_EQ(by_id.data, e.data);
      const Loaded by_id_path = Load(("x/ID=" + std::to_string(e.id)).c_str());
      EXPECT_EQ(by_id_path.data, e.data);
    }
    // Paths: a leading separator, either separator, letters in either case.
    MwFsBinderFileInfo info{};
    ASSERT_TRUE(Found("/Sound/BGM.SCB", &info));
    EXPECT_EQ(info.path, Backslashed(path));
    EXPECT_EQ(info.offset, static_cast<int64_t>(layout.file_offsets[0]));
    EXPECT_EQ(info.stored_size, 3000);
    EXPECT_EQ(info.extracted_size, 3000);  // written as 0: the stored size
    EXPECT_EQ(info.bind_id, id);
    EXPECT_NE(info.file_handle, nullptr);  // the BPK's own open handle
    EXPECT_TRUE(Found("\\IMAGE\\unit\\Zaku.raw"));
    EXPECT_TRUE(Found("readme.txt"));
    EXPECT_FALSE(Found("sound/bgm.scb2"));
    EXPECT_FALSE(Found("sound/bgm.sc"));
    EXPECT_FALSE(Found("bgm.scb"));
    EXPECT_FALSE(Found("//sound/bgm.scb"));  // one separator is skipped, not two
    EXPECT_EQ(Load(nullptr, 1234).status, MWFS_LOADER_STATUS_ERROR);

    // Content numbers are TOC rows.
    const int row = layout.toc_row[2];
    char number[16];
    snprintf(number, sizeof number, "*%09d", row);
    EXPECT_EQ(Load(number).data, entries[2].data);
    std::vector<MwBpkContentsRecord> records(entries.size());
    ASSERT_EQ(mwFsBinder_GetContentsFileInfoByIndex(id, 0, static_cast<int32_t>(entries.size()),
                                                    records.data()),
              0);
    for (size_t i = 0; i < entries.size(); ++i) {
      const MwBpkContentsRecord& r = records[static_cast<size_t>(layout.toc_row[i])];
      EXPECT_EQ(r.id, entries[i].id);
      EXPECT_EQ(r.offset, static_cast<int64_t>(layout.file_offsets[i]));
      EXPECT_EQ(r.extracted_size, static_cast<int32_t>(entries[i].data.size()));
      const std::vector<uint8_t> stored = ToFile(entries[i]).stored;
      EXPECT_EQ(r.checksum,
                stored.empty() ? 0u : mwfstest::FileChecksum(stored));  // none for empty files
    }
    EXPECT_EQ(mwFsBinder_GetContentsFileInfoByIndex(id, 5, 2, records.data()), -1);
    EXPECT_TRUE(errors_.Has("E2007032002"));
    EXPECT_EQ(mwFsBinder_GetBpkCodec(id), 0);
    errors_.Clear();
    ASSERT_EQ(mwFsBinder_Unbind(id), 0);
    EXPECT_FALSE(Found("readme.txt"));
  }
  // Every file the bindings opened is closed again.
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
  EXPECT_EQ(mwFsLoader_GetUsedCount(1), 0);
}

TEST_F(BpkTest, IdOnlyArchivesLoadById) {
  BpkOptions o;
  o.id_only = true;
  o.align = 2048;
  const std::vector<Entry> entries = {
      {"", "", Text(5000, 1), true, 2, ""},
      {"", "", Pattern(70000, 2), false, 9, ""},  // DataH
      {"", "", Pattern(333, 3), false, 4, ""},
  };
  const std::string path = Write("voices.bpk", Build(entries, o));
  const uint32_t id = Bind(path);
  ASSERT_EQ(WaitBinding(id), MWFS_BIND_STATUS_COMPLETE) << errors_.Dump();
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(Load(nullptr, e.id).data, e.data);
  }
  // Positions run through DataL (IDs 2, 4), then DataH (ID 9).
  EXPECT_EQ(Load("*000000001").data, entries[2].data);
  EXPECT_EQ(Load("*000000002").data, entries[1].data);
  EXPECT_EQ(Load("*000000003").status, MWFS_LOADER_STATUS_ERROR);
  EXPECT_FALSE(Found("anything"));  // no names
}

TEST_F(BpkTest, ABpkInsideAnotherBindingIsReadThroughIt) {
  const std::vector<Entry> inner_entries = {{"voice", "hello.wav", Pattern(4000, 8), false, 1, ""},
                                            {"voice", "bye.wav", Text(6000, 9), true, 2, ""}};
  const std::vector<uint8_t> inner = Build(inner_entries, {});
  BpkWriter outer_writer;
  outer_writer.Add({"packs", "inner.bpk", inner, 0, 1, ""});
  outer_writer.Add({"", "other.bin", Bytes(Pattern(77, 1)), 0, 2, ""});
  const std::string outer_path = Write("outer.bpk", outer_writer.Build());
  const uint32_t outer = Bind(outer_path);
  ASSERT_EQ(WaitBinding(outer), MWFS_BIND_STATUS_COMPLETE) << errors_.Dump();

  int32_t inner_work = -1;
  ASSERT_EQ(mwBpkAnalyzer_CalculateBindWorkSize(inner.data(), 2048, &inner_work), 0);
  const uint32_t nested = Bind("packs/inner.bpk", inner_work, binder_);
  ASSERT_NE(nested, 0u);
  ASSERT_EQ(WaitBinding(nested), MWFS_BIND_STATUS_COMPLETE) << errors_.Dump();
  EXPECT_EQ(Load("voice/hello.wav").data, inner_entries[0].data);
  EXPECT_EQ(Load("voice/bye.wav").data, inner_entries[1].data);
  MwFsBinderFileInfo info{};
  ASSERT_TRUE(Found("voice/hello.wav", &info));
  EXPECT_EQ(info.path, Backslashed(outer_path));  // read from the outer file
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 1);      // both read through the outer BPK's one handle

  // The nested binding goes with the one it was read from.
  ASSERT_EQ(mwFsBinder_Unbind(outer), 0);
  EXPECT_FALSE(Found("voice/hello.wav"));
  mwFsBinder_CleanImplicitUnbindList();
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
}

TEST_F(BpkTest, BrokenArchivesFailToMountWithAReport) {
  Start(1);
  struct Case {
    const char* name;
    BpkOptions options;
    std::function<void(std::vector<uint8_t>&, const BpkLayout&)> patch;
    const char* message;
  };
  BpkOptions checked;
  checked.table_checksums = true;
  BpkOptions masked_toc;
  masked_toc.masked = {0};
  BpkOptions masked_header;
  masked_header.masked = {-1};
  BpkOptions lying_toc_size;
  lying_toc_size.header_values = {{"TocSize", 1ull << 40}};
  BpkOptions lying_content;
  lying_content.id_only = true;
  lying_content.header_values = {{"ContentOffset", 1ull << 20}};
  BpkOptions lying_map;
  lying_map.id_map = true;
  auto patch_row_offset = [](uint64_t offset) {
    return [offset](std::vector<uint8_t>& b, const BpkLayout& l) {
      // The file offset column (4) of TOC row 1.
      mwtest::UtfWriter::PutBE64(b, l.toc_offset + 16 + l.toc.row_value[4] + l.toc.row_width,
                                 offset);
    };
  };
  const Case cases[] = {
      {"not a BPK",
       {},
       [](std::vector<uint8_t>& b, const BpkLayout&) { b[0] = 'Q'; },
       "E2011022805"},
      {"empty file",
       {},
       [](std::vector<uint8_t>& b, const BpkLayout&) { b.clear(); },
       "E2011022805"},
      {"header chunk too large",
       {},
       [](std::vector<uint8_t>& b, const BpkLayout&) { mwfstest::PutLE32(b, 8, 2033); },
       "E2011022806"},
      {"file ends inside the header",
       {},
       [](std::vector<uint8_t>& b, const BpkLayout&) { b.resize(100); },
       "E2011022806"},
      {"masked header", masked_header, nullptr,
       "E2024121320:BPK Analyzer::A masked table can not be read.GET_HEADER"},
      {"masked TOC", masked_toc, nullptr,
       "E2024121320:BPK Analyzer::A masked table can not be read.GET_TOC"},
      {"TOC size past the end", lying_toc_size, nullptr,
       "E2024121321:BPK Analyzer::The table points outside the BPK file.ALLOC_TOC"},
      {"file cut inside the TOC",
       {},
       [](std::vector<uint8_t>& b, const BpkLayout& l) { b.resize(l.toc_offset + l.toc_size / 2); },
       "E2024121321:BPK Analyzer::The table points outside the BPK file.ALLOC_TOC"},
      {"TOC row beyond the file",
       {},
       patch_row_offset(1ull << 33),
       "E2024121321:BPK Analyzer::The table points outside the BPK file.GET_TOC"},
      {"TOC row offset near 2^64",
       {},
       patch_row_offset(~0ull - 100),
       "E2024121321:BPK Analyzer::The table points outside the BPK file.GET_TOC"},
      {"ID-only content past the end", lying_content, nullptr,
       "E2024121321:BPK Analyzer::The table points outside the BPK file.GET_ITOC"},
      {"TOC table lies about its size",
       {},
       [](std::vector<uint8_t>& b, const BpkLayout& l) {
         AddBE32(b, l.toc_offset + 16 + 4, 8);
       },  // the @UTF body size
       "E2011022806"},
      {"TOC checksum differs", checked,
       [](std::vector<uint8_t>& b, const BpkLayout& l) {
         b[l.toc_offset + l.toc_size - 3] ^= 0x20;
       },
       "E2013092525:BPK Analyzer::CRC Error in GET_TOC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BpkLayout layout;
    std::vector<uint8_t> bytes = Build(GameFiles(), c.options, &layout);
    if (c.patch) c.patch(bytes, layout);
    const std::string path = Write("broken.bpk", bytes);
    errors_.Clear();
    const uint32_t id = Bind(path, 64 * 1024);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(WaitBinding(id), MWFS_BIND_STATUS_ERROR);
    EXPECT_TRUE(errors_.Has(c.message)) << errors_.Dump();
    EXPECT_FALSE(Found("readme.txt"));
    ASSERT_EQ(mwFsBinder_Unbind(id), 0);
    EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
    EXPECT_EQ(mwFsLoader_GetUsedCount(1), 0);
  }
  // A missing file fails the same way (the open fails).
  errors_.Clear();
  const uint32_t missing = Bind(dir_.path() + "/none.bpk", 64 * 1024);
  EXPECT_EQ(WaitBinding(missing), MWFS_BIND_STATUS_ERROR);
}

TEST_F(BpkTest, LyingMapRowsAreNotFollowed) {
  BpkOptions o;
  o.id_map = true;
  BpkWriter w(o);
  const std::vector<Entry> entries = GameFiles();
  for (const Entry& e : entries) w.Add(ToFile(e));
  std::vector<uint8_t> bytes = w.Build();
  // Re-point the map row of the smallest ID past the TOC: the table itself
  // stays valid, the lookup must not follow it.
  BpkLayout layout;
  w.Build(&layout);
  // Map rows: (ID, TOC row) of 4 bytes each, sorted by ID; row 0 is ID 3.
  mwtest::UtfWriter map_probe("CpkItocInfo");
  map_probe.AddColumn("ID", 4, mwtest::UtfStorage::kPerRow);
  map_probe.AddColumn("TocIndex", 4, mwtest::UtfStorage::kPerRow);
  map_probe.AddRow({mwtest::UtfCell::Int(0), mwtest::UtfCell::Int(0)});
  mwtest::UtfLayout map_layout;
  map_probe.Build(&map_layout);
  mwtest::UtfWriter::PutBE32(bytes, layout.itoc_offset + 16 + map_layout.row_value[1], 1000);
  const std::string path = Write("map.bpk", bytes);
  const uint32_t id = Bind(path);
  ASSERT_EQ(WaitBinding(id), MWFS_BIND_STATUS_COMPLETE) << errors_.Dump();
  EXPECT_EQ(Load(nullptr, 3).status, MWFS_LOADER_STATUS_ERROR);  // ID 3's row is a lie
  EXPECT_EQ(Load(nullptr, 7).data, entries[3].data);             // the others are fine
}

TEST_F(BpkTest, FileChecksumsAreTestedWhenTheSettingIsOn) {
  BpkOptions o;
  o.file_checksums = true;
  BpkLayout layout;
  std::vector<uint8_t> bytes = Build(GameFiles(), o, &layout);
  bytes[layout.file_offsets[4] + 10] ^= 0xFF;  // zaku.raw, stored plain
  const std::string path = Write("crc.bpk", bytes);
  for (int32_t setting : {1, 0}) {
    SCOPED_TRACE(setting);
    Start(setting);
    const uint32_t id = Bind(path);
    ASSERT_EQ(WaitBinding(id), MWFS_BIND_STATUS_COMPLETE) << errors_.Dump();
    errors_.Clear();
    const Loaded r = Load("image/unit/zaku.raw");
    EXPECT_EQ(r.status, setting == 1 ? MWFS_LOADER_STATUS_ERROR : MWFS_LOADER_STATUS_COMPLETE);
    EXPECT_EQ(errors_.Has("W2009040601:CRC check failure."), setting == 1);
    EXPECT_EQ(Load("sound/bgm.scb").status, MWFS_LOADER_STATUS_COMPLETE);
  }
}

TEST_F(BpkTest, CompressedMembersThatCannotBeDecodedFailTheLoad) {
  const std::string noise = Pattern(5000, 11);
  BpkWriter w;
  BpkFile grows{"", "noise.bin", LzpackCompress(noise), static_cast<uint32_t>(noise.size()), 1, ""};
  BpkFile unsigned_data{"",  "plain.bin", Bytes(Pattern(400, 12)),
                        800, 2,           ""};  // says compressed, is not
  BpkFile fine{"", "fine.txt", LzpackCompress(Text(8000, 13)), 8000, 3, ""};
  w.Add(grows);
  w.Add(unsigned_data);
  w.Add(fine);
  const std::string path = Write("packed.bpk", w.Build());
  const uint32_t id = Bind(path);
  ASSERT_EQ(WaitBinding(id), MWFS_BIND_STATUS_COMPLETE) << errors_.Dump();
  struct Case {
    const char* path;
    int64_t buffer;
    int32_t status;
    const char* message;
  };
  const Case cases[] = {
      // Data that grows would overwrite its own input when decoded in place.
      {"noise.bin", 1 << 17, MWFS_LOADER_STATUS_ERROR, "E2008090502:Decoded size is incorrect."},
      {"plain.bin", 1 << 17, MWFS_LOADER_STATUS_ERROR,
       "E2008090501:Failed to get compressed data size."},
      {"fine.txt", 7999, MWFS_LOADER_STATUS_ERROR,
       "E2008090510:Can not load a part of compressed data. Load whole of data at a time."},
      {"fine.txt", 8000, MWFS_LOADER_STATUS_COMPLETE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    errors_.Clear();
    const Loaded r = Load(c.path, -1, c.buffer);
    EXPECT_EQ(r.status, c.status);
    if (c.message != nullptr) {
      EXPECT_TRUE(errors_.Has(c.message)) << errors_.Dump();
    }
  }
  EXPECT_EQ(Load("fine.txt").data, Text(8000, 13));
}

TEST_F(BpkTest, TablesComeFromTheWorkOrTheUserHeap) {
  // Enough files that the tables do not fit where the header was read.
  std::vector<Entry> entries;
  for (int i = 0; i < 300; ++i)
    entries.push_back({"dir", "file" + std::to_string(i), Pattern(20, i), false, i, ""});
  BpkOptions o;
  o.id_map = true;
  const std::string path = Write("work.bpk", Build(entries, o));
  const int32_t need = WorkFor(path);
  int32_t bare = -1;
  int32_t header_stage = -1;
  ASSERT_EQ(MwFsBinder_GetWorkSizeBindBpk(&bare, 0), 0);
  ASSERT_EQ(MwFsBinder_GetWorkSizeBindBpk(&header_stage, 1), 0);
  EXPECT_GE(bare, MWFS_BPK_MIN_WORK_SIZE);
  EXPECT_EQ(bare, header_stage);  // no user heap: the header stage is always part of it
  EXPECT_LT(header_stage, need);

  // Work for the header only: the report names the missing bytes, and that
  // much more is enough.
  const uint32_t short_id = Bind(path, header_stage);
  EXPECT_EQ(WaitBinding(short_id), MWFS_BIND_STATUS_ERROR);
  int missing = -1;
  for (const std::string& m : errors_.Messages()) {
    if (sscanf(m.c_str(), "E2008020104F:BPK Analyzer::Need %d byte more memory.", &missing) == 1)
      break;
  }
  ASSERT_GT(missing, 0) << errors_.Dump();
  EXPECT_TRUE(errors_.Has("E2008020104F:BPK Analyzer::Need " + std::to_string(missing) +
                          " byte more memory. Increase the work area size for Bind BPK.ALLOC_TOC"))
      << errors_.Dump();
  EXPECT_NEAR(header_stage + missing, need, 64);
  mwFsBinder_Unbind(short_id);
  const uint32_t enough = Bind(path, header_stage + missing);
  EXPECT_EQ(WaitBinding(enough), MWFS_BIND_STATUS_COMPLETE) << errors_.Dump();
  EXPECT_EQ(Load("dir/file299").data, Pattern(20, 299));
  mwFsBinder_Unbind(enough);

  // Too little even for the header.
  errors_.Clear();
  const uint32_t tiny = Bind(path, MWFS_BPK_MIN_WORK_SIZE);
  EXPECT_EQ(WaitBinding(tiny), MWFS_BIND_STATUS_ERROR);
  EXPECT_TRUE(errors_.Has("E2007070502")) << errors_.Dump();
  mwFsBinder_Unbind(tiny);

  // With a user heap, a binding without work takes everything from it, and
  // gives every block back when it goes.
  static std::atomic<int> live{0};
  auto allocate = [](void*, size_t size) -> void* {
    ++live;
    return malloc(size);
  };
  auto release = [](void*, void* block) {
    --live;
    free(block);
  };
  ASSERT_EQ(mwFsBinder_SetUserHeapFunc(allocate, release, nullptr), 0);
  ASSERT_EQ(MwFsBinder_GetWorkSizeBindBpk(&bare, 0), 0);
  EXPECT_EQ(bare, MWFS_BPK_MIN_WORK_SIZE + 32);
  const uint32_t heap_id = Bind(path, 0);
  ASSERT_EQ(WaitBinding(heap_id), MWFS_BIND_STATUS_COMPLETE) << errors_.Dump();
  EXPECT_GT(live.load(), 1);  // the binding's work and its tables
  EXPECT_EQ(Load(nullptr, 123).data, Pattern(20, 123));
  ASSERT_EQ(mwFsBinder_Unbind(heap_id), 0);
  EXPECT_EQ(live.load(), 0);
  ASSERT_EQ(mwFsBinder_SetUserHeapFunc(nullptr, nullptr, nullptr), 0);
}

TEST_F(BpkTest, ManyLoadersReadOneArchiveAtOnce) {
  std::vector<Entry> entries;
  for (int i = 0; i < 12; ++i) {
    entries.push_back({"d", "f" + std::to_string(i),
                       i % 2 ? Text(20000 + i * 100, i) : Pattern(30000, i), i % 2 == 1, 100 + i,
                       ""});
  }
  const std::string path = Write("many.bpk", Build(entries, {}));
  const uint32_t id = Bind(path);
  ASSERT_EQ(WaitBinding(id), MWFS_BIND_STATUS_COMPLETE);
  std::vector<MwFsLoaderHn> loaders(entries.size());
  std::vector<std::vector<uint8_t>> buffers(entries.size(), std::vector<uint8_t>(40000));
  for (size_t i = 0; i < entries.size(); ++i) {
    ASSERT_EQ(mwFsLoader_Create(&loaders[i]), 0);
    const std::string p = "d/f" + std::to_string(i);
    ASSERT_EQ(mwFsLoader_Load(loaders[i], binder_, p.c_str(), 0, 40000, buffers[i].data(), 40000),
              0);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(WaitLoader(loaders[i]), MWFS_LOADER_STATUS_COMPLETE);
    int64_t size = -1;
    mwFsLoader_GetLoadedSize64(loaders[i], &size);
    EXPECT_EQ(std::string(buffers[i].begin(), buffers[i].begin() + size), entries[i].data);
    mwFsLoader_Destroy(loaders[i]);
  }
}

TEST_F(BpkTest, AnalyzerObjectsMountAndFindGroupMembers) {
  BpkOptions o;
  o.groups = {
      {"voice", -1, {}},
      {"battle", 0, {0, 3}},
      {"event", 0, {4}},
      {"bgm", -1, {1, 2}},
  };
  const std::vector<Entry> entries = GameFiles();
  BpkLayout layout;
  const std::string path = Write("groups.bpk", Build(entries, o, &layout));
  std::vector<uint8_t> work(64 * 1024);
  MwBpkAnalyzer a;
  mwBpkAnalyzer_Create(&a, work.data(), static_cast<int64_t>(work.size()));
  ASSERT_EQ(mwBpkAnalyzer_StartMount(&a, path.c_str(), nullptr), 1);
  // Still reading the header: a second start is refused.
  EXPECT_EQ(mwBpkAnalyzer_StartMount(&a, path.c_str(), nullptr), 0);
  EXPECT_TRUE(errors_.Has("E2007030220:Previous mount process is still working."));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (mwBpkAnalyzer_GetState(&a) != MWBPK_STATE_MOUNTED &&
         mwBpkAnalyzer_GetState(&a) != MWBPK_STATE_FAILED &&
         std::chrono::steady_clock::now() < deadline) {
    if (mwBpkAnalyzer_Step(&a) == 0) mwThread_Sleep(1);
  }
  ASSERT_EQ(mwBpkAnalyzer_GetState(&a), MWBPK_STATE_MOUNTED) << errors_.Dump();
  EXPECT_EQ(mwBpkAnalyzer_HasToc(&a), 1);
  EXPECT_EQ(mwBpkAnalyzer_HasItoc(&a), 0);
  struct Case {
    const char* group;
    int32_t index;
    int file;  // -1: none
  };
  const Case cases[] = {
      {"voice/battle", 0, 0},   {"voice/battle", 1, 3}, {"/VOICE\\Battle", 1, 3},
      {"voice/event", 0, 4},    {"bgm", 1, 2},          {"voice/battle", 2, -1},
      {"voice//battle", 0, -1}, {"voice/none", 0, -1},  {"battle", 0, -1},
      {"voice", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " " + std::to_string(c.index));
    MwBpkFileInfo info{};
    ASSERT_EQ(mwBpkAnalyzer_FindGroupMember(&a, c.group, c.index, &info), c.file >= 0 ? 1 : 0);
    if (c.file >= 0) {
      EXPECT_STREQ(info.name, entries[static_cast<size_t>(c.file)].name.c_str());
      EXPECT_EQ(info.offset,
                static_cast<int64_t>(layout.file_offsets[static_cast<size_t>(c.file)]));
    } else {
      EXPECT_EQ(info.id, -1);
    }
  }
  // Lookups report what they cannot do.
  MwBpkFileInfo info{};
  EXPECT_EQ(mwBpkAnalyzer_FindByTocRow(&a, 6, &info), 0);
  EXPECT_TRUE(errors_.Has("E2007032002"));
  EXPECT_EQ(mwBpkAnalyzer_FindById(&a, 12, &info), 0);  // no ITOC: IDs are not looked up
  mwBpkAnalyzer_Destroy(&a);
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
  EXPECT_EQ(mwFsLoader_GetUsedCount(1), 0);
}

}  // namespace
