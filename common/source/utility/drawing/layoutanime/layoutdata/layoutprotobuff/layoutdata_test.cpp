// The encoding of the layout messages: field numbers on the wire, presence,
// unknown data, closed enums, merging of repeated singular fields, nesting
// limits and the behaviour on cut input.
#include <google/protobuf/arena.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/testsupport/wirebytes.h"

namespace {

namespace Pb = LayoutAnimakerPb;
using LayoutTest::FloatField;
using LayoutTest::IntField;
using LayoutTest::LengthField;
using LayoutTest::Tag;
using LayoutTest::Varint;

// Parses the way the layout loader does: one array block, default limits,
// and the whole input consumed (the parser stops without an error at an
// end-group tag or tag 0 and leaves that check to its caller).
template <typename Message>
bool ParseLikeTheLoader(const std::string& bytes, Message* message) {
  google::protobuf::io::ArrayInputStream input(bytes.data(), static_cast<int>(bytes.size()));
  google::protobuf::io::CodedInputStream coded(&input);
  return message->ParseFromCodedStream(&coded) && coded.ConsumedEntireMessage();
}

// Hand-encoded bytes, each reaching a field through its numbers as the
// layout tool writes them, and the value the generated class must read.
TEST(LayoutWire, FieldNumbersOnTheWireReachTheNamedFields) {
  struct Case {
    const char* what;
    std::string bytes;  // a LayoutManager
    std::function<bool(const Pb::LayoutManager&)> check;
  };
  auto root = [](const std::string& body) { return LengthField(100, body); };
  auto record = [](uint32_t listField, const std::string& body) {
    return LengthField(listField, LengthField(100, body));
  };
  const Case cases[] = {
      {"layout settings 130, 140, 150 as plain int32",
       root("") + IntField(130, 1920) + IntField(140, 1080) + IntField(150, -1),
       [](const Pb::LayoutManager& m) {
         return m.has_root() && m.layout_setting_130() == 1920 && m.layout_setting_140() == 1080 &&
                m.layout_setting_150() == -1;
       }},
      {"item kind, name and children",
       root(IntField(100, 11) + LengthField(110, "score") +
            LengthField(130, IntField(100, 2) + LengthField(110, "child"))),
       [](const Pb::LayoutManager& m) {
         return m.root().item_type() == Pb::Number && m.root().name() == "score" &&
                m.root().children_size() == 1 && m.root().children(0).item_type() == Pb::Folder &&
                m.root().children(0).name() == "child";
       }},
      {"base parameters 100 to 250",
       root(record(120, IntField(100, 10) + IntField(110, 20) + LengthField(120, IntField(3, 1)) +
                            LengthField(130, IntField(3, -4)) +
                            LengthField(140, LengthField(3, FloatField(1, 5.0f))) +
                            LengthField(170, FloatField(3, 90.0f)) + IntField(190, 1) +
                            IntField(200, 3) + IntField(210, 1) + IntField(230, 5) +
                            IntField(240, 2) + IntField(250, 0xFFFFFFFFu))),
       [](const Pb::LayoutManager& m) {
         const Pb::BaseParameter& p = m.root().base_parameter().parameters(0);
         return p.start_frame() == 10 && p.duration() == 20 && p.visible().constant() &&
                p.priority().constant() == -4 && p.position().constant().x() == 5.0f &&
                p.rotation().constant() == 90.0f && p.loop() && p.blend_mode() == Pb::BLEND_ADD &&
                p.stencil_enabled() && p.stencil_func() == Pb::STENCIL_EQUAL &&
                p.stencil_op() == Pb::STENCIL_OP_REPLACE && p.stencil_ref() == 0xFFFFFFFFu;
       }},
      {"corner colours 110 to 140 and the colour's rgb 100 and alpha 110",
       root(record(
           120,
           LengthField(180,
                       IntField(100, 0) +
                           LengthField(140, LengthField(100, LengthField(3, FloatField(2, 1.0f))) +
                                                LengthField(110, FloatField(3, 0.5f)))))),
       [](const Pb::LayoutManager& m) {
         const Pb::VertexColorParam& c = m.root().base_parameter().parameters(0).color();
         return c.has_single_color() && !c.single_color() &&
                c.color_bottom_right().alpha().constant() == 0.5f &&
                c.color_bottom_right().rgb().constant().g() == 1.0f && !c.has_color_top_left();
       }},
      {"a float key: time 1, coefficients 2 (x, y, z, w = 1 .. 4)",
       root(record(
           120,
           LengthField(
               170, IntField(1, 1) +
                        LengthField(2, LengthField(1, FloatField(1, 12.0f) +
                                                          LengthField(2, FloatField(1, 1) +
                                                                             FloatField(2, 2) +
                                                                             FloatField(3, 3) +
                                                                             FloatField(4, 4))))))),
       [](const Pb::LayoutManager& m) {
         const Pb::PbTimelineParamFloat& r = m.root().base_parameter().parameters(0).rotation();
         const Pb::PbParameterFloat& k = r.timeline().keys(0);
         return r.animated() && k.time() == 12.0f && k.coefficients().x() == 1 &&
                k.coefficients().y() == 2 && k.coefficients().z() == 3 && k.coefficients().w() == 4;
       }},
      {"number data on the path 34, 10, 11",
       root(LengthField(
           34, LengthField(
                   10, LengthField(11, record(100, IntField(100, 7) + IntField(110, 2) +
                                                       IntField(120, 3) + FloatField(130, 20.0f) +
                                                       LengthField(140, FloatField(1, 16) +
                                                                            FloatField(2, 24)) +
                                                       IntField(150, 5)))))),
       [](const Pb::LayoutManager& m) {
         const Pb::NumberParameter& n = m.root()
                                            .texture_holder_item()
                                            .sprite_item()
                                            .number_item()
                                            .number_parameter()
                                            .parameters(0);
         return n.value() == 7 && n.align() == Pb::ALIGN_RIGHT && n.min_digits() == 3 &&
                n.digit_pitch() == 20.0f && n.cell_size().x() == 16 && n.cell_size().y() == 24 &&
                n.cells_per_row() == 5;
       }},
      {"effect text glow_size is field 115",
       root(LengthField(
           34, LengthField(24, LengthField(25, record(100, IntField(100, 1) + IntField(115, -4) +
                                                               IntField(130, 6)))))),
       [](const Pb::LayoutManager& m) {
         const Pb::EffectTextParameter& e = m.root()
                                                .texture_holder_item()
                                                .text_item()
                                                .effect_text_item()
                                                .effect_text_parameter()
                                                .parameters(0);
         return e.glow() && e.glow_size() == -4 && e.glow_blend_mode() == Pb::BLEND_INVERT;
       }},
      {"text, text_id and outline_width",
       root(LengthField(
           34, LengthField(24, record(100, LengthField(170, "テキスト") + IntField(180, 12) +
                                               IntField(230, 300))))),
       [](const Pb::LayoutManager& m) {
         const Pb::TextParameter& t =
             m.root().texture_holder_item().text_item().text_parameter().parameters(0);
         return t.text() == "テキスト" && t.text_id() == 12 && t.outline_width() == 300;
       }},
      {"button state on the path 2, 35, 12 and the button value",
       root(LengthField(2, LengthField(35, LengthField(12, IntField(110, 4)) + IntField(110, 9)))),
       [](const Pb::LayoutManager& m) {
         const Pb::ButtonBaseItem& b = m.root().folder_item().button_base_item();
         return b.button_item().state() == Pb::BUTTON_STATUS_PRESSED && b.button_value() == 9;
       }},
      {"external item on the path 30, 27 and the file name",
       root(LengthField(
           30, LengthField(27, IntField(100, 3) + IntField(110, 1)) + LengthField(100, "menu"))),
       [](const Pb::LayoutManager& m) {
         const Pb::FileItem& f = m.root().file_item();
         return f.file_name() == "menu" && f.external_item().external_value() == 3 &&
                f.external_item().anime_index() == 1;
       }},
      {"polygon set position 100, index 110, colour 120 alpha first",
       root(LengthField(
           33,
           LengthField(
               9, record(100,
                         LengthField(100, LengthField(100, FloatField(2, 7.0f)) + IntField(110, 2) +
                                              LengthField(120, FloatField(1, 0.5f) +
                                                                   FloatField(2, 1.0f))))))),
       [](const Pb::LayoutManager& m) {
         const Pb::PolygonSet& s =
             m.root().primitive_item().polygon_item().polygon_parameter().parameters(0).vertices(0);
         return s.position().y() == 7.0f && s.index() == 2 && s.color().a() == 0.5f &&
                s.color().r() == 1.0f;
       }},
      {"controller glyph 120 and language item 100, 110",
       root(LengthField(2, LengthField(6, IntField(100, 261) + IntField(110, 1))) +
            LengthField(29, IntField(100, 1) + IntField(120, 28) + LengthField(130, "label"))),
       [](const Pb::LayoutManager& m) {
         return m.root().controller_item().button_id() == Pb::CONTROLLER_BUTTON_28 &&
                m.root().controller_item().controller_label() == "label" &&
                m.root().folder_item().language_item().language() == 261 &&
                m.root().folder_item().language_item().exclude();
       }},
  };
  for (const Case& c : cases) {
    Pb::LayoutManager manager;
    ASSERT_TRUE(ParseLikeTheLoader(c.bytes, &manager)) << c.what;
    EXPECT_TRUE(c.check(manager)) << c.what;
    // Known fields in ascending order come back byte for byte.
    EXPECT_EQ(manager.SerializeAsString(), c.bytes) << c.what;
  }
}

TEST(LayoutWire, PresenceTellsAbsentFromDefaultAndAbsentMessagesReadAsDefaults) {
  Pb::BaseParameter record;
  EXPECT_FALSE(record.has_start_frame());
  EXPECT_FALSE(record.has_scale());
  EXPECT_EQ(record.scale().constant().x(), 0.0f);  // absent scale collapses the node
  EXPECT_EQ(&record.visible(), &Pb::PbTimelineParamBool::default_instance());
  record.set_start_frame(0);
  EXPECT_TRUE(record.has_start_frame());
  // Only present fields are written: start_frame 0 is 3 bytes (tag 100 is
  // two bytes, then the value).
  EXPECT_EQ(record.SerializeAsString(), IntField(100, 0));
  record.Clear();
  EXPECT_EQ(record.ByteSizeLong(), 0u);
}

TEST(LayoutWire, UnknownFieldsSurviveParseAndSerialiseByteForByte) {
  // A known field first, then data the schema does not define: a varint, a
  // string, fixed32 and fixed64 values and a group.
  const std::string bytes =
      LengthField(110, "node") + IntField(99, 5) + LengthField(200, "future") +
      FloatField(300, 1.5f) + Tag(301, LayoutTest::kFixed64) + std::string(8, '\x11') +
      Tag(310, LayoutTest::kStartGroup) + IntField(1, 2) + Tag(310, LayoutTest::kEndGroup);
  Pb::BaseItem item;
  ASSERT_TRUE(ParseLikeTheLoader(bytes, &item));
  EXPECT_EQ(item.name(), "node");
  EXPECT_EQ(item.SerializeAsString(), bytes);
  EXPECT_EQ(item.ByteSizeLong(), bytes.size());

  // A merge appends the unknown data; a clear drops it.
  Pb::BaseItem copy;
  copy.set_item_type(Pb::Sprite);
  copy.MergeFrom(item);
  EXPECT_EQ(copy.item_type(), Pb::Sprite);
  EXPECT_EQ(copy.name(), "node");
  EXPECT_NE(copy.SerializeAsString().find("future"), std::string::npos);
  copy.Clear();
  EXPECT_EQ(copy.SerializeAsString(), "");
}

TEST(LayoutWire, AKnownNumberWithTheWrongWireTypeIsKeptAsUnknownData) {
  // PbVec2F x (float) sent as a varint.
  const std::string bytes = IntField(1, 7) + FloatField(2, 3.0f);
  Pb::PbVec2F value;
  ASSERT_TRUE(ParseLikeTheLoader(bytes, &value));
  EXPECT_FALSE(value.has_x());
  EXPECT_EQ(value.x(), 0.0f);
  EXPECT_EQ(value.y(), 3.0f);
  // Known fields are written first, then the kept data.
  EXPECT_EQ(value.SerializeAsString(), FloatField(2, 3.0f) + IntField(1, 7));
}

// An enum value outside its range is not stored: the field stays absent and
// reads 0, and the value is written back from the unknown data.
TEST(LayoutWire, OutOfRangeEnumValuesReadZeroAndAreWrittenBack) {
  struct Case {
    const char* what;
    std::string bytes;
    std::function<bool(const std::string&, std::string*)> parse;  // true when absent and 0
  };
  auto check = [](auto message, auto has, auto get) {
    return [message, has, get](const std::string& bytes, std::string* again) mutable {
      if (!ParseLikeTheLoader(bytes, &message)) return false;
      *again = message.SerializeAsString();
      return !has(message) && static_cast<int>(get(message)) == 0;
    };
  };
  const Case cases[] = {
      {"item_type 36", IntField(100, 36),
       check(
           Pb::BaseItem(), [](auto& m) { return m.has_item_type(); },
           [](auto& m) { return m.item_type(); })},
      {"item_type -1", IntField(100, -1),
       check(
           Pb::BaseItem(), [](auto& m) { return m.has_item_type(); },
           [](auto& m) { return m.item_type(); })},
      {"blend_mode 7", IntField(200, 7),
       check(
           Pb::BaseParameter(), [](auto& m) { return m.has_blend_mode(); },
           [](auto& m) { return m.blend_mode(); })},
      {"toggle state 9", IntField(110, 9),
       check(
           Pb::ToggleButtonItem(), [](auto& m) { return m.has_state(); },
           [](auto& m) { return m.state(); })},
      {"button state 5", IntField(110, 5),
       check(
           Pb::ButtonItem(), [](auto& m) { return m.has_state(); },
           [](auto& m) { return m.state(); })},
      {"controller button 29", IntField(120, 29),
       check(
           Pb::ControllerItem(), [](auto& m) { return m.has_button_id(); },
           [](auto& m) { return m.button_id(); })},
      {"wrap 3", IntField(110, 3),
       check(
           Pb::SpriteParameter(), [](auto& m) { return m.has_wrap(); },
           [](auto& m) { return m.wrap(); })},
      {"font 6", IntField(100, 6),
       check(
           Pb::TextParameter(), [](auto& m) { return m.has_font(); },
           [](auto& m) { return m.font(); })},
  };
  for (const Case& c : cases) {
    std::string again;
    EXPECT_TRUE(c.parse(c.bytes, &again)) << c.what;
    EXPECT_EQ(again, c.bytes) << c.what;
  }
  // The last value of every enum is still in range.
  Pb::BaseItem item;
  ASSERT_TRUE(ParseLikeTheLoader(IntField(100, 35), &item));
  EXPECT_EQ(item.item_type(), Pb::ButtonBase);
}

TEST(LayoutWire, RepeatedSingularFieldsMergeMessagesAndKeepTheLastScalar) {
  // Two occurrences of `constant` (a message) and of `animated` (a bool).
  const std::string bytes = IntField(1, 1) + LengthField(3, FloatField(1, 1.0f)) + IntField(1, 0) +
                            LengthField(3, FloatField(2, 2.0f));
  Pb::PbTimelineParamVec2F param;
  ASSERT_TRUE(ParseLikeTheLoader(bytes, &param));
  EXPECT_FALSE(param.animated());
  EXPECT_TRUE(param.has_animated());
  EXPECT_EQ(param.constant().x(), 1.0f);
  EXPECT_EQ(param.constant().y(), 2.0f);
}

TEST(LayoutWire, MalformedBytesFailToParse) {
  const std::string name = LengthField(110, "abc");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"length beyond the end", Tag(110, LayoutTest::kLength) + Varint(10) + "abc"},
      {"cut varint", Tag(100, LayoutTest::kVarint) + "\x80"},
      {"eleven-byte varint", Tag(100, LayoutTest::kVarint) + std::string(10, '\xFF') + "\x01"},
      {"cut fixed32", Tag(1000, LayoutTest::kFixed32) + "\x01\x02"},
      {"wire type 6", Tag(5, static_cast<LayoutTest::Wire>(6))},
      {"wire type 7", Tag(5, static_cast<LayoutTest::Wire>(7))},
      {"end group without a start", name + Tag(5, LayoutTest::kEndGroup)},
      {"group never closed", Tag(5, LayoutTest::kStartGroup) + name},
      {"field number 0", Tag(0, LayoutTest::kVarint) + "\x01"},
      {"cut child item", LengthField(130, name).substr(0, 5)},
  };
  for (const auto& c : cases) {
    Pb::BaseItem item;
    EXPECT_FALSE(ParseLikeTheLoader(c.bytes, &item)) << c.what;
  }
}

// Builds a chain of `depth` items, the deepest holding a sprite whose
// sub-texture key has coefficients (nine messages below its item).
Pb::LayoutManager Chain(int depth) {
  Pb::LayoutManager manager;
  Pb::BaseItem* item = manager.mutable_root();
  for (int level = 1; level < depth; ++level) {
    item->set_item_type(Pb::Folder);
    item = item->add_children();
  }
  item->set_item_type(Pb::Sprite);
  item->mutable_texture_holder_item()
      ->mutable_sprite_item()
      ->mutable_sub_texture_parameter()
      ->add_parameters()
      ->mutable_texture_origin()
      ->mutable_timeline()
      ->add_keys()
      ->mutable_coefficients()
      ->mutable_row0()
      ->set_x(42.0f);
  return manager;
}

TEST(LayoutWire, ItemTreesNinetyOneLevelsDeepParseAndDeeperNestingFails) {
  Pb::LayoutManager deepest;
  ASSERT_TRUE(ParseLikeTheLoader(Chain(91).SerializeAsString(), &deepest));
  const Pb::BaseItem* item = &deepest.root();
  int levels = 1;
  while (item->children_size() > 0) {
    item = &item->children(0);
    ++levels;
  }
  EXPECT_EQ(levels, 91);
  EXPECT_EQ(item->texture_holder_item()
                .sprite_item()
                .sub_texture_parameter()
                .parameters(0)
                .texture_origin()
                .timeline()
                .keys(0)
                .coefficients()
                .row0()
                .x(),
            42.0f);

  Pb::LayoutManager tooDeep;
  EXPECT_FALSE(ParseLikeTheLoader(Chain(92).SerializeAsString(), &tooDeep));
  // Nested items alone, far past the limit, fail without exhausting the
  // stack.
  std::string bytes;
  for (int level = 0; level < 5000; ++level) bytes = LengthField(130, bytes);
  Pb::BaseItem item5000;
  EXPECT_FALSE(ParseLikeTheLoader(bytes, &item5000));
}

TEST(LayoutWire, ParsedMessagesLiveOnTheArenaOfTheirLayout) {
  google::protobuf::Arena arena;
  auto* manager = google::protobuf::Arena::CreateMessage<Pb::LayoutManager>(&arena);
  ASSERT_TRUE(
      ParseLikeTheLoader(LengthField(100, LengthField(130, LengthField(110, "x"))), manager));
  EXPECT_EQ(manager->root().GetArena(), &arena);
  EXPECT_EQ(manager->root().children(0).GetArena(), &arena);
  // Mutable access creates an absent sub-message on the same arena.
  EXPECT_EQ(manager->mutable_root()->mutable_children(0)->mutable_folder_item()->GetArena(),
            &arena);
}

TEST(LayoutWire, TypeNamesCarryThePackage) {
  const struct {
    const google::protobuf::MessageLite& message;
    const char* name;
  } cases[] = {
      {Pb::LayoutManager::default_instance(), "LayoutAnimakerPb.LayoutManager"},
      {Pb::PbTimelineParamFloat::default_instance(), "LayoutAnimakerPb.PbTimelineParamFloat"},
      {Pb::AnimeIndicator_BaseParameter::default_instance(),
       "LayoutAnimakerPb.AnimeIndicator_BaseParameter"},
      {Pb::ScriptStringParameter::default_instance(), "LayoutAnimakerPb.ScriptStringParameter"},
      {Pb::VExtendMirrorItem::default_instance(), "LayoutAnimakerPb.VExtendMirrorItem"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.message.GetTypeName(), c.name);
}

}  // namespace
