#include "middleware/mware/aura/auraex/mwauraex_scb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "tools/swbwriter/swbwriter.h"

namespace {

// Cue tables of a test sheet: cue ids and names to indices.
struct ScbTestTables {
  std::map<int32_t, int32_t> by_id;
  std::map<std::string, int32_t> by_name;
  bool* released = nullptr;
};

int32_t ScbTestById(void* tables, int32_t id) {
  const auto& m = static_cast<ScbTestTables*>(tables)->by_id;
  const auto it = m.find(id);
  return it != m.end() ? it->second : -1;
}
int32_t ScbTestByName(void* tables, const char* name) {
  const auto& m = static_cast<ScbTestTables*>(tables)->by_name;
  const auto it = m.find(name);
  return it != m.end() ? it->second : -1;
}
void ScbTestReleaseTables(void* tables) { *static_cast<ScbTestTables*>(tables)->released = true; }

int g_scb_live = 0;
void* ScbTestAlloc(void*, size_t size) {
  ++g_scb_live;
  return std::malloc(size);
}
void ScbTestFree(void*, void* block) {
  --g_scb_live;
  std::free(block);
}

class CueSheetListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_scb_live = 0;
    mwAura_SetUserAllocator(ScbTestAlloc, ScbTestFree, nullptr);
    ASSERT_EQ(mwAuraExScb_GetModuleOperations()->initialize(nullptr, nullptr, 0), 1);
  }
  void TearDown() override {
    mwAuraExScb_GetModuleOperations()->finalize();  // releases what a test left
    EXPECT_EQ(mwAuraExScb_GetCount(), 0);
    EXPECT_EQ(g_scb_live, 0);  // every bank the sheets owned was released
    mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
  }

  // A memory bank over an image the bank owns.
  MwAuraSwbHn Bank(int32_t id) {
    const std::vector<uint8_t> bytes = SwbWriter::Build({{id, std::vector<uint8_t>(40, 3)}});
    void* image = ScbTestAlloc(nullptr, bytes.size());
    std::memcpy(image, bytes.data(), bytes.size());
    return mwAuraSwb_CreateMemoryBank(image, static_cast<int64_t>(bytes.size()), 1);
  }

  MwAuraExScbHn Register(const std::string& name, ScbTestTables* tables,
                         std::vector<MwAuraSwbHn> streams = {}, bool borrowed = false) {
    MwAuraExScbDescription d{};
    d.name = name.c_str();
    d.memory_bank = Bank(1);
    d.stream_banks = streams.data();
    d.num_stream_banks = static_cast<int32_t>(streams.size());
    d.first_stream_bank_borrowed = borrowed ? 1 : 0;
    d.tables = tables;
    d.cue_index_by_id = ScbTestById;
    d.cue_index_by_name = ScbTestByName;
    d.release_tables = ScbTestReleaseTables;
    return mwAuraExScb_Register(&d);
  }

  mwtest::ErrorCapture errors_;
};

TEST_F(CueSheetListTest, LookupsSearchOneSheetOrEveryRegisteredOne) {
  bool released_a = false, released_b = false;
  ScbTestTables a{{{10, 0}, {11, 1}}, {{"shot", 0}, {"hit", 1}}, &released_a};
  ScbTestTables b{{{20, 0}, {11, 4}}, {{"voice", 0}}, &released_b};
  MwAuraExScbHn sa = Register("battle", &a);
  MwAuraExScbHn sb = Register("menu", &b);
  ASSERT_NE(sa, nullptr);
  ASSERT_NE(sb, nullptr);
  EXPECT_EQ(mwAuraExScb_GetCount(), 2);
  EXPECT_EQ(mwAuraExScb_FindByName("menu"), sb);
  EXPECT_EQ(mwAuraExScb_FindByName("Menu"), nullptr);
  EXPECT_STREQ(mwAuraExScb_GetName(sa), "battle");
  EXPECT_EQ(mwAuraExScb_GetCueIndexById(sb, 11), 4);
  EXPECT_EQ(mwAuraExScb_GetCueIndexById(nullptr, 11), 1);  // the first sheet holding it
  EXPECT_EQ(mwAuraExScb_GetCueIndexById(nullptr, 20), 0);
  EXPECT_EQ(mwAuraExScb_GetCueIndexByName(nullptr, "voice"), 0);
  EXPECT_EQ(mwAuraExScb_GetCueIndexByName(sa, "voice"), -1);
  EXPECT_TRUE(errors_.Messages().empty()) << errors_.Dump();
  struct Refusal {
    int32_t result;
    const char* message;
  };
  const Refusal refusals[] = {
      {mwAuraExScb_GetCueIndexById(nullptr, -1), "E2010053107:Invalid parameter."},
      {mwAuraExScb_GetCueIndexById(nullptr, 99), "E2010053106:Invalid parameter."},
      {mwAuraExScb_GetCueIndexByName(nullptr, nullptr), "E2010053103:Invalid parameter."},
      {mwAuraExScb_GetCueIndexByName(nullptr, "none"), "E2010053102:Invalid parameter."},
      {mwAuraExScb_Release(nullptr), "E2010053120:Invalid parameter."},
  };
  for (const Refusal& r : refusals) {
    EXPECT_LT(r.result, 0) << r.message;
    EXPECT_TRUE(errors_.Has(r.message)) << r.message;
  }
  EXPECT_EQ(mwAuraExScb_GetMemoryWaveBank(nullptr), nullptr);
  EXPECT_TRUE(errors_.Has("E2011011110:Invalid parameter."));
  // A release unlinks the sheet and frees its banks and tables.
  EXPECT_EQ(mwAuraExScb_Release(sa), 0);
  EXPECT_TRUE(released_a);
  EXPECT_EQ(mwAuraExScb_GetCount(), 1);
  EXPECT_EQ(mwAuraExScb_GetCueIndexById(nullptr, 10), -1);
  mwAuraExScb_ReleaseAll();
  EXPECT_TRUE(released_b);
  EXPECT_EQ(mwAuraExScb_FindByName("menu"), nullptr);
}

TEST_F(CueSheetListTest, ABorrowedFirstStreamBankOutlivesItsSheet) {
  bool released = false;
  ScbTestTables t{{}, {}, &released};
  MwAuraSwbHn borrowed = Bank(5);
  MwAuraSwbHn owned = Bank(6);
  MwAuraExScbHn s = Register("streams", &t, {borrowed, owned}, true);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(mwAuraExScb_GetStreamWaveBank(s, 0), borrowed);
  EXPECT_EQ(mwAuraExScb_GetStreamWaveBank(s, 1), owned);
  EXPECT_EQ(mwAuraExScb_GetStreamWaveBank(s, 2), nullptr);
  EXPECT_NE(mwAuraExScb_GetMemoryWaveBank(s), nullptr);
  EXPECT_EQ(mwAuraExScb_Release(s), 0);
  // The borrowed bank is whole: still usable, and released by its owner.
  EXPECT_EQ(mwAuraSwb_GetNumContents(borrowed), 1);
  EXPECT_EQ(g_scb_live, 2);  // its record and image
  EXPECT_EQ(mwAuraSwb_Release(borrowed), 0);
}

TEST_F(CueSheetListTest, TheServerStepReleasesRequestedSheetsAndTellsTheirOwner) {
  bool released_a = false, released_b = false;
  ScbTestTables a{{}, {}, &released_a};
  ScbTestTables b{{}, {}, &released_b};
  MwAuraExScbHn sa = Register("a", &a);
  MwAuraExScbHn sb = Register("b", &b);
  int told = 0;
  EXPECT_EQ(mwAuraExScb_RequestAsyncRelease(
                sb, [](void* u) { ++*static_cast<int*>(u); }, &told),
            0);
  mwAuraExScb_ServerStage(nullptr);
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(released_b);
  EXPECT_FALSE(released_a);
  EXPECT_EQ(mwAuraExScb_GetCount(), 1);
  mwAuraExScb_ServerStage(nullptr);  // nothing requested: nothing happens
  EXPECT_EQ(mwAuraExScb_GetCount(), 1);
  // A released sheet is no longer in the list.
  EXPECT_EQ(mwAuraExScb_RequestAsyncRelease(sb, nullptr, nullptr), -2);
  EXPECT_EQ(mwAuraExScb_GetCount(), 1);
  // The module's finalisation releases what is left.
  mwAuraExScb_GetModuleOperations()->finalize();
  EXPECT_TRUE(released_a);
  EXPECT_EQ(mwAuraExScb_FindByName("a"), nullptr);
  (void)sa;
  ASSERT_EQ(mwAuraExScb_GetModuleOperations()->initialize(nullptr, nullptr, 0), 1);
}

TEST_F(CueSheetListTest, RegistrationNeedsTheModuleAndAUsableName) {
  bool released = false;
  ScbTestTables t{{}, {}, &released};
  MwAuraExScbDescription d{};
  d.name = "";
  EXPECT_EQ(mwAuraExScb_Register(&d), nullptr);
  const std::string long_name(MW_AURAEX_SCB_NAME_MAX, 'n');
  d.name = long_name.c_str();
  EXPECT_EQ(mwAuraExScb_Register(&d), nullptr);
  EXPECT_EQ(mwAuraExScb_Register(nullptr), nullptr);
  EXPECT_EQ(errors_.Count("E2026121590:Invalid parameter."), 3);
  mwAuraExScb_GetModuleOperations()->finalize();
  d.name = "late";
  EXPECT_EQ(mwAuraExScb_Register(&d), nullptr);
  EXPECT_TRUE(errors_.Has("E2026121590:Initialize the library before calling this function."));
  ASSERT_EQ(mwAuraExScb_GetModuleOperations()->initialize(nullptr, nullptr, 0), 1);
  (void)t;
}

}  // namespace
