#include "middleware/mware/aura/sound/mwauraex_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_param.h"
#include "middleware/mware/aura/auraex/mwauraex_scb.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/base/mw_utf.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "tools/scbwriter/scbwriter.h"
#include "tools/utfwriter/utfwriter.h"

namespace {

using mwtest::UtfCell;
using mwtest::UtfStorage;
using mwtest::UtfWriter;

// A table image and its reader (the reader reads the image in place).
struct TblTestTable {
  std::vector<uint8_t> image;
  MwAuraExTable table{};
  int32_t opened = 0;
  explicit TblTestTable(std::vector<uint8_t> bytes, int32_t max_columns = 32)
      : image(std::move(bytes)) {
    opened =
        mwAuraExTable_Open(&table, image.data(), static_cast<int64_t>(image.size()), max_columns);
  }
};

// A table with `columns` per-row 16-bit columns, one row of values 100+i.
std::vector<uint8_t> TblTestWide(const char* name, int32_t columns,
                                 const std::vector<std::pair<int32_t, UtfCell>>& overrides = {},
                                 const std::vector<std::pair<int32_t, uint8_t>>& types = {}) {
  UtfWriter w(name);
  std::vector<UtfCell> row;
  for (int32_t c = 0; c < columns; ++c) {
    uint8_t type = MW_UTF_TYPE_UINT16;
    for (const auto& [col, t] : types)
      if (col == c) type = t;
    w.AddColumn("c" + std::to_string(c), type, UtfStorage::kPerRow);
    UtfCell cell = UtfCell::Int(100 + c);
    for (const auto& [col, v] : overrides)
      if (col == c) cell = v;
    row.push_back(cell);
  }
  w.AddRow(row);
  return w.Build();
}

TEST(TableReadTest, ColumnsReadAtTheirOwnWidthWithDefaultsForWhatIsMissing) {
  UtfWriter w("Mixed");
  w.AddColumn("u8", MW_UTF_TYPE_UINT8, UtfStorage::kPerRow);                      // 0
  w.AddColumn("s16", MW_UTF_TYPE_SINT16, UtfStorage::kPerRow);                    // 1
  w.AddColumn("u16", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);                    // 2
  w.AddColumn("u32", MW_UTF_TYPE_UINT32, UtfStorage::kPerRow);                    // 3
  w.AddColumn("str", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);                    // 4
  w.AddColumn("data", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);                     // 5
  w.AddColumn("f", MW_UTF_TYPE_FLOAT, UtfStorage::kPerRow);                       // 6
  w.AddColumn("k", MW_UTF_TYPE_UINT16, UtfStorage::kConstant, UtfCell::Int(77));  // 7
  w.AddColumn("none", MW_UTF_TYPE_UINT32, UtfStorage::kZero);                     // 8
  w.AddRow({UtfCell::Int(0xAB), UtfCell::Int(-2), UtfCell::Int(0xFFFF), UtfCell::Int(0x12345678),
            UtfCell::Str("hello"), UtfCell::Data({1, 2, 3}), UtfCell::F32(2.75f)});
  w.AddRow({UtfCell::Int(1), UtfCell::Int(5), UtfCell::Int(7), UtfCell::Int(-1), UtfCell::Str(""),
            UtfCell::Data({}), UtfCell::F32(-1.0f)});
  TblTestTable t(w.Build());
  ASSERT_EQ(t.opened, 1);
  const MwAuraExTable* tb = &t.table;
  EXPECT_EQ(mwAuraExTable_GetNumRows(tb), 2);
  EXPECT_EQ(mwAuraExTable_GetNumColumns(tb), 9);
  // A wide read of a narrow column reads only its cell (the next cell's
  // bytes are not 0, so a spill would show).
  EXPECT_EQ(mwAuraExTable_GetU32(tb, 0, 0), 0xABu);
  EXPECT_EQ(mwAuraExTable_GetU32(tb, 0, 1), 0xFFFFFFFEu);  // signed, widened
  EXPECT_EQ(mwAuraExTable_GetU16(tb, 0, 3), 0x5678u);      // cut to the result
  EXPECT_EQ(mwAuraExTable_GetU8(tb, 0, 6), 2u);            // float converted
  EXPECT_FLOAT_EQ(mwAuraExTable_GetFloat(tb, 0, 6), 2.75f);
  EXPECT_FLOAT_EQ(mwAuraExTable_GetFloat(tb, 1, 2), 7.0f);
  EXPECT_STREQ(mwAuraExTable_GetString(tb, 0, 4), "hello");
  EXPECT_STREQ(mwAuraExTable_GetString(tb, 0, 0), "");  // not a string column
  uint32_t size = 9;
  const uint8_t* d = mwAuraExTable_GetData(tb, 0, 5, &size);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(d[2], 3);
  EXPECT_EQ(mwAuraExTable_GetData(tb, 1, 5, &size), nullptr);
  EXPECT_EQ(size, 0u);
  // Index or -1 by the column's type.
  EXPECT_EQ(mwAuraExTable_GetIndex(tb, 0, 2), -1);  // 0xFFFF
  EXPECT_EQ(mwAuraExTable_GetIndex(tb, 1, 2), 7);
  EXPECT_EQ(mwAuraExTable_GetIndex(tb, 0, 3), 0x12345678);
  EXPECT_EQ(mwAuraExTable_GetIndex(tb, 0, 0), -1);  // a byte column
  EXPECT_EQ(mwAuraExTable_GetIndex(tb, 0, 8), -1);  // no value
  EXPECT_EQ(mwAuraExTable_GetIndex(tb, 0, 40), -1);
  // Constants read for every row; rows and columns out of range read 0.
  EXPECT_EQ(mwAuraExTable_GetU16(tb, 1, 7), 77u);
  EXPECT_EQ(mwAuraExTable_GetU32(tb, 0, 8), 0u);
  EXPECT_EQ(mwAuraExTable_GetColumnType(tb, 8), MW_UTF_TYPE_EMPTY);
  EXPECT_EQ(mwAuraExTable_GetU32(tb, 2, 3), 0u);
  EXPECT_EQ(mwAuraExTable_GetU32(tb, -1, 3), 0u);
  EXPECT_STREQ(mwAuraExTable_GetString(tb, 5, 4), "");
  // Write-back at the column's width, only into per-row integer cells.
  EXPECT_EQ(mwAuraExTable_SetU16(&t.table, 1, 2, 0x1234), 1);
  EXPECT_EQ(mwAuraExTable_GetU16(tb, 1, 2), 0x1234u);
  EXPECT_EQ(mwAuraExTable_GetU32(tb, 1, 3), 0xFFFFFFFFu);  // the neighbour is untouched
  EXPECT_EQ(mwAuraExTable_SetU16(&t.table, 0, 0, 1), 0);   // a byte cell is too narrow
  EXPECT_EQ(mwAuraExTable_SetU16(&t.table, 0, 7, 1), 0);   // a constant
  EXPECT_EQ(mwAuraExTable_SetU32(&t.table, 0, 4, 1), 0);   // a string
  EXPECT_EQ(mwAuraExTable_SetU16(&t.table, 2, 2, 1), 0);   // no such row
}

TEST(TableReadTest, OpeningRefusesTooManyColumnsAndBrokenTables) {
  mwtest::ErrorCapture errors;
  TblTestTable wide(TblTestWide("Wide", 5), 4);
  EXPECT_EQ(wide.opened, 0);
  EXPECT_TRUE(errors.Has("E2010090700B")) << errors.Dump();
  EXPECT_EQ(mwAuraExTable_GetNumRows(&wide.table), 0);
  EXPECT_EQ(mwAuraExTable_GetU16(&wide.table, 0, 0), 0u);

  std::vector<uint8_t> bytes = TblTestWide("Cut", 3);
  bytes.resize(bytes.size() / 2);
  errors.Clear();
  TblTestTable cut(bytes);
  EXPECT_EQ(cut.opened, 0);
  EXPECT_TRUE(errors.Has("E2010090702B")) << errors.Dump();

  TblTestTable empty({});
  EXPECT_EQ(empty.opened, 1);  // absent: an empty table
  EXPECT_EQ(mwAuraExTable_FindByKey32(&empty.table, 0, 1), -1);
  EXPECT_EQ(mwAuraExTable_FindByName(&empty.table, 0, "a"), -1);
  EXPECT_EQ(mwAuraExTable_FindByKey16(&empty.table, 0, 1), -1);
}

TEST(TableReadTest, SortedLookupsFindEveryRowAtEverySize) {
  for (int32_t n = 1; n <= 9; ++n) {
    UtfWriter w("Sorted");
    w.AddColumn("name", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
    w.AddColumn("key32", MW_UTF_TYPE_SINT32, UtfStorage::kPerRow);
    w.AddColumn("key16", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
    std::vector<std::string> names;
    for (int32_t i = 0; i < n; ++i) {
      // Byte order: upper case before lower case; signed keys: negatives
      // first; unsigned 16-bit keys: 0x8000 and above last.
      names.push_back(std::string(1, static_cast<char>(i < n / 2 ? 'A' + i : 'a' + i)) + "x");
      w.AddRow({UtfCell::Str(names.back()), UtfCell::Int(-1000 + 300 * i),
                UtfCell::Int(0x7FF0 + 8 * i)});
    }
    TblTestTable t(w.Build());
    ASSERT_EQ(t.opened, 1);
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(mwAuraExTable_FindByName(&t.table, 0, names[i].c_str()), i) << n;
      EXPECT_EQ(mwAuraExTable_FindByKey32(&t.table, 1, -1000 + 300 * i), i) << n;
      EXPECT_EQ(mwAuraExTable_FindByKey16(&t.table, 2, static_cast<uint16_t>(0x7FF0 + 8 * i)), i)
          << n;
    }
    EXPECT_EQ(mwAuraExTable_FindByName(&t.table, 0, "0"), -1);
    EXPECT_EQ(mwAuraExTable_FindByName(&t.table, 0, "zz"), -1);
    EXPECT_EQ(mwAuraExTable_FindByName(&t.table, 0, nullptr), -1);
    EXPECT_EQ(mwAuraExTable_FindByKey32(&t.table, 1, -999), -1);
    EXPECT_EQ(mwAuraExTable_FindByKey16(&t.table, 2, 0xFFFF), -1);
    EXPECT_EQ(mwAuraExTable_FindByName(&t.table, 1, "Ax"), -1);  // not a string column
  }
}

TEST(TableReadTest, RowReadersGiveTheDefaultsOfOlderTables) {
  // Cue rows: below 7, 8 and 9 columns the length, column 7 and column 8
  // take their defaults; a narrow table keeps its AISAC references in
  // column 5 itself.
  {
    TblTestTable old(
        TblTestWide("Cue", 6, {{5, UtfCell::Int(0x00030004)}, {3, UtfCell::Str("u")}},
                    {{0, MW_UTF_TYPE_UINT32}, {3, MW_UTF_TYPE_STRING}, {5, MW_UTF_TYPE_UINT32}}));
    MwAuraExCueRow cue{};
    ASSERT_EQ(mwAuraExTable_ReadCue(&old.table, 0, &cue), 1);
    EXPECT_EQ(cue.id, 100u);
    EXPECT_EQ(cue.reference_type, 101);
    EXPECT_EQ(cue.reference_index, 102);
    EXPECT_STREQ(cue.user_data, "u");
    EXPECT_EQ(cue.length_ms, 0u);
    EXPECT_EQ(cue.value7, 4);
    EXPECT_EQ(cue.value8, 1);
    ASSERT_EQ(mwAuraExCueRow_GetNumAisacs(&cue), 2);
    EXPECT_EQ(mwAuraExCueRow_GetAisac(&cue, 0), 3);
    EXPECT_EQ(mwAuraExCueRow_GetAisac(&cue, 1), 4);
    EXPECT_EQ(mwAuraExCueRow_GetAisac(&cue, 2), 0xFFFF);
    EXPECT_EQ(mwAuraExTable_ReadCue(&old.table, 1, &cue), 0);
    EXPECT_EQ(cue.id, 0u);  // cleared
  }
  {
    TblTestTable cur(TblTestWide("Cue", 9, {{5, UtfCell::Data(scbwriter::BigEndian16({9, 8, 7}))}},
                                 {{0, MW_UTF_TYPE_UINT32},
                                  {5, MW_UTF_TYPE_DATA},
                                  {6, MW_UTF_TYPE_UINT32},
                                  {7, MW_UTF_TYPE_UINT8},
                                  {8, MW_UTF_TYPE_UINT8}}));
    MwAuraExCueRow cue{};
    ASSERT_EQ(mwAuraExTable_ReadCue(&cur.table, 0, &cue), 1);
    EXPECT_EQ(cue.length_ms, 106u);
    EXPECT_EQ(cue.value7, 107);
    EXPECT_EQ(cue.value8, 108);
    ASSERT_EQ(mwAuraExCueRow_GetNumAisacs(&cue), 3);
    EXPECT_EQ(mwAuraExCueRow_GetAisac(&cue, 2), 7);
  }
  // Synth rows: a 9-column table reads column 10 as -1 and 11, 12 as 0xFFFF;
  // a 13-column table reads them.
  const std::vector<std::pair<int32_t, uint8_t>> synth_types = {{0, MW_UTF_TYPE_UINT8},
                                                                {1, MW_UTF_TYPE_STRING},
                                                                {3, MW_UTF_TYPE_DATA},
                                                                {4, MW_UTF_TYPE_DATA},
                                                                {9, MW_UTF_TYPE_DATA}};
  const std::vector<std::pair<int32_t, UtfCell>> synth_values = {
      {0, UtfCell::Int(2)},
      {1, UtfCell::Str("syn")},
      {3, UtfCell::Data({0, 1, 0, 5, 0xAA, 0xAA, 0xAA, 0xAA, 0, 2, 0, 6, 0, 0, 0, 0})},
      {4, UtfCell::Data({})},
      {9, UtfCell::Data({1})}};
  for (const int32_t columns : {9, 13}) {
    TblTestTable t(TblTestWide("Synth", columns, synth_values, synth_types));
    MwAuraExSynthRow s{};
    ASSERT_EQ(mwAuraExTable_ReadSynth(&t.table, 0, &s), 1);
    EXPECT_EQ(s.choice_rule, 2);
    EXPECT_STREQ(s.name, "syn");
    EXPECT_EQ(s.index2, 102);
    EXPECT_EQ(s.current_index, 107);
    EXPECT_EQ(s.index10, columns == 9 ? -1 : 110);
    EXPECT_EQ(s.value11, columns == 9 ? 0xFFFF : 111);
    EXPECT_EQ(s.value12, columns == 9 ? 0xFFFF : 112);
    // Choice rule 2: eight bytes per item.
    ASSERT_EQ(mwAuraExSynthRow_GetNumItems(&s), 2);
    uint16_t type = 0, index = 0;
    ASSERT_EQ(mwAuraExSynthRow_GetItem(&s, 1, &type, &index), 1);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(index, 6);
    EXPECT_EQ(mwAuraExSynthRow_GetItem(&s, 2, &type, &index), 0);
    // The current index is written back into the row.
    ASSERT_EQ(mwAuraExTable_SetU16(&t.table, 0, MW_AURAEX_SYNTH_CURRENT_INDEX_COLUMN, 1), 1);
    ASSERT_EQ(mwAuraExTable_ReadSynth(&t.table, 0, &s), 1);
    EXPECT_EQ(s.current_index, 1);
  }
  // Sequences: a volume of 0 reads as 1.0; columns past the table's count
  // keep their defaults.
  {
    TblTestTable t(TblTestWide("Seq", 8, {{0, UtfCell::Int(0)}}));
    MwAuraExSequenceRow q{};
    ASSERT_EQ(mwAuraExTable_ReadSequence(&t.table, 0, &q), 1);
    EXPECT_FLOAT_EQ(q.volume, 1.0f);
    EXPECT_EQ(q.value5, 105);
    EXPECT_EQ(q.index7, 107);
    EXPECT_EQ(q.value8, 0);
    EXPECT_EQ(q.current_index, 0);
  }
  {
    TblTestTable t(TblTestWide("Seq", 14, {{0, UtfCell::Int(50)}}));
    MwAuraExSequenceRow q{};
    ASSERT_EQ(mwAuraExTable_ReadSequence(&t.table, 0, &q), 1);
    EXPECT_FLOAT_EQ(q.volume, 0.5f);
    EXPECT_EQ(q.value9, 109);
    EXPECT_EQ(q.current_index, 112);
  }
}

TEST(TableReadTest, WaveformLocationsFollowTheColumnCount) {
  struct Case {
    int32_t columns;
    uint8_t streaming;
    int32_t memory_id;
    int32_t stream_id;
    int32_t bank;
  };
  const Case cases[] = {
      {10, 0, 7, -1, 108}, {10, 1, -1, 109, 108}, {10, 2, 7, 109, 108},
      {9, 0, 7, -1, 108},  {9, 1, -1, 7, 108},    {9, 2, -1, -1, 108},  // one id: no "both"
      {7, 0, 7, -1, 0},    {7, 1, -1, 7, 0},
  };
  for (const Case& c : cases) {
    TblTestTable t(TblTestWide(
        "Waveform", c.columns,
        {{0, UtfCell::Int(7)}, {2, UtfCell::Int(c.streaming)}, {6, UtfCell::Int(44100 * 2)}},
        {{1, MW_UTF_TYPE_UINT8},
         {2, MW_UTF_TYPE_UINT8},
         {3, MW_UTF_TYPE_UINT8},
         {4, MW_UTF_TYPE_UINT8},
         {6, MW_UTF_TYPE_UINT32}}));
    MwAuraExWaveformRow w{};
    ASSERT_EQ(mwAuraExTable_ReadWaveform(&t.table, 0, &w), 1);
    SCOPED_TRACE(std::to_string(c.columns) + " columns, streaming " + std::to_string(c.streaming));
    EXPECT_EQ(w.memory_id, c.memory_id);
    EXPECT_EQ(w.stream_id, c.stream_id);
    EXPECT_EQ(w.stream_bank, c.bank);
    EXPECT_EQ(w.encode_type, 101);
    EXPECT_EQ(w.sampling_rate, 105);
    EXPECT_EQ(w.sample_count, 88200u);
    EXPECT_EQ(w.extension_index, c.columns > 7 ? 107 : 0xFFFF);
  }
}

TEST(TableReadTest, AisacControlIdsAreConverted) {
  struct Case {
    uint16_t stored;
    uint16_t id;
    int32_t kind;
    int32_t parameter;
  };
  const Case cases[] = {
      {10005, 1005, 1, 1005}, {20017, 2017, 2, 2017},
      {30000, 3000, 3, 3000}, {0x8000 | 10002, 0x8000 | 1002, 1, 1002},  // the top bit is kept
      {4, 4, 0, 3004},                                                   // a control reference
  };
  for (const Case& c : cases) {
    TblTestTable t(TblTestWide("Aisac", 8, {{2, UtfCell::Int(c.stored)}, {3, UtfCell::F32(0.25f)}},
                               {{3, MW_UTF_TYPE_FLOAT}}));
    MwAuraExAisacRow a{};
    ASSERT_EQ(mwAuraExTable_ReadAisac(&t.table, 0, &a), 1);
    EXPECT_EQ(a.control_id, c.id) << c.stored;
    EXPECT_EQ(a.control_kind, c.kind) << c.stored;
    EXPECT_EQ(mwAuraExAisacRow_GetControlParameter(&a), c.parameter) << c.stored;
    EXPECT_FLOAT_EQ(a.random_range, 0.25f);
    EXPECT_EQ(a.value7, 107u);
  }
}

// ---- AISAC graphs ---------------------------------------------------------------------

struct TblTestGraph {
  uint16_t type = 1;
  std::vector<float> x;
  std::vector<uint16_t> y;
  std::vector<uint8_t> curve;  // empty: no curve data
};

std::vector<uint8_t> TblTestGraphTable(const std::vector<TblTestGraph>& graphs,
                                       float cached_input = 0.0f, float cached_output = 0.0f) {
  UtfWriter w("AisacGraph");
  w.AddColumn("Type", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
  w.AddColumn("X", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  w.AddColumn("Y", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  w.AddColumn("Curve", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  w.AddColumn("In", MW_UTF_TYPE_FLOAT, UtfStorage::kPerRow);
  w.AddColumn("Out", MW_UTF_TYPE_FLOAT, UtfStorage::kPerRow);
  for (const TblTestGraph& g : graphs)
    w.AddRow({UtfCell::Int(g.type), UtfCell::Data(scbwriter::BigEndianFloats(g.x)),
              UtfCell::Data(scbwriter::BigEndian16(g.y)), UtfCell::Data(g.curve),
              UtfCell::F32(cached_input), UtfCell::F32(cached_output)});
  return w.Build();
}

TEST(AisacGraphTest, EvaluatesPointsEndsCurvesAndDivisors) {
  // Type 1 divides by 10000, 6 by 100, 2 by 1.
  TblTestTable t(TblTestGraphTable({
      {1, {0.0f, 0.5f, 1.0f}, {0, 10000, 5000}, {}},              // 0: lines
      {6, {0.2f}, {50}, {}},                                      // 1: one point
      {2, {0.0f, 1.0f}, {0, 8}, {0, 0, 1, 100}},                  // 2: curve type 1 at strength 1
      {1, {0.0f, 0.5f, 0.5f, 1.0f}, {0, 2000, 8000, 10000}, {}},  // 3: equal x values
      {1, {0.0f, 1.0f, 2.0f}, {0, 10000}, {}},                    // 4: y shorter than x
      {1, {}, {}, {}},                                            // 5: no point
  }));
  ASSERT_EQ(t.opened, 1);
  mwAuraExAisacGraph_ClearCache(&t.table);
  struct Case {
    int32_t row;
    int32_t type;
    float x;
    int32_t ok;
    float expected;
  };
  const Case cases[] = {
      {0, 1, 0.25f, 1, 0.5f}, {0, 1, 0.75f, 1, 0.75f}, {0, 1, -3.0f, 1, 0.0f},
      {0, 1, 9.0f, 1, 0.5f},  {0, 1, 0.5f, 1, 1.0f},   {0, 2, 0.25f, 0, 0.0f},  // type mismatch
      {1, 6, 0.0f, 1, 0.5f},  {1, 6, 0.9f, 1, 0.5f},   {2, 2, 0.5f, 1, 2.0f},   // 8 * 0.5^2
      {3, 1, 0.5f, 1, 0.2f},  {3, 1, 0.75f, 1, 0.9f},  {4, 1, 1.5f, 1, 1.0f},   // two points only
      {5, 1, 0.5f, 0, 0.0f},  {9, 1, 0.5f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    float out = -1.0f;
    EXPECT_EQ(mwAuraExAisacGraph_Evaluate(&t.table, c.row, c.type, c.x, &out), c.ok)
        << c.row << " at " << c.x;
    if (c.ok == 1) {
      EXPECT_NEAR(out, c.expected, 1e-6f) << c.row << " at " << c.x;
    }
  }
  EXPECT_FLOAT_EQ(mwAuraExAisacGraph_GetDivisor(38), 1000.0f);
  EXPECT_FLOAT_EQ(mwAuraExAisacGraph_GetDivisor(15), 10.0f);
  EXPECT_FLOAT_EQ(mwAuraExAisacGraph_GetDivisor(47), 100.0f);
  EXPECT_FLOAT_EQ(mwAuraExAisacGraph_GetDivisor(42), 1.0f);
}

TEST(AisacGraphTest, TheSameInputReturnsTheCachedOutput) {
  TblTestTable t(TblTestGraphTable({{1, {0.0f, 1.0f}, {0, 10000}, {}}}, 0.5f, 99.0f));
  // A cache that came with the file is not used once cleared.
  mwAuraExAisacGraph_ClearCache(&t.table);
  float out = 0.0f;
  ASSERT_EQ(mwAuraExAisacGraph_Evaluate(&t.table, 0, 1, 0.5f, &out), 1);
  EXPECT_FLOAT_EQ(out, 0.5f);
  // Change the stored points: the same input still gives the cached value,
  // another input walks the new points.
  MwAuraExAisacGraphRow g{};
  ASSERT_EQ(mwAuraExTable_ReadAisacGraph(&t.table, 0, &g), 1);
  const_cast<uint8_t*>(g.y.data)[2] = 0;  // y1 = 16 (0x0010)
  ASSERT_EQ(mwAuraExAisacGraph_Evaluate(&t.table, 0, 1, 0.5f, &out), 1);
  EXPECT_FLOAT_EQ(out, 0.5f);
  ASSERT_EQ(mwAuraExAisacGraph_Evaluate(&t.table, 0, 1, 1.0f, &out), 1);
  EXPECT_FLOAT_EQ(out, 16.0f / 10000.0f);
  ASSERT_EQ(mwAuraExTable_ReadAisacGraph(&t.table, 0, &g), 1);
  EXPECT_FLOAT_EQ(g.cached_input, 1.0f);
  EXPECT_FLOAT_EQ(g.cached_output, 16.0f / 10000.0f);
}

// ---- Cue-sheet tables -------------------------------------------------------------------

std::vector<uint8_t> TblTestCueTable(const std::vector<int32_t>& ids) {
  UtfWriter w("Cue");
  w.AddColumn("Id", MW_UTF_TYPE_UINT32, UtfStorage::kPerRow);
  w.AddColumn("Type", MW_UTF_TYPE_UINT8, UtfStorage::kPerRow);
  w.AddColumn("Index", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
  for (int32_t id : ids) w.AddRow({UtfCell::Int(id), UtfCell::Int(1), UtfCell::Int(0)});
  return w.Build();
}

std::vector<uint8_t> TblTestCueNames(const std::vector<std::pair<std::string, int32_t>>& names) {
  UtfWriter w("CueName");
  w.AddColumn("Name", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
  w.AddColumn("Cue", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
  for (const auto& [n, i] : names) w.AddRow({UtfCell::Str(n), UtfCell::Int(i)});
  return w.Build();
}

std::vector<uint8_t> TblTestAisacTable() {
  UtfWriter w("Aisac");
  for (int32_t c = 0; c < 8; ++c) {
    const uint8_t type = c == 5   ? MW_UTF_TYPE_DATA
                         : c == 3 ? MW_UTF_TYPE_FLOAT
                                  : MW_UTF_TYPE_UINT16;
    w.AddColumn("c" + std::to_string(c), type, UtfStorage::kPerRow);
  }
  // AISAC 0: driven by control 0 (stored 10000: parameter 1000), one graph
  // (row 1) of type 21, which supplies control 1.
  w.AddRow({UtfCell::Int(0), UtfCell::Int(0), UtfCell::Int(10000), UtfCell::F32(0.0f),
            UtfCell::Int(0), UtfCell::Data(scbwriter::BigEndian16({1})), UtfCell::Int(0),
            UtfCell::Int(0)});
  return w.Build();
}

scbwriter::CueSheet TblTestSheet() {
  scbwriter::CueSheet sheet;
  sheet.name = "voices";
  sheet.volume100 = 80;
  sheet.tables[MW_AURAEX_CUE_TABLE_CUE] = TblTestCueTable({-5, 3, 40, 41});
  sheet.tables[MW_AURAEX_CUE_TABLE_CUE_NAME] =
      TblTestCueNames({{"Beta", 3}, {"alpha", 0}, {"gamma", 1}, {"omega", 9}});
  sheet.tables[MW_AURAEX_CUE_TABLE_AISAC] = TblTestAisacTable();
  sheet.tables[MW_AURAEX_CUE_TABLE_AISAC_GRAPH] =
      TblTestGraphTable({{1, {0.0f}, {0}, {}}, {21, {0.0f, 1.0f}, {0, 10000}, {}}}, 0.5f, 77.0f);
  return sheet;
}

int g_tbl_test_live = 0;
void* TblTestAlloc(void*, size_t size) {
  ++g_tbl_test_live;
  return std::malloc(size);
}
void TblTestFree(void*, void* block) {
  --g_tbl_test_live;
  std::free(block);
}

class CueTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_tbl_test_live = 0;
    mwAura_SetUserAllocator(TblTestAlloc, TblTestFree, nullptr);
    ASSERT_EQ(mwAuraExScb_GetModuleOperations()->initialize(nullptr, nullptr, 0), 1);
  }
  void TearDown() override {
    mwAuraExScb_GetModuleOperations()->finalize();
    EXPECT_EQ(mwAuraExScb_GetCount(), 0);
    EXPECT_EQ(g_tbl_test_live, 0);  // every copy was freed
    mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
  }
};

TEST_F(CueTablesTest, ASheetRegistersAndItsCuesAreFoundByIdAndName) {
  const std::vector<uint8_t> image = scbwriter::Write(TblTestSheet());
  MwAuraExCueTables* tables =
      mwAuraExCueTables_Create(image.data(), static_cast<int64_t>(image.size()), nullptr, 0);
  ASSERT_NE(tables, nullptr);
  EXPECT_STREQ(tables->name, "voices");
  EXPECT_FLOAT_EQ(tables->volume, 0.8f);
  EXPECT_EQ(tables->version, 0x01260000u);
  EXPECT_EQ(mwAuraExTable_GetNumRows(mwAuraExCueTables_Get(tables, MW_AURAEX_CUE_TABLE_SYNTH)), 0);

  MwAuraExScbDescription d{};
  d.name = tables->name;
  d.tables = tables;
  d.cue_index_by_id = mwAuraExCueTables_FindCueById;
  d.cue_index_by_name = mwAuraExCueTables_FindCueByName;
  d.release_tables = mwAuraExCueTables_ReleaseTables;
  MwAuraExScbHn sheet = mwAuraExScb_Register(&d);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(mwAuraExScb_GetCueIndexById(sheet, 40), 2);
  EXPECT_EQ(mwAuraExScb_GetCueIndexById(nullptr, 41), 3);
  EXPECT_EQ(mwAuraExScb_GetCueIndexById(sheet, 4), -1);
  EXPECT_EQ(mwAuraExCueTables_FindCueById(tables, -5), 0);
  EXPECT_EQ(mwAuraExScb_GetCueIndexByName(sheet, "gamma"), 1);
  EXPECT_EQ(mwAuraExScb_GetCueIndexByName(sheet, "Beta"), 3);
  EXPECT_EQ(mwAuraExScb_GetCueIndexByName(sheet, "beta"), -1);
  // A name whose cue index lies beyond the cue table finds nothing.
  EXPECT_EQ(mwAuraExScb_GetCueIndexByName(sheet, "omega"), -1);
  EXPECT_EQ(mwAuraExScb_Release(sheet), 0);  // frees the tables
}

TEST_F(CueTablesTest, WriteBackGoesToTheCopyAndAisacsEvaluateThroughTheParameterSet) {
  const std::vector<uint8_t> image = scbwriter::Write(TblTestSheet());
  const std::vector<uint8_t> original = image;
  std::vector<uint8_t> work(
      static_cast<size_t>(mwAuraExCueTables_CalculateWorkSize(image.data(), image.size())));
  MwAuraExCueTables* tables = mwAuraExCueTables_Create(
      image.data(), static_cast<int64_t>(image.size()), work.data(), work.size());
  ASSERT_NE(tables, nullptr);

  // The cached 0.5 -> 77 that came with the file is not trusted: control 0
  // at 0.5 drives control 1 through the type-21 graph to 0.5.
  std::vector<uint8_t> pool(static_cast<size_t>(mwAuraExParameter_CalculatePoolWorkSize(64)));
  mwAuraExParameter_InitializePool(pool.data(), static_cast<int64_t>(pool.size()));
  mwAuraExAisac_SetTableOperations(mwAuraExCueTables_GetAisacOperations());
  const int64_t size = mwAuraExParameterSet_CalculateWorkSize(4, 2);
  std::vector<uint8_t> set_work(static_cast<size_t>(size));
  MwAuraExParameterSetHn set = mwAuraExParameterSet_Create(4, 2, 0, set_work.data(), size);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(mwAuraExAisac_Attach(set, 0, tables), 1);
  ASSERT_GE(mwAuraExAisacControl_Set(set, 1000, 0.5f, 1), 0);
  float value = 0.0f;
  EXPECT_EQ(mwAuraExAisacControl_GetValue(set, 1001, &value), 1);
  EXPECT_FLOAT_EQ(value, 0.5f);
  mwAuraExParameterSet_Destroy(set);
  mwAuraExAisac_SetTableOperations(nullptr);
  mwAuraExParameter_FinalizePool();

  // The evaluation cached its result in the copy; the caller's image is
  // as it was.
  MwAuraExAisacGraphRow g{};
  ASSERT_EQ(mwAuraExTable_ReadAisacGraph(
                mwAuraExCueTables_Get(tables, MW_AURAEX_CUE_TABLE_AISAC_GRAPH), 1, &g),
            1);
  EXPECT_FLOAT_EQ(g.cached_input, 0.5f);
  EXPECT_FLOAT_EQ(g.cached_output, 0.5f);
  EXPECT_EQ(image, original);
  mwAuraExCueTables_Destroy(tables);
}

TEST_F(CueTablesTest, BrokenSheetsAndSmallWorkAreasAreRefused) {
  mwtest::ErrorCapture errors;
  scbwriter::CueSheet sheet = TblTestSheet();
  std::vector<uint8_t> image = scbwriter::Write(sheet);
  std::vector<uint8_t> work(64);
  EXPECT_EQ(mwAuraExCueTables_Create(image.data(), image.size(), work.data(), work.size()),
            nullptr);
  EXPECT_TRUE(errors.Has("E2026121571:Invalid parameter.")) << errors.Dump();
  EXPECT_EQ(mwAuraExCueTables_Create(nullptr, 100, nullptr, 0), nullptr);

  // A sub-table of more columns than a reader takes.
  sheet.tables[MW_AURAEX_CUE_TABLE_LINK] = TblTestWide("Link", 40);
  image = scbwriter::Write(sheet);
  errors.Clear();
  EXPECT_EQ(mwAuraExCueTables_Create(image.data(), image.size(), nullptr, 0), nullptr);
  EXPECT_TRUE(errors.Has("E2010090700B")) << errors.Dump();
  EXPECT_TRUE(errors.Has("E2026121572:Cue sheet is broken.")) << errors.Dump();

  // Not a table at all, and a table cut short.
  std::vector<uint8_t> junk(64, 0x41);
  errors.Clear();
  EXPECT_EQ(mwAuraExCueTables_Create(junk.data(), junk.size(), nullptr, 0), nullptr);
  EXPECT_TRUE(errors.Has("E2026121572")) << errors.Dump();
  image = scbwriter::Write(TblTestSheet());
  image.resize(image.size() - 40);
  errors.Clear();
  EXPECT_EQ(mwAuraExCueTables_Create(image.data(), image.size(), nullptr, 0), nullptr);
  EXPECT_TRUE(errors.Has("E2026121572")) << errors.Dump();
}

}  // namespace
