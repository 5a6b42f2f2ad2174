#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/parameters.h"
#include "native/testsupport/logcapture.h"

namespace {

namespace Pb = LayoutAnimakerPb;

using native::testing::LogCapture;

Pb::BaseItem* Child(Pb::BaseItem* parent, Pb::ItemType type, const char* name, int records = 1) {
  Pb::BaseItem* item = parent->add_children();
  item->set_item_type(type);
  item->set_name(name);
  for (int i = 0; i < records; ++i) item->mutable_base_parameter()->add_parameters();
  return item;
}

std::unique_ptr<LayoutAnime::LayoutFile> Parse(const Pb::LayoutManager& manager,
                                               const char* name = "test") {
  const std::string bytes = manager.SerializeAsString();
  return LayoutAnime::LayoutFile::Parse(bytes.data(), bytes.size(), name);
}

TEST(LayoutFile, AnEmptyEntryIsAnEmptyLayoutWhoseRootBuildsNoNode) {
  auto layout = LayoutAnime::LayoutFile::Parse(nullptr, 0, "empty");
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->GetName(), "empty");
  EXPECT_EQ(layout->GetRootItem().item_type(), Pb::None);
  EXPECT_EQ(layout->GetRootNode(), nullptr);
  EXPECT_EQ(layout->GetAnimationCount(), 0);
  LogCapture log;
  EXPECT_EQ(LayoutAnime::CheckLayout(*layout), 1);
  EXPECT_NE(log.Text().find("empty: the root item is of kind None, not Root"), std::string::npos)
      << log.Text();
}

TEST(LayoutFile, DamagedEntriesAreReportedAndGiveNoLayout) {
  Pb::LayoutManager manager;
  manager.mutable_root()->set_name("root");
  const std::string bytes = manager.SerializeAsString();
  LogCapture log;
  EXPECT_EQ(LayoutAnime::LayoutFile::Parse(bytes.data(), bytes.size() - 1, "cut"), nullptr);
  EXPECT_EQ(log.Text(), "## LayoutLoader::ParseLayout: cut: the layout data is damaged; skipped\n");
  // An end-group tag (field 5) or a zero tag before more data would make
  // the parser stop early and drop the rest: refused as damage.
  for (const std::string& stop : {std::string("\x2C"), std::string("\x00", 1)}) {
    const std::string stopped = bytes + stop + bytes;
    EXPECT_EQ(LayoutAnime::LayoutFile::Parse(stopped.data(), stopped.size(), "stopped"), nullptr);
  }
}

TEST(ItemTree, OnlyKindsWithANodeClassBuildAndTheirSubtreesComeWithThem) {
  for (int value = -2; value <= 37; ++value) {
    const auto type = static_cast<Pb::ItemType>(value);
    const bool none =
        value < 1 || value > 35 || value == 28 || value == 30 || value == 31 || value >= 33;
    EXPECT_EQ(LayoutAnime::BuildsNode(type), !none) << value;
  }

  Pb::LayoutManager manager;
  Pb::BaseItem* root = manager.mutable_root();
  root->set_item_type(Pb::Root);
  Child(root, Pb::Sprite, "first");
  Child(Child(root, Pb::None, "gap"), Pb::Sprite, "under_none");
  Child(root, Pb::Sprite, "second");
  Pb::BaseItem* holder = Child(root, Pb::TextureHolder, "holder");
  holder->mutable_texture_holder_item()->mutable_sprite_item()->mutable_number_item();
  Child(holder, Pb::Sprite, "under_holder");
  Child(Child(root, Pb::Folder5, "folder5"), Pb::Text, "in_folder5");
  Pb::BaseItem* file = Child(root, Pb::File, "file");
  file->mutable_file_item()->mutable_external_item()->set_anime_index(1);
  Pb::BaseItem* text = Child(root, Pb::Text, "text");
  Child(text, Pb::Sprite, "under_text");

  auto layout = Parse(manager);
  ASSERT_NE(layout, nullptr);
  const LayoutAnime::ItemNode* node = layout->GetRootNode();
  ASSERT_NE(node, nullptr);
  std::vector<std::string> names;
  for (const auto& child : node->children) names.push_back(child->name);
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "folder5", "text"}));
  EXPECT_EQ(node->children[2]->type, Pb::Folder5);
  EXPECT_NE(node->children[2]->data.folder, nullptr);
  EXPECT_EQ(node->children[2]->children[0]->parent, node->children[2].get());

  // The search descends into containers only: a Text's children are built
  // but not found.
  EXPECT_EQ(node->children[3]->children.size(), 1u);
  EXPECT_EQ(LayoutAnime::FindNode(*node, "under_text"), nullptr);
  EXPECT_EQ(LayoutAnime::FindNode(*node, "in_folder5"), node->children[2]->children[0].get());
  EXPECT_EQ(LayoutAnime::FindNode(*node, "under_holder"), nullptr);
}

TEST(ItemTree, EachKindReadsItsOwnPathAndAMissingPathReadsEmpty) {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = manager.mutable_root();
  root->set_item_type(Pb::Root);
  // A number without any kind data; a sprite carrying another kind's data.
  Child(root, Pb::Number, "number");
  Pb::BaseItem* sprite = Child(root, Pb::Sprite, "sprite");
  sprite->mutable_folder_item()->mutable_loop_item();
  sprite->mutable_texture_holder_item()->set_texture_name("tex");
  Pb::BaseItem* external = Child(root, Pb::External, "external");
  external->mutable_file_item()->set_file_name("menu");

  auto layout = Parse(manager);
  ASSERT_NE(layout, nullptr);
  const auto& children = layout->GetRootNode()->children;
  ASSERT_EQ(children.size(), 3u);

  const LayoutAnime::KindData& n = children[0]->data;
  ASSERT_NE(n.number, nullptr);
  EXPECT_EQ(n.textureHolder->texture_name(), "");
  EXPECT_EQ(n.textureHolder->sprite_parameter().parameters_size(), 0);
  EXPECT_EQ(n.number->number_parameter().parameters_size(), 0);
  // The path now exists on the layout's arena.
  EXPECT_TRUE(children[0]->item->texture_holder_item().sprite_item().has_number_item());
  EXPECT_EQ(n.number->GetArena(), layout->GetManager().GetArena());

  const LayoutAnime::KindData& s = children[1]->data;
  EXPECT_EQ(s.textureHolder->texture_name(), "tex");
  EXPECT_EQ(s.loop, nullptr);
  EXPECT_EQ(s.number, nullptr);
  EXPECT_FALSE(s.sprite->has_number_item());  // other kinds' paths are not created

  EXPECT_EQ(children[2]->data.file->file_name(), "menu");
  EXPECT_NE(children[2]->data.external, nullptr);
}

TEST(ItemTree, EveryKindResolvesTheMessagesOnItsPath) {
  const struct {
    Pb::ItemType type;
    bool (*present)(const Pb::BaseItem&);
  } cases[] = {
      {Pb::Root, [](const Pb::BaseItem& i) { return i.folder_item().has_root_item(); }},
      {Pb::Loop, [](const Pb::BaseItem& i) { return i.folder_item().has_loop_item(); }},
      {Pb::Switch, [](const Pb::BaseItem& i) { return i.folder_item().has_switch_item(); }},
      {Pb::Language, [](const Pb::BaseItem& i) { return i.folder_item().has_language_item(); }},
      {Pb::Button,
       [](const Pb::BaseItem& i) { return i.folder_item().button_base_item().has_button_item(); }},
      {Pb::ToggleButton,
       [](const Pb::BaseItem& i) {
         return i.folder_item().button_base_item().has_toggle_button_item();
       }},
      {Pb::ButtonState, [](const Pb::BaseItem& i) { return i.has_button_state_item(); }},
      {Pb::Line, [](const Pb::BaseItem& i) { return i.primitive_item().has_line_item(); }},
      {Pb::FillRect, [](const Pb::BaseItem& i) { return i.primitive_item().has_fill_rect_item(); }},
      {Pb::Polygon, [](const Pb::BaseItem& i) { return i.primitive_item().has_polygon_item(); }},
      {Pb::Sprite, [](const Pb::BaseItem& i) { return i.texture_holder_item().has_sprite_item(); }},
      {Pb::Number,
       [](const Pb::BaseItem& i) {
         return i.texture_holder_item().sprite_item().has_number_item();
       }},
      {Pb::Box,
       [](const Pb::BaseItem& i) { return i.texture_holder_item().sprite_item().has_box_item(); }},
      {Pb::HExtend,
       [](const Pb::BaseItem& i) {
         return i.texture_holder_item().sprite_item().has_h_extend_item();
       }},
      {Pb::VExtend,
       [](const Pb::BaseItem& i) {
         return i.texture_holder_item().sprite_item().has_v_extend_item();
       }},
      {Pb::HExtendMirror,
       [](const Pb::BaseItem& i) {
         return i.texture_holder_item().sprite_item().has_h_extend_mirror_item();
       }},
      {Pb::VExtendMirror,
       [](const Pb::BaseItem& i) {
         return i.texture_holder_item().sprite_item().has_v_extend_mirror_item();
       }},
      {Pb::HMiddleExtend,
       [](const Pb::BaseItem& i) {
         return i.texture_holder_item().sprite_item().has_h_middle_extend_item();
       }},
      {Pb::VMiddleExtend,
       [](const Pb::BaseItem& i) {
         return i.texture_holder_item().sprite_item().has_v_middle_extend_item();
       }},
      {Pb::MiddleExtend,
       [](const Pb::BaseItem& i) {
         return i.texture_holder_item().sprite_item().has_middle_extend_item();
       }},
      {Pb::OptionalSplit,
       [](const Pb::BaseItem& i) {
         return i.texture_holder_item().sprite_item().has_optional_split_item();
       }},
      {Pb::Text, [](const Pb::BaseItem& i) { return i.texture_holder_item().has_text_item(); }},
      {Pb::EffectText,
       [](const Pb::BaseItem& i) {
         return i.texture_holder_item().text_item().has_effect_text_item();
       }},
      {Pb::Script,
       [](const Pb::BaseItem& i) {
         return i.texture_holder_item().text_item().has_script_string_item();
       }},
      {Pb::External, [](const Pb::BaseItem& i) { return i.file_item().has_external_item(); }},
      {Pb::Ssa, [](const Pb::BaseItem& i) { return i.directory_item().has_ssa_item(); }},
      {Pb::Controller, [](const Pb::BaseItem& i) { return i.has_controller_item(); }},
  };
  for (const auto& c : cases) {
    Pb::BaseItem item;
    item.set_item_type(c.type);
    LayoutAnime::ResolveKindData(&item);
    EXPECT_TRUE(c.present(item)) << LayoutAnime::ItemTypeName(c.type);
  }
}

TEST(LayoutCheck, FindingsAreReportedOnceWithTheItemAndTheConsequence) {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = manager.mutable_root();
  root->set_item_type(Pb::Root);
  root->set_name("root");
  root->mutable_base_parameter()->add_parameters();
  root->mutable_base_parameter()->add_parameters();
  // Base records short by one.
  Child(root, Pb::Folder, "short", 1);
  // A loop repeating far too often, in both animations.
  Pb::BaseItem* loop = Child(root, Pb::Loop, "many", 2);
  auto* loops = loop->mutable_folder_item()->mutable_loop_item()->mutable_loop_parameter();
  loops->add_parameters()->set_count(3);
  loops->add_parameters()->set_count(1000000);
  // A polygon whose second animation names vertex 9 of 3.
  Pb::BaseItem* polygon = Child(root, Pb::Polygon, "poly", 2);
  auto* polys =
      polygon->mutable_primitive_item()->mutable_polygon_item()->mutable_polygon_parameter();
  for (int animation = 0; animation < 2; ++animation) {
    Pb::PolygonParameter* p = polys->add_parameters();
    for (int i = 0; i < 3; ++i) p->add_vertices()->set_index(animation == 1 && i == 2 ? 9 : i);
  }
  // Embedded and effect packages named with paths.
  Child(root, Pb::External, "escape", 2)->mutable_file_item()->set_file_name("../../save/x");
  Child(root, Pb::Ssa, "effect", 2)->mutable_directory_item()->set_directory_name("/etc/passwd");

  auto layout = Parse(manager, "checked");
  ASSERT_NE(layout, nullptr);
  LogCapture log;
  EXPECT_EQ(LayoutAnime::CheckLayout(*layout), 5);
  const std::string expected[] = {
      "## LayoutLoader: checked: item \"short\" (Folder) has 1 records in base_parameter, the "
      "layout has 2 animations; the missing records read as defaults\n",
      "## LayoutLoader: checked: loop \"many\" animation 1 repeats 1000000 times; drawn 256 "
      "times\n",
      "## LayoutLoader: checked: polygon \"poly\" animation 1 has 1 triangles naming no vertex; "
      "they are left out\n",
      "## LayoutLoader: external layout name \"../../save/x\" (12 bytes) is not a plain file name",
      "## LayoutLoader: effect name \"/etc/passwd\" (11 bytes) is not a plain file name",
  };
  for (const std::string& line : expected) {
    EXPECT_NE(log.Text().find(line), std::string::npos) << line << "\n---\n" << log.Text();
  }
  // The loop's list is missing no record, so only the counts were reported.
  EXPECT_EQ(log.Text().find("loop_parameter"), std::string::npos);
}

TEST(LayoutCheck, PackagePathsAcceptPlainNamesOnly) {
  const struct {
    std::string name;
    bool accepted;
  } cases[] = {
      {"menu_common", true},
      {"btl.ui-2", true},
      {"", false},
      {"..", false},
      {"a..b", false},
      {"../menu", false},
      {"sub/menu", false},
      {"sub\\menu", false},
      {"/abs", false},
      {"C:menu", false},
      {std::string("menu\0.zip", 9), false},
      {"line\nbreak", false},
  };
  LogCapture log;
  for (const auto& c : cases) {
    Pb::FileItem file;
    file.set_file_name(c.name);
    std::string path = "stale";
    EXPECT_EQ(LayoutAnime::GetExternalPackagePath(file, &path), c.accepted) << c.name;
    EXPECT_EQ(path, c.accepted ? "data/layout/external/" + c.name + ".zip" : "") << c.name;
    Pb::DirectoryItem directory;
    directory.set_directory_name(c.name);
    EXPECT_EQ(LayoutAnime::GetEffectPackagePath(directory, &path), c.accepted) << c.name;
    EXPECT_EQ(path, c.accepted ? "data/" + c.name + ".zip" : "") << c.name;
  }
  // The NUL is not printed: the name is cut there and its length given.
  EXPECT_NE(log.Text().find("name \"menu\" (9 bytes)"), std::string::npos) << log.Text();
}

TEST(LayoutFile, EntryNamesSelectLayoutsAndTheDictionary) {
  EXPECT_TRUE(LayoutAnime::IsLayoutEntryName("title.lab"));
  EXPECT_FALSE(LayoutAnime::IsLayoutEntryName("title.LAB"));
  EXPECT_FALSE(LayoutAnime::IsLayoutEntryName("lab"));
  EXPECT_TRUE(LayoutAnime::IsTextureDictionaryEntryName("ui.txd"));
  EXPECT_EQ(LayoutAnime::LayoutNameFromEntry("menu/title.v2.lab"), "title.v2");
  EXPECT_EQ(LayoutAnime::LayoutNameFromEntry("plain"), "plain");
}

}  // namespace
