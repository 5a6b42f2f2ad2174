#include "tools/layoutsample/samplelayouts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layoutdata/commonlayoutfiles.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "tools/layoutsample/zipwriter.h"

namespace LayoutSample {

namespace Pb = LayoutAnimakerPb;
using LayoutAnime::kPackageExtension;
using LayoutAnime::kTextureDictionaryExtension;

namespace {

// ---- Values ------------------------------------------------------------------

void SetVec2(Pb::PbTimelineParamVec2F* param, float x, float y) {
  param->mutable_constant()->set_x(x);
  param->mutable_constant()->set_y(y);
}

void SetSize(Pb::PbTimelineParamSizeF* param, float width, float height) {
  param->mutable_constant()->set_width(width);
  param->mutable_constant()->set_height(height);
}

// ---- Pictures the screens put in their sprites ----------------------------------
//
// A sprite's texel rectangle stays the layout's whatever texture a screen
// puts in it, so a sprite that shows the sample data's pictures must span
// the whole of them: the panel texture's rectangle would show only their
// top-left corner. The sizes are those of the pictures tools/sampledata
// writes (menuimages.py, icons.py) and of the gallery's own dictionary.

struct PictureSize {
  float width;
  float height;
};
constexpr PictureSize kChipPicture{32.0f, 32.0f};         // unit, warship, character, skill chips
constexpr PictureSize kMachinePicture{128.0f, 96.0f};     // status pictures of units and characters
constexpr PictureSize kLargeLogoPicture{128.0f, 48.0f};   // series_logo_l
constexpr PictureSize kSmallLogoPicture{64.0f, 24.0f};    // series_logo_s
constexpr PictureSize kStagePicture{128.0f, 72.0f};       // stage_img/l
constexpr PictureSize kSmallStagePicture{64.0f, 36.0f};   // stage_img/s
constexpr PictureSize kGetUnitPicture{64.0f, 32.0f};      // ms_get
constexpr PictureSize kPickUpPicture{64.0f, 64.0f};       // ms_pick_up, chara_pick_up
constexpr PictureSize kMissionPicture{96.0f, 48.0f};      // group_dispatch/mission_s
constexpr PictureSize kSeriesBandPicture{240.0f, 60.0f};  // the series select's bands
constexpr PictureSize kSeriesUnitPicture{64.0f, 96.0f};   // the series select's units

struct ScreenPicture {
  const char* layout;
  const char* node;
  PictureSize size;
};
constexpr ScreenPicture kScreenPictures[] = {
    {"AdviceOrganization01", "LeaderChip", kChipPicture},
    {"AdviceOrganization01", "MasterChip", kChipPicture},
    {"AdviceOrganization01", "RaidChip", kChipPicture},
    {"BattleChara", "Image", kMachinePicture},
    {"BattleChara", "ImageCS", kMachinePicture},
    {"BattleChara", "ImageCS_Shadow", kMachinePicture},
    {"BattleChara", "ListLChip", kChipPicture},
    {"Design", "DstImage", kMachinePicture},
    {"Design", "L_SrcA_Chip", kChipPicture},
    {"Design", "L_SrcB_Chip", kChipPicture},
    {"Design", "S_SrcA_Chip", kChipPicture},
    {"Design", "S_SrcB_Chip", kChipPicture},
    {"Develop", "DstImage", kMachinePicture},
    {"Develop", "ItemImage", kMachinePicture},
    {"Develop", "SrcImage", kMachinePicture},
    {"Exchange", "ListImage", kMachinePicture},
    {"Exchange", "PicupImage", kMachinePicture},
    {"Exchange", "PicupShadow", kMachinePicture},
    {"GalleryList", "ChipIcon", kChipPicture},
    {"GalleryList", "Chara_Bromide", kMachinePicture},
    {"GalleryList", "Chara_BromideS", kMachinePicture},
    {"GalleryList", "MSMA_Bromide", kMachinePicture},
    {"GalleryList", "MSMA_BromideS", kMachinePicture},
    {"GalleryList", "WS_Bromide", kMachinePicture},
    {"GalleryList", "WS_BromideS", kMachinePicture},
    {"GalleryProfile", "Bromide_CH", kMachinePicture},
    {"GalleryProfile", "Bromide_Logo", kLargeLogoPicture},
    {"GalleryProfile", "Bromide_MSMA", kMachinePicture},
    {"GalleryProfile", "Bromide_WS", kMachinePicture},
    {"List_MS", "ImageL", kMachinePicture},
    {"List_MS", "ImageL_Shadow", kMachinePicture},
    {"Product_Base", "MSChip", kChipPicture},
    {"Product_Base", "SFSChip", kChipPicture},
    {"Product_Base", "WSChip", kChipPicture},
    {"Product_Base", "OPChip", kChipPicture},
    {"Product_Status", "ImageMS", kMachinePicture},
    {"Product_Status", "ImageMS_Shadow", kMachinePicture},
    {"Product_Status", "ImageSFS", kMachinePicture},
    {"Product_Status", "ImageSFS_Shadow", kMachinePicture},
    {"Product_Status", "ImageWS", kMachinePicture},
    {"Product_Status", "ImageWS_Shadow", kMachinePicture},
    {"SeriesSelectBG", "BG01", kSeriesBandPicture},
    {"SeriesSelectBG", "BG02", kSeriesBandPicture},
    {"SeriesSelectBG", "BG03", kSeriesBandPicture},
    {"SeriesSelectBG", "BG04", kSeriesBandPicture},
    {"SeriesSelectBG", "EBG01", kSeriesBandPicture},
    {"SeriesSelectBG", "EBG02", kSeriesBandPicture},
    {"SeriesSelectBG", "EBG03", kSeriesBandPicture},
    {"SeriesSelectBG", "EBG04", kSeriesBandPicture},
    {"SeriesSelectLogo", "EUnitImage_a", kSeriesUnitPicture},
    {"SeriesSelectLogo", "EUnitImage_b", kSeriesUnitPicture},
    {"SeriesSelectLogo", "EUnitImage_c", kSeriesUnitPicture},
    {"SeriesSelectLogo", "EffectLogo", kLargeLogoPicture},
    {"SeriesSelectLogo", "SeiresLogoL", kLargeLogoPicture},
    {"SeriesSelectLogo", "SeiresLogoR", kLargeLogoPicture},
    {"SeriesSelectLogo", "UnitImageL", kSeriesUnitPicture},
    {"SeriesSelectLogo", "UnitImageR", kSeriesUnitPicture},
    {"SituationTour", "NextSeries", kSmallLogoPicture},
    {"SituationTour", "PrevSeries", kSmallLogoPicture},
    {"StageAbiHolder", "ImgHolder", kPickUpPicture},
    {"StageAbiHolder", "ImgHolderShadow", kPickUpPicture},
    {"StageAbiHolder", "ImgHolderL", kPickUpPicture},
    {"StageAbiHolder", "ImgHolderLShadow", kPickUpPicture},
    {"StageAbiHolder", "ImgHolderR", kPickUpPicture},
    {"StageAbiHolder", "ImgHolderRShadow", kPickUpPicture},
    {"StageFlow", "GetUnitChip", kGetUnitPicture},
    {"StageFlow", "SeriesLogo", kSmallLogoPicture},
    {"StageFlow", "StageLogo", kSmallStagePicture},
    {"StageFlow", "UnitImage", kPickUpPicture},
    {"StageSelect", "StageImage", kStagePicture},
    {"StageStart", "GetUnit", kGetUnitPicture},
    {"StageStart", "StageImage", kStagePicture},
    {"TrainChara", "CharaImage", kMachinePicture},
    {"TrainChara", "CharaShadow", kMachinePicture},
    {"TrainChara", "SkillIcon", kChipPicture},
    {"boardingChip", "BoardingCharacterChip", kChipPicture},
    {"detailedStatus", "CharacterChip", kChipPicture},
    {"detailedStatus", "MsTex", kMachinePicture},
    {"detailedStatus", "MsTexBg", kMachinePicture},
    {"detailedStatus", "SfsChip", kChipPicture},
    {"detailedStatus", "WsTex", kMachinePicture},
    {"detailedStatus", "WsTexBg", kMachinePicture},
    {"groupSally", "CharacterChip", kChipPicture},
    {"groupSally", "UnitChip", kChipPicture},
    {"group_dispatch_group_item", "group_chara_chip_image", kChipPicture},
    {"group_dispatch_group_item", "group_unit_chip_image", kChipPicture},
    {"group_dispatch_group_setting", "unit_image", kChipPicture},
    {"group_dispatch_group_setting", "unit_image_shadow", kChipPicture},
    {"group_dispatch_mission_item", "dispatch_bg_s01", kMissionPicture},
    {"group_dispatch_situation_item", "mission_chip_image", kMissionPicture},
    {"msRightWindow", "WeaponChip", kChipPicture},
    {"oneUnitTable", "UnitChip", kChipPicture},
    {"questList", "seriesLogo", kLargeLogoPicture},
    {"simpleStatus", "CharacterChipTex", kChipPicture},
    {"simpleStatus", "UnitChipTex", kChipPicture},
    {"stageComment", "LogoTex", kLargeLogoPicture},
    {"transformExchange", "UnitChip", kChipPicture},
    {"unitSally", "CharacterChip", kChipPicture},
    {"unitSally", "MasterCharacterChip", kChipPicture},
    {"unitSally", "MasterSfsChip", kChipPicture},
    {"unitSally", "MasterUnitChip", kChipPicture},
    {"unitSally", "SfsChip", kChipPicture},
    {"unitSally", "UnitChip", kChipPicture},
    {"unitTable", "UnitChip", kChipPicture},
};

// Gives the listed sprites of layout `layout` (below `item`) the texel
// rectangle of their pictures, in every animation.
void ShowScreenPictures(const std::string& layout, Pb::BaseItem* item) {
  if (item->item_type() == Pb::Sprite && item->has_texture_holder_item()) {
    for (const ScreenPicture& picture : kScreenPictures) {
      if (layout != picture.layout || item->name() != picture.node) continue;
      for (Pb::SpriteParameter& p :
           *item->mutable_texture_holder_item()->mutable_sprite_parameter()->mutable_parameters())
        SetSize(p.mutable_texture_size(), picture.size.width, picture.size.height);
    }
  }
  for (Pb::BaseItem& child : *item->mutable_children()) ShowScreenPictures(layout, &child);
}

// A package being written: its layouts' screen pictures get their texel
// rectangles (above) as they are added.
class LayoutPackage {
 public:
  void Add(const std::string& name, const std::string& bytes, bool deflate = true) {
    constexpr std::string_view kLayoutExtension = ".lab";
    const std::string layout = name.size() > kLayoutExtension.size() &&
                                       name.compare(name.size() - kLayoutExtension.size(),
                                                    kLayoutExtension.size(), kLayoutExtension) == 0
                                   ? name.substr(0, name.size() - kLayoutExtension.size())
                                   : std::string();
    const bool listed =
        !layout.empty() &&
        std::any_of(std::begin(kScreenPictures), std::end(kScreenPictures),
                    [&layout](const ScreenPicture& picture) { return layout == picture.layout; });
    Pb::LayoutManager manager;
    if (!listed || !manager.ParseFromString(bytes)) {
      zip_.Add(name, bytes, deflate);
      return;
    }
    ShowScreenPictures(layout, manager.mutable_root());
    zip_.Add(name, manager.SerializeAsString(), deflate);
  }
  std::string Finish() const { return zip_.Finish(); }

 private:
  ZipWriter zip_;
};

void SetColor(Pb::ColorParam* color, float r, float g, float b, float a) {
  color->mutable_rgb()->mutable_constant()->set_r(r);
  color->mutable_rgb()->mutable_constant()->set_g(g);
  color->mutable_rgb()->mutable_constant()->set_b(b);
  color->mutable_alpha()->set_constant(a);
}

void SetSingleColor(Pb::VertexColorParam* color, float r, float g, float b, float a) {
  color->set_single_color(true);
  SetColor(color->mutable_color_top_left(), r, g, b, a);
}

// A float key whose value starts at `value` and changes by `slope` a frame.
void AddLinearKey(Pb::PbTimelineFloat* timeline, float time, float value, float slope) {
  Pb::PbParameterFloat* key = timeline->add_keys();
  key->set_time(time);
  key->mutable_coefficients()->set_x(value);
  key->mutable_coefficients()->set_y(slope);
}

// A two-component key moving from (x, y) by (dx, dy) a frame.
void AddLinearKey(Pb::PbTimelineVec2F* timeline, float time, float x, float y, float dx, float dy) {
  Pb::PbParameterVec2F* key = timeline->add_keys();
  key->set_time(time);
  key->mutable_coefficients()->mutable_row0()->set_x(x);
  key->mutable_coefficients()->mutable_row0()->set_y(y);
  key->mutable_coefficients()->mutable_row1()->set_x(dx);
  key->mutable_coefficients()->mutable_row1()->set_y(dy);
}

// ---- Items -------------------------------------------------------------------

// The animations every item gets and their length in frames; a layout that
// needs more or longer animations raises them while it is built.
int g_animations = kSampleAnimations;
int g_duration = kSampleDuration;
// Set while a layout with a form-change hint is built: its animations 1
// (the hint's opening) and 2 (its pulse) leave every item still but the
// item of this name, which grows and shrinks back.
const char* g_hintItem = nullptr;
struct AnimationScope {
  AnimationScope(int animations, int duration) {
    g_animations = animations;
    g_duration = duration;
  }
  ~AnimationScope() {
    g_animations = kSampleAnimations;
    g_duration = kSampleDuration;
    g_hintItem = nullptr;
  }
};
// The gallery's screens and its profile panel wait for their opening and
// closing animations (and the belt's) before they take keys: their sample
// animations last as long as the slide-in (FillBase's 30 frames; the items
// stand still after it), so that a screen that looks ready takes keys,
// not two seconds later.
constexpr int kGalleryAnimationFrames = 30;

// Three animations: still, the hint's opening and its pulse on `item`.
struct HintAnimationScope : AnimationScope {
  explicit HintAnimationScope(const char* item) : AnimationScope(3, kSampleDuration) {
    g_hintItem = item;
  }
};

// The base record of animation `animation`: the whole window, visible,
// natural size, white, priority 0. Animation 1 slides the item in from the
// left over its first 30 frames (the keys are offsets from the position).
// Priorities add up along the tree, so a priority on every item would draw
// the deeper of two items on top whatever their order (a button's plate
// over the label after it); at 0 the order of the items decides, and an
// item that must come above later ones says so with its own priority.
void FillBase(Pb::BaseParameter* record, int animation, float x, float y) {
  constexpr float kSlideFrames = 30.0f;
  constexpr float kSlideDistance = -60.0f;
  record->set_start_frame(0);
  record->set_duration(g_duration);
  record->mutable_visible()->set_constant(true);
  record->mutable_priority()->set_constant(0);
  SetVec2(record->mutable_position(), x, y);
  SetVec2(record->mutable_scale(), 1.0f, 1.0f);
  SetVec2(record->mutable_pivot(), 0.0f, 0.0f);
  record->mutable_rotation()->set_constant(0.0f);
  SetSingleColor(record->mutable_color(), 1.0f, 1.0f, 1.0f, 1.0f);
  if (animation == 1 && g_hintItem == nullptr) {
    Pb::PbTimelineParamVec2F* position = record->mutable_position();
    position->set_animated(true);
    AddLinearKey(position->mutable_timeline(), 0.0f, kSlideDistance, 0.0f,
                 -kSlideDistance / kSlideFrames, 0.0f);
    AddLinearKey(position->mutable_timeline(), kSlideFrames, 0.0f, 0.0f, 0.0f, 0.0f);
  }
}

// The hint item's look in animations 1 and 2: it grows by a quarter over
// 10 frames and shrinks back over the next 10.
void FillHintPulse(Pb::BaseParameter* record) {
  constexpr float kPulseFrames = 10.0f;
  constexpr float kPulseGrowth = 0.25f;
  Pb::PbTimelineParamVec2F* scale = record->mutable_scale();
  scale->set_animated(true);
  const float slope = kPulseGrowth / kPulseFrames;
  AddLinearKey(scale->mutable_timeline(), 0.0f, 1.0f, 1.0f, slope, slope);
  AddLinearKey(scale->mutable_timeline(), kPulseFrames, 1.0f + kPulseGrowth, 1.0f + kPulseGrowth,
               -slope, -slope);
  AddLinearKey(scale->mutable_timeline(), 2.0f * kPulseFrames, 1.0f, 1.0f, 0.0f, 0.0f);
}

Pb::BaseItem* InitItem(Pb::BaseItem* item, Pb::ItemType type, const char* name, float x, float y) {
  item->set_item_type(type);
  item->set_name(name);
  const bool hint = g_hintItem != nullptr && std::string(name) == g_hintItem;
  for (int animation = 0; animation < g_animations; ++animation) {
    Pb::BaseParameter* record = item->mutable_base_parameter()->add_parameters();
    FillBase(record, animation, x, y);
    if (hint && animation >= 1) FillHintPulse(record);
  }
  return item;
}

Pb::BaseItem* AddItem(Pb::BaseItem* parent, Pb::ItemType type, const char* name, float x = 0.0f,
                      float y = 0.0f) {
  return InitItem(parent->add_children(), type, name, x, y);
}

// Fills one record per animation of a per-animation list.
template <typename List, typename Fill>
void FillRecords(List* list, Fill fill) {
  for (int animation = 0; animation < g_animations; ++animation) {
    fill(list->add_parameters(), animation);
  }
}

// A filled rectangle of `width` x `height` in every animation.
Pb::BaseItem* AddRect(Pb::BaseItem* parent, const char* name, float x, float y, float width,
                      float height) {
  Pb::BaseItem* rect = AddItem(parent, Pb::FillRect, name, x, y);
  FillRecords(
      rect->mutable_primitive_item()->mutable_fill_rect_item()->mutable_fill_rect_parameter(),
      [&](Pb::FillRectParameter* p, int) { SetSize(p->mutable_size(), width, height); });
  return rect;
}

// One colour for an item in every animation.
void SetItemColor(Pb::BaseItem* item, float r, float g, float b, float a) {
  for (Pb::BaseParameter& record : *item->mutable_base_parameter()->mutable_parameters()) {
    SetSingleColor(record.mutable_color(), r, g, b, a);
  }
}

// The colour of a terrain a stage does not use (the stage start's and the
// stage flow chart's terrain lists).
constexpr uint32_t kAptitudeUnusedRgb = 0x707888u;

void SetItemRgb(Pb::BaseItem* item, uint32_t rgb) {
  SetItemColor(item, static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
               static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
               static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f);
}

// Sprite data shared by every textured kind: the texture, the texel
// rectangle and the drawn size.
void MakeSprite(Pb::BaseItem* item, const char* texture, float u, float v, float width,
                float height) {
  Pb::TextureHolderItem* holder = item->mutable_texture_holder_item();
  holder->set_texture_name(texture);
  FillRecords(holder->mutable_sprite_parameter(), [&](Pb::SpriteParameter* p, int) {
    p->set_filter(Pb::FILTER_LINEAR);
    p->set_wrap(Pb::WRAP_CLAMP_TO_EDGE);
    SetVec2(p->mutable_texture_origin(), u, v);
    SetSize(p->mutable_texture_size(), width, height);
    SetSize(p->mutable_size(), width * 2.0f, height * 2.0f);
    p->mutable_flip_x()->set_constant(false);
    p->mutable_flip_y()->set_constant(false);
  });
  FillRecords(holder->mutable_sprite_item()->mutable_sub_texture_parameter(),
              [&](Pb::SubTextureParameter* p, int) {
                SetVec2(p->mutable_texture_origin(), 0.0f, 0.0f);
                SetSize(p->mutable_texture_size(), width, height);
              });
}

// A sprite drawn `width` x `height` from the whole of a 32 x 32 texture.
void SetSpriteSize(Pb::BaseItem* item, float width, float height) {
  for (Pb::SpriteParameter& p :
       *item->mutable_texture_holder_item()->mutable_sprite_parameter()->mutable_parameters()) {
    SetSize(p.mutable_size(), width, height);
  }
}

// The area of a text in every animation.
void SetTextBox(Pb::BaseItem* item, float width, float height) {
  for (Pb::TextParameter& p : *item->mutable_texture_holder_item()
                                   ->mutable_text_item()
                                   ->mutable_text_parameter()
                                   ->mutable_parameters())
    SetSize(p.mutable_box_size(), width, height);
}

void MakeText(Pb::BaseItem* item, const char* text, Pb::FontSlot font) {
  FillRecords(item->mutable_texture_holder_item()->mutable_text_item()->mutable_text_parameter(),
              [&](Pb::TextParameter* p, int) {
                p->set_font(font);
                p->set_fit_x(Pb::FIT_SHRINK);
                p->set_fit_y(Pb::FIT_NONE);
                p->set_align_x(Pb::ALIGN_HMIDDLE);
                p->set_align_y(Pb::ALIGN_VMIDDLE);
                SetSize(p->mutable_box_size(), 400.0f, 48.0f);
                SetSize(p->mutable_spacing(), 0.0f, 4.0f);
                p->set_text(text);
                p->set_shadow(true);
                p->mutable_shadow_offset()->set_x(2.0f);
                p->mutable_shadow_offset()->set_y(2.0f);
                SetSingleColor(p->mutable_shadow_color(), 0.0f, 0.0f, 0.0f, 0.5f);
                p->set_outline(true);
                p->set_outline_width(2);
                SetSingleColor(p->mutable_outline_color(), 0.1f, 0.1f, 0.3f, 1.0f);
              });
}

// A button's label or sign: `text` centred in the `width` x `height` box
// at (x, y) of `parent`, the place of the button's plate. Added after the
// button, it is drawn over the plate.
Pb::BaseItem* AddButtonSign(Pb::BaseItem* parent, const char* name, const char* text, float x,
                            float y, float width, float height,
                            Pb::FontSlot font = Pb::FACE_MAIN_SMALL) {
  Pb::BaseItem* sign = AddItem(parent, Pb::Text, name, x, y);
  MakeText(sign, text, font);
  SetTextBox(sign, width, height);
  return sign;
}

void AddFolderFamily(Pb::BaseItem* root) {
  Pb::BaseItem* panel = AddItem(root, Pb::Folder, "panel", 40.0f, 40.0f);
  panel->mutable_folder_item()->set_folder_label("main panel");
  AddItem(root, Pb::Folder5, "overlay");

  Pb::BaseItem* loop = AddItem(panel, Pb::Loop, "dots", 0.0f, 300.0f);
  FillRecords(loop->mutable_folder_item()->mutable_loop_item()->mutable_loop_parameter(),
              [](Pb::LoopParameter* p, int animation) {
                p->set_count(3 + animation);
                p->set_frame_delay(10);
                SetVec2(p->mutable_interval(), 40.0f, 0.0f);
              });
  // Each repetition: a plate shaded from corner to corner under a dot.
  Pb::BaseItem* plate = AddRect(loop, "dot_plate", 0.0f, 0.0f, 32.0f, 32.0f);
  for (Pb::BaseParameter& record : *plate->mutable_base_parameter()->mutable_parameters()) {
    Pb::VertexColorParam* color = record.mutable_color();
    color->set_single_color(false);
    SetColor(color->mutable_color_top_left(), 1.0f, 0.8f, 0.2f, 1.0f);
    SetColor(color->mutable_color_top_right(), 1.0f, 0.4f, 0.2f, 1.0f);
    SetColor(color->mutable_color_bottom_left(), 0.6f, 0.2f, 0.6f, 1.0f);
    SetColor(color->mutable_color_bottom_right(), 0.2f, 0.2f, 0.8f, 1.0f);
  }
  MakeSprite(AddItem(loop, Pb::Sprite, "dot"), kPanelTexture, 0.0f, 0.0f, 8.0f, 8.0f);

  Pb::BaseItem* mode = AddItem(panel, Pb::Switch, "mode", 0.0f, 340.0f);
  FillRecords(
      mode->mutable_folder_item()->mutable_switch_item()->mutable_switch_parameter(),
      [](Pb::SwitchParameter* p, int animation) { p->mutable_index()->set_constant(animation); });
  // One mark per mode: blue, green, red; the switch shows the animation's.
  const struct {
    const char* folder;
    const char* mark;
    float r, g, b;
  } modes[] = {{"mode_easy", "mode_easy_mark", 0.2f, 0.4f, 1.0f},
               {"mode_normal", "mode_normal_mark", 0.2f, 0.8f, 0.3f},
               {"mode_hard", "mode_hard_mark", 0.9f, 0.2f, 0.2f}};
  for (const auto& m : modes) {
    SetItemColor(AddRect(AddItem(mode, Pb::Folder, m.folder), m.mark, 200.0f, 0.0f, 120.0f, 24.0f),
                 m.r, m.g, m.b, 1.0f);
  }

  Pb::BaseItem* english = AddItem(panel, Pb::Language, "english_only");
  english->mutable_folder_item()->mutable_language_item()->set_language(5);
  english->mutable_folder_item()->mutable_language_item()->set_exclude(false);
  MakeText(AddItem(english, Pb::Text, "english_note", 0.0f, 380.0f), "English edition",
           Pb::FACE_SUB_SMALL);

  Pb::BaseItem* ok = AddItem(panel, Pb::Button, "ok_button", 200.0f, 420.0f);
  Pb::ButtonBaseItem* base = ok->mutable_folder_item()->mutable_button_base_item();
  base->set_button_value(1);
  base->mutable_button_item()->set_state(Pb::BUTTON_STATUS_NORMAL);
  FillRecords(base->mutable_button_parameter(), [](Pb::ButtonParameter* p, int) {
    p->mutable_hit_origin()->set_x(0.0f);
    p->mutable_hit_origin()->set_y(0.0f);
    p->mutable_hit_size()->set_width(64.0f);
    p->mutable_hit_size()->set_height(64.0f);
  });
  // One look per state: the face tinted white, grey, yellow, dim yellow and
  // blue.
  const struct {
    const char* name;
    float r, g, b;
  } buttonStates[] = {{"ok_normal", 1.0f, 1.0f, 1.0f},
                      {"ok_disabled", 0.5f, 0.5f, 0.5f},
                      {"ok_over", 1.0f, 1.0f, 0.4f},
                      {"ok_over_disabled", 0.6f, 0.6f, 0.3f},
                      {"ok_pressed", 0.5f, 0.6f, 1.0f}};
  for (const auto& state : buttonStates) {
    Pb::BaseItem* view = AddItem(ok, Pb::ButtonState, state.name);
    view->mutable_button_state_item();
    Pb::BaseItem* face = AddItem(view, Pb::Sprite, "ok_face");
    MakeSprite(face, kPanelTexture, 0.0f, 0.0f, 32.0f, 32.0f);
    SetItemColor(face, state.r, state.g, state.b, 1.0f);
    // The decide button's glyph on the face.
    AddItem(view, Pb::Controller, "ok_glyph", 10.0f, 13.0f)
        ->mutable_controller_item()
        ->set_button_id(Pb::CONTROLLER_BUTTON_0);
  }

  // The button's caption under it, in Japanese: white with a dark outline,
  // from its top-left corner.
  Pb::BaseItem* label = AddItem(panel, Pb::Text, "ok_label", 200.0f, 490.0f);
  MakeText(label, "決定", Pb::FACE_MAIN_LARGE);
  for (Pb::TextParameter& p : *label->mutable_texture_holder_item()
                                   ->mutable_text_item()
                                   ->mutable_text_parameter()
                                   ->mutable_parameters()) {
    p.set_fit_x(Pb::FIT_NONE);
    p.set_align_x(Pb::ALIGN_LEFT);
    p.set_align_y(Pb::ALIGN_TOP);
    SetSize(p.mutable_box_size(), 200.0f, 60.0f);
    p.set_shadow(false);
  }

  Pb::BaseItem* toggle = AddItem(panel, Pb::ToggleButton, "sound_toggle", 300.0f, 420.0f);
  Pb::ButtonBaseItem* toggleBase = toggle->mutable_folder_item()->mutable_button_base_item();
  toggleBase->mutable_toggle_button_item()->set_state(Pb::TOGGLE_STATUS_OFF);
  FillRecords(toggleBase->mutable_button_parameter(), [](Pb::ButtonParameter* p, int) {
    p->mutable_hit_origin()->set_x(-16.0f);
    p->mutable_hit_origin()->set_y(-16.0f);
    p->mutable_hit_size()->set_width(32.0f);
    p->mutable_hit_size()->set_height(32.0f);
  });
  for (const char* name : {"sound_on", "sound_off"}) AddItem(toggle, Pb::ButtonState, name);
}

void AddPrimitives(Pb::BaseItem* root) {
  // First, so that everything else draws over it.
  SetItemColor(AddRect(root, "backdrop", 0.0f, 0.0f, 1920.0f, 1080.0f), 0.05f, 0.05f, 0.15f, 1.0f);

  Pb::BaseItem* line = AddItem(root, Pb::Line, "underline", 40.0f, 100.0f);
  FillRecords(line->mutable_primitive_item()->mutable_line_item()->mutable_line_parameter(),
              [](Pb::LineParameter* p, int) {
                SetVec2(p->mutable_end_point(), 400.0f, 0.0f);
                p->mutable_width()->set_constant(2.0f);
              });

  Pb::BaseItem* polygon = AddItem(root, Pb::Polygon, "marker", 500.0f, 100.0f);
  FillRecords(
      polygon->mutable_primitive_item()->mutable_polygon_item()->mutable_polygon_parameter(),
      [](Pb::PolygonParameter* p, int) {
        const float corners[3][2] = {{0.0f, 0.0f}, {40.0f, 0.0f}, {20.0f, 30.0f}};
        for (int i = 0; i < 3; ++i) {
          Pb::PolygonSet* set = p->add_vertices();
          set->mutable_position()->set_x(corners[i][0]);
          set->mutable_position()->set_y(corners[i][1]);
          set->set_index(i);
          set->mutable_color()->set_a(1.0f);
          set->mutable_color()->set_r(i == 0 ? 1.0f : 0.0f);
          set->mutable_color()->set_g(i == 1 ? 1.0f : 0.0f);
          set->mutable_color()->set_b(i == 2 ? 1.0f : 0.0f);
        }
      });
}

void AddSprites(Pb::BaseItem* root) {
  Pb::BaseItem* logo = AddItem(root, Pb::Sprite, "logo", 800.0f, 40.0f);
  MakeSprite(logo, kLogoTexture, 0.0f, 0.0f, 32.0f, 32.0f);
  logo->mutable_texture_holder_item()->mutable_sprite_item()->set_second_texture_name(
      kPanelTexture);

  Pb::BaseItem* score = AddItem(root, Pb::Number, "score", 800.0f, 200.0f);
  MakeSprite(score, kDigitsTexture, 0.0f, 0.0f, 16.0f, 24.0f);
  FillRecords(score->mutable_texture_holder_item()
                  ->mutable_sprite_item()
                  ->mutable_number_item()
                  ->mutable_number_parameter(),
              [](Pb::NumberParameter* p, int) {
                p->set_value(1234);
                p->set_align(Pb::ALIGN_RIGHT);
                p->set_min_digits(6);
                p->set_digit_pitch(20.0f);
                p->mutable_cell_size()->set_x(16.0f);
                p->mutable_cell_size()->set_y(24.0f);
                p->set_cells_per_row(10);
              });

  struct Marker {
    Pb::ItemType type;
    const char* name;
  };
  const Marker markers[] = {{Pb::Box, "box"},
                            {Pb::HExtend, "h_extend"},
                            {Pb::VExtend, "v_extend"},
                            {Pb::HExtendMirror, "h_extend_mirror"},
                            {Pb::VExtendMirror, "v_extend_mirror"}};
  float y = 260.0f;
  for (const Marker& marker : markers) {
    Pb::BaseItem* item = AddItem(root, marker.type, marker.name, 800.0f, y);
    MakeSprite(item, kPanelTexture, 0.0f, 0.0f, 32.0f, 32.0f);
    Pb::SpriteItem* sprite = item->mutable_texture_holder_item()->mutable_sprite_item();
    switch (marker.type) {
      case Pb::Box:
        sprite->mutable_box_item();
        break;
      case Pb::HExtend:
        sprite->mutable_h_extend_item();
        break;
      case Pb::VExtend:
        sprite->mutable_v_extend_item();
        break;
      case Pb::HExtendMirror:
        sprite->mutable_h_extend_mirror_item();
        break;
      default:
        sprite->mutable_v_extend_mirror_item();
        break;
    }
    y += 70.0f;
  }

  Pb::BaseItem* bar = AddItem(root, Pb::HMiddleExtend, "bar", 1000.0f, 40.0f);
  MakeSprite(bar, kPanelTexture, 0.0f, 0.0f, 32.0f, 32.0f);
  FillRecords(bar->mutable_texture_holder_item()
                  ->mutable_sprite_item()
                  ->mutable_h_middle_extend_item()
                  ->mutable_h_middle_extend_parameter(),
              [](Pb::HMiddleExtendParameter* p, int) { p->mutable_split_x()->set_constant(8.0f); });

  Pb::BaseItem* column = AddItem(root, Pb::VMiddleExtend, "column", 1000.0f, 120.0f);
  MakeSprite(column, kPanelTexture, 0.0f, 0.0f, 32.0f, 32.0f);
  FillRecords(column->mutable_texture_holder_item()
                  ->mutable_sprite_item()
                  ->mutable_v_middle_extend_item()
                  ->mutable_v_middle_extend_parameter(),
              [](Pb::VMiddleExtendParameter* p, int) { p->mutable_split_y()->set_constant(8.0f); });

  Pb::BaseItem* frame = AddItem(root, Pb::MiddleExtend, "frame", 1100.0f, 120.0f);
  MakeSprite(frame, kPanelTexture, 0.0f, 0.0f, 32.0f, 32.0f);
  FillRecords(
      frame->mutable_texture_holder_item()
          ->mutable_sprite_item()
          ->mutable_middle_extend_item()
          ->mutable_middle_extend_parameter(),
      [](Pb::MiddleExtendParameter* p, int) { SetVec2(p->mutable_split_point(), 8.0f, 8.0f); });

  Pb::BaseItem* split = AddItem(root, Pb::OptionalSplit, "split_frame", 1300.0f, 120.0f);
  MakeSprite(split, kPanelTexture, 0.0f, 0.0f, 32.0f, 32.0f);
  FillRecords(split->mutable_texture_holder_item()
                  ->mutable_sprite_item()
                  ->mutable_optional_split_item()
                  ->mutable_optional_split_parameter(),
              [](Pb::OptionalSplitParameter* p, int) {
                const float texels[] = {0.0f, 8.0f, 24.0f, 32.0f};
                const float layout[] = {0.0f, 8.0f, 120.0f, 128.0f};
                for (int i = 0; i < 4; ++i) {
                  Pb::SplitSet* columnSet = p->add_columns();
                  columnSet->set_texture_coord(texels[i]);
                  columnSet->set_layout_coord(layout[i]);
                  Pb::SplitSet* rowSet = p->add_rows();
                  rowSet->set_texture_coord(texels[i]);
                  rowSet->set_layout_coord(layout[i]);
                }
              });
}

void AddTextsAndOthers(Pb::BaseItem* root) {
  Pb::BaseItem* caption = AddItem(root, Pb::Text, "caption", 40.0f, 40.0f);
  MakeText(caption, "TAVIS sample layout", Pb::FACE_MAIN_MEDIUM);

  Pb::BaseItem* title = AddItem(root, Pb::EffectText, "glow_title", 40.0f, 160.0f);
  MakeText(title, "Layout", Pb::FACE_MAIN_LARGE);
  title->mutable_texture_holder_item()->set_texture_name(kLogoTexture);
  FillRecords(title->mutable_texture_holder_item()
                  ->mutable_text_item()
                  ->mutable_effect_text_item()
                  ->mutable_effect_text_parameter(),
              [](Pb::EffectTextParameter* p, int) {
                p->set_glow(true);
                p->mutable_glow_alpha()->set_constant(0.8f);
                p->set_glow_size(4);
                SetSingleColor(p->mutable_glow_color(), 1.0f, 0.8f, 0.2f, 1.0f);
                p->set_glow_blend_mode(Pb::BLEND_ADD);
                p->set_texture_fill(false);
              });

  Pb::BaseItem* script = AddItem(root, Pb::Script, "script_text", 40.0f, 220.0f);
  // Escapes: a coloured word, the default style again and an inline glyph.
  MakeText(script, "Script $cFFCC33text$d with $b01", Pb::FACE_SUB_MEDIUM);
  FillRecords(script->mutable_texture_holder_item()
                  ->mutable_text_item()
                  ->mutable_script_string_item()
                  ->mutable_script_string_parameter(),
              [](Pb::ScriptStringParameter*, int) {});

  Pb::BaseItem* embed = AddItem(root, Pb::External, "embedded", 1400.0f, 600.0f);
  embed->mutable_file_item()->set_file_name(kEmbedLayoutName);
  embed->mutable_file_item()->mutable_external_item()->set_external_value(7);
  embed->mutable_file_item()->mutable_external_item()->set_anime_index(0);

  Pb::BaseItem* effect = AddItem(root, Pb::Ssa, "sparkle", 1400.0f, 800.0f);
  effect->mutable_directory_item()->set_directory_name("sample_sparkle");
  effect->mutable_directory_item()->mutable_ssa_item();

  Pb::BaseItem* glyph = AddItem(root, Pb::Controller, "confirm_glyph", 1600.0f, 1000.0f);
  Pb::ControllerItem* controller = glyph->mutable_controller_item();
  controller->set_controller_setting_100(Pb::CONTROLLER_SETTING_100_1);
  controller->set_controller_setting_110(Pb::CONTROLLER_SETTING_110_2);
  controller->set_button_id(Pb::CONTROLLER_BUTTON_1);
  controller->set_controller_label("confirm");
}

// ---- Textures ------------------------------------------------------------------

uint32_t PanelPixel(int x, int y) {
  const bool rim = x < 2 || y < 2 || x > 29 || y > 29;
  return rim ? 0x8090C0FFu : 0x20305080u;
}

uint32_t LogoPixel(int x, int y) {
  const int dx = x - 16;
  const int dy = y - 16;
  return dx * dx + dy * dy <= 14 * 14 ? 0xF0C040FFu : 0x00000000u;
}

// Ten 16 x 24 cells; digit d lights d + 1 bars so the cells differ.
uint32_t DigitPixel(int x, int y) {
  const int digit = x / 16;
  const int bar = y / 2;
  return (x % 16) > 2 && (x % 16) < 13 && bar <= digit && y % 2 == 0 ? 0xFFFFFFFFu : 0x00000000u;
}

// ---- Glyph sheets ----------------------------------------------------------------

// The sortie screen's ordinal row: its width (the letter, then the point's
// mark in a box of the mark width).
constexpr float kSallyPointRowWidth = 90.0f;
constexpr int kSallyPointMarkWidth = 62;

// Sheet sizes: every glyph rectangle inside, with the 2-texel margin.
constexpr int kPadSheetWidth = 232;
constexpr int kPadSheetHeight = 242;
constexpr int kKeySheetWidth = 462;
constexpr int kKeySheetHeight = 562;
constexpr int kGlyphRim = 2;

// The colour of a sheet texel in a glyph at `origin`, or -1 outside it.
int64_t GlyphTexel(LayoutAnime::GlyphCell origin, int x, int y, uint32_t inner) {
  const int left = static_cast<int>(origin.x);
  const int top = static_cast<int>(origin.y);
  const int width = static_cast<int>(LayoutAnime::kGlyphWidth);
  const int height = static_cast<int>(LayoutAnime::kGlyphHeight);
  if (x < left || y < top || x >= left + width || y >= top + height) return -1;
  const bool rim = x < left + kGlyphRim || y < top + kGlyphRim || x >= left + width - kGlyphRim ||
                   y >= top + height - kGlyphRim;
  return rim ? kGlyphRimColor : inner;
}

uint32_t PadSheetPixel(bool playStation, int x, int y) {
  for (int kind = 0; kind < LayoutAnime::kGlyphKindCount; ++kind) {
    const int64_t texel =
        GlyphTexel(LayoutAnime::kPadGlyphCells[kind], x, y, PadGlyphColor(playStation, kind));
    if (texel >= 0) return static_cast<uint32_t>(texel);
  }
  return 0;
}

uint32_t PlayStationPixel(int x, int y) { return PadSheetPixel(true, x, y); }
uint32_t XboxPixel(int x, int y) { return PadSheetPixel(false, x, y); }

uint32_t PlainKeyPixel(int x, int y) {
  const int column = (x - static_cast<int>(LayoutAnime::kKeyCellMargin)) /
                     static_cast<int>(LayoutAnime::kKeyCellPitchX);
  const int row = (y - static_cast<int>(LayoutAnime::kKeyCellMargin)) /
                  static_cast<int>(LayoutAnime::kKeyCellPitchY);
  const int cell = row * LayoutAnime::kKeyCellsPerRow + column;
  if (x < 0 || y < 0 || cell < 0 || cell >= LayoutAnime::kKeyCellCount) return 0;
  const int64_t texel = GlyphTexel(LayoutAnime::KeyCellOrigin(cell), x, y, KeyGlyphColor(cell));
  return texel >= 0 ? static_cast<uint32_t>(texel) : 0;
}

// The keyboard sheet: each key's plate with the key's name written on it
// (a plate's colour alone does not tell one key from another).
std::vector<uint32_t> KeySheetPixels();

uint32_t KeyPixel(int x, int y) {
  static const std::vector<uint32_t> sheet = KeySheetPixels();
  return sheet[static_cast<size_t>(y) * kKeySheetWidth + static_cast<size_t>(x)];
}

}  // namespace

uint32_t PadGlyphColor(bool playStation, int kind) {
  const uint32_t red = 0x30u + 4u * static_cast<uint32_t>(kind);
  return playStation ? (red << 24 | 0x40E0FFu) : (red << 24 | 0xD040FFu);
}

uint32_t KeyGlyphColor(int cell) {
  return 0xE0000000u | (0x20u + static_cast<uint32_t>(cell)) << 16 | 0x40FFu;
}

std::string BuildGlyphSheets() {
  ZipWriter sheets;
  sheets.Add(std::string(LayoutAnime::kPadGlyphSheet) + ".tex",
             RawTexture(kPadSheetWidth, kPadSheetHeight, PlayStationPixel));
  sheets.Add(std::string(LayoutAnime::kXboxGlyphSheet) + ".tex",
             RawTexture(kPadSheetWidth, kPadSheetHeight, XboxPixel));
  sheets.Add(std::string(LayoutAnime::kKeyGlyphSheet) + ".tex",
             RawTexture(kKeySheetWidth, kKeySheetHeight, KeyPixel));
  return sheets.Finish();
}

std::string RawTexture(int width, int height, uint32_t (*pixel)(int x, int y)) {
  std::vector<uint32_t> pixels;
  pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(pixel(x, y));
  }
  return RawTexture(width, height, pixels);
}

std::string RawTexture(int width, int height, const std::vector<uint32_t>& pixels) {
  constexpr uint32_t kVersion = 0x00020100;
  constexpr uint8_t kRgba8888 = 1;
  constexpr size_t kHeaderSize = 32;
  const uint32_t dataSize = static_cast<uint32_t>(width * height * 4);
  std::string out(kHeaderSize, '\0');
  out.replace(0, 4, " XET");
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((kVersion >> (8 * i)) & 0xFF);
  out[8] = static_cast<char>(kRgba8888);
  out[12] = static_cast<char>(width & 0xFF);
  out[13] = static_cast<char>(width >> 8);
  out[14] = static_cast<char>(height & 0xFF);
  out[15] = static_cast<char>(height >> 8);
  for (int i = 0; i < 4; ++i) out[20 + i] = static_cast<char>((dataSize >> (8 * i)) & 0xFF);
  out.reserve(kHeaderSize + dataSize);
  for (const uint32_t rgba : pixels) {  // 0xRRGGBBAA
    for (int shift = 0; shift < 32; shift += 8)
      out.push_back(static_cast<char>((rgba >> shift) & 0xFF));
  }
  return out;
}

Pb::LayoutManager BuildTitleLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, kTitleLayoutName, 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  AddPrimitives(root);
  AddFolderFamily(root);
  AddSprites(root);
  AddTextsAndOthers(root);
  manager.set_layout_setting_130(1920);
  manager.set_layout_setting_140(1080);
  manager.set_layout_setting_150(-1);
  return manager;
}

Pb::LayoutManager BuildEmbedLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, kEmbedLayoutName, 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  MakeText(AddItem(root, Pb::Text, "embed_text"), "embedded layout", Pb::FACE_MAIN_SMALL);
  return manager;
}

Pb::LayoutManager BuildLargeLayout(int folders, int spritesPerFolder) {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "large", 0.0f, 0.0f);
  std::string name;
  for (int f = 0; f < folders; ++f) {
    name = "folder_" + std::to_string(f);
    Pb::BaseItem* folder = AddItem(root, Pb::Folder, name.c_str(), 10.0f * f, 0.0f);
    for (int s = 0; s < spritesPerFolder; ++s) {
      name = "sprite_" + std::to_string(f) + "_" + std::to_string(s);
      Pb::BaseItem* sprite = AddItem(folder, Pb::Sprite, name.c_str(), 0.0f, 10.0f * s);
      MakeSprite(sprite, kPanelTexture, 0.0f, 0.0f, 32.0f, 32.0f);
      Pb::PbTimelineParamFloat* rotation =
          sprite->mutable_base_parameter()->mutable_parameters(0)->mutable_rotation();
      rotation->set_animated(true);
      AddLinearKey(rotation->mutable_timeline(), 0.0f, 0.0f, 3.0f);
      AddLinearKey(rotation->mutable_timeline(), 60.0f, 180.0f, -3.0f);
    }
  }
  return manager;
}

std::string BuildTextureDictionary() {
  ZipWriter dictionary;
  dictionary.Add(kPanelTexture, RawTexture(32, 32, PanelPixel));
  dictionary.Add(kLogoTexture, RawTexture(32, 32, LogoPixel));
  dictionary.Add(kDigitsTexture, RawTexture(160, 24, DigitPixel));
  return dictionary.Finish();
}

namespace {

Pb::LayoutManager BuildNowLoadingLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  Pb::BaseItem* icon = AddItem(root, Pb::Sprite, "loading_icon", 1760.0f, 960.0f);
  MakeSprite(icon, kLogoTexture, 0.0f, 0.0f, 32.0f, 32.0f);
  MakeText(AddItem(root, Pb::Text, "loading_text", 1400.0f, 960.0f), "Now Loading",
           Pb::FACE_MAIN_SMALL);
  return manager;
}

// A push button with a hit rectangle of `width` x `height`.
Pb::BaseItem* AddHitButton(Pb::BaseItem* parent, const char* name, float x, float y, float width,
                           float height) {
  Pb::BaseItem* button = AddItem(parent, Pb::Button, name, x, y);
  Pb::ButtonBaseItem* base = button->mutable_folder_item()->mutable_button_base_item();
  base->mutable_button_item()->set_state(Pb::BUTTON_STATUS_NORMAL);
  FillRecords(base->mutable_button_parameter(), [&](Pb::ButtonParameter* p, int) {
    p->mutable_hit_size()->set_width(width);
    p->mutable_hit_size()->set_height(height);
  });
  return button;
}

// The vertical scroll bar: arrows at both ends, the track between them and
// the thumb folder "Bar" (fill "BarRect", hit area "BarButton" and the
// area below the thumb "LowerBarButton"), drawn 80 units long.
Pb::LayoutManager BuildScrollBarLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  MakeSprite(AddItem(root, Pb::Sprite, "BaseTex", 0.0f, 0.0f), kPanelTexture, 0.0f, 0.0f, 16.0f,
             80.0f);
  MakeSprite(AddItem(root, Pb::Sprite, "FrameTex", 2.0f, 22.0f), kPanelTexture, 0.0f, 0.0f, 12.0f,
             36.0f);
  AddHitButton(root, "FrameButton", 0.0f, 22.0f, 16.0f, 36.0f);
  Pb::BaseItem* up = AddItem(root, Pb::Folder, "Up", 0.0f, 0.0f);
  MakeSprite(AddItem(up, Pb::Sprite, "UpTex", 0.0f, 0.0f), kLogoTexture, 0.0f, 0.0f, 16.0f, 22.0f);
  AddHitButton(up, "UpButton", 0.0f, 0.0f, 16.0f, 22.0f);
  Pb::BaseItem* down = AddItem(root, Pb::Folder, "Down", 0.0f, 58.0f);
  MakeSprite(AddItem(down, Pb::Sprite, "DownTex", 0.0f, 0.0f), kLogoTexture, 0.0f, 0.0f, 16.0f,
             22.0f);
  AddHitButton(down, "DownButton", 0.0f, 0.0f, 16.0f, 22.0f);
  Pb::BaseItem* bar = AddItem(root, Pb::Folder, "Bar", 2.0f, 24.0f);
  AddRect(bar, "BarRect", 0.0f, 0.0f, 12.0f, 36.0f);
  AddHitButton(bar, "BarButton", 0.0f, 0.0f, 12.0f, 36.0f);
  AddHitButton(bar, "LowerBarButton", 0.0f, 36.0f, 12.0f, 0.0f);
  return manager;
}

// The message box: the darkening "DarkBG" over the screen, and "MsgDialog"
// with the frame switch "BaseSwitch" (0 the message frame, 1 the
// button-only frame), the text "Message" and the buttons folder "Button"
// ("Button1" and "Button2", each with its button "Btn1"/"Btn2" of button
// number 1/2, its label and its controller glyph; "nullBtn1" marks where a
// lone first button goes).
Pb::LayoutManager BuildDialogLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  Pb::BaseItem* dark = AddRect(root, "DarkBG", 0.0f, 0.0f, 1920.0f, 1080.0f);
  SetItemColor(dark, 0.0f, 0.0f, 0.0f, 0.5f);
  Pb::BaseItem* box = AddItem(root, Pb::Folder, "MsgDialog", 349.0f, 356.0f);
  Pb::BaseItem* frames = AddItem(box, Pb::Switch, "BaseSwitch", 0.0f, 0.0f);
  FillRecords(frames->mutable_folder_item()->mutable_switch_item()->mutable_switch_parameter(),
              [](Pb::SwitchParameter* p, int) { p->mutable_index()->set_constant(0); });
  // The message frame is centred on the screen at the box's default place
  // (349, 356); the button-only frame sits in its lower middle.
  Pb::BaseItem* messageFrame = AddItem(frames, Pb::Sprite, "MessageFrame", 0.0f, 0.0f);
  MakeSprite(messageFrame, kPanelTexture, 0.0f, 0.0f, 32.0f, 32.0f);
  SetSpriteSize(messageFrame, 1222.0f, 368.0f);
  Pb::BaseItem* buttonFrame = AddItem(frames, Pb::Sprite, "ButtonFrame", 310.0f, 200.0f);
  MakeSprite(buttonFrame, kPanelTexture, 0.0f, 0.0f, 32.0f, 32.0f);
  SetSpriteSize(buttonFrame, 602.0f, 168.0f);
  SetItemRgb(messageFrame, 0x202C48u);
  SetItemRgb(buttonFrame, 0x202C48u);
  // The message fills the frame above the buttons, centred; longer lines
  // shrink to its width.
  Pb::BaseItem* message = AddItem(box, Pb::Text, "Message", 61.0f, 40.0f);
  MakeText(message, "", Pb::FACE_MAIN_MEDIUM);
  SetTextBox(message, 1100.0f, 220.0f);
  Pb::BaseItem* buttons = AddItem(box, Pb::Folder, "Button", 0.0f, 0.0f);
  AddItem(buttons, Pb::Folder, "nullBtn1", 507.0f, 295.0f);
  for (int number = 1; number <= 2; ++number) {
    const std::string n = std::to_string(number);
    // The message frame's two places along its bottom (a lone button
    // moves to the placeholder's x).
    Pb::BaseItem* place =
        AddItem(buttons, Pb::Folder, ("Button" + n).c_str(), number == 1 ? 652.0f : 362.0f, 295.0f);
    Pb::BaseItem* button = AddItem(place, Pb::Button, ("Btn" + n).c_str(), 0.0f, 0.0f);
    Pb::ButtonBaseItem* base = button->mutable_folder_item()->mutable_button_base_item();
    base->set_button_value(number);
    base->mutable_button_item()->set_state(Pb::BUTTON_STATUS_NORMAL);
    FillRecords(base->mutable_button_parameter(), [](Pb::ButtonParameter* p, int) {
      p->mutable_hit_size()->set_width(200.0f);
      p->mutable_hit_size()->set_height(48.0f);
    });
    SetItemRgb(AddRect(button, "Plate", 0.0f, 0.0f, 200.0f, 48.0f), kTitleRowNormal);
    // The label centred on the plate, right of the controller glyph.
    Pb::BaseItem* label = AddItem(place, Pb::Text, ("Btn" + n + "Text").c_str(), 24.0f, 0.0f);
    MakeText(label, "", Pb::FACE_MAIN_SMALL);
    SetTextBox(label, 176.0f, 48.0f);
    Pb::BaseItem* glyph = AddItem(place, Pb::Controller, ("CtrlrBtn" + n).c_str(), 8.0f, 4.0f);
    glyph->mutable_controller_item()->set_button_id(Pb::CONTROLLER_BUTTON_1);
  }
  return manager;
}

// The information line: a text along the bottom of the screen, in a box
// 1200 wide (a plain text: the layout engine draws no script strings).
// The owner draws the text only where the stencil holds 199, so that the
// scrolling text stays inside its line: the dark bar behind it writes 199
// over the line's area.
Pb::LayoutManager BuildInformationMessageLayout() {
  constexpr uint32_t kLineStencil = 199;
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  Pb::BaseItem* bar = AddRect(root, "MessageBar", 340.0f, 1006.0f, 1240.0f, 56.0f);
  // Translucent: the line runs along the bottom edge over other screens'
  // own controls (the series select's page marks), which must stay readable.
  SetItemColor(bar, 0.0f, 0.0f, 0.0f, 0.55f);
  for (Pb::BaseParameter& record : *bar->mutable_base_parameter()->mutable_parameters()) {
    record.set_stencil_enabled(true);
    record.set_stencil_func(Pb::STENCIL_ALWAYS);
    record.set_stencil_op(Pb::STENCIL_OP_REPLACE);
    record.set_stencil_ref(kLineStencil);
  }
  Pb::BaseItem* text = AddItem(root, Pb::Text, "MessageText", 360.0f, 1010.0f);
  MakeText(text, "", Pb::FACE_MAIN_SMALL);
  for (Pb::TextParameter& p : *text->mutable_texture_holder_item()
                                   ->mutable_text_item()
                                   ->mutable_text_parameter()
                                   ->mutable_parameters()) {
    p.set_fit_x(Pb::FIT_NONE);
    p.set_align_x(Pb::ALIGN_LEFT);
    SetSize(p.mutable_box_size(), 1200.0f, 48.0f);
  }
  return manager;
}

// The studio logo: the logo sprite and the studio's name under it, the
// two centred on the 1920 x 1080 screen; its two animations (Japanese and
// the other languages) run once.
Pb::LayoutManager BuildStudioLogoLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  // The whole 32 x 32 logo texture drawn 256 x 256: (1920 - 256) / 2 =
  // 832; the name's box (400 wide) centred below: (1920 - 400) / 2 = 760.
  Pb::BaseItem* logo = AddItem(root, Pb::Sprite, "studio_logo", 832.0f, 392.0f);
  MakeSprite(logo, kLogoTexture, 0.0f, 0.0f, 32.0f, 32.0f);
  SetSpriteSize(logo, 256.0f, 256.0f);
  MakeText(AddItem(root, Pb::Text, "studio_name", 760.0f, 664.0f), "TAVIS", Pb::FACE_MAIN_MEDIUM);
  // Long enough (5.5 s) for the skip frames of both languages.
  for (Pb::BaseParameter& record : *root->mutable_base_parameter()->mutable_parameters())
    record.set_duration(kStudioLogoFrames);
  return manager;
}

// The auto-save notice: its text "Text" and the looping save icon, the
// External node "autoSaveIcon".
Pb::LayoutManager BuildAutosaveGuideLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  // The notice's box spans the middle of the screen, 1400 wide, centred
  // on it: (1920 - 1400) / 2 = 260, (1080 - 48) / 2 = 516.
  Pb::BaseItem* text = AddItem(root, Pb::Text, "Text", 260.0f, 516.0f);
  MakeText(text,
           "This game saves automatically. Do not turn the power off while the icon is shown.",
           Pb::FACE_MAIN_SMALL);
  SetTextBox(text, 1400.0f, 48.0f);
  Pb::BaseItem* icon = AddItem(root, Pb::External, kAutoSaveIconLayoutName, 1780.0f, 960.0f);
  icon->mutable_file_item()->set_file_name(kAutoSaveIconLayoutName);
  icon->mutable_file_item()->mutable_external_item()->set_anime_index(0);
  return manager;
}

// The save icon the notice embeds: a turning logo.
Pb::LayoutManager BuildAutoSaveIconLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  Pb::BaseItem* icon = AddItem(root, Pb::Sprite, "icon", 0.0f, 0.0f);
  MakeSprite(icon, kLogoTexture, 0.0f, 0.0f, 48.0f, 48.0f);
  for (Pb::BaseParameter& record : *icon->mutable_base_parameter()->mutable_parameters()) {
    Pb::PbTimelineParamFloat* rotation = record.mutable_rotation();
    rotation->set_animated(true);
    AddLinearKey(rotation->mutable_timeline(), 0.0f, 0.0f, 3.0f);
    AddLinearKey(rotation->mutable_timeline(), 120.0f, 360.0f, 3.0f);
  }
  return manager;
}

// ---- Unit status screen --------------------------------------------------------

// A node of a layout described as a tree: its kind, name, position and one
// number (repetitions of a loop, children shown by a switch, the button
// number of a button, the width of a rectangle).
struct NodeSpec {
  Pb::ItemType type;
  std::string name;
  float x = 0.0f;
  float y = 0.0f;
  int value = 0;
  std::vector<NodeSpec> children;
  // An External node's package when it is not named like the node.
  std::string file = {};
  // A button's hit width and height when they are not the defaults.
  float hitWidth = 0.0f;
  float hitHeight = 0.0f;
  // A text's fixed words, a fill's or frame's height, a sprite's side
  // (0: the defaults).
  std::string label = {};
  float height = 0.0f;
  // A fill's colour (0: the default white).
  uint32_t rgb = 0;
  // A text with a box (value): its words shrink to fit the box instead of
  // running past it.
  bool shrink = false;
  // A text of that message (0: none).
  int32_t textId = 0;
  // A text's font.
  Pb::FontSlot font = Pb::FACE_MAIN_SMALL;
  // 1: writes its stencil reference wherever it covers; 2: draws only
  // where the stencil holds its reference (the screen sets the references).
  int stencil = 0;
  // The stencil reference the layout gives (0: the screen sets it).
  uint32_t stencilRef = 0;
  // A picture's texel rectangle from the texture's corner, the size of the
  // pictures the screen puts in it (0: the shared panel texture's).
  float texelWidth = 0.0f;
  float texelHeight = 0.0f;
};

NodeSpec Folder(std::string name, std::vector<NodeSpec> children = {}, float x = 0.0f,
                float y = 0.0f) {
  return {Pb::Folder, std::move(name), x, y, 0, std::move(children)};
}
NodeSpec Text(std::string name, float x = 0.0f, float y = 0.0f) {
  return {Pb::Text, std::move(name), x, y, 0, {}};
}
// A text that keeps its size in a box `width` wide (left-aligned): what
// does not fit runs past the box, for a marquee to scroll.
NodeSpec ClippedText(std::string name, int width, float x = 0.0f, float y = 0.0f) {
  return {Pb::Text, std::move(name), x, y, width, {}};
}
// A text kept inside a box `width` wide (left-aligned): a longer text
// shrinks to fit, so it never reaches what stands after the box.
NodeSpec BoxText(std::string name, int width, float x = 0.0f, float y = 0.0f) {
  NodeSpec text = ClippedText(std::move(name), width, x, y);
  text.shrink = true;
  return text;
}
// A label kept left in a box `width` wide at (x, y): the status panel's
// lines are laid out by their left ends.
NodeSpec BoxLabel(std::string name, std::string words, int width, float x, float y) {
  NodeSpec text = BoxText(std::move(name), width, x, y);
  text.label = std::move(words);
  return text;
}
NodeSpec Sprite(std::string name, float x = 0.0f, float y = 0.0f) {
  return {Pb::Sprite, std::move(name), x, y, 0, {}};
}
// A text that shows fixed words.
NodeSpec Label(std::string name, std::string words, float x = 0.0f, float y = 0.0f) {
  NodeSpec text = Text(std::move(name), x, y);
  text.label = std::move(words);
  return text;
}
// A text that shows message `id`.
NodeSpec Message(std::string name, int32_t id, float x = 0.0f, float y = 0.0f) {
  NodeSpec text = Text(std::move(name), x, y);
  text.textId = id;
  return text;
}
// A fill of that colour.
NodeSpec Tinted(NodeSpec fill, uint32_t rgb) {
  fill.rgb = rgb;
  return fill;
}
// A square sprite `side` wide (a picture the screen fills in).
NodeSpec Picture(std::string name, float side, float x = 0.0f, float y = 0.0f) {
  NodeSpec sprite = Sprite(std::move(name), x, y);
  sprite.height = side;
  return sprite;
}
// A picture that shows the whole of the `width` x `height` pictures the
// screen puts in it (a rectangle of the panel texture's size would show
// only their corner).
NodeSpec Showing(NodeSpec picture, float width, float height) {
  picture.texelWidth = width;
  picture.texelHeight = height;
  return picture;
}
// A sprite the size of a small series logo (64 x 24), showing the whole
// logo.
constexpr float kSmallLogoWidth = 64.0f, kSmallLogoHeight = 24.0f;
NodeSpec SmallLogo(std::string name, float x, float y) {
  NodeSpec sprite =
      Showing(Picture(std::move(name), kSmallLogoHeight, x, y), kSmallLogoWidth, kSmallLogoHeight);
  sprite.value = static_cast<int>(kSmallLogoWidth);
  return sprite;
}
// A fill `width` x `height`.
NodeSpec Fill(std::string name, int width, float height, float x = 0.0f, float y = 0.0f) {
  NodeSpec fill{Pb::FillRect, std::move(name), x, y, width, {}};
  fill.height = height;
  return fill;
}
NodeSpec Rect(std::string name, int width, float x = 0.0f, float y = 0.0f) {
  return {Pb::FillRect, std::move(name), x, y, width, {}};
}
// The glyph of the game button of glyph kind `kind` (the screen may
// change it).
NodeSpec Glyph(std::string name, int kind, float x = 0.0f, float y = 0.0f) {
  return {Pb::Controller, std::move(name), x, y, kind, {}};
}
NodeSpec Button(std::string name, int number = 0, std::vector<NodeSpec> children = {}) {
  return {Pb::Button, std::move(name), 0.0f, 0.0f, number, std::move(children)};
}
// A button whose hit area spans a whole list row, `width` wide (and
// `height` high when the row is taller than the default hit).
NodeSpec RowButton(std::string name, float width, int number = 0, float height = 0.0f) {
  NodeSpec button = Button(std::move(name), number);
  button.hitWidth = width;
  button.hitHeight = height;
  return button;
}
// The plate a list window shows under its cursor's row: placed before the
// row's chips and labels so that they draw over it, and not a look of the
// row's button (which would lie over them).
NodeSpec RowCursorPlate(std::string name, int width, float height) {
  NodeSpec plate = Fill(std::move(name), width, height);
  plate.rgb = kTitleRowFocused;
  return plate;
}
NodeSpec Loop(std::string name, int count, std::vector<NodeSpec> children, float dx = 0.0f,
              float dy = 40.0f) {
  NodeSpec loop{Pb::Loop, std::move(name), dx, dy, count, std::move(children)};
  return loop;
}
// A node that shows the external layout package of that name.
NodeSpec External(std::string name, float x = 0.0f, float y = 0.0f) {
  return {Pb::External, std::move(name), x, y, 0, {}};
}
// A node named `name` that shows the external layout package `file`.
NodeSpec ExternalOf(std::string name, std::string file, float x = 0.0f, float y = 0.0f) {
  NodeSpec node = External(std::move(name), x, y);
  node.file = std::move(file);
  return node;
}
// A switch of `count` empty folders, or of the children given.
NodeSpec Switch(std::string name, int count, std::vector<NodeSpec> children = {}) {
  for (int i = static_cast<int>(children.size()); i < count; ++i) children.push_back(Folder(""));
  return {Pb::Switch, std::move(name), 0.0f, 0.0f, 0, std::move(children)};
}
// A text drawn with the effect-text decorations (the screen sets it).
NodeSpec EffectText(std::string name, float x = 0.0f, float y = 0.0f) {
  return {Pb::EffectText, std::move(name), x, y, 0, {}};
}
// A number drawn with the digit sheet.
NodeSpec Number(std::string name, float x = 0.0f, float y = 0.0f) {
  return {Pb::Number, std::move(name), x, y, 0, {}};
}
// A nine-slice sprite `width` x 64 of the panel texture.
NodeSpec Frame(std::string name, int width, float x = 0.0f, float y = 0.0f, float height = 0.0f) {
  NodeSpec frame{Pb::MiddleExtend, std::move(name), x, y, width, {}};
  frame.height = height;
  return frame;
}

void BuildNode(Pb::BaseItem* parent, const NodeSpec& spec) {
  const bool loop = spec.type == Pb::Loop;
  Pb::BaseItem* item =
      AddItem(parent, spec.type, spec.name.c_str(), loop ? 0.0f : spec.x, loop ? 0.0f : spec.y);
  if (spec.stencil != 0) {
    for (Pb::BaseParameter& record : *item->mutable_base_parameter()->mutable_parameters()) {
      record.set_stencil_enabled(true);
      record.set_stencil_func(spec.stencil == 1 ? Pb::STENCIL_ALWAYS : Pb::STENCIL_EQUAL);
      record.set_stencil_op(spec.stencil == 1 ? Pb::STENCIL_OP_REPLACE : Pb::STENCIL_OP_KEEP);
      if (spec.stencilRef != 0) record.set_stencil_ref(spec.stencilRef);
    }
  }
  switch (spec.type) {
    case Pb::Text:
      MakeText(item, spec.label.c_str(), spec.font);
      if (spec.textId != 0) {
        for (Pb::TextParameter& p : *item->mutable_texture_holder_item()
                                         ->mutable_text_item()
                                         ->mutable_text_parameter()
                                         ->mutable_parameters())
          p.set_text_id(spec.textId);
      }
      if (spec.value > 0) {
        for (Pb::TextParameter& p : *item->mutable_texture_holder_item()
                                         ->mutable_text_item()
                                         ->mutable_text_parameter()
                                         ->mutable_parameters()) {
          p.set_fit_x(spec.shrink ? Pb::FIT_SHRINK : Pb::FIT_NONE);
          p.set_align_x(Pb::ALIGN_LEFT);
          SetSize(p.mutable_box_size(), static_cast<float>(spec.value), 48.0f);
        }
      }
      break;
    case Pb::Sprite:
      MakeSprite(item, kPanelTexture, 0.0f, 0.0f, 16.0f, 16.0f);
      if (spec.height > 0.0f) {
        // A bar (value: its width) or a square picture.
        const float width = spec.value > 0 ? static_cast<float>(spec.value) : spec.height;
        for (Pb::SpriteParameter& p :
             *item->mutable_texture_holder_item()->mutable_sprite_parameter()->mutable_parameters())
          SetSize(p.mutable_size(), width, spec.height);
      }
      if (spec.texelWidth > 0.0f) {
        Pb::TextureHolderItem* holder = item->mutable_texture_holder_item();
        for (Pb::SpriteParameter& p : *holder->mutable_sprite_parameter()->mutable_parameters())
          SetSize(p.mutable_texture_size(), spec.texelWidth, spec.texelHeight);
      }
      if (spec.rgb != 0) SetItemRgb(item, spec.rgb);
      break;
    case Pb::EffectText:
      MakeText(item, spec.label.c_str(), Pb::FACE_MAIN_SMALL);
      FillRecords(item->mutable_texture_holder_item()
                      ->mutable_text_item()
                      ->mutable_effect_text_item()
                      ->mutable_effect_text_parameter(),
                  [](Pb::EffectTextParameter* p, int) {
                    p->set_glow(false);
                    p->set_texture_fill(false);
                  });
      break;
    case Pb::Number:
      MakeSprite(item, kDigitsTexture, 0.0f, 0.0f, 16.0f, 24.0f);
      FillRecords(item->mutable_texture_holder_item()
                      ->mutable_sprite_item()
                      ->mutable_number_item()
                      ->mutable_number_parameter(),
                  [](Pb::NumberParameter* p, int) {
                    p->set_align(Pb::ALIGN_RIGHT);
                    p->set_min_digits(1);
                    p->set_digit_pitch(20.0f);
                    p->mutable_cell_size()->set_x(16.0f);
                    p->mutable_cell_size()->set_y(24.0f);
                    p->set_cells_per_row(10);
                  });
      break;
    case Pb::FillRect:
      FillRecords(
          item->mutable_primitive_item()->mutable_fill_rect_item()->mutable_fill_rect_parameter(),
          [&](Pb::FillRectParameter* p, int) {
            SetSize(p->mutable_size(), static_cast<float>(spec.value),
                    spec.height > 0.0f ? spec.height : 8.0f);
          });
      if (spec.rgb != 0) SetItemRgb(item, spec.rgb);
      break;
    case Pb::Loop:
      FillRecords(item->mutable_folder_item()->mutable_loop_item()->mutable_loop_parameter(),
                  [&](Pb::LoopParameter* p, int) {
                    p->set_count(spec.value);
                    p->set_frame_delay(0);
                    SetVec2(p->mutable_interval(), spec.x, spec.y);
                  });
      break;
    case Pb::Switch:
      FillRecords(item->mutable_folder_item()->mutable_switch_item()->mutable_switch_parameter(),
                  [](Pb::SwitchParameter* p, int) { p->mutable_index()->set_constant(0); });
      break;
    case Pb::External:
      item->mutable_file_item()->set_file_name(spec.file.empty() ? spec.name : spec.file);
      item->mutable_file_item()->mutable_external_item()->set_anime_index(0);
      // The value the embedding screen reads (a gauge's kind).
      if (spec.value != 0)
        item->mutable_file_item()->mutable_external_item()->set_external_value(spec.value);
      break;
    case Pb::MiddleExtend:
      MakeSprite(item, kPanelTexture, 0.0f, 0.0f, 32.0f, 32.0f);
      FillRecords(
          item->mutable_texture_holder_item()
              ->mutable_sprite_item()
              ->mutable_middle_extend_item()
              ->mutable_middle_extend_parameter(),
          [](Pb::MiddleExtendParameter* p, int) { SetVec2(p->mutable_split_point(), 8.0f, 8.0f); });
      for (Pb::SpriteParameter& p :
           *item->mutable_texture_holder_item()->mutable_sprite_parameter()->mutable_parameters())
        SetSize(p.mutable_size(), static_cast<float>(spec.value),
                spec.height > 0.0f ? spec.height : 64.0f);
      break;
    case Pb::VMiddleExtend:
      MakeSprite(item, kPanelTexture, 0.0f, 0.0f, 32.0f, 32.0f);
      FillRecords(
          item->mutable_texture_holder_item()
              ->mutable_sprite_item()
              ->mutable_v_middle_extend_item()
              ->mutable_v_middle_extend_parameter(),
          [](Pb::VMiddleExtendParameter* p, int) { p->mutable_split_y()->set_constant(8.0f); });
      for (Pb::SpriteParameter& p :
           *item->mutable_texture_holder_item()->mutable_sprite_parameter()->mutable_parameters())
        SetSize(p.mutable_size(), static_cast<float>(spec.value),
                spec.height > 0.0f ? spec.height : 64.0f);
      break;
    case Pb::Controller:
      item->mutable_controller_item()->set_button_id(static_cast<Pb::ControllerButton>(spec.value));
      break;
    case Pb::Button: {
      Pb::ButtonBaseItem* base = item->mutable_folder_item()->mutable_button_base_item();
      base->set_button_value(spec.value);
      base->mutable_button_item()->set_state(Pb::BUTTON_STATUS_NORMAL);
      const float hitWidth = spec.hitWidth > 0.0f ? spec.hitWidth : 120.0f;
      const float hitHeight = spec.hitHeight > 0.0f ? spec.hitHeight : 32.0f;
      FillRecords(base->mutable_button_parameter(),
                  [hitWidth, hitHeight](Pb::ButtonParameter* p, int) {
                    p->mutable_hit_size()->set_width(hitWidth);
                    p->mutable_hit_size()->set_height(hitHeight);
                  });
      break;
    }
    default:
      break;
  }
  for (const NodeSpec& child : spec.children) BuildNode(item, child);
}

Pb::LayoutManager BuildTreeLayout(const std::vector<NodeSpec>& nodes, float x = 0.0f,
                                  float y = 0.0f) {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", x, y);
  root->mutable_folder_item()->mutable_root_item();
  for (const NodeSpec& node : nodes) BuildNode(root, node);
  return manager;
}

// The status screen's two columns: the left window (machine or
// character) on a panel from kStatusLeftX, the right window's lists from
// kStatusListX; the head bar and tabs stand above the lists.
constexpr float kStatusLeftX = 60.0f;
constexpr float kStatusPictureX = 640.0f;
constexpr float kStatusPictureY = 150.0f;
constexpr float kStatusPictureSide = 440.0f;
constexpr float kStatusListX = 1120.0f;
constexpr float kStatusListY = 160.0f;
constexpr float kStatChip = 64.0f;

// The look of a focused status button (a button draws the child of its
// state: 2 focused, 3 focused and disabled, 4 pressed).
constexpr uint32_t kStatusFocus = 0x3A5A8Au;
NodeSpec WithFocusLook(NodeSpec button, float width, float height, float margin) {
  NodeSpec plate = Tinted(Fill("FocusLook", static_cast<int>(width + 2.0f * margin),
                               height + 2.0f * margin, -margin, -margin),
                          kStatusFocus);
  button.children = {Folder(""), Folder(""), plate, plate, plate};
  return button;
}

// A chip the pointer can pick: a button with a hit area of the chip's
// size (a frame round the chip while focused), the chip's picture after
// it, over the frame.
NodeSpec ChipButton(std::string name, int number, std::string chip, float side = kStatChip) {
  NodeSpec button = Button(name, number);
  button.hitWidth = side;
  button.hitHeight = side;
  return Folder(name + "Place", {WithFocusLook(std::move(button), side, side, 4.0f),
                                 Picture(std::move(chip), side)});
}

// A list row's button `width` x `height`: the row's plate while focused,
// under the row's words.
NodeSpec StatusRowButton(std::string name, float width, int number, float height) {
  return WithFocusLook(RowButton(std::move(name), width, number, height), width, height, 0.0f);
}

// One row of a stat at (x, y): its words, the value, the bonus with its
// sign (both in the "<stem>Color" folder the screen tints) and the up mark.
void AddStatRow(std::vector<NodeSpec>* nodes, const std::string& stem, const char* value,
                const char* bonus, const char* words, float x, float y) {
  nodes->push_back(BoxLabel(stem + "Label", words, 150, x, y));
  nodes->push_back(BoxText(value, 100, x + 160.0f, y));
  nodes->push_back(Folder(stem + "Color",
                          {BoxText(stem + "Sign", 60, 0.0f, 0.0f), BoxText(bonus, 90, 60.0f, 0.0f)},
                          x + 270.0f, y));
  nodes->push_back(
      Folder("Is" + stem + "Up", {BoxLabel(stem + "UpMark", "UP", 50, 0.0f, 0.0f)}, x + 430.0f, y));
}

// A fill of that colour (a gauge, or the dark track behind one).
NodeSpec GaugeFill(std::string name, int width, float height, float x, float y, uint32_t rgb) {
  return Tinted(Fill(std::move(name), width, height, x, y), rgb);
}
constexpr uint32_t kStatusTrack = 0x303848u;

// The screen's backdrop: the whole screen darkened, a panel under each
// column.
std::vector<NodeSpec> StatusBaseNodes() {
  return {
      Tinted(Fill("Backdrop", 1920, 1080.0f), 0x0A101Cu),
      Tinted(Fill("LeftPanel", 1050, 1000.0f, 40.0f, 30.0f), 0x16223Au),
      Tinted(Fill("RightPanel", 800, 1000.0f, 1100.0f, 30.0f), 0x16223Au),
      Switch("IsMap", 2),
  };
}

// The machine window: name, level and size across the top, the picture
// on the right, the gauges, stats, aptitudes, experience and GET gauge on
// the left, the status icons and team slots under the picture, and the
// pilot's and platform's chips at the bottom (the crew chips of a warship
// are the "boardingChip" layout).
std::vector<NodeSpec> DetailedStatusNodes() {
  constexpr float x = kStatusLeftX;
  std::vector<NodeSpec> nodes = {
      Picture("MsTexBg", kStatusPictureSide, kStatusPictureX, kStatusPictureY),
      Picture("MsTex", kStatusPictureSide, kStatusPictureX, kStatusPictureY),
      Picture("WsTexBg", kStatusPictureSide, kStatusPictureX, kStatusPictureY),
      Picture("WsTex", kStatusPictureSide, kStatusPictureX, kStatusPictureY),
      ClippedText("UnitName", 560, x, 50.0f),
      Folder("LevelFolder",
             {BoxLabel("LevelLabel", "Lv", 50, 0.0f, 0.0f), BoxText("Level", 90, 50.0f, 0.0f)},
             640.0f, 50.0f),
      // The size class of a machine that is not a warship.
      Switch("IsWs", 2,
             {Folder(""), Folder("SizeRow", {BoxLabel("SizeLabel", "Size", 80, 800.0f, 50.0f),
                                             BoxText("UnitSize", 160, 880.0f, 50.0f)})}),
      BoxText("MachineTypeText", 240, x, 100.0f),
      BoxText("TeamText", 300, 320.0f, 100.0f),
      BoxText("SfsTeamText", 300, 640.0f, 100.0f),
      BoxLabel("HPLabel", "HP", 60, x, 160.0f),
      Switch("IsUnknownCurrentHP", 2,
             {Folder("", {BoxLabel("UnknownCurrentHP", "？？？？？", 170, 130.0f, 160.0f)}),
              BoxText("CurrentHP", 170, 130.0f, 160.0f)}),
      BoxLabel("HPSlash", "/", 30, 310.0f, 160.0f),
      Switch("IsUnknownMaxHP", 2,
             {Folder("", {BoxLabel("UnknownMaxHP", "？？？？？", 170, 340.0f, 160.0f)}),
              BoxText("MaxHP", 170, 340.0f, 160.0f)}),
      GaugeFill("HPGaugeBase", 250, 6.0f, 130.0f, 208.0f, kStatusTrack),
      GaugeFill("HPGauge", 250, 6.0f, 130.0f, 208.0f, 0x40D060u),
      Folder("EN",
             {BoxLabel("ENLabel", "EN", 60, 0.0f, 0.0f), BoxText("CurrentEN", 170, 70.0f, 0.0f),
              BoxLabel("ENSlash", "/", 30, 250.0f, 0.0f), BoxText("MaxEN", 170, 280.0f, 0.0f),
              GaugeFill("ENGaugeBase", 250, 6.0f, 70.0f, 48.0f, kStatusTrack),
              GaugeFill("ENGauge", 250, 6.0f, 70.0f, 48.0f, 0xE0C040u)},
             x, 226.0f),
      Folder(
          "AptitudePlace",
          {Loop("AptitudeLoop", 5,
                {BoxText("AptitudeName", 100, 0.0f, 0.0f),
                 Folder("AptitudeFolder", {BoxText("AptitudeRank", 100, 0.0f, 0.0f)}, 0.0f, 40.0f)},
                110.0f, 0.0f)},
          x, 480.0f),
      Folder("IsPlayer",
             {BoxLabel("ExpLabel", "EXP", 70, 0.0f, 0.0f), BoxText("CurrentExp", 150, 80.0f, 0.0f),
              BoxLabel("ExpSlash", "/", 30, 235.0f, 0.0f), BoxText("MaxExp", 150, 265.0f, 0.0f),
              GaugeFill("ExpGaugeBase", 240, 8.0f, 80.0f, 46.0f, kStatusTrack),
              GaugeFill("ExpGauge", 240, 8.0f, 80.0f, 46.0f, 0x60A0F0u)},
             x, 580.0f),
      BoxLabel("PointLabel", "Points", 150, x, 650.0f),
      BoxText("EnhancedPoint", 100, x + 160.0f, 650.0f),
      Folder(
          "GET",
          {BoxLabel("GetLabel", "GET", 70, 0.0f, 0.0f),
           GaugeFill("GetGaugeBase", 240, 8.0f, 80.0f, 20.0f, kStatusTrack),
           GaugeFill("GetGauge", 240, 8.0f, 80.0f, 20.0f, 0xF0A030u),
           Switch("IsGetGaugeMax", 2, {Folder("", {BoxLabel("GetMax", "MAX", 70, 330.0f, 0.0f)})})},
          x, 700.0f),
      Folder("ScoreFolder",
             {BoxLabel("ScoreLabel", "Score", 100, 0.0f, 0.0f),
              BoxText("ScoreText", 160, 110.0f, 0.0f)},
             x, 750.0f),
      Switch("IsSfs", 2),
      // The status icons: a word for each.
      Folder("IconPlace",
             {Loop("IconStatusLoop", 4,
                   {Switch("IconStatusSwitch", 6,
                           {Folder(""), BoxLabel("ChainIcon", "Chain", 100, 0.0f, 0.0f),
                            BoxLabel("ExtraIcon", "Extra", 100, 0.0f, 0.0f),
                            BoxLabel("LinkedIcon", "Linked", 100, 0.0f, 0.0f),
                            BoxLabel("CarrierIcon", "Carrier", 100, 0.0f, 0.0f),
                            BoxLabel("FormsIcon", "Forms", 100, 0.0f, 0.0f)})},
                   110.0f, 0.0f)},
             kStatusPictureX, 600.0f),
      BoxLabel("TeamSlotLabel", "Teams", 110, kStatusPictureX, 650.0f),
      Folder("TeamPlace",
             {Loop("TeamLoop", 2, {BoxText("TeamNumText", 50, 0.0f, 0.0f)}, 60.0f, 0.0f)},
             kStatusPictureX + 120.0f, 650.0f),
      BoxLabel("PilotLabel", "Pilot", 120, x, 820.0f),
      Folder("PilotChip",
             {Loop("CharacterChipLoop", 1, {ChipButton("SingleUnitButton", 0, "CharacterChip")})},
             x, 870.0f),
      Folder("SfsInfo", {BoxLabel("SfsLabel", "Platform", 140, 0.0f, 0.0f)}, 200.0f, 820.0f),
      Folder("SfsChipPlace",
             {Loop("SfsChipLoop", 1, {ChipButton("SingleSfsButton", 1, "SfsChip")})}, 200.0f,
             870.0f),
      Folder("MsBoardingInfo"),
      Folder("WsBoardingInfo", {BoxLabel("CrewLabel", "Crew", 120, 0.0f, 0.0f)}, 400.0f, 820.0f),
  };
  const struct {
    const char* stem;
    const char* bonus;
    const char* words;
  } stats[] = {{"Attack", "PlusAttack", "Attack"},
               {"Defense", "PlusDefense", "Defense"},
               {"Mobility", "PlusMobility", "Mobility"},
               {"Move", "PlusMove", "Move"}};
  float y = 296.0f;
  for (const auto& stat : stats) {
    AddStatRow(&nodes, stat.stem, stat.stem, stat.bonus, stat.words, x, y);
    y += 44.0f;
  }
  return nodes;
}

// A warship's crew under the machine window: six chips with their seats.
std::vector<NodeSpec> BoardingChipNodes() {
  return {Folder("BoardingPlace",
                 {Loop("BoardingChipLoop", 6,
                       {ChipButton("BoardingChipButton", 0, "BoardingCharacterChip"),
                        BoxText("CrewTypeText", 100, 0.0f, 66.0f)},
                       110.0f, 0.0f)},
                 400.0f, 870.0f)};
}

// The character window: name and level, the picture, the tension points
// with their level and gauge, eleven stats in two columns, experience and
// the chip of the unit the character is in.
std::vector<NodeSpec> CharacterDetailedStatusNodes() {
  constexpr float x = kStatusLeftX;
  std::vector<NodeSpec> nodes = {
      Picture("CharacterTexBg", kStatusPictureSide, kStatusPictureX, kStatusPictureY),
      Picture("CharacterTex", kStatusPictureSide, kStatusPictureX, kStatusPictureY),
      ClippedText("CharacterName", 560, x, 50.0f),
      Folder("LevelFolder",
             {BoxLabel("LevelLabel", "Lv", 50, 0.0f, 0.0f), BoxText("Level", 90, 50.0f, 0.0f)},
             640.0f, 50.0f),
      BoxText("TeamText", 300, x, 100.0f),
      Folder("ScoreFolder",
             {BoxLabel("ScoreLabel", "Score", 100, 0.0f, 0.0f),
              BoxText("ScoreText", 160, 110.0f, 0.0f)},
             640.0f, 100.0f),
      BoxLabel("MPLabel", "MP", 60, x, 160.0f),
      BoxText("CurrentMP", 150, 130.0f, 160.0f),
      BoxLabel("MPSlash", "/", 30, 285.0f, 160.0f),
      BoxText("MaxMP", 150, 315.0f, 160.0f),
      BoxLabel("TensionLabel", "Tension", 120, x, 206.0f),
      // Child 1 for the four lower levels, child 0 for the top two.
      Switch("IsHighTension", 2,
             {BoxText("HighTensionText", 200, 190.0f, 206.0f),
              BoxText("NormalTensionText", 200, 190.0f, 206.0f)}),
      BoxText("TensionValue", 100, 400.0f, 206.0f),
      GaugeFill("RedRect", 172, 8.0f, 130.0f, 262.0f, kStatusTrack),
      GaugeFill("RedGauge", 172, 8.0f, 130.0f, 262.0f, 0xE04040u),
      GaugeFill("GreenGauge", 172, 8.0f, 130.0f, 262.0f, 0x40C040u),
      GaugeFill("BlueGauge", 172, 8.0f, 130.0f, 262.0f, 0x4070F0u),
      Folder("TensionCursorOffset", {}, 130.0f, 262.0f),
      Folder("IsPlayer",
             {BoxLabel("ExpLabel", "EXP", 70, 0.0f, 0.0f), BoxText("CurrentExp", 150, 80.0f, 0.0f),
              BoxLabel("ExpSlash", "/", 30, 235.0f, 0.0f), BoxText("MaxExp", 150, 265.0f, 0.0f),
              GaugeFill("ExpGaugeBase", 240, 8.0f, 80.0f, 46.0f, kStatusTrack),
              GaugeFill("ExpGauge", 240, 8.0f, 80.0f, 46.0f, 0x60A0F0u)},
             x, 600.0f),
      Folder("BoardingInfo", {BoxLabel("UnitLabel", "Unit", 120, 0.0f, 0.0f)}, x, 820.0f),
      Folder("UnitChipPlace",
             {Loop("UnitChipLoop", 1, {ChipButton("SingleUnitButton", 0, "UnitChip")})}, x, 870.0f),
  };
  const struct {
    const char* stem;
    const char* words;
  } stats[] = {{"Command", "Command"},         {"Shooting", "Shooting"},   {"Fight", "Fight"},
               {"Defense", "Defense"},         {"Reaction", "Reaction"},   {"Awake", "Awaken"},
               {"Assistant", "Support"},       {"Communication", "Comms"}, {"Steering", "Steering"},
               {"Maintenance", "Maintenance"}, {"Charm", "Charm"}};
  int row = 0;
  for (const auto& stat : stats) {
    // Six rows under the gauge, the other five under the picture.
    const bool left = row < 6;
    const float sx = left ? x : kStatusPictureX;
    const float sy = left ? 310.0f + 44.0f * row : 610.0f + 44.0f * (row - 6);
    AddStatRow(&nodes, stat.stem, stat.stem, ("Up" + std::string(stat.stem)).c_str(), stat.words,
               sx, sy);
    ++row;
  }
  return nodes;
}

// The troop page's simple status of the member under the cursor: the
// panel in the screen's lower right corner.
constexpr float kTroopStatusX = 1200.0f;
constexpr float kTroopStatusY = 700.0f;
std::vector<NodeSpec> RightDetailedStatusNodes() {
  return {
      Switch("RightWindowSwitch", 3),
      Switch("SubWindowSwitch", 3),
      Folder("WeaponAnimationExternal"),
      Folder("ScrollBarExternal"),
      ExternalOf("SimpleStatusExternal", kSimpleStatusLayoutName, kTroopStatusX, kTroopStatusY),
      Switch("UnitInformationSwitch", 3),
  };
}

// Where a label's node goes for its words (centred in the text box) to
// stand in the middle of a button `width` wide and of the default height
// placed at the same spot.
constexpr float kTextBoxWidth = 400.0f;
constexpr float kTextBoxHeight = 48.0f;
constexpr float kButtonHeight = 32.0f;
constexpr float kButtonWidth = 120.0f;
NodeSpec LabelOnButton(std::string name, std::string words, float width) {
  return Label(std::move(name), std::move(words), (width - kTextBoxWidth) / 2.0f,
               (kButtonHeight - kTextBoxHeight) / 2.0f);
}

// A screen's button "return" with its word, at the bottom left of the
// screen when its layout is placed at (0, 0), left of the information line.
NodeSpec ReturnWithWord(float x = 40.0f, float y = 1000.0f) {
  return Folder("ReturnFolder",
                {Button("return", 0), LabelOnButton("ReturnMark", "Back", kButtonWidth)}, x, y);
}

// A button of the status panel's bars at (x, y), its words over it in the
// same folder (a button draws only the child of its state: words as its
// child would go with a look).
constexpr float kBarButtonWidth = 120.0f;
NodeSpec BarButton(const char* name, int number, const char* words, float x, float y) {
  return Folder(
      std::string(name) + "Place",
      {Button(name, number), LabelOnButton(std::string(name) + "Mark", words, kBarButtonWidth)}, x,
      y);
}

// The head bar across the top right: the profile, troop and development
// buttons side by side and the return button at the right end, each on its
// own spot and named, so that the pointer reaches every one of them.
std::vector<NodeSpec> HeadInformationNodes() {
  return {
      BarButton("ProfileButton", 1, "Profile", 1180.0f, 40.0f),
      BarButton("UnitInformationButton", 2, "Troop", 1320.0f, 40.0f),
      BarButton("DevelopButton", 3, "Develop", 1460.0f, 40.0f),
      Folder("IsVisibleProfile"),
      Folder("IsVisibleDevelop"),
      Folder("return_button",
             {Button("Button"), LabelOnButton("ReturnMark", "Back", kBarButtonWidth)}, 1760.0f,
             40.0f),
      Folder("switch_mark"),
  };
}

// The right window's tab bar under the head bar: one tab after another,
// and the list's page buttons L1 and R1 at its two ends.
constexpr float kStatusTabY = 100.0f;
constexpr float kStatusTabX = 1250.0f;
constexpr float kStatusTabPitch = 130.0f;
NodeSpec StatusTab(const char* name, int number, const char* words, int place) {
  return BarButton(name, number, words, kStatusTabX + kStatusTabPitch * static_cast<float>(place),
                   kStatusTabY);
}
std::vector<NodeSpec> StatusPageButtons() {
  return {BarButton("L1Button", 0, "L1", kStatusTabX - kStatusTabPitch, kStatusTabY),
          BarButton("R1Button", 1, "R1", kStatusTabX + 4.0f * kStatusTabPitch, kStatusTabY)};
}

std::vector<NodeSpec> WeaponDetailNodes() {
  return {
      Folder("AnimationFolder",
             {Picture("WeaponChip", 40.0f, 0.0f, 4.0f),
              ClippedText("WeaponName", 480, 50.0f, 0.0f),
              BoxText("TensionWeapon", 180, 540.0f, 0.0f),
              Folder("MapWeapon"),
              Folder("RangeTextFolder",
                     {BoxLabel("RangeLabel", "Range", 90, 0.0f, 0.0f),
                      BoxText("MinRange", 50, 95.0f, 0.0f),
                      BoxLabel("RangeDash", "-", 20, 150.0f, 0.0f),
                      BoxText("MaxRange", 50, 175.0f, 0.0f)},
                     0.0f, 50.0f),
              BoxText("RandomWeapon", 300, 0.0f, 50.0f),
              BoxLabel("PowerLabel", "Power", 90, 0.0f, 96.0f),
              BoxText("PowerValue", 120, 100.0f, 96.0f),
              BoxLabel("ENCostLabel", "EN", 50, 240.0f, 96.0f),
              BoxText("ConsumeEN", 90, 290.0f, 96.0f),
              BoxLabel("MPCostLabel", "MP", 50, 400.0f, 96.0f),
              BoxText("ConsumeMP", 90, 450.0f, 96.0f),
              BoxLabel("TypeLabel", "Type", 90, 0.0f, 142.0f),
              BoxText("AttributeName", 250, 100.0f, 142.0f),
              BoxLabel("HitLabel", "Hit", 60, 380.0f, 142.0f),
              BoxText("Accuracy", 90, 440.0f, 142.0f),
              BoxLabel("CriticalLabel", "Crit", 60, 540.0f, 142.0f),
              BoxText("Critical", 90, 600.0f, 142.0f),
              BoxText("EffectName", 720, 0.0f, 188.0f),
              BoxText("EffectDetail", 720, 0.0f, 234.0f),
              Picture("RangeSprite", 200.0f, 520.0f, 290.0f),
              Folder("TerrainPlace",
                     {Loop("TerrainLoop", 5,
                           {BoxText("UseTerrainName", 140, 0.0f, 0.0f),
                            BoxLabel("UseTerrainText", "Boost", 90, 150.0f, 0.0f),
                            BoxText("EnableTerrainName", 140, 250.0f, 0.0f),
                            Switch("EnableTerrainSwitch", 4,
                                   {BoxLabel("TerrainNo", "No", 80, 400.0f, 0.0f),
                                    BoxLabel("TerrainYes", "Yes", 80, 400.0f, 0.0f),
                                    BoxLabel("TerrainGood", "Good", 80, 400.0f, 0.0f),
                                    BoxLabel("TerrainBest", "Best", 80, 400.0f, 0.0f)})},
                           0.0f, 44.0f)},
                     0.0f, 290.0f)},
             kStatusListX, kStatusListY),
      Button("DummyButton"),
  };
}

std::vector<NodeSpec> RightSubWindowNodes() {
  return {
      Switch("TitleSwitch", 6,
             {BoxLabel("PartsTitle", "Option parts", 400, kStatusListX, kStatusListY),
              BoxLabel("AbilitiesTitle", "Abilities", 400, kStatusListX, kStatusListY),
              BoxLabel("SkillsTitle", "Skills", 400, kStatusListX, kStatusListY),
              BoxLabel("CharacterAbilitiesTitle", "Character abilities", 400, kStatusListX,
                       kStatusListY),
              BoxLabel("CharacterSkillsTitle", "Character skills", 400, kStatusListX, kStatusListY),
              BoxLabel("HeldTitle", "Held abilities", 400, kStatusListX, kStatusListY)}),
      Folder("IsVisibleCharacterAbility"),
      Folder(
          "DetailPlace",
          {Loop(
              "DetailLoop", 5,
              {StatusRowButton("DetailButton", 760.0f, 0, 76.0f),
               Folder("IsSelected", {BoxLabel("SelectedMark", ">", 30, 0.0f, 0.0f)}),
               Switch("IsEmpty", 2, {Folder("", {BoxLabel("EmptyRow", "---", 200, 90.0f, 0.0f)})}),
               BoxText("MainName", 560, 90.0f, 0.0f), BoxText("DetailName", 660, 90.0f, 34.0f),
               Picture("IconTex", 40.0f, 40.0f, 4.0f),
               Picture("SpecifixAbilityTex", 40.0f, 40.0f, 4.0f), Switch("IconStatusSwitch", 4),
               Switch("CharacterAbilityStatus", 3),
               Folder("IsDisabledAbility", {BoxLabel("DisabledRow", "Off", 60, 690.0f, 0.0f)})},
              0.0f, 80.0f)},
          kStatusListX, kStatusListY + 50.0f),
      Folder("SkillListPlace",
             {Loop("SkillListLoop", 10, {ChipButton("SkillButton", 0, "SkillTex", 40.0f)}, 48.0f,
                   0.0f)},
             kStatusListX, 640.0f),
      Folder("IsVisibleL1"),
      Folder("IsVisibleR1"),
      StatusPageButtons()[0],
      StatusPageButtons()[1],
  };
}

std::vector<NodeSpec> MsRightWindowNodes() {
  const std::vector<NodeSpec> weaponRow = {
      StatusRowButton("WeaponButton", 760.0f, 0, 66.0f),
      Picture("WeaponChip", 40.0f, 0.0f, 4.0f),
      ClippedText("WeaponName", 300, 50.0f, 0.0f),
      BoxText("TensionWeapon", 100, 360.0f, 0.0f),
      Folder("MapWeapon"),
      Folder("RangeTextFolder",
             {BoxLabel("RangeLabel", "Range", 90, 0.0f, 0.0f), BoxText("MinRange", 50, 95.0f, 0.0f),
              BoxLabel("RangeDash", "-", 20, 150.0f, 0.0f), BoxText("MaxRange", 50, 175.0f, 0.0f)},
             470.0f, 0.0f),
      BoxText("RandomText", 250, 470.0f, 0.0f),
      BoxLabel("PowerLabel", "Power", 90, 50.0f, 32.0f),
      BoxText("PowerValue", 110, 145.0f, 32.0f),
      BoxLabel("ENCostLabel", "EN", 50, 270.0f, 32.0f),
      BoxText("ConsumeEN", 80, 325.0f, 32.0f),
      BoxLabel("MPCostLabel", "MP", 50, 420.0f, 32.0f),
      BoxText("ConsumeMP", 80, 475.0f, 32.0f),
      Switch("FXSwitch", 2, {Folder("", {BoxLabel("FXMark", "FX", 50, 600.0f, 32.0f)})}),
  };
  return {
      StatusTab("TopWeaponButton", 0, "Weapons", 0),
      StatusTab("TopOptionPartsButton", 1, "Parts", 1),
      StatusTab("TopAbilityButton", 2, "Abilities", 2),
      StatusTab("TopSkillButton", 3, "Skills", 3),
      // Child 1: the list is empty (a carrier platform has none).
      Switch("IsExistWeapon", 2,
             {Folder(""),
              Folder("", {BoxLabel("NoWeapons", "No weapons", 300, kStatusListX, kStatusListY)})}),
      Switch("IsExistOptionParts", 2,
             {Folder(""), Folder("", {BoxLabel("NoOptionParts", "No option parts", 300,
                                               kStatusListX, 610.0f)})}),
      Switch("IsExistAbility", 2,
             {Folder(""),
              Folder("", {BoxLabel("NoAbilities", "No abilities", 300, 1500.0f, 610.0f)})}),
      Switch("IsExistSkill", 2),
      Folder("WeaponPlace", {Loop("WeaponLoop", 6, weaponRow, 0.0f, 70.0f)}, kStatusListX,
             kStatusListY),
      Folder("OptionPartsPlace",
             {Loop("OptionPartsLoop", 3,
                   {StatusRowButton("OptionPartsButton", 360.0f, 1, 36.0f),
                    Switch("OptionPartsNameSwitch", 2,
                           {BoxText("OptionPartsName", 340, 10.0f, 0.0f),
                            Folder("", {BoxLabel("NoOptionPart", "---", 340, 10.0f, 0.0f)})})})},
             kStatusListX, 610.0f),
      Folder("UnitAbilityPlace",
             {Loop("UnitAbilityLoop", 5,
                   {StatusRowButton("AbilityButton", 360.0f, 2, 36.0f),
                    Switch("UnitAbilityNameSwitch", 2,
                           {BoxText("UnitAbilityName", 340, 10.0f, 0.0f),
                            Folder("", {BoxLabel("NoUnitAbility", "---", 340, 10.0f, 0.0f)})}),
                    Switch("IconStatusSwitch", 4)})},
             1500.0f, 610.0f),
      Folder(
          "SkillPlace",
          {Loop("SkillLoop", 10, {ChipButton("SkillButton", 3, "SkillIcon", 40.0f)}, 48.0f, 0.0f)},
          kStatusListX, 840.0f),
      Folder("IsVisibleL1"),
      Folder("IsVisibleR1"),
      StatusPageButtons()[0],
      StatusPageButtons()[1],
  };
}

std::vector<NodeSpec> CharacterRightWindowNodes() {
  return {
      StatusTab("TopCharacterAbilityButton", 0, "Abilities", 0),
      StatusTab("TopCharacterSkillButton", 1, "Skills", 1),
      StatusTab("TopHoldAbilityButton", 2, "Held", 2),
      StatusTab("TopHoldAbilityButton2", 2, "Held 2", 3),
      Folder(
          "AbilityPlace",
          {Loop("AbilityLoop", 8,
                {StatusRowButton("AbilityButton", 760.0f, 4, 40.0f),
                 Switch("AbilityNameSwitch", 2,
                        {BoxText("AbilityName", 420, 10.0f, 0.0f),
                         Folder("", {BoxLabel("NoCharacterAbility", "---", 420, 10.0f, 0.0f)})}),
                 // Child 1 an equipped slot, child 2 the character's own.
                 Switch("CharacterAbilityStatus", 3,
                        {Folder(""), BoxLabel("EquippedMark", "Equipped", 140, 440.0f, 0.0f),
                         BoxLabel("InnateMark", "Innate", 140, 440.0f, 0.0f)}),
                 Folder("IsDisabledAbility", {BoxLabel("DisabledMark", "Off", 70, 590.0f, 0.0f)}),
                 BoxLabel("NewText", "NEW", 70, 670.0f, 0.0f)},
                0.0f, 44.0f)},
          kStatusListX, kStatusListY),
      Folder("SkillPlace",
             {Loop("SkillLoop", 4,
                   {StatusRowButton("SkillButton", 760.0f, 5, 44.0f),
                    Picture("SkillIcon", 40.0f, 0.0f, 2.0f),
                    Switch("SkillNameSwitch", 2,
                           {BoxText("SkillName", 420, 50.0f, 0.0f),
                            Folder("", {BoxLabel("NoSkill", "---", 420, 50.0f, 0.0f)})}),
                    Folder("SkillSetFolder", {BoxLabel("SkillSetMark", "SET", 80, 500.0f, 0.0f)})},
                   0.0f, 48.0f)},
             kStatusListX, 540.0f),
      Folder("DestroyPlace",
             {Loop("DestroyEnemyLoop", 1,
                   {BoxText("DestroyEnemyTitle", 300, 0.0f, 0.0f),
                    BoxText("DestroyEnemyNumber", 150, 310.0f, 0.0f)})},
             kStatusListX, 760.0f),
      Folder("HoldAbilityFolder",
             {BoxLabel("HoldLabel", "Held", 120, 0.0f, 0.0f),
              Loop("HoldAbilityLoop", 2, {BoxText("HoldAbilityName", 400, 130.0f, 0.0f)}, 0.0f,
                   44.0f)},
             kStatusListX, 820.0f),
      Switch("HoldAbilityCount", 3),
  };
}

std::vector<NodeSpec> TroopInformationNodes() {
  constexpr float kTroopChip = 56.0f;
  constexpr float kTroopPitch = 64.0f;
  return {
      Folder("IsWsGroup",
             {BoxLabel("WarshipLabel", "Warship", 90, 0.0f, 0.0f),
              BoxLabel("CrewLabel", "Crew", 180, 100.0f, 0.0f),
              BoxLabel("MasterLabel", "Master", 180, 380.0f, 0.0f)},
             kStatusListX, kStatusListY),
      Folder(
          "TroopPlace",
          {Folder("WarshipPlace",
                  {Loop("WarshipLoop", 1,
                        {ChipButton("WarshipButton", 0, "WarshipChip", kTroopChip)})},
                  0.0f, 50.0f),
           Folder("CrewPlace",
                  {Loop("CrewLoopV", 2,
                        {Loop("CrewLoopH", 3, {ChipButton("CrewButton", 1, "CrewChip", kTroopChip)},
                              kTroopPitch, 0.0f)},
                        0.0f, kTroopPitch)},
                  100.0f, 50.0f),
           Folder("MasterPlace",
                  {Loop("MasterLoop", 3,
                        {ChipButton("MasterButton", 2, "MasterChip", kTroopChip),
                         Switch("MasterSizeSwitch", 3)},
                        kTroopPitch, 0.0f)},
                  380.0f, 50.0f),
           // Below the warship's rows (the window moves it up for a raid
           // group, which has none).
           Loop("TeamLoop", 2,
                {Switch("TeamTextSwitch", 4,
                        {BoxLabel("Team1", "Team 1", 200, 0.0f, 0.0f),
                         BoxLabel("Team2", "Team 2", 200, 0.0f, 0.0f),
                         BoxLabel("Raid1", "Raid team 1", 200, 0.0f, 0.0f),
                         BoxLabel("Raid2", "Raid team 2", 200, 0.0f, 0.0f)}),
                 Folder("MemberPlace",
                        {Loop("MemberLoop", 4,
                              {Switch("MemberSizeSwitch", 3),
                               Loop("MemberChipLoop", 3,
                                    {ChipButton("MemberButton", 3, "MemberChip", kTroopChip)},
                                    kTroopPitch, 0.0f)},
                              0.0f, kTroopPitch)},
                        0.0f, 44.0f)},
                400.0f, 0.0f)},
          kStatusListX, kStatusListY),
  };
}

// A switch of one coloured strip `width` x `height` per colour index of a
// map unit: the six armies, a group master, the raid group.
NodeSpec UnitColourSwitch(std::string name, int width, float height) {
  constexpr uint32_t kUnitColours[] = {0x3070F0u, 0x30C0E0u, 0x40C040u, 0xE04040u,
                                       0xE09030u, 0xA050D0u, 0xF0F0F0u, 0xF0D040u};
  std::vector<NodeSpec> strips;
  for (uint32_t rgb : kUnitColours) {
    NodeSpec strip = Fill("ColourStrip", width, height);
    strip.rgb = rgb;
    strips.push_back(Folder("", {strip}));
  }
  return Switch(std::move(name), static_cast<int>(strips.size()), std::move(strips));
}

// A gauge sub-layout of kind `kind` (the External node's value) from the
// external package `file`.
NodeSpec GaugeExternal(std::string name, std::string file, int kind, float x, float y) {
  NodeSpec node = ExternalOf(std::move(name), std::move(file), x, y);
  node.value = kind;
  return node;
}

// The map's small status panel: every text stands in a left-aligned box of
// its own (numbers are written in full-width digits, up to six of them),
// so that no two lines or numbers meet and no gauge crosses a text; all of
// it stays within the panel (kSimpleStatusWidth by kSimpleStatusHeight).
std::vector<NodeSpec> SimpleStatusNodes() {
  constexpr uint32_t kGetColour = 0xF0A030u;
  constexpr uint32_t kGaugeBackColour = 0x303030u;
  constexpr uint32_t kSfsHpColour = 0x40D060u;
  constexpr int kNumberWidth = 150;
  NodeSpec getBase = Fill("GetGaugeBase", 200, 8.0f, 60.0f, 20.0f);
  getBase.rgb = kGaugeBackColour;
  NodeSpec getFill = Fill("GetGauge", 200, 8.0f, 60.0f, 20.0f);
  getFill.rgb = kGetColour;
  NodeSpec sfsBar = Fill("SfsHPFillRect", 96, 8.0f, 480.0f, 20.0f);
  sfsBar.rgb = kSfsHpColour;
  const std::vector<NodeSpec> character = {
      UnitColourSwitch("CharacterArmyTypeSwitch", 6, 96.0f),
      Picture("CharacterChipTex", 48.0f, 16.0f, 0.0f),
      Folder("CharacterFolder",
             {ClippedText("CharacterName", 300, 72.0f, 0.0f),
              BoxLabel("CharacterLevelLabel", "Lv", 40, 380.0f, 0.0f),
              BoxText("CharacterLevel", 80, 420.0f, 0.0f),
              BoxLabel("MPLabel", "MP", 44, 72.0f, 36.0f), BoxText("MPValue", 90, 120.0f, 36.0f)}),
      Switch("TensionSwitch", 5,
             {BoxLabel("Tension0", "-", 60, 410.0f, 36.0f),
              BoxLabel("Tension1", "I", 60, 410.0f, 36.0f),
              BoxLabel("Tension2", "II", 60, 410.0f, 36.0f),
              BoxLabel("Tension3", "III", 60, 410.0f, 36.0f),
              BoxLabel("Tension4", "MAX", 60, 410.0f, 36.0f)}),
      GaugeExternal("MPExternal", "MPGauge", 2, 220.0f, 56.0f),
      GaugeExternal("CharacterEXPExternal", "EXPGauge", 4, 500.0f, 20.0f),
      Folder("Get",
             {BoxLabel("GetLabel", "GET", 56, 0.0f, 0.0f), getBase, getFill,
              Switch("IsGetGaugeMax", 2, {BoxLabel("GetMaxLabel", "MAX", 60, 270.0f, 0.0f)})},
             72.0f, 72.0f),
  };
  return {
      UnitColourSwitch("UnitArmyTypeSwitch", 6, 112.0f),
      Picture("UnitChipTex", 64.0f, 16.0f, 8.0f),
      Sprite("BikkuriTex", 4.0f, 4.0f),
      Folder("LeaderStar", {BoxLabel("LeaderStarMark", "★", 24, 0.0f, 0.0f)}, 64.0f, 4.0f),
      // A lone carrier platform's name, or the machine's.
      Switch("IsOnlySfs", 2,
             {Folder("OnlySfs", {ClippedText("OnlySfsName", 400, 100.0f, 8.0f)}),
              Folder("Machine", {ClippedText("UnitName", 400, 100.0f, 8.0f)})}),
      Folder("UnitFolder",
             {Folder("Level", {BoxLabel("UnitLevelLabel", "Lv", 40, 520.0f, 8.0f),
                               BoxText("UnitLevel", 80, 560.0f, 8.0f)}),
              BoxLabel("HPLabel", "HP", 48, 100.0f, 60.0f),
              Switch("IsUnknownHP", 2,
                     {BoxLabel("UnknownHP", "？？？？？", kNumberWidth, 150.0f, 60.0f),
                      Folder("KnownHP", {BoxText("HPValue", kNumberWidth, 150.0f, 60.0f),
                                         BoxLabel("HPSlash", "/", 20, 300.0f, 60.0f),
                                         BoxText("MaxHP", kNumberWidth, 320.0f, 60.0f)})}),
              GaugeExternal("HPExternal", "HPGauge", 0, 480.0f, 80.0f),
              BoxLabel("ENLabel", "EN", 48, 100.0f, 96.0f),
              BoxText("ENValue", kNumberWidth, 150.0f, 96.0f),
              BoxLabel("ENSlash", "/", 20, 300.0f, 96.0f),
              BoxText("MaxEN", kNumberWidth, 320.0f, 96.0f),
              GaugeExternal("ENExternal", "ENGauge", 1, 480.0f, 116.0f),
              GaugeExternal("UnitEXPExternal", "EXPGauge", 3, 500.0f, 52.0f)}),
      // In the level's place: a hostile unit shows no level.
      Folder("Score",
             {BoxLabel("ScoreLabel", "Score", 70, 0.0f, 0.0f),
              BoxText("ScoreValue", 110, 70.0f, 0.0f)},
             500.0f, 8.0f),
      Switch("IsVisibleCharacter", 3, {Folder("Character", character, 0.0f, 140.0f)}),
      Folder("IsRider",
             {BoxLabel("SfsLabel", "SFS", 56, 0.0f, 0.0f), ClippedText("SfsName", 260, 60.0f, 0.0f),
              Switch("IsUnknownSfsHP", 2,
                     {BoxLabel("UnknownSfsHP", "？？？？？", 130, 340.0f, 0.0f),
                      BoxText("SfsHPValue", 130, 340.0f, 0.0f)}),
              sfsBar},
             16.0f, 250.0f),
      // The skill row stands below the platform line; the window moves it up
      // when there is none.
      Folder("SkillBase",
             {Folder("SkillOffset",
                     {Loop("SkillLoop", 9,
                           {Picture("SkillIcon", 32.0f),
                            Switch("IsEnableIcon", 2,
                                   {Folder(""), BoxLabel("MoreSkills", "+", 20, 36.0f, 0.0f)})},
                           40.0f, 0.0f)})},
             16.0f, 292.0f),
  };
}

std::string BuildTreePackage(
    const std::string& name,
    const std::vector<std::pair<std::string, std::vector<NodeSpec>>>& layouts) {
  LayoutPackage package;
  for (const auto& [layout, nodes] : layouts)
    package.Add(layout + ".lab", BuildTreeLayout(nodes).SerializeAsString());
  package.Add(name + kTextureDictionaryExtension, BuildTextureDictionary(), false);
  return package.Finish();
}

// ---- Battle HUD ---------------------------------------------------------------

// A sprite bar `width` x `height` of that colour, scaled from its left end.
NodeSpec Bar(std::string name, int width, float height, uint32_t rgb) {
  NodeSpec bar = Sprite(std::move(name));
  bar.value = width;
  bar.height = height;
  bar.rgb = rgb;
  return bar;
}

// One main unit panel of the battle HUD ("1P" or "2P"): the side colour,
// the machine and warship frames, the chips, the names, the weapon name
// or defence text, the crew chips of a warship and the HP bar and values.
std::vector<NodeSpec> BattleMainPanelNodes(const std::string& side, float x) {
  const std::string p = side + "_main";
  return {Folder(
      "panel",
      {Bar(side + "_main_color", 600, 8.0f, 0xFFFFFFu),
       // The machine's frame with its pilot's chip; the warship's with its
       // captain's chip and the five crew chips.
       Folder(side + "_unit", {Frame("unit_frame", 600, 0.0f, 8.0f, 160.0f),
                               Picture("chip_1", 48.0f, 16.0f, 96.0f)}),
       Folder(side + "_warship", {Frame("warship_frame", 600, 0.0f, 8.0f, 160.0f),
                                  Picture("chip_3", 48.0f, 16.0f, 96.0f),
                                  Loop(p + "_chara_chip_stuff", 5,
                                       {Picture("chip_base_4", 40.0f, 96.0f, 96.0f),
                                        Picture("chip_4", 32.0f, 100.0f, 100.0f)},
                                       44.0f, 0.0f)}),
       Picture("chip", 64.0f, 16.0f, 24.0f), Picture("chip_2", 64.0f, 16.0f, 24.0f),
       Folder(p + "_unit_name", {EffectText("unit_name", 96.0f, 24.0f)}),
       Folder(p + "_chara_name", {EffectText("chara_name", 80.0f, 100.0f)}),
       Folder(p + "_wepon_name", {Switch("wepon_name_text", 5,
                                         {EffectText("wepon_name", 200.0f, 100.0f),
                                          Label("defend_text", "DEFEND", 200.0f, 100.0f),
                                          Label("evade_text", "EVADE", 200.0f, 100.0f),
                                          Label("guard_text", "SUPPORT DEFEND", 200.0f, 100.0f),
                                          Label("no_action_text", "NO ACTION", 200.0f, 100.0f)})}),
       Folder(p + "_wepon_name_1",
              {Switch("wepon_name_text_1", 5,
                      {EffectText("wepon_name_1", 200.0f, 100.0f),
                       Label("defend_text_1", "DEFEND", 200.0f, 100.0f),
                       Label("evade_text_1", "EVADE", 200.0f, 100.0f),
                       Label("guard_text_1", "SUPPORT DEFEND", 200.0f, 100.0f),
                       Label("no_action_text_1", "NO ACTION", 200.0f, 100.0f)})}),
       ExternalOf("HP_bar", kBattleHpBarLayoutName, 16.0f, 140.0f),
       Label("hp_label", "HP", 130.0f, 124.0f), Text("HP", 180.0f, 124.0f),
       // The maximum keeps left in its box just after the centred "/", so
       // that a long one never grows back against it.
       Label("hp_slash", "/", 250.0f, 124.0f), BoxText("HP_MAX", 120, 464.0f, 124.0f),
       // The talk effects stand as plain groups, which the panel hides.
       Folder(side + "_talk_efe_main"), Folder(side + "_talk_efe_main_1"),
       Folder(side + "_talk_efe_sub")},
      x, 860.0f)};
}

// The list of a side's other units: nine slots, each embedding that
// side's sub panel package.
std::vector<NodeSpec> BattleSubListNodes(const std::string& side, float x) {
  std::vector<NodeSpec> slots;
  for (int i = 0; i < 9; ++i) {
    slots.push_back(ExternalOf("sub_" + std::to_string(i + 1), side + "_sub", 0.0f,
                               -72.0f * static_cast<float>(i)));
  }
  return {Folder("list", std::move(slots), x, 640.0f)};
}

// An information bar: the side colour, the bar's words by kind (attack,
// support attack, defence, support defence) and the pinpoint mark.
std::vector<NodeSpec> BattleInfoBarNodes(const std::string& side) {
  return {Bar("color_bar", 260, 32.0f, 0xFFFFFFu),
          Switch("text", 4,
                 {Label("attack_text", "ATTACK", 12.0f, 4.0f),
                  Label("support_attack_text", "SUPPORT ATTACK", 12.0f, 4.0f),
                  Label("defense_text", "DEFENSE", 12.0f, 4.0f),
                  Label("support_defense_text", "SUPPORT DEFENSE", 12.0f, 4.0f)}),
          Folder("pinpoint_attack_bar", {Label("pinpoint_text", "PINPOINT", 12.0f, 36.0f)}),
          Folder(side + "_information_bar")};
}

// A text of fixed words drawn with the effect-text decorations.
NodeSpec EffectLabel(std::string name, std::string words, float x = 0.0f, float y = 0.0f) {
  NodeSpec text = EffectText(std::move(name), x, y);
  text.label = std::move(words);
  return text;
}

// The word after a damage figure of 1 to 7 digits, one node per digit
// count, each standing right of that many 48-pixel digits.
std::vector<NodeSpec> BattleDamageWords(float y) {
  std::vector<NodeSpec> words;
  for (int n = 1; n <= 7; ++n) {
    words.push_back(EffectLabel("damage_text_" + std::to_string(n), "DAMAGE",
                                48.0f * static_cast<float>(n) + 12.0f, y));
  }
  return words;
}

// The damage figure of a hit: the hits, the damage's digits (one digit
// package a repetition, stepping left: the display moves the loop right by
// the digits it shows), the word after them, the armed effect and the
// reduction text.
std::vector<NodeSpec> BattleHitDamageNodes() {
  std::vector<NodeSpec> nodes = {
      Folder("hit", {Label("hit_label", "HIT"), EffectText("hit_number", 60.0f, 0.0f)}),
      Folder("digits",
             {Loop("Loop", 7, {ExternalOf("damage_number", kBattleDamageDigitLayoutName)}, -48.0f,
                   0.0f)},
             0.0f, 40.0f),
      Folder("armed_effect", {EffectText("armed_effect_text", 0.0f, 0.0f)}, 0.0f, 100.0f),
      EffectText("reduction_effect_text", 0.0f, 130.0f)};
  for (NodeSpec& word : BattleDamageWords(52.0f)) nodes.push_back(std::move(word));
  return nodes;
}

// A result panel: the hits made and the damage taken (or none).
std::vector<NodeSpec> BattleResultPanelNodes() {
  std::vector<NodeSpec> damage = {EffectText("damage_number_2", 0.0f, 0.0f),
                                  EffectText("damage_number", 0.0f, 0.0f)};
  for (NodeSpec& word : BattleDamageWords(0.0f)) damage.push_back(std::move(word));
  return {Folder("main_result", {Label("result_label", "RESULT")}),
          Folder("hit",
                 {Label("hit_label", "HIT", 0.0f, 40.0f), EffectText("hit_number", 80.0f, 40.0f)}),
          EffectLabel("no_damage", "NO DAMAGE", 0.0f, 80.0f),
          Folder("damage", std::move(damage), 0.0f, 80.0f)};
}

// The ability modifier list: a row group per modifier count (its rows,
// each the name and signed change of one ability, for a raising or a
// lowering one), and each side's total with its sign and seven digits.
std::vector<NodeSpec> BattleAbilityListNodes() {
  std::vector<NodeSpec> nodes;
  for (int n = 1; n <= 14; ++n) {
    std::vector<NodeSpec> rows;
    for (int r = 0; r < n; ++r) {
      const float y = 36.0f * static_cast<float>(r);
      rows.push_back(
          Folder("row_" + std::to_string(r + 1),
                 {EffectText("ability_name_1"), EffectText("ability_name_2"),
                  EffectText("damage_number_1", 320.0f), EffectText("damage_number_2", 320.0f)},
                 0.0f, y));
    }
    nodes.push_back(Folder("damage_" + std::to_string(n), std::move(rows)));
  }
  for (const char* side : {"1P", "2P"}) {
    const bool first = std::string(side) == "1P";
    const std::string tail = first ? "" : "_1";
    std::vector<NodeSpec> total = {Folder("flash_effect_plus" + tail),
                                   Folder("flash_effect_minus" + tail),
                                   Label("plus_tex" + tail, "+"), Label("minus_tex" + tail, "-")};
    std::string digit = "Number_1";
    for (int d = 0; d < 7; ++d) {
      const std::string name = first ? digit : (d < 6 ? digit + "_2" : digit + "_1");
      total.push_back(Number(name, 200.0f - 24.0f * static_cast<float>(d), 0.0f));
      digit += "_1";
    }
    nodes.push_back(Folder(std::string("total_damage_") + side, std::move(total), 0.0f, -60.0f));
  }
  return nodes;
}

// The counting damage after the modifiers, for each side, with the final
// figure's glow.
std::vector<NodeSpec> BattleAbilityDecisionNodes() {
  std::vector<NodeSpec> first = {EffectText("base")};
  std::vector<NodeSpec> second = {EffectText("base_2p")};
  for (const char* glow : {"glow1", "glow2", "glow3", "glow4", "overwrite"}) {
    first.push_back(EffectText(glow));
    second.push_back(EffectText(std::string(glow) + "_2p"));
  }
  return {Folder("1P", std::move(first)), Folder("2P", std::move(second))};
}

// The battle's totals of a group attack.
std::vector<NodeSpec> BattleResultTotalNodes() {
  std::vector<NodeSpec> damage = {EffectText("damage_number", 0.0f, 0.0f)};
  for (NodeSpec& word : BattleDamageWords(0.0f)) damage.push_back(std::move(word));
  return {Label("total_label", "TOTAL"), Label("hit_label", "HIT", 0.0f, 40.0f),
          EffectText("hit_number", 80.0f, 40.0f), Folder("damage", std::move(damage), 0.0f, 80.0f),
          Folder("no_damage", {Label("no_damage_text", "NO DAMAGE")}, 0.0f, 80.0f)};
}

}  // namespace

std::string BuildBattleSubPanelPackage(const std::string& side) {
  const bool is1P = side == "1P";
  const std::string hit = is1P ? "sub_hit&damage" : "sub_hit&damage_1";
  const std::string hits = is1P ? "hit_number" : "hit_number_1";
  const std::string damage = is1P ? "damage_number" : "damage_number_1";
  NodeSpec frame = {Pb::VMiddleExtend, "VMiddleExtend", 0.0f, 0.0f, 420, {}};
  frame.height = 64.0f;
  return BuildTreePackage(
      side + "_sub",
      {{side + "_sub",
        {frame, Bar(side + "_sub_color", 420, 4.0f, 0xFFFFFFu),
         Folder(side + "_sub_unit_chip", {Picture("chip", 48.0f, 8.0f, 8.0f)}),
         Folder(side + "_sub_warship_chip", {Picture("chip_1", 48.0f, 8.0f, 8.0f)}),
         Folder(side + "_sub_chara_chip", {Picture("chip_2", 48.0f, 60.0f, 8.0f)}),
         Folder(side + "_sub_unit_name", {EffectText("unit_name", 116.0f, 6.0f)}),
         Folder(side + "_sub_chara_name", {EffectText("chara_name", 116.0f, 26.0f)}),
         Folder(side + "_sub_wepon_name", {EffectText("wepon_name", 116.0f, 26.0f)}),
         // The talk effect and the over-kill mark stand as plain groups.
         Folder(side + "_talk_efe_sub"),
         Folder(hit,
                {Label("hit_label", "HIT", 300.0f, 6.0f), EffectText(hits, 340.0f, 6.0f),
                 EffectText("damage_number_2", 300.0f, 26.0f), EffectText(damage, 300.0f, 26.0f),
                 Folder("sub_over_kill", {Label("over_kill_text", "OVER KILL", 300.0f, 44.0f)})}),
         Folder("sub_no_damage", {Label("no_damage_text", "NO DAMAGE", 300.0f, 26.0f)}),
         ExternalOf("HP_bar", kBattleHpBarLayoutName, 116.0f, 50.0f)}}});
}

std::string BuildBattleUiPackage() {
  return BuildTreePackage(
      kBattleUiPackageName,
      {{"1P_main", BattleMainPanelNodes("1P", 40.0f)},
       {"2P_main", BattleMainPanelNodes("2P", 1280.0f)},
       {"1P_sub_list", BattleSubListNodes("1P", 40.0f)},
       {"2P_sub_list", BattleSubListNodes("2P", 1460.0f)},
       {"1P_information_bar", BattleInfoBarNodes("1P")},
       {"1P_information_bar_2", BattleInfoBarNodes("1P")},
       {"2P_information_bar", BattleInfoBarNodes("2P")},
       {"2P_information_bar_2", BattleInfoBarNodes("2P")},
       {"hit_damage", BattleHitDamageNodes()},
       {"critical", {EffectLabel("critical_text", "CRITICAL!", -120.0f)}},
       {"super_critical", {EffectLabel("super_critical_text", "SUPER CRITICAL!!", -180.0f)}},
       {"main_over_kill", {Folder("thunder"), EffectLabel("over_kill_text", "OVER KILL")}},
       {"result", BattleResultPanelNodes()},
       {"result_2", BattleResultPanelNodes()},
       {"result_text", {EffectLabel("result_word", "BATTLE RESULT")}},
       {"result_total", BattleResultTotalNodes()},
       {"chara_ability_text", {Folder("3d_base_flash"), EffectLabel("ability_text", "ABILITY")}},
       {"chara_ability", BattleAbilityListNodes()},
       {"chara_ability_decision", BattleAbilityDecisionNodes()},
       // Position markers only; the HUD keeps this layout hidden.
       {"btl_ui_no_external",
        {Folder("1P_information_bar", {}, 40.0f, 780.0f),
         Folder("2P_information_bar", {}, 1280.0f, 780.0f),
         Loop("Loop", 2, {Folder("bar")}, 0.0f, 40.0f),
         Folder("pinpoint_attack_bar", {}, 40.0f, 740.0f),
         Folder("1P_hit_damage", {}, 420.0f, 380.0f), Folder("2P_hit_damage", {}, 1180.0f, 380.0f),
         Folder("2P_over_kill", {}, 1300.0f, 260.0f), Folder("1P_result", {}, 360.0f, 300.0f),
         Folder("2P_result", {}, 1160.0f, 300.0f), Folder("result_text", {}, 800.0f, 160.0f),
         Folder("1P_result_total", {}, 360.0f, 500.0f),
         Folder("2P_result_total", {}, 1160.0f, 500.0f)}}});
}

std::string BuildBattleDamageDigitPackage() {
  return BuildTreePackage(kBattleDamageDigitLayoutName,
                          {{kBattleDamageDigitLayoutName, {EffectText("EffectText")}}});
}

std::string BuildBattleHpBarPackage() {
  return BuildTreePackage(kBattleHpBarLayoutName,
                          {{kBattleHpBarLayoutName,
                            {Bar("base", 300, 12.0f, 0x202020u), Bar("red", 300, 12.0f, 0xD02020u),
                             Bar("green", 300, 12.0f, 0x30D040u)}}});
}

namespace {

// ---- Command menu, save/load screen and tutorials ---------------------------

// Where the rows of the tutorial list and the war records start: below the
// top band of the screen that opens them (the gallery's is 72 high), so
// that the first row stands clear of its title.
constexpr float kRecordListLeft = 120.0f;
constexpr float kRecordListTop = 100.0f;

// The return button of the tutorial list and the war records: the common
// return button's bare hit area over a plate with its word, as on the
// save/load menu; below the top band (whose colour the plate shares) and
// over the scroll bar.
constexpr float kRecordReturnX = 1600.0f;
constexpr float kRecordReturnY = 80.0f;
// The plate and the word under a common return button placed at (x, y).
std::vector<NodeSpec> ReturnPlateNodes(float x, float y) {
  return {Tinted(Fill("return_button_plate", static_cast<int>(kSaveLoadBackWidth),
                      kSaveLoadBackHeight, x, y),
                 kTitleRowNormal),
          Message("return_button_label", kSaveLoadBackTextId,
                  x + (kSaveLoadBackWidth - kTextBoxWidth) / 2.0f,
                  y + (kSaveLoadBackHeight - kTextBoxHeight) / 2.0f)};
}
std::vector<NodeSpec> RecordReturnNodes() {
  std::vector<NodeSpec> nodes = ReturnPlateNodes(kRecordReturnX, kRecordReturnY);
  nodes.push_back(External("return_button", kRecordReturnX, kRecordReturnY));
  return nodes;
}

// The tutorial list: the backdrop, 17 rows of number and title, the return
// button and the scroll bar's place.
std::vector<NodeSpec> TutorialListNodes() {
  const std::vector<NodeSpec> returnNodes = RecordReturnNodes();
  std::vector<NodeSpec> nodes = {
      Folder("IsVisibleBg"),
      Folder("ListFol",
             {Loop("ListLoop", 17,
                   {Button("ListButton"), Text("NumberText"), Text("ContentText", 120.0f)}, 0.0f,
                   44.0f)},
             kRecordListLeft, kRecordListTop),
      Folder("scrollBar", {}, 1600.0f, 120.0f),
  };
  nodes.insert(nodes.end() - 1, returnNodes.begin(), returnNodes.end());
  return nodes;
}

// The war records: the backdrop, the looping decoration, 17 rows of label
// and value, the return button and the scroll bar's place.
std::vector<NodeSpec> WarRecordNodes() {
  const std::vector<NodeSpec> returnNodes = RecordReturnNodes();
  std::vector<NodeSpec> nodes = {
      Folder("IsVisibleBg"),
      External("top_00_base"),
      Folder("ListFol",
             {Loop("ListLoop", 17, {Text("ContentText"), Text("NumberText", 900.0f)}, 0.0f, 44.0f)},
             kRecordListLeft, kRecordListTop),
      Folder("scrollBar", {}, 1600.0f, 120.0f),
  };
  nodes.insert(nodes.end() - 1, returnNodes.begin(), returnNodes.end());
  return nodes;
}

// A push button of `width` x `height` with one plate per state (normal,
// disabled, focused, focused while disabled, pressed).
Pb::BaseItem* AddPlateButton(Pb::BaseItem* parent, const char* name, float x, float y, float width,
                             float height) {
  Pb::BaseItem* button = AddHitButton(parent, name, x, y, width, height);
  const uint32_t looks[] = {kTitleRowNormal, 0x404040u, kTitleRowFocused, 0x806040u, 0xFFC060u};
  int state = 0;
  for (uint32_t look : looks) {
    const std::string viewName = std::string(name) + "_state" + std::to_string(state++);
    Pb::BaseItem* view = AddItem(button, Pb::ButtonState, viewName.c_str());
    view->mutable_button_state_item();
    SetItemRgb(AddRect(view, (viewName + "_plate").c_str(), 0.0f, 0.0f, width, height), look);
  }
  return button;
}

Pb::BaseItem* AddSwitch(Pb::BaseItem* parent, const char* name, int choices) {
  Pb::BaseItem* choice = AddItem(parent, Pb::Switch, name);
  FillRecords(choice->mutable_folder_item()->mutable_switch_item()->mutable_switch_parameter(),
              [](Pb::SwitchParameter* p, int) { p->mutable_index()->set_constant(0); });
  for (int i = 0; i < choices; ++i)
    AddItem(choice, Pb::Folder, (std::string(name) + std::to_string(i)).c_str());
  return choice;
}

Pb::BaseItem* AddLoop(Pb::BaseItem* parent, const char* name, float x, float y, float step) {
  Pb::BaseItem* loop = AddItem(parent, Pb::Loop, name, x, y);
  FillRecords(loop->mutable_folder_item()->mutable_loop_item()->mutable_loop_parameter(),
              [step](Pb::LoopParameter* p, int) {
                p->set_count(1);
                p->set_frame_delay(0);
                SetVec2(p->mutable_interval(), 0.0f, step);
              });
  return loop;
}

Pb::BaseItem* AddExternal(Pb::BaseItem* parent, const char* name, float x, float y) {
  Pb::BaseItem* external = AddItem(parent, Pb::External, name, x, y);
  external->mutable_file_item()->set_file_name(name);
  external->mutable_file_item()->mutable_external_item()->set_anime_index(0);
  return external;
}

// A text with a soft glow around its glyphs (white until a screen sets
// the glow colour).
Pb::BaseItem* AddGlowText(Pb::BaseItem* parent, const char* name, float x, float y,
                          Pb::FontSlot font) {
  Pb::BaseItem* text = AddItem(parent, Pb::EffectText, name, x, y);
  MakeText(text, "", font);
  FillRecords(text->mutable_texture_holder_item()
                  ->mutable_text_item()
                  ->mutable_effect_text_item()
                  ->mutable_effect_text_parameter(),
              [](Pb::EffectTextParameter* p, int) {
                p->set_glow(true);
                p->mutable_glow_alpha()->set_constant(0.8f);
                p->set_glow_size(4);
                SetSingleColor(p->mutable_glow_color(), 1.0f, 1.0f, 1.0f, 1.0f);
                p->set_glow_blend_mode(Pb::BLEND_ADD);
                p->set_texture_fill(false);
              });
  return text;
}

// A text of the tutorial box: `width` x `height`, shrunk on both axes when
// longer, aligned left (body) or centred (header, labels).
Pb::BaseItem* AddBoxText(Pb::BaseItem* parent, const char* name, float x, float y, float width,
                         float height, bool left, Pb::FontSlot font, const char* text = "") {
  Pb::BaseItem* item = AddItem(parent, Pb::Text, name, x, y);
  MakeText(item, text, font);
  for (Pb::TextParameter& p : *item->mutable_texture_holder_item()
                                   ->mutable_text_item()
                                   ->mutable_text_parameter()
                                   ->mutable_parameters()) {
    p.set_fit_y(Pb::FIT_SHRINK);
    if (left) p.set_align_x(Pb::ALIGN_LEFT);
    SetSize(p.mutable_box_size(), width, height);
  }
  return item;
}

// The tutorial box, centred on the 1920 x 1080 screen above the darkening
// "bg". "Dialog" (pivot at the box's centre, so that the opening and
// closing scale it about the middle) holds the frame switch "DialogSwitch"
// (0 the tall box 1200 x 680, 1 the short one, 66 lower at the top and 58
// higher at the bottom), the paging buttons "L1Button" / "R1Button" in
// "IsVisibleCursor" beside the box, and the fading contents in
// "FadeFolder": the switch "IsVisibleImage" (0 the picture "ImageSwitch"
// with "HeaderTextWithImage" and the text column "DialogTextWithImage"
// beside it; 1 "HeaderText" and "DialogText") and the OK button "OKButton"
// with its label and the decide glyph in "OK". The screen sets the y of
// "OK", "DialogText" and the header for the tall (529, 151, 85) and short
// (471, 133, 151) box; their parents here offset them so that the header
// sits at the top of either box, the text below it and the button at the
// bottom.
Pb::LayoutManager BuildTutorialDialogLayout() {
  constexpr float kWidth = 1200.0f, kHeight = 680.0f;
  constexpr float kShortTop = 66.0f, kShortBottom = 58.0f;
  constexpr float kHeaderOffset = -50.0f, kTextOffset = 22.0f, kButtonOffset = 40.0f;
  constexpr uint32_t kBorder = 0x8898C8u, kInside = 0x202C48u;
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  SetItemColor(AddRect(root, "bg", 0.0f, 0.0f, 1920.0f, 1080.0f), 0.0f, 0.0f, 0.0f, 1.0f);
  Pb::BaseItem* dialog =
      AddItem(root, Pb::Folder, "Dialog", (1920.0f - kWidth) / 2.0f, (1080.0f - kHeight) / 2.0f);
  for (Pb::BaseParameter& record : *dialog->mutable_base_parameter()->mutable_parameters())
    SetVec2(record.mutable_pivot(), kWidth / 2.0f, kHeight / 2.0f);
  Pb::BaseItem* frames = AddSwitch(dialog, "DialogSwitch", 2);
  for (int i = 0; i < 2; ++i) {
    Pb::BaseItem* frame = frames->mutable_children(i);
    const float top = i == 0 ? 0.0f : kShortTop;
    const float height = i == 0 ? kHeight : kHeight - kShortTop - kShortBottom;
    SetItemRgb(AddRect(frame, "Border", 0.0f, top, kWidth, height), kBorder);
    SetItemRgb(AddRect(frame, "Inside", 4.0f, top + 4.0f, kWidth - 8.0f, height - 8.0f), kInside);
    // The rule under the header.
    SetItemRgb(AddRect(frame, "Rule", 40.0f, top + 92.0f, kWidth - 80.0f, 2.0f), kBorder);
  }
  Pb::BaseItem* cursor = AddItem(dialog, Pb::Folder, "IsVisibleCursor");
  const struct {
    const char* button;
    const char* label;
    float x;
  } pagers[] = {{"L1Button", "<", -100.0f}, {"R1Button", ">", kWidth + 28.0f}};
  for (const auto& pager : pagers) {
    AddPlateButton(cursor, pager.button, pager.x, 304.0f, 72.0f, 72.0f);
    AddBoxText(cursor, (std::string(pager.button) + "Label").c_str(), pager.x, 304.0f, 72.0f, 72.0f,
               false, Pb::FACE_MAIN_MEDIUM, pager.label);
  }
  Pb::BaseItem* fade = AddItem(dialog, Pb::Folder, "FadeFolder");
  Pb::BaseItem* forms = AddSwitch(fade, "IsVisibleImage", 2);
  Pb::BaseItem* withImage = forms->mutable_children(0);
  AddBoxText(AddItem(withImage, Pb::Folder, "HeaderPlace", 0.0f, kHeaderOffset),
             "HeaderTextWithImage", 50.0f, 85.0f, kWidth - 100.0f, 48.0f, false,
             Pb::FACE_MAIN_MEDIUM);
  Pb::BaseItem* pictures =
      AddSwitch(AddItem(withImage, Pb::Folder, "PicturePlace", 60.0f, 130.0f), "ImageSwitch", 4);
  const uint32_t pictureTints[] = {0x80C0FFu, 0xFFA060u, 0x90E090u, 0xE0A0E0u};
  for (int i = 0; i < 4; ++i) {
    Pb::BaseItem* picture =
        AddItem(pictures->mutable_children(i), Pb::Sprite, ("Picture" + std::to_string(i)).c_str());
    MakeSprite(picture, kLogoTexture, 0.0f, 0.0f, 32.0f, 32.0f);
    SetSpriteSize(picture, 480.0f, 300.0f);
    SetItemRgb(picture, pictureTints[i]);
  }
  AddBoxText(withImage, "DialogTextWithImage", 580.0f, 130.0f, 560.0f, 300.0f, true,
             Pb::FACE_MAIN_SMALL);
  Pb::BaseItem* plain = forms->mutable_children(1);
  AddBoxText(AddItem(plain, Pb::Folder, "HeaderPlace", 0.0f, kHeaderOffset), "HeaderText", 50.0f,
             85.0f, kWidth - 100.0f, 48.0f, false, Pb::FACE_MAIN_MEDIUM);
  AddBoxText(AddItem(plain, Pb::Folder, "TextPlace", 0.0f, kTextOffset), "DialogText", 80.0f,
             151.0f, kWidth - 160.0f, 300.0f, true, Pb::FACE_MAIN_SMALL);
  Pb::BaseItem* ok = AddItem(fade, Pb::Folder, "OK", (kWidth - 200.0f) / 2.0f, 529.0f);
  AddPlateButton(ok, "OKButton", 0.0f, kButtonOffset, 200.0f, 56.0f);
  // The glyph of the key that closes the box: Confirm's.
  Pb::BaseItem* glyph = AddItem(ok, Pb::Controller, "OKGlyph", 12.0f, kButtonOffset + 8.0f);
  glyph->mutable_controller_item()->set_button_id(Pb::CONTROLLER_BUTTON_0);
  AddBoxText(ok, "OKLabel", 48.0f, kButtonOffset, 140.0f, 56.0f, false, Pb::FACE_MAIN_SMALL, "OK");
  return manager;
}

// ---- Save/load screen ----------------------------------------------------------

constexpr int32_t kSaveLoadLabelPriority = 10;

// A text of message `id` (0: none; a screen sets it) in a box of `width` x
// `height` at (x, y), centred in it, or from its left edge.
Pb::BaseItem* AddMessageText(Pb::BaseItem* parent, const char* name, int32_t id, float x, float y,
                             float width, float height, Pb::FontSlot font, bool left = false) {
  Pb::BaseItem* text = AddItem(parent, Pb::Text, name, x, y);
  MakeText(text, "", font);
  for (Pb::TextParameter& p : *text->mutable_texture_holder_item()
                                   ->mutable_text_item()
                                   ->mutable_text_parameter()
                                   ->mutable_parameters()) {
    p.set_text_id(id);
    SetSize(p.mutable_box_size(), width, height);
    if (left) p.set_align_x(Pb::ALIGN_LEFT);
  }
  // Priorities add up along the tree, so a plate nested deeper than its
  // label would be drawn over it: labels sit well above.
  for (Pb::BaseParameter& record : *text->mutable_base_parameter()->mutable_parameters())
    record.mutable_priority()->set_constant(kSaveLoadLabelPriority);
  return text;
}

// A translucent plate of `width` x `height`.
Pb::BaseItem* AddShade(Pb::BaseItem* parent, const char* name, float x, float y, float width,
                       float height, uint32_t rgb, float alpha) {
  Pb::BaseItem* rect = AddRect(parent, name, x, y, width, height);
  SetItemColor(rect, static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
               static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
               static_cast<float>(rgb & 0xFF) / 255.0f, alpha);
  return rect;
}

// The view of a button's state (0 normal, 1 disabled, 2 focused, 3
// focused while disabled, 4 pressed).
Pb::BaseItem* StateView(Pb::BaseItem* button, int state) { return button->mutable_children(state); }

Pb::BaseItem* SetLoopCount(Pb::BaseItem* loop, int count) {
  for (Pb::LoopParameter& p : *loop->mutable_folder_item()
                                   ->mutable_loop_item()
                                   ->mutable_loop_parameter()
                                   ->mutable_parameters())
    p.set_count(count);
  return loop;
}

// A shared close or return button (an External whose "Button" is a bare
// hit area of kSaveLoadBackWidth x kSaveLoadBackHeight) with a labelled
// plate under it.
void AddBackButton(Pb::BaseItem* parent, const char* external, float x, float y) {
  AddShade(parent, (std::string(external) + "_plate").c_str(), x, y, kSaveLoadBackWidth,
           kSaveLoadBackHeight, kTitleRowNormal, 1.0f);
  AddMessageText(parent, (std::string(external) + "_label").c_str(), kSaveLoadBackTextId, x, y,
                 kSaveLoadBackWidth, kSaveLoadBackHeight, Pb::FACE_MAIN_SMALL);
  AddExternal(parent, external, x, y);
}

Pb::LayoutManager BuildSaveLoadMenuLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  Pb::BaseItem* menu = AddItem(root, Pb::Folder, "IsVisibleMenu", kSaveLoadMenuX, kSaveLoadMenuY);
  // Rows 2 and 3 (map data) sit 48 to the right.
  AddShade(menu, "MenuPanel", -60.0f, -120.0f, kSaveLoadRowWidth + 168.0f,
           5.0f * kSaveLoadRowStep + 160.0f, 0x101830u, 0.85f);
  AddMessageText(menu, "MenuHeading", kSaveLoadHeadingTextId, 0.0f, -100.0f, kSaveLoadRowWidth,
                 56.0f, Pb::FACE_MAIN_LARGE);
  Pb::BaseItem* rows = SetLoopCount(AddLoop(menu, "MenuLoop", 0.0f, 0.0f, kSaveLoadRowStep), 4);
  Pb::BaseItem* row = AddItem(rows, Pb::Folder, "MenuOffset");
  Pb::BaseItem* button =
      AddPlateButton(row, "MenuButton", 0.0f, 0.0f, kSaveLoadRowWidth, kSaveLoadRowHeight);
  AddExternal(StateView(button, 2), "cursor_anime", -32.0f, 18.0f);
  // The row's label: the screen gives each row its message.
  AddMessageText(row, "MenuText", 0, 0.0f, 8.0f, kSaveLoadRowWidth, 48.0f, Pb::FACE_MAIN_MEDIUM);
  Pb::BaseItem* title = AddLoop(menu, "TitleLoop", 0.0f, 4.0f * kSaveLoadRowStep, 0.0f);
  AddPlateButton(title, "TitleButton", 0.0f, 0.0f, kSaveLoadRowWidth, kSaveLoadRowHeight);
  AddMessageText(title, "TitleText", kSaveLoadTitleTextId, 0.0f, 8.0f, kSaveLoadRowWidth, 48.0f,
                 Pb::FACE_MAIN_MEDIUM);
  Pb::BaseItem* trial = AddLoop(menu, "TrialLoop", 0.0f, 5.0f * kSaveLoadRowStep, 0.0f);
  AddPlateButton(trial, "TrialButton", 0.0f, 0.0f, kSaveLoadRowWidth, kSaveLoadRowHeight);

  AddShade(root, "CapitalPanel", 1300.0f, 100.0f, 560.0f, 72.0f, 0x101830u, 0.85f);
  AddMessageText(root, "CapitalLabel", kSaveLoadCapitalTextId, 1320.0f, 112.0f, 200.0f, 48.0f,
                 Pb::FACE_MAIN_MEDIUM, true);
  AddMessageText(root, "CapitalText", 0, 1520.0f, 112.0f, 320.0f, 48.0f, Pb::FACE_MAIN_MEDIUM);

  Pb::BaseItem* information =
      AddItem(root, Pb::Folder, "IsVisibleInformationMessage", 0.0f, 1000.0f);
  AddShade(information, "MessagePanel", 0.0f, 0.0f, 1920.0f, 64.0f, 0x000000u, 0.7f);
  Pb::BaseItem* message = AddMessageText(information, "MessageText", 0, 120.0f, 8.0f, 1680.0f,
                                         48.0f, Pb::FACE_MAIN_SMALL, true);
  // What does not fit runs past the box, for the marquee to scroll.
  for (Pb::TextParameter& p : *message->mutable_texture_holder_item()
                                   ->mutable_text_item()
                                   ->mutable_text_parameter()
                                   ->mutable_parameters())
    p.set_fit_x(Pb::FIT_NONE);

  Pb::BaseItem* back = AddItem(root, Pb::Folder, "return");
  AddBackButton(back, "return_button", kSaveLoadMenuBackX, kSaveLoadMenuBackY);
  AddExternal(root, "top_00_base", 0.0f, 0.0f);
  return manager;
}

Pb::LayoutManager BuildSaveLoadListLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  AddShade(root, "Backdrop", 0.0f, 0.0f, 1920.0f, 1080.0f, 0x080c18u, 0.9f);

  // Heading: what the list is for, which data and what to do.
  Pb::BaseItem* mode = AddSwitch(root, "IsLoadSwitch", 0);
  for (int32_t id : {kSaveLoadLoadTextId, kSaveLoadSaveTextId, kSaveLoadLoadTextId})
    AddMessageText(AddItem(mode, Pb::Folder, ""), "Heading", id, 148.0f, 32.0f, 400.0f, 56.0f,
                   Pb::FACE_MAIN_LARGE, true);
  Pb::BaseItem* kind = AddSwitch(root, "IsMapData", 0);
  for (int32_t id : {kSaveLoadMapDataTextId, kSaveLoadMainDataTextId})
    AddMessageText(AddItem(kind, Pb::Folder, ""), "DataKind", id, 560.0f, 40.0f, 480.0f, 48.0f,
                   Pb::FACE_MAIN_MEDIUM, true);
  Pb::BaseItem* hint = AddSwitch(root, "QuickLoadSwitch", 0);
  for (int32_t id : {kSaveLoadChooseLoadTextId, kSaveLoadChooseSaveTextId})
    AddMessageText(AddItem(hint, Pb::Folder, ""), "Hint", id, 148.0f, 96.0f, 1200.0f, 40.0f,
                   Pb::FACE_MAIN_SMALL, true);
  AddItem(root, Pb::Folder, "IsVisibleTrialText");

  // The map data rows: the auto data, then data 1 to 10.
  Pb::BaseItem* list =
      AddItem(root, Pb::Folder, "AnimationListFolder", kSaveLoadListX, kSaveLoadListY);
  Pb::BaseItem* rows = SetLoopCount(AddLoop(list, "ListLoop", 0.0f, 0.0f, kSaveLoadListStep), 11);
  Pb::BaseItem* row = AddItem(rows, Pb::Folder, "LoopOffset");
  Pb::BaseItem* button =
      AddPlateButton(row, "ListButton", 0.0f, 0.0f, kSaveLoadListRowWidth, kSaveLoadListRowHeight);
  AddExternal(StateView(button, 2), "cursor_anime", -28.0f, 16.0f);
  // A slot with data shows its turn, an empty one says so.
  Pb::BaseItem* state = AddSwitch(row, "DataTextSwitch", 0);
  AddMessageText(AddItem(state, Pb::Folder, ""), "ListTurnText", 0, 280.0f, 6.0f, 320.0f, 48.0f,
                 Pb::FACE_MAIN_SMALL, true);
  for (int32_t id : {kSaveLoadNoDataTextId, kSaveLoadEmptyTextId})
    AddMessageText(AddItem(state, Pb::Folder, ""), "StateText", id, 280.0f, 6.0f, 320.0f, 48.0f,
                   Pb::FACE_MAIN_SMALL, true);
  AddMessageText(list, "AutoDataText", kSaveLoadAutoDataTextId, 20.0f, 6.0f, 240.0f, 48.0f,
                 Pb::FACE_MAIN_SMALL, true);
  Pb::BaseItem* labels =
      SetLoopCount(AddLoop(list, "DataTextLoop", 20.0f, kSaveLoadListStep, kSaveLoadListStep), 10);
  AddMessageText(labels, "DataListNumText", 0, 0.0f, 6.0f, 200.0f, 48.0f, Pb::FACE_MAIN_SMALL,
                 true);

  // The selected slot.
  Pb::BaseItem* content =
      AddItem(root, Pb::Folder, "AnimationContentFolder", kSaveLoadContentX, kSaveLoadListY);
  AddShade(content, "ContentPanel", 0.0f, 0.0f, kSaveLoadContentWidth, 820.0f, 0x182440u, 0.95f);
  Pb::BaseItem* slot = AddSwitch(content, "IsAutoData", 0);
  AddMessageText(AddItem(slot, Pb::Folder, ""), "AutoDataName", kSaveLoadAutoDataTextId, 32.0f,
                 24.0f, 600.0f, 48.0f, Pb::FACE_MAIN_MEDIUM, true);
  AddMessageText(AddItem(slot, Pb::Folder, ""), "DataNumText", 0, 32.0f, 24.0f, 600.0f, 48.0f,
                 Pb::FACE_MAIN_MEDIUM, true);
  Pb::BaseItem* data = AddSwitch(content, "IsNoData", 0);
  AddMessageText(AddItem(data, Pb::Folder, ""), "NoDataText", kSaveLoadNoDataTextId, 32.0f, 96.0f,
                 600.0f, 48.0f, Pb::FACE_MAIN_MEDIUM, true);
  Pb::BaseItem* details = AddItem(data, Pb::Folder, "");
  AddMessageText(details, "TimeLabel", kSaveLoadSavedOnTextId, 32.0f, 96.0f, 220.0f, 48.0f,
                 Pb::FACE_MAIN_MEDIUM, true);
  AddMessageText(details, "TimeText", 0, 260.0f, 96.0f, 420.0f, 48.0f, Pb::FACE_MAIN_MEDIUM, true);
  AddMessageText(details, "DetailText", 0, 32.0f, 152.0f, 660.0f, 48.0f, Pb::FACE_MAIN_MEDIUM,
                 true);
  AddMessageText(details, "TotalTimeLabel", kSaveLoadPlayTimeTextId, 32.0f, 208.0f, 220.0f, 48.0f,
                 Pb::FACE_MAIN_MEDIUM, true);
  AddMessageText(details, "TotalTimeText", 0, 260.0f, 208.0f, 420.0f, 48.0f, Pb::FACE_MAIN_MEDIUM,
                 true);
  AddMessageText(details, "TotalTurnText", 0, 32.0f, 264.0f, 660.0f, 48.0f, Pb::FACE_MAIN_MEDIUM,
                 true);
  Pb::BaseItem* picture = AddSwitch(content, "IsVisibleIcon", 0);
  Pb::BaseItem* shown = AddItem(picture, Pb::Folder, "", 120.0f, 330.0f);
  Pb::BaseItem* icon = AddItem(shown, Pb::Sprite, "SaveDataIcon");
  MakeSprite(icon, kPanelTexture, 0.0f, 0.0f, static_cast<float>(kSaveIconPixelWidth),
             static_cast<float>(kSaveIconPixelHeight));
  SetSpriteSize(icon, static_cast<float>(kSaveIconPixelWidth),
                static_cast<float>(kSaveIconPixelHeight));
  AddShade(AddItem(picture, Pb::Folder, "", 120.0f, 330.0f), "NoIcon", 0.0f, 0.0f,
           static_cast<float>(kSaveIconPixelWidth), static_cast<float>(kSaveIconPixelHeight),
           0x000000u, 0.4f);
  Pb::BaseItem* ok = AddItem(content, Pb::Folder, "IsVisibleOK", kSaveLoadOkX, kSaveLoadOkY);
  AddPlateButton(ok, "OKButton", 0.0f, 0.0f, kSaveLoadOkWidth, kSaveLoadOkHeight);
  AddMessageText(ok, "OKText", kSaveLoadOkTextId, 0.0f, 4.0f, kSaveLoadOkWidth, 48.0f,
                 Pb::FACE_MAIN_MEDIUM);

  AddBackButton(root, "Xmark_button", kSaveLoadListCloseX, kSaveLoadListCloseY);
  return manager;
}

// The overlay while a save or load runs: a band across the screen with
// the message; the bar's colour tells loading (blue) from saving (orange).
Pb::LayoutManager BuildSaveLoadDialogLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  AddShade(root, "Band", 0.0f, 440.0f, 1920.0f, 200.0f, 0x000000u, 0.8f);
  Pb::BaseItem* kind = AddSwitch(root, "IsDataLoad", 0);
  AddShade(AddItem(kind, Pb::Folder, ""), "LoadBar", 0.0f, 440.0f, 1920.0f, 8.0f, 0x40A0FFu, 1.0f);
  AddShade(AddItem(kind, Pb::Folder, ""), "SaveBar", 0.0f, 440.0f, 1920.0f, 8.0f, 0xE08020u, 1.0f);
  AddMessageText(root, "Text", 0, 360.0f, 516.0f, 1200.0f, 48.0f, Pb::FACE_MAIN_MEDIUM);
  return manager;
}

Pb::LayoutManager BuildTitleScreenLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  Pb::BaseItem* effect = AddItem(root, Pb::Sprite, "effect_BG", 0.0f, 0.0f);
  MakeSprite(effect, kPanelTexture, 0.0f, 0.0f, 32.0f, 32.0f);
  SetSpriteSize(effect, 1920.0f, 1080.0f);
  Pb::BaseItem* logo = AddItem(root, Pb::Folder, "title_logo", kTitleLogoX, kTitleLogoY);
  Pb::BaseItem* logoSprite = AddItem(logo, Pb::Sprite, "logo_sprite");
  MakeSprite(logoSprite, kLogoTexture, 0.0f, 0.0f, 32.0f, 32.0f);
  SetSpriteSize(logoSprite, kTitleLogoSize, kTitleLogoSize);

  Pb::BaseItem* start = AddItem(root, Pb::Folder, "START_MENU", kTitleFirstRowX, 800.0f);
  MakeText(AddItem(start, Pb::Text, "StartText"), "Press a button", Pb::FACE_MAIN_MEDIUM);

  Pb::BaseItem* menu = AddItem(root, Pb::Folder, "MAIN_MENU", kTitleFirstRowX, kTitleFirstRowY);
  Pb::BaseItem* rows = AddLoop(menu, "MenuLoop", 0.0f, 0.0f, kTitleRowStep);
  AddPlateButton(rows, "MenuBtn", 0.0f, 0.0f, kTitleRowWidth, kTitleRowHeight);
  AddGlowText(rows, "MenuText", 0.0f, 4.0f, Pb::FACE_MAIN_MEDIUM);
  AddSwitch(menu, "MenuLineCount", 5);
  AddPlateButton(menu, "CloseButton", kTitleRowWidth + 24.0f, 0.0f, 48.0f, 48.0f);
  AddButtonSign(menu, "CloseSign", "\u00D7", kTitleRowWidth + 24.0f, 0.0f, 48.0f, 48.0f,
                Pb::FACE_MAIN_MEDIUM);

  Pb::BaseItem* languages = AddItem(root, Pb::Folder, "LANGUAGE_MENU", 1320.0f, 360.0f);
  Pb::BaseItem* languageRows = AddLoop(languages, "LanguageLoop", 0.0f, 0.0f, 56.0f);
  AddPlateButton(languageRows, "LanguageButton", 0.0f, 0.0f, 320.0f, 48.0f);
  AddGlowText(languageRows, "LanguageText", 0.0f, 0.0f, Pb::FACE_MAIN_SMALL);
  AddSwitch(languages, "LanguageBaseSwitch", 2);
  AddPlateButton(languages, "LanguageCloseButton", 340.0f, -60.0f, 48.0f, 48.0f);
  AddButtonSign(languages, "LanguageCloseSign", "\u00D7", 340.0f, -60.0f, 48.0f, 48.0f,
                Pb::FACE_MAIN_MEDIUM);
  AddExternal(languages, kScrollBarLayoutName, 340.0f, 0.0f);

  MakeText(AddItem(root, Pb::Text, "TrialText", 40.0f, 1000.0f), "Trial", Pb::FACE_MAIN_SMALL);
  AddSwitch(root, "IsPremium", 2);
  AddExternal(root, kTitleCursorLayoutName, kTitleFirstRowX - 56.0f, kTitleFirstRowY + 4.0f);
  return manager;
}

// A script-text node of the small main face, left-aligned in a box of
// width x height at (x, y) in `parent`.
Pb::BaseItem* AddLeftScriptText(Pb::BaseItem* parent, const char* name, float x, float y,
                                float width, float height) {
  Pb::BaseItem* item = AddItem(parent, Pb::Script, name, x, y);
  MakeText(item, "", Pb::FACE_MAIN_SMALL);
  FillRecords(item->mutable_texture_holder_item()
                  ->mutable_text_item()
                  ->mutable_script_string_item()
                  ->mutable_script_string_parameter(),
              [](Pb::ScriptStringParameter*, int) {});
  for (Pb::TextParameter& p : *item->mutable_texture_holder_item()
                                   ->mutable_text_item()
                                   ->mutable_text_parameter()
                                   ->mutable_parameters()) {
    p.set_align_x(Pb::ALIGN_LEFT);
    SetSize(p.mutable_box_size(), width, height);
  }
  return item;
}

// The dialogue log: a dark backdrop, the stage number and name, the
// "IsMap" switch, the row loop "LogListLoop" and the scene mark loop
// "SceneSkipMarkLoop" along the right edge, and the "MessageText" line.
// Each row sits at "LoopOffset"; its type switch "LogTypeSwitch" shows one
// kind of row: 0 a speaker header (the "NameButton" plate with the
// speaker's "CharacterName" and the "VoiceIcon"), 1 a block of talk text
// ("TalkMessage"), 2 a narration block (the log makes none), 3 an event
// movie (the "MovieButton" plate of two lines with its label "MovieLabel"
// saying that the row replays an event movie). The selection mark
// "IsSelectedName" is beside every row.
Pb::LayoutManager BuildBacklogLayout() {
  constexpr float kRowWidth = 1400.0f;
  constexpr float kHeaderHeight = 40.0f;
  constexpr float kMovieHeight = 84.0f;  // the two lines a movie row takes
  constexpr float kTalkBlockHeight = 44.0f * 6.0f;
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  SetItemRgb(AddRect(root, "Backdrop", 0.0f, 0.0f, 1920.0f, 1080.0f), 0x101830u);
  MakeText(AddItem(root, Pb::Text, "StageNumber", 120.0f, 40.0f), "", Pb::FACE_MAIN_MEDIUM);
  MakeText(AddItem(root, Pb::Text, "StageName", 260.0f, 40.0f), "", Pb::FACE_MAIN_MEDIUM);
  AddSwitch(root, "IsMap", 2);
  Pb::BaseItem* rows = AddLoop(root, "LogListLoop", 200.0f, 120.0f, 0.0f);
  Pb::BaseItem* row = AddItem(rows, Pb::Folder, "LoopOffset", 0.0f, 0.0f);
  Pb::BaseItem* types = AddSwitch(row, "LogTypeSwitch", 4);
  Pb::BaseItem* header = types->mutable_children(0);
  AddPlateButton(header, "NameButton", 0.0f, 0.0f, kRowWidth, kHeaderHeight);
  AddMessageText(header, "CharacterName", 0, 20.0f, 0.0f, 600.0f, kHeaderHeight,
                 Pb::FACE_MAIN_MEDIUM, true);
  SetItemRgb(AddRect(header, "VoiceIcon", kRowWidth - 40.0f, 8.0f, 24.0f, 24.0f), 0x60C0FFu);
  // The talk text is script text: the logged lines keep their escapes.
  Pb::BaseItem* talk = AddLeftScriptText(types->mutable_children(1), "TalkMessage", 60.0f, 4.0f,
                                         kRowWidth - 60.0f, kTalkBlockHeight);
  for (Pb::TextParameter& p : *talk->mutable_texture_holder_item()
                                   ->mutable_text_item()
                                   ->mutable_text_parameter()
                                   ->mutable_parameters())
    p.set_align_y(Pb::ALIGN_TOP);
  Pb::BaseItem* movie = types->mutable_children(3);
  AddPlateButton(movie, "MovieButton", 0.0f, 0.0f, kRowWidth, kMovieHeight);
  AddMessageText(movie, "MovieLabel", kBacklogMovieTextId, 20.0f, 18.0f, 600.0f, 48.0f,
                 Pb::FACE_MAIN_MEDIUM, true);
  SetItemRgb(AddRect(row, "IsSelectedName", -24.0f, 8.0f, 16.0f, 24.0f), 0xFFC060u);
  Pb::BaseItem* marks = AddLoop(root, "SceneSkipMarkLoop", 1760.0f, 140.0f, 0.0f);
  Pb::BaseItem* mark = AddItem(marks, Pb::Folder, "SceneSkipOffset", 0.0f, 0.0f);
  SetItemRgb(AddRect(mark, "SceneSkipMark", 0.0f, 0.0f, 24.0f, 8.0f), 0xFFC060u);
  MakeText(AddItem(root, Pb::Text, "MessageText", 200.0f, 1000.0f), "", Pb::FACE_MAIN_SMALL);
  return manager;
}

// The picture viewer's two layouts of the profile package: "GalleryView"
// (the picture folder "FolImage" with the switch "SWImage" between the
// normal "Image" and the large "ImageL") and "GalleryViewButton" (the four
// panel buttons, the "FolScale" and "FolFormChange" folders and the
// "SWTransform" and "SWScaling" switches).
Pb::LayoutManager BuildGalleryViewLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  SetItemRgb(AddRect(root, "Backdrop", 0.0f, 0.0f, 1920.0f, 1080.0f), 0x000000u);
  Pb::BaseItem* image = AddItem(root, Pb::Folder, "FolImage", 960.0f, 540.0f);
  Pb::BaseItem* images = AddSwitch(image, "SWImage", 0);
  MakeSprite(AddItem(images, Pb::Sprite, "Image", -256.0f, -256.0f), kPanelTexture, 0.0f, 0.0f,
             512.0f, 512.0f);
  MakeSprite(AddItem(images, Pb::Sprite, "ImageL", -512.0f, -512.0f), kPanelTexture, 0.0f, 0.0f,
             1024.0f, 1024.0f);
  return manager;
}

Pb::LayoutManager BuildGalleryViewButtonLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  Pb::BaseItem* scale = AddItem(root, Pb::Folder, "FolScale", 0.0f, 0.0f);
  Pb::BaseItem* forms = AddItem(root, Pb::Folder, "FolFormChange", 0.0f, 0.0f);
  AddPlateButton(root, "BtnDefault", 1500.0f, 900.0f, 96.0f, 96.0f);
  AddPlateButton(scale, "BtnScale", 1600.0f, 900.0f, 96.0f, 96.0f);
  AddSwitch(scale, "SWScaling", 2);
  AddPlateButton(forms, "BtnTransform", 1700.0f, 900.0f, 96.0f, 96.0f);
  AddSwitch(forms, "SWTransform", 2);
  AddPlateButton(root, "BtnOpenClose", 1800.0f, 900.0f, 96.0f, 96.0f);
  return manager;
}

// The profile panel "GalleryProfile": the name and the scrolling profile
// text, the picture switch "SWBromide" (unit, warship, character and
// series logo sprites), the page buttons "BtnL1" and "BtnR1" (numbers 10
// and 11) in "FolL1R1" and the three option buttons with their folders,
// captions and controller glyphs.
Pb::LayoutManager BuildGalleryProfileLayout() {
  const AnimationScope scope(kSampleAnimations, kGalleryAnimationFrames);
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  SetItemRgb(AddRect(root, "Backdrop", 0.0f, 0.0f, 1920.0f, 1080.0f), 0x101820u);
  Pb::BaseItem* pictures = AddSwitch(root, "SWBromide", 4);
  // Each picture fills the left half's width above the option buttons, in
  // its own proportions (the machine and character pictures 4:3, the logo
  // 8:3).
  const struct {
    const char* name;
    float height;
  } sprites[] = {{"Bromide_MSMA", 540.0f},
                 {"Bromide_WS", 540.0f},
                 {"Bromide_CH", 540.0f},
                 {"Bromide_Logo", 270.0f}};
  for (int i = 0; i < 4; ++i) {
    Pb::BaseItem* sprite =
        AddItem(pictures->mutable_children(i), Pb::Sprite, sprites[i].name, 120.0f, 140.0f);
    MakeSprite(sprite, kPanelTexture, 0.0f, 0.0f, 720.0f, sprites[i].height);
    SetSpriteSize(sprite, 720.0f, sprites[i].height);
  }
  MakeText(AddItem(root, Pb::Text, "NameText", 960.0f, 140.0f), "", Pb::FACE_MAIN_MEDIUM);
  MakeText(AddItem(root, Pb::Text, "ProfileText", 960.0f, 240.0f), "", Pb::FACE_MAIN_SMALL);
  // The place of the profile text's scroll bar and the bar itself.
  AddRect(root, "_ScrollBar", 1840.0f, 240.0f, 16.0f, 600.0f);
  AddItem(root, Pb::External, "ScrollBar", 1840.0f, 240.0f)
      ->mutable_file_item()
      ->set_file_name(kScrollBarLayoutName);
  Pb::BaseItem* pages = AddItem(root, Pb::Folder, "FolL1R1", 0.0f, 0.0f);
  AddPlateButton(pages, "BtnL1", 40.0f, 500.0f, 64.0f, 64.0f)
      ->mutable_folder_item()
      ->mutable_button_base_item()
      ->set_button_value(10);
  AddPlateButton(pages, "BtnR1", 1816.0f, 500.0f, 64.0f, 64.0f)
      ->mutable_folder_item()
      ->mutable_button_base_item()
      ->set_button_value(11);
  // Each page button names its shoulder button over its plate.
  const std::pair<const char*, float> pageWords[] = {{"< L1", 40.0f}, {"R1 >", 1816.0f}};
  for (const auto& [word, x] : pageWords) {
    Pb::BaseItem* label = AddItem(pages, Pb::Text, word[0] == '<' ? "L1Text" : "R1Text", x, 508.0f);
    MakeText(label, word, Pb::FACE_MAIN_SMALL);
    SetTextBox(label, 64.0f, 48.0f);
  }
  const char* folders[] = {"FolGallery", "FolVoiceDevelop", "FolDiffDesign"};
  const char* buttons[] = {"BtnGallery", "BtnVoiceDevelop", "BtnDiffDesign"};
  Pb::BaseItem* options[3] = {};
  for (int i = 0; i < 3; ++i) {
    options[i] = AddItem(root, Pb::Folder, folders[i], 960.0f + 300.0f * i, 900.0f);
    AddPlateButton(options[i], buttons[i], 0.0f, 0.0f, 280.0f, 64.0f);
  }
  // The picture viewer's button says what it opens.
  Pb::BaseItem* gallery = AddItem(options[0], Pb::Text, "GalleryText", 0.0f, 8.0f);
  MakeText(gallery, "Pictures", Pb::FACE_MAIN_SMALL);
  SetTextBox(gallery, 280.0f, 48.0f);
  Pb::BaseItem* voice = options[1];
  Pb::BaseItem* design = options[2];
  MakeText(AddItem(voice, Pb::Text, "DevelopText", 16.0f, 8.0f), "", Pb::FACE_MAIN_SMALL);
  MakeText(AddItem(voice, Pb::Text, "VoiceText", 16.0f, 8.0f), "", Pb::FACE_MAIN_SMALL);
  SetItemRgb(AddRect(voice, "CtrlVoiceDevelop", 240.0f, 16.0f, 24.0f, 24.0f), 0xFFFFFFu);
  MakeText(AddItem(design, Pb::Text, "DesignText", 16.0f, 8.0f), "", Pb::FACE_MAIN_SMALL);
  MakeText(AddItem(design, Pb::Text, "DiffText", 16.0f, 8.0f), "", Pb::FACE_MAIN_SMALL);
  SetItemRgb(AddRect(design, "CtrlDiffDesign", 240.0f, 16.0f, 24.0f, 24.0f), 0xFFFFFFu);
  return manager;
}

// The quest list: the row loop "QuestListLoop" (title switch
// "IsQuestTitle", "TopicsText", "QuestId", "QuestName", the cursor, clear
// and new marks), the detail area "Detail" (stage title, condition,
// reward and its switch), the sort name, the counts, the names switch, the
// tab switches "MainPartSwitch" and "ClearTextSwitch" and the buttons
// "SortButton", "VisibleQuestNameButton", "MainPartButton", "DLCButton"
// and, in each row, "QuestListButton"; the External nodes
// "scrollBar" (in "ScrollBarExternal"), "cursor_anime" and "switch_mark";
// the top menu's logo, reward cut-ins, chips, "return_button" and
// "top_00_base".
Pb::LayoutManager BuildQuestListLayout() {
  // One still animation: the list's loop keeps every node in place.
  const AnimationScope still(1, kSampleDuration);
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  SetItemRgb(AddRect(root, "Backdrop", 0.0f, 0.0f, 1920.0f, 1080.0f), 0x102030u);
  // The sort name and the two counts in boxes of their own, clear of the
  // buttons along the top (Sort from x 400, the tabs from x 1000).
  Pb::BaseItem* sortName = AddItem(root, Pb::Text, "SortName", 120.0f, 60.0f);
  MakeText(sortName, "", Pb::FACE_MAIN_MEDIUM);
  SetTextBox(sortName, 260.0f, 40.0f);
  Pb::BaseItem* clearNum = AddItem(root, Pb::Text, "ClearNum", 700.0f, 60.0f);
  MakeText(clearNum, "", Pb::FACE_MAIN_MEDIUM);
  SetTextBox(clearNum, 130.0f, 40.0f);
  Pb::BaseItem* totalNum = AddItem(root, Pb::Text, "TotalNum", 850.0f, 60.0f);
  MakeText(totalNum, "", Pb::FACE_MAIN_MEDIUM);
  SetTextBox(totalNum, 130.0f, 40.0f);
  AddSwitch(root, "IsVisibleQuestName", 2);
  Pb::BaseItem* rows = AddLoop(root, "QuestListLoop", 120.0f, 140.0f, 64.0f);
  AddPlateButton(rows, "QuestListButton", 0.0f, 0.0f, 800.0f, 56.0f);
  // A row is a quest (choice 0: its number and name) or a topic's title
  // (choice 1): the texts of the other kind stay hidden.
  Pb::BaseItem* kinds = AddSwitch(rows, "IsQuestTitle", 2);
  MakeText(AddItem(kinds->mutable_children(1), Pb::Text, "TopicsText", 0.0f, 8.0f), "",
           Pb::FACE_MAIN_MEDIUM);
  SetItemRgb(AddRect(rows, "IsSelectedQuest", -24.0f, 16.0f, 16.0f, 24.0f), 0xFFC060u);
  MakeText(AddItem(kinds->mutable_children(0), Pb::Text, "QuestId", 0.0f, 8.0f), "",
           Pb::FACE_MAIN_MEDIUM);
  MakeText(AddItem(kinds->mutable_children(0), Pb::Text, "QuestName", 140.0f, 8.0f), "",
           Pb::FACE_MAIN_MEDIUM);
  SetItemRgb(AddRect(rows, "IsVisibleClear", 760.0f, 16.0f, 24.0f, 24.0f), 0x60FF60u);
  SetItemRgb(AddRect(rows, "IsVisibleNew", 800.0f, 16.0f, 24.0f, 24.0f), 0xFF6060u);
  Pb::BaseItem* detail = AddItem(root, Pb::Folder, "Detail", 1000.0f, 140.0f);
  MakeText(AddItem(detail, Pb::Text, "StageTitle", 0.0f, 0.0f), "", Pb::FACE_MAIN_MEDIUM);
  MakeText(AddItem(detail, Pb::Text, "ConditionText", 0.0f, 80.0f), "", Pb::FACE_MAIN_SMALL);
  MakeText(AddItem(detail, Pb::Text, "RewardText", 0.0f, 200.0f), "", Pb::FACE_MAIN_SMALL);
  AddSwitch(detail, "RewardSwitch", 10);
  // The sort order, the names toggle and the two tabs (the main game,
  // the additional content).
  const struct {
    const char* button;
    const char* sign;
    const char* text;
    float x;
  } tops[] = {{"SortButton", "SortSign", "Sort", 400.0f},
              {"VisibleQuestNameButton", "VisibleQuestNameSign", "Names", 540.0f},
              {"MainPartButton", "MainPartSign", "Main", 1000.0f},
              {"DLCButton", "DLCSign", "Extra", 1140.0f}};
  for (const auto& top : tops) {
    AddPlateButton(root, top.button, top.x, 56.0f, 120.0f, 40.0f);
    AddButtonSign(root, top.sign, top.text, top.x, 56.0f, 120.0f, 40.0f);
  }
  // The tab's heading and clear-count caption: 0 additional content, 1
  // the main game.
  AddSwitch(root, "MainPartSwitch", 2);
  AddSwitch(root, "ClearTextSwitch", 2);
  // The rows' scroll bar (shown when the rows do not fit), the cursor's
  // animation and the mark of the names toggle.
  Pb::BaseItem* bar = AddItem(root, Pb::Folder, "ScrollBarExternal", 940.0f, 140.0f);
  AddExternal(bar, kScrollBarLayoutName, 0.0f, 0.0f);
  AddExternal(root, "cursor_anime", 80.0f, 140.0f);
  AddExternal(root, "switch_mark", 660.0f, 56.0f);
  // The top menu's extras: the series logo (or the plain title), the
  // reward cut-ins with their background copies, the reward chips between
  // the L1 and R1 buttons, the return button and the base animation.
  Pb::BaseItem* title = AddSwitch(root, "TitleSwitch", 2);
  MakeSprite(AddItem(title->mutable_children(0), Pb::Sprite, "seriesLogo", 1000.0f, 520.0f),
             kPanelTexture, 0.0f, 0.0f, 256.0f, 128.0f);
  // The reward's cut-in by kind: choice 0 the unit's picture, choice 1 the
  // character's (each over its faded copy); the other choices (reward
  // chips, the masked reward) show none, so a cut-in of the other kind,
  // or one without its picture, is never drawn.
  Pb::BaseItem* cutSwitch = AddSwitch(root, "CharacterCutSwitch", 10);
  const char* cuts[] = {"UnitCutBg", "UnitCut", "CharacterCutBg", "CharacterCut"};
  for (int i = 0; i < 4; ++i)
    MakeSprite(AddItem(cutSwitch->mutable_children(i / 2), Pb::Sprite, cuts[i],
                       1300.0f + 8.0f * (i % 2), 520.0f),
               kPanelTexture, 0.0f, 0.0f, 480.0f, 360.0f);
  AddItem(root, Pb::Folder, "CharacterLine", 1300.0f, 880.0f);
  Pb::BaseItem* chips = AddItem(root, Pb::Folder, "CharacterChipOffset", 1000.0f, 920.0f);
  Pb::BaseItem* l1 = AddItem(chips, Pb::Folder, "L1", 232.0f, 0.0f);
  AddPlateButton(l1, "L1Button", 0.0f, 0.0f, 40.0f, 40.0f);
  Pb::BaseItem* r1 = AddItem(chips, Pb::Folder, "R1", 564.0f, 0.0f);
  AddPlateButton(r1, "R1Button", 0.0f, 0.0f, 40.0f, 40.0f);
  Pb::BaseItem* chip = AddLoop(chips, "CharacterChipLoop", 280.0f, 0.0f, 0.0f);
  FillRecords(chip->mutable_folder_item()->mutable_loop_item()->mutable_loop_parameter(),
              [](Pb::LoopParameter* p, int) { SetVec2(p->mutable_interval(), 136.0f, 0.0f); });
  AddSwitch(chip, "CharacterChipSwitch", 4);
  MakeSprite(AddItem(chip, Pb::Sprite, "CharacterChip", 0.0f, 0.0f), kPanelTexture, 0.0f, 0.0f,
             64.0f, 64.0f);
  SetItemRgb(AddRect(chip, "CharacterSelected", 0.0f, 64.0f, 64.0f, 6.0f), 0xFFC060u);
  AddPlateButton(chip, "CharacterChipButton", 0.0f, 0.0f, 64.0f, 64.0f);
  AddBackButton(root, "return_button", 1760.0f, 980.0f);
  AddExternal(root, "top_00_base", 0.0f, 0.0f);
  return manager;
}

// ---- Options menu ----------------------------------------------------------

// A plate button of the options menu whose state plates add nothing to the
// button's priority (priorities add up along the tree): the labels, marks
// and glyphs that follow it in the layout are drawn over its plate.
Pb::BaseItem* AddConfigPlateButton(Pb::BaseItem* parent, const char* name, float x, float y,
                                   float width, float height) {
  Pb::BaseItem* button = AddPlateButton(parent, name, x, y, width, height);
  for (Pb::BaseItem& view : *button->mutable_children()) {
    for (Pb::BaseParameter& record : *view.mutable_base_parameter()->mutable_parameters())
      record.mutable_priority()->set_constant(0);
    for (Pb::BaseItem& plate : *view.mutable_children())
      for (Pb::BaseParameter& record : *plate.mutable_base_parameter()->mutable_parameters())
        record.mutable_priority()->set_constant(0);
  }
  return button;
}

// A key cell of the key assignment: a plate button whose plates are framed
// slots (the state's colour inside a light frame), so that a cell with no
// key (its glyph hidden) reads as an empty slot to put a key in.
constexpr float kKeySlotFrame = 3.0f;
constexpr uint32_t kKeySlotFrameColor = 0x8090B8u;
Pb::BaseItem* AddKeySlotButton(Pb::BaseItem* parent, const char* name, float x, float y,
                               float width, float height) {
  Pb::BaseItem* button = AddConfigPlateButton(parent, name, x, y, width, height);
  for (Pb::BaseItem& view : *button->mutable_children()) {
    Pb::BaseItem* plate = view.mutable_children(0);
    Pb::BaseItem* inside = view.add_children();
    *inside = *plate;
    inside->set_name(plate->name() + "_inside");
    for (Pb::BaseParameter& record : *inside->mutable_base_parameter()->mutable_parameters())
      SetVec2(record.mutable_position(), kKeySlotFrame, kKeySlotFrame);
    for (Pb::FillRectParameter& p : *inside->mutable_primitive_item()
                                         ->mutable_fill_rect_item()
                                         ->mutable_fill_rect_parameter()
                                         ->mutable_parameters())
      SetSize(p.mutable_size(), width - 2.0f * kKeySlotFrame, height - 2.0f * kKeySlotFrame);
    SetItemRgb(plate, kKeySlotFrameColor);
  }
  return button;
}

// A text of the options menu in a box `width` wide, left-aligned (names
// and descriptions) or centred; a label too wide for its box keeps its
// size so that the marquee can slide it.
Pb::BaseItem* AddConfigText(Pb::BaseItem* parent, const char* name, float x, float y, float width,
                            bool centred = false) {
  Pb::BaseItem* text = AddItem(parent, Pb::Text, name, x, y);
  MakeText(text, "", Pb::FACE_MAIN_SMALL);
  for (Pb::TextParameter& p : *text->mutable_texture_holder_item()
                                   ->mutable_text_item()
                                   ->mutable_text_parameter()
                                   ->mutable_parameters()) {
    SetSize(p.mutable_box_size(), width, 48.0f);
    p.set_align_x(centred ? Pb::ALIGN_HMIDDLE : Pb::ALIGN_LEFT);
    p.set_fit_x(centred ? Pb::FIT_SHRINK : Pb::FIT_NONE);
  }
  return text;
}

// Words of the layout's own in a box `width` wide: the sign of a button
// that shows no words (the page arrows, the return and close buttons),
// centred, or a fixed label.
void AddConfigWords(Pb::BaseItem* parent, const char* name, float x, float y, float width,
                    const char* words, bool centred = true) {
  Pb::BaseItem* text = AddConfigText(parent, name, x, y, width, centred);
  for (Pb::TextParameter& p : *text->mutable_texture_holder_item()
                                   ->mutable_text_item()
                                   ->mutable_text_parameter()
                                   ->mutable_parameters())
    p.set_text(words);
}

// A loop of `rows` rows, kConfigRowStep apart.
Pb::BaseItem* AddConfigLoop(Pb::BaseItem* parent, const char* name, float x, float y, int rows,
                            float stepX = 0.0f, float stepY = kConfigRowStep) {
  Pb::BaseItem* loop = AddLoop(parent, name, x, y, stepY);
  // One record per animation, as AddLoop made them.
  for (Pb::LoopParameter& p : *loop->mutable_folder_item()
                                   ->mutable_loop_item()
                                   ->mutable_loop_parameter()
                                   ->mutable_parameters()) {
    p.set_count(rows);
    SetVec2(p.mutable_interval(), stepX, stepY);
  }
  return loop;
}

// The row of a list: its plate button under its name (hovering it moves
// the cursor there, a click decides the cursor row) and the name.
void AddConfigRow(Pb::BaseItem* loop, const std::string& prefix) {
  AddConfigPlateButton(loop, (prefix + "RowButton").c_str(), 0.0f, 0.0f, kConfigChoiceX - 20.0f,
                       kConfigRowHeight);
  AddConfigText(loop, (prefix + "ItemName").c_str(), 20.0f, 4.0f, kConfigNameWidth);
}

// The choice buttons of a row: a loop of up to four buttons with a label
// each, and the mark of the stored choice.
void AddConfigChoices(Pb::BaseItem* loop, const std::string& prefix) {
  Pb::BaseItem* choices = AddConfigLoop(loop, (prefix + "ChoiceLoop").c_str(), kConfigChoiceX, 4.0f,
                                        4, kConfigChoiceStep, 0.0f);
  AddConfigPlateButton(choices, (prefix + "ChoiceButton").c_str(), 0.0f, 0.0f, kConfigChoiceWidth,
                       kConfigRowHeight - 8.0f);
  Pb::BaseItem* mark = AddItem(choices, Pb::Folder, (prefix + "ChoiceMark").c_str());
  SetItemRgb(
      AddRect(mark, (prefix + "ChoiceMarkRect").c_str(), 0.0f, 40.0f, kConfigChoiceWidth, 4.0f),
      0xFFE040u);
  AddConfigText(choices, (prefix + "ChoiceText").c_str(), 0.0f, 0.0f, kConfigChoiceWidth, true);
}

// A value with arrows on both sides (`prefix` "SearchUnit", "Shortcut",
// "Resolution", "Sound"): "<prefix>LeftButton", "<prefix>Text",
// "<prefix>RightButton", and "IsVisible<prefix>ChoiceMark" while the value
// shown is not the stored one.
void AddConfigArrows(Pb::BaseItem* parent, const std::string& prefix, const char* left,
                     const char* right) {
  AddConfigPlateButton(parent, left, kConfigChoiceX, 4.0f, 48.0f, 48.0f);
  AddConfigWords(parent, (prefix + "LeftSign").c_str(), kConfigChoiceX, 4.0f, 48.0f, "<");
  AddConfigText(parent, (prefix + "Text").c_str(), kConfigChoiceX + 56.0f, 4.0f, 400.0f, true);
  AddConfigPlateButton(parent, right, kConfigChoiceX + 464.0f, 4.0f, 48.0f, 48.0f);
  AddConfigWords(parent, (prefix + "RightSign").c_str(), kConfigChoiceX + 464.0f, 4.0f, 48.0f, ">");
  Pb::BaseItem* mark =
      AddItem(parent, Pb::Folder, ("IsVisible" + prefix + "ChoiceMark").c_str(), 0.0f, 0.0f);
  SetItemRgb(AddRect(mark, (prefix + "ChoiceMarkRect").c_str(), kConfigChoiceX + 520.0f, 16.0f,
                     24.0f, 24.0f),
             0xFFE040u);
}

Pb::LayoutManager BuildConfigLayout() {
  // One still animation: the lists' loops keep every node in place.
  const AnimationScope still(1, kSampleDuration);
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  // A panel over the menu background animation (full screen on the map,
  // which has no such animation).
  SetItemRgb(AddRect(root, "ConfigBG", 120.0f, 100.0f, 1680.0f, 900.0f), kConfigBackground);
  SetItemRgb(AddRect(AddItem(root, Pb::Folder, "IsMap"), "MapBG", 0.0f, 0.0f, 1920.0f, 1080.0f),
             kConfigBackground);
  Pb::BaseItem* main = AddItem(root, Pb::Folder, "ConfigMain", kConfigListX, kConfigListY);
  // The page tabs between the page arrows.
  Pb::BaseItem* tabs = AddConfigLoop(main, "CategoryLoop", 60.0f, 0.0f, 5, 300.0f, 0.0f);
  AddConfigPlateButton(tabs, "CategoryButton", 0.0f, 0.0f, 280.0f, 56.0f);
  AddConfigText(tabs, "CategoryText", 0.0f, 4.0f, 280.0f, true);
  AddConfigPlateButton(main, "list_cursor_L", 0.0f, 4.0f, 48.0f, 48.0f);
  AddConfigWords(main, "list_cursor_L_sign", 0.0f, 4.0f, 48.0f, "<");
  AddConfigPlateButton(main, "list_cursor_R", 1560.0f, 4.0f, 48.0f, 48.0f);
  AddConfigWords(main, "list_cursor_R_sign", 1560.0f, 4.0f, 48.0f, ">");
  Pb::BaseItem* pages = AddSwitch(main, "ListSwitch", 5);
  // Basic: 8 of its 24 rows at a time.
  Pb::BaseItem* basic =
      AddConfigLoop(pages->mutable_children(0), "BasicLoop", 0.0f, kConfigFirstRowY, 8);
  AddConfigRow(basic, "Basic");
  AddConfigChoices(basic, "Basic");
  // Controller: the two choice rows, the two search-unit rows and the four
  // shortcut rows.
  Pb::BaseItem* controller =
      AddConfigLoop(pages->mutable_children(1), "ControllerLoop", 0.0f, kConfigFirstRowY, 2);
  AddConfigRow(controller, "Controller");
  AddConfigChoices(controller, "Controller");
  Pb::BaseItem* search = AddConfigLoop(pages->mutable_children(1), "SearchUnitLoop", 0.0f,
                                       kConfigFirstRowY + 2 * kConfigRowStep, 2);
  AddConfigRow(search, "SearchUnit");
  AddConfigArrows(search, "SearchUnit", "SearchUnitLeftButton", "SearchUnitRightButton");
  Pb::BaseItem* shortcuts = AddConfigLoop(pages->mutable_children(1), "ShortcutLoop", 0.0f,
                                          kConfigFirstRowY + 4 * kConfigRowStep, 4);
  AddConfigRow(shortcuts, "Shortcut");
  AddConfigArrows(shortcuts, "Shortcut", "ShortcutLeftButton", "ShortcutRightButton");
  // The menu names neither search-unit row and gives the four shortcut
  // rows one name: the layout's own words tell them apart (in a folder, so
  // that they sit as deep as the rows' labels, over the rows' plates).
  Pb::BaseItem* names = AddItem(pages->mutable_children(1), Pb::Folder, "ControllerRowNames");
  const char* const searchNames[2] = {"First search button", "Second search button"};
  for (int row = 0; row < 2; ++row)
    AddConfigWords(names, ("SearchUnitName" + std::to_string(row)).c_str(), 20.0f,
                   kConfigFirstRowY + static_cast<float>(2 + row) * kConfigRowStep + 4.0f,
                   kConfigNameWidth, searchNames[row], false);
  for (int row = 0; row < 4; ++row)
    AddConfigWords(names, ("ShortcutNumber" + std::to_string(row)).c_str(),
                   kConfigNameWidth - 60.0f,
                   kConfigFirstRowY + static_cast<float>(4 + row) * kConfigRowStep + 4.0f, 48.0f,
                   std::to_string(row + 1).c_str());
  // Sound: the three volumes with their gauges and the two music switches.
  Pb::BaseItem* sound =
      AddConfigLoop(pages->mutable_children(2), "SoundLoop", 0.0f, kConfigFirstRowY, 3);
  AddConfigRow(sound, "Sound");
  AddConfigPlateButton(sound, "SoundMinusButton", kConfigChoiceX, 4.0f, 48.0f, 48.0f);
  AddConfigWords(sound, "SoundMinusSign", kConfigChoiceX, 4.0f, 48.0f, "-");
  AddConfigPlateButton(sound, "SoundPlusButton", kConfigChoiceX + 464.0f, 4.0f, 48.0f, 48.0f);
  AddConfigWords(sound, "SoundPlusSign", kConfigChoiceX + 464.0f, 4.0f, 48.0f, "+");
  AddConfigText(sound, "SoundText", kConfigChoiceX + 520.0f, 4.0f, 80.0f, true);
  Pb::BaseItem* volume = AddItem(pages->mutable_children(2), Pb::Folder, "Volume",
                                 kConfigChoiceX + 56.0f, kConfigFirstRowY + 8.0f);
  Pb::BaseItem* gauges = AddConfigLoop(volume, "GaugeLoop", 0.0f, 0.0f, 3);
  Pb::BaseItem* segments =
      AddConfigLoop(gauges, "VolumeLoop", 0.0f, 0.0f, 10, kConfigSegmentStep, 0.0f);
  AddConfigPlateButton(segments, "VolumeButton", 0.0f, 0.0f, kConfigSegmentStep - 4.0f, 40.0f);
  Pb::BaseItem* enabled = AddItem(segments, Pb::Folder, "IsEnable");
  SetItemRgb(AddRect(enabled, "VolumeSegment", 4.0f, 6.0f, kConfigSegmentStep - 12.0f, 28.0f),
             kConfigVolumeColour);
  Pb::BaseItem* music = AddConfigLoop(pages->mutable_children(2), "EditBgmLoop", 0.0f,
                                      kConfigFirstRowY + 3 * kConfigRowStep, 2);
  AddConfigRow(music, "EditBgm");
  AddConfigChoices(music, "EditBgm");
  // Display: the brightness row (its slider is "configSlider") and the
  // unit picture as a preview.
  Pb::BaseItem* display =
      AddConfigLoop(pages->mutable_children(3), "DisplayLoop", 0.0f, kConfigFirstRowY, 1);
  AddConfigRow(display, "Display");
  MakeSprite(AddItem(pages->mutable_children(3), Pb::Sprite, "UnitTex", 1100.0f, kConfigFirstRowY),
             kPanelTexture, 0.0f, 0.0f, 200.0f, 200.0f);
  // PC: rows 1..8 (row 0 is a header); the resolution row has arrows.
  Pb::BaseItem* pc =
      AddConfigLoop(pages->mutable_children(4), "PCSettingLoop", 0.0f, kConfigFirstRowY, 8);
  AddConfigRow(pc, "PC");
  AddConfigChoices(pc, "PC");
  Pb::BaseItem* resolution = AddItem(pc, Pb::Folder, "IsResolution");
  AddConfigArrows(resolution, "Resolution", "ResolutionLeftButton", "ResolutionRightButton");
  // The lists' scroll bar.
  AddExternal(main, kScrollBarLayoutName, kConfigRowWidth + 24.0f, kConfigFirstRowY);
  // The camera zoom: value, gauge, preview and the button that confirms.
  Pb::BaseItem* camera = AddItem(root, Pb::Folder, "ConfigCamera", kConfigListX, 240.0f);
  AddConfigText(camera, "CameraValue", 0.0f, 0.0f, 200.0f);
  SetItemRgb(AddRect(camera, "CameraGauge", 0.0f, 80.0f, 584.0f, 24.0f), 0x40A0FFu);
  MakeSprite(AddItem(camera, Pb::Sprite, "CameraSettingSprite", 900.0f, 0.0f), kPanelTexture, 0.0f,
             0.0f, 32.0f, 32.0f);
  AddConfigPlateButton(camera, "CameraOKButton", 0.0f, 520.0f, 280.0f, 56.0f);
  AddConfigText(camera, "CameraOKText", 0.0f, 524.0f, 280.0f, true);
  Pb::BaseItem* detail = AddItem(root, Pb::Folder, "Detail", kConfigListX, 760.0f);
  AddConfigText(detail, "DetailItemName", 0.0f, 0.0f, 1100.0f);
  AddConfigText(detail, "DetailText", 0.0f, 60.0f, 1100.0f);
  Pb::BaseItem* reset = AddItem(root, Pb::Folder, "IsVisibleResetButton", 1400.0f, 900.0f);
  AddConfigPlateButton(reset, "ResetButton", 0.0f, 0.0f, 320.0f, 56.0f);
  AddConfigText(reset, "ResetText", 0.0f, 4.0f, 320.0f, true);
  Pb::BaseItem* information = AddItem(root, Pb::Folder, "IsVisibleInformation", 0.0f, 1020.0f);
  SetItemRgb(AddRect(information, "InformationBar", 0.0f, 0.0f, 1920.0f, 60.0f), 0x000000u);
  AddConfigText(information, "InformationText", 40.0f, 6.0f, 1840.0f);
  AddConfigPlateButton(root, "return_button", 1600.0f, 40.0f, 120.0f, 56.0f);
  AddConfigWords(root, "return_sign", 1600.0f, 44.0f, 120.0f, "\u00AB");
  AddConfigPlateButton(root, "Xmark_button", 1760.0f, 40.0f, 120.0f, 56.0f);
  AddConfigWords(root, "Xmark_sign", 1760.0f, 44.0f, 120.0f, "\u00D7");
  return manager;
}

Pb::LayoutManager BuildConfigSliderLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  Pb::BaseItem* mark = AddItem(root, Pb::Folder, "IsVisibleChoiseMark");
  SetItemRgb(AddRect(mark, "ChoiceMark", 0.0f, 0.0f, 40.0f, 40.0f), 0xFFC060u);
  AddConfigPlateButton(root, "MinusButton", 44.0f, 0.0f, 40.0f, 40.0f);
  AddConfigWords(root, "MinusSign", 44.0f, -4.0f, 40.0f, "-");
  SetItemRgb(AddRect(root, "GaugeFrame", 90.0f, 8.0f, 764.0f, 24.0f), 0x303030u);
  SetItemRgb(AddRect(root, "GaugeRect", 90.0f, 8.0f, 764.0f, 24.0f), 0x40A0FFu);
  AddConfigPlateButton(root, "PlusButton", 860.0f, 0.0f, 40.0f, 40.0f);
  AddConfigWords(root, "PlusSign", 860.0f, -4.0f, 40.0f, "+");
  Pb::BaseItem* cursor = AddItem(root, Pb::Folder, "CursorExternal", 90.0f, 0.0f);
  AddConfigPlateButton(cursor, "cursol_gauge", -12.0f, -4.0f, 24.0f, 48.0f);
  AddConfigText(root, "ValueText", 920.0f, -4.0f, 120.0f);
  return manager;
}

Pb::LayoutManager BuildConfigKeyboardLayout() {
  const AnimationScope still(1, kSampleDuration);
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  SetItemRgb(AddRect(root, "KeyboardBG", 120.0f, 100.0f, 1680.0f, 960.0f), 0x182038u);
  Pb::BaseItem* rows = AddConfigLoop(root, "SettingLoop", 160.0f, 140.0f, 10);
  // Every row: its plate (hovering it moves the cursor there) and a switch
  // of its kind: 0 and 1 the two headings, 2 a setting.
  AddConfigPlateButton(rows, "SettingRowButton", 0.0f, 0.0f, 1580.0f, kConfigRowHeight);
  Pb::BaseItem* kinds = AddSwitch(rows, "SettingSwitch", 3);
  AddConfigText(kinds->mutable_children(0), "SettingHeaderText", 20.0f, 4.0f, 700.0f);
  AddConfigText(kinds->mutable_children(1), "ShortcutHeaderText", 20.0f, 4.0f, 700.0f);
  Pb::BaseItem* setting = kinds->mutable_children(2);
  Pb::BaseItem* cursor = AddItem(setting, Pb::Folder, "CursorMark");
  AddExternal(cursor, "cursor_anime", -28.0f, 14.0f);
  // The label, in a box narrower than the longest labels (the marquee
  // slides those on the cursor row).
  AddConfigText(setting, "ConfigContentsText", 80.0f, 4.0f, kKeyLabelWidth);
  Pb::BaseItem* icons = AddSwitch(setting, "SettingIconSwitch", 3);
  Pb::BaseItem* pad =
      AddItem(icons->mutable_children(0), Pb::Controller, "ButtonIcon", 16.0f, 9.0f);
  pad->mutable_controller_item()->set_button_id(Pb::CONTROLLER_BUTTON_1);
  Pb::BaseItem* stick =
      AddItem(icons->mutable_children(1), Pb::Controller, "StickIcon", 16.0f, 9.0f);
  stick->mutable_controller_item()->set_button_id(Pb::CONTROLLER_BUTTON_1);
  AddConfigText(icons->mutable_children(2), "KeyboardShortcutText", 80.0f, 4.0f, kKeyLabelWidth);
  // The key cells: key, clear, key, clear.
  Pb::BaseItem* cells = AddConfigLoop(setting, "ButtonLoop", 720.0f, 0.0f, 4, kKeyCellStep, 0.0f);
  AddKeySlotButton(cells, "SettingButton", 0.0f, 4.0f, kKeyCellStep - 16.0f, 48.0f);
  Pb::BaseItem* key = AddItem(cells, Pb::Sprite, "SettingKeyIcon", 8.0f, 9.0f);
  MakeSprite(key, LayoutAnime::kKeyGlyphSheet, 0.0f, 0.0f, LayoutAnime::kGlyphWidth,
             LayoutAnime::kGlyphHeight);
  for (Pb::SpriteParameter& p :
       *key->mutable_texture_holder_item()->mutable_sprite_parameter()->mutable_parameters())
    SetSize(p.mutable_size(), LayoutAnime::kGlyphWidth, LayoutAnime::kGlyphHeight);
  Pb::BaseItem* clear = AddItem(cells, Pb::Folder, "IsSettingButton");
  SetItemRgb(AddRect(clear, "ClearMark", 16.0f, 20.0f, kKeyCellStep - 48.0f, 8.0f), 0xE04040u);
  AddExternal(root, kScrollBarLayoutName, 1760.0f, 140.0f);
  Pb::BaseItem* detail = AddItem(root, Pb::Folder, "Detail", 160.0f, 800.0f);
  AddConfigText(detail, "DetailItemName", 0.0f, 0.0f, 1100.0f);
  AddConfigText(detail, "DetailText", 0.0f, 60.0f, 1100.0f);
  AddConfigPlateButton(root, "SaveButton", 1100.0f, 980.0f, 280.0f, 56.0f);
  AddConfigText(root, "SaveText", 1100.0f, 984.0f, 280.0f, true);
  AddConfigPlateButton(root, "CancelButton", 1400.0f, 980.0f, 280.0f, 56.0f);
  AddConfigText(root, "CancelText", 1400.0f, 984.0f, 280.0f, true);
  return manager;
}

// A package of one layout and its dictionary, both named after the package.
std::string BuildSinglePackage(const std::string& name, const Pb::LayoutManager& layout) {
  LayoutPackage package;
  package.Add(name + ".lab", layout.SerializeAsString());
  package.Add(name + kTextureDictionaryExtension, BuildTextureDictionary(), false);
  return package.Finish();
}

void Put32(std::string* out, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*out)[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// ---- Top menu ------------------------------------------------------------------

// A push button with plates for its states and a button id.
Pb::BaseItem* AddIdButton(Pb::BaseItem* parent, const char* name, int id, float x, float y,
                          float width, float height) {
  Pb::BaseItem* button = AddPlateButton(parent, name, x, y, width, height);
  button->mutable_folder_item()->mutable_button_base_item()->set_button_value(id);
  return button;
}

Pb::BaseItem* AddLabel(Pb::BaseItem* parent, const char* name, const char* text, float x, float y,
                       Pb::FontSlot font = Pb::FACE_MAIN_SMALL) {
  Pb::BaseItem* label = AddItem(parent, Pb::Text, name, x, y);
  MakeText(label, text, font);
  return label;
}

Pb::BaseItem* AddPicture(Pb::BaseItem* parent, const char* name, float x, float y, float width,
                         float height) {
  Pb::BaseItem* sprite = AddItem(parent, Pb::Sprite, name, x, y);
  MakeSprite(sprite, kPanelTexture, 0.0f, 0.0f, 32.0f, 32.0f);
  SetSpriteSize(sprite, width, height);
  return sprite;
}

Pb::LayoutManager NewTopMenuLayout(Pb::BaseItem** root) {
  Pb::LayoutManager manager;
  *root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  (*root)->mutable_folder_item()->mutable_root_item();
  return manager;
}

Pb::LayoutManager BuildTopBgLayout() {
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  SetItemRgb(AddRect(root, "TitleBar", 0.0f, 0.0f, 1920.0f, 96.0f), 0x102040u);
  AddLabel(root, "MenuTitle", "", 80.0f, 24.0f, Pb::FACE_MAIN_MEDIUM);
  return manager;
}

// The top menu's frame behind its command rows. The stage screens play
// its animations on their way: 3 (to the series select) and 8 (straight
// to the stage select) take it away, and played backwards bring it back
// for the top menu; 4 to 7 run between stage screens, none of which shows
// it.
constexpr int kMenuBaseAnimations = 9;
Pb::LayoutManager BuildMenuBaseLayout() {
  const AnimationScope scope(kMenuBaseAnimations, kSampleDuration);
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  Pb::BaseItem* frame = AddRect(root, "Frame", 80.0f, 160.0f, 560.0f, 760.0f);
  SetItemRgb(frame, 0x182848u);
  for (int animation = 3; animation < kMenuBaseAnimations; ++animation) {
    Pb::PbTimelineParamBool* visible =
        frame->mutable_base_parameter()->mutable_parameters(animation)->mutable_visible();
    const bool leaves = animation == 3 || animation == 8;
    visible->set_constant(false);
    if (!leaves) continue;
    visible->set_animated(true);
    Pb::PbParameterBool* first = visible->mutable_timeline()->add_keys();
    first->set_time(0.0f);
    first->set_value(true);
    Pb::PbParameterBool* then = visible->mutable_timeline()->add_keys();
    then->set_time(1.0f);
    then->set_value(false);
  }
  return manager;
}

Pb::LayoutManager BuildTopMenuCommandLayout() {
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  Pb::BaseItem* rows = AddLoop(root, "Loop", kTopMenuFirstRowX, kTopMenuFirstRowY, kTopMenuRowStep);
  Pb::BaseItem* folder = AddItem(rows, Pb::Folder, "BtnFolder");
  Pb::BaseItem* button =
      AddPlateButton(folder, "MenuButton", 0.0f, 0.0f, kTopMenuRowWidth, kTopMenuRowHeight);
  // The cursor shows beside the focused row only: it sits in the focused
  // look of the row's button.
  AddExternal(button->mutable_children(2), "cursor_anime", kTopMenuCursorOffsetX,
              (kTopMenuRowHeight - kCursorAnimeHeight) / 2.0f);
  AddLabel(folder, "command_name", "", 0.0f, 0.0f, Pb::FACE_MAIN_MEDIUM);
  return manager;
}

// The series select and the stage select share "SituationTour", each
// with buttons of its own: the series select's arrows to the series
// before and after (animations 0 and 1, and the start of animation 2,
// which leaves for the stage select and plays backwards on the way back)
// and the stage select's buttons to the series before and after (from
// the second frame of animation 2 on, and in animation 3, which plays
// when the stage start opens over the stage select). A button shows only
// on the screen that listens to it. Visibility is keyed in animations 2
// and 3, so that a screen showing its items in every animation (the
// series select's pulsing arrows) cannot bring them back there.
constexpr int kSituationTourAnimations = 4;
void ShowOnSeriesSide(Pb::BaseItem* item, bool seriesSide) {
  for (int animation = 0; animation < kSituationTourAnimations; ++animation) {
    Pb::PbTimelineParamBool* visible =
        item->mutable_base_parameter()->mutable_parameters(animation)->mutable_visible();
    visible->set_constant(animation < 2 ? seriesSide : !seriesSide);
    if (animation < 2) continue;
    visible->set_animated(true);
    Pb::PbParameterBool* first = visible->mutable_timeline()->add_keys();
    first->set_time(0.0f);
    first->set_value(animation == 2 ? seriesSide : !seriesSide);
    if (animation == 3) continue;
    Pb::PbParameterBool* then = visible->mutable_timeline()->add_keys();
    then->set_time(1.0f);
    then->set_value(!seriesSide);
  }
}

Pb::LayoutManager BuildSituationTourLayout() {
  const AnimationScope scope(kSituationTourAnimations, kSampleDuration);
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  AddPicture(root, "PrevSeries", 40.0f, 480.0f, 160.0f, 80.0f);
  AddPicture(root, "NextSeries", 1720.0f, 480.0f, 160.0f, 80.0f);
  AddLabel(root, "SeriesName", "", 760.0f, 120.0f, Pb::FACE_MAIN_MEDIUM);
  Pb::BaseItem* profile = AddItem(root, Pb::Folder, "ProfileFolder", 1400.0f, 960.0f);
  AddIdButton(profile, "ProfileBtn", 11, 0.0f, 0.0f, 200.0f, 56.0f);
  AddButtonSign(profile, "ProfileSign", "Profile", 0.0f, 0.0f, 200.0f, 56.0f);
  // One mark per series (the shown one focused) that picks a series by
  // pointer: the series select's own.
  Pb::BaseItem* marks = AddItem(root, Pb::Folder, "SeriesLoopFolder", 760.0f, 1000.0f);
  Pb::BaseItem* series = AddLoop(marks, "SeriesLoop", 0.0f, 0.0f, 0.0f);
  for (Pb::LoopParameter& p : *series->mutable_folder_item()
                                   ->mutable_loop_item()
                                   ->mutable_loop_parameter()
                                   ->mutable_parameters())
    SetVec2(p.mutable_interval(), 48.0f, 0.0f);
  // One mark per series, the shown one focused.
  AddPlateButton(series, "SeriesBtn", 0.0f, 0.0f, 40.0f, 24.0f);
  AddButtonSign(series, "SeriesSign", "\u25CF", 0.0f, 0.0f, 40.0f, 24.0f);
  AddIdButton(root, "StageFrowBtn", 12, 1640.0f, 960.0f, 200.0f, 56.0f);
  AddButtonSign(root, "StageFrowSign", "Stage flow", 1640.0f, 960.0f, 200.0f, 56.0f);
  // The series before and after.
  Pb::BaseItem* seriesSide[] = {AddIdButton(root, "BtnArrowL2", 13, 220.0f, 500.0f, 56.0f, 56.0f),
                                AddButtonSign(root, "ArrowL2Sign", "\u25C0", 220.0f, 500.0f, 56.0f,
                                              56.0f, Pb::FACE_MAIN_MEDIUM),
                                AddIdButton(root, "BtnArrowR2", 14, 1640.0f, 500.0f, 56.0f, 56.0f),
                                AddButtonSign(root, "ArrowR2Sign", "\u25B6", 1640.0f, 500.0f, 56.0f,
                                              56.0f, Pb::FACE_MAIN_MEDIUM),
                                // The pulsing paging arrows over the two arrow buttons.
                                AddExternal(root, "ArrowLExt", 232.0f, 514.0f),
                                AddExternal(root, "ArrowRExt", 1652.0f, 514.0f)};
  seriesSide[4]->mutable_file_item()->set_file_name("list_cursor_L");
  seriesSide[5]->mutable_file_item()->set_file_name("list_cursor_R");
  // The stage select's buttons for the series before and after.
  Pb::BaseItem* stageSide[] = {
      AddIdButton(root, "BtnPrevSeries", 21, 40.0f, 400.0f, 160.0f, 56.0f),
      AddButtonSign(root, "PrevSeriesSign", "Prev series", 40.0f, 400.0f, 160.0f, 56.0f),
      AddIdButton(root, "BtnNextSeries", 22, 1720.0f, 400.0f, 160.0f, 56.0f),
      AddButtonSign(root, "NextSeriesSign", "Next series", 1720.0f, 400.0f, 160.0f, 56.0f)};
  for (Pb::BaseItem* item : seriesSide) ShowOnSeriesSide(item, true);
  ShowOnSeriesSide(marks, true);
  for (Pb::BaseItem* item : stageSide) ShowOnSeriesSide(item, false);
  AddIdButton(root, "return", 0, 40.0f, 960.0f, 160.0f, 56.0f);
  AddButtonSign(root, "ReturnSign", "Back", 40.0f, 960.0f, 160.0f, 56.0f);
  return manager;
}

// The series select pages through the series with two pictures of each
// kind: on Right the screen's older picture (the left one, or the banner's
// second strip) goes and the newer one (the right one, the third strip)
// comes; on Left the other way round; at rest the left picture (the second
// strip) shows the series. The screen sets each picture's texture together
// with the registry's alpha for it, so the pictures cannot be told apart by
// their opacity: the sample lays each kind out in a row, a screen width
// apart, and slides the row. Animations: 0 and 1 at rest (1 when the
// screen opens), 2 paging right, 3 paging left, 4 leaving for the stage
// select (all hidden), 5 back from it and 6 a page held down (at rest).
constexpr int kSeriesSelectAnimations = 7;
constexpr int kSeriesSelectFrames = 30;
constexpr float kSeriesSlideFrames = 20.0f;
constexpr float kSeriesRowStep = 1920.0f;

// The item in each animation of the series select: at its place at rest
// (animations 0, 1, 5, 6), sliding by `slide` (the row's step, or 0 for an
// item that stays) from its place to the left while paging right and back
// while paging left, hidden in animation 4.
void SetSeriesSelectMoves(Pb::BaseItem* item, float slide) {
  for (int animation = 0; animation < kSeriesSelectAnimations; ++animation) {
    Pb::BaseParameter* record = item->mutable_base_parameter()->mutable_parameters(animation);
    if (animation == 4) record->mutable_visible()->set_constant(false);
    if ((animation != 2 && animation != 3) || slide == 0.0f) continue;
    const float from = animation == 2 ? 0.0f : -slide;
    const float to = animation == 2 ? -slide : 0.0f;
    Pb::PbTimelineParamVec2F* position = record->mutable_position();
    position->set_animated(true);
    position->mutable_timeline()->clear_keys();
    AddLinearKey(position->mutable_timeline(), 0.0f, from, 0.0f, (to - from) / kSeriesSlideFrames,
                 0.0f);
    AddLinearKey(position->mutable_timeline(), kSeriesSlideFrames, to, 0.0f, 0.0f, 0.0f);
  }
}

// The older (left) and the newer (right) picture of a pair: the newer one
// waits a row step to the right of the older one's place.
void AddPicturePair(Pb::BaseItem* root, const char* older, const char* newer, float x, float y,
                    float width, float height) {
  SetSeriesSelectMoves(AddPicture(root, older, x, y, width, height), kSeriesRowStep);
  SetSeriesSelectMoves(AddPicture(root, newer, x + kSeriesRowStep, y, width, height),
                       kSeriesRowStep);
}

// The banner across the screen: four strips in a row of which the second
// shows the series at rest and the third the next one while paging right
// (the row slides one strip to the left); paging left the row slides back
// from there, so that the second strip (then the newer series) comes in.
// Below it the effect band, whose second strip always shows the series
// shown and stays.
Pb::LayoutManager BuildSeriesSelectBgLayout() {
  AnimationScope scope(kSeriesSelectAnimations, kSeriesSelectFrames);
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  for (int i = 0; i < 4; ++i) {
    const std::string strip = "BG0" + std::to_string(i + 1);
    const float x = kSeriesRowStep * static_cast<float>(i - 1);
    SetSeriesSelectMoves(AddPicture(root, strip.c_str(), x, 160.0f, 1920.0f, 120.0f),
                         kSeriesRowStep);
    SetSeriesSelectMoves(AddPicture(root, ("E" + strip).c_str(), x, 800.0f, 1920.0f, 40.0f), 0.0f);
  }
  // The button that opens the shown series' stage select, gone with the
  // banner while that shows.
  SetSeriesSelectMoves(AddIdButton(root, "BtnSeries", 20, 660.0f, 840.0f, 600.0f, 80.0f), 0.0f);
  SetSeriesSelectMoves(AddButtonSign(root, "SeriesSign", "Choose this series", 660.0f, 840.0f,
                                     600.0f, 80.0f, Pb::FACE_MAIN_MEDIUM),
                       0.0f);
  return manager;
}

// The series logo (left and right picture of a pair), the effect logo
// behind it, the unit pictures (the paged pair in the middle, the three
// of the series shown beside it) and the "CLEAR" mark.
Pb::LayoutManager BuildSeriesSelectLogoLayout() {
  AnimationScope scope(kSeriesSelectAnimations, kSeriesSelectFrames);
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  SetSeriesSelectMoves(AddPicture(root, "EffectLogo", 810.0f, 300.0f, 300.0f, 150.0f), 0.0f);
  AddPicturePair(root, "SeiresLogoL", "SeiresLogoR", 810.0f, 300.0f, 300.0f, 150.0f);
  AddPicturePair(root, "UnitImageL", "UnitImageR", 880.0f, 500.0f, 160.0f, 240.0f);
  const char* units[] = {"EUnitImage_a", "EUnitImage_b", "EUnitImage_c"};
  const float places[] = {460.0f, 1300.0f, 1500.0f};
  for (int i = 0; i < 3; ++i)
    SetSeriesSelectMoves(AddPicture(root, units[i], places[i], 500.0f, 160.0f, 240.0f), 0.0f);
  Pb::BaseItem* clear = AddItem(root, Pb::Folder, "CLEAR", 1300.0f, 300.0f);
  AddLabel(clear, "ClearText", "CLEAR", 0.0f, 0.0f, Pb::FACE_MAIN_MEDIUM);
  return manager;
}

Pb::LayoutManager BuildStageSelectLayout() {
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  AddPicture(root, "StageImage", 660.0f, 260.0f, 600.0f, 340.0f);
  AddLabel(root, "Stage_No", "", 560.0f, 640.0f, Pb::FACE_MAIN_MEDIUM);
  AddLabel(root, "StageTitle", "", 760.0f, 640.0f, Pb::FACE_MAIN_MEDIUM);
  AddIdButton(root, "BtnStage", 1, 660.0f, 720.0f, 600.0f, 64.0f);
  AddButtonSign(root, "StageSign", "Choose this stage", 660.0f, 720.0f, 600.0f, 64.0f,
                Pb::FACE_MAIN_MEDIUM);
  // The stages before and after (the screen shows each arrow while there
  // is a stage that way).
  Pb::BaseItem* up = AddItem(root, Pb::Folder, "UpArrow", 930.0f, 200.0f);
  AddIdButton(up, "BtnArrowUp", 2, 0.0f, 0.0f, 60.0f, 40.0f);
  AddButtonSign(up, "ArrowUpSign", "\u25B2", 0.0f, 0.0f, 60.0f, 40.0f);
  Pb::BaseItem* down = AddItem(root, Pb::Folder, "DownArrow", 930.0f, 800.0f);
  AddIdButton(down, "BtnArrowDown", 3, 0.0f, 0.0f, 60.0f, 40.0f);
  AddButtonSign(down, "ArrowDownSign", "\u25BC", 0.0f, 0.0f, 60.0f, 40.0f);
  Pb::BaseItem* clear = AddItem(root, Pb::Folder, "CLEAR", 1280.0f, 640.0f);
  AddLabel(clear, "ClearText", "CLEAR", 0.0f, 0.0f, Pb::FACE_MAIN_MEDIUM);
  return manager;
}

// Above every item of "StageStart" (all at priority 0).
constexpr int32_t kStageAbiHolderPriority = 10;

Pb::LayoutManager BuildStageStartLayout() {
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  SetItemRgb(AddRect(root, "Panel", 240.0f, 140.0f, 1440.0f, 800.0f), 0x101828u);
  AddPicture(root, "StageImage", 280.0f, 180.0f, 480.0f, 270.0f);
  AddLabel(root, "Stage_No", "", 800.0f, 180.0f, Pb::FACE_MAIN_MEDIUM);
  AddLabel(root, "stage_title", "", 1000.0f, 180.0f, Pb::FACE_MAIN_MEDIUM);
  AddLabel(root, "Bonus", "", 1000.0f, 260.0f, Pb::FACE_MAIN_MEDIUM);
  // The levels rise upwards (Up raises the level, Down lowers it): level 0
  // in the bottom row, up to four levels above it.
  Pb::BaseItem* levels = AddLoop(root, "difficulty", 800.0f, 340.0f + 3.0f * kStageStartLevelStep,
                                 -kStageStartLevelStep);
  AddPlateButton(levels, "BtnDifficulty", 0.0f, 0.0f, 360.0f, 56.0f);
  SetTextBox(AddLabel(levels, "DifficultyTxt", "", 0.0f, 0.0f), 360.0f, 56.0f);
  AddExternal(levels, "DiffCursor", kTopMenuCursorOffsetX, (56.0f - kCursorAnimeHeight) / 2.0f)
      ->mutable_file_item()
      ->set_file_name("cursor_anime");
  AddItem(levels, Pb::Folder, "DiffAnime");
  Pb::BaseItem* aptitudes = AddLoop(root, "AptitudeLoop", 1240.0f, 340.0f, 48.0f);
  for (Pb::LoopParameter& p : *aptitudes->mutable_folder_item()
                                   ->mutable_loop_item()
                                   ->mutable_loop_parameter()
                                   ->mutable_parameters())
    p.set_count(5);
  // A terrain the stage uses reads bright, one it does not greyed.
  Pb::BaseItem* aptitude = AddSwitch(aptitudes, "AptiSwitch", 2);
  AddLabel(aptitude->mutable_children(0), "AptiON", "", 0.0f, 0.0f);
  SetItemRgb(AddLabel(aptitude->mutable_children(1), "AptiOFF", "", 0.0f, 0.0f),
             kAptitudeUnusedRgb);
  Pb::BaseItem* holder = AddItem(root, Pb::Folder, "ability_holder", 280.0f, 620.0f);
  SetItemRgb(AddRect(holder, "info_base", 0.0f, 0.0f, 480.0f, 108.0f), 0x203050u);
  Pb::BaseItem* name = AddItem(holder, Pb::Folder, "FolCharaName");
  AddLabel(name, "Chara_Name", "", 0.0f, 0.0f);
  AddLabel(holder, "Ability_Name", "", 0.0f, 48.0f);
  Pb::BaseItem* special = AddItem(holder, Pb::Folder, "FolAbilitySP", 0.0f, 96.0f);
  AddLabel(special, "AbilitySP_Name", "", 0.0f, 0.0f);
  Pb::BaseItem* holders = AddLoop(root, "AbiHolderLoop", 280.0f, 500.0f, 0.0f);
  AddPlateButton(holders, "BtnAbility", 0.0f, 0.0f, 96.0f, 96.0f);
  Pb::BaseItem* units = AddLoop(root, "UnitLoop", 800.0f, 620.0f, 40.0f);
  AddPlateButton(units, "BtnGetUnit", 0.0f, 0.0f, 600.0f, 36.0f);
  AddPicture(units, "GetUnit", 0.0f, 0.0f, 64.0f, 32.0f);
  AddPicture(units, "UnitBaseS", 0.0f, 0.0f, 8.0f, 8.0f);
  AddPicture(units, "UnitBase", 0.0f, 0.0f, 8.0f, 8.0f);
  AddSwitch(units, "UnitSwitch", 2);
  AddSwitch(units, "SWUnitOpen", 2);
  AddSwitch(units, "SWGaugeMax", 2);
  Pb::BaseItem* gauge = AddItem(units, Pb::Folder, "get_gauge", 400.0f, 12.0f);
  SetItemRgb(AddRect(gauge, "GetGaugeSize", 0.0f, 0.0f, 160.0f, 12.0f), 0x303030u);
  SetItemRgb(AddRect(gauge, "GetGauge", 0.0f, 0.0f, 160.0f, 12.0f), 0x40C040u);
  Pb::BaseItem* popup = AddExternal(units, "PopName", 80.0f, 0.0f);
  popup->mutable_file_item()->set_file_name(kStageStartPopupName);
  Pb::BaseItem* left = AddItem(root, Pb::Folder, "UnitLArrow", 760.0f, 600.0f);
  AddIdButton(left, "BtnGetL1", 11, 0.0f, 0.0f, 36.0f, 36.0f);
  AddButtonSign(left, "GetL1Sign", "\u25C0", 0.0f, 0.0f, 36.0f, 36.0f);
  Pb::BaseItem* right = AddItem(root, Pb::Folder, "UnitRArrow", 1420.0f, 600.0f);
  AddIdButton(right, "BtnGetR1", 12, 0.0f, 0.0f, 36.0f, 36.0f);
  AddButtonSign(right, "GetR1Sign", "\u25B6", 0.0f, 0.0f, 36.0f, 36.0f);
  // The power-up page arrows belong to the power-up panel: the screen hides
  // "ability_holder" while the level lists no power-up, and the arrows with
  // it (nothing to page through).
  AddIdButton(holder, "BtnAbilityLArrow", 13, -40.0f, -100.0f, 36.0f, 36.0f);
  AddButtonSign(holder, "AbilityLArrowSign", "\u25C0", -40.0f, -100.0f, 36.0f, 36.0f);
  AddIdButton(holder, "BtnAbilityRArrow", 14, 476.0f, -100.0f, 36.0f, 36.0f);
  AddButtonSign(holder, "AbilityRArrowSign", "\u25B6", 476.0f, -100.0f, 36.0f, 36.0f);
  return manager;
}

// The stage flow chart: a window of 5 series columns of 7 stage cells on
// the left, the detail panel of the cursor stage on the right.
Pb::LayoutManager BuildStageFlowLayout() {
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  SetItemRgb(AddRect(root, "ChartBase", 60.0f, 120.0f, 940.0f, 900.0f), 0x101828u);
  Pb::BaseItem* columns = AddLoop(root, "SeriesLoop", 80.0f, 140.0f, 0.0f);
  for (Pb::LoopParameter& p : *columns->mutable_folder_item()
                                   ->mutable_loop_item()
                                   ->mutable_loop_parameter()
                                   ->mutable_parameters())
    SetVec2(p.mutable_interval(), 180.0f, 0.0f);
  AddPicture(columns, "SeriesLogo", 0.0f, 0.0f, 160.0f, 60.0f);
  Pb::BaseItem* cells = AddLoop(columns, "StageLoop", 0.0f, 80.0f, 112.0f);
  AddPlateButton(cells, "StageBtn", 0.0f, 0.0f, 160.0f, 100.0f);
  Pb::BaseItem* open = AddSwitch(cells, "StageOpenSW", 2);
  SetItemRgb(AddRect(open->mutable_children(1), "ClosedPlate", 0.0f, 0.0f, 160.0f, 100.0f),
             0x202020u);
  AddPicture(cells, "StageLogo", 4.0f, 4.0f, 152.0f, 92.0f);
  // The cell's labels have boxes of their own: the screen sets their texts
  // cell by cell.
  SetTextBox(AddLabel(cells, "StageNum", "", 8.0f, 60.0f), 72.0f, 32.0f);
  SetTextBox(AddLabel(cells, "TextNew", "NEW", 100.0f, 4.0f), 56.0f, 28.0f);
  Pb::BaseItem* clear = AddItem(cells, Pb::Folder, "ClearMark", 90.0f, 60.0f);
  SetTextBox(AddLabel(clear, "ClearText", "CLEAR", 0.0f, 0.0f), 64.0f, 32.0f);
  // The cursor's animation at the left inside edge of the cursor cell
  // (shown in that cell only; the gap between the columns is too narrow
  // for it).
  AddExternal(cells, "Cursor", 4.0f, (100.0f - kCursorAnimeHeight) / 2.0f)
      ->mutable_file_item()
      ->set_file_name("cursor_anime");
  // The place of the rows' scroll bar and the bar itself, which the screen
  // lays out at that place.
  SetItemRgb(AddRect(root, "_ScrollBar", 1000.0f, 220.0f, 12.0f, 770.0f), 0x606060u);
  AddExternal(root, "ScrollBarExt", 0.0f, 0.0f)
      ->mutable_file_item()
      ->set_file_name(kScrollBarLayoutName);
  AddIdButton(root, "BtnSeriesL2", 11, 20.0f, 140.0f, 40.0f, 60.0f);
  AddButtonSign(root, "SeriesL2Sign", "\u25C0", 20.0f, 140.0f, 40.0f, 60.0f);
  AddIdButton(root, "BtnSeriesR2", 12, 1020.0f, 140.0f, 40.0f, 60.0f);
  AddButtonSign(root, "SeriesR2Sign", "\u25B6", 1020.0f, 140.0f, 40.0f, 60.0f);

  SetItemRgb(AddRect(root, "DetailBase", 1080.0f, 120.0f, 780.0f, 900.0f), 0x182848u);
  AddLabel(root, "StageName", "", 1100.0f, 130.0f, Pb::FACE_MAIN_MEDIUM);
  Pb::BaseItem* aptitudes = AddLoop(root, "AptiLoop", 1100.0f, 190.0f, 0.0f);
  for (Pb::LoopParameter& p : *aptitudes->mutable_folder_item()
                                   ->mutable_loop_item()
                                   ->mutable_loop_parameter()
                                   ->mutable_parameters()) {
    p.set_count(5);
    SetVec2(p.mutable_interval(), 150.0f, 0.0f);
  }
  Pb::BaseItem* aptitude = AddSwitch(aptitudes, "AptiSwitch", 2);
  // Each aptitude's name in a box of its own within its step, so that the
  // fifth ends inside the detail panel.
  SetTextBox(AddLabel(aptitude->mutable_children(0), "AptiOn", "", 0.0f, 0.0f), 140.0f, 32.0f);
  Pb::BaseItem* unused = AddLabel(aptitude->mutable_children(1), "AptiOff", "", 0.0f, 0.0f);
  SetTextBox(unused, 140.0f, 32.0f);
  SetItemRgb(unused, kAptitudeUnusedRgb);
  Pb::BaseItem* levels = AddLoop(root, "ClearLoop", 1100.0f, 240.0f, 0.0f);
  for (Pb::LoopParameter& p : *levels->mutable_folder_item()
                                   ->mutable_loop_item()
                                   ->mutable_loop_parameter()
                                   ->mutable_parameters())
    SetVec2(p.mutable_interval(), 190.0f, 0.0f);
  SetItemRgb(AddRect(levels, "Clear_rank_base", 0.0f, 0.0f, 180.0f, 40.0f), 0x203050u);
  SetTextBox(AddLabel(levels, "DifficultyTxt", "", 8.0f, 4.0f), 164.0f, 32.0f);
  // The detail's two views: choice 0 the power-ups of the stage's
  // characters, choice 1 the units it gives.
  Pb::BaseItem* views = AddSwitch(root, "PickUpSwitch", 2);
  // The button that switches the list below between power-ups and units,
  // its label (what the list shows) over its plate.
  AddIdButton(root, "BtnGetType", 15, 1620.0f, 296.0f, 220.0f, 48.0f);
  Pb::BaseItem* type = AddSwitch(root, "GetTypeSwitch", 2);
  SetTextBox(AddLabel(type->mutable_children(0), "TypePowerUp", "Power-ups", 1620.0f, 296.0f),
             220.0f, 48.0f);
  SetTextBox(AddLabel(type->mutable_children(1), "TypeUnits", "Units", 1620.0f, 296.0f), 220.0f,
             48.0f);
  Pb::BaseItem* left = AddItem(root, Pb::Folder, "L1", 1090.0f, 360.0f);
  AddIdButton(left, "BtnL1", 13, 0.0f, 0.0f, 36.0f, 36.0f);
  AddButtonSign(left, "L1Sign", "\u25C0", 0.0f, 0.0f, 36.0f, 36.0f);
  Pb::BaseItem* right = AddItem(root, Pb::Folder, "R1", 1820.0f, 360.0f);
  AddIdButton(right, "BtnR1", 14, 0.0f, 0.0f, 36.0f, 36.0f);
  AddButtonSign(right, "R1Sign", "\u25B6", 0.0f, 0.0f, 36.0f, 36.0f);

  Pb::BaseItem* unitList =
      AddItem(views->mutable_children(1), Pb::Folder, "Get_unit_list", 1140.0f, 360.0f);
  AddPicture(unitList, "UnitImage", 0.0f, 0.0f, 320.0f, 200.0f);
  AddLabel(unitList, "UnitName", "", 0.0f, 210.0f, Pb::FACE_MAIN_MEDIUM);
  Pb::BaseItem* units = AddLoop(unitList, "GetUnitLoop", 0.0f, 260.0f, 44.0f);
  AddSwitch(units, "SWPUUnit", 2);
  AddPlateButton(units, "GetUnitBtn", 0.0f, 0.0f, 600.0f, 40.0f);
  Pb::BaseItem* row = AddItem(units, Pb::Folder, "GetUnit");
  AddSwitch(row, "SWUnitOpen", 2);
  AddPicture(row, "GetUnitChip", 4.0f, 4.0f, 64.0f, 32.0f);
  Pb::BaseItem* gauge = AddItem(row, Pb::Folder, "get_gauge", 400.0f, 14.0f);
  AddSwitch(gauge, "SWGaugeMax", 2);
  SetItemRgb(AddRect(gauge, "GetGaugeSize", 0.0f, 0.0f, 160.0f, 12.0f), 0x303030u);
  SetItemRgb(AddRect(gauge, "GetGauge", 0.0f, 0.0f, 160.0f, 12.0f), 0x40C040u);

  Pb::BaseItem* characters =
      AddItem(views->mutable_children(0), Pb::Folder, "pic_up_chara", 1140.0f, 360.0f);
  AddPicture(characters, "CharaImage", 0.0f, 0.0f, 200.0f, 200.0f);
  AddLabel(characters, "CharaName", "", 220.0f, 0.0f, Pb::FACE_MAIN_MEDIUM);
  Pb::BaseItem* holders = AddLoop(characters, "AbilityHolderLoop", 0.0f, 220.0f, 0.0f);
  for (Pb::LoopParameter& p : *holders->mutable_folder_item()
                                   ->mutable_loop_item()
                                   ->mutable_loop_parameter()
                                   ->mutable_parameters())
    SetVec2(p.mutable_interval(), 96.0f, 0.0f);
  Pb::BaseItem* holder = AddItem(holders, Pb::Folder, "AbiHolder");
  AddSwitch(holder, "SWPUChara", 2);
  AddIdButton(holder, "AbilityBtn", 21, 0.0f, 0.0f, 88.0f, 88.0f);
  AddSwitch(holder, "SWCharaOpen", 2);
  AddPicture(holder, "AbilityChip", 4.0f, 4.0f, 80.0f, 80.0f);
  SetItemRgb(AddRect(characters, "AbilityNameBase", 0.0f, 330.0f, 620.0f, 240.0f), 0x203050u);
  Pb::BaseItem* abilityRows = AddLoop(characters, "AbilityLVLoop", 8.0f, 340.0f, 52.0f);
  Pb::BaseItem* offset = AddItem(abilityRows, Pb::Folder, "AbilityOffset");
  AddLabel(offset, "AbiDifficulty", "", 0.0f, 0.0f);
  AddLabel(offset, "AbilityName", "", 200.0f, 0.0f);
  Pb::BaseItem* special = AddItem(characters, Pb::Folder, "AbilitySPFol", 8.0f, 530.0f);
  AddLabel(special, "AbilitySPName", "", 200.0f, 0.0f);

  AddIdButton(root, "return", 0, 40.0f, 1020.0f, 160.0f, 48.0f);
  AddButtonSign(root, "ReturnSign", "Back", 40.0f, 1020.0f, 160.0f, 48.0f);
  return manager;
}

Pb::LayoutManager BuildStageAbiHolderLayout() {
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  // The holders' pictures lie over the "StageStart" panel and its holder
  // buttons. A package draws its layouts in name order, which puts this
  // layout first: its own priority lifts it over the panel.
  for (Pb::BaseParameter& record : *root->mutable_base_parameter()->mutable_parameters())
    record.mutable_priority()->set_constant(kStageAbiHolderPriority);
  Pb::BaseItem* views = AddSwitch(root, "SWDispType", 3);
  Pb::BaseItem* one = views->mutable_children(0);
  // Over the one holder button of "StageStart" (its loop at (280, 500),
  // the button moved right by 87.5 - 18 / 2).
  AddPicture(one, "ImgHolderShadow", 362.5f, 504.0f, 96.0f, 96.0f);
  AddPicture(one, "ImgHolder", 358.5f, 500.0f, 96.0f, 96.0f);
  AddSwitch(one, "SWHolder1", 2);
  Pb::BaseItem* two = views->mutable_children(1);
  Pb::BaseItem* leftHolder = AddItem(two, Pb::Folder, "Left2", 340.0f, 480.0f);
  AddSwitch(leftHolder, "SWHolderL", 2);
  AddPicture(leftHolder, "ImgHolderLShadow", 4.0f, 4.0f, 96.0f, 96.0f);
  AddPicture(leftHolder, "ImgHolderL", 0.0f, 0.0f, 96.0f, 96.0f);
  AddSwitch(leftHolder, "SWHolder2L", 2);
  Pb::BaseItem* rightHolder = AddItem(two, Pb::Folder, "Right2", 460.0f, 480.0f);
  AddSwitch(rightHolder, "SWHolderR", 2);
  AddPicture(rightHolder, "ImgHolderRShadow", 4.0f, 4.0f, 96.0f, 96.0f);
  AddPicture(rightHolder, "ImgHolderR", 0.0f, 0.0f, 96.0f, 96.0f);
  AddSwitch(rightHolder, "SWHolder2R", 2);
  Pb::BaseItem* three = views->mutable_children(2);
  const char* sides[] = {"L", "C", "R"};
  for (int i = 0; i < 3; ++i) {
    const std::string side = sides[i];
    const float x = 300.0f + 100.0f * static_cast<float>(i);
    if (side == "C") AddPicture(three, "ImgHolder3CShadow", x + 4.0f, 484.0f, 96.0f, 96.0f);
    AddPicture(three, ("ImgHolder3" + side).c_str(), x, 480.0f, 96.0f, 96.0f);
    AddLabel(three, ("Num3" + side).c_str(), "", x + 4.0f, 580.0f);
    AddSwitch(three, ("SWHolder3" + side).c_str(), 2);
  }
  Pb::BaseItem* sideL = AddItem(root, Pb::Folder, "AbiLFol", 260.0f, 510.0f);
  AddLabel(sideL, "AbiLMark", "<", 0.0f, 0.0f);
  Pb::BaseItem* sideR = AddItem(root, Pb::Folder, "AbiRFol", 720.0f, 510.0f);
  AddLabel(sideR, "AbiRMark", ">", 0.0f, 0.0f);
  return manager;
}

// The completion bonus: "GetDragonBG", a dark red backdrop, and
// "GetDragon", the bonus unit's picture with its name (animation 0 the
// entrance, animation 1 the reveal, each kSampleDuration frames).
Pb::LayoutManager BuildGetDragonBgLayout() {
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  SetItemRgb(AddRect(root, "Backdrop", 0.0f, 0.0f, 1920.0f, 1080.0f), kGetDragonBackdrop);
  return manager;
}

Pb::LayoutManager BuildGetDragonLayout() {
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  // Drawn over its backdrop.
  for (Pb::BaseParameter& record : *root->mutable_base_parameter()->mutable_parameters())
    record.mutable_priority()->set_constant(20);
  SetItemRgb(AddRect(root, "Plate", kGetDragonX, kGetDragonY, kGetDragonSize, kGetDragonSize),
             kGetDragonPlate);
  AddPicture(root, "UnitImage", kGetDragonX + 64.0f, kGetDragonY + 64.0f, kGetDragonSize - 128.0f,
             kGetDragonSize - 128.0f);
  AddLabel(root, "UnitName", "G5190U00100", kGetDragonX, kGetDragonY + kGetDragonSize + 24.0f,
           Pb::FACE_MAIN_MEDIUM);
  return manager;
}

// The new-acquisition notice, three animations (the notice opens with
// animation 2) of kGetInfoDuration frames.
Pb::LayoutManager BuildGetInformationLayout() {
  AnimationScope scope(3, kGetInfoDuration);
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  SetItemRgb(AddRect(root, "Panel", 80.0f, 120.0f, 1760.0f, 900.0f), kGetInfoPanel);
  const char* headings[] = {
      "", "New units",          "New warships", "New characters", "New option parts",
      "", "New dispatch items", "Quest rewards"};
  Pb::BaseItem* heading = AddSwitch(root, "HeadingTextSwitch", 8);
  for (int i = 0; i < 8; ++i)
    AddLabel(heading->mutable_children(i), ("Heading" + std::to_string(i)).c_str(), headings[i],
             kGetInfoListX, 140.0f, Pb::FACE_MAIN_MEDIUM);

  Pb::BaseItem* list = AddItem(root, Pb::Folder, "ListAnimation", kGetInfoListX, 0.0f);
  Pb::BaseItem* rows = AddLoop(list, "ListLoop", 0.0f, kGetInfoFirstRowY, kGetInfoRowStep);
  AddPlateButton(rows, "ListButton", 0.0f, 0.0f, kGetInfoRowWidth, kGetInfoRowHeight);
  Pb::BaseItem* chips = AddSwitch(rows, "ChipSwitch", 6);
  const char* chipNames[] = {"MsChip", "WsChip", "CharacterChip", "OpChip"};
  for (int i = 0; i < 4; ++i)
    AddPicture(chips->mutable_children(i), chipNames[i], 8.0f, 8.0f, 48.0f, 48.0f);
  // The row texts keep their size: a long one scrolls as a marquee.
  for (const char* name : {"UnitName", "QuestName"}) {
    Pb::BaseItem* text = AddLabel(rows, name, "", 72.0f, name[0] == 'U' ? 4.0f : 34.0f);
    for (Pb::TextParameter& p : *text->mutable_texture_holder_item()
                                     ->mutable_text_item()
                                     ->mutable_text_parameter()
                                     ->mutable_parameters())
      p.set_fit_x(Pb::FIT_NONE);
  }
  AddSwitch(rows, "ClearTypeSwitch", 5);
  Pb::BaseItem* mark = AddItem(rows, Pb::Folder, "IsVisibleIcon", kGetInfoRowWidth - 48.0f, 16.0f);
  AddLabel(mark, "QuestMark", "!", 0.0f, 0.0f);
  AddExternal(root, "cursor_anime", kGetInfoListX - 40.0f, kGetInfoFirstRowY);
  AddExternal(root, kScrollBarLayoutName, kGetInfoListX + kGetInfoRowWidth + 16.0f,
              kGetInfoFirstRowY);

  Pb::BaseItem* bromide = AddSwitch(root, "BromideSwitch", 6);
  const char* pictures[][2] = {
      {"MsShadowTex", "MsTex"}, {"WsShadowTex", "WsTex"}, {"CharacterShadowTex", "CharacterTex"}};
  for (int i = 0; i < 3; ++i) {
    AddPicture(bromide->mutable_children(i), pictures[i][0], kGetInfoPictureX + 8.0f, 228.0f,
               560.0f, 420.0f);
    AddPicture(bromide->mutable_children(i), pictures[i][1], kGetInfoPictureX, 220.0f, 560.0f,
               420.0f);
  }
  AddLabel(bromide->mutable_children(3), "OptionPartsName", "", kGetInfoPictureX, 240.0f,
           Pb::FACE_MAIN_MEDIUM);
  AddLabel(bromide->mutable_children(3), "OptionPartsDetail", "", kGetInfoPictureX, 300.0f);

  Pb::BaseItem* clear = AddItem(root, Pb::Folder, "IsQuestClear", kGetInfoPictureX, 180.0f);
  AddLabel(clear, "QuestClearText", "QUEST CLEAR", 0.0f, 0.0f);
  AddIdButton(root, "IconButton", 0, kGetInfoPictureX, 660.0f, 240.0f, 48.0f);
  Pb::BaseItem* condition =
      AddItem(root, Pb::Folder, "ConditionAnimation", kGetInfoPictureX, 680.0f);
  SetItemRgb(AddRect(condition, "ConditionPlate", 0.0f, 0.0f, 600.0f, 160.0f), 0x302010u);
  AddLabel(condition, "QuestCondition", "", 16.0f, 16.0f);
  AddExternal(condition, "Xmark_button", 540.0f, 8.0f);
  AddExternal(root, "icon_new", kGetInfoPictureX + 500.0f, 180.0f);

  AddPlateButton(root, "OKButton", kGetInfoOkX, kGetInfoOkY, 240.0f, 64.0f);
  Pb::BaseItem* next = AddSwitch(root, "IsButtonNext", 2);
  AddLabel(next->mutable_children(0), "NextText", "NEXT", kGetInfoOkX + 16.0f, kGetInfoOkY + 8.0f,
           Pb::FACE_MAIN_MEDIUM);
  AddLabel(next->mutable_children(1), "OkText", "OK", kGetInfoOkX + 16.0f, kGetInfoOkY + 8.0f,
           Pb::FACE_MAIN_MEDIUM);
  // The return button (shown from the second page on): the shared bare
  // hit area over a labelled plate, all in the folder the screen fades.
  AddBackButton(AddItem(root, Pb::Folder, "ReturnExternal", kGetInfoListX, kGetInfoOkY),
                "return_button", 0.0f, 0.0f);
  return manager;
}

// The collection announcement over the top screen: a panel that slides
// in over two seconds with the old rate "CurrentNum" and the new one
// "NextNum" (and its flash "NextNumFlash").
Pb::LayoutManager BuildProfileAnnounceLayout() {
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  Pb::BaseItem* panel = AddItem(root, Pb::Folder, "Panel", 1320.0f, 760.0f);
  for (Pb::BaseParameter& record : *panel->mutable_base_parameter()->mutable_parameters()) {
    Pb::PbTimelineParamVec2F* position = record.mutable_position();
    position->set_animated(true);
    AddLinearKey(position->mutable_timeline(), 0.0f, 600.0f, 0.0f, -5.0f, 0.0f);
    AddLinearKey(position->mutable_timeline(), 120.0f, 0.0f, 0.0f, -5.0f, 0.0f);
  }
  SetItemRgb(AddRect(panel, "PanelRect", 0.0f, 0.0f, 560.0f, 120.0f), 0x203050u);
  AddLabel(panel, "CurrentNum", "", 40.0f, 40.0f, Pb::FACE_MAIN_MEDIUM);
  AddLabel(panel, "NextNum", "", 280.0f, 40.0f, Pb::FACE_MAIN_MEDIUM);
  AddLabel(panel, "NextNumFlash", "", 280.0f, 40.0f, Pb::FACE_MAIN_MEDIUM);
  return manager;
}

// The background animation of the menu modes: "TopBgAnime" with its root
// and a dark blue backdrop.
Pb::LayoutManager BuildTopBgAnimeLayout() {
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  SetItemRgb(AddRect(root, "Backdrop", 0.0f, 0.0f, 1920.0f, 1080.0f), 0x081020u);
  return manager;
}

}  // namespace

std::string BuildBacklogPackage() { return BuildSinglePackage("backlog", BuildBacklogLayout()); }

std::string BuildMapQuestListPackage() {
  // The quest list's nodes, plus the map form's head and count switches,
  // the list offset and the close button.
  Pb::LayoutManager layout = BuildQuestListLayout();
  Pb::BaseItem* root = layout.mutable_root();
  AddSwitch(root, "HeadTextSwitch", 2);
  AddSwitch(root, "ClearNumSwitch", 2);
  AddItem(root, Pb::Folder, "ListOffset", 0.0f, 0.0f);
  AddExternal(root, "Xmark_button", 1760.0f, 40.0f);
  return BuildSinglePackage(kMapQuestListLayoutName, layout);
}

std::string BuildProfilePackage() {
  LayoutPackage package;
  package.Add("GalleryView.lab", BuildGalleryViewLayout().SerializeAsString());
  package.Add("GalleryProfile.lab", BuildGalleryProfileLayout().SerializeAsString());
  package.Add("GalleryViewButton.lab", BuildGalleryViewButtonLayout().SerializeAsString());
  package.Add(std::string("Profile") + kTextureDictionaryExtension, BuildTextureDictionary(),
              false);
  return package.Finish();
}

std::string BuildTopBgAnimePackage() {
  LayoutPackage package;
  package.Add(std::string(kTopBgAnimeLayoutName) + ".lab",
              BuildTopBgAnimeLayout().SerializeAsString());
  package.Add(std::string(kTopBgAnimePackageName) + kTextureDictionaryExtension,
              BuildTextureDictionary(), false);
  return package.Finish();
}

std::string BuildBriefingTopPackage() {
  NodeSpec enabled = Fill("Col_TeamEnabled", 16, 16.0f, 1880.0f, 16.0f);
  enabled.rgb = 0x40C0FFu;
  NodeSpec disabled = Fill("Col_TeamDisabled", 16, 16.0f, 1900.0f, 16.0f);
  disabled.rgb = 0x505050u;
  NodeSpec band = Fill("HelpBand", 1920, 56.0f, 0.0f, 1024.0f);
  band.rgb = 0x102030u;
  NodeSpec back = Fill("DialogBack", 960, 280.0f, 0.0f, 0.0f);
  back.rgb = 0x182838u;
  // The cursor row: a plate under the whole row and the moving cursor
  // mark (the resident "cursor_anime") left of it.
  // The row stops short of the group summary beside the menu, and its
  // name stands in the middle of the plate.
  constexpr float kMenuRowWidth = 600.0f;
  const std::vector<NodeSpec> menuRow = {
      RowButton("MenuButton", kMenuRowWidth),
      Folder("MenuCursor",
             {RowCursorPlate("MenuCursorPlate", static_cast<int>(kMenuRowWidth), kButtonHeight),
              External("cursor_anime", kTopMenuCursorOffsetX,
                       (kButtonHeight - kCursorAnimeHeight) / 2.0f)}),
      Text("MenuName", (kMenuRowWidth - kTextBoxWidth) / 2.0f,
           (kButtonHeight - kTextBoxHeight) / 2.0f)};
  return BuildTreePackage(
      "BriefingTop",
      {{"BriefingBG",
        {enabled, disabled, band, Label("CapitalMark", "G", 1380.0f, 40.0f),
         Text("CapitalNum", 1420.0f, 40.0f), Text("HelpText", 60.0f, 1032.0f)}},
       {"BriefingTop",
        {Folder("Menu", {Loop("MenuLoop", 4, menuRow, 0.0f, 72.0f)}, 240.0f, 240.0f)}},
       // The question or notice: its text kept inside the box, and the
       // pointer's OK ("Btn1") and x ("Btn2").
       {"BriefingDialog",
        {Folder("Panel",
                {back, BoxText("Message", 880, 40.0f, 60.0f),
                 // The unit a question is about (placed by the opener).
                 Folder("PickupPanel",
                        {Text("PickupName"),
                         Folder("PickupNew", {Label("PickupNewMark", "NEW", 600.0f, 0.0f)})},
                        40.0f, 120.0f),
                 Folder("DecideButton",
                        {Button("Btn1", 1), LabelOnButton("DecideMark", "OK", kButtonWidth)},
                        360.0f, 200.0f),
                 Folder("CancelButton",
                        {Button("Btn2", 2), LabelOnButton("CancelMark", "x", kButtonWidth)}, 520.0f,
                        200.0f)},
                480.0f, 400.0f)}}});
}

// The production lists' status icons by kind: 1 chain form, 2 extra
// action, 3 converts, 4 boards a carrier platform, 5 alternative form
// (switch child 0 shows nothing).
namespace {
std::vector<NodeSpec> ProductStatusIcons(const std::string& prefix, int width) {
  const char* words[] = {"TF", "EX", "CV", "SFS", "ALT"};
  std::vector<NodeSpec> icons = {Folder(prefix + "NoIcon")};
  for (int i = 0; i < 5; ++i)
    icons.push_back(Folder(
        prefix + "Icon" + std::to_string(i + 1),
        {BoxLabel(prefix + "IconMark" + std::to_string(i + 1), words[i], width, 0.0f, 0.0f)}));
  return icons;
}
// A section step button of the production screens' title tab.
NodeSpec FilterStepButton(const char* name, int number) {
  NodeSpec button = Button(name, number);
  button.hitWidth = 48.0f;
  return button;
}
}  // namespace

std::string BuildProductPackage() {
  const std::vector<NodeSpec> row = {
      RowButton("ItemPanelBtn", 900.0f),
      // The cursor row's plate lies under the whole row, behind its words,
      // dark enough for the red cost of what the capital cannot buy (pure
      // red has a fifth of white's brightness: on a mid blue its thin
      // digits sink into their outline); the words keep to boxes of their
      // own, left-aligned in columns, so that a long name shrinks before
      // it reaches the status marks.
      Folder(
          "FolItem",
          {Folder("SelectCursor",
                  {Tinted(RowCursorPlate("SelectBar", 900, kProductRowStep - 16.0f), 0x1E2A44u)}),
           BoxLabel("NEW", "NEW", 72, 12.0f, 0.0f),
           Switch("SwitchName", 2,
                  {Folder("NameOn", {BoxText("ItemName_T", kProductNameWidth, 100.0f, 0.0f)}),
                   Folder("NameOff", {BoxText("ItemName_F", kProductNameWidth, 100.0f, 0.0f)})}),
           BoxText("CostNum", 200, 630.0f, 0.0f)}),
      // The row's kind icon, one sprite per kind.
      Picture("MSChip", 48.0f, -64.0f, -4.0f), Picture("WSChip", 48.0f, -64.0f, -4.0f),
      Picture("SFSChip", 48.0f, -64.0f, -4.0f), Picture("OPChip", 48.0f, -64.0f, -4.0f),
      // The cursor row's marks: its status icons and, for a unit with
      // other forms, the change mark (chain form or alternative form).
      Folder("StatusIcon",
             {Loop("IconStatusLoop", 5, {Switch("SWIListcon", 6, ProductStatusIcons("Row", 40))},
                   44.0f, 0.0f)},
             330.0f, 0.0f),
      Folder(
          "ChangeIcon",
          {Switch("SWTransform", 2,
                  {Folder("Chain", {BoxLabel("ChainMark", "Form", 56, 0.0f, 0.0f)}),
                   Folder("Alternative", {BoxLabel("AlternativeMark", "Mode", 56, 0.0f, 0.0f)})})},
          560.0f, 0.0f)};
  NodeSpec gaugeHp = Rect("HPGaugeBar", 200);
  gaugeHp.rgb = 0x40D060u;
  NodeSpec gaugeEn = Rect("ENGaugeBar", 200);
  gaugeEn.rgb = 0xE0C040u;
  NodeSpec buyBack = Fill("BuyBack", 960, 320.0f, 0.0f, 0.0f);
  buyBack.rgb = 0x182838u;
  // A stat's name at the left of its row, over the gauge, and its value
  // in a column of its own past the gauge's end.
  auto value = [](const char* name) { return BoxText(name, 160, 220.0f, 0.0f); };
  auto param = [&value](const char* label, const char* name, float y) {
    return Folder(std::string(name) + "Row",
                  {BoxLabel(std::string(name) + "Label", label, 120, 0.0f, 0.0f), value(name)},
                  0.0f, y);
  };
  return BuildTreePackage(
      "Product",
      {{"Product_Base",
        {Text("ProductName", 120.0f, 120.0f),
         Folder("List", {Loop("ItemLoop", 9, row, 0.0f, kProductRowStep)}, 120.0f, kProductRowTop),
         // The list's scroll bar, beside its rows.
         ExternalOf("scrollBar", kScrollBarLayoutName, 1040.0f, kProductRowTop),
         Switch("ItemSwitch", 2, {Folder("HasItems"), Folder("NoItems")}),
         // The order toggle with its marks, and the bar of the page
         // buttons to the neighbouring production screens.
         External(kOrderToggleLayoutName, 960.0f, 160.0f),
         External(kProductSwitchLayoutName, 60.0f, 56.0f), ReturnWithWord()}},
       {"Product_Status",
        {Folder("Panel",
                {param("HP", "ParamHP", 0.0f), Folder("HPGauge", {gaugeHp}, 0.0f, 36.0f),
                 param("EN", "ParamEN", 60.0f), Folder("ENGauge", {gaugeEn}, 0.0f, 96.0f),
                 param("ATK", "ParamAtk", 120.0f), param("DEF", "ParamDef", 160.0f),
                 param("MOB", "ParamMob", 200.0f), param("MOV", "ParamMov", 240.0f),
                 param("SIZE", "ParamSize", 280.0f),
                 Folder("Aptitudes",
                        {Loop("AptiLoop", 5,
                              {Folder("Aptitude", {BoxText("AptiName", 120), value("AptiRank")})},
                              0.0f, 40.0f)},
                        0.0f, 330.0f),
                 Folder("StatusIcons",
                        {Loop("IconStatusLoop", 5,
                              {Switch("SWIcon", 6, ProductStatusIcons("Panel", 56))}, 64.0f, 0.0f)},
                        200.0f, 540.0f),
                 Folder("TeamNum1", {Rect("Team1Mark", 24)}, 0.0f, 540.0f),
                 Folder("TeamNum2", {Rect("Team2Mark", 24)}, 40.0f, 540.0f),
                 Text("OPName", 0.0f, 600.0f), Text("OPDetail", 0.0f, 640.0f)},
                1200.0f, 220.0f),
         // The selected machine's status picture over its shadow, one
         // folder per kind.
         Folder("MS", {Picture("ImageMS_Shadow", 180.0f, 6.0f, 6.0f), Picture("ImageMS", 180.0f)},
                1640.0f, 800.0f),
         Folder("WS", {Picture("ImageWS_Shadow", 180.0f, 6.0f, 6.0f), Picture("ImageWS", 180.0f)},
                1640.0f, 800.0f),
         Folder("SFS",
                {Picture("ImageSFS_Shadow", 180.0f, 6.0f, 6.0f), Picture("ImageSFS", 180.0f)},
                1640.0f, 800.0f)}},
       // The section title between its step buttons: "L1" goes to the
       // section before, "R1" to the next (both hidden for one title).
       {"FilterTab",
        {Switch("SWFilterTab", 3), Text("Text_all", 400.0f, 160.0f),
         Folder("L1", {FilterStepButton("L1Button", 1), LabelOnButton("L1Mark", "[", 48.0f)},
                340.0f, 168.0f),
         Folder("R1", {FilterStepButton("R1Button", 2), LabelOnButton("R1Mark", "]", 48.0f)},
                812.0f, 168.0f)}},
       {"Product_BuyPanel",
        {Folder("Panel",
                {buyBack, Text("ItemName", 40.0f, 40.0f),
                 Label("CostCaption", "Cost", 40.0f, 120.0f), Text("Cost", 300.0f, 120.0f),
                 Label("CapitalCaption", "Capital", 40.0f, 180.0f), Text("Capital", 300.0f, 180.0f),
                 // The pointer's buy ("Btn1") and decline ("Btn2").
                 Folder("DecideButton",
                        {Button("Btn1", 1), LabelOnButton("DecideMark", "OK", kButtonWidth)},
                        360.0f, 250.0f),
                 Folder("CancelButton",
                        {Button("Btn2", 2), LabelOnButton("CancelMark", "x", kButtonWidth)}, 520.0f,
                        250.0f),
                 Folder("IsNew", {Label("NewMark", "NEW", 700.0f, 40.0f)})},
                480.0f, 380.0f)}}});
}

// The design screens' layout "Design": the pair or the wheel of recipes
// over the designed unit's panel. The management menu's list registers
// from it; the gallery's only browses and has its own way back.
namespace {
std::vector<NodeSpec> DesignScreenNodes(const char* listKeys, bool withReturn) {
  NodeSpec back = Fill("DesignBack", 1800, 860.0f, 60.0f, 80.0f);
  back.rgb = 0x101820u;
  const auto stat = [](const char* folder, const char* caption, const char* value, const char* sub,
                       const char* upDown, const char* subText, float y) {
    return Folder(
        folder,
        {Label(std::string(folder) + "Caption", caption, 0.0f, 0.0f), Text(value, 200.0f, 0.0f),
         Switch(upDown, 3,
                {Folder(std::string(upDown) + "Flat"),
                 Folder(std::string(upDown) + "Up",
                        {Label(std::string(upDown) + "UpMark", "+", 320.0f, 0.0f)}),
                 Folder(std::string(upDown) + "Down",
                        {Label(std::string(upDown) + "DownMark", "-", 320.0f, 0.0f)})}),
         Folder(sub, {Text(subText, 360.0f, 0.0f)})},
        0.0f, y);
  };
  const std::vector<NodeSpec> aptitudeRow = {
      Folder("Aptitude", {Text("AptiName", 0.0f, 0.0f), Text("AptiRank", 200.0f, 0.0f)})};
  const NodeSpec resultPanel = Folder(
      "ResultPanel",
      {Label("ResultCaption", "Designed unit", 0.0f, 0.0f), Text("DstName", 0.0f, 48.0f),
       Folder("IsNew", {Label("NewMark", "NEW", 520.0f, 48.0f)}),
       Folder("IconProduct", {Label("ProductMark", "Producible", 0.0f, 96.0f)}),
       Folder("IconProfile", {Label("ProfileMark", "Profile", 240.0f, 96.0f)}),
       Label("LevelMark", "Lv", 0.0f, 144.0f), Text("DstLVNum", 60.0f, 144.0f),
       Label("HPCaption", "HP", 0.0f, 192.0f), Text("ParamHP", 200.0f, 192.0f),
       Label("ENCaption", "EN", 0.0f, 240.0f), Text("ParamEN", 200.0f, 240.0f),
       stat("AttackParam", "Attack", "ParamAtk", "SubAtk", "AtkUpDown", "ParamSubAtk", 288.0f),
       stat("DefenseParam", "Defense", "ParamDef", "SubDef", "DefUpDown", "ParamSubDef", 336.0f),
       stat("MobParam", "Mobility", "ParamMob", "SubMob", "MobUpDown", "ParamSubMob", 384.0f),
       stat("MovParam", "Move", "ParamMov", "SubMov", "MovUpDown", "ParamSubMov", 432.0f),
       Label("SizeCaption", "Size", 0.0f, 480.0f), Text("DstSize", 200.0f, 480.0f),
       // Right of the question below the panels, which leaves them in view.
       Folder("Aptitudes", {Loop("AptiLoop", 5, aptitudeRow, 0.0f, 44.0f)}, 300.0f, 520.0f),
       Picture("DstImage", 200.0f, 560.0f, 0.0f)},
      900.0f, 120.0f);
  const std::vector<NodeSpec> carouselRow = {
      Folder("SRCFolder", {RowButton("SrcBtns", 680.0f),
                           Switch("UnitAName", 2, {Folder("UnitANameOn"), Folder("UnitANameOff")}),
                           Text("L_SrcA_Name_1", 0.0f, 0.0f),
                           Switch("UnitBName", 2, {Folder("UnitBNameOn"), Folder("UnitBNameOff")}),
                           Text("L_SrcB_Name_1", 340.0f, 0.0f), Sprite("L_SrcA_Chip", -60.0f, 0.0f),
                           Sprite("L_SrcB_Chip", 300.0f, 0.0f)})};
  std::vector<NodeSpec> nodes = {
      back,
      Switch(
          "SrcSwitch", 2,
          {Folder("SinglePair",
                  {Label("SourceCaption", "Source units", 0.0f, 0.0f),
                   Text("S_SrcA_Name", 0.0f, 60.0f), Sprite("S_SrcA_Chip", 600.0f, 60.0f),
                   Text("S_SrcB_Name", 0.0f, 120.0f), Sprite("S_SrcB_Chip", 600.0f, 120.0f),
                   Label("DesignKeys", "Confirm: register   Cancel: back", 0.0f, 200.0f)},
                  120.0f, 160.0f),
           Folder(
               "DesignList",
               {Label("ListCaption", "Designable units", 0.0f, 0.0f),
                Text("L_SrcA_Name", 0.0f, 48.0f), Text("L_SrcB_Name", 340.0f, 48.0f),
                Folder("UpArrow", {Button("BtnUp", 1), LabelOnButton("UpMark", "^", kButtonWidth)},
                       700.0f, 100.0f),
                Folder("DownArrow",
                       {Button("BtnDown", 2), LabelOnButton("DownMark", "v", kButtonWidth)}, 700.0f,
                       700.0f),
                Folder("Rows", {Loop("DesignLoop", 6, carouselRow, 0.0f, 100.0f)}, 60.0f, 120.0f),
                Label("ListKeys", listKeys, 0.0f, 760.0f)},
               120.0f, 120.0f)}),
      resultPanel};
  if (withReturn) {
    nodes.push_back(Button("return", 0));
    nodes.push_back(LabelOnButton("ReturnMark", "Back", kButtonWidth));
  }
  return nodes;
}
}  // namespace

// The training screen's stock tab strip: the tabs around the shown one
// (each a button that steps to it), the All / In-stock pair, the single
// tab's title and the list cursors; placed by the screen over its stock
// list.
constexpr float kFilterTabWidth = 110.0f;
NodeSpec FilterTabButton(const char* name, int number, const char* text, float x) {
  NodeSpec button = Button(name, number);
  button.hitWidth = kFilterTabWidth;
  return Folder(std::string(name) + "Place",
                {button, Text(text, (kFilterTabWidth - kTextBoxWidth) / 2.0f,
                              (kButtonHeight - kTextBoxHeight) / 2.0f)},
                x, 0.0f);
}
NodeSpec FilterPairButton(const char* name, int number, const char* words, float x) {
  NodeSpec button = Button(name, number);
  button.hitWidth = kFilterTabWidth;
  return Folder(std::string(name) + "Place",
                {button, LabelOnButton(std::string(name) + "Mark", words, kFilterTabWidth)}, x,
                0.0f);
}
std::vector<NodeSpec> TrainFilterTabNodes() {
  NodeSpec cursorL = Button("list_cursor_L", 1);
  cursorL.hitWidth = 48.0f;
  NodeSpec cursorR = Button("list_cursor_R", 2);
  cursorR.hitWidth = 48.0f;
  return {Switch("SWFilterTab", 4,
                 {Folder("CategoryTabs",
                         {FilterTabButton("BtnTabL2", 21, "Text_tab_l2M", 56.0f),
                          FilterTabButton("BtnTabL1", 22, "Text_tab_l1M", 172.0f),
                          Folder("ShownTab",
                                 {Tinted(Fill("ShownTabPlate", 110, kButtonHeight), 0x40A0E0u),
                                  Text("Text_tab_m1M", (kFilterTabWidth - kTextBoxWidth) / 2.0f,
                                       (kButtonHeight - kTextBoxHeight) / 2.0f)},
                                 288.0f, 0.0f),
                          FilterTabButton("BtnTabR1", 24, "Text_tab_r1M", 404.0f),
                          FilterTabButton("BtnTabR2", 25, "Text_tab_r2M", 520.0f)}),
                  Folder("NoTabs"), Folder("SingleTab", {Text("Text_all", 56.0f, 0.0f)}),
                  Folder("AllOrInStock", {FilterPairButton("BtnAll", 31, "All", 56.0f),
                                          FilterPairButton("BtnZero", 32, "In stock", 172.0f)})}),
          Folder("L1", {Label("L1Mark", "L1", 8.0f, 34.0f)}),
          Folder("R1", {Label("R1Mark", "R1", 648.0f, 34.0f)}),
          Folder("CursorL", {cursorL, LabelOnButton("CursorLMark", "<", 48.0f)}, 0.0f, 0.0f),
          Folder("CursorR", {cursorR, LabelOnButton("CursorRMark", ">", 48.0f)}, 640.0f, 0.0f)};
}

// The roster lists (units, warships, carrier platforms, option parts): the
// kind's title, 9 rows of name and level under the cursor, the position
// in the roster and the Back button.
namespace {
std::vector<NodeSpec> RosterListNodes() {
  NodeSpec back = Fill("RosterBack", 1000, 520.0f, 100.0f, 100.0f);
  back.rgb = 0x101820u;
  const std::vector<NodeSpec> row = {
      RowButton("ListRowBtn", 900.0f, 1),
      Folder("ListCursor", {RowCursorPlate("ListPlate", 900, 40.0f)}),
      Text("ListRowName", 20.0f, 0.0f), Label("ListLvMark", "Lv", 560.0f, 0.0f),
      Text("ListRowLevel", 640.0f, 0.0f),
      // The mark of the unit picked first for a design, inside the panel
      // beside the row's level.
      Folder("ListPicked", {Label("ListPickedMark", "1", 700.0f, 0.0f)})};
  return {back,
          Folder("ListTitle",
                 {Switch("SWListKind", 4,
                         {Folder("UnitTitle", {Label("UnitListWords", "Units")}),
                          Folder("WarshipTitle", {Label("WarshipListWords", "Warships")}),
                          Folder("SfsTitle", {Label("SfsListWords", "Carrier platforms")}),
                          Folder("PartTitle", {Label("PartListWords", "Option parts")})})},
                 140.0f, 120.0f),
          Text("ListCount", 700.0f, 120.0f),
          Folder("Rows", {Loop("ListRowLoop", 9, row, 0.0f, 44.0f)}, 140.0f, 180.0f),
          Switch("ListEmpty", 2,
                 {Folder("ListHasRows"),
                  Folder("ListNoRows", {Label("ListNoRowsWords", "None", 160.0f, 200.0f)})}),
          Folder("ListBack",
                 {Button("return", 0), LabelOnButton("ListReturnMark", "Back", kButtonWidth)},
                 140.0f, 590.0f)};
}
}  // namespace

// The design and exchange screens' package "briefingroom": "Design" (the
// pair or the carousel of the design list over the result panel),
// "Exchange" (the offers and the comparison) and "List_MS" (the machine's
// status beside the offers).
std::string BuildBriefingRoomPackage() {
  NodeSpec exchangeBack = Fill("ExchangeBack", 1040, 860.0f, 820.0f, 80.0f);
  exchangeBack.rgb = 0x101820u;
  NodeSpec statusBack = Fill("StatusBack", 720, 860.0f, 60.0f, 80.0f);
  statusBack.rgb = 0x182838u;
  // The name box: 40 .. 440 of the row (the text box is 400 wide).
  NodeSpec listNameBase = Fill("ListNameBase", 400, 40.0f, 40.0f, 4.0f);
  listNameBase.rgb = 0x101820u;
  listNameBase.stencil = 1;
  NodeSpec listNameScroll = Text("ListNameScroll", 40.0f, 0.0f);
  listNameScroll.stencil = 2;
  NodeSpec listNameNormal = Text("ListNameNormal", 40.0f, 0.0f);
  listNameNormal.stencil = 2;
  const std::vector<NodeSpec> offerRow = {
      RowButton("ExchangeListBtn", 880.0f, 1), Picture("ListImage", 64.0f, -72.0f, -8.0f),
      Folder("SelectCursor", {Rect("OfferCursorBar", 8, -16.0f, 0.0f)}),
      Folder("ProfileBtnFolder",
             {Button("BtnProfile", 2), LabelOnButton("ProfileBtnMark", "Status", kButtonWidth)},
             900.0f, 0.0f),
      // The selected row's name slides through its box (clipped to the
      // box's base, which the screen gives each row's reference); the
      // others rest.
      listNameBase,
      Switch("ListNameSW", 2,
             {Folder("ListNameOn", {listNameScroll}), Folder("ListNameOff", {listNameNormal})}),
      Folder("ListNew", {Label("ListNewMark", "NEW", 300.0f, 0.0f)}),
      Folder("IconProduct", {Label("OfferProductMark", "Producible", 420.0f, 0.0f)}),
      Folder("IconProfile", {Label("OfferProfileMark", "Profile", 560.0f, 0.0f)})};
  // A stat row: caption, value, and the bonus in its sub folder.
  const auto stat = [](const std::string& folder, const char* caption, const std::string& value,
                       const std::string& sub, const std::string& subText, float x, float y) {
    return Folder(folder,
                  {Label(folder + "Caption", caption, 0.0f, 0.0f), Text(value, 120.0f, 0.0f),
                   Folder(sub, {Text(subText, 240.0f, 0.0f)})},
                  x, y);
  };
  const auto aptitudes = [](const std::string& loop, const std::string& folder,
                            const std::string& name, const std::string& rank, float x, float y) {
    return Folder(
        loop + "Place",
        // Name and rank left-aligned in boxes of their own, so that the
        // rank stays beside its name inside the panel.
        {Loop(loop, 5, {Folder(folder, {BoxText(name, 100), BoxText(rank, 40, 110.0f, 0.0f)})},
              0.0f, 44.0f)},
        x, y);
  };
  // The status marks: none, form B, extra action, combination, carrier
  // platform, form A.
  const auto icons = [](const std::string& loop, const std::string& icon, float x, float y) {
    std::vector<NodeSpec> marks = {Folder(icon + "None")};
    int n = 0;
    for (const char* words : {"FormB", "Extra", "Combine", "SFS", "FormA"}) {
      const std::string mark = icon + "Mark" + std::to_string(++n);
      marks.push_back(Folder(mark, {Label(mark + "Words", words, 0.0f, 0.0f)}));
    }
    return Folder(loop + "Place", {Loop(loop, 1, {Switch(icon, 6, marks)}, 110.0f, 0.0f)}, x, y);
  };
  NodeSpec compareBack = Fill("CompareBack", 980, 860.0f, -20.0f, -20.0f);
  compareBack.rgb = 0x0C1420u;
  std::vector<NodeSpec> compare = {
      compareBack,
      Picture("SrcChip", 48.0f, 400.0f, 48.0f),
      Picture("DstChip", 48.0f, 880.0f, 48.0f),
      Label("CompareCaption", "Exchange this unit?", 0.0f, 0.0f),
      Text("SrcName", 0.0f, 48.0f),
      Text("DstName", 480.0f, 48.0f),
      Folder("SrcIconProduct", {Label("SrcProductMark", "Producible", 0.0f, 0.0f)}, 0.0f, 96.0f),
      Folder("SrcIconProfile", {Label("SrcProfileMark", "Profile", 0.0f, 0.0f)}, 200.0f, 96.0f),
      Folder("DstIconProduct", {Label("DstProductMark", "Producible", 0.0f, 0.0f)}, 480.0f, 96.0f),
      Folder("DstIconProfile", {Label("DstProfileMark", "Profile", 0.0f, 0.0f)}, 680.0f, 96.0f),
      Label("CompareLv", "Lv", 0.0f, 144.0f),
      Text("SrcLV", 120.0f, 144.0f),
      Label("CompareHP", "HP", 0.0f, 192.0f),
      Text("SrcHP", 120.0f, 192.0f),
      Text("DstHP", 600.0f, 192.0f),
      Label("CompareEN", "EN", 0.0f, 240.0f),
      Text("SrcEN", 120.0f, 240.0f),
      Text("DstEN", 600.0f, 240.0f),
      Text("SrcSize", 120.0f, 480.0f),
      Text("DstSize", 600.0f, 480.0f),
      icons("IconStatusLoop", "SWIcon", 0.0f, 528.0f),
      icons("IconStatusLoop_1", "SWIcon_1", 480.0f, 528.0f),
      aptitudes("AptiSrcLoop", "AptitudeSrc", "AptiSrcName", "AptiSrcRank", 0.0f, 576.0f),
      aptitudes("AptiDstLoop", "AptitudeDst", "AptiDstName", "AptiDstRank", 480.0f, 576.0f)};
  float y = 288.0f;
  for (const auto& [key, caption] : {std::pair{"Atk", "Attack"}, std::pair{"Def", "Defense"},
                                     std::pair{"Mob", "Mobility"}, std::pair{"Mov", "Move"}}) {
    for (const char* side : {"Src", "Dst"}) {
      const std::string k = key;
      compare.push_back(stat(side + k + "Param", caption, side + k, "Sub" + k + side,
                             side + std::string("Sub") + k, side[0] == 'S' ? 0.0f : 480.0f, y));
    }
    y += 48.0f;
  }
  // The maxima keep left in their boxes just after the centred "/", so
  // that a long one never grows back against it.
  std::vector<NodeSpec> status = {
      statusBack,
      Picture("ImageL_Shadow", 200.0f, 536.0f, 124.0f),
      Picture("ImageL", 200.0f, 530.0f, 118.0f),
      Text("BaseName", 100.0f, 120.0f),
      Label("LvMark", "Lv", 100.0f, 180.0f),
      Text("LevelNum", 160.0f, 180.0f),
      Label("HPCaption", "HP", 100.0f, 240.0f),
      Text("ParamHP", 220.0f, 240.0f),
      Label("HPSlash", "/", 330.0f, 240.0f),
      BoxText("ParamHPMax", 140, 544.0f, 240.0f),
      Folder("HPGauge", {Rect("HPGaugeBar", 200)}, 100.0f, 280.0f),
      Label("ENCaption", "EN", 100.0f, 300.0f),
      Text("ParamEN", 220.0f, 300.0f),
      Label("ENSlash", "/", 330.0f, 300.0f),
      BoxText("ParamENMax", 140, 544.0f, 300.0f),
      Folder("ENGauge", {Rect("ENGaugeBar", 200)}, 100.0f, 340.0f),
      stat("AttackParam", "Attack", "ParamAtk", "SubAtk", "ParamSubAtk", 100.0f, 360.0f),
      stat("DefenseParam", "Defense", "ParamDef", "SubDef", "ParamSubDef", 100.0f, 420.0f),
      stat("MobParam", "Mobility", "ParamMob", "SubMob", "ParamSubMob", 100.0f, 480.0f),
      stat("MovParam", "Move", "ParamMov", "SubMov", "ParamSubMov", 100.0f, 540.0f),
      Label("SizeCaption", "Size", 100.0f, 600.0f),
      Text("ParamSize", 220.0f, 600.0f),
      Label("PointCaption", "Points", 100.0f, 660.0f),
      Text("EnhancedPoint", 220.0f, 660.0f),
      Label("EXPCaption", "EXP", 100.0f, 720.0f),
      Text("ParamEXP", 220.0f, 720.0f),
      Label("EXPSlash", "/", 330.0f, 720.0f),
      BoxText("ParamEXPMax", 140, 544.0f, 720.0f),
      Folder("EXPGaugeBase", {Rect("EXPGaugeBaseBar", 300)}, 100.0f, 770.0f),
      Folder("EXPGauge", {Tinted(Rect("EXPGaugeBar", 300), 0x40A0E0u)}, 100.0f, 770.0f),
      icons("IconStatusLoop", "SWIcon", 100.0f, 820.0f),
      aptitudes("AptiLoop", "Aptitude", "AptiName", "AptiRank", 600.0f, 360.0f)};
  return BuildTreePackage(
      "briefingroom",
      {{"Design", DesignScreenNodes("Up/Down: browse   Confirm: register all", false)},
       {"Exchange",
        {exchangeBack, Label("ExchangeCaption", "Exchange offers", 880.0f, 120.0f),
         Folder("Offers", {Loop("ExchangeLoop", 4, offerRow, 0.0f, 72.0f)}, 880.0f, 200.0f),
         Picture("PicupShadow", 200.0f, 1506.0f, 526.0f),
         Picture("PicupImage", 200.0f, 1500.0f, 520.0f), Text("PicupName", 880.0f, 520.0f),
         Label("ExchangeKeys", "Left/Right: choose   Confirm: exchange   Cancel: back", 880.0f,
               860.0f),
         Button("return", 0), LabelOnButton("ReturnMark", "Back", kButtonWidth),
         Folder("PicupCompare", compare, 880.0f, 140.0f)}},
       {"FilterTab", TrainFilterTabNodes()},
       {"List_MS", status},
       {"RosterList", RosterListNodes()}});
}

// The training screen's Back and OK buttons take clicks on their labels too,
// which stand to the right of the buttons' corners.
constexpr float kTrainCommandWidth = 260.0f;

// The pane tabs start right of the left pane arrow's hit area; the right
// arrow follows the three tabs.
constexpr float kTrainPaneTabsX = kTrainCommandWidth + 20.0f;

// A pane arrow of the training screen: its hit area spans its label as the
// Back and OK buttons' do.
NodeSpec PaneArrow(const char* name, int number, const char* mark, const char* words) {
  NodeSpec button = Button(name, number, {Label(mark, words)});
  button.hitWidth = kTrainCommandWidth;
  return button;
}

// A step button of a stat row, right of the row's gauge, with its sign
// over it (shown in every look the screen gives the button).
constexpr float kTrainStepX = 940.0f;
constexpr float kTrainStepPitch = 90.0f;
constexpr float kTrainStepWidth = 80.0f;
NodeSpec StepButton(const char* name, int number, const char* mark, const char* words) {
  NodeSpec button = Button(name, number);
  button.hitWidth = kTrainStepWidth;
  return Folder(std::string(name) + "Place", {button, LabelOnButton(mark, words, kTrainStepWidth)},
                kTrainStepX + kTrainStepPitch * static_cast<float>(number - 1), 0.0f);
}

// The stock panel's order toggle and sort button.
constexpr const char* kTrainOrderToggle = kOrderToggleLayoutName;
constexpr float kTrainSmallButton = 120.0f;
// The stock tab strip stands above the stock rows.
constexpr float kTrainFilterX = 880.0f;
constexpr float kTrainFilterY = 222.0f;
// The first stat row's gauge: the status pane (120, 240), its rows (0, 48)
// and the gauge in a row (720, 4).
constexpr float kTrainGaugeUpX = 840.0f;
constexpr float kTrainGaugeUpY = 292.0f;

std::string BuildTrainCharaPackage() {
  NodeSpec cellEmpty = Rect("GaugeEmpty", 32);
  cellEmpty.rgb = 0x303840u;
  NodeSpec cellStored = Rect("GaugeStored", 32);
  cellStored.rgb = 0x40A0E0u;
  NodeSpec cellBought = Rect("GaugeBought", 32);
  cellBought.rgb = 0xE0C040u;
  const std::vector<NodeSpec> statRow = {
      // The panel ends where the step buttons begin: each takes its own
      // clicks.
      RowButton("StatusPanel", kTrainStepX - 20.0f),
      Folder("StatusCursor", {Rect("StatusCursorBar", 8, -16.0f, 0.0f)}),
      Text("ParamName", 0.0f, 0.0f),
      Text("ParamBefore", 300.0f, 0.0f),
      Text("ParamAfter", 420.0f, 0.0f),
      Text("ParamCapital", 540.0f, 0.0f),
      Folder("Gauge",
             {Loop("GaugeLoop", 5,
                   {Switch("GaugeSwitch", 3,
                           {Folder("Empty", {cellEmpty}), Folder("Stored", {cellStored}),
                            Folder("Bought", {cellBought})})},
                   40.0f, 0.0f)},
             720.0f, 4.0f),
      StepButton("Minus10Btn", 1, "Minus10Mark", "-10"),
      StepButton("MinusBtn", 2, "MinusMark", "-"),
      StepButton("PlusBtn", 3, "PlusMark", "+"),
      StepButton("Plus10Btn", 4, "Plus10Mark", "+10")};
  const std::vector<NodeSpec> summaryRow = {
      // The empty row's dash stands where the name does; the kind mark
      // keeps left in its box ahead of the name.
      Switch("SWAbilityExist", 2,
             {Folder("Filled"), Folder("Empty", {BoxLabel("NoAbility", "-", 320, 40.0f, 0.0f)})}),
      Switch("SWPersonalAbiType", 3,
             {Folder("NoKind"), Folder("KindMark", {BoxLabel("KindText", "*", 24, -24.0f, 0.0f)}),
              Folder("NoKindMark")}),
      ClippedText("AbilityName", 320, 40.0f, 0.0f)};
  const std::vector<NodeSpec> skillRow = {
      RowButton("SkillBtn", 600.0f),
      Folder("SkillCursor", {Rect("SkillCursorBar", 8, -16.0f, 0.0f)}),
      Switch("SkillNameSwitch", 2, {Folder("SkillOn"), Folder("SkillOff")}),
      Picture("SkillListIcon", 32.0f, 0.0f, 0.0f),
      Text("SkillListName", 40.0f, 0.0f),
      Folder("SetIcon", {Label("SetMark", "SET", 520.0f, 0.0f)})};
  const std::vector<NodeSpec> equipRow = {
      RowButton("AbilityEquipBtn", 600.0f),
      Folder("AbiEqCursor", {Rect("EquipCursorBar", 8, -16.0f, 0.0f)}),
      Switch("AbiEquipNameSwitch", 2, {Folder("EquipOn"), Folder("EquipOff")}),
      Switch("SWAbiType", 3,
             {Folder("NoType"), Folder("SlotType", {Label("SlotMark", "Slot")}),
              Folder("OwnType", {Label("OwnMark", "Own")})}),
      Switch(
          "SWEquipAbiExist", 2,
          {Folder("EquipFilled"), Folder("EquipEmpty", {Label("EmptyMark", "-", 100.0f, 0.0f)})}),
      Text("AbilityEquipName", 100.0f, 0.0f)};
  const std::vector<NodeSpec> stockRow = {
      RowButton("AbilityStockBtn", 760.0f),
      Folder("AbilityStockCursor", {Rect("StockCursorBar", 8, -16.0f, 0.0f)}),
      Folder("AbilityNEW", {Label("StockNewMark", "NEW", 0.0f, 0.0f)}),
      Switch("AbiStockNameSwitch", 2, {Folder("StockOn"), Folder("StockOff")}),
      Text("AbilityStockName", 80.0f, 0.0f),
      Text("AbilityStockNum", 520.0f, 0.0f),
      Text("AbilityStockPrice", 620.0f, 0.0f)};
  NodeSpec back = Fill("TrainBack", 1800, 860.0f, 60.0f, 80.0f);
  back.rgb = 0x101820u;
  return BuildTreePackage(
      "tranichara",
      {{"TrainChara",
        {back,
         Folder("PaneStrip",
                {Loop("TypeLoop", 3, {RowButton("TypeBtn", 240.0f), Text("TypeText", 16.0f, 0.0f)},
                      260.0f, 0.0f)},
                kTrainPaneTabsX, 100.0f),
         // The pane arrows show the list-cursor packages, whose buttons
         // take the clicks.
         Folder("PaneArrows",
                {Folder("LeftArrow", {ExternalOf("LCursorExt", "list_cursor2_L")}),
                 Folder("RightArrow", {ExternalOf("RCursorExt", "list_cursor2_R")},
                        kTrainPaneTabsX + 3.0f * 260.0f, 0.0f)},
                0.0f, 100.0f),
         // Its words start just right of the right arrow's hit area, clear of
         // the picture.
         Label("PaneKeys", "L2/R2: pane", kTrainPaneTabsX + 3.0f * 260.0f + 120.0f, 100.0f),
         // The looping decorations: the header band, the OK row's cursor,
         // the pane strip's cursor and the new mark of the stock's head.
         External("TrainHeaderAnime", 0.0f, 60.0f), External("cursol_3", 1560.0f, 964.0f),
         External("cursor_anime", kTrainPaneTabsX - 8.0f, 140.0f),
         External("icon_new", 1640.0f, 264.0f),
         // Top right, clear of the training cost and the stock list's head.
         Folder("ImageFolder",
                {Picture("CharaShadow", 120.0f, 4.0f, 4.0f),
                 Picture("CharaImage", 120.0f, 0.0f, 0.0f)},
                1780.0f, 96.0f),
         Label("LevelMark", "Lv", 120.0f, 170.0f), Text("LevelNum", 170.0f, 170.0f),
         Text("CharaName", 280.0f, 170.0f),
         Folder("CapitalFolder",
                {Label("CapitalCaption", "Training cost"), Text("CapitalNum", 260.0f, 0.0f)},
                1100.0f, 170.0f),
         Folder(
             "StatusInfo",
             {Label("StatHeadName", "Stat", 0.0f, 0.0f), Label("StatHeadNow", "Now", 300.0f, 0.0f),
              Label("StatHeadAfter", "After", 420.0f, 0.0f),
              Label("StatHeadCost", "Next", 540.0f, 0.0f),
              Label("StatKeys", "Left/Right: 1 step   L1/R1: 10 steps", 720.0f, 0.0f),
              Folder("StatRows", {Loop("StatusLoop", 11, statRow, 0.0f, 52.0f)}, 0.0f, 48.0f),
              // Right of the step buttons and below the picture.
              Tinted(Fill("InfoBase", 420, 440.0f, 1300.0f, 90.0f), 0x182838u),
              Label("SetSkillCaption", "Set skill", 1320.0f, 100.0f),
              Picture("SkillIcon", 32.0f, 1320.0f, 144.0f),
              ClippedText("SkillName", 340, 1360.0f, 144.0f),
              Label("EquipCaption", "Abilities", 1320.0f, 220.0f),
              Folder("Summary", {Loop("AbilityLoop", 6, summaryRow, 0.0f, 44.0f)}, 1320.0f,
                     264.0f)},
             120.0f, 240.0f),
         Folder(
             "SkillInfo",
             {Label("SkillCaption", "Learned skills", 0.0f, 0.0f),
              Folder("SkillRows", {Loop("SkillLoop", 9, skillRow, 0.0f, 56.0f)}, 0.0f, 48.0f),
              ClippedText("SkillListName_SCR", 520, 800.0f, 48.0f),
              Text("SkillEffect", 800.0f, 100.0f),
              Label("SkillTypeCaption", "Type", 800.0f, 200.0f), Text("SkillType", 940.0f, 200.0f),
              Label("SkillTargetCaption", "Target", 800.0f, 248.0f),
              Text("SkillTarget", 940.0f, 248.0f), Text("SkillArea", 800.0f, 296.0f)},
             120.0f, 240.0f),
         Folder("AbilityInfo",
                {Folder("EquipHeader", {Label("EquipHeadText", "Equipment")}),
                 Folder("StockHeader", {Label("StockHeadText", "Choose from the stock")}),
                 Label("EquipKeys", "Decide: commands   Detail: take out", 0.0f, 560.0f),
                 Folder("EquipRows", {Loop("AbilityEquipLoop", 9, equipRow, 0.0f, 52.0f)}, 0.0f,
                        48.0f),
                 ClippedText("AbilityEquipNameSCR", 640, 0.0f, 600.0f),
                 Text("AbilityEquipEffect", 0.0f, 640.0f),
                 // The order toggle with its marks, and the sort button.
                 Folder("OrderPlace", {External(kTrainOrderToggle)}, 1420.0f, 500.0f),
                 Folder("filter",
                        {RowButton("BtnFilter", kTrainSmallButton),
                         LabelOnButton("FilterMark", "Sort", kTrainSmallButton)},
                        1550.0f, 500.0f),
                 Label("StockHeadCount", "Qty", 1280.0f, 24.0f),
                 Label("StockHeadPrice", "Price", 1380.0f, 24.0f),
                 Folder("StockRows", {Loop("AbilityStockLoop", 8, stockRow, 0.0f, 52.0f)}, 760.0f,
                        60.0f),
                 Folder("AbiStockText"), ClippedText("AbilityStockNameSCR", 640, 760.0f, 500.0f),
                 Text("AbilityStockEffect", 760.0f, 540.0f)},
                120.0f, 240.0f),
         // Where the stock tab strip and the two scroll bars stand, and
         // where the level-up mark stands for the first stat row: on its
         // gauge (the pane, the rows' folder and the gauge's own place).
         Folder("FilterPos", {}, kTrainFilterX, kTrainFilterY),
         Folder("NullGaugePos", {}, kTrainGaugeUpX, kTrainGaugeUpY),
         Tinted(Fill("SkillScroll", 16, 9.0f * 56.0f, 730.0f, 288.0f), 0x303840u),
         Tinted(Fill("AbilityScroll", 16, 8.0f * 52.0f - 20.0f, 1648.0f, 320.0f), 0x303840u),
         Folder("LOCK"),
         Folder("OKBtnFolder", {RowButton("OKBtn", kTrainCommandWidth), Label("OKMark", "OK")},
                1600.0f, 960.0f),
         Folder("ReturnFolder",
                {RowButton("return", kTrainCommandWidth), Label("ReturnMark", "Back")}, 120.0f,
                960.0f)}},
       {"TrainGUp", {Folder("GaugeUp", {Label("GaugeUpMark", "UP", 0.0f, 0.0f)})}}});
}

std::string BuildTopMenuPackage() {
  LayoutPackage package;
  const std::pair<const char*, Pb::LayoutManager> layouts[] = {
      {"TopBG", BuildTopBgLayout()},
      {"MenuBase", BuildMenuBaseLayout()},
      {"TopMenu", BuildTopMenuCommandLayout()},
      {"SituationTour", BuildSituationTourLayout()},
      {"SeriesSelectBG", BuildSeriesSelectBgLayout()},
      {"SeriesSelectLogo", BuildSeriesSelectLogoLayout()},
      {"StageSelect", BuildStageSelectLayout()},
      {"StageStart", BuildStageStartLayout()},
      {"StageAbiHolder", BuildStageAbiHolderLayout()},
      {"GetDragon", BuildGetDragonLayout()},
      {"GetDragonBG", BuildGetDragonBgLayout()},
      {"StageFlow", BuildStageFlowLayout()},
      {"ProfileAnnounce", BuildProfileAnnounceLayout()},
  };
  for (const auto& [name, layout] : layouts)
    package.Add(std::string(name) + ".lab", layout.SerializeAsString());
  package.Add(std::string(kTopMenuPackageName) + kTextureDictionaryExtension,
              BuildTextureDictionary(), false);
  return package.Finish();
}

std::string BuildGetInformationPackage() {
  return BuildSinglePackage(kGetInfoLayoutName, BuildGetInformationLayout());
}

std::string BuildEmbedPackage() { return BuildSinglePackage(kEmbedLayoutName, BuildEmbedLayout()); }

std::string BuildNowLoadingPackage() {
  return BuildSinglePackage(kNowLoadingLayoutName, BuildNowLoadingLayout());
}

std::string BuildInformationMessagePackage() {
  return BuildSinglePackage(kInformationMessageLayoutName, BuildInformationMessageLayout());
}

std::string BuildStudioLogoPackage() {
  return BuildSinglePackage(kStudioLogoLayoutName, BuildStudioLogoLayout());
}

std::string BuildAutosaveGuidePackage() {
  return BuildSinglePackage(kAutosaveGuideLayoutName, BuildAutosaveGuideLayout());
}

std::string BuildAutoSaveIconPackage() {
  return BuildSinglePackage(kAutoSaveIconLayoutName, BuildAutoSaveIconLayout());
}

std::string BuildTitleScreenPackage() {
  LayoutPackage package;
  package.Add(std::string(kTitleScreenLayoutName) + ".lab",
              BuildTitleScreenLayout().SerializeAsString());
  package.Add(std::string(kTitleScreenPackageName) + kTextureDictionaryExtension,
              BuildTextureDictionary(), false);
  return package.Finish();
}

// The title's cursor turns like the save icon.
std::string BuildTitleCursorPackage() {
  return BuildSinglePackage(kTitleCursorLayoutName, BuildAutoSaveIconLayout());
}

std::string BuildConfigPackage() {
  return BuildSinglePackage(kConfigLayoutName, BuildConfigLayout());
}

std::string BuildConfigSliderPackage() {
  return BuildSinglePackage(kConfigSliderLayoutName, BuildConfigSliderLayout());
}

std::string BuildConfigKeyboardPackage() {
  return BuildSinglePackage(kConfigKeyboardLayoutName, BuildConfigKeyboardLayout());
}

std::string BuildDialogPackage() {
  return BuildSinglePackage(kDialogLayoutName, BuildDialogLayout());
}

std::string BuildScrollBarPackage() {
  return BuildSinglePackage(kScrollBarLayoutName, BuildScrollBarLayout());
}

std::string BuildStatusBasePackage() {
  return BuildTreePackage(kStatusBaseLayoutName, {{kStatusBaseLayoutName, StatusBaseNodes()}});
}

std::string BuildDetailedStatusPackage() {
  return BuildTreePackage(
      kDetailedStatusLayoutName,
      {{kDetailedStatusLayoutName, DetailedStatusNodes()}, {"boardingChip", BoardingChipNodes()}});
}

std::string BuildCharacterDetailedStatusPackage() {
  return BuildTreePackage(kCharacterDetailedStatusLayoutName,
                          {{kCharacterDetailedStatusLayoutName, CharacterDetailedStatusNodes()}});
}

std::string BuildRightDetailedStatusPackage() {
  return BuildTreePackage(kRightDetailedStatusLayoutName,
                          {{kRightDetailedStatusLayoutName, RightDetailedStatusNodes()},
                           {"HeadInformation", HeadInformationNodes()},
                           {"weaponDetail", WeaponDetailNodes()},
                           {"rightSubWindow", RightSubWindowNodes()},
                           {"msRightWindow", MsRightWindowNodes()},
                           {"characterRightWindow", CharacterRightWindowNodes()},
                           {"troopInformation", TroopInformationNodes()}});
}

std::string BuildSimpleStatusPackage() {
  return BuildTreePackage(kSimpleStatusLayoutName,
                          {{kSimpleStatusLayoutName, SimpleStatusNodes()}});
}

std::string BuildMapSimpleStatusPackage() {
  std::vector<NodeSpec> nodes = SimpleStatusNodes();
  nodes.insert(
      nodes.begin(),
      Tinted(Fill("Plate", static_cast<int>(kSimpleStatusWidth), kSimpleStatusHeight), 0x182030u));
  LayoutPackage package;
  package.Add(std::string(kSimpleStatusLayoutName) + ".lab",
              BuildTreeLayout(nodes, 0.0f, kSimpleStatusMapY).SerializeAsString());
  package.Add(std::string(kSimpleStatusLayoutName) + kTextureDictionaryExtension,
              BuildTextureDictionary(), false);
  return package.Finish();
}

std::string BuildSaveLoadMenuPackage() {
  return BuildSinglePackage(kSaveLoadMenuLayoutName, BuildSaveLoadMenuLayout());
}

std::string BuildSaveLoadListPackage() {
  return BuildSinglePackage(kSaveLoadListLayoutName, BuildSaveLoadListLayout());
}

std::string BuildSaveLoadDialogPackage() {
  return BuildSinglePackage(kSaveLoadDialogLayoutName, BuildSaveLoadDialogLayout());
}

std::string BuildTutorialDialogPackage() {
  return BuildSinglePackage(kTutorialDialogLayoutName, BuildTutorialDialogLayout());
}

std::string BuildTutorialListPackage() {
  return BuildTreePackage(kTutorialListLayoutName,
                          {{kTutorialListLayoutName, TutorialListNodes()}});
}

std::string BuildWarRecordPackage() {
  return BuildTreePackage(kWarRecordLayoutName, {{kWarRecordLayoutName, WarRecordNodes()}});
}

namespace {

// The pop-up command list. The base plate's texture: a dark blue field,
// a shade lighter towards the top, inside a one-texel light rim.
constexpr int kCommandBaseTexelsWide = 160;
constexpr int kCommandBaseTexelsHigh = 64;
uint32_t CommandBasePixel(int x, int y) {
  const bool rim =
      x == 0 || y == 0 || x == kCommandBaseTexelsWide - 1 || y == kCommandBaseTexelsHigh - 1;
  if (rim) return 0x6078B0F0u;
  const uint32_t shade = 0x28u - static_cast<uint32_t>(y) / 4u;  // 0x28 at the top to 0x19
  return (shade / 2u) << 24 | (shade * 3u / 4u) << 16 | shade << 8 | 0xE8u;
}

// The command list of `width`: the base plate "CommandBaseTex" (its height
// set by the menu from the rows), the accent strip "CommandRectSize" along
// its top (its height is part of the menu's), and the rows of
// "CommandListLoop": a plate button across the row (lit on the cursor
// row), the dimming band "UnavailableCommand" over the plate,
// the name "CommandName" (left-aligned, shrunk to its box) and, at the
// row's right end, the cost "ENConsumption". The close button
// "Xmark_button" stands above the plate's top-right corner.
Pb::LayoutManager BuildCommandLayout(float width) {
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  Pb::BaseItem* base = AddItem(root, Pb::Sprite, "CommandBaseTex");
  MakeSprite(base, kCommandBaseTexture, 0.0f, 0.0f, static_cast<float>(kCommandBaseTexelsWide),
             static_cast<float>(kCommandBaseTexelsHigh));
  SetSpriteSize(base, width, static_cast<float>(kCommandBaseTexelsHigh));
  SetItemRgb(AddRect(root, "CommandRectSize", 0.0f, 0.0f, width, kCommandRectHeight), 0x6078B0u);

  const float rowWidth = width - 2.0f * kCommandRowInset;
  const float rowHeight = kCommandRowStep - kCommandRowGap;
  Pb::BaseItem* rows = AddLoop(root, "CommandListLoop", kCommandRowInset,
                               kCommandRectHeight + kCommandRowGap / 2.0f, kCommandRowStep);
  AddPlateButton(rows, "CommandButton", 0.0f, 0.0f, rowWidth, rowHeight);
  Pb::BaseItem* unavailable = AddItem(rows, Pb::Folder, "UnavailableCommand");
  SetItemColor(AddRect(unavailable, "UnavailableBand", 0.0f, 0.0f, rowWidth, rowHeight), 0.0f, 0.0f,
               0.0f, 0.5f);
  // The name from a little in from the row's left to the cost's left.
  const float nameLeft = kCommandNameInset;
  Pb::BaseItem* name = AddItem(rows, Pb::Text, "CommandName", nameLeft, 0.0f);
  MakeText(name, "", Pb::FACE_MAIN_SMALL);
  for (Pb::TextParameter& p : *name->mutable_texture_holder_item()
                                   ->mutable_text_item()
                                   ->mutable_text_parameter()
                                   ->mutable_parameters()) {
    p.set_align_x(Pb::ALIGN_LEFT);
    SetSize(p.mutable_box_size(), rowWidth - nameLeft - kCommandCostWidth, rowHeight);
  }

  // The cost: one value, or the usable and the most uses of a skill; a
  // red band under it when the command cannot be taken.
  Pb::BaseItem* cost =
      AddItem(rows, Pb::Folder, "ENConsumption", rowWidth - kCommandCostWidth, 0.0f);
  SetItemRgb(AddRect(AddItem(cost, Pb::Folder, "ENConsumptionUnavailable"), "UnavailableCostBand",
                     0.0f, 4.0f, kCommandCostWidth - 4.0f, rowHeight - 8.0f),
             0x802020u);
  Pb::BaseItem* kind = AddSwitch(cost, "CosumptionTextSwitch", 2);
  const auto addValue = [&](Pb::BaseItem* parent, const char* node, const char* text, float x,
                            float valueWidth) {
    Pb::BaseItem* value = AddItem(parent, Pb::Text, node, x, 0.0f);
    MakeText(value, text, Pb::FACE_MAIN_SMALL);
    SetTextBox(value, valueWidth, rowHeight);
  };
  const float half = (kCommandCostWidth - 4.0f) / 2.0f;
  addValue(kind->mutable_children(0), "ENValueText", "", 0.0f, kCommandCostWidth - 4.0f);
  addValue(kind->mutable_children(1), "UsableSkillCount", "", 0.0f, half - 6.0f);
  addValue(kind->mutable_children(1), "SkillCountSlash", "/", half - 6.0f, 12.0f);
  addValue(kind->mutable_children(1), "MaxSkillCount", "", half + 6.0f, half - 6.0f);

  // The shared close button is a bare hit area: the folder gives it its
  // plate and label, and the menu shows or hides the three together.
  Pb::BaseItem* close = AddItem(root, Pb::Folder, "Xmark_button", width - kSaveLoadBackWidth,
                                -kSaveLoadBackHeight - kCommandCloseGap);
  AddShade(close, "CloseButtonPlate", 0.0f, 0.0f, kSaveLoadBackWidth, kSaveLoadBackHeight,
           kTitleRowNormal, 1.0f);
  AddMessageText(close, "CloseButtonLabel", kCommandCloseTextId, 0.0f, 0.0f, kSaveLoadBackWidth,
                 kSaveLoadBackHeight, Pb::FACE_MAIN_SMALL);
  Pb::BaseItem* closeButton = AddItem(close, Pb::External, "CloseButton");
  closeButton->mutable_file_item()->set_file_name("Xmark_button");
  closeButton->mutable_file_item()->mutable_external_item()->set_anime_index(0);
  return manager;
}

}  // namespace

std::string BuildCommandPackage(const std::string& name) {
  LayoutPackage package;
  const float width = name == kCommandLongLayoutName ? kCommandLongMenuWidth : kCommandMenuWidth;
  package.Add(name + ".lab", BuildCommandLayout(width).SerializeAsString());
  ZipWriter dictionary;
  dictionary.Add(kCommandBaseTexture,
                 RawTexture(kCommandBaseTexelsWide, kCommandBaseTexelsHigh, CommandBasePixel));
  package.Add(name + kTextureDictionaryExtension, dictionary.Finish(), false);
  return package.Finish();
}

namespace {

// The map's system menu: the panel at the top right, the open command's
// sub-list to its left and the information panel under the sub-list.
Pb::LayoutManager BuildSystemCommandLayout() {
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  for (Pb::BaseParameter& record : *root->mutable_base_parameter()->mutable_parameters()) {
    record.mutable_position()->mutable_constant()->set_x(kSystemCommandX);
    record.mutable_position()->mutable_constant()->set_y(kSystemCommandY);
  }
  const float width = kSystemCommandWidth;
  const float rowWidth = width - 2.0f * kCommandRowInset;
  const float rowHeight = kSystemCommandRowStep - kCommandRowGap;
  Pb::BaseItem* base = AddItem(root, Pb::Sprite, "SystemCommandBaseTex");
  MakeSprite(base, kCommandBaseTexture, 0.0f, 0.0f, static_cast<float>(kCommandBaseTexelsWide),
             static_cast<float>(kCommandBaseTexelsHigh));
  SetSpriteSize(base, width, static_cast<float>(kCommandBaseTexelsHigh));
  AddMessageText(root, "SystemCommandTitle", kSystemCommandTitleTextId, kCommandRowInset, 4.0f,
                 rowWidth, kSystemCommandFirstRowY - 8.0f, Pb::FACE_MAIN_SMALL, true);

  const auto addRows = [&](Pb::BaseItem* parent, const char* loopName, const char* buttonName,
                           const char* nameNode, const char* disabledNode, float y,
                           float plateWidth) {
    Pb::BaseItem* rows = AddLoop(parent, loopName, kCommandRowInset, y, kSystemCommandRowStep);
    AddPlateButton(rows, buttonName, 0.0f, 0.0f, plateWidth, rowHeight);
    if (disabledNode != nullptr) {
      SetItemColor(AddRect(AddItem(rows, Pb::Folder, disabledNode), "DisableBand", 0.0f, 0.0f,
                           plateWidth, rowHeight),
                   0.0f, 0.0f, 0.0f, 0.5f);
    }
    AddBoxText(rows, nameNode, kCommandNameInset, 0.0f, plateWidth - kCommandNameInset - 8.0f,
               rowHeight, true, Pb::FACE_MAIN_SMALL);
  };
  addRows(root, "CommandLoop", "CommandButton", "CommandName", "DisableTex",
          kSystemCommandFirstRowY, rowWidth);
  // The cursor's mark at the left of the focused command row, hidden while
  // a sub-list has the cursor.
  Pb::BaseItem* rows = root->mutable_children(root->children_size() - 1);
  Pb::BaseItem* cursor =
      AddItem(StateView(rows->mutable_children(0), 2), Pb::Folder, "CursorExternal");
  SetItemRgb(AddRect(cursor, "CursorMark", -14.0f, rowHeight / 2.0f - 6.0f, 10.0f, 12.0f),
             0xFFC060u);

  Pb::BaseItem* sub = AddItem(root, Pb::Folder, "SubCommandFolder", kSubCommandX, kSubCommandY);
  Pb::BaseItem* subBase = AddItem(sub, Pb::Sprite, "SubCommandBaseTex");
  MakeSprite(subBase, kCommandBaseTexture, 0.0f, 0.0f, static_cast<float>(kCommandBaseTexelsWide),
             static_cast<float>(kCommandBaseTexelsHigh));
  SetSpriteSize(subBase, kSubCommandWidth, static_cast<float>(kCommandBaseTexelsHigh));
  addRows(sub, "SubCommandLoop", "SubCommandButton", "SubCommandName", nullptr,
          kSubCommandFirstRowY, kSubCommandWidth - 2.0f * kCommandRowInset);

  // The information panel: turn, funds, open quests (a button that opens
  // their list) and the difficulty.
  Pb::BaseItem* info =
      AddItem(root, Pb::Folder, "informationDisplay", kSubCommandX, kSystemInformationY);
  AddShade(info, "InformationPlate", 0.0f, 0.0f, kSubCommandWidth, kSystemInformationHeight,
           0x182030u, 1.0f);
  const float labelWidth = 130.0f;
  const float valueX = kCommandRowInset + labelWidth;
  const float valueWidth = kSubCommandWidth - valueX - 2.0f * kCommandRowInset;
  const auto addLine = [&](Pb::BaseItem* parent, const char* label, int32_t textId,
                           const char* value, float y) {
    AddMessageText(parent, label, textId, 2.0f * kCommandRowInset, y, labelWidth, rowHeight,
                   Pb::FACE_MAIN_SMALL, true);
    AddBoxText(parent, value, valueX, y, valueWidth, rowHeight, false, Pb::FACE_MAIN_SMALL);
  };
  addLine(info, "TurnLabel", kSystemTurnTextId, "TurnText", 8.0f);
  addLine(info, "CapitalLabel", kSystemCapitalTextId, "CapitalText", 8.0f + kSystemCommandRowStep);
  addLine(info, "ScoreLabel", kSystemScoreTextId, "ScoreText", 8.0f + 2.0f * kSystemCommandRowStep);
  Pb::BaseItem* quests = AddItem(info, Pb::Folder, "TargetQuest");
  AddPlateButton(quests, "QuestButton", kCommandRowInset, 8.0f + 3.0f * kSystemCommandRowStep,
                 kSubCommandWidth - 2.0f * kCommandRowInset, rowHeight);
  addLine(quests, "QuestLabel", kSystemQuestTextId, "QuestCount",
          8.0f + 3.0f * kSystemCommandRowStep);
  Pb::BaseItem* level = AddSwitch(info, "DifficultSwitch", kSystemDifficultyCount);
  for (int i = 0; i < kSystemDifficultyCount; ++i) {
    AddMessageText(level->mutable_children(i), "DifficultText", kSystemDifficultyTextIds[i],
                   2.0f * kCommandRowInset, 8.0f + 4.0f * kSystemCommandRowStep,
                   kSubCommandWidth - 4.0f * kCommandRowInset, rowHeight, Pb::FACE_MAIN_SMALL,
                   true);
  }

  // The close button above the panel's top right, as on the pop-up list.
  Pb::BaseItem* close = AddItem(root, Pb::Folder, "Xmark_button", width - kSaveLoadBackWidth,
                                -kSaveLoadBackHeight - kCommandCloseGap);
  AddShade(close, "CloseButtonPlate", 0.0f, 0.0f, kSaveLoadBackWidth, kSaveLoadBackHeight,
           kTitleRowNormal, 1.0f);
  AddMessageText(close, "CloseButtonLabel", kCommandCloseTextId, 0.0f, 0.0f, kSaveLoadBackWidth,
                 kSaveLoadBackHeight, Pb::FACE_MAIN_SMALL);
  Pb::BaseItem* closeButton = AddItem(close, Pb::External, "CloseButton");
  closeButton->mutable_file_item()->set_file_name("Xmark_button");
  closeButton->mutable_file_item()->mutable_external_item()->set_anime_index(0);
  return manager;
}

}  // namespace

std::string BuildSystemCommandPackage() {
  LayoutPackage package;
  const std::string name = kSystemCommandLayoutName;
  package.Add(name + ".lab", BuildSystemCommandLayout().SerializeAsString());
  ZipWriter dictionary;
  dictionary.Add(kCommandBaseTexture,
                 RawTexture(kCommandBaseTexelsWide, kCommandBaseTexelsHigh, CommandBasePixel));
  package.Add(name + kTextureDictionaryExtension, dictionary.Finish(), false);
  return package.Finish();
}

// The slide every item gets in animation 1 is taken away again (the panel
// animates its forms itself).
void ClearSlides(Pb::BaseItem* item) {
  Pb::PbTimelineParamVec2F* position =
      item->mutable_base_parameter()->mutable_parameters(1)->mutable_position();
  position->set_animated(false);
  position->mutable_timeline()->clear_keys();
  for (Pb::BaseItem& child : *item->mutable_children()) ClearSlides(&child);
}

Pb::LayoutManager BuildTurnLimitLayout() {
  AnimationScope scope(2, kTurnLimitFormFrames);
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", kTurnLimitX, kTurnLimitY);
  root->mutable_folder_item()->mutable_root_item();
  constexpr float kRowStep = 40.0f, kRowHeight = 36.0f, kInset = 12.0f;
  constexpr float kShortWidth = 470.0f, kLongWidth = 640.0f, kGap = 10.0f;
  constexpr float kLabelWidth = 170.0f, kNumberWidth = 130.0f;
  constexpr uint32_t kPlate = 0x182030u, kHeadingPlate = 0x2C3C60u;
  const auto heading = [&](Pb::BaseItem* parent, const char* name, float width) {
    Pb::BaseItem* choice = AddSwitch(parent, name, 2);
    const int32_t ids[2] = {kTurnLimitEventBattleTextId, kTurnLimitStageTextId};
    for (int i = 0; i < 2; ++i) {
      Pb::BaseItem* child = choice->mutable_children(i);
      AddShade(child, "HeadingPlate", 0.0f, 0.0f, width, kRowHeight, kHeadingPlate, 0.9f);
      AddMessageText(child, "HeadingText", ids[i], kInset, 0.0f, kLabelWidth, kRowHeight,
                     Pb::FACE_MAIN_SMALL, true);
    }
  };
  const auto kindLabels = [&](Pb::BaseItem* row, const char* name) {
    Pb::BaseItem* labels = AddSwitch(row, name, 4);
    for (int kind = 0; kind < 4; ++kind) {
      AddMessageText(labels->mutable_children(kind), "KindText", kTurnLimitKindTextIds[kind],
                     kInset, 0.0f, kLabelWidth - kInset, kRowHeight, Pb::FACE_MAIN_SMALL, true);
    }
  };

  Pb::BaseItem* compact = AddItem(root, Pb::Folder, "ShortForm");
  heading(compact, "IsEventBattleShort", kShortWidth);
  AddMessageText(compact, "TurnsLabel", kTurnLimitTurnsTextId, kLabelWidth, 0.0f, kNumberWidth,
                 kRowHeight, Pb::FACE_MAIN_SMALL);
  AddMessageText(compact, "UnitsLabel", kTurnLimitUnitsTextId, kLabelWidth + kNumberWidth + kGap,
                 0.0f, kNumberWidth, kRowHeight, Pb::FACE_MAIN_SMALL);
  Pb::BaseItem* shortRows = AddLoop(compact, "ShortLoop", 0.0f, kRowStep, kRowStep);
  AddShade(shortRows, "RowPlate", 0.0f, 0.0f, kShortWidth, kRowHeight, kPlate, 0.85f);
  kindLabels(shortRows, "ShortSwitch");
  AddBoxText(shortRows, "VictoryTurn", kLabelWidth, 0.0f, kNumberWidth, kRowHeight, false,
             Pb::FACE_MAIN_SMALL);
  AddBoxText(shortRows, "VictoryUnit", kLabelWidth + kNumberWidth + kGap, 0.0f, kNumberWidth,
             kRowHeight, false, Pb::FACE_MAIN_SMALL);

  Pb::BaseItem* expanded = AddItem(root, Pb::Folder, "LongForm", kShortWidth + kGap, 0.0f);
  heading(expanded, "IsEventBattleLong", kLongWidth);
  Pb::BaseItem* longRows = AddLoop(expanded, "LongLoop", 0.0f, kRowStep, kRowStep);
  AddShade(longRows, "RowPlate", 0.0f, 0.0f, kLongWidth, kRowHeight, kPlate, 0.85f);
  kindLabels(longRows, "LongSwitch");
  Pb::BaseItem* texts = AddSwitch(longRows, "LongStrSwitch", 4);
  const char* names[4] = {"VictoryConditionText", "DefeatConditionText", "EventConditionText",
                          "ChallengeConditionText"};
  for (int kind = 0; kind < 4; ++kind) {
    Pb::BaseItem* script =
        AddLeftScriptText(texts->mutable_children(kind), names[kind], kLabelWidth, 2.0f,
                          kLongWidth - kLabelWidth - kInset, kRowHeight);
    for (Pb::BaseParameter& record : *script->mutable_base_parameter()->mutable_parameters())
      record.mutable_priority()->set_constant(kSaveLoadLabelPriority);
  }
  ClearSlides(root);
  // Animation 1: the long form fades in (the expanded form at its end).
  Pb::PbTimelineParamFloat* alpha = expanded->mutable_base_parameter()
                                        ->mutable_parameters(1)
                                        ->mutable_color()
                                        ->mutable_color_top_left()
                                        ->mutable_alpha();
  alpha->set_animated(true);
  const float frames = static_cast<float>(kTurnLimitFormFrames);
  AddLinearKey(alpha->mutable_timeline(), 0.0f, 0.0f, 1.0f / frames);
  AddLinearKey(alpha->mutable_timeline(), frames, 1.0f, 0.0f);
  return manager;
}

std::string BuildTurnLimitPackage() {
  LayoutPackage package;
  package.Add(std::string(kTurnLimitLayoutName) + ".lab",
              BuildTurnLimitLayout().SerializeAsString());
  package.Add(std::string(kTurnLimitLayoutName) + kTextureDictionaryExtension,
              BuildTextureDictionary(), false);
  return package.Finish();
}

std::string BuildScorePackage() {
  constexpr float kRowHeight = 44.0f, kInset = 16.0f;
  constexpr float kTextWidth = kScoreWidth - 2.0f * kInset;
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  AddShade(root, "Plate", kScoreX, kScoreY, kScoreWidth, kRowHeight, 0x182030u, 0.85f);
  AddBoxText(root, "ScoreText", kScoreX + kInset, kScoreY, kTextWidth, kRowHeight, false,
             Pb::FACE_MAIN_MEDIUM);
  Pb::BaseItem* bonus = AddItem(root, Pb::Folder, "Bonus", kScoreX, kScoreY + kRowHeight);
  AddShade(bonus, "BonusPlate", 0.0f, 0.0f, kScoreWidth, kRowHeight, 0x2C3C60u, 0.85f);
  const struct {
    const char* folder;
    const char* text;
  } rows[] = {{"GetScore", "GetScoreText"},
              {"Critical", "CriticalScoreText"},
              {"Overkill", "MultiplierText"}};
  for (const auto& row : rows) {
    Pb::BaseItem* folder = AddItem(bonus, Pb::Folder, row.folder);
    AddBoxText(folder, row.text, kInset, 0.0f, kTextWidth, kRowHeight, false, Pb::FACE_MAIN_SMALL);
  }
  ClearSlides(root);
  return BuildSinglePackage(kScoreLayoutName, manager);
}

std::string BuildSystemButtonPackage() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root =
      InitItem(manager.mutable_root(), Pb::Root, "Root", kSystemButtonX, kSystemButtonY);
  root->mutable_folder_item()->mutable_root_item();
  AddPlateButton(root, "Button", 0.0f, 0.0f, kSystemButtonWidth, kSystemButtonHeight);
  AddMessageText(root, "ButtonLabel", kSystemCommandTitleTextId, 0.0f, 0.0f, kSystemButtonWidth,
                 kSystemButtonHeight, Pb::FACE_MAIN_MEDIUM);
  ClearSlides(root);
  LayoutPackage package;
  package.Add(std::string(kSystemButtonLayoutName) + ".lab", manager.SerializeAsString());
  package.Add(std::string(kSystemButtonLayoutName) + kTextureDictionaryExtension,
              BuildTextureDictionary(), false);
  return package.Finish();
}

Pb::LayoutManager BuildConditionWindowLayout(bool victory) {
  constexpr float kX = 360.0f, kY = 60.0f, kWidth = 1200.0f, kHeight = 900.0f;
  constexpr float kRowStep = 48.0f, kRowHeight = 44.0f, kInset = 40.0f, kStatusWidth = 180.0f;
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  ClearSlides(root);
  AddShade(root, "Frame", kX, kY, kWidth, kHeight, 0x8898C8u, 1.0f);
  AddShade(root, "Inside", kX + 4.0f, kY + 4.0f, kWidth - 8.0f, kHeight - 8.0f, 0x182030u, 0.95f);
  const float textWidth = kWidth - 2.0f * kInset - kStatusWidth;
  const auto script = [&](Pb::BaseItem* parent, const char* name, float x, float y) {
    Pb::BaseItem* item = AddLeftScriptText(parent, name, x, y, textWidth, kRowHeight);
    for (Pb::BaseParameter& record : *item->mutable_base_parameter()->mutable_parameters())
      record.mutable_priority()->set_constant(kSaveLoadLabelPriority);
    return item;
  };
  const auto label = [&](Pb::BaseItem* parent, const char* name, int32_t id, float x, float y) {
    return AddMessageText(parent, name, id, x, y, textWidth, kRowHeight, Pb::FACE_MAIN_MEDIUM,
                          true);
  };
  const auto status = [&](Pb::BaseItem* parent, const char* name, float y) {
    Pb::BaseItem* choice = AddSwitch(parent, name, 3);
    for (int i = 0; i < 3; ++i) {
      AddMessageText(choice->mutable_children(i), "StatusText", kConditionStatusTextIds[i],
                     kX + kWidth - kInset - kStatusWidth, y, kStatusWidth, kRowHeight,
                     Pb::FACE_MAIN_SMALL);
    }
  };
  // A list: its heading, then per line count n the loop of n rows.
  const auto lines = [&](Pb::BaseItem* parent, const char* stem, int32_t heading, float y) {
    // The heading goes with the lines: a list without lines shows nothing.
    Pb::BaseItem* choice = AddSwitch(parent, (std::string(stem) + "LineSwitch").c_str(), 3);
    for (int n = 0; n < 3; ++n) {
      const std::string index = std::to_string(n);
      label(choice->mutable_children(n), (std::string(stem) + "Heading").c_str(), heading,
            kX + kInset, y);
      Pb::BaseItem* rows =
          AddLoop(choice->mutable_children(n), (std::string(stem) + "Loop" + index).c_str(),
                  kX + kInset, y + kRowStep, kRowStep);
      script(rows, (std::string(stem) + "Text" + index).c_str(), 24.0f, 0.0f);
    }
  };
  if (victory) {
    Pb::BaseItem* titles = AddSwitch(root, "EventTypeSwitch", 3);
    const int32_t ids[3] = {kTurnLimitEventBattleTextId, kTurnLimitKindTextIds[2],
                            kConditionWinLossTextId};
    for (int i = 0; i < 3; ++i)
      label(titles->mutable_children(i), "Title", ids[i], kX + kInset, kY + 24.0f);
    Pb::BaseItem* upper = AddItem(root, Pb::Folder, "UpperText", 0.0f, 0.0f);
    lines(upper, "Victory", kTurnLimitKindTextIds[0], kY + 120.0f);
    status(upper, "MainEventStatus", kY + 120.0f);
    Pb::BaseItem* lower = AddItem(root, Pb::Folder, "IsVisibleLowerText");
    lines(lower, "Defeat", kTurnLimitKindTextIds[3], kY + 480.0f);
    status(lower, "ChallengeEventStatus", kY + 480.0f);
  } else {
    Pb::BaseItem* titles = AddSwitch(root, "IsEventBattle", 2);
    const int32_t ids[2] = {kTurnLimitEventBattleTextId, kTurnLimitStageTextId};
    for (int i = 0; i < 2; ++i)
      label(titles->mutable_children(i), "Title", ids[i], kX + kInset, kY + 24.0f);
    label(root, "EventHeading", kTurnLimitKindTextIds[2], kX + kInset, kY + 720.0f);
    script(root, "EventText", kX + kInset + 24.0f, kY + 720.0f + kRowStep);
    status(root, "EventStatus", kY + 720.0f);
    Pb::BaseItem* upper = AddItem(root, Pb::Folder, "UpperText", 0.0f, 0.0f);
    lines(upper, "Victory", kTurnLimitKindTextIds[0], kY + 120.0f);
    // The defeat conditions stand outside the folder that the opening
    // event battle hides: there, too, the player reads how the stage is
    // lost.
    lines(root, "Defeat", kTurnLimitKindTextIds[1], kY + 320.0f);
    Pb::BaseItem* lower = AddItem(root, Pb::Folder, "IsVisibleLowerText");
    label(lower, "ChallengeHeading", kTurnLimitKindTextIds[3], kX + kInset, kY + 520.0f);
    script(lower, "ChallengeText", kX + kInset + 24.0f, kY + 520.0f + kRowStep);
    status(lower, "ChallengeStatus", kY + 520.0f);
  }
  ClearSlides(root);
  return manager;
}

namespace {

// The event skip dialog: a panel at the screen's centre with up to four
// rows (skip, skip every event, back, skip to the end); a refused row is
// shaded. Each row kind's label is its message in the string tables.
Pb::LayoutManager BuildSkipDialogLayout() {
  constexpr float kWidth = 720.0f;
  constexpr float kRowWidth = 640.0f;
  constexpr float kRowHeight = 44.0f;
  constexpr float kRowStep = 56.0f;
  constexpr float kX = (1920.0f - kWidth) / 2.0f;
  constexpr float kY = 340.0f;
  Pb::BaseItem* root = nullptr;
  Pb::LayoutManager manager = NewTopMenuLayout(&root);
  AddShade(root, "SkipPlate", kX, kY, kWidth, 320.0f, 0x182030u, 0.9f);
  Pb::BaseItem* rows = AddLoop(root, kSkipDialogRowsNode, kX + 40.0f, kY + 40.0f, kRowStep);
  AddPlateButton(rows, kSkipDialogButtonNode, 0.0f, 0.0f, kRowWidth, kRowHeight);
  Pb::BaseItem* kinds = AddSwitch(rows, kSkipDialogKindNode, 4);
  for (int kind = 0; kind < 4; ++kind) {
    AddMessageText(kinds->mutable_children(kind), "CommandName", kSkipDialogRowTextIds[kind], 24.0f,
                   0.0f, kRowWidth - 48.0f, kRowHeight, Pb::FACE_MAIN_SMALL, true);
  }
  SetItemColor(AddRect(AddItem(rows, Pb::Folder, kSkipDialogRefusedNode), "DisableBand", 0.0f, 0.0f,
                       kRowWidth, kRowHeight),
               0.0f, 0.0f, 0.0f, 0.5f);
  ClearSlides(root);
  return manager;
}

}  // namespace

std::string BuildSkipDialogPackage() {
  return BuildSinglePackage(kSkipDialogLayoutName, BuildSkipDialogLayout());
}

std::string BuildAnnouncePackage() {
  // One banner of kAnnounceFrames frames across the upper middle of the
  // screen: the challenge form (child 0) with its score, the quest form
  // (child 1) with the quest's name.
  const AnimationScope banner(1, kAnnounceFrames);
  const std::vector<NodeSpec> nodes = {
      Folder("Banner",
             {Rect("Plate", static_cast<int>(kAnnounceWidth)),
              Switch("IsEventBattle", 2, {Folder(""), Folder("")}),
              Switch("IsChallenge", 2,
                     {Folder("", {Text("ScoreValue", 40.0f, 8.0f)}),
                      Folder("", {ClippedText("QuestName", static_cast<int>(kAnnounceWidth) - 80,
                                              40.0f, 8.0f)})})},
             kAnnounceX, kAnnounceY)};
  return BuildTreePackage(kAnnounceLayoutName, {{kAnnounceLayoutName, nodes}});
}

std::string BuildConditionWindowPackage(bool victory) {
  const std::string name = victory ? kVictoryConditionLayoutName : kEventConditionLayoutName;
  LayoutPackage package;
  package.Add(name + ".lab", BuildConditionWindowLayout(victory).SerializeAsString());
  package.Add(name + kTextureDictionaryExtension, BuildTextureDictionary(), false);
  return package.Finish();
}

std::string BuildTerrainWindowPackage() {
  // The window grows with its rows: "BaseTex" is only the top edge (its
  // width places the window), each shown row brings its own plate.
  NodeSpec edge = Picture("BaseTex", kTerrainWindowEdge);
  edge.value = static_cast<int>(kTerrainWindowWidth);
  const std::vector<NodeSpec> nodes = {
      edge,
      Loop("TerrainLoop", 4,
           {Folder("BaseFolder", {Tinted(Fill("RowPlate", static_cast<int>(kTerrainWindowWidth),
                                              kTerrainWindowRowHeight, 0.0f, kTerrainWindowEdge),
                                         kTerrainWindowPlate),
                                  ClippedText("TerrainName", 150, 16.0f, 16.0f),
                                  ClippedText("Number", 60, 170.0f, 16.0f)})},
           0.0f, kTerrainWindowRowHeight)};
  return BuildTreePackage(kTerrainWindowLayoutName, {{kTerrainWindowLayoutName, nodes}});
}

std::string BuildMiniMiniMapPackage() {
  constexpr float side = kMiniMiniMapThumbnail;
  constexpr uint32_t kPlate = 0x182838u;
  constexpr uint32_t kDim = 0x101010u;
  constexpr uint32_t kLit = 0xF0D060u;
  NodeSpec button = Button("MapButton");
  button.hitWidth = side;
  button.hitHeight = side;
  NodeSpec dim = Tinted(Fill("IsNotLinkedMap", static_cast<int>(side), side), kDim);
  const std::vector<NodeSpec> nodes = {
      // A dark plate under the strip, wide enough for a stage's maps; the
      // label reads on it.
      Tinted(Fill("StripPlate", 560, side + 48.0f, 16.0f, kMiniMiniMapStripY - 8.0f), kPlate),
      Label("SwitchLabel", "Switch map", kMiniMiniMapStripX, kMiniMiniMapStripY + side + 4.0f),
      Glyph("L2Icon", 6, 40.0f, kMiniMiniMapStripY + 20.0f),
      Folder("MapStrip",
             {Loop("MapLoop", 2, {Folder("MapItem", {Picture("MinimapTex", side), dim, button})},
                   kMiniMiniMapPitch, 0.0f)},
             kMiniMiniMapStripX, kMiniMiniMapStripY),
      Folder("R2Folder", {Glyph("R2Icon", 10, 0.0f, kMiniMiniMapStripY + 20.0f)},
             2 * kMiniMiniMapPitch + kMiniMiniMapStripX),
      Loop("LinkMapLoop", 9,
           {Folder("OffsetFolder",
                   {Folder("LinkSlot",
                           {Switch("IsSelectedMap", 2,
                                   {Tinted(Fill("SelectedFrame", 56, 56.0f, -4.0f, -4.0f), kLit),
                                    Folder("")}),
                            Picture("LinkMinimapTex", 48.0f)},
                           0.0f, kMiniMiniMapLinkY)})},
           0.0f, 0.0f)};
  return BuildTreePackage(kMiniMiniMapLayoutName, {{kMiniMiniMapLayoutName, nodes}});
}

std::string BuildCaptureListPackage(bool embeddedSortTab) {
  const std::vector<NodeSpec> cell = {
      Button("NormalBtn"),
      // The cursor cell's texts (child 0) and the other cells' (child 1).
      Switch("SwitchName", 2,
             {Folder("", {Rect("StencilBase_T", 180, 0.0f, 60.0f),
                          ClippedText("ChipName_T", 180, 0.0f, 60.0f),
                          ClippedText("ChipStatus_T", 180, 0.0f, 60.0f)}),
              Folder("", {Rect("StencilBase_F", 180, 0.0f, 60.0f),
                          ClippedText("ChipName_F", 180, 0.0f, 60.0f),
                          ClippedText("ChipStatus_F", 180, 0.0f, 60.0f)})}),
      ExternalOf("Cursor", "cursor_anime"),
      ExternalOf("NEW", "icon_new", 150.0f, 0.0f),
      Switch("ChipType", 2),
      Sprite("ListLChip"),
      Sprite("ListSChip"),
      Folder("Lv", {Text("ChipLV", 100.0f, 40.0f)}),
      // The release mark of the group dispatch panel (child 1 when marked).
      Switch("delete_switch", 2, {Folder(""), Folder("", {Rect("delete_mark", 24, 160.0f, 8.0f)})}),
  };
  const std::vector<NodeSpec> list = {
      Switch("SWBG", 2),
      Folder(
          "MS_MA_LIST",
          {Folder("List", {Loop("LoopY", 5, {Loop("LoopX", 5, cell, 200.0f, 0.0f)}, 0.0f, 96.0f)},
                  20.0f, 100.0f)},
          40.0f, 60.0f),
      Rect("ScrollBar", 16, 1100.0f, 160.0f),
      Text("PossessionNum", 700.0f, 40.0f),
      Text("PossessionNumRed", 700.0f, 40.0f),
      Text("PossessionMax", 800.0f, 40.0f),
      Folder("Text_sort"),
      Folder("Text_name"),
      embeddedSortTab
          ? External(kCaptureListSortTabName, 1300.0f, 40.0f)
          : Folder("sort_tab",
                   {Text("Text_1", 0.0f, 0.0f), Switch("Switch_box", 2), Button("SortTabButton")},
                   1300.0f, 40.0f),
      Button("SortButton"),
      Folder("Dialog"),
      Folder("ChangeList"),
      Folder("delete_container",
             {Button("delete_button"), Text("delete_num_text_white", 900.0f, 40.0f),
              Text("delete_num_text_red", 900.0f, 40.0f)}),
      Button("Button"),
      Folder("Image", {Sprite("OPIcon")}, 1240.0f, 240.0f),
  };
  auto stat = [](const char* folder, const char* value, const char* sub, const char* subText,
                 float y) {
    return Folder("", {Folder(folder, {Text(value)}), Folder(sub, {Text(subText, 80.0f, 0.0f)})},
                  1200.0f, y);
  };
  const std::vector<NodeSpec> detail = {
      Folder("Image", {Sprite("ImageL_Shadow", 8.0f, 8.0f), Sprite("ImageL")}, 1200.0f, 200.0f),
      Switch("MSWS_Switch", 2),
      Folder("OPartsDetail", {Text("OPName"), Text("OPDetail", 0.0f, 40.0f), Switch("OPSwitch", 2)},
             1200.0f, 500.0f),
      Folder("", {ClippedText("TargetName", 320)}, 1200.0f, 120.0f),
      Text("LevelNum", 1200.0f, 160.0f),
      Switch("ChangeSwitch", 2),
      Folder("SIZE", {Text("ParamSize")}, 1500.0f, 160.0f),
      Folder("",
             {Text("ParamHP"), Text("ParamHPMax", 120.0f, 0.0f), External("HPGauge", 0.0f, 30.0f)},
             1200.0f, 600.0f),
      Folder("",
             {Text("ParamEN"), Text("ParamENMax", 120.0f, 0.0f), External("ENGauge", 0.0f, 30.0f)},
             1200.0f, 640.0f),
      stat("AttackParam", "ParamAtk", "SubAtk", "ParamSubAtk", 680.0f),
      stat("DefenseParam", "ParamDef", "SubDef", "ParamSubDef", 720.0f),
      stat("MobParam", "ParamMob", "SubMob", "ParamSubMob", 760.0f),
      stat("MovParam", "ParamMov", "SubMov", "ParamSubMov", 800.0f),
      Loop("IconStatusLoop", 4, {Switch("SWIcon", 5)}, 48.0f, 0.0f),
      Folder("",
             {Loop("AptiLoop", 5,
                   {Folder("Aptitude", {Text("AptiName"), Text("AptiRank", 120.0f, 0.0f)})}, 0.0f,
                   32.0f)},
             1500.0f, 600.0f),
      Folder("TeamInfo"),
      Folder("EXP", {Text("ParamEXP"), Text("ParamEXPMax")}),
      Folder("Enhanced_point", {Text("EnhancedPoint")}),
      Folder("PilotPanel"),
  };
  return BuildTreePackage(kCaptureListLayoutName, {{"List_Capture", list}, {"List_MS", detail}});
}

std::string BuildAbilityListPackage() {
  const std::vector<NodeSpec> row = {
      Button("AbilityBtn"),
      Switch("NameSwitch", 2, {Folder(""), Folder("", {Text("AbilityName", 40.0f, 0.0f)})}),
      Text("AbilityStock", 520.0f, 0.0f),
      Folder("AbilityCursor"),
      Folder("NEW", {}, 480.0f, 0.0f),
  };
  const std::vector<NodeSpec> list = {
      Switch("SWBG", 2),
      Folder("ChangeList"),
      Folder("bromide", {}, 1100.0f, 200.0f),
      Folder("List", {Loop("AbilityLoopY", 18, row, 0.0f, 48.0f)}, 120.0f, 120.0f),
      Rect("ScrollBar", 16, 720.0f, 120.0f),
      Text("TargetName", 1100.0f, 120.0f),
      Text("AbilityNameScr", 1100.0f, 640.0f),
      Switch("AbilityInfoSwitch", 2,
             {Folder("", {Text("AbilityInfoName", 1100.0f, 700.0f),
                          Text("AbilityInfo", 1100.0f, 760.0f)})}),
      Folder("return", {Button("Button")}, 1700.0f, 980.0f),
  };
  return BuildTreePackage(kAbilityListLayoutName, {{"List_Ability", list}});
}

std::string BuildSkillSelectionPackage() {
  auto rows = [](const char* chip) {
    return std::vector<NodeSpec>{
        Text("AreaLabel", 0.0f, 0.0f),
        Text("UCCount", 600.0f, 0.0f),
        Text("CNLabel", 80.0f, 48.0f),
        Sprite(chip, 0.0f, 48.0f),
        Loop("SkillList", 9,
             {Button("SLItemBg"), Sprite("SLSIChip"), Text("SLSNLabel", 48.0f, 0.0f),
              Rect("SLDisabledFill", 700), Folder("SLStatusButton", {}, 640.0f, 0.0f),
              Folder("SLCursor")},
             0.0f, 80.0f),
        Button("StatusButton"),
    };
  };
  const std::vector<NodeSpec> main = {
      Folder("BaseForMap"),
      Folder("SkillInformation", {Sprite("DWBgForMap")}),
  };
  const std::vector<NodeSpec> info = {
      Sprite("CIIChip"),
      Text("CINLabel", 80.0f, 0.0f),
      Sprite("SIIChip", 0.0f, 80.0f),
      Text("SINLabel", 80.0f, 80.0f),
      Text("EIText", 0.0f, 160.0f),
      Text("TypeInfoText", 0.0f, 400.0f),
      Text("TargetInfoText", 0.0f, 460.0f),
      Text("TALabel", 0.0f, 520.0f),
  };
  const std::vector<NodeSpec> change = {
      Text("CNLabel", 80.0f, 0.0f),
      Sprite("CIChip"),
      Loop("CandidateSkills", 9,
           {Button("SCItemBg"), Sprite("SCSIChip"), Text("SCSNLabel", 48.0f, 0.0f),
            Folder("SCSet", {}, 600.0f, 0.0f), Folder("SCStatusButton", {}, 640.0f, 0.0f),
            Folder("SCCursor")},
           0.0f, 80.0f),
      Button("StatusButton"),
  };
  return BuildTreePackage(kSkillSelectionLayoutName, {{"skillSelection", main},
                                                      {"skillSelWsGroup", rows("SLCChip")},
                                                      {"skillSelRaidGroup", rows("CharacterChip")},
                                                      {"skillSelInfo", info},
                                                      {"skillSelChange", change}});
}

std::string BuildUnitLevelupPackage() {
  const std::vector<NodeSpec> row = {
      Button("StatusButton"),
      Folder("ResetFolder"),
      Text("InputPointValue", 900.0f, 0.0f),
      Switch("IsEnableParameter", 2),
      Switch("IsParameterUp", 2,
             {Folder("", {Text("StatusTotal", 160.0f, 0.0f), Text("AddStatus", 300.0f, 0.0f),
                          Text("AddValuePerLevel", 440.0f, 0.0f)}),
              Folder("", {Text("StatusNormal", 160.0f, 0.0f), Text("BaseStatus", 300.0f, 0.0f),
                          Text("NormalValuePerLevel", 440.0f, 0.0f)})}),
      Loop("GaugeLoop", 10, {Switch("GaugeSwitch", 4)}, 20.0f, 0.0f),
      Button("L2Button", 0),
      Button("LeftButton", 1),
      Button("RightButton", 2),
      Button("R2Button", 3),
  };
  const std::vector<NodeSpec> nodes = {
      Folder(
          "ScaleFolder",
          {Text("UnitName", 120.0f, 80.0f), Switch("IsMap", 2), Text("BeforeLevel", 120.0f, 140.0f),
           Text("BriefingLevel", 240.0f, 140.0f), Folder("LevelupHeader"),
           Folder("AfterLevelFolder", {Text("AfterLevel", 360.0f, 140.0f)}),
           Rect("LevelupAnimation", 400), Text("PointValue", 900.0f, 560.0f),
           Switch(
               "UnitTexSwitch", 2,
               {Folder("", {Sprite("WsTxdBg", 1200.0f, 200.0f), Sprite("WsTxd", 1200.0f, 200.0f)}),
                Folder("",
                       {Sprite("MsTxdBg", 1200.0f, 200.0f), Sprite("MsTxd", 1200.0f, 200.0f)})}),
           Folder("R3Dialog"),
           Switch("IsEnableReset", 2,
                  {Folder("", {Text("Cost", 120.0f, 960.0f)}),
                   Folder("", {Text("RedCost", 120.0f, 960.0f)})}),
           Text("RemainCapital", 300.0f, 960.0f), Button("R3Button"),
           Text("EffectText", 900.0f, 520.0f), Button("NextButton"),
           Folder("Rows", {Loop("StatusLoop", 5, row, 0.0f, 48.0f)}, 120.0f, 639.0f)}),
  };
  return BuildTreePackage(kUnitLevelupLayoutName, {{kUnitLevelupLayoutName, nodes}});
}

std::string BuildUnitLevelupEffectPackage() {
  return BuildTreePackage(kUnitLevelupEffectLayoutName,
                          {{kUnitLevelupEffectLayoutName,
                            {Loop("EffectLoop", 1, {Sprite("EffectPip")}, 20.0f, 0.0f)}}});
}

std::string BuildCharacterLevelupPackage() {
  auto statRows = [](int n, const char* upFolder) {
    const std::string i = std::to_string(n);
    return std::vector<NodeSpec>{
        Text("StatusName" + i, 0.0f, 0.0f),
        Switch("IsParameterUp" + i, 2,
               {Folder("", {Text("TotalValue" + i, 200.0f, 0.0f),
                            Label("Plus" + i, "+", 300.0f, 0.0f)}),
                Folder("", {Text("NormalValue" + i, 200.0f, 0.0f)})}),
        Folder(upFolder, {Text("AddValue" + i, 360.0f, 0.0f)}),
        Text("ParameterEffect" + i, 200.0f, 0.0f),
    };
  };
  NodeSpec next = Button("NextButton", 0,
                         {Fill("NextPlate", 160, 40.0f), Label("NextLabel", "OK", 80.0f, 20.0f)});
  next.x = kCharacterLevelupNextX;
  next.y = kCharacterLevelupNextY;
  next.hitWidth = 160.0f;
  const std::vector<NodeSpec> nodes = {
      Fill("PanelBase", 1200, 880.0f, 360.0f, 100.0f),
      Label("TitleLabel", "LEVEL UP!", 560.0f, 140.0f),
      Label("LevelLabel", "Lv", 420.0f, 200.0f),
      Text("BeforeLevel", 500.0f, 200.0f),
      Label("LevelArrow", "->", 600.0f, 200.0f),
      Text("AfterLevel", 700.0f, 200.0f),
      ClippedText("CharacterName", 480, 420.0f, 256.0f),
      Picture("CharacterBgTxd", 256.0f, 1240.0f, 150.0f),
      Picture("CharacterTxd", 256.0f, 1230.0f, 140.0f),
      Label("CommandLabel", "Command", 420.0f, 330.0f),
      Switch("IsCommandUp", 2,
             {Folder("", {Text("CommandTotalValue", 620.0f, 330.0f),
                          Label("CommandPlus", "+", 720.0f, 330.0f)}),
              Folder("", {Text("CommandNormalValue", 620.0f, 330.0f)})}),
      Folder("CommandUp", {Text("CommandAddValue", 780.0f, 330.0f)}),
      Text("CommandEffect", 620.0f, 330.0f),
      Folder("Stats0", {Loop("StatusLoop0", 5, statRows(0, "ParamaterUp0"), 0.0f, 48.0f)}, 420.0f,
             390.0f),
      Folder("Stats1", {Loop("StatusLoop1", 5, statRows(1, "ParameterUp1"), 0.0f, 48.0f)}, 960.0f,
             390.0f),
      Folder("SkillArea",
             {Folder("SkillOffset",
                     {Frame("SkillGetBase", 760, -16.0f, -12.0f, 284.0f),
                      Label("SkillTitle", "Learned abilities", 0.0f, -56.0f),
                      Loop("SkillLoop", 3,
                           {Sprite("SkillIcon", 0.0f, 8.0f), Text("SkillName", 64.0f, 0.0f)}, 0.0f,
                           76.0f)},
                     0.0f, 361.0f),
              ExternalOf("ScrollBarExternal", kScrollBarLayoutName, 760.0f, 361.0f)},
             420.0f, 300.0f),
      next,
      External("Xmark_button", 1500.0f, 110.0f),
  };
  return BuildTreePackage(kCharacterLevelupLayoutName, {{kCharacterLevelupLayoutName, nodes}});
}

std::string BuildAbilityAcquisitionPackage() {
  auto rowButton = [](const char* name, int number, std::vector<NodeSpec> children) {
    NodeSpec button = Button(name, number, std::move(children));
    button.hitWidth = kAbilityAcquisitionRowWidth;
    return button;
  };
  const std::vector<NodeSpec> slotRow = {
      rowButton("NAButton", 0, {Fill("NAPlate", 480, 48.0f)}),
      Folder("NormalAbilityEnabled",
             {Text("NormalAbilityName", 24.0f, 8.0f), Text("EditingNAName", 24.0f, 8.0f)}),
      Label("NormalAbilityEmpty", "-----", 24.0f, 8.0f),
      Label("NACursor", ">", -32.0f, 8.0f),
  };
  const std::vector<NodeSpec> candidateRow = {
      rowButton("CAButton", 1, {Fill("CAPlate", 480, 48.0f)}),
      Text("CandidateAbilityName", 24.0f, 8.0f),
      Fill("CABDark", 480, 48.0f),
      Label("CACursor", ">", -32.0f, 8.0f),
      Folder("CARemoveButton",
             {Button("CARBButton", 2,
                     {Fill("CARBPlate", 96, 40.0f), Label("CARBLabel", "Remove", 8.0f, 4.0f)})},
             380.0f, 4.0f),
  };
  // The OK button's word on its plate.
  NodeSpec okText = BoxText("ButtonText", 176, 24.0f, 0.0f);
  okText.font = Pb::FACE_MAIN_MEDIUM;
  NodeSpec ok =
      Button("OKButton", 0, {Tinted(Fill("OKPlate", 200, 48.0f), kTitleRowNormal), okText});
  ok.hitWidth = 200.0f;
  // The notice reads as the message box does: light words in the medium
  // size on the box's dark plate, in a box across the plate (the screen
  // sets its height); the short plate reaches below its OK button.
  NodeSpec formText = BoxText("FormText", 800, 560.0f, 149.0f);
  formText.font = Pb::FACE_MAIN_MEDIUM;
  constexpr uint32_t kNoticePlate = 0x202C48u;
  NodeSpec finish =
      Button("SFDButtonBase", 3,
             {Fill("SFDPlate", 240, 56.0f), Label("SFDLabel", "Finish", 40.0f, 12.0f)});
  finish.x = kAbilityAcquisitionFinishX;
  finish.y = kAbilityAcquisitionFinishY;
  finish.hitWidth = 240.0f;
  const std::vector<NodeSpec> nodes = {
      Folder("AnnounceForm", {Tinted(Fill("FormBaseS", 960, 450.0f, 480.0f, 0.0f), kNoticePlate),
                              Tinted(Fill("FormBaseM", 960, 560.0f, 480.0f, 0.0f), kNoticePlate),
                              formText, Folder("DecisionButton", {ok}, 860.0f, 377.0f)}),
      Folder(
          "SelectionForm",
          {Fill("SelectionBase", 1520, 840.0f, 200.0f, 120.0f),
           ClippedText("CNLabel", 480, 260.0f, 160.0f),
           ExternalOf("CloseButton", "Xmark_button", 1640.0f, 110.0f),
           Folder("Slots", {Loop("NormalAbilities", 6, slotRow, 0.0f, kAbilityAcquisitionRowStep)},
                  kAbilityAcquisitionSlotX, kAbilityAcquisitionSlotY),
           Folder("Candidates",
                  {Loop("CandidateAbilities", 6, candidateRow, 0.0f, kAbilityAcquisitionRowStep)},
                  kAbilityAcquisitionCandidateX, kAbilityAcquisitionCandidateY),
           ExternalOf("ScrollBarExternal", kScrollBarLayoutName, 1498.0f, 300.0f),
           Text("DGAbilityName", 260.0f, 700.0f), Text("DGAbilityText", 260.0f, 760.0f), finish,
           Label("SFDCursor", ">", kAbilityAcquisitionFinishX - 40.0f,
                 kAbilityAcquisitionFinishY + 12.0f)}),
  };
  return BuildTreePackage(kAbilityAcquisitionLayoutName, {{kAbilityAcquisitionLayoutName, nodes}});
}

std::string BuildAbilityGetPackage() {
  const auto texts = [](const std::string& suffix, const char* words) {
    std::vector<NodeSpec> rows = {Label("AGTitle" + suffix, words, 0.0f, 0.0f)};
    for (int i = 1; i <= 5; ++i)
      rows.push_back(
          Text("AGText" + suffix + std::to_string(i), 0.0f, 40.0f * static_cast<float>(i)));
    return rows;
  };
  std::vector<NodeSpec> portraits;
  for (int i = 1; i <= 4; ++i)
    portraits.push_back(
        Sprite("CharaSprite" + std::to_string(i), 120.0f * static_cast<float>(i - 1), 0.0f));
  const std::vector<NodeSpec> nodes = {
      Fill("AGBand", 1920, 240.0f, 0.0f, 420.0f),
      Folder("FlashBomb", {}, 960.0f, 540.0f),
      Folder("FlashTextBomb", {}, 960.0f, 500.0f),
      Folder("AbilityBall", {}, 960.0f, 560.0f),
      Folder("AbilityGetJpKr", texts("JpKr", "ABILITY GET"), 720.0f, 440.0f),
      Folder("AbilityGetCn", texts("Cn", "ABILITY GET"), 720.0f, 440.0f),
      Folder("AbilityGetEn", texts("En", "ABILITY GET!"), 720.0f, 440.0f),
      Folder("Character", portraits, 1200.0f, 440.0f),
  };
  return BuildTreePackage(kAbilityGetLayoutName, {{kAbilityGetLayoutName, nodes}});
}

std::string BuildPlayerGroupAttackPanelPackage() {
  const std::vector<NodeSpec> nodes = {
      Fill("PanelPlate", 640, 200.0f, 20.0f, 560.0f),
      Sprite("WeaponChip", 40.0f, 580.0f),
      Text("WeaponName", 120.0f, 580.0f),
      Label("PowerLabel", "POWER", 40.0f, 630.0f),
      Text("PowerValue", 240.0f, 630.0f),
      Label("LockLabel", "LOCK", 40.0f, 680.0f),
      Text("LockValue", 240.0f, 680.0f),
      Folder("RangeFolder",
             {Label("RangeLabel", "RANGE", 0.0f, 0.0f), Text("MinRange", 200.0f, 0.0f),
              Label("RangeDash", "-", 280.0f, 0.0f), Text("MaxRange", 320.0f, 0.0f)},
             40.0f, 720.0f),
  };
  return BuildTreePackage(kPlayerGroupAttackPanelLayoutName,
                          {{kPlayerGroupAttackPanelLayoutName, nodes}});
}

std::string BuildGameOverPackage() {
  // A button shows the child of its state: the row's plate and texts stand
  // beside it, the button is its hit area and shows the cursor in its
  // focused state (the chosen row's).
  NodeSpec button = RowButton("CommandButton", static_cast<float>(kGameOverRowWidth), 0, 48.0f);
  button.children = {Folder(""), Folder(""),
                     Folder("", {External("cursor_anime", kGameOverCursorX,
                                          (48.0f - kCursorAnimeHeight) / 2.0f)})};
  const std::vector<NodeSpec> command = {
      Tinted(Fill("CommandPlate", kGameOverRowWidth, 48.0f), 0x202838u), button,
      // The names centred on the plate (their boxes are the plate's size).
      Switch("IsSelected", 2), Text("EnabledText"), Text("DisabledText")};
  const std::vector<NodeSpec> nodes = {
      Tinted(Fill("Backdrop", 1920, 1080.0f), 0x0A101Cu),
      // Its words centred in the label's box, the box in the middle of the
      // screen.
      Label("GameOverLabel", "GAME OVER", (1920.0f - kTextBoxWidth) / 2.0f, 300.0f),
      Folder("Commands", {Loop("CommandLoop", 3, command, 0.0f, kGameOverRowStep)},
             kGameOverCommandX, kGameOverCommandY),
  };
  return BuildTreePackage(kGameOverLayoutName, {{kGameOverLayoutName, nodes}});
}

std::string BuildResultPackage() {
  auto button = [](const char* name, const char* words, float x) {
    NodeSpec b = Button(name, 0,
                        {Fill(std::string(name) + "Plate", 160, 40.0f),
                         Label(std::string(name) + "Label", words, 80.0f, 20.0f)});
    b.x = x;
    b.y = kResultButtonY;
    b.hitWidth = 160.0f;
    return b;
  };
  const std::vector<NodeSpec> nodes = {
      Fill("PanelBase", 1600, 900.0f, 160.0f, 90.0f),
      Label("CapitalLabel", "Capital", 200.0f, 120.0f),
      Text("TotalCapital", 420.0f, 120.0f),
      Folder("MVPRanking",
             {Label("MVPTitle", "MVP", 0.0f, 0.0f),
              Loop("MVPLoop", 3,
                   {Switch("RankSwitch", 3), Folder("NoEntry", {Label("NoEntryLabel", "---")}),
                    Folder("ExpFolder",
                           {Text("DestroyNum", 200.0f, 0.0f), Text("ExpBonus", 400.0f, 0.0f)}),
                    Loop("CharacterLoop", 6,
                         {Sprite("CharacterChip"), Text("LevelUpText", 0.0f, 48.0f)}, 72.0f, 0.0f)},
                   0.0f, 168.0f)},
             200.0f, 220.0f),
      Folder(
          "ScoreResult",
          {Folder("ScoreBonusFolder", {Label("ScoreLabel", "Score"), Text("ScoreBonus", 400.0f)},
                  49.0f, 0.0f),
           Folder("ClearBonusFolder",
                  {Label("ClearLabel", "Clear bonus"), Text("ClearBonus", 400.0f)}, 49.0f, 80.0f),
           Folder("TotalBonusFolder", {Label("TotalLabel", "Total"), Text("TotalBonus", 400.0f)},
                  49.0f, 160.0f)},
          200.0f, 300.0f),
      Folder("StageReward",
             {Loop("RewardLoop", 4, {Switch("RewardSwitch", 6), Text("RewardNum", 400.0f)}, 0.0f,
                   60.0f),
              Folder("RewardTotal", {Text("RewardTotalNum", 400.0f)}, 289.0f, 300.0f)},
             200.0f, 300.0f),
      Folder("IsVisibleOK", {Switch("IsTextOK", 2), button("OKButton", "OK", 0.0f)}, kResultOkX,
             0.0f),
      Folder("IsVisibleBack", {button("BackButton", "Back", 0.0f)}, kResultBackX, 0.0f),
  };
  return BuildTreePackage(kResultLayoutName, {{kResultLayoutName, nodes}});
}

std::string BuildLevelupEffectPackage() {
  return BuildTreePackage(kLevelupEffectLayoutName,
                          {{kLevelupEffectLayoutName, {Label("LevelUpLabel", "LEVEL UP")}}});
}

std::string BuildFormChangePackage() {
  const std::vector<NodeSpec> nodes = {
      Frame("BaseTex", kFormChangeWidth),
      Loop("UnitLoop", 1, {Button("UnitButton"), Sprite("UnitChip", 16.0f, 8.0f)}, 0.0f,
           kFormChangeRowStep),
      Folder("NameOffset",
             {External("cursor_anime", -40.0f, 20.0f), External("popupName", 200.0f, 20.0f)}, 0.0f,
             0.0f),
      External("Xmark_button", kFormChangeWidth - 40.0f, -20.0f),
  };
  return BuildTreePackage(kFormChangeLayoutName, {{kFormChangeLayoutName, nodes}});
}

namespace {

// The nodes of one side of the development panel ("Src" or "Dst"): name,
// level, size, HP, EN, the three tinted stats with their bonus, movement,
// aptitudes and status icons.
constexpr float kDevelopAptitudeStep = 100.0f;
std::vector<NodeSpec> DevelopSideNodes(const std::string& side, float x) {
  std::vector<NodeSpec> nodes = {
      Sprite(side + "Image", x, 120.0f),
      // The name in a place of its own: the panel puts the name at x 0
      // of its parent for its marquee.
      Folder(side + "NamePlace", {Text(side + "Name")}, x, 80.0f),
      Folder(side + "Product", {}, x + 300.0f, 80.0f),
      Folder(side + "Profile", {}, x + 340.0f, 80.0f),
      Text(side + "LV", x, 420.0f),
      Text(side + "Size", x + 120.0f, 420.0f),
      Text(side + "HP", x, 460.0f),
      Text(side + "EN", x + 200.0f, 460.0f),
      // The aptitudes in a row of their own under the side's stats, each
      // name and rank in boxes that end before the next aptitude's.
      Folder(side + "Aptitudes",
             {Loop(side + "AptiLoop", 5,
                   {Folder(side + "AptiFolder", {BoxText(side + "AptiName", 64),
                                                 BoxText(side + "AptiRank", 24, 68.0f, 0.0f)})},
                   kDevelopAptitudeStep, 0.0f)},
             x, 700.0f),
      Folder(side + "Icons",
             {Loop(side + "IconLoop", 5, {Switch(side + "SWIcon", 6)}, 40.0f, 0.0f)}, x, 750.0f),
  };
  // What each value of the side is: its name left of the value (the
  // values stand in the middle of their boxes).
  for (const auto& [words, dx, y] : {std::tuple{"Lv", 40.0f, 420.0f},
                                     {"Size", 240.0f, 420.0f},
                                     {"HP", 40.0f, 460.0f},
                                     {"EN", 240.0f, 460.0f},
                                     {"ATK", 40.0f, 500.0f},
                                     {"DEF", 40.0f, 540.0f},
                                     {"MOB", 40.0f, 580.0f},
                                     {"MOV", 40.0f, 620.0f}})
    nodes.push_back(BoxLabel(side + words + "Word", words, 80, x + dx, y));
  float y = 500.0f;
  for (const char* stat : {"Atk", "Def", "Agi"}) {
    const std::string stem = side + stat;
    nodes.push_back(Folder(stem + "Folder",
                           {Text(stem), Folder(stem + "SubFolder", {Text(stem + "Sub", 80.0f)})}, x,
                           y));
    y += 40.0f;
  }
  nodes.push_back(
      Folder(side + "MovFolder", {Text(side + "Mov"), Folder(side + "MovSubFolder")}, x, y));
  return nodes;
}

// Finds the first item of that name below `item`.
Pb::BaseItem* FindItem(Pb::BaseItem* item, const std::string& name) {
  if (item->name() == name) return item;
  for (Pb::BaseItem& child : *item->mutable_children())
    if (Pb::BaseItem* found = FindItem(&child, name)) return found;
  return nullptr;
}

}  // namespace

std::string BuildDevelopPackage() {
  std::vector<NodeSpec> nodes = {
      Switch("SWBG", 2),
      Rect("Col_Plus", 8, 0.0f, 1060.0f),
      Rect("Col_Minus", 8, 16.0f, 1060.0f),
      Folder("Top"),
      // The targets between the two sides; each row's status button
      // stands below the row's own button, so that a click on the row
      // decides and one on the status button shows the target.
      Folder("ItemList",
             {Loop("ItemListLoop", 1,
                   {Folder("ItemCursor"), RowButton("ItemBtn", kDevelopItemStep - 20.0f, 0),
                    Folder("ItemProfileButton",
                           {Button("BtnProfile", 1),
                            LabelOnButton("ItemProfileMark", "Status", kButtonWidth)},
                           0.0f, 150.0f),
                    Folder("ItemNew", {}, 100.0f, 0.0f), Sprite("ItemImage"),
                    Text("ItemNum", 0.0f, 90.0f), Text("ItemSize", 60.0f, 90.0f),
                    Folder("ItemProduct"), Folder("ItemProfile"), Folder("ItemProfileFolder"),
                    External("develop_lv", 0.0f, 110.0f)},
                   kDevelopItemStep, 0.0f)},
             kDevelopItemLeft, kDevelopItemTop),
      External("cursor_anime", 0.0f, 0.0f),
      External("return", 40.0f, 1000.0f),
      Folder("DstIsNew", {}, 1700.0f, 80.0f),
  };
  // The common return button is a bare hit area: its plate and word under it.
  const std::vector<NodeSpec> returnPlate = ReturnPlateNodes(40.0f, 1000.0f);
  nodes.insert(nodes.end() - 2, returnPlate.begin(), returnPlate.end());
  for (const char* side : {"Src", "Dst"}) {
    const std::vector<NodeSpec> more = DevelopSideNodes(side, side[0] == 'S' ? 80.0f : 1300.0f);
    nodes.insert(nodes.end(), more.begin(), more.end());
  }
  Pb::LayoutManager layout = BuildTreeLayout(nodes);
  SetItemRgb(FindItem(layout.mutable_root(), "Col_Plus"), kDevelopPlusColor);
  SetItemRgb(FindItem(layout.mutable_root(), "Col_Minus"), kDevelopMinusColor);
  // The return node embeds the common return button.
  FindItem(layout.mutable_root(), "return")->mutable_file_item()->set_file_name("return_button");
  LayoutPackage package;
  package.Add(std::string(kDevelopLayoutName) + ".lab", layout.SerializeAsString());
  package.Add(std::string(kDevelopPackageName) + kTextureDictionaryExtension,
              BuildTextureDictionary(), false);
  return package.Finish();
}

// The list cursor: one rectangle swinging right and back in animation 0.
// A rectangle `width` x `height` of `rgb` whose animation 0 swings it
// `swing` to the right and back.
Pb::LayoutManager BuildSwingLayout(float width, float height, uint32_t rgb, float swing) {
  constexpr float kHalf = 20.0f;  // frames of one swing
  const AnimationScope scope(1, static_cast<int>(2.0f * kHalf));
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  Pb::BaseItem* arrow = AddRect(root, "Arrow", 0.0f, 0.0f, width, height);
  SetItemRgb(arrow, rgb);
  Pb::PbTimelineParamVec2F* position =
      arrow->mutable_base_parameter()->mutable_parameters(0)->mutable_position();
  position->set_animated(true);
  const float step = swing / kHalf;
  AddLinearKey(position->mutable_timeline(), 0.0f, 0.0f, 0.0f, step, 0.0f);
  AddLinearKey(position->mutable_timeline(), kHalf, swing, 0.0f, -step, 0.0f);
  AddLinearKey(position->mutable_timeline(), 2.0f * kHalf, 0.0f, 0.0f, 0.0f, 0.0f);
  return manager;
}

Pb::LayoutManager BuildCursorAnimeLayout() {
  return BuildSwingLayout(kCursorAnimeWidth, kCursorAnimeHeight, kCursorAnimeColour,
                          kCursorAnimeSwing);
}

// ---- Group dispatch list rows ---------------------------------------------------
// Rows 960 x 72: the name sits on its mask (the clip area the list gives
// each repetition), chips and marks to its right; a row button spans it.

// A group row (kGroupDispatchGroupRowWidth wide, so that the dispatch
// setting's row fits beside the mission list): heading, name on its mask,
// the leader's unit and character chips, the kind (blue warship group, red
// raid group), the dispatch situation and, for the setting form, the "set"
// mark.
std::vector<NodeSpec> GroupDispatchGroupItemNodes() {
  return {
      Tinted(Fill("group_name_scroll_mask", 280, 48.0f, 160.0f, 12.0f), 0x182838u),
      // The heading ("No group" while none is chosen) stands on a plate of
      // its own as the name stands on its mask.
      Tinted(Fill("group_heading_plate", 144, 48.0f, 8.0f, 12.0f), 0x182838u),
      // Left-aligned and kept inside its column, clear of the name; the
      // heading's and the name's 48-high boxes lie on their plates.
      BoxText("group_heading_text", 136, 16.0f, 12.0f),
      ClippedText("group_name_text", 280, 160.0f, 12.0f),
      Folder("group_unit_chip", {Picture("group_unit_chip_image", 64.0f)}, 460.0f, 4.0f),
      Folder("group_chara_chip", {Picture("group_chara_chip_image", 64.0f)}, 532.0f, 4.0f),
      Switch("group_type", 3,
             {Folder(""), Folder("group_type_ship", {Tinted(Fill("ship", 12, 64.0f), 0x3070F0u)}),
              Folder("group_type_raid", {Tinted(Fill("raid", 12, 64.0f), 0xE04040u)})}),
      ExternalOf("situation_group", kGroupDispatchGroupSituationLayoutName, 620.0f, 20.0f),
      Folder("situation_set", {Message("situation_set_text", kGroupDispatchSetTextId)}, 770.0f,
             20.0f),
      // The whole row takes the pointer, plate and chips (72 high).
      RowButton("group_button", kGroupDispatchGroupRowWidth, 0, 72.0f)};
}

// The dispatch situation of a group row: none, out, returned, not ready,
// and (5) marked by the management menu's summary.
std::vector<NodeSpec> GroupDispatchGroupSituationNodes() {
  return {
      Switch("group_situation", 6,
             {Folder(""), Folder("out", {Message("out_text", kGroupDispatchOutTextId)}),
              Folder("returned", {Message("returned_text", kGroupDispatchReturnedTextId)}),
              Folder("unavailable", {Message("unavailable_text", kGroupDispatchUnavailableTextId)}),
              Folder(""), Folder("marked", {Message("marked_text", kGroupDispatchMarkedTextId)})})};
}

// A row's mark or figure: left-aligned in a box `width` wide from (x, y),
// so that it stays on its own column of the row.
NodeSpec Mark(std::string name, int32_t id, int width, float x = 0.0f, float y = 0.0f) {
  NodeSpec text = ClippedText(std::move(name), width, x, y);
  text.textId = id;
  return text;
}

// The mission row's name plate.
constexpr float kMissionNamePlateY = 4.0f;
constexpr float kMissionNamePlateHeight = 40.0f;
// A row of 20 level marks, 8 wide at a step of 10.
constexpr int kLevelMarkCount = 20;
constexpr float kLevelMarkStep = 10.0f;
constexpr float kLevelMarkSide = 8.0f;

// The dark shade over the first row of level marks (shown for levels
// above 20): a sprite as wide as the row's marks, black at half opacity,
// cut from the inside of the panel texture (its rim left out) that the
// row's package carries, so that it never draws without a texture.
NodeSpec LevelRowShade(std::string name) {
  NodeSpec shade = Sprite(std::move(name));
  shade.value = static_cast<int>(kLevelMarkStep * (kLevelMarkCount - 1) + kLevelMarkSide);
  shade.height = kLevelMarkSide;
  return shade;
}

// A mission row: category mark, name on its mask, duration, picture,
// cleared and new marks, the dispatch state, days to go, achievement with
// its gauge, and two rows of 20 level marks (the second row and the dark
// overlay of the first for levels above 20).
std::vector<NodeSpec> GroupDispatchMissionItemNodes() {
  std::vector<NodeSpec> categories = {Folder("")};
  for (int i = 1; i < 8; ++i) {
    categories.push_back(
        Folder("category_" + std::to_string(i),
               {Tinted(Fill("category_mark", 12, 64.0f), 0x404040u + 0x202000u * i)}));
  }
  return {
      Switch("mission_icon", 8, std::move(categories)),
      Picture("dispatch_bg_s01", 64.0f, 16.0f, 4.0f),
      Tinted(Fill("list_name_scroll_mask", 360, kMissionNamePlateHeight, 96.0f, kMissionNamePlateY),
             0x182838u),
      // The name's box (48 high, the words in its middle) centred on its
      // plate, so that the words sit in the middle of the plate.
      ClippedText("list_name_text", 360, 96.0f,
                  kMissionNamePlateY + (kMissionNamePlateHeight - 48.0f) / 2.0f),
      ClippedText("list_time_number", 180, 480.0f, 8.0f),
      Folder("new_icon", {Mark("new_text", kGroupDispatchNewTextId, 80)}, 690.0f, 8.0f),
      Switch("dispatch_state", 3,
             {Folder(""),
              Folder("out", {Mark("out_text", kGroupDispatchOutTextId, 160, 790.0f, 8.0f)}),
              Folder("returned",
                     {Mark("returned_text", kGroupDispatchReturnedTextId, 160, 790.0f, 8.0f)})}),
      Folder(
          "achievement",
          {Tinted(Fill("achievement_gauge_back", 200, 8.0f), 0x303030u),
           Tinted(Fill("achievement_gauge_value", 200, 8.0f), 0x40C040u),
           Mark("achievement_rate_text", 0, 80, 210.0f, -16.0f),
           Mark("achievement_completed_text", kGroupDispatchCompletedTextId, 80, 210.0f, -16.0f)},
          480.0f, 48.0f),
      Folder("clear_mark", {Mark("clear_text", kGroupDispatchClearedTextId, 80)}, 790.0f, 40.0f),
      Mark("days_to_go", 0, 90, 870.0f, 40.0f),
      Folder("level",
             {Loop("list_level01_mask", 20, {Tinted(Fill("level01_mark", 8, 8.0f), 0xF0D070u)},
                   10.0f, 0.0f),
              Folder("level02",
                     {Loop("list_level02_mask", 20,
                           {Tinted(Fill("level02_mark", 8, 8.0f), 0xE04040u)}, 10.0f, 0.0f)},
                     0.0f, 12.0f),
              LevelRowShade("list_level01_black")},
             96.0f, 48.0f),
      // The whole row under its cursor plate takes the pointer.
      RowButton("button", 960.0f, 0, 72.0f)};
}

// A dispatched group: heading, group and mission names on their masks,
// the mission's category and picture, and its remaining time (switch: 0
// none, 1 out, 2 returned, 3 out with items used).
std::vector<NodeSpec> GroupDispatchSituationItemNodes() {
  std::vector<NodeSpec> categories = {Folder("")};
  for (int i = 1; i < 8; ++i) {
    categories.push_back(
        Folder("category_" + std::to_string(i),
               {Tinted(Fill("category_mark", 12, 64.0f), 0x404040u + 0x202000u * i)}));
  }
  // Each name's 48-high box (the words in its middle) centred on its
  // 32-high plate, 8 above and below it; the heading on the group name's
  // line.
  return {BoxText("group_heading_text", 136, 16.0f, -4.0f),
          Tinted(Fill("group_name_scroll_mask", 300, 32.0f, 160.0f, 4.0f), 0x182838u),
          ClippedText("group_name_text", 300, 160.0f, -4.0f),
          Tinted(Fill("mission_name_scroll_mask", 300, 32.0f, 160.0f, 40.0f), 0x182838u),
          ClippedText("mission_name_text", 300, 160.0f, 32.0f),
          Switch("mission_icon", 8, std::move(categories)),
          Folder("mission_chip_container", {Picture("mission_chip_image", 64.0f)}, 480.0f, 4.0f),
          Switch("displayed_time", 4,
                 {Folder(""), Folder("out", {Text("displayed_time_count_text", 560.0f, 24.0f)}),
                  Folder("returned",
                         {Message("returned_text", kGroupDispatchReturnedTextId, 560.0f, 24.0f)}),
                  Folder("item_used", {Text("displayed_time_item_used_count_text", 560.0f, 24.0f),
                                       Message("item_used_text", kGroupDispatchItemUsedTextId,
                                               760.0f, 24.0f)})}),
          // The whole row under its cursor plate takes the pointer.
          RowButton("button", 960.0f, 0, 72.0f)};
}

// The order toggle's button, as wide as its marks.
constexpr float kOrderToggleWidth = 120.0f;

std::string BuildExternalPackage(const std::string& name) {
  if (name == kCaptureListSortTabName) {
    return BuildTreePackage(
        name, {{name, {Text("Text_1", 0.0f, 0.0f), Switch("Switch_box", 2), Button("Button")}}});
  }
  if (name == kScrollBarLayoutName) return BuildScrollBarPackage();
  // The status windows' and the music editor's second scroll bar.
  if (name == "msRightScrollBar") return BuildSinglePackage(name, BuildScrollBarLayout());
  if (name == kTalkWindowButtonLayoutName) return BuildTalkWindowButtonPackage();
  if (name == "talkCursor") return BuildTalkCursorPackage();
  // The movie list's series tab: its name, step buttons and carousel.
  if (name == kGallerySeriesTabName) return BuildGallerySeriesTabPackage();
  if (name == "cursor_anime") {
    // A rectangle only: no texture dictionary to wait for.
    LayoutPackage package;
    package.Add(name + ".lab", BuildCursorAnimeLayout().SerializeAsString());
    return package.Finish();
  }
  if (name == "cursol_3" || name == "TrainHeaderAnime") {
    // The training screen's looping decorations: a swinging mark and a
    // header band sliding to and fro.
    LayoutPackage package;
    package.Add(name + ".lab",
                (name == "cursol_3" ? BuildCursorAnimeLayout()
                                    : BuildSwingLayout(1800.0f, 4.0f, 0x40A0E0u, 60.0f))
                    .SerializeAsString());
    return package.Finish();
  }
  std::vector<NodeSpec> nodes;
  if (name == "Xmark_button" || name == "return_button") {
    nodes = {Button("Button")};
  } else if (name == kOrderToggleLayoutName) {
    // The list order toggle: its button, the mark of the order shown and
    // the mark that turns when the order changes.
    nodes = {RowButton("Button", kOrderToggleWidth),
             Folder("Text_up", {LabelOnButton("UpMark", "\u25B2 Up", kOrderToggleWidth)}),
             Folder("Text_down", {LabelOnButton("DownMark", "\u25BC Down", kOrderToggleWidth)}),
             External("switch_mark", kOrderToggleWidth + 8.0f, 0.0f)};
  } else if (name == kProductSwitchLayoutName) {
    // The production screens' page bar: the page keys' marks, the arrows
    // and three entries between them.
    nodes = {Folder("L2", {Label("L2Mark", "L2", 0.0f, 0.0f)}),
             External("list_cursor2_L", 60.0f, 0.0f)};
    for (int i = 1; i <= 3; ++i) {
      const std::string index = std::to_string(i);
      nodes.push_back(Folder("List" + index,
                             {RowButton("BtnList" + index, 200.0f),
                              BoxText("TextList" + index, kProductPageNameWidth, 8.0f, 0.0f)},
                             340.0f + 220.0f * static_cast<float>(i - 1), 0.0f));
    }
    nodes.push_back(External("list_cursor2_R", 1020.0f, 0.0f));
    nodes.push_back(Folder("R2", {Label("R2Mark", "R2", 0.0f, 0.0f)}, 1300.0f, 0.0f));
  } else if (name == "list_cursor2_L" || name == "list_cursor2_R") {
    // The training screen's pane arrows: previous (1) and next (2).
    const bool left = name == "list_cursor2_L";
    nodes = {PaneArrow("Button", left ? 1 : 2, left ? "PaneLeftMark" : "PaneRightMark",
                       left ? "< Prev" : "Next >")};
  } else if (name == kGroupSallyPointLayoutName) {
    // The sortie screen's point-ordinal mark: free, taken, raid; and the
    // three looks of the ordinal in use.
    // Words in a box of their own, left-aligned beside the ordinal.
    const auto mark = [](std::string node, std::string words) {
      NodeSpec label = BoxText(std::move(node), kSallyPointMarkWidth, 28.0f, 0.0f);
      label.label = std::move(words);
      return label;
    };
    nodes = {Switch("SallyPointSwitch", 3,
                    {mark("Free", "FREE"), mark("Taken", "TAKEN"), mark("RaidFree", "RAID")}),
             // Under the ordinal's letter, not over it.
             Folder("IsSelectedGreen", {Rect("Green", 24)}, 0.0f, 44.0f),
             Folder("IsSelectedBlue", {Rect("Blue", 24)}, 0.0f, 44.0f),
             Folder("IsSelectedRed", {Rect("Red", 24)}, 0.0f, 44.0f)};
  } else if (name == kGroupDispatchGroupItemLayoutName) {
    nodes = GroupDispatchGroupItemNodes();
  } else if (name == kGroupDispatchGroupSituationLayoutName) {
    nodes = GroupDispatchGroupSituationNodes();
  } else if (name == kGroupDispatchMissionItemLayoutName) {
    // The level marks' shade is a sprite: the package carries the texture
    // it is cut from.
    Pb::LayoutManager layout = BuildTreeLayout(GroupDispatchMissionItemNodes());
    Pb::BaseItem* shade = FindItem(layout.mutable_root(), "list_level01_black");
    for (Pb::SpriteParameter& p :
         *shade->mutable_texture_holder_item()->mutable_sprite_parameter()->mutable_parameters()) {
      SetVec2(p.mutable_texture_origin(), 4.0f, 4.0f);
      SetSize(p.mutable_texture_size(), 24.0f, 24.0f);
    }
    SetItemColor(shade, 0.0f, 0.0f, 0.0f, 1.0f);
    return BuildSinglePackage(name, layout);
  } else if (name == kGroupDispatchSituationItemLayoutName) {
    nodes = GroupDispatchSituationItemNodes();
  } else if (name == kStageStartPopupName) {
    nodes = {Text("Text")};
  } else if (name == kSelectWeaponErrorLayoutName) {
    nodes = {Text("ErrorName")};
  } else if (name == "Volume") {
    // The music editor's volume gauge: ten cells, lit up to the volume.
    nodes = {
        Loop("VolumeLoop", 10,
             {RowButton("Button", 30.0f), Folder("IsEnable", {Rect("VolumeCell", 28, 0.0f, 0.0f)})},
             34.0f, 0.0f)};
  } else if (name == "develop_lv") {
    nodes = {Text("Text_develop_lv_num"), Text("Text_develop_lv_num_anime")};
  } else if (name == "HPGauge" || name == "ENGauge" || name == "EXPGauge") {
    // A dark back and the fill in the gauge's own colour.
    NodeSpec back = Rect("BaseRect", 96);
    back.rgb = 0x303030u;
    NodeSpec fill = Rect("GaugeRect", 96);
    fill.rgb = name == "HPGauge" ? 0x40D060u : name == "ENGauge" ? 0xE0C040u : 0x40A0F0u;
    nodes = {back, fill};
  } else if (name == "MPGauge") {
    // The tension zones, drawn from the top band down so each shows.
    NodeSpec red = Rect("RedRect", 172);
    red.rgb = 0xE04040u;
    NodeSpec green = Rect("GreenRect", 172);
    green.rgb = 0x40C040u;
    NodeSpec blue = Rect("BlueRect", 172);
    blue.rgb = 0x3070F0u;
    nodes = {red, green, blue,
             Folder("MPCursor", {BoxLabel("MPCursorMark", "|", 8, -4.0f, -20.0f)}, 0.0f, 10.0f)};
  } else {
    return BuildPlainPackage(name);
  }
  // Texts and buttons only: no texture dictionary to wait for.
  LayoutPackage package;
  package.Add(name + ".lab", BuildTreeLayout(nodes).SerializeAsString());
  return package.Finish();
}

std::string BuildExternalHostPackage(
    const std::string& layoutName,
    const std::vector<std::pair<std::string, std::string>>& externals) {
  std::vector<NodeSpec> nodes;
  for (const auto& [node, file] : externals) nodes.push_back(ExternalOf(node, file));
  LayoutPackage package;
  package.Add(layoutName + ".lab", BuildTreeLayout(nodes).SerializeAsString());
  return package.Finish();
}

std::string BuildSortTabPackage() {
  const std::vector<NodeSpec> row = {Button("SortButton"), Text("SortName", 20.0f, 0.0f),
                                     Folder("Cursor"), Folder("Disable"), Folder("Current")};
  return BuildTreePackage(
      kSortTabLayoutName,
      {{kSortTabLayoutName,
        {Folder("SortPanel", {Loop("SortLoop", 5, row, 0.0f, 48.0f)}, 760.0f, 300.0f)}}});
}

std::string BuildUnitGaugePackage() {
  return BuildTreePackage(kUnitGaugeLayoutName,
                          {{kUnitGaugeLayoutName,
                            {Rect("BaseRect", 96), Rect("GaugeRect", 96), Rect("BlueRect", 172),
                             Rect("GreenRect", 172), Rect("RedRect", 172),
                             Folder("MPCursor", {}, 0.0f, 10.0f), Text("MPValue", 0.0f, 12.0f)}}});
}

// The heal preview of the map cursor and of the unit menu: the HP and EN
// percentages a raid-group member recovers, each with its word; and a
// warship's two turning buttons.
std::string BuildHpEnHealPackage() {
  return BuildTreePackage("hpEnHeal",
                          {{"hpEnHeal",
                            {Folder("IsHealHP", {Label("HealHPWord", "HP +"), Text("HealHP", 80.0f),
                                                 Label("HealHPUnit", "%", 150.0f)}),
                             Folder("IsHealEN",
                                    {Label("HealENWord", "EN +"), Text("HealEN", 80.0f),
                                     Label("HealENUnit", "%", 150.0f)},
                                    0.0f, 40.0f)}}});
}

// The switch between a unit's air and ground ranges: a plate with the
// button and its words (rise or land, set by the map), and the close mark.
std::string BuildFloatLandCommandPackage() {
  return BuildTreePackage(
      kFloatLandCommandLayoutName,
      {{kFloatLandCommandLayoutName,
        {Tinted(Fill("Plate", 120, 40.0f), 0x202838), RowButton("Button", 120.0f, 0, 40.0f),
         Text("CommandText", 12.0f, 8.0f), External("Xmark_button", 124.0f, 4.0f)}}});
}

std::string BuildWarShipTurnPackage() {
  return BuildTreePackage("warShipTurn",
                          {{"warShipTurn", {Button("LeftButton", 0), Button("RightButton", 1)}}});
}

// A unit's GET gauge over the map: the gauge's back, the fill sprite the
// gauge sizes, and the mark shown when it is full.
std::string BuildGetBarPackage() {
  return BuildTreePackage(kGetBarLayoutName, {{kGetBarLayoutName,
                                               {Rect("BarBack", 100), Sprite("BarSprite"),
                                                Folder("GetMax", {Rect("MaxMark", 20, 104.0f)})}}});
}

// An attack's result over a unit: the hits, the damage and fourteen
// ability rows (a plus or a minus amount with the ability's name).
std::string BuildSimpleDamagePackage() {
  constexpr float kRowStep = 28.0f;
  const std::vector<NodeSpec> row = {Folder(
      "IsVisibleAbility",
      {Switch(
          "IsPlus", 2,
          {Folder("", {Number("PlusNumber", 0.0f, 0.0f), Text("PlusAbility", 40.0f, 0.0f)}),
           Folder("", {Number("MinusNumber", 0.0f, 0.0f), Text("MinusAbility", 40.0f, 0.0f)})})})};
  return BuildTreePackage(
      kSimpleDamageLayoutName,
      {{kSimpleDamageLayoutName,
        {Folder("IsVisibleHitCount", {Number("HitNumber", 0.0f, -40.0f)}),
         Number("DamageNumber", 60.0f, -40.0f), Loop("AbilityLoop", 14, row, 0.0f, kRowStep)}}});
}

std::string BuildUnitAbilityTextPackage() {
  return BuildTreePackage(kUnitAbilityTextLayoutName,
                          {{kUnitAbilityTextLayoutName,
                            {Loop("Loop", 1, {Text("Label")}, 0.0f, kUnitAbilityTextRowStep)}}});
}

// The map's weapon list: the small status panel, six weapon rows (button,
// icon, name, range or random count, power, EN, MP, attribute, tension
// mark and the refusal panel), the scroll bar, the close button and the
// list cursor.
std::string BuildSelectWeaponWindowPackage() {
  // The row's button covers the row up to the scroll bar, so a click on
  // any of its columns picks the weapon.
  const std::vector<NodeSpec> row = {
      RowCursorPlate("CursorPlate", kSelectWeaponWindowWidth - 64, kSelectWeaponRowStep - 8.0f),
      RowButton("WeaponButton", kSelectWeaponWindowWidth - 64.0f),
      Sprite("WeaponChip", 8.0f, 4.0f),
      ClippedText("WeaponName", 320, 56.0f, 8.0f),
      Folder("IsVisibleRange", {Text("MinRange"), Text("MaxRange", 60.0f)}, 400.0f, 8.0f),
      Text("RandomText", 400.0f, 8.0f),
      Text("MapText", 400.0f, 8.0f),
      Text("PowerValue", 520.0f, 8.0f),
      Text("ENValue", 640.0f, 8.0f),
      Text("MPValue", 720.0f, 8.0f),
      Text("WeaponEffectText", 800.0f, 8.0f),
      Text("TensionText", 56.0f, 36.0f),
      Folder("Error", {External(kSelectWeaponErrorLayoutName, 120.0f, 0.0f)}),
  };
  // On the right of the screen, beside the attacking unit.
  const std::vector<NodeSpec> nodes = {Folder(
      "Panel",
      {
          // The plate under the status panel and every row.
          Frame("BaseTex", kSelectWeaponWindowWidth, 0.0f, 0.0f,
                kSelectWeaponListY + kSelectWeaponRows * kSelectWeaponRowStep + 16.0f),
          External(kSimpleStatusLayoutName, 24.0f, 16.0f),
          Folder("List",
                 {Loop("WeaponListLoop", kSelectWeaponRows, row, 0.0f, kSelectWeaponRowStep)}, 0.0f,
                 kSelectWeaponListY),
          ExternalOf("ScrollBar", kScrollBarLayoutName, kSelectWeaponWindowWidth - 24.0f,
                     kSelectWeaponListY),
          External("Xmark_button", kSelectWeaponWindowWidth - 40.0f, -20.0f),
          External("cursor_anime", -40.0f, kSelectWeaponListY),
      },
      kSelectWeaponWindowX, kSelectWeaponWindowY)};

  LayoutPackage package;
  package.Add(std::string(kSelectWeaponWindowLayoutName) + ".lab",
              BuildTreeLayout(nodes).SerializeAsString());
  package.Add(std::string(kSelectWeaponWindowLayoutName) + kTextureDictionaryExtension,
              BuildTextureDictionary(), false);
  return package.Finish();
}

// ---- Battle forecast panel ---------------------------------------------------

namespace {

constexpr int32_t kPanelTextPriority = 10;
// The armies' colours (PLAYER, GUEST, FRIEND, ENEMY1, ENEMY2, SECRET).
constexpr uint32_t kArmyColours[] = {0x3070F0u, 0x30C0E0u, 0x40C040u,
                                     0xE04040u, 0xE09030u, 0xA050D0u};
constexpr uint32_t kPanelShade = 0x101828u;
constexpr uint32_t kGaugeBack = 0x303030u;
constexpr uint32_t kHpColour = 0x40D060u;
constexpr uint32_t kEnColour = 0xE0C040u;

// A text the panel fills, left-aligned in a `width` x 40 box, drawn over
// the plates.
Pb::BaseItem* AddPanelText(Pb::BaseItem* parent, const char* name, float x, float y, float width,
                           Pb::FontSlot font = Pb::FACE_MAIN_SMALL) {
  Pb::BaseItem* text = AddBoxText(parent, name, x, y, width, 40.0f, true, font);
  for (Pb::BaseParameter& record : *text->mutable_base_parameter()->mutable_parameters())
    record.mutable_priority()->set_constant(kPanelTextPriority);
  return text;
}

Pb::BaseItem* AddPanelLabel(Pb::BaseItem* parent, const char* name, int32_t id, float x, float y,
                            float width) {
  return AddMessageText(parent, name, id, x, y, width, 40.0f, Pb::FACE_MAIN_SMALL, true);
}

// A switch of one coloured plate per army.
void AddArmySwitch(Pb::BaseItem* parent, const char* name, float x, float y, float width,
                   float height) {
  Pb::BaseItem* armies = AddSwitch(parent, name, 6);
  for (int i = 0; i < 6; ++i) {
    SetItemRgb(AddRect(armies->mutable_children(i), "ArmyPlate", x, y, width, height),
               kArmyColours[i]);
  }
}

// A gauge: its back and the fill "<name>" the panel scales.
void AddPanelGauge(Pb::BaseItem* parent, const char* name, float x, float y, uint32_t colour,
                   float width = 300.0f) {
  constexpr float kHeight = 12.0f;
  SetItemRgb(AddRect(parent, "GaugeBack", x, y, width, kHeight), kGaugeBack);
  SetItemRgb(AddRect(parent, name, x, y, width, kHeight), colour);
}

// Where a unit panel puts its parts: the forecast's halves are wide, the
// reaction window's panel narrow (its ability lines beside the name).
struct UnitInfoShape {
  float height;          // of the army strip
  float nameWidth;       // the unit name's box (a longer name runs as a marquee)
  float pilotX, pilotY;  // the pilot's chip; its name follows
  float pilotNameWidth;
  float gaugeX, gaugeWidth;
  float weaponY;
  float abilityX, abilityY;
};
constexpr UnitInfoShape kForecastInfoShape{240.0f, 440.0f, 560.0f, 16.0f,  260.0f,
                                           240.0f, 300.0f, 184.0f, 560.0f, 60.0f};
constexpr UnitInfoShape kCounterInfoShape{180.0f, 220.0f, 100.0f, 52.0f,  180.0f,
                                          230.0f, 100.0f, 184.0f, 340.0f, 12.0f};

// One side's unit panel: army strip, unit chip and name, pilot chip and
// name, HP and EN with gauges, and the weapon (icon, name, power and
// attribute) or the action taken instead, and the ability lines.
void AddUnitInfo(Pb::BaseItem* parent, const char* name, const UnitInfoShape& shape, float x = 0.0f,
                 float y = 0.0f) {
  Pb::BaseItem* info = AddItem(parent, Pb::Folder, name, x, y);
  AddArmySwitch(info, "ArmyType", 0.0f, 0.0f, 8.0f, shape.height);
  AddPicture(info, "UnitChip", 24.0f, 12.0f, 64.0f, 64.0f);
  // The mark of a unit whose loss loses the stage, at the chip's corner.
  AddLabel(AddItem(info, Pb::Folder, "IsBikkuri"), "BikkuriMark", "!", 80.0f, 4.0f,
           Pb::FACE_MAIN_MEDIUM);
  // The name keeps its size: what does not fit runs past the box for the
  // marquee.
  Pb::BaseItem* unitName =
      AddPanelText(info, "UnitName", 100.0f, 12.0f, shape.nameWidth, Pb::FACE_MAIN_MEDIUM);
  for (Pb::TextParameter& p : *unitName->mutable_texture_holder_item()
                                   ->mutable_text_item()
                                   ->mutable_text_parameter()
                                   ->mutable_parameters())
    p.set_fit_x(Pb::FIT_NONE);
  Pb::BaseItem* pilot = AddItem(info, Pb::Folder, "IsVisibleCharacter");
  AddPicture(pilot, "CharacterChip", shape.pilotX, shape.pilotY, 40.0f, 40.0f);
  AddPanelText(pilot, "CharacterName", shape.pilotX + 50.0f, shape.pilotY, shape.pilotNameWidth);
  AddMessageText(info, "HPLabel", 100951, 24.0f, 92.0f, 60.0f, 40.0f, Pb::FACE_MAIN_SMALL, true);
  AddPanelText(info, "HPValue", 90.0f, 92.0f, 140.0f);
  AddPanelGauge(info, "HPGauge", shape.gaugeX, 106.0f, kHpColour, shape.gaugeWidth);
  Pb::BaseItem* en = AddItem(info, Pb::Folder, "IsVisibleEN");
  AddMessageText(en, "ENLabel", 100952, 24.0f, 134.0f, 60.0f, 40.0f, Pb::FACE_MAIN_SMALL, true);
  AddPanelText(en, "ENValue", 90.0f, 134.0f, 140.0f);
  AddPanelGauge(en, "ENGauge", shape.gaugeX, 148.0f, kEnColour, shape.gaugeWidth);
  Pb::BaseItem* weapon = AddSwitch(info, "IsEnableWeapon", 2);
  AddPanelText(weapon->mutable_children(0), "ActionName", 24.0f, shape.weaponY, 500.0f);
  Pb::BaseItem* armed = weapon->mutable_children(1);
  AddPicture(armed, "WeaponChip", 24.0f, shape.weaponY, 40.0f, 40.0f);
  AddPanelText(armed, "WeaponName", 72.0f, shape.weaponY, 360.0f);
  AddPanelLabel(armed, "PowerLabel", kForecastPowerTextId, 440.0f, shape.weaponY, 100.0f);
  AddPanelText(armed, "PowerValue", 540.0f, shape.weaponY, 120.0f);
  AddPanelText(armed, "WeaponEffectName", 670.0f, shape.weaponY, 200.0f);
  Pb::BaseItem* abilities = AddLoop(info, "AbilityLoop", shape.abilityX, shape.abilityY, 28.0f);
  // The line's number, dim while nothing acts against that opponent and
  // bright while something does.
  Pb::BaseItem* ability = AddSwitch(abilities, "IsEnableAbility", 2);
  AddPanelText(ability->mutable_children(0), "AbilityNumber0", 0.0f, 0.0f, 40.0f);
  AddPanelText(ability->mutable_children(1), "AbilityNumber1", 0.0f, 0.0f, 40.0f,
               Pb::FACE_MAIN_MEDIUM);
}

// One half: its plate, main unit, hit rate with the army's arrow, and its
// supporters in a loop above the plate.
Pb::BaseItem* AddForecastHalf(Pb::BaseItem* parent, bool player, float x) {
  Pb::BaseItem* half =
      AddItem(parent, Pb::Folder, player ? "PlayerSide" : "EnemySide", x, kForecastHalfY);
  AddShade(half, "Plate", 0.0f, 0.0f, kForecastHalfWidth, 240.0f, kPanelShade, 0.85f);
  AddUnitInfo(half, player ? "playerSideInfo" : "enemySideInfo", kForecastInfoShape);
  Pb::BaseItem* accuracy =
      AddItem(half, Pb::Folder, player ? "PlayerAccuracyFolder" : "EnemyAccuracyFolder");
  AddPanelLabel(accuracy, "HitLabel", kForecastHitTextId, 560.0f, 92.0f, 100.0f);
  AddPanelText(accuracy, player ? "PlayerAccuracy" : "EnemyAccuracy", 660.0f, 88.0f, 180.0f,
               Pb::FACE_MAIN_MEDIUM);
  // The arrow of the attacking army shows with the hit rate.
  Pb::BaseItem* arrow =
      AddItem(accuracy, Pb::Folder, player ? "arrowAnimationPlayerS" : "arrowAnimationEnemyS");
  AddArmySwitch(arrow, "ArmyType", kForecastHalfWidth - 24.0f, 96.0f, 16.0f, 24.0f);
  Pb::BaseItem* supportParent = player ? half : AddItem(half, Pb::Folder, "enemySupportAttack");
  Pb::BaseItem* loop = AddLoop(supportParent, player ? "PlayerSupportLoop" : "EnemySupportLoop",
                               0.0f, -kForecastSupportStep, -kForecastSupportStep);
  SetLoopCount(loop, 0);
  AddShade(loop, "SupportPlate", 0.0f, 0.0f, kForecastHalfWidth, kForecastSupportStep - 4.0f,
           kPanelShade, 0.8f);
  if (player) {
    AddPanelText(loop, "SupportNumber", 8.0f, 4.0f, 40.0f);
    AddArmySwitch(loop, "PlayerSupportArmyType", 48.0f, 4.0f, 6.0f, 40.0f);
    AddPicture(loop, "PlayerUnitChip", 60.0f, 4.0f, 40.0f, 40.0f);
    AddPicture(loop, "PlayerCharacterChip", 104.0f, 4.0f, 40.0f, 40.0f);
    Pb::BaseItem* enable = AddItem(loop, Pb::Folder, "PlayerSupportEnable");
    AddSwitch(enable, "IsSupportAttack", 2);
    AddPicture(enable, "WeaponChip", 150.0f, 4.0f, 40.0f, 40.0f);
    AddPanelText(enable, "PowerValue", 196.0f, 4.0f, 120.0f);
    AddPanelText(enable, "PlayerSupportAccuracy", 320.0f, 4.0f, 120.0f);
    AddPanelText(enable, "PlayerWeaponEffectName", 440.0f, 4.0f, 160.0f);
    // A hostile supporter with very much HP shows it as unknown.
    Pb::BaseItem* hp = AddSwitch(loop, "IsUnknownHP", 2);
    AddLabel(hp->mutable_children(0), "UnknownHP", "?????", 600.0f, 4.0f);
    AddPanelText(hp->mutable_children(1), "HPValue", 600.0f, 4.0f, 120.0f);
    AddPanelGauge(loop, "HPGauge", 600.0f, 36.0f, kHpColour);
  } else {
    AddPanelText(loop, "GroupNumber", 8.0f, 4.0f, 40.0f);
    AddArmySwitch(loop, "EnemySupportArmyType", 48.0f, 4.0f, 6.0f, 40.0f);
    AddPicture(loop, "UnitChip", 60.0f, 4.0f, 40.0f, 40.0f);
    AddPicture(loop, "CharacterChip", 104.0f, 4.0f, 40.0f, 40.0f);
    Pb::BaseItem* power = AddItem(loop, Pb::Folder, "PowerFolder");
    AddPicture(power, "WeaponChip", 150.0f, 4.0f, 40.0f, 40.0f);
    AddPanelText(power, "PowerValue", 196.0f, 4.0f, 120.0f);
    AddPanelText(power, "WeaponEffectName", 440.0f, 4.0f, 160.0f);
    Pb::BaseItem* rate = AddItem(loop, Pb::Folder, "EnemyAccuracyFolder");
    AddPanelText(rate, "EnemyAccuracy", 320.0f, 4.0f, 120.0f);
  }
  return half;
}

}  // namespace

namespace {

// The battle-animation choice "selectBattleAnimation" at (x, y) under
// `parent`: the On/Off buttons, or the one button when the battle has no
// scene and is shown on the map only, and the close button.
void AddBattleAnimationChoice(Pb::BaseItem* parent, float x, float y) {
  Pb::BaseItem* animation = AddItem(parent, Pb::Folder, "selectBattleAnimation", x, y);
  AddShade(animation, "Plate", 0.0f, 0.0f, 600.0f, 110.0f, kPanelShade, 0.85f);
  AddMessageText(animation, "Title", kForecastAnimationTextId, 0.0f, 4.0f, 600.0f, 40.0f,
                 Pb::FACE_MAIN_SMALL);
  Pb::BaseItem* enabled = AddSwitch(animation, "IsEnableAnimation", 2);
  Pb::BaseItem* both = enabled->mutable_children(0);
  AddIdButton(both, "OnButton", 0, 60.0f, 52.0f, 200.0f, 44.0f);
  AddMessageText(both, "OnText", 102910, 60.0f, 54.0f, 200.0f, 40.0f, Pb::FACE_MAIN_SMALL);
  AddIdButton(both, "OffButton", 1, 340.0f, 52.0f, 200.0f, 44.0f);
  AddMessageText(both, "OffText", 102920, 340.0f, 54.0f, 200.0f, 40.0f, Pb::FACE_MAIN_SMALL);
  Pb::BaseItem* mapOnly = enabled->mutable_children(1);
  AddIdButton(mapOnly, "OnOffButton", 1, 200.0f, 52.0f, 200.0f, 44.0f);
  AddMessageText(mapOnly, "OnOffText", 102920, 200.0f, 54.0f, 200.0f, 40.0f, Pb::FACE_MAIN_SMALL);
  AddExternal(animation, "Xmark_button", 560.0f, -20.0f);
}

}  // namespace

Pb::LayoutManager BuildBattleConfirmationLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  Pb::BaseItem* main = AddLoop(root, "MainLoop", 0.0f, 0.0f, 0.0f);
  AddForecastHalf(main, true, kForecastPlayerX);
  AddForecastHalf(main, false, kForecastEnemyX);
  // The battle-animation choice at the top, with the close button.
  Pb::BaseItem* window = AddItem(main, Pb::Folder, "SelectAnimationWindow", 660.0f, 40.0f);
  AddBattleAnimationChoice(window, 0.0f, 0.0f);
  return manager;
}

std::string BuildBattleConfirmationPackage() {
  return BuildSinglePackage(kBattleConfirmationLayoutName, BuildBattleConfirmationLayout());
}

// The reaction window: the attacked unit's panel (the forecast's unit
// panel, narrow) and the rows of its reactions (button and label), with
// the list cursor.
std::string BuildCounterWindowPackage() {
  const std::vector<NodeSpec> row = {
      RowCursorPlate("CursorPlate", kCounterWindowWidth - 32, kCounterWindowRowStep - 8.0f),
      RowButton("CommandButton", kCounterWindowWidth - 32.0f, 0, kCounterWindowRowStep - 8.0f),
      Text("CommandText", 24.0f, 8.0f)};
  const std::vector<NodeSpec> nodes = {
      Folder("Panel",
             {
                 Frame("BaseTex", kCounterWindowWidth, 0.0f, 0.0f,
                       kCounterWindowListY + kCounterWindowRows * kCounterWindowRowStep + 16.0f),
                 Folder("counterCommand",
                        {Loop("CommandLoop", kCounterWindowRows, row, 0.0f, kCounterWindowRowStep)},
                        16.0f, kCounterWindowListY),
                 External("cursor_anime", -24.0f, kCounterWindowListY),
             },
             kCounterWindowX, kCounterWindowY)};
  Pb::LayoutManager layout = BuildTreeLayout(nodes);
  Pb::BaseItem* panel = layout.mutable_root()->mutable_children(0);
  AddUnitInfo(panel, "playerSideInfo", kCounterInfoShape, 8.0f, 0.0f);
  return BuildSinglePackage(kCounterWindowLayoutName, layout);
}

namespace {

// One main unit of the group forecast: HP, EN, weapon, power, hit rate or
// the action's name, on a plate.
void AddGroupMain(Pb::BaseItem* parent, const char* name, float x) {
  Pb::BaseItem* main = AddItem(parent, Pb::Folder, name, x, kForecastHalfY);
  AddShade(main, "Plate", 0.0f, 0.0f, kForecastHalfWidth, 200.0f, kPanelShade, 0.85f);
  AddMessageText(main, "HPLabel", 100951, 20.0f, 12.0f, 80.0f, 40.0f, Pb::FACE_MAIN_SMALL);
  AddPanelText(main, "HPValue", 100.0f, 12.0f, 160.0f);
  AddMessageText(main, "ENLabel", 100952, 300.0f, 12.0f, 80.0f, 40.0f, Pb::FACE_MAIN_SMALL);
  AddPanelText(main, "ENValue", 380.0f, 12.0f, 160.0f);
  AddPanelText(main, "WeaponName", 20.0f, 70.0f, 420.0f);
  AddPanelText(main, "CommandName", 20.0f, 70.0f, 420.0f);
  AddMessageText(main, "PowerLabel", kForecastPowerTextId, 460.0f, 70.0f, 140.0f, 40.0f,
                 Pb::FACE_MAIN_SMALL);
  AddPanelText(main, "PowerValue", 600.0f, 70.0f, 140.0f);
  AddMessageText(main, "HitLabel", kForecastHitTextId, 460.0f, 128.0f, 140.0f, 40.0f,
                 Pb::FACE_MAIN_SMALL);
  AddPanelText(main, "Accuracy", 600.0f, 128.0f, 140.0f);
}

// The further units of one side in a loop rising above its plate.
void AddGroupSupport(Pb::BaseItem* parent, const char* loopName, const char* itemName, float x) {
  Pb::BaseItem* loop =
      AddLoop(parent, loopName, x, kForecastHalfY - kForecastSupportStep, -kForecastSupportStep);
  Pb::BaseItem* item = AddItem(loop, Pb::Folder, itemName);
  AddShade(item, "Plate", 0.0f, 0.0f, kForecastHalfWidth, kForecastSupportStep - 4.0f, kPanelShade,
           0.85f);
  AddPanelText(item, "GroupNumber", 20.0f, 6.0f, 60.0f);
  AddMessageText(item, "HPLabel", 100951, 100.0f, 6.0f, 80.0f, 40.0f, Pb::FACE_MAIN_SMALL);
  AddPanelText(item, "HPValue", 180.0f, 6.0f, 160.0f);
  AddPanelText(item, "Accuracy", 600.0f, 6.0f, 140.0f);
}

}  // namespace

Pb::LayoutManager BuildGroupAttackLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  Pb::BaseItem* main = AddLoop(root, "MainLoop", 0.0f, 0.0f, 0.0f);
  AddGroupMain(main, "playerMain", kForecastPlayerX);
  AddGroupMain(main, "enemyMain", kForecastEnemyX);
  AddGroupSupport(root, "PlayerSupportLoop", "playerSupport", kForecastPlayerX);
  AddGroupSupport(root, "EnemySupportLoop", "enemySupport", kForecastEnemyX);
  // The battle-animation choice at the top, with the close button.
  AddBattleAnimationChoice(main, 660.0f, 40.0f);
  return manager;
}

std::string BuildGroupAttackPackage() {
  return BuildSinglePackage(kGroupAttackLayoutName, BuildGroupAttackLayout());
}

// The targets of a group attack while they are chosen: the first target's
// panel on the enemy half with the group's hit rate on it, and one slot
// per further target the group may take, rising above it: its number and
// either the chosen unit (army, chips, HP) or the words of an open slot.
Pb::LayoutManager BuildGroupAttackPanelLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  Pb::BaseItem* main = AddLoop(root, "MainLoop", 0.0f, 0.0f, 0.0f);
  Pb::BaseItem* half = AddItem(main, Pb::Folder, "EnemySide", kForecastEnemyX, kForecastHalfY);
  AddShade(half, "Plate", 0.0f, 0.0f, kForecastHalfWidth, 240.0f, kPanelShade, 0.85f);
  AddUnitInfo(half, "enemySideInfo", kForecastInfoShape);
  AddPanelLabel(half, "TargetsLabel", kGroupTargetsTextId, 24.0f, 184.0f, 300.0f);
  Pb::BaseItem* accuracy = AddItem(half, Pb::Folder, "EnemyAccuracyFolder");
  AddPanelLabel(accuracy, "HitLabel", kForecastHitTextId, 560.0f, 92.0f, 100.0f);
  AddPanelText(accuracy, "EnemyAccuracy", 660.0f, 88.0f, 180.0f, Pb::FACE_MAIN_MEDIUM);
  Pb::BaseItem* arrow = AddItem(accuracy, Pb::Folder, "arrowAnimationEnemyS");
  AddArmySwitch(arrow, "ArmyType", kForecastHalfWidth - 24.0f, 96.0f, 16.0f, 24.0f);
  Pb::BaseItem* group = AddItem(half, Pb::Folder, "enemyGroupAttack");
  Pb::BaseItem* loop =
      AddLoop(group, "EnemySupportLoop", 0.0f, -kForecastSupportStep, -kForecastSupportStep);
  SetLoopCount(loop, 0);
  AddShade(loop, "SupportPlate", 0.0f, 0.0f, kForecastHalfWidth, kForecastSupportStep - 4.0f,
           kPanelShade, 0.8f);
  AddPanelText(loop, "GroupNumber", 8.0f, 4.0f, 40.0f);
  Pb::BaseItem* lock = AddSwitch(loop, "IsLock", 2);
  AddPanelLabel(lock->mutable_children(0), "OpenSlot", kGroupOpenSlotTextId, 60.0f, 4.0f, 400.0f);
  Pb::BaseItem* chosen = lock->mutable_children(1);
  AddArmySwitch(chosen, "ArmyType", 48.0f, 4.0f, 6.0f, 40.0f);
  AddPicture(chosen, "UnitChip", 60.0f, 4.0f, 40.0f, 40.0f);
  Pb::BaseItem* pilot = AddItem(chosen, Pb::Folder, "IsVisibleCharacter");
  AddPicture(pilot, "CharacterChip", 104.0f, 4.0f, 40.0f, 40.0f);
  AddMessageText(chosen, "HPLabel", 100951, 520.0f, 4.0f, 60.0f, 40.0f, Pb::FACE_MAIN_SMALL, true);
  AddPanelText(chosen, "HPValue", 580.0f, 4.0f, 120.0f);
  AddPanelGauge(chosen, "HPGauge", 580.0f, 36.0f, kHpColour);
  return manager;
}

std::string BuildGroupAttackPanelPackage() {
  return BuildSinglePackage(kGroupAttackPanelLayoutName, BuildGroupAttackPanelLayout());
}

// The map's talk window: two speaker windows ("First", "Second") in the
// same place at the bottom of the screen, each a panel with the face
// picture (and its communication twin under "Is<slot>Communication"),
// the name plate, the colour-kind switch, the front marker and a hit area
// over the whole window; the buttons' strip and the page cursor are
// externals. The page text itself is drawn by the window.
namespace {
std::vector<NodeSpec> TalkWindowSlot(const std::string& slot) {
  const float kX = kTalkWindowX;
  const float kY = kTalkWindowY;
  // The hit area is the whole window: the player clicks where the page
  // is written.
  NodeSpec hit = RowButton(slot + "WindowButton", kTalkWindowWidth, 0, kTalkWindowHeight);
  std::vector<NodeSpec> colours;
  for (int kind = 0; kind < 5; ++kind) colours.push_back(Folder(""));
  // The speaker's name on a plate above the window, in the page text's
  // size, right of the button strip that the map shows above the window.
  NodeSpec name = ClippedText(slot + "CharacterName", static_cast<int>(kTalkNameWidth), kTalkNameX,
                              kY - kTalkNamePlateHeight + 2.0f);
  name.font = Pb::FACE_MAIN_MEDIUM;
  return {
      Frame(slot + "NamePlate", static_cast<int>(kTalkNameWidth) + 32, kTalkNameX - 16.0f,
            kY - kTalkNamePlateHeight, kTalkNamePlateHeight),
      Frame(slot + "WindowPanel", static_cast<int>(kTalkWindowWidth), kX, kY, kTalkWindowHeight),
      Picture(slot + "CharacterTxd", kTalkFaceSide, kX + 16.0f, kY + 4.0f),
      Switch("Is" + slot + "Communication", 3,
             {Folder("", {Picture(slot + "CharacterTxdCommunication", kTalkFaceSide, kX + 16.0f,
                                  kY + 4.0f)})}),
      name,
      Switch(slot + "ColorSwitch", 5, colours),
      Folder("IsVisible" + slot + "Front", {Rect(slot + "FrontMark", 24, kX + 8.0f, kY + 8.0f)}),
      Folder(slot + "WindowHit", {hit}, kX, kY),
  };
}
}  // namespace

std::string BuildTalkCursorPackage() {
  LayoutPackage package;
  package.Add("talkCursor.lab",
              BuildTreeLayout({Fill("Mark", 24, 24.0f, 0.0f, 0.0f)}).SerializeAsString());
  return package.Finish();
}

std::string BuildTalkWindowPackage() { return BuildTalkWindowPackageNamed(kTalkWindowLayoutName); }

// The two-speaker window's lower half: the talk window's nodes under the
// layout name "talkWindow2".
std::string BuildTalkWindow2Package() {
  return BuildTalkWindowPackageNamed(kTalkWindow2LayoutName);
}

// The caption window: a framed panel in "ScalingFolder" (placed at the
// panel's centre so that the fold scales it about its middle) with a hit
// area "WindowButton" over it; the talk window's button strip and page
// cursor as externals.
std::string BuildTelopWindowPackage() {
  constexpr float kCentreX = kTelopWindowX + kTelopWindowWidth / 2.0f;
  constexpr float kCentreY = kTelopWindowY + kTelopWindowHeight / 2.0f;
  return BuildTreePackage(
      kTelopWindowLayoutName,
      {{kTelopWindowLayoutName,
        {Folder("ScalingFolder",
                {Frame("WindowPanel", static_cast<int>(kTelopWindowWidth),
                       -kTelopWindowWidth / 2.0f, -kTelopWindowHeight / 2.0f, kTelopWindowHeight),
                 Folder("WindowHit",
                        {RowButton("WindowButton", kTelopWindowWidth, 0, kTelopWindowHeight)},
                        -kTelopWindowWidth / 2.0f, -kTelopWindowHeight / 2.0f)},
                kCentreX, kCentreY),
         ExternalOf("ButtonExternal", kTalkWindowButtonLayoutName, kTelopWindowX,
                    kTelopWindowY - 48.0f),
         ExternalOf("CursorExternal", "talkCursor", kTelopWindowX + kTelopWindowWidth - 48.0f,
                    kTelopWindowY + kTelopWindowHeight - 40.0f)}}});
}

std::string BuildTalkWindowPackageNamed(const std::string& name) {
  return BuildTreePackage(
      name,
      {{name,
        {Folder("FirstWindow", TalkWindowSlot("First")),
         Folder("SecondWindow", TalkWindowSlot("Second")),
         ExternalOf("ButtonExternal", kTalkWindowButtonLayoutName, 388.0f, kTalkWindowY - 48.0f),
         ExternalOf("CursorExternal", "talkCursor", kTalkWindowX + kTalkWindowWidth - 48.0f,
                    kTalkWindowY + kTalkWindowHeight - 40.0f)}}});
}

// The talk window's button strip: skip (in "SkipFolder"), log, auto with
// its speed marks ("AutoSpeedLoop": nothing, then one to four marks) and
// the fast-forward button, 130 apart. Each word is the button's child, so
// a button hidden while the auto mode runs takes its word with it.
std::string BuildTalkWindowButtonPackage() {
  const auto labelled = [](const char* name, const char* words, float x) {
    return Folder(std::string(name) + "Place",
                  {Button(name, 0, {LabelOnButton("Label", words, kButtonWidth)})}, x, 0.0f);
  };
  NodeSpec speeds =
      Switch("AutoSpeedLoop", 5,
             {Folder(""), Label("Speed1", ">", 0.0f, 0.0f), Label("Speed2", ">>", 0.0f, 0.0f),
              Label("Speed3", ">>>", 0.0f, 0.0f), Label("Speed4", ">>>>", 0.0f, 0.0f)});
  LayoutPackage package;
  package.Add(
      std::string(kTalkWindowButtonLayoutName) + ".lab",
      BuildTreeLayout({Folder("SkipFolder", {labelled("SkipButton", "SKIP", 0.0f)}),
                       labelled("LogButton", "LOG", 130.0f), labelled("AutoButton", "AUTO", 260.0f),
                       Folder("AutoSpeedPlace", {speeds}, 330.0f, 0.0f),
                       labelled("SpeedButton", "FAST", 390.0f)})
          .SerializeAsString());
  return package.Finish();
}

// The popup over the unit under the map cursor naming its held abilities:
// one name, or two on the higher stage levels, each on a plate above the
// unit (the root sits on the unit's cell).
std::string BuildAbilityHolderPackage() {
  const char* name = "abilityHolder";
  return BuildTreePackage(
      name, {{name,
              {Folder("PopupSingle", {Frame("SinglePlate", 260, -130.0f, -140.0f, 48.0f),
                                      EffectText("SLabel", -116.0f, -132.0f)}),
               Folder("PopupDouble", {Frame("DoublePlate", 260, -130.0f, -184.0f, 92.0f),
                                      EffectText("DLabel1", -116.0f, -176.0f),
                                      EffectText("DLabel2", -116.0f, -132.0f)})}}});
}

// The lower-right information's list of a unit's group: twelve rows of
// chips, army colour, acted mark and role over a dark panel at the right,
// with its scroll bar and close button.
std::string BuildTeamInformationPackage() {
  const char* name = "teamInformation";
  const std::vector<NodeSpec> row = {
      Folder("IsSelectedUnit", {Rect("SelectedTex", 360, 0.0f, 0.0f)}),
      Switch("ArmyTypeSwitch", 8),
      Picture("UnitChip", 40.0f, 8.0f, 0.0f),
      Folder("IsVisibleCharacter", {Picture("CharacterChip", 40.0f)}, 56.0f, 0.0f),
      Folder("IsVisibleSfs", {Picture("SfsChip", 40.0f)}, 104.0f, 0.0f),
      Switch("TopInformationSwitch", 5,
             {Label("Warship", "WS", 160.0f, 8.0f), Label("Master", "GM", 160.0f, 8.0f),
              Label("Team1", "T1", 160.0f, 8.0f), Label("Team2", "T2", 160.0f, 8.0f),
              Label("Member", "--", 160.0f, 8.0f)}),
      Label("LeaderText", "L", 220.0f, 8.0f),
      Folder("IsFinishedAction", {Label("FinishedText", "E", 260.0f, 8.0f)}),
  };
  return BuildTreePackage(
      name,
      {{name,
        {Folder("Panel",
                {Frame("BaseTex", 420, 0.0f, 0.0f, 680.0f), Loop("UnitLoop", 12, row, 0.0f, 54.0f),
                 ExternalOf("ScrollBar", kScrollBarLayoutName, 392.0f, 16.0f),
                 External("Xmark_button", 380.0f, -20.0f)},
                1460.0f, 180.0f)}}});
}

// The stage's title call ("titleCall"): a band across the screen with the
// series logo (a large logo, 128 x 48), the stage number and the title the
// map fills in. One animation of 4.6 s: the map holds the intro at 3.6 s
// and plays the last second as the closing part.
namespace {
constexpr const char* kTitleCallLayoutName = "titleCall";
constexpr int kTitleCallFrames = 276;

std::string BuildTitleCallPackage() {
  const AnimationScope scope(1, kTitleCallFrames);
  NodeSpec logo = Picture("SeriesLogo", 48.0f, 400.0f, 486.0f);
  logo.value = 128;
  return BuildTreePackage(kTitleCallLayoutName,
                          {{kTitleCallLayoutName,
                            {Tinted(Fill("Band", 1920, 180.0f, 0.0f, 450.0f), 0x101828u), logo,
                             BoxText("StageNumber", 160, 560.0f, 470.0f),
                             BoxText("StageTitle", 900, 560.0f, 530.0f)}}});
}
}  // namespace

// The stage talk's screen: the stage's title band at the top, a hit area
// over the middle of the screen and the talk window's button strip.
std::string BuildStageCommentPackage() {
  NodeSpec logo = Picture("LogoTex", 48.0f, 64.0f, 56.0f);
  logo.value = 128;
  return BuildTreePackage(
      kStageCommentLayoutName,
      {{kStageCommentLayoutName,
        {Folder("TitleFolder", {Tinted(Fill("Band", 1920, 120.0f, 0.0f, 40.0f), 0x101828u), logo,
                                BoxText("StageNumberText", 120, 220.0f, 64.0f),
                                BoxText("StageTitleText", 1200, 360.0f, 64.0f)}),
         Folder("WindowHit", {RowButton("WindowButton", 1920.0f, 0, kStageCommentWindowHitHeight)},
                0.0f, kStageCommentWindowHitY),
         ExternalOf("ButtonExternal", kTalkWindowButtonLayoutName, kStageCommentButtonsX,
                    kStageCommentButtonsY),
         ExternalOf("CursorExternal", "talkCursor", kTalkWindowX + kTalkWindowWidth - 48.0f,
                    kTalkWindowY + kTalkWindowHeight - 40.0f)}}});
}

std::string BuildRaidActionPackage() {
  constexpr float kRowHeight = 52.0f;
  Pb::LayoutManager manager;
  Pb::BaseItem* root =
      InitItem(manager.mutable_root(), Pb::Root, "Root", kRaidActionX, kRaidActionY);
  root->mutable_folder_item()->mutable_root_item();
  AddShade(root, "Plate", 0.0f, 0.0f, kRaidActionWidth, 2.0f * kRowHeight + 12.0f, kPanelShade,
           0.85f);
  Pb::BaseItem* state = AddSwitch(root, "IsFinishedRaidAction", 3);
  const int32_t texts[] = {kRaidRunningTextId, kRaidRunningTextId, kRaidStoppedTextId};
  for (int i = 0; i < 3; ++i) {
    AddMessageText(state->mutable_children(i), "StateText", texts[i], 0.0f, 4.0f, kRaidActionWidth,
                   kRowHeight - 8.0f, Pb::FACE_MAIN_SMALL);
  }
  Pb::BaseItem* cancel = AddItem(root, Pb::Folder, "IsVisibleCancel", 0.0f, kRowHeight + 4.0f);
  AddPlateButton(cancel, "CancelButton", 20.0f, 0.0f, kRaidActionWidth - 40.0f, kRowHeight);
  AddMessageText(cancel, "CancelText", kRaidCancelTextId, 20.0f, 0.0f, kRaidActionWidth - 40.0f,
                 kRowHeight, Pb::FACE_MAIN_MEDIUM);
  ClearSlides(root);
  return BuildSinglePackage(kRaidActionLayoutName, manager);
}

std::string BuildMapLayoutPackage() {
  return BuildPkd(
      {{"warShipTurn.zip", BuildWarShipTurnPackage()},
       {"systemCommand.zip", BuildSystemCommandPackage()},
       {std::string(kTurnLimitLayoutName) + ".zip", BuildTurnLimitPackage()},
       {std::string(kSystemButtonLayoutName) + ".zip", BuildSystemButtonPackage()},
       {std::string(kScoreLayoutName) + ".zip", BuildScorePackage()},
       {std::string(kAnnounceLayoutName) + ".zip", BuildAnnouncePackage()},
       {std::string(kVictoryConditionLayoutName) + ".zip", BuildConditionWindowPackage(true)},
       {std::string(kEventConditionLayoutName) + ".zip", BuildConditionWindowPackage(false)},
       {std::string(kTerrainWindowLayoutName) + ".zip", BuildTerrainWindowPackage()},
       {std::string(kMiniMiniMapLayoutName) + ".zip", BuildMiniMiniMapPackage()},
       {std::string(kMapQuestListLayoutName) + ".zip", BuildMapQuestListPackage()},
       {std::string(kSelectWeaponWindowLayoutName) + ".zip", BuildSelectWeaponWindowPackage()},
       {std::string(kCounterWindowLayoutName) + ".zip", BuildCounterWindowPackage()},
       {std::string(kUnitSallyLayoutName) + ".zip", BuildUnitSallyPackage()},
       {std::string(kSimpleStatusLayoutName) + ".zip", BuildMapSimpleStatusPackage()},
       {std::string(kBattleConfirmationLayoutName) + ".zip", BuildBattleConfirmationPackage()},
       {std::string(kGroupAttackPanelLayoutName) + ".zip", BuildGroupAttackPanelPackage()},
       {std::string(kRaidActionLayoutName) + ".zip", BuildRaidActionPackage()},
       {std::string(kGroupAttackLayoutName) + ".zip", BuildGroupAttackPackage()},
       {std::string(kPlayerGroupAttackPanelLayoutName) + ".zip",
        BuildPlayerGroupAttackPanelPackage()},
       {"hpEnHeal.zip", BuildHpEnHealPackage()},
       {std::string(kFloatLandCommandLayoutName) + ".zip", BuildFloatLandCommandPackage()},
       {"unitAbilityText.zip", BuildUnitAbilityTextPackage()},
       {"autoSaveIcon.zip", BuildAutoSaveIconPackage()},
       {std::string(kGetBarLayoutName) + ".zip", BuildGetBarPackage()},
       {std::string(kSimpleDamageLayoutName) + ".zip", BuildSimpleDamagePackage()},
       {std::string(kCharacterLevelupLayoutName) + ".zip", BuildCharacterLevelupPackage()},
       {std::string(kSkipDialogLayoutName) + ".zip", BuildSkipDialogPackage()},
       {std::string(kAbilityAcquisitionLayoutName) + ".zip", BuildAbilityAcquisitionPackage()},
       {std::string(kAbilityGetLayoutName) + ".zip", BuildAbilityGetPackage()},
       {std::string(kGameOverLayoutName) + ".zip", BuildGameOverPackage()},
       {std::string(kResultLayoutName) + ".zip", BuildResultPackage()},
       {std::string(kLevelupEffectLayoutName) + ".zip", BuildLevelupEffectPackage()},
       // Kept loaded for the whole stage beside the windows above; their
       // screens draw nothing of them yet.
       {"abilityHolder.zip", BuildAbilityHolderPackage()},
       {"teamInformation.zip", BuildTeamInformationPackage()},
       {std::string(kTroopsTableLayoutName) + ".zip", BuildTroopsTablePackage()},

       {std::string(kTalkWindowLayoutName) + ".zip", BuildTalkWindowPackage()},
       {std::string(kTalkWindow2LayoutName) + ".zip", BuildTalkWindow2Package()},
       {std::string(kTelopWindowLayoutName) + ".zip", BuildTelopWindowPackage()},
       {std::string(kTitleCallLayoutName) + ".zip", BuildTitleCallPackage()}});
}

std::string BuildPlayerSallyHeaderPackage() {
  constexpr uint32_t kSallyBandColour = 0x182838u;
  constexpr uint32_t kSallyPromptColour = 0x2C3C60u;
  return BuildTreePackage(kPlayerSallyHeaderLayoutName,
                          {{kPlayerSallyHeaderLayoutName,
                            // Dark plates: the labels are light and must read on them.
                            {Tinted(Fill("Band", 1920, 72.0f, 0.0f, 24.0f), kSallyBandColour),
                             Label("Title", "SORTIE", 64.0f, 40.0f),
                             Folder("StageStartFolder",
                                    {Tinted(Fill("PromptPlate", 520, 48.0f), kSallyPromptColour),
                                     Label("Prompt", "START: Stage Start", 24.0f, 0.0f)},
                                    // Left of the unit status window, which the placement shows at
                                    // the top right while the prompt is up.
                                    620.0f, 36.0f)}}});
}

// The sortie screen: four group rows (title, state, name, unit chips),
// the stage-start and briefing buttons, the two point-ordinal rows ("L" and
// "R", each with the "groupSallyPoint" external), the raid capacity line,
// the unit picture, the shoulder glyphs, the close mark and the cursor.
std::string BuildPlayerSallyScreenPackage() {
  const std::vector<NodeSpec> chip = {Picture("UnitChip", 48.0f),
                                      Picture("CharacterChip", 48.0f, 52.0f, 0.0f)};
  // Each part of a row in its own box, left to right: the title, the
  // name (a marquee box), the kind, the state and the chips.
  const auto boxLabel = [](std::string name, std::string words, int width) {
    NodeSpec label = BoxText(std::move(name), width);
    label.label = std::move(words);
    return label;
  };
  const std::vector<NodeSpec> groupRow = {
      RowCursorPlate("CursorPlate", 600, 80.0f), RowButton("GroupButton", 600.0f, 0, 80.0f),
      BoxText("group_text", 120, 8.0f, 4.0f),
      Folder("DisableAlphaFolder",
             {Folder("Kind",
                     {Switch("IsRaidGroup", 2,
                             {boxLabel("Raid", "RAID", 64), boxLabel("Ship", "SHIP", 64)})},
                     208.0f, 0.0f),
              Folder("State",
                     {Switch("GroupStateSwitch", 4,
                             {Folder(""), boxLabel("CannotSortie", "-", 100),
                              boxLabel("OnMap", "ON MAP", 100),
                              boxLabel("Dispatched", "DISPATCH", 100)})},
                     276.0f, 0.0f),
              ClippedText("GroupNameText", 200, 0.0f, 0.0f),
              Folder("Chips", {Loop("UnitChipLoop", 1, chip, 104.0f, 0.0f)}, 384.0f, -8.0f)},
             136.0f, 4.0f),
      Sprite("IsDisableGroup", 620.0f, 8.0f)};
  // A bottom button's hit: the middle of its label's box (the label is
  // centred in it) and the label's height, so a click on the word reaches
  // it; the two bottom buttons' hits do not meet.
  const auto bottomButton = [](std::string name, int number) {
    NodeSpec button = RowButton(std::move(name), 300.0f, number, 48.0f);
    button.x = 50.0f;
    return button;
  };
  // An ordinal row: its letter and its point's mark, left-aligned in
  // boxes that end before the next row; four rows fit between the
  // shoulder glyphs.
  const std::vector<NodeSpec> pointRow = {
      RowButton("GroupPointButton", kSallyPointRowWidth, 0, 48.0f),
      Switch("GroupPointSwitch", 2, {boxLabel("L", "L", 24), boxLabel("R", "R", 24)}),
      External(kGroupSallyPointLayoutName, 0.0f, 0.0f)};
  const std::vector<NodeSpec> nodes = {Folder(
      "Panel",
      {Frame("BaseTex", 680, 0.0f, 0.0f, 640.0f),
       Folder("Groups", {Loop("GroupLoop", 4, groupRow, 0.0f, 96.0f)}, 24.0f, 96.0f),
       Folder("StageStart", {bottomButton("StageStartButton", 1), Label("StageStartText", "START")},
              40.0f, 500.0f),
       Folder("Briefing", {bottomButton("BriefingButton", 2), Label("BriefingText", "BRIEFING")},
              360.0f, 500.0f),
       Folder("Points", {Loop("LRLoop", 2, pointRow, kSallyPointRowWidth + 6.0f, 0.0f)}, 176.0f,
              24.0f),
       Sprite("IsVisibleLRIcon", 160.0f, 24.0f),
       Glyph("L1Icon", kSortiePreviousPointGlyph, 120.0f, 24.0f),
       Glyph("R1Icon", kSortieNextPointGlyph, 560.0f, 24.0f),
       Folder("IsVisibleMaxNum", {Text("MaxNumText")}, 40.0f, 560.0f),
       Picture("UnitImage", 256.0f, 700.0f, 96.0f), External("Xmark_button", 640.0f, 0.0f),
       External("cursor_anime", 0.0f, 96.0f)},
      160.0f, 140.0f)};
  return BuildTreePackage(kPlayerSallyScreenLayoutName, {{kPlayerSallyScreenLayoutName, nodes}});
}

// The raid group's member list: eight member rows (number, chips in one of
// three size forms, on-map switch, status and selection marks, the member
// menu's button), the count line, the decide button, the form-change hint
// and the close mark and cursor.
std::string BuildReplaceRaidGroupPackage() {
  const HintAnimationScope hint("IsTransform");
  const auto form = [](const std::string& prefix, const std::string& onMap) {
    std::vector<NodeSpec> nodes = {RowButton(prefix + "MemberButton", 420.0f, 0, 56.0f),
                                   Picture(prefix + "UnitChip", 48.0f, 40.0f, 0.0f),
                                   Picture(prefix + "CharacterChip", 48.0f, 92.0f, 0.0f),
                                   Switch(onMap, 2, {Label("OnMap", "ON"), Label("OffMap", "-")})};
    if (prefix.empty()) {
      nodes.push_back(Picture("SfsChip", 48.0f, 144.0f, 0.0f));
      nodes.push_back(Label("IsEnableSfs", "x", 196.0f, 0.0f));
    }
    return Folder(prefix + "Form", nodes);
  };
  const std::vector<NodeSpec> row = {
      RowCursorPlate("SelectedBaseTex", 570, 56.0f), Text("NumberText", 0.0f, 4.0f),
      Folder("ChipFolder",
             {Switch("UnitSizeSwitch", 3,
                     {form("", "IsSally"), form("XL", "IsSallyXL"), form("XXL", "IsSallyXXL")})},
             100.0f, 0.0f),
      Sprite("StatusIconTex", 540.0f, 8.0f),
      Folder("IsVisibleCommandButton",
             {Button("CommandButton"), LabelOnButton("CommandText", "...", kButtonWidth)}, 580.0f,
             0.0f)};
  const std::vector<NodeSpec> nodes = {
      Folder("Panel",
             {Frame("BaseTex", 680, 0.0f, 0.0f, 720.0f),
              Folder("Members", {Loop("MemberLoop", 8, row, 0.0f, 64.0f)}, 24.0f, 80.0f),
              Text("SallyCountText", 40.0f, 24.0f),
              Folder("Decide",
                     {Button("DecideButton", 1), LabelOnButton("DecideText", "OK", kButtonWidth)},
                     40.0f, 620.0f),
              Sprite("IsTransform", 600.0f, 24.0f), Folder("placement_change", {}, 640.0f, 80.0f),
              External("Xmark_button", 640.0f, 0.0f), External("cursor_anime", 0.0f, 80.0f)},
             160.0f, 120.0f)};
  return BuildTreePackage(kReplaceRaidGroupLayoutName, {{kReplaceRaidGroupLayoutName, nodes}});
}

// The unit sortie window: the master column, then one column per team
// of four member rows; each row's button first so that the row's chips
// and marks draw over it, the row's menu button beside it.
std::string BuildUnitSallyPackage() {
  const HintAnimationScope hint("IsTransform");
  constexpr float kRowWidth = 230.0f;
  // A row's menu button, with its word over it, ends before the next
  // column (kUnitSallyPageStep to the right).
  constexpr float kCommandWidth = 80.0f;
  const auto rowMarks = [](const std::string& prefix, const std::string& chipPrefix,
                           const std::string& finished, const std::string& alert,
                           const std::string& disable, const std::string& commandFolder,
                           const std::string& command) {
    return std::vector<NodeSpec>{
        Picture(chipPrefix + "UnitChip", 48.0f, 8.0f, 8.0f),
        Picture(chipPrefix + "CharacterChip", 48.0f, 60.0f, 8.0f),
        Picture(chipPrefix + "SfsChip", 48.0f, 112.0f, 8.0f),
        Folder(prefix + "Size",
               {Switch(chipPrefix.empty() ? "UnitSizeSwitch" : chipPrefix + "SizeSwitch", 3,
                       {Folder(""), Label("SizeXL", "XL"), Label("SizeXXL", "XXL")})},
               168.0f, 4.0f),
        BoxLabel(finished, "DONE", 52, 164.0f, 36.0f),
        BoxLabel(alert, "!", 16, 216.0f, 4.0f),
        BoxLabel(disable, "\u00D7", 20, 216.0f, 36.0f),
        Folder(commandFolder,
               {RowButton(command, kCommandWidth),
                LabelOnButton(command + "Text", "...", kCommandWidth)},
               250.0f, 16.0f)};
  };
  std::vector<NodeSpec> master = {RowCursorPlate("MasterCursorPlate", 230, 68.0f),
                                  RowButton("MasterButton", kRowWidth, 0, 68.0f)};
  for (NodeSpec& n :
       rowMarks("Master", "Master", "IsMasterFinishedAction", "IsMasterBikkuri", "IsMasterDisable",
                "IsVisibleMasterCommandButton", "MasterCommandButton"))
    master.push_back(std::move(n));
  const std::vector<NodeSpec> member = {
      RowCursorPlate("CursorPlate", 230, 68.0f),
      Switch("IsLeaderSwitch", 2,
             {Folder("Leader", {RowButton("LeaderButton", kRowWidth, 0, 68.0f)}),
              Folder("Member", {RowButton("MemberButton", kRowWidth, 0, 68.0f)})}),
      Folder("IsVisibleMember",
             rowMarks("Member", "", "IsFinishedAction", "IsBikkuri", "IsMemberDisable",
                      "IsVisibleCommandButton", "CommandButton"))};
  const std::vector<NodeSpec> team = {
      Switch("IsTeam1", 2,
             {BoxLabel("Team1Title", "TEAM 1", 230, 0.0f, 0.0f),
              BoxLabel("Team2Title", "TEAM 2", 230, 0.0f, 0.0f)}),
      Folder("Members", {Loop("MemberLoop", 4, member, 0.0f, kUnitSallyRowStep)}, 0.0f, 40.0f)};
  const std::vector<NodeSpec> nodes = {Folder(
      "Panel",
      {Frame("BaseTex", 1040, -20.0f, -20.0f, 440.0f), UnitColourSwitch("ArmyType", 1040, 8.0f),
       BoxLabel("MasterTitle", "MASTER", 230, 0.0f, 20.0f),
       Folder("Master", {Loop("MasterLoop", 1, master, 0.0f, 0.0f)}, 0.0f, 60.0f),
       Folder("Teams", {Loop("TeamLoop", 2, team, kUnitSallyPageStep, 0.0f)}, kUnitSallyPageStep,
              20.0f),
       BoxLabel("IsTransform", "FORM", 100, 0.0f, 380.0f),
       BoxLabel("IsSallyUnit", "ON MAP", 120, 120.0f, 380.0f),
       External("Xmark_button", 980.0f, -20.0f), External("cursor_anime", 0.0f, 60.0f)},
      100.0f, 120.0f)};
  return BuildTreePackage(kUnitSallyLayoutName, {{kUnitSallyLayoutName, nodes}});
}

// The troops information: the panel, the army buttons, the detail area of
// the cursor's unit (index, chips, marks, values of the three pages) and
// the eight row slots, each showing the row layout.
std::string BuildTroopsTablePackage() {
  // Every word stands left in a box of its own (numbers shrink to fit), so
  // the columns are laid out by their left ends. The list takes the left of
  // the panel, the detail area of the cursor's unit its right.
  // The pilot page: the level and the eleven stats in three columns, then
  // the destroy counts (not told for enemies).
  std::vector<NodeSpec> pilotValues = {BoxLabel("PilotLevelLabel", "Lv", 44, 0.0f, 0.0f),
                                       BoxText("PilotLevel", 80, 50.0f, 0.0f)};
  const std::pair<const char*, const char*> stats[] = {
      {"CMD", "CommandValue"},          {"SHT", "ShootingValue"},      {"MEL", "FightValue"},
      {"DEF", "CharacterDefenseValue"}, {"RCT", "ReactionValue"},      {"AWK", "AwakeValue"},
      {"AST", "AssistanceValue"},       {"COM", "CommunicationValue"}, {"MNT", "MaintenanceValue"},
      {"STR", "SteeringValue"},         {"CHM", "CharmValue"}};
  for (size_t i = 0; i < std::size(stats); ++i) {
    const float x = static_cast<float>(i % 3) * 170.0f;
    const float y = 36.0f + static_cast<float>(i / 3) * 30.0f;
    pilotValues.push_back(
        BoxLabel(std::string(stats[i].second) + "Label", stats[i].first, 50, x, y));
    pilotValues.push_back(BoxText(stats[i].second, 100, x + 54.0f, y));
  }
  pilotValues.push_back(Folder("IsVisibleDestroyCount",
                               {BoxLabel("StageDestroyLabel", "KO", 50, 0.0f, 0.0f),
                                BoxText("DestroyCountInStage", 100, 54.0f, 0.0f),
                                BoxLabel("TotalDestroyLabel", "TOTAL", 70, 170.0f, 0.0f),
                                BoxText("TotalDestroyCount", 100, 244.0f, 0.0f)},
                               0.0f, 160.0f));
  pilotValues.push_back(BoxLabel("PilotPageTitle", "PILOT", 140, 0.0f, 294.0f));
  const std::vector<NodeSpec> detail = {
      UnitColourSwitch("ArmyType", 520, 6.0f),
      BoxText("CurrentIndex", 50, 0.0f, 12.0f),
      BoxLabel("IndexSlash", "/", 16, 54.0f, 12.0f),
      BoxText("MaxIndex", 50, 74.0f, 12.0f),
      BoxLabel("IsEnemy", "ENEMY", 80, 140.0f, 12.0f),
      BoxLabel("IsFinishedAction", "DONE", 64, 230.0f, 12.0f),
      BoxLabel("IsBikkuri", "!", 16, 300.0f, 12.0f),
      BoxLabel("SecretLeaderExternal", "LEADER", 80, 320.0f, 12.0f),
      Picture("UnitChip", 64.0f, 0.0f, 48.0f),
      Picture("CharacterChip", 64.0f, 72.0f, 48.0f),
      Folder("IsPlayerArmy", {BoxLabel("GroupLabel", "G", 20, 150.0f, 48.0f),
                              BoxText("GroupNumber", 40, 172.0f, 48.0f)}),
      Switch("TeamTextSwitch", 5,
             {BoxLabel("TeamWarship", "SHIP", 90, 150.0f, 84.0f),
              BoxLabel("TeamMaster", "MASTER", 90, 150.0f, 84.0f),
              BoxLabel("TeamFirst", "TEAM 1", 90, 150.0f, 84.0f),
              BoxLabel("TeamSecond", "TEAM 2", 90, 150.0f, 84.0f), Folder("")}),
      Folder("IsLeader", {BoxLabel("LeaderMark", "LEAD", 60, 250.0f, 84.0f)}),
      Folder("IsVisibleHeaderGet", {BoxLabel("GetLabel", "GET", 50, 0.0f, 0.0f)}, 0.0f, 124.0f),
      Folder("IsVisibleGet",
             {Tinted(Fill("GetGaugeBase", 86, 8.0f), 0x303030), Fill("GetGauge", 86, 8.0f),
              Switch("IsGetGaugeMax", 2, {BoxLabel("GetMax", "MAX", 50, 96.0f, -12.0f)})},
             60.0f, 134.0f),
      Folder("IsVisibleExp",
             {BoxLabel("ExpLabel", "EXP", 50, 0.0f, 0.0f),
              GaugeExternal("UnitExpExternal", "EXPGauge", 3, 60.0f, 10.0f)},
             0.0f, 152.0f),
      // The page's values: the machine's (or the carrier platform's) on the
      // machine and platform pages, the pilot's on the pilot page.
      Folder("Values",
             {Switch("EnemyHeaderSwitch", 2),
              Switch("IsSelectedUnit", 2,
                     {Folder("MachineValues",
                             {BoxLabel("HpLabel", "HP", 44, 0.0f, 0.0f),
                              BoxText("CurrentHp", 110, 50.0f, 0.0f),
                              BoxLabel("EnLabel", "EN", 44, 170.0f, 0.0f),
                              BoxText("CurrentEn", 110, 220.0f, 0.0f),
                              BoxLabel("MoveLabel", "MOV", 50, 340.0f, 0.0f),
                              BoxText("MovingValue", 110, 394.0f, 0.0f),
                              BoxLabel("AttackLabel", "ATK", 50, 0.0f, 36.0f),
                              BoxText("AttackValue", 110, 50.0f, 36.0f),
                              BoxLabel("DefenseLabel", "DEF", 50, 170.0f, 36.0f),
                              BoxText("DefenseValue", 110, 220.0f, 36.0f),
                              BoxLabel("MobilityLabel", "MOB", 50, 340.0f, 36.0f),
                              BoxText("MobilityValue", 110, 394.0f, 36.0f),
                              BoxLabel("MachinePageTitle", "MACHINE", 140, 0.0f, 294.0f)}),
                      Folder("PilotValues", pilotValues)})},
             0.0f, 196.0f),
      Folder("Aptitudes",
             {BoxLabel("SpaceLabel", "SPC", 60, 0.0f, 0.0f), BoxText("SpaceValue", 60, 0.0f, 30.0f),
              BoxLabel("SkyLabel", "AIR", 60, 100.0f, 0.0f), BoxText("SkyValue", 60, 100.0f, 30.0f),
              BoxLabel("GroundLabel", "GND", 60, 200.0f, 0.0f),
              BoxText("GroundValue", 60, 200.0f, 30.0f),
              BoxLabel("SurfaceLabel", "SEA", 60, 300.0f, 0.0f),
              BoxText("SurfaceValue", 60, 300.0f, 30.0f),
              BoxLabel("WaterLabel", "SUB", 60, 400.0f, 0.0f),
              BoxText("WaterValue", 60, 400.0f, 30.0f)},
             0.0f, 410.0f),
      Switch("IsSelectedSfs", 2, {BoxLabel("SfsPageTitle", "SFS", 80, 160.0f, 490.0f)}),
  };
  const std::vector<NodeSpec> slot = {Folder("LoopOffset", {External(kTroopsRowLayoutName)})};
  const std::vector<NodeSpec> nodes = {Folder(
      "Panel",
      {Frame("BaseTex", 1850, -20.0f, -20.0f, 780.0f),
       Folder("L1", {Button("L1Button"), LabelOnButton("L1Text", "L1", kButtonWidth)}, 0.0f, 0.0f),
       Folder("R1", {Button("R1Button"), LabelOnButton("R1Text", "R1", kButtonWidth)}, 1120.0f,
              0.0f),
       Folder("Detail", detail, 1290.0f, 60.0f),
       Folder("Rows", {Loop("UnitLoop", 8, slot, 0.0f, 0.0f)}, 0.0f, 0.0f),
       ExternalOf("ScrollBarExternal", kScrollBarLayoutName, 1254.0f, 68.0f),
       External("Xmark_button", 1790.0f, -20.0f), External("cursor_anime", 0.0f, 68.0f)},
      40.0f, 130.0f)};
  return BuildTreePackage(kTroopsTableLayoutName, {{kTroopsTableLayoutName, nodes}});
}

// One row of the troops information: the group header above it, the
// three page buttons over the row, the chips and marks, the name, level
// and army column, the page's values with their gauges, and the status
// button. Every word stands left in a box of its own.
std::string BuildTroopsRowPackage() {
  // The page buttons tell their page by their number.
  const auto pageButton = [](const char* name, int pageNumber) {
    NodeSpec button = RowButton(name, 136.0f);
    button.value = pageNumber;
    return button;
  };
  // A value line: its label, the value, "/" and the maximum.
  const auto valueLine = [](const char* label, const char* words, const char* value,
                            const char* slash, const char* maximum, float y) {
    return std::vector<NodeSpec>{BoxLabel(label, words, 40, 700.0f, y),
                                 BoxText(value, 96, 740.0f, y), BoxLabel(slash, "/", 16, 840.0f, y),
                                 BoxText(maximum, 90, 858.0f, y)};
  };
  std::vector<NodeSpec> machineColumns =
      valueLine("HpLabel", "HP", "CurrentHp", "HpSlash", "MaxHp", 4.0f);
  machineColumns.push_back(GaugeExternal("HpExternal", "HPGauge", 0, 952.0f, 14.0f));
  for (NodeSpec& node : valueLine("EnLabel", "EN", "CurrentEn", "EnSlash", "MaxEn", 36.0f))
    machineColumns.push_back(std::move(node));
  machineColumns.push_back(GaugeExternal("EnExternal", "ENGauge", 1, 952.0f, 46.0f));
  machineColumns.push_back(Folder("IsVisbleExpGauge",
                                  {GaugeExternal("UnitExpExternal", "EXPGauge", 3, 0.0f, 0.0f)},
                                  1048.0f, 46.0f));
  const std::vector<NodeSpec> nodes = {
      Folder("GroupHeader",
             {Switch("IsHeaderRaidGroup", 2,
                     {BoxLabel("RaidHeader", "RAID", 90, 0.0f, 0.0f),
                      BoxLabel("GroupHeaderMark", "GROUP", 90, 0.0f, 0.0f)}),
              BoxText("GroupName", 300, 100.0f, 0.0f)},
             0.0f, -36.0f),
      UnitColourSwitch("ArmyType", 1190, 4.0f),
      RowCursorPlate("IsSelectedList", 1190, 70.0f),
      Folder("UnitColumn", {pageButton("UnitButton", 0)}, 0.0f, 0.0f),
      Folder("CharacterColumn", {pageButton("CharacterButton", 1)}, 136.0f, 0.0f),
      Folder("SfsColumn", {pageButton("SfsButton", 2)}, 272.0f, 0.0f),
      Picture("UnitChip", 56.0f, 4.0f, 6.0f),
      Folder("IsVisibleCharacter", {Picture("CharacterChip", 56.0f, 140.0f, 6.0f)}),
      Folder("IsVisibleSfs", {Picture("SfsChip", 56.0f, 276.0f, 6.0f),
                              BoxLabel("IsFinishedActionSfs", "DONE", 60, 276.0f, 44.0f)}),
      Sprite("IsSelectedUnitChip", 0.0f, 0.0f),
      Sprite("IsSelectedCharacterChip", 136.0f, 0.0f),
      Sprite("IsSelectedSfsChip", 272.0f, 0.0f),
      BoxLabel("IsFinishedAction", "DONE", 60, 4.0f, 44.0f),
      Tinted(Fill("IsFinishedActionCharacter", 56, 4.0f, 140.0f, 62.0f), 0x606060),
      BoxLabel("IsBikkuri", "!", 16, 64.0f, 6.0f),
      BoxLabel("SecretLeaderExternal", "LEADER", 70, 64.0f, 24.0f),
      BoxLabel("IsRaidGroup", "RAID", 60, 200.0f, 44.0f),
      Folder("IsVisibleGet",
             {Tinted(Fill("GetGaugeBase", 86, 8.0f), 0x303030), Fill("GetGauge", 86, 8.0f),
              Switch("IsGetGaugeMax", 2, {BoxLabel("GetMax", "MAX", 40, 90.0f, -10.0f)})},
             276.0f, 62.0f),
      // The name, then the level and the army's column: the player's group
      // number, or an enemy's mark and the score its defeat is worth.
      ClippedText("UnitName", 270, 420.0f, 4.0f),
      BoxLabel("LevelLabel", "Lv", 34, 420.0f, 36.0f),
      BoxText("Level", 70, 456.0f, 36.0f),
      Folder("IsPlayerArmy",
             {BoxLabel("GroupLabel", "G", 20, 0.0f, 0.0f), BoxText("GroupNumber", 40, 22.0f, 0.0f)},
             530.0f, 36.0f),
      // An enemy's mark and the score its defeat is worth.
      Folder(
          "IsEnemy",
          {BoxLabel("EnemyMark", "ENEMY", 76, 0.0f, 0.0f),
           Folder("ScoreFolder",
                  {BoxLabel("ScoreLabel", "PT", 28, 0.0f, 0.0f), BoxText("Score", 60, 28.0f, 0.0f)},
                  80.0f, 0.0f)},
          530.0f, 36.0f),
      // The page's values: the machine's (or the carrier platform's) with
      // their gauges, or the pilot's tension with its gauge, experience and
      // (for an enemy) held abilities; a generic pilot's page shows "--".
      Switch("EnemyHeaderSwitch", 3,
             {Folder(""), Folder(""), BoxLabel("GenericPilot", "--", 40, 700.0f, 4.0f)}),
      Switch("IsSelectedUnit", 2,
             {Folder("MachineColumns", machineColumns),
              Folder("PilotColumns",
                     {Folder("IsVisibleTension",
                             {Switch("IsHighTension", 2,
                                     {BoxText("HighTensionText", 200, 0.0f, 0.0f),
                                      BoxText("NormalTensionText", 200, 0.0f, 0.0f)}),
                              GaugeExternal("MpExternal", "MPGauge", 2, 0.0f, 40.0f)},
                             700.0f, 4.0f),
                      BoxLabel("AbilityLabel", "SP", 30, 930.0f, 4.0f),
                      BoxText("AbilityCount", 40, 962.0f, 4.0f),
                      BoxText("AbilityName", 190, 930.0f, 36.0f),
                      BoxText("AbilityName01", 190, 930.0f, 24.0f),
                      BoxText("AbilityName02", 190, 930.0f, 48.0f),
                      GaugeExternal("CharacterExpExternal", "EXPGauge", 4, 700.0f, 62.0f)})}),
      // An enemy's machine the player can produce: its plate, and the mark
      // once it is in the product lists (where the player's rows have the
      // experience gauge).
      Folder("RegistrationBg",
             {Tinted(Fill("RegistrationPlate", 86, 26.0f), 0x204060),
              BoxLabel("RegistrationText", "PROD", 44, 2.0f, -10.0f)},
             1048.0f, 40.0f),
      BoxLabel("RegistrationIcon", "REG", 38, 1094.0f, 30.0f),
      // Right of the values, the word over its button.
      Folder("Status",
             {RowButton("StatusButton", 54.0f), BoxLabel("StatusText", "ST", 50, 4.0f, 0.0f)},
             1138.0f, 16.0f),
  };
  return BuildTreePackage(kTroopsRowLayoutName, {{kTroopsRowLayoutName, nodes}});
}

std::string BuildPlayerSallyPackage() {
  std::vector<std::pair<std::string, std::string>> blobs;
  for (const SallyPackageEntry& entry : kPlayerSallyPackages)
    blobs.emplace_back(std::string(entry.layoutName) + ".zip", entry.build());
  return BuildPkd(blobs);
}

std::string BuildPkd(const std::vector<std::pair<std::string, std::string>>& blobs) {
  constexpr uint32_t kMagic = 0x504B4420;
  constexpr uint32_t kVersion = 0x00030100;
  constexpr size_t kHeaderSize = 20;
  constexpr size_t kEntrySize = 12;
  constexpr size_t kAlignment = 16;
  const size_t tableSize = kEntrySize * blobs.size();
  std::string names;
  std::vector<uint32_t> nameOffsets;
  for (const auto& [name, blob] : blobs) {
    nameOffsets.push_back(static_cast<uint32_t>(tableSize + names.size()));  // from byte 20
    names += name;
    names.push_back('\0');
  }
  std::string image(kHeaderSize + tableSize, '\0');
  Put32(&image, 0, kMagic);
  Put32(&image, 4, kVersion);
  Put32(&image, 8, static_cast<uint32_t>(blobs.size()));
  image += names;
  for (size_t i = 0; i < blobs.size(); ++i) {
    image.resize((image.size() + kAlignment - 1) / kAlignment * kAlignment, '\0');
    const size_t entry = kHeaderSize + kEntrySize * i;
    Put32(&image, entry, static_cast<uint32_t>(image.size()));
    Put32(&image, entry + 4, static_cast<uint32_t>(blobs[i].second.size()));
    Put32(&image, entry + 8, nameOffsets[i]);
    image += blobs[i].second;
  }
  return image;
}

std::string BuildPlainPackage(const std::string& name) {
  Pb::LayoutManager layout;
  InitItem(layout.mutable_root(), Pb::Root, name.c_str(), 0.0f, 0.0f)
      ->mutable_folder_item()
      ->mutable_root_item();
  LayoutPackage package;
  package.Add(name + ".lab", layout.SerializeAsString());
  return package.Finish();
}

std::string BuildSubtitlePackage() {
  // The layout "caption", placed by its renderer with the root at the
  // bottom middle of the screen: per language family a folder per caption
  // variant (n lines) with a speaker-name text and a caption text above
  // a dark band.
  Pb::LayoutManager layout;
  Pb::BaseItem* root = InitItem(layout.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  const struct {
    const char* folder;
    const char* name;
    const char* text;
    int variants;
  } families[] = {{"caption_JP_%d", "name_%d", "caption_text_%d", 3},
                  {"caption_EN_%d", "name_%d_2", "caption_text_%d_2", 4},
                  {"caption_multi_lingual_%d", "name_%d_1", "caption_text_%d_1", 4}};
  char name[64];
  for (const auto& family : families) {
    for (int n = 1; n <= family.variants; ++n) {
      std::snprintf(name, sizeof name, family.folder, n);
      Pb::BaseItem* folder = AddItem(root, Pb::Folder, name, 0.0f, 0.0f);
      const float top = -44.0f * static_cast<float>(n);
      SetItemRgb(AddRect(folder, "Band", -800.0f, top - 8.0f, 1600.0f, 44.0f * n + 56.0f),
                 0x000000u);
      std::snprintf(name, sizeof name, family.name, n);
      MakeText(AddItem(folder, Pb::Text, name, -760.0f, top), "", Pb::FACE_MAIN_MEDIUM);
      std::snprintf(name, sizeof name, family.text, n);
      MakeText(AddItem(folder, Pb::Text, name, -560.0f, top), "", Pb::FACE_MAIN_MEDIUM);
    }
  }
  LayoutPackage package;
  package.Add(std::string(kSubtitleLayoutName) + ".lab", layout.SerializeAsString());
  package.Add(std::string(kSubtitlePackageName) + kTextureDictionaryExtension,
              BuildTextureDictionary(), false);
  return package.Finish();
}

std::string BuildCommonPackage() {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const LayoutAnime::ResidentLayoutEntry& resident : LayoutAnime::kResidentLayouts) {
    const std::string layout = resident.layout;
    std::string package;
    if (layout == kNowLoadingLayoutName) {
      package = BuildNowLoadingPackage();
    } else if (layout == kScrollBarLayoutName) {
      package = BuildScrollBarPackage();
    } else if (layout == kDialogLayoutName) {
      package = BuildDialogPackage();
    } else if (layout == kStatusBaseLayoutName) {
      package = BuildStatusBasePackage();
    } else if (layout == kDetailedStatusLayoutName) {
      package = BuildDetailedStatusPackage();
    } else if (layout == kCharacterDetailedStatusLayoutName) {
      package = BuildCharacterDetailedStatusPackage();
    } else if (layout == kRightDetailedStatusLayoutName) {
      package = BuildRightDetailedStatusPackage();
    } else if (layout == kInformationMessageLayoutName) {
      package = BuildInformationMessagePackage();
    } else if (layout == kCommandLayoutName || layout == kCommandLongLayoutName) {
      package = BuildCommandPackage(layout);
    } else if (layout == "questList") {
      package = BuildSinglePackage(layout, BuildQuestListLayout());
    } else if (layout == kCaptureListLayoutName) {
      package = BuildCaptureListPackage();
    } else if (layout == kAbilityListLayoutName) {
      package = BuildAbilityListPackage();
    } else if (layout == kUnitLevelupLayoutName) {
      package = BuildUnitLevelupPackage();
    } else if (layout == kUnitLevelupEffectLayoutName) {
      package = BuildUnitLevelupEffectPackage();
    } else if (layout == kSortTabLayoutName) {
      package = BuildSortTabPackage();
    } else if (layout == kTopBgAnimePackageName) {
      package = BuildTopBgAnimePackage();
    } else if (layout == "Profile") {
      package = BuildProfilePackage();
    } else if (layout == kDevelopPackageName) {
      package = BuildDevelopPackage();
    } else if (layout == kSubtitlePackageName) {
      package = BuildSubtitlePackage();
    } else if (layout == kFormChangeLayoutName) {
      package = BuildFormChangePackage();
    } else {
      package = BuildPlainPackage(layout);
    }
    entries.emplace_back(resident.entry, std::move(package));
  }
  entries.emplace_back("backlog.zip", BuildBacklogPackage());
  entries.emplace_back(std::string(kSkillSelectionLayoutName) + ".zip",
                       BuildSkillSelectionPackage());
  entries.emplace_back(LayoutAnime::kSkippedCommonEntry, BuildPlainPackage("guidance"));
  entries.emplace_back(kGlyphDictionaryName, BuildGlyphSheets());
  entries.emplace_back("readme.txt", "TAVIS sample common layouts\n");
  return BuildPkd(entries);
}

std::string BuildSamplePackage() {
  LayoutPackage package;
  package.Add(std::string(kTitleLayoutName) + ".lab", BuildTitleLayout().SerializeAsString());
  package.Add(std::string(kEmbedLayoutName) + ".lab", BuildEmbedLayout().SerializeAsString());
  package.Add(kTextureDictionaryName, BuildTextureDictionary(), false);
  return package.Finish();
}

// ---- Consent screens ---------------------------------------------------------------

namespace {

// A plate button with a label above it in its own folder. The buttons
// sit on the root: a button's hit rectangle does not follow the folders
// it is in.
void AddLabelledButton(Pb::BaseItem* root, const char* folder, const char* button, const char* text,
                       const char* label, float x, float y) {
  AddPlateButton(root, button, x, y, 320.0f, 56.0f);
  Pb::BaseItem* place = AddItem(root, Pb::Folder, folder, x, y);
  MakeText(AddItem(place, Pb::Text, text, -40.0f, 4.0f), label, Pb::FACE_MAIN_MEDIUM);
}

// The page picture (drawn 1280 x 720 from a kConsentPageWidth x
// kConsentPageHeight page; its own texture name is in no dictionary, so
// nothing shows until a page is set) and the page counter with its
// arrows.
void AddConsentPages(Pb::BaseItem* root, float imageY) {
  Pb::BaseItem* image = AddItem(root, Pb::Sprite, "consent_image", 320.0f, imageY);
  MakeSprite(image, "consent_page", 0.0f, 0.0f, static_cast<float>(kConsentPageWidth),
             static_cast<float>(kConsentPageHeight));
  SetSpriteSize(image, 1280.0f, 720.0f);
  Pb::BaseItem* page = AddItem(root, Pb::Folder, "page", 1620.0f, imageY + 300.0f);
  MakeText(AddItem(page, Pb::Text, "page_num", -80.0f, 56.0f), "", Pb::FACE_MAIN_SMALL);
  // The page before above the counter, the page after below it.
  AddPlateButton(root, "minus_button", 1620.0f, imageY + 300.0f, 64.0f, 48.0f);
  AddButtonSign(root, "minus_sign", "\u25B2", 1620.0f, imageY + 300.0f, 64.0f, 48.0f);
  AddPlateButton(root, "plus_button", 1620.0f, imageY + 412.0f, 64.0f, 48.0f);
  AddButtonSign(root, "plus_sign", "\u25BC", 1620.0f, imageY + 412.0f, 64.0f, 48.0f);
}

Pb::BaseItem* InitScreenRoot(Pb::LayoutManager* manager) {
  Pb::BaseItem* root = InitItem(manager->mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  SetItemColor(AddRect(root, "dark_bg", 0.0f, 0.0f, 1920.0f, 1080.0f), 0.0f, 0.0f, 0.05f, 0.85f);
  return root;
}

Pb::LayoutManager BuildAgreementPageDialogLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitScreenRoot(&manager);
  Pb::BaseItem* heading = AddItem(root, Pb::Folder, "heading", 760.0f, 40.0f);
  MakeText(AddItem(heading, Pb::Text, "heading_text"), "", Pb::FACE_MAIN_MEDIUM);
  AddConsentPages(root, 120.0f);
  AddPlateButton(root, "change_language_button", 1600.0f, 40.0f, 240.0f, 48.0f);
  Pb::BaseItem* language = AddItem(root, Pb::Folder, "change_language", 1600.0f, 40.0f);
  MakeText(AddItem(language, Pb::Text, "change_language_text", -80.0f, 0.0f), "Language",
           Pb::FACE_MAIN_SMALL);
  AddLabelledButton(root, "yes", "yes_button", "yes_text", "", 560.0f, 900.0f);
  AddLabelledButton(root, "no", "no_button", "no_text", "", 1040.0f, 900.0f);
  return manager;
}

Pb::LayoutManager BuildAgreementLanguageSettingLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  SetItemRgb(AddRect(root, "panel", 700.0f, 160.0f, 520.0f, 560.0f), 0x101828u);
  MakeText(AddItem(root, Pb::Text, "setting_language_text", 760.0f, 180.0f), "",
           Pb::FACE_MAIN_MEDIUM);
  Pb::BaseItem* rows = AddLoop(root, "language_list", 800.0f, 260.0f, 64.0f);
  AddPlateButton(rows, "language_button", 0.0f, 0.0f, 320.0f, 56.0f);
  Pb::BaseItem* label = AddItem(rows, Pb::Folder, "language_text_container");
  MakeText(AddItem(label, Pb::Text, "language_text", -40.0f, 4.0f), "", Pb::FACE_MAIN_SMALL);
  Pb::BaseItem* cursor = AddItem(rows, Pb::Folder, "cursor_anime", -48.0f, 12.0f);
  MakeSprite(AddItem(cursor, Pb::Sprite, "cursor_mark"), kLogoTexture, 0.0f, 0.0f, 16.0f, 16.0f);
  AddPlateButton(root, "close_button", 1160.0f, 170.0f, 48.0f, 48.0f);
  AddButtonSign(root, "close_sign", "\u00D7", 1160.0f, 170.0f, 48.0f, 48.0f, Pb::FACE_MAIN_MEDIUM);
  return manager;
}

// A choice row of the option page: its button and label, the check mark
// and the cursor.
void AddChoice(Pb::BaseItem* root, const char* prefix, const char* label, float x, float y) {
  const std::string name(prefix);
  AddLabelledButton(root, (name + "_choice").c_str(), (name + "_button").c_str(),
                    (name + "_label").c_str(), label, x, y);
  Pb::BaseItem* mark = AddItem(root, Pb::Sprite, (name + "_check_mark").c_str(), x + 260.0f, y);
  MakeSprite(mark, kLogoTexture, 0.0f, 0.0f, 24.0f, 24.0f);
  Pb::BaseItem* cursor = AddItem(root, Pb::Folder, (name + "_cursor_anime").c_str(), x - 56.0f, y);
  MakeSprite(AddItem(cursor, Pb::Sprite, (name + "_cursor_mark").c_str()), kPanelTexture, 0.0f,
             0.0f, 24.0f, 24.0f);
}

Pb::LayoutManager BuildAnalyticsOptionLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitScreenRoot(&manager);
  MakeText(AddItem(root, Pb::Text, "heading_text", 760.0f, 24.0f), "", Pb::FACE_MAIN_MEDIUM);
  AddConsentPages(root, 90.0f);
  MakeText(AddItem(root, Pb::Text, "send_text", 760.0f, 830.0f), "", Pb::FACE_MAIN_SMALL);
  AddChoice(root, "on", "ON", 560.0f, 930.0f);
  AddChoice(root, "off", "OFF", 1040.0f, 930.0f);
  AddPlateButton(root, "close_button", 1800.0f, 24.0f, 64.0f, 64.0f);
  AddButtonSign(root, "close_sign", "\u00D7", 1800.0f, 24.0f, 64.0f, 64.0f, Pb::FACE_MAIN_MEDIUM);
  return manager;
}

}  // namespace

std::string BuildAgreementPageDialogPackage() {
  return BuildSinglePackage(kAgreementPageDialogLayoutName, BuildAgreementPageDialogLayout());
}

std::string BuildAgreementLanguageSettingPackage() {
  return BuildSinglePackage(kAgreementLanguageSettingLayoutName,
                            BuildAgreementLanguageSettingLayout());
}

std::string BuildAnalyticsOptionPackage() {
  return BuildSinglePackage(kAnalyticsOptionLayoutName, BuildAnalyticsOptionLayout());
}

// ---- Consent page pictures --------------------------------------------------

namespace {

// The documents of the consent pages: the file-name prefix, the folder
// below data/images/consent/, the number of pages, and by language (the
// order of ConsentPageColor's languages: Japanese, Traditional Chinese for
// Taiwan and for Hong Kong, Simplified Chinese, Korean, English) the
// document's title and a line saying what it is about.
struct ConsentDocument {
  const char* prefix;
  const char* folder;
  int pages;
  const char* titles[6];
  const char* abouts[6];
};

constexpr ConsentDocument kConsentDocuments[] = {
    {"PP_",
     "pp/",
     kPrivacyPolicyPages,
     {"プライバシーポリシー", "隱私權政策", "私隱政策", "隐私政策", "개인정보 처리방침",
      "Privacy policy"},
     {"個人情報の取り扱いについて説明します。", "本文說明個人資料的處理方式。",
      "本文說明個人資料的處理方式。", "本文说明个人信息的处理方式。",
      "개인정보의 처리 방법을 설명합니다.", "It explains how personal data is handled."}},
    {"QA-MeLo_",
     "analytics/",
     kAnalyticsPages,
     {"プレイデータの送信", "遊玩資料的傳送", "遊玩資料的傳送", "游戏数据的发送",
      "플레이 데이터 전송", "Analytics"},
     {"プレイデータを送信してよいかをお尋ねします。", "詢問是否可以傳送遊玩資料。",
      "詢問是否可以傳送遊玩資料。", "询问是否可以发送游戏数据。",
      "플레이 데이터를 보내도 되는지 묻습니다.", "It asks whether play data may be sent."}},
    {"EULA_steam_",
     "eula/",
     kLicencePages,
     {"使用許諾契約", "使用者授權合約", "使用者授權合約", "最终用户许可协议",
      "최종 사용자 사용권 계약", "Licence agreement"},
     {"本ソフトウェアの使用条件を定めます。", "規定本軟體的使用條件。", "規定本軟體的使用條件。",
      "规定本软件的使用条件。", "이 소프트웨어의 사용 조건을 정합니다.",
      "It sets the terms of use of this software."}},
};

constexpr const char* kPlaceholderLines[6][2] = {
    {"これはサンプルデータの仮のページです。", "製品版ではこの文章が差し替えられます。"},
    {"這是範例資料的暫定頁面。", "正式版會替換這段文字。"},
    {"這是範例資料的暫定頁面。", "正式版會替換這段文字。"},
    {"这是示例数据的临时页面。", "正式版会替换这段文字。"},
    {"샘플 데이터의 임시 페이지입니다.", "정식판에서는 이 글이 교체됩니다."},
    {"This is a placeholder page of the sample data.", "The released game replaces this text."},
};

constexpr int kEnglish = 5;

// "<title> — page <page> of <pages>" in the page's language.
std::string ConsentHeading(const ConsentDocument& document, int language, int page) {
  const std::string title = document.titles[language];
  const std::string p = std::to_string(page);
  const std::string n = std::to_string(document.pages);
  switch (language) {
    case 0:
      return title + " — " + n + "ページ中" + p + "ページ";
    case 1:
    case 2:
      return title + " — 第" + p + "頁，共" + n + "頁";
    case 3:
      return title + " — 第" + p + "页，共" + n + "页";
    case 4:
      return title + " — " + n + "페이지 중 " + p + "페이지";
    default:
      return title + " — page " + p + " of " + n;
  }
}

const ConsentDocument* FindConsentDocument(const std::string& name) {
  for (const ConsentDocument& document : kConsentDocuments) {
    if (name.rfind(document.prefix, 0) == 0) return &document;
  }
  return nullptr;
}

// A font file found through fontconfig: the face whose family is `family`
// exactly (a stand-in family would draw other letters), else the first of
// the known Debian paths that exists.
struct FontFile {
  std::string path;
  int index = 0;
};

std::optional<FontFile> FindFontFile(const char* pattern, const char* family,
                                     std::initializer_list<const char*> known) {
  std::optional<FontFile> found;
  if (FcConfig* config = FcInitLoadConfigAndFonts()) {
    if (FcPattern* request = FcNameParse(reinterpret_cast<const FcChar8*>(pattern))) {
      FcConfigSubstitute(config, request, FcMatchPattern);
      FcDefaultSubstitute(request);
      FcResult result = FcResultNoMatch;
      if (FcPattern* match = FcFontMatch(config, request, &result)) {
        FcChar8* matchFamily = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FAMILY, 0, &matchFamily) == FcResultMatch &&
            FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            std::string(reinterpret_cast<const char*>(matchFamily)) == family) {
          if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
          found = FontFile{reinterpret_cast<const char*>(file), index};
        }
        FcPatternDestroy(match);
      }
      FcPatternDestroy(request);
    }
    FcConfigDestroy(config);
  }
  if (found) return found;
  for (const char* path : known) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return FontFile{path, 0};
  }
  return std::nullopt;
}

// The two faces the pages are written in, opened once: DejaVu Sans for
// English, Noto Sans CJK (its Japanese face holds the Han and Hangul
// letters of the other languages as well). A face that cannot be found is
// named once on stderr; pages of its languages cannot be built.
class PageFonts {
 public:
  static PageFonts& Get() {
    static PageFonts fonts;
    return fonts;
  }
  PageFonts(const PageFonts&) = delete;
  PageFonts& operator=(const PageFonts&) = delete;
  ~PageFonts() {
    for (FT_Face face : {latin_, cjk_}) {
      if (face != nullptr) FT_Done_Face(face);
    }
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  FT_Face For(int language) const { return language == kEnglish ? latin_ : cjk_; }

 private:
  PageFonts() {
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      std::fprintf(stderr, "layoutsample: FreeType does not start\n");
      return;
    }
    latin_ = Open("DejaVu Sans:style=Book", "DejaVu Sans", "fonts-dejavu-core",
                  {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    cjk_ = Open("Noto Sans CJK JP:style=Regular", "Noto Sans CJK JP", "fonts-noto-cjk",
                {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"});
  }
  FT_Face Open(const char* pattern, const char* family, const char* package,
               std::initializer_list<const char*> known) {
    const std::optional<FontFile> file = FindFontFile(pattern, family, known);
    FT_Face face = nullptr;
    if (!file || FT_New_Face(library_, file->path.c_str(), file->index, &face) != 0) {
      std::fprintf(stderr,
                   "layoutsample: font '%s' not found or unreadable; install the Debian package "
                   "'%s' (tools/install-deps.sh does)\n",
                   family, package);
      return nullptr;
    }
    return face;
  }

  FT_Library library_ = nullptr;
  FT_Face latin_ = nullptr;
  FT_Face cjk_ = nullptr;
};

// The next code point of UTF-8 text (U+FFFD for a broken sequence).
char32_t NextCodePoint(const std::string& text, size_t* at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(*at);
  const size_t extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 4;
  if (extra == 4 || text.size() - *at <= extra) {
    ++*at;
    return 0xFFFD;
  }
  char32_t code = extra == 0 ? lead : (lead & (0x3Fu >> extra));
  for (size_t i = 1; i <= extra; ++i) {
    if ((byte(*at + i) & 0xC0) != 0x80) {
      ++*at;
      return 0xFFFD;
    }
    code = (code << 6) | (byte(*at + i) & 0x3Fu);
  }
  *at += extra + 1;
  return code;
}

// A page picture being drawn, 0xRRGGBBAA pixels row by row.
struct PageCanvas {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kConsentPageWidth * kConsentPageHeight);
  uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y * kConsentPageWidth + x)]; }
};

uint32_t BlendPixel(uint32_t under, uint32_t over, int coverage) {
  uint32_t out = 0xFFu;
  for (int shift = 8; shift < 32; shift += 8) {
    const int a = static_cast<int>((under >> shift) & 0xFF);
    const int b = static_cast<int>((over >> shift) & 0xFF);
    out |= static_cast<uint32_t>((a * (255 - coverage) + b * coverage + 127) / 255) << shift;
  }
  return out;
}

constexpr int kPageMargin = 24;
constexpr uint32_t kPageTextColor = 0xF4F4F4FFu;

// Draws one line of text with its baseline at `baseline` from the left
// margin; false when a letter is missing from the face or the line runs
// past the right margin (the page would cut it off).
bool DrawPageLine(PageCanvas* canvas, FT_Face face, int pixelSize, int baseline,
                  const std::string& text) {
  if (face == nullptr || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
    return false;
  int penX = kPageMargin;
  for (size_t at = 0; at < text.size();) {
    const char32_t code = NextCodePoint(text, &at);
    const FT_UInt glyph = FT_Get_Char_Index(face, code);
    if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) {
      std::fprintf(stderr, "layoutsample: no letter U+%04X for the consent page line '%s'\n",
                   static_cast<unsigned>(code), text.c_str());
      return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      for (unsigned column = 0; column < bitmap.width; ++column) {
        const int x = penX + slot->bitmap_left + static_cast<int>(column);
        const int y = baseline - slot->bitmap_top + static_cast<int>(row);
        if (x < 0 || y < 0 || x >= kConsentPageWidth || y >= kConsentPageHeight) continue;
        const int coverage = bitmap.buffer[static_cast<ptrdiff_t>(row) * bitmap.pitch + column];
        if (coverage != 0)
          canvas->At(x, y) = BlendPixel(canvas->At(x, y), kPageTextColor, coverage);
      }
    }
    penX += static_cast<int>(slot->advance.x >> 6);
  }
  if (penX > kConsentPageWidth - kPageMargin) {
    std::fprintf(stderr, "layoutsample: the consent page line '%s' is too wide\n", text.c_str());
    return false;
  }
  return true;
}

// The names written on the keyboard sheet's cells (those of the engine
// key codes that have a cell of their own; the others stay plain).
struct KeyCellName {
  int cell;
  const char* name;
};
constexpr KeyCellName kKeyCellNames[] = {
    {0, "Esc"},     {1, "0"},       {2, "1"},      {3, "2"},     {4, "3"},       {5, "4"},
    {6, "5"},       {7, "6"},       {8, "7"},      {9, "8"},     {10, "9"},      {11, "Space"},
    {12, "Enter"},  {13, "F1"},     {14, "F2"},    {15, "F3"},   {16, "F4"},     {17, "F5"},
    {18, "F6"},     {19, "F7"},     {20, "F8"},    {21, "F9"},   {22, "F10"},    {23, "F11"},
    {24, "F12"},    {25, "Tab"},    {26, "Ctrl"},  {27, "Ctrl"}, {28, "Alt"},    {29, "Alt"},
    {34, "Caps"},   {35, "Shift"},  {36, "Shift"}, {45, "Back"}, {46, "Ins"},    {47, "Home"},
    {48, "PgUp"},   {49, "Del"},    {50, "End"},   {51, "PgDn"}, {52, "\u2191"}, {53, "\u2190"},
    {54, "\u2192"}, {55, "\u2193"}, {57, "0"},     {58, "1"},    {59, "2"},      {60, "3"},
    {61, "4"},      {62, "5"},      {63, "6"},     {64, "7"},    {65, "8"},      {66, "9"},
    {67, "/"},      {68, "*"},      {69, "-"},     {70, "+"},    {71, "."},      {73, "Enter"},
    {75, "A"},      {76, "B"},      {77, "C"},     {78, "D"},    {79, "E"},      {80, "F"},
    {81, "G"},      {82, "H"},      {83, "I"},     {84, "J"},    {85, "K"},      {86, "L"},
    {87, "M"},      {88, "N"},      {89, "O"},     {90, "P"},    {91, "Q"},      {92, "R"},
    {93, "S"},      {94, "T"},      {95, "U"},     {96, "V"},    {97, "W"},      {98, "X"},
    {99, "Y"},      {100, "Z"},     {101, "-"},    {103, "\\"},  {105, "`"},     {106, "="},
    {107, ";"},     {108, "["},     {109, ","},    {110, "."},   {111, "/"},     {112, "]"},
};
constexpr uint32_t kKeyNameColor = 0xFFFFFFFFu;
constexpr int kKeyNameLargest = 18;
constexpr int kKeyNameSmallest = 8;

// The width of `name` at `pixelSize` (-1 when a letter is missing).
int KeyNameWidth(FT_Face face, int pixelSize, const char* name) {
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return -1;
  const std::string text = name;
  int width = 0;
  for (size_t at = 0; at < text.size();) {
    const FT_UInt glyph = FT_Get_Char_Index(face, NextCodePoint(text, &at));
    if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0) return -1;
    width += static_cast<int>(face->glyph->advance.x >> 6);
  }
  return width;
}

// Writes `name` in the middle of the inside of the key cell at `origin`,
// as large as fits (false when it cannot be written).
bool DrawKeyName(std::vector<uint32_t>* sheet, FT_Face face, LayoutAnime::GlyphCell origin,
                 const char* name) {
  const int left = static_cast<int>(origin.x) + kGlyphRim;
  const int top = static_cast<int>(origin.y) + kGlyphRim;
  const int inner = static_cast<int>(LayoutAnime::kGlyphWidth) - 2 * kGlyphRim - 2;
  const int height = static_cast<int>(LayoutAnime::kGlyphHeight) - 2 * kGlyphRim;
  int size = kKeyNameLargest;
  int width = KeyNameWidth(face, size, name);
  while (width > inner && size > kKeyNameSmallest) width = KeyNameWidth(face, --size, name);
  if (width < 0 || width > inner) return false;
  // The letters' height above the baseline is about 0.72 of the size.
  const int baseline = top + (height + size * 72 / 100) / 2;
  int penX = left + 1 + (inner - width) / 2;
  const std::string text = name;
  for (size_t at = 0; at < text.size();) {
    const FT_UInt glyph = FT_Get_Char_Index(face, NextCodePoint(text, &at));
    if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      for (unsigned column = 0; column < bitmap.width; ++column) {
        const int x = penX + slot->bitmap_left + static_cast<int>(column);
        const int y = baseline - slot->bitmap_top + static_cast<int>(row);
        if (x < left || y < top || x >= left + inner + 2 || y >= top + height) continue;
        const int coverage = bitmap.buffer[static_cast<ptrdiff_t>(row) * bitmap.pitch + column];
        uint32_t& texel =
            (*sheet)[static_cast<size_t>(y) * kKeySheetWidth + static_cast<size_t>(x)];
        if (coverage != 0) texel = BlendPixel(texel, kKeyNameColor, coverage);
      }
    }
    penX += static_cast<int>(slot->advance.x >> 6);
  }
  return true;
}

std::vector<uint32_t> KeySheetPixels() {
  std::vector<uint32_t> sheet(static_cast<size_t>(kKeySheetWidth) * kKeySheetHeight);
  for (int y = 0; y < kKeySheetHeight; ++y)
    for (int x = 0; x < kKeySheetWidth; ++x)
      sheet[static_cast<size_t>(y) * kKeySheetWidth + static_cast<size_t>(x)] = PlainKeyPixel(x, y);
  // Without the face the plates stay plain (PageFonts named what is missing).
  FT_Face face = PageFonts::Get().For(kEnglish);
  if (face == nullptr) return sheet;
  for (const KeyCellName& key : kKeyCellNames) {
    if (!DrawKeyName(&sheet, face, LayoutAnime::KeyCellOrigin(key.cell), key.name))
      std::fprintf(stderr, "layoutsample: the key name '%s' cannot be written on its glyph\n",
                   key.name);
  }
  return sheet;
}

}  // namespace

uint32_t ConsentPageColor(int language, int page) {
  static constexpr uint32_t kLanguageColors[] = {0x803030FFu, 0x308030FFu, 0x306080FFu,
                                                 0x806030FFu, 0x603080FFu, 0x305070FFu};
  const uint32_t base = kLanguageColors[language % 6];
  // Each page a little lighter in red, so that pages differ as well.
  return base + (static_cast<uint32_t>(page * 8) << 24);
}

std::string BuildConsentPage(const std::string& name, int language, int page) {
  constexpr int kFrame = 6;
  PageCanvas canvas;
  const uint32_t color = ConsentPageColor(language, page);
  for (int y = 0; y < kConsentPageHeight; ++y) {
    for (int x = 0; x < kConsentPageWidth; ++x) {
      const bool frame = x < kFrame || y < kFrame || x >= kConsentPageWidth - kFrame ||
                         y >= kConsentPageHeight - kFrame;
      canvas.At(x, y) = frame ? kConsentPageFrameColor : color;
    }
  }
  if (const ConsentDocument* document = FindConsentDocument(name)) {
    const int lang = ((language % 6) + 6) % 6;
    FT_Face face = PageFonts::Get().For(lang);
    bool drawn = DrawPageLine(&canvas, face, kConsentHeadingPixels, kConsentHeadingBaseline,
                              ConsentHeading(*document, lang, page));
    // A rule under the heading.
    for (int y = kConsentHeadingBaseline + 12; y < kConsentHeadingBaseline + 14; ++y) {
      for (int x = kPageMargin; x < kConsentPageWidth - kPageMargin; ++x)
        canvas.At(x, y) = kConsentPageFrameColor;
    }
    const char* body[] = {document->abouts[lang], kPlaceholderLines[lang][0],
                          kPlaceholderLines[lang][1]};
    int baseline = kConsentBodyBaseline;
    for (const char* line : body) {
      drawn = drawn && DrawPageLine(&canvas, face, kConsentBodyPixels, baseline, line);
      baseline += kConsentBodyPixels * 2;
    }
    if (!drawn) return {};
  }
  ZipWriter dictionary;
  dictionary.Add(name, RawTexture(kConsentPageWidth, kConsentPageHeight, canvas.pixels));
  return dictionary.Finish();
}

bool WriteConsentData(const std::string& outputFolder) {
  const std::filesystem::path root(outputFolder);
  if (!WriteFile(root / kAgreementPageDialogPackagePath, BuildAgreementPageDialogPackage()) ||
      !WriteFile(root / kAgreementLanguageSettingPackagePath,
                 BuildAgreementLanguageSettingPackage()) ||
      !WriteFile(root / kAnalyticsOptionPackagePath, BuildAnalyticsOptionPackage())) {
    return false;
  }
  static constexpr const char* kLanguageFolders[] = {"",          "tchinese/tw/", "tchinese/hk/",
                                                     "schinese/", "korean/",      "english/"};
  for (int language = 0; language < 6; ++language) {
    for (const ConsentDocument& document : kConsentDocuments) {
      for (int page = 1; page <= document.pages; ++page) {
        char name[32];
        std::snprintf(name, sizeof(name), "%s%03d", document.prefix, page);
        const std::filesystem::path path = root / "data/images/consent" / document.folder /
                                           kLanguageFolders[language] /
                                           (std::string(name) + ".txd");
        const std::string dictionary = BuildConsentPage(name, language, page);
        if (dictionary.empty() || !WriteFile(path, dictionary)) return false;
      }
    }
  }
  return true;
}

// ---- Group dispatch dialogs and save process ------------------------------

namespace {

// A plate button with its label centred on it (a text's area is 400 wide
// and centred) in a choice of the button-set switch
// (the switch and its choices sit at the origin, so the button's hit
// rectangle is where it is drawn).
void AddDialogButton(Pb::BaseItem* choice, const char* button, const char* label, float x,
                     float y) {
  AddPlateButton(choice, button, x, y, 240.0f, 56.0f);
  Pb::BaseItem* place = AddItem(choice, Pb::Folder, (std::string(button) + "_label").c_str(), x, y);
  // Drawn over the plate.
  for (Pb::BaseParameter& record : *place->mutable_base_parameter()->mutable_parameters())
    record.mutable_priority()->set_constant(2);
  MakeText(AddItem(place, Pb::Text, (std::string(button) + "_text").c_str(), -80.0f, 8.0f), label,
           Pb::FACE_MAIN_MEDIUM);
}

Pb::LayoutManager BuildGroupDispatchCautionLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  SetItemColor(AddRect(root, "dialog_bg", 0.0f, 0.0f, 1920.0f, 1080.0f), 0.0f, 0.0f, 0.0f, 0.6f);
  SetItemRgb(AddRect(root, "dialog_frame", 460.0f, 340.0f, 1000.0f, 400.0f), 0x182840u);
  Pb::BaseItem* message = AddItem(root, Pb::Text, "dialog_message", 520.0f, 400.0f);
  MakeText(message, "", Pb::FACE_MAIN_MEDIUM);
  for (Pb::TextParameter& p : *message->mutable_texture_holder_item()
                                   ->mutable_text_item()
                                   ->mutable_text_parameter()
                                   ->mutable_parameters())
    SetSize(p.mutable_box_size(), 880.0f, 200.0f);
  // The button sets by dialog type: 0 OK, 1 OK and Cancel, 4 Retry and
  // Cancel (2 and 3 are not used by these dialogs).
  Pb::BaseItem* types = AddSwitch(root, "dialog_button_type", 5);
  AddDialogButton(types->mutable_children(0), "command_01_ok_button", "OK", 840.0f, 640.0f);
  AddDialogButton(types->mutable_children(1), "command_02_ok_button", "OK", 640.0f, 640.0f);
  AddDialogButton(types->mutable_children(1), "command_02_cancel_button", "Cancel", 1040.0f,
                  640.0f);
  AddDialogButton(types->mutable_children(4), "command_05_retry_button", "Retry", 640.0f, 640.0f);
  AddDialogButton(types->mutable_children(4), "command_05_cancel_button", "Cancel", 1040.0f,
                  640.0f);
  return manager;
}

// "Saving" with a blinking mark in the lower right corner, clear of the
// dialogs.
Pb::LayoutManager BuildGroupDispatchSaveProcessLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  SetItemRgb(AddRect(root, "saving_plate", 1540.0f, 980.0f, 340.0f, 64.0f), 0x203048u);
  MakeSprite(AddItem(root, Pb::Sprite, "saving_icon", 1560.0f, 996.0f), kLogoTexture, 0.0f, 0.0f,
             32.0f, 32.0f);
  MakeText(AddItem(root, Pb::Text, "saving_text", 1520.0f, 992.0f), "Saving...",
           Pb::FACE_MAIN_SMALL);
  return manager;
}

}  // namespace

std::string BuildGroupDispatchCautionPackage() {
  return BuildSinglePackage(kGroupDispatchCautionLayoutName, BuildGroupDispatchCautionLayout());
}

std::string BuildGroupDispatchSaveProcessPackage() {
  return BuildSinglePackage(kGroupDispatchSaveProcessLayoutName,
                            BuildGroupDispatchSaveProcessLayout());
}

namespace {

enum PanelShown { kNever, kOpens, kAlways };

// A panel's visibility in one animation: never, always, or from the
// animation's second frame on (hidden at its first).
void ShowFromSecondFrame(Pb::BaseItem* item, int animation, PanelShown shown) {
  Pb::PbTimelineParamBool* visible =
      item->mutable_base_parameter()->mutable_parameters(animation)->mutable_visible();
  visible->set_constant(shown == kAlways);
  if (shown != kOpens) return;
  visible->set_animated(true);
  Pb::PbParameterBool* first = visible->mutable_timeline()->add_keys();
  first->set_time(0.0f);
  first->set_value(false);
  Pb::PbParameterBool* then = visible->mutable_timeline()->add_keys();
  then->set_time(1.0f);
  then->set_value(true);
}

}  // namespace

std::string BuildGroupDispatchPackage() {
  auto labelled = [](const char* name, int32_t text, float x, float y, float width = 240.0f) {
    NodeSpec button = Button(name, 0, {Message(std::string(name) + "_text", text)});
    button.hitWidth = width;
    return Folder(std::string(name) + "_place", {button}, x, y);
  };
  auto cursor = [](const char* name, float x, float y) {
    return Folder(name, {Tinted(Fill(std::string(name) + "_bar", 8, 48.0f), 0xF0D070u)}, x, y);
  };
  const std::vector<NodeSpec> missionRow = {
      Folder("mission_item_cursor", {RowCursorPlate("mission_item_plate", 960, 72.0f)}),
      ExternalOf("mission_item", kGroupDispatchMissionItemLayoutName)};
  const std::vector<NodeSpec> top = {
      Folder("heading", {Message("heading_text", 108540)}, 40.0f, 24.0f),
      Folder("capital", {Message("capital_label", 108541), Text("Text_CAP_num", 160.0f, 0.0f)},
             1200.0f, 24.0f),
      Folder("return", {labelled("return_button", 108542, 0.0f, 0.0f)}, 1640.0f, 16.0f),
      Folder("free_groups", {Message("free_groups_label", 108544), Text("dispatch_num", 220.0f)},
             600.0f, 24.0f),
      Folder("items", {Message("items_label", 108545), Text("number_of_items", 220.0f)}, 900.0f,
             24.0f),
      labelled("group_menu_situation_button", 108546, 1300.0f, 80.0f, 320.0f),
      // Shown by the scene only when the news page has an article.
      Folder("whatsnew_container", {labelled("group_menu_whatsnew_button", 108567, 0.0f, 0.0f)},
             1640.0f, 80.0f),
      Folder("main",
             {Loop("mission_list", 7, missionRow, 0.0f, 80.0f),
              Folder("mission_detail",
                     {BoxText("mission_detail01_name_text", 560, 0.0f, 0.0f),
                      Message("mission_detail01_time_label", 108551, 0.0f, 48.0f),
                      Text("mission_detail01_time_time", 200.0f, 48.0f),
                      BoxText("mission_detail02_text_text", 760, 0.0f, 96.0f),
                      Text("mission_detail04_exp_number", 0.0f, 200.0f),
                      Text("mission_detail04_cap_number", 300.0f, 200.0f)},
                     kGroupDispatchDetailX - 40.0f, 0.0f),
              // Outside the detail, which it opens and closes.
              labelled("mission_detail_button", 108543, 920.0f, -80.0f)},
             40.0f, 160.0f),
      Folder("setting",
             {cursor("setting_group_cursor", 0.0f, 0.0f),
              Message("setting_group_label", 108553, 16.0f, 8.0f),
              ExternalOf("group_item", kGroupDispatchGroupItemLayoutName, 0.0f, 48.0f),
              cursor("setting_item_cursor", 0.0f, 140.0f),
              labelled("setting_item_button", 108545, 16.0f, 140.0f),
              Text("setting_item_number", 300.0f, 148.0f),
              Message("setting_time_label", 108551, 16.0f, 210.0f),
              Text("setting_content_time_number", 200.0f, 210.0f),
              Message("setting_rate_label", 108552, 16.0f, 250.0f),
              Text("setting_content_execution_number", 200.0f, 250.0f),
              cursor("setting_start_cursor", 0.0f, 300.0f),
              labelled("setting_start_button", 108547, 16.0f, 300.0f)},
             kGroupDispatchDetailX, kGroupDispatchSettingY)};
  const std::vector<NodeSpec> background = {Tinted(Fill("dispatch_bg", 1920, 1080.0f), 0x101820u),
                                            Picture("dispatch_bg_l", 256.0f, 1600.0f, 760.0f)};
  const std::vector<NodeSpec> situation = {
      Folder("01_all_list",
             {Message("situation_heading", 108546), Text("dispatch_num", 400.0f, 0.0f),
              // The rows start under the heading.
              Folder("list_place",
                     {Loop("list_loop", 3,
                           {Folder("cursor", {RowCursorPlate("cursor_plate", 960, 72.0f)}),
                            ExternalOf("situation_item", kGroupDispatchSituationItemLayoutName),
                            // The row's recall, right of it: its label centred on
                            // the plate (texts centre in their 400 x 48 box).
                            Folder("command_01",
                                   {Tinted(Fill("abort_plate", 160, 40.0f), 0x2A4A7Au),
                                    RowButton("abort_button", 160.0f, 0, 40.0f),
                                    Message("abort_text", kGroupDispatchRecallTextId,
                                            (160.0f - 400.0f) / 2.0f, (40.0f - 48.0f) / 2.0f)},
                                   980.0f, 16.0f),
                            // Its item use beside the recall.
                            Folder("command_02",
                                   {Tinted(Fill("use_item_plate", 160, 40.0f), 0x2A4A7Au),
                                    RowButton("use_item_button", 160.0f, 0, 40.0f),
                                    Message("use_item_text", kGroupDispatchUseItemTextId,
                                            (160.0f - 400.0f) / 2.0f, (40.0f - 48.0f) / 2.0f)},
                                   1160.0f, 16.0f)},
                           0.0f, 96.0f)},
                     0.0f, 56.0f),
              cursor("return_cursor", 0.0f, 376.0f),
              // Wide enough for its label, which centres right of the start.
              labelled("return_report_button", 108548, 16.0f, 376.0f, 320.0f),
              // Back to the mission list (the header's button is covered
              // while the list is shown).
              labelled("situation_back_button", 108542, 400.0f, 376.0f)},
             40.0f, 200.0f)};
  const std::vector<NodeSpec> start = {
      Tinted(Fill("start_band", 1920, 240.0f, 0.0f, 420.0f), 0x203860u),
      Message("start_text", 108549, 760.0f, 500.0f), Picture("unit", 128.0f, 400.0f, 476.0f)};
  const std::vector<NodeSpec> returned = {
      Tinted(Fill("returned_band", 1920, 240.0f, 0.0f, 420.0f), 0x386020u),
      Message("returned_text", 108550, 700.0f, 500.0f),
      Folder("returned_number_container",
             {Text("returned_num", 0.0f, 0.0f), Text("returned_num_effect", 0.0f, 0.0f)}, 1200.0f,
             500.0f),
      Picture("unit", 128.0f, 400.0f, 476.0f)};
  LayoutPackage package;
  {
    // Animation 1 shows the list, 2 opens the detail beside it, 3 the
    // dispatch setting below the detail; each panel is hidden at the first
    // frame of the animation that opens it, so that playing it backwards
    // closes the panel again.
    AnimationScope scope(4, kGroupDispatchAnimeFrames);
    Pb::LayoutManager layout = BuildTreeLayout(top);
    ClearSlides(layout.mutable_root());
    Pb::BaseItem* detail = FindItem(layout.mutable_root(), "mission_detail");
    Pb::BaseItem* setting = FindItem(layout.mutable_root(), "setting");
    for (int animation = 0; animation < 4; ++animation) {
      ShowFromSecondFrame(detail, animation,
                          animation < 2    ? kNever
                          : animation == 2 ? kOpens
                                           : kAlways);
      ShowFromSecondFrame(setting, animation, animation < 3 ? kNever : kOpens);
    }
    package.Add("group_dispatch_top.lab", layout.SerializeAsString());
  }
  AnimationScope scope(1, kGroupDispatchAnimeFrames);
  package.Add("group_dispatch_bg.lab", BuildTreeLayout(background).SerializeAsString());
  {
    // The dispatched groups show only while their animation 0 has opened
    // them: hidden at its first frame, where the scene leaves it.
    Pb::LayoutManager layout = BuildTreeLayout(situation);
    ShowFromSecondFrame(FindItem(layout.mutable_root(), "01_all_list"), 0, kOpens);
    package.Add("group_dispatch_situation.lab", layout.SerializeAsString());
  }
  package.Add("group_dispatch_start.lab", BuildTreeLayout(start).SerializeAsString());
  package.Add("group_dispatch_returned.lab", BuildTreeLayout(returned).SerializeAsString());
  package.Add(std::string("group_dispatch") + kTextureDictionaryExtension, BuildTextureDictionary(),
              false);
  return package.Finish();
}

namespace {

// The report of a returned group: the title band with the mission's
// picture, name, the group and its success rate, and one panel per page
// below it (the form shows each on its pages). Animations: 0 the title
// page, 1 the starting pose, 2 and 3 the page changes, 4 closing; in 3 and
// 4 the OK label takes over from the Next label.
std::string BuildGroupDispatchResultPackage() {
  auto labelled = [](const char* name, int32_t text, float x, float y) {
    NodeSpec button = Button(name, 0, {Message(std::string(name) + "_label", text)});
    button.hitWidth = 240.0f;
    return Folder(std::string(name) + "_place", {button}, x, y);
  };
  // A member's level row: its chip (size by the machine's size class), and
  // right of it, each kept left-aligned inside the row's column, the
  // member's name, the level, and by phase the marks of a level rise or a
  // new skill.
  constexpr float kRowWidth = 200.0f;
  auto levelRow = [](const char* name, float x, float y) {
    auto left = [](const char* node, int32_t id, int width, float at, float line) {
      NodeSpec text = BoxText(node, width, at, line);
      text.textId = id;
      return text;
    };
    return Folder(name,
                  {Switch("size_switch", 3), Tinted(Fill("chip_frame", 60, 60.0f), 0x304050u),
                   Picture("chip_image", 56.0f, 2.0f, 2.0f), left("name_text", 0, 132, 64.0f, 0.0f),
                   left("lv_label", 108565, 30, 64.0f, 20.0f), left("lv_text", 0, 96, 96.0f, 20.0f),
                   Switch("anime_switch", 5,
                          {Folder(""),
                           Folder("retry_lvup_skill", {left("lvup", 108561, 66, 64.0f, 40.0f),
                                                       left("skill", 108562, 66, 130.0f, 40.0f)}),
                           Folder("level_up_effect", {left("lv_prev_text", 0, 32, 64.0f, 40.0f),
                                                      BoxLabel("lv_arrow", "->", 24, 96.0f, 40.0f),
                                                      left("lv_next_text", 0, 40, 120.0f, 40.0f)}),
                           Folder("skill_effect", {left("skill_text", 108562, 132, 64.0f, 40.0f)}),
                           Folder("")})},
                  x, y);
  };
  // Two teams of four slots: machines above their pilots.
  auto teams = [&levelRow](const std::string& prefix, float y) {
    return Folder(
        prefix + "teams_place",
        {Loop(prefix + "teams", 2,
              {Loop(prefix + "team_units", 4,
                    {levelRow((prefix + "team_unit").c_str(), 0.0f, 0.0f)}, kRowWidth, 0.0f),
               Folder(
                   prefix + "team_characters_place",
                   {Loop(prefix + "team_characters", 4,
                         {levelRow((prefix + "team_chara").c_str(), 0.0f, 0.0f)}, kRowWidth, 0.0f)},
                   0.0f, 64.0f)},
              0.0f, 130.0f)},
        0.0f, y);
  };
  // One reward of a list or of the grid: its picture on a frame, the
  // kind's label, the name on its mask, and the marks; the cursor's plate
  // under it.
  auto rewardEntry = [](const char* root, int width) {
    // The labels keep left in boxes after the picture, inside the entry
    // (a grid cell is only a little wider than the name's box).
    auto boxed = [](NodeSpec text, int boxWidth) {
      text.value = boxWidth;
      text.shrink = true;
      return text;
    };
    return std::vector<NodeSpec>{
        Folder("cursor", {RowCursorPlate("cursor_plate", width, 92.0f)}),
        Folder(root, {Tinted(Fill("chip_frame", 72, 72.0f, 4.0f, 4.0f), 0x304050u),
                      Picture("unit_image", 64.0f, 8.0f, 8.0f),
                      Picture("unit_general_image", 64.0f, 8.0f, 8.0f),
                      Picture("chara_image", 64.0f, 8.0f, 8.0f),
                      Picture("option_parts_image", 64.0f, 8.0f, 8.0f),
                      Picture("option_parts_general_image", 64.0f, 8.0f, 8.0f),
                      Picture("ability_image", 64.0f, 8.0f, 8.0f),
                      Switch("reward_switch", 6,
                             {Folder(""), Folder(""),
                              boxed(Message("kind_option_part", 108557, 84.0f, 40.0f), 160),
                              boxed(Message("kind_ability", 108558, 84.0f, 40.0f), 160),
                              boxed(Message("kind_items", 108559, 84.0f, 40.0f), 160),
                              boxed(Message("kind_music", 108560, 84.0f, 40.0f), 160)}),
                      Folder("reward_name",
                             {Tinted(Fill("scroll_mask", 160, 32.0f, 84.0f, 4.0f), 0x182838u),
                              ClippedText("reward_name_text", 160, 84.0f, 4.0f)}),
                      boxed(Message("acquired", 108563, 84.0f, 66.0f), 72),
                      boxed(Message("first_time", 108564, 84.0f, 66.0f), 72),
                      Folder("required_achievement",
                             {BoxText("required_achievement_text", width - 166, 160.0f, 66.0f)}),
                      RowButton("button", static_cast<float>(width))})};
  };
  const std::vector<NodeSpec> rewardCell = rewardEntry("reward_item", 250);
  // A list's scroll bar: the shared bar drawn along the rectangle that
  // marks its place and length.
  auto scrollBar = [](float x, float y, float length) {
    return Folder("scroll_bar_place", {Fill("scroll_bar_range", 16, length, x, y),
                                       ExternalOf("scroll_bar", kScrollBarLayoutName, x, y)});
  };
  const std::vector<NodeSpec> nodes = {
      Tinted(Fill("result_bg", 1920, 1080.0f), 0x101820u),
      Tinted(Fill("result_band", 1920, 300.0f, 0.0f, 80.0f), 0x203860u),
      Picture("mission_image", 256.0f, 80.0f, 102.0f),
      Text("group_name", 400.0f, 110.0f),
      Text("mission_name_text", 400.0f, 160.0f),
      Text("return_message", 400.0f, 210.0f),
      Folder("rate_place", {Message("rate_label", 108552), Text("rate", 240.0f, 0.0f)}, 400.0f,
             280.0f),
      Folder("group_dispatch_result_01",
             {Message("exp_label", 108554), Text("exp_value", 400.0f, 0.0f),
              Folder("warship",
                     {levelRow("warship_unit", 0.0f, 50.0f),
                      Folder("warship_crew_place",
                             {Loop("warship_crew_loop", 6, {levelRow("warship_crew", 0.0f, 0.0f)},
                                   kRowWidth, 0.0f)},
                             kRowWidth, 50.0f),
                      levelRow("master_unit", 0.0f, 120.0f),
                      levelRow("master_chara", kRowWidth, 120.0f), teams("ws_", 190.0f)}),
              Folder("raid", {teams("raid_", 50.0f)})},
             100.0f, 400.0f),
      Folder("group_dispatch_result_dlc_to",
             {Message("achievement_label", 108555), Text("current_mission_achievement", 400.0f)},
             100.0f, 400.0f),
      Folder(
          "group_dispatch_result_dlc_from",
          {Tinted(Fill("achievement_gauge_frame", 800, 24.0f), 0x304050u),
           Tinted(Fill("achievement_gauge_value", 800, 24.0f), 0xF0D070u),
           Folder("reward_list_place",
                  {Loop("reward_list_loop", 3, rewardEntry("reward_list_item", 800), 0.0f, 100.0f)},
                  0.0f, 60.0f),
           scrollBar(820.0f, 60.0f, 300.0f)},
          100.0f, 440.0f),
      Folder("group_dispatch_result_02",
             {Message("capital_label", 108541), Text("capital_value", 400.0f, 0.0f),
              Message("rewards_label", 108566, 0.0f, 40.0f),
              Folder("reward_grid",
                     {Loop("row_loop", 4, {Loop("column_loop", 6, rewardCell, 260.0f, 0.0f)}, 0.0f,
                           100.0f)},
                     0.0f, 80.0f),
              scrollBar(1580.0f, 80.0f, 400.0f)},
             100.0f, 400.0f),
      labelled("back_button", 108542, 400.0f, 900.0f),
      Folder("next_ok_button_place", {[] {
               // The two labels are the button's face: Next, then OK.
               NodeSpec button =
                   Button("next_ok_button", 0,
                          {Folder("next_text_animation", {Message("next_text", 106727)}),
                           Folder("ok_text_animation", {Message("ok_text", 108556)})});
               button.hitWidth = 240.0f;
               return button;
             }()},
             1200.0f, 900.0f)};
  AnimationScope scope(5, kGroupDispatchAnimeFrames);
  Pb::LayoutManager layout = BuildTreeLayout(nodes);
  ClearSlides(layout.mutable_root());
  // The labels' alpha by animation: Next until the last page change.
  for (const auto& [name, okAlpha] :
       {std::pair{"ok_text_animation", 1.0f}, std::pair{"next_text_animation", 0.0f}}) {
    Pb::BaseItem* item = FindItem(layout.mutable_root(), name);
    for (int animation = 0; animation < 5; ++animation) {
      const float alpha = animation >= 3 ? okAlpha : 1.0f - okAlpha;
      SetSingleColor(item->mutable_base_parameter()->mutable_parameters(animation)->mutable_color(),
                     1.0f, 1.0f, 1.0f, alpha);
    }
  }
  return BuildSinglePackage(kGroupDispatchResultLayoutName, layout);
}

// The news page: the heading and the article's version ("num") above the
// clip area "news_scroll_mask" (it writes stencil 70 wherever it covers;
// the page draws its chunks only there), the folder "news_container" at
// its top left where the chunks are stacked, the scroll bar along
// "vertical_scroll_bar_range" and the OK button.
std::string BuildGroupDispatchWhatsNewPackage() {
  constexpr uint32_t kNewsClip = 70;
  NodeSpec ok = Button("ok_button", 0, {Message("ok_button_text", 108556)});
  ok.hitWidth = 240.0f;
  const std::vector<NodeSpec> nodes = {
      Tinted(Fill("news_bg", 1920, 1080.0f), 0x101820u),
      Tinted(Fill("news_band", 1920, 96.0f, 0.0f, 80.0f), 0x203860u),
      Message("news_heading", 108567, 360.0f, 100.0f),
      Folder("version", {Message("version_label", 108568), Text("num", 200.0f, 0.0f)}, 1200.0f,
             100.0f),
      Folder("news_place",
             {Fill("news_scroll_mask", 1200, 240.0f), Folder("news_container", {}, 0.0f, 0.0f)},
             360.0f, 240.0f),
      Fill("vertical_scroll_bar_range", 16, 240.0f, 1580.0f, 240.0f),
      ExternalOf("vertical_scroll_bar", kScrollBarLayoutName, 1580.0f, 240.0f),
      Folder("ok_button_place", {ok}, 840.0f, 900.0f)};
  AnimationScope scope(1, kGroupDispatchAnimeFrames);
  Pb::LayoutManager layout = BuildTreeLayout(nodes);
  Pb::BaseItem* mask = FindItem(layout.mutable_root(), "news_scroll_mask");
  for (Pb::BaseParameter& record : *mask->mutable_base_parameter()->mutable_parameters()) {
    record.set_stencil_enabled(true);
    record.set_stencil_func(Pb::STENCIL_ALWAYS);
    record.set_stencil_op(Pb::STENCIL_OP_REPLACE);
    record.set_stencil_ref(kNewsClip);
  }
  return BuildSinglePackage(kGroupDispatchWhatsNewLayoutName, layout);
}

// The announcement of a newly reached reward: why and what on a band, the
// reward's picture or the label of its icon. Animation 0 runs 40 frames,
// long enough for the second sound at frame 30.
std::string BuildGroupDispatchAnnouncePackage() {
  auto icon = [](const char* name, int32_t text) {
    return Folder(name,
                  {Tinted(Fill(std::string(name) + "_plate", 160, 48.0f), 0x405070u),
                   Message(std::string(name) + "_label", text, 8.0f, 8.0f)},
                  520.0f, 470.0f);
  };
  const std::vector<NodeSpec> nodes = {
      Tinted(Fill("window_band", 1920, 200.0f, 0.0f, 440.0f), 0x283048u),
      Picture("msma", 128.0f, 520.0f, 476.0f),
      Picture("ws", 128.0f, 520.0f, 476.0f),
      Picture("chara", 128.0f, 520.0f, 476.0f),
      icon("op", 108557),
      icon("charaab", 108558),
      icon("dispatch_item", 108559),
      icon("bgm", 108560),
      Text("text_1", 720.0f, 480.0f),
      Text("text_2", 720.0f, 540.0f)};
  // One animation: no slide-in (that is animation 1's).
  AnimationScope scope(1, 40);
  return BuildSinglePackage(kGroupDispatchAnnounceLayoutName, BuildTreeLayout(nodes));
}

}  // namespace

namespace {

// A plate with its label and, over both, a bare hit area of the plate's
// size: the button's look is the plate, which never changes with its
// state, so the label always shows. `file` names an External package that
// holds the button (the close buttons), else the button is the layout's.
// `words`, when given, stand for the message `text`.
NodeSpec PlateButton(const std::string& name, int32_t text, float x, float y, float width = 240.0f,
                     const std::string& file = {}, const char* words = nullptr) {
  NodeSpec hit = file.empty() ? RowButton(name, width, 0, 56.0f) : ExternalOf(name, file);
  // Kept left in a box inside the plate (a text's own area is 400 wide
  // and centred, which would carry a short label onto the next plate).
  NodeSpec label = BoxText(name + "_text", static_cast<int>(width) - 32, 16.0f, 12.0f);
  if (words != nullptr) {
    label.label = words;
  } else {
    label.textId = text;
  }
  return Folder(
      name + "_place",
      {Tinted(Fill(name + "_plate", static_cast<int>(width), 56.0f), 0x2A4A7Au), label, hit}, x, y);
}

// A pad button's hint ("[4]") where a glyph would stand.
NodeSpec PadHint(const std::string& name, const char* words, float x, float y) {
  return Folder(name, {BoxLabel(name + "_text", words, 120, 0.0f, 0.0f)}, x, y);
}

}  // namespace

// The group setting form: the four groups' rows with the cursor's mark,
// the rate now and with the group under the cursor, the leader's
// pictures, and the bottom row's clear and organise buttons. Its panel
// lies over the mission list, beside the dispatch setting, whose group
// row shows the group set.
std::string BuildGroupDispatchGroupSettingPackage() {
  const std::vector<NodeSpec> nodes = {
      Tinted(Fill("group_setting_panel", 960, 880.0f, 20.0f, 100.0f), 0x182840u),
      Message("group_setting_heading", 108590, 60.0f, 124.0f),
      PlateButton("x_button", 108602, 780.0f, 110.0f, 180.0f, "Xmark_button"),
      Folder("group_place",
             {Loop("group_loop", 4,
                   {ExternalOf("group_cursor", "cursor_anime", -32.0f, 22.0f),
                    ExternalOf("group_item", kGroupDispatchGroupItemLayoutName)},
                   0.0f, 88.0f)},
             100.0f, 190.0f),
      Folder("rates",
             {Message("execution_before_label", 108591), Text("execution_before", 400.0f, 0.0f),
              ExternalOf("arrow_cursor", "cursor_anime", 520.0f, 22.0f),
              Message("execution_after_label", 108592, 0.0f, 44.0f),
              Text("execution_after", 400.0f, 44.0f)},
             100.0f, 560.0f),
      Picture("unit_image_shadow", 128.0f, 780.0f, 540.0f),
      Picture("unit_image", 128.0f, 780.0f, 540.0f),
      Picture("unit_image_shadow_xxl", 128.0f, 780.0f, 540.0f),
      Picture("unit_image_xxl", 128.0f, 780.0f, 540.0f),
      Folder("bottom",
             {ExternalOf("set_cancel_cursor", "cursor_anime", -28.0f, 14.0f),
              PlateButton("set_cancel_button", 108593, 0.0f, 0.0f, 280.0f),
              PadHint("set_cancel_pad_icon", "[4]", 290.0f, 14.0f),
              ExternalOf("organize_group_cursor", "cursor_anime", 372.0f, 14.0f),
              PlateButton("organize_group_button", 108596, 400.0f, 0.0f, 280.0f),
              PadHint("organize_group_pad_icon", "[X]", 690.0f, 14.0f)},
             100.0f, 740.0f)};
  AnimationScope scope(1, kGroupDispatchAnimeFrames);
  return BuildSinglePackage(kGroupDispatchGroupSettingLayoutName, BuildTreeLayout(nodes));
}

// The item setting form: the time before and after the items (each a
// switch whose second look marks a time the items change), the count and
// the stock, the four step buttons and the confirm button.
std::string BuildGroupDispatchItemSettingPackage() {
  auto times = [](const std::string& name, int32_t label, float y) {
    return Folder(
        name + "_row",
        {Message(name + "_label", label),
         Switch(name, 2,
                {Folder("", {Text(name + "_0", 240.0f, 0.0f)}),
                 Folder("", {Tinted(Fill(name + "_mark", 12, 32.0f, 216.0f, 0.0f), 0xE0A040u),
                             Text(name + "_1", 240.0f, 0.0f)})})},
        0.0f, y);
  };
  const std::vector<NodeSpec> nodes = {
      Tinted(Fill("item_setting_bg", 1920, 1080.0f), 0x0A1020u),
      Tinted(Fill("item_setting_panel", 840, 640.0f, 540.0f, 200.0f), 0x182840u),
      Message("item_setting_heading", 108597, 580.0f, 224.0f),
      PlateButton("close_button", 108602, 1160.0f, 210.0f, 180.0f, "Xmark_button"),
      Folder("times", {times("time_before", 108598, 0.0f), times("time_after", 108599, 48.0f)},
             600.0f, 300.0f),
      Folder("counts",
             {Message("count_label", 108601), Text("number_of_selected_item", 240.0f, 0.0f),
              Message("stock_label", 108594, 0.0f, 48.0f),
              Text("number_of_free_items_text", 240.0f, 48.0f)},
             600.0f, 420.0f),
      Folder("steps",
             {PlateButton("minimize_button", 0, 0.0f, 0.0f, 160.0f, {}, "Min"),
              PadHint("minimize_pad_icon", "[1]", 40.0f, 64.0f),
              PlateButton("minus_button", 0, 180.0f, 0.0f, 160.0f, {}, "-1"),
              PadHint("minus_pad_icon", "[Left]", 200.0f, 64.0f),
              PlateButton("plus_button", 0, 360.0f, 0.0f, 160.0f, {}, "+1"),
              PadHint("plus_pad_icon", "[Right]", 380.0f, 64.0f),
              PlateButton("maximize_button", 0, 540.0f, 0.0f, 160.0f, {}, "Max"),
              PadHint("maximize_pad_icon", "[3]", 580.0f, 64.0f)},
             600.0f, 540.0f),
      ExternalOf("cursor", "cursor_anime", 572.0f, 714.0f),
      Folder("confirm",
             {PlateButton("confirm_button", 108600, 0.0f, 0.0f, 240.0f),
              PadHint("confirm_pad_icon", "[Enter]", 260.0f, 14.0f)},
             600.0f, 700.0f)};
  AnimationScope scope(1, kGroupDispatchAnimeFrames);
  return BuildSinglePackage(kGroupDispatchItemSettingLayoutName, BuildTreeLayout(nodes));
}

// The item dialog: the caution dialog's background, message and button
// sets, with the stock before and after the items and a moving mark.
std::string BuildGroupDispatchItemDialogPackage() {
  Pb::LayoutManager layout = BuildGroupDispatchCautionLayout();
  Pb::BaseItem* root = layout.mutable_root();
  for (const NodeSpec& node : {Message("before_label", 108594, 560.0f, 540.0f),
                               Text("before_number_of_items_text", 760.0f, 540.0f),
                               Message("after_label", 108595, 960.0f, 540.0f),
                               Text("after_number_of_items_text", 1160.0f, 540.0f),
                               ExternalOf("cursor_anime", "cursor_anime", 520.0f, 540.0f)})
    BuildNode(root, node);
  return BuildSinglePackage(kGroupDispatchItemDialogLayoutName, layout);
}

bool WriteGroupDispatchSceneData(const std::string& outputFolder) {
  const std::filesystem::path folder = std::filesystem::path(outputFolder) / kGroupDispatchFolder;
  return WriteFile(std::filesystem::path(outputFolder) / kGroupDispatchPackagePath,
                   BuildGroupDispatchPackage()) &&
         WriteFile(folder / (std::string(kGroupDispatchGroupSettingLayoutName) + ".zip"),
                   BuildGroupDispatchGroupSettingPackage()) &&
         WriteFile(folder / (std::string(kGroupDispatchItemSettingLayoutName) + ".zip"),
                   BuildGroupDispatchItemSettingPackage()) &&
         WriteFile(folder / (std::string(kGroupDispatchItemDialogLayoutName) + ".zip"),
                   BuildGroupDispatchItemDialogPackage()) &&
         WriteFile(folder / (std::string(kGroupDispatchResultLayoutName) + ".zip"),
                   BuildGroupDispatchResultPackage()) &&
         WriteFile(folder / (std::string(kGroupDispatchAnnounceLayoutName) + ".zip"),
                   BuildGroupDispatchAnnouncePackage()) &&
         WriteFile(folder / (std::string(kGroupDispatchWhatsNewLayoutName) + ".zip"),
                   BuildGroupDispatchWhatsNewPackage());
}

// The confirm dialog: the caution dialog's parts, with the situation row
// of the group asked about between the question and the buttons.
std::string BuildGroupDispatchConfirmPackage() {
  Pb::LayoutManager layout = BuildGroupDispatchCautionLayout();
  Pb::BaseItem* root = layout.mutable_root();
  BuildNode(root,
            ExternalOf("group_situation", kGroupDispatchSituationItemLayoutName, 480.0f, 548.0f));
  return BuildSinglePackage(kGroupDispatchConfirmLayoutName, layout);
}

bool WriteGroupDispatchSaveData(const std::string& outputFolder) {
  const std::filesystem::path folder = std::filesystem::path(outputFolder) / kGroupDispatchFolder;
  return WriteFile(folder / (std::string(kGroupDispatchCautionLayoutName) + ".zip"),
                   BuildGroupDispatchCautionPackage()) &&
         WriteFile(folder / (std::string(kGroupDispatchConfirmLayoutName) + ".zip"),
                   BuildGroupDispatchConfirmPackage()) &&
         WriteFile(folder / (std::string(kGroupDispatchSaveProcessLayoutName) + ".zip"),
                   BuildGroupDispatchSaveProcessPackage());
}

// ---- Staff roll -----------------------------------------------------------

namespace {

// A picture of the staff roll: a soft gradient in two colours with a
// lighter frame, so that each background is told apart.
template <uint32_t From, uint32_t To>
uint32_t CreditGradientPixel(int x, int y) {
  const bool frame =
      x < 2 || y < 2 || x >= kCreditPictureWidth - 2 || y >= kCreditPictureHeight - 2;
  if (frame) return 0xE0E0E0FFu;
  const float t =
      static_cast<float>(x + y) / static_cast<float>(kCreditPictureWidth + kCreditPictureHeight);
  uint32_t pixel = 0xFF;
  for (int shift = 24; shift >= 8; shift -= 8) {
    const float a = static_cast<float>((From >> shift) & 0xFF);
    const float b = static_cast<float>((To >> shift) & 0xFF);
    pixel |= static_cast<uint32_t>(a + (b - a) * t) << shift;
  }
  return pixel;
}

}  // namespace

Pb::LayoutManager BuildCreditLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  SetItemRgb(AddRect(root, "Backdrop", 0.0f, 0.0f, 1920.0f, 1080.0f), 0x000000u);
  Pb::BaseItem* background = AddItem(root, Pb::Folder, "BgAlpha");
  Pb::BaseItem* picture = AddItem(background, Pb::Sprite, "BgSprite");
  MakeSprite(picture, "", 0.0f, 0.0f, static_cast<float>(kCreditPictureWidth),
             static_cast<float>(kCreditPictureHeight));
  SetSpriteSize(picture, 1920.0f, 1080.0f);
  Pb::BaseItem* rows = AddLoop(root, "TextLoop", 0.0f, -256.0f, kCreditLineHeight);
  for (Pb::LoopParameter& p : *rows->mutable_folder_item()
                                   ->mutable_loop_item()
                                   ->mutable_loop_parameter()
                                   ->mutable_parameters())
    p.set_count(kCreditRows);
  Pb::BaseItem* kinds = AddSwitch(rows, "TextSwitch", 7);
  Pb::BaseItem* name = kinds->mutable_children(1);
  MakeText(AddItem(name, Pb::Text, "NameStr", 760.0f, 8.0f), "", Pb::FACE_MAIN_MEDIUM);
  Pb::BaseItem* cast = kinds->mutable_children(2);
  MakeText(AddItem(cast, Pb::Text, "CastStr1", 500.0f, 8.0f), "", Pb::FACE_MAIN_SMALL);
  MakeText(AddItem(cast, Pb::Text, "CastStr2", 1020.0f, 8.0f), "", Pb::FACE_MAIN_MEDIUM);
  MakeSprite(AddItem(kinds->mutable_children(3), Pb::Sprite, "OtherSprite", 0.0f, 8.0f), "", 0.0f,
             0.0f, static_cast<float>(kCreditPictureWidth),
             static_cast<float>(kCreditPictureHeight));
  Pb::BaseItem* logo = AddItem(kinds->mutable_children(4), Pb::Sprite, "LogoSprite", 704.0f, 8.0f);
  MakeSprite(logo, "", 0.0f, 0.0f, static_cast<float>(kCreditPictureWidth),
             static_cast<float>(kCreditPictureHeight));
  SetSpriteSize(logo, 512.0f, 192.0f);
  Pb::BaseItem* fade = AddItem(root, Pb::Folder, "Fade");
  SetItemRgb(AddRect(fade, "FadeRect", 0.0f, 0.0f, 1920.0f, 1080.0f), 0x000000u);
  MakeText(AddItem(root, Pb::Text, "DebugText", 40.0f, 40.0f), "", Pb::FACE_MAIN_SMALL);
  return manager;
}

std::string BuildCreditPackage() {
  return BuildSinglePackage(kCreditLayoutName, BuildCreditLayout());
}

std::string BuildCreditPicture(const std::string& name) {
  uint32_t (*pixel)(int, int) = CreditGradientPixel<0x203060FFu, 0x6080C0FFu>;
  if (name == kCreditPictureNames[1]) pixel = CreditGradientPixel<0x402020FFu, 0xC08060FFu>;
  if (name == kCreditPictureNames[2]) pixel = CreditGradientPixel<0x204020FFu, 0x80C080FFu>;
  if (name == kCreditPictureNames[3]) pixel = CreditGradientPixel<0x303030FFu, 0xF0D070FFu>;
  ZipWriter dictionary;
  dictionary.Add(name, RawTexture(kCreditPictureWidth, kCreditPictureHeight, pixel));
  return dictionary.Finish();
}

bool WriteCreditData(const std::string& outputFolder) {
  const std::filesystem::path root(outputFolder);
  if (!WriteFile(root / kCreditPackagePath, BuildCreditPackage())) return false;
  for (const char* name : kCreditPictureNames)
    if (!WriteFile(root / kCreditPictureFolder / (std::string(name) + ".txd"),
                   BuildCreditPicture(name)))
      return false;
  return true;
}

Pb::LayoutManager BuildProfileMovieLayout() {
  Pb::LayoutManager manager;
  Pb::BaseItem* root = InitItem(manager.mutable_root(), Pb::Root, "Root", 0.0f, 0.0f);
  root->mutable_folder_item()->mutable_root_item();
  Pb::BaseItem* text = AddItem(root, Pb::Text, "profile_text", 560.0f, 1080.0f);
  MakeText(text, "", Pb::FACE_MAIN_MEDIUM);
  for (Pb::TextParameter& p : *text->mutable_texture_holder_item()
                                   ->mutable_text_item()
                                   ->mutable_text_parameter()
                                   ->mutable_parameters())
    SetSize(p.mutable_box_size(), 800.0f, 400.0f);
  AddPlateButton(root, "preview_button", 1600.0f, 960.0f, 200.0f, 56.0f);
  AddPlateButton(root, "return_button", 40.0f, 960.0f, 200.0f, 56.0f);
  return manager;
}

std::string BuildProfileMoviePackage() {
  return BuildSinglePackage(kProfileMovieLayoutName, BuildProfileMovieLayout());
}

// ---- Group dispatch return notice -------------------------------------------------

// The notice of returned groups at the top right of the top menu: a frame,
// the scrolling message, the two group headings in their folder and the
// number of returned groups from its own external layout. Three
// animations (shown, appearing, one heading step), two for the number
// (resting, changing).
Pb::LayoutManager BuildGroupDispatchFeedbackLayout() {
  AnimationScope scope(3, kGroupDispatchFeedbackFrames);
  Pb::LayoutManager manager = BuildTreeLayout(
      {Frame("feedback_frame", 520, 1360.0f, 96.0f), Frame("group_frame", 520, 1360.0f, 168.0f),
       ClippedText("return_text", 360, 1376.0f, 104.0f),
       Folder("group",
              {Text("group_current", 1376.0f, 176.0f), Text("group_next", 1376.0f, 176.0f)}),
       ExternalOf("number_of_returned_groups", kReturnedGroupsNumberLayoutName, 1620.0f, 104.0f)});
  // The next heading is the one a heading step would bring in where the
  // current one stands; the sample's step moves nothing, so it stays
  // unseen (its text, shadow and outline clear): one group back reads as
  // one heading, several take turns in the current one.
  for (Pb::BaseItem& item : *manager.mutable_root()->mutable_children()) {
    if (item.name() != "group") continue;
    for (Pb::BaseItem& heading : *item.mutable_children()) {
      if (heading.name() != "group_next") continue;
      for (Pb::BaseParameter& record : *heading.mutable_base_parameter()->mutable_parameters())
        record.mutable_color()->mutable_color_top_left()->mutable_alpha()->set_constant(0.0f);
      for (Pb::TextParameter& p : *heading.mutable_texture_holder_item()
                                       ->mutable_text_item()
                                       ->mutable_text_parameter()
                                       ->mutable_parameters()) {
        p.mutable_shadow_color()->mutable_color_top_left()->mutable_alpha()->set_constant(0.0f);
        p.mutable_outline_color()->mutable_color_top_left()->mutable_alpha()->set_constant(0.0f);
      }
    }
  }
  constexpr float kAppearFrames = 30.0f;
  for (Pb::BaseItem& item : *manager.mutable_root()->mutable_children()) {
    // The appearing animation fades the notice in, so that it is not seen
    // while it waits at the animation's start.
    Pb::PbTimelineParamFloat* alpha = item.mutable_base_parameter()
                                          ->mutable_parameters(1)
                                          ->mutable_color()
                                          ->mutable_color_top_left()
                                          ->mutable_alpha();
    alpha->set_animated(true);
    AddLinearKey(alpha->mutable_timeline(), 0.0f, 0.0f, 1.0f / kAppearFrames);
    AddLinearKey(alpha->mutable_timeline(), kAppearFrames, 1.0f, 0.0f);
    // A text's shadow and outline do not take the text's own colour: they
    // fade in with it, or they would show alone before it.
    if (item.has_texture_holder_item() && item.texture_holder_item().has_text_item()) {
      Pb::TextParameter* text = item.mutable_texture_holder_item()
                                    ->mutable_text_item()
                                    ->mutable_text_parameter()
                                    ->mutable_parameters(1);
      for (Pb::VertexColorParam* effect :
           {text->mutable_shadow_color(), text->mutable_outline_color()}) {
        Pb::PbTimelineParamFloat* effectAlpha = effect->mutable_color_top_left()->mutable_alpha();
        const float full = effectAlpha->constant();
        effectAlpha->set_animated(true);
        AddLinearKey(effectAlpha->mutable_timeline(), 0.0f, 0.0f, full / kAppearFrames);
        AddLinearKey(effectAlpha->mutable_timeline(), kAppearFrames, full, 0.0f);
      }
    }
    if (item.name() != "return_text") continue;
    for (Pb::TextParameter& p : *item.mutable_texture_holder_item()
                                     ->mutable_text_item()
                                     ->mutable_text_parameter()
                                     ->mutable_parameters())
      p.set_text(kGroupDispatchReturnMessage);
  }
  return manager;
}

Pb::LayoutManager BuildReturnedGroupsNumberLayout() {
  AnimationScope scope(2, kReturnedGroupsNumberFrames);
  Pb::LayoutManager manager = BuildTreeLayout(
      {Text("current_num_text"), Text("current_num_text_glow"),
       Text("next_num_text_appear", 0.0f, 24.0f), Text("next_num_text_flash", 0.0f, 24.0f)});
  // The next number shows only while the number changes (animation 1).
  for (Pb::BaseItem& item : *manager.mutable_root()->mutable_children()) {
    if (item.name().rfind("next_", 0) == 0)
      item.mutable_base_parameter()->mutable_parameters(0)->mutable_visible()->set_constant(false);
  }
  return manager;
}

std::string BuildGroupDispatchFeedbackPackage() {
  return BuildSinglePackage(kGroupDispatchFeedbackLayoutName, BuildGroupDispatchFeedbackLayout());
}

std::string BuildReturnedGroupsNumberPackage() {
  return BuildSinglePackage(kReturnedGroupsNumberLayoutName, BuildReturnedGroupsNumberLayout());
}

// The management menu's summary of the four groups: a frame with the
// group rows one under the other.
std::string BuildGroupDispatchGroupDisplayerPackage() {
  return BuildSinglePackage(
      kGroupDispatchGroupDisplayerLayoutName,
      BuildTreeLayout(
          {Frame("group_displayer_frame", static_cast<int>(kGroupDispatchGroupRowWidth) + 40,
                 880.0f, 120.0f, 360.0f),
           Folder(
               "group_place",
               {Loop("group_loop", 4, {ExternalOf("group_item", kGroupDispatchGroupItemLayoutName)},
                     0.0f, 80.0f)},
               900.0f, 140.0f)}));
}

// The dispatch state of one group in the management menu: the group's
// situation row with its commands under its right half, each a plate
// button with its label over it (beside the button in its folder, so
// that the label stays while the button shows its focus).
std::string BuildGroupDispatchStatePackage() {
  constexpr float kCommandY = 78.0f;
  auto command = [](const char* folder, const char* button, int32_t text, float x) {
    NodeSpec hit = Button(button);
    hit.hitWidth = 160.0f;
    hit.hitHeight = 40.0f;
    return Folder(folder,
                  {Tinted(Fill(std::string(button) + "_plate", 160, 40.0f), 0x2A4A7Au), hit,
                   // Centred on the plate (texts centre in their 400 x 48 box).
                   Message(std::string(button) + "_text", text, (160.0f - 400.0f) / 2.0f,
                           (40.0f - 48.0f) / 2.0f)},
                  x, kCommandY);
  };
  auto highlight = [] {
    return Folder("highlight",
                  {Tinted(Fill("highlight_plate", static_cast<int>(kGroupDispatchStateWidth),
                               kGroupDispatchStateHeight),
                          0x203850u)});
  };
  const NodeSpec row = ExternalOf("situation_item", kGroupDispatchSituationItemLayoutName);
  return BuildTreePackage(
      "group_dispatch_state",
      {{"group_dispatch_state_working",
        {highlight(), row,
         command("command_abort", "abort_button", kGroupDispatchRecallTextId, 600.0f)}},
       {"group_dispatch_state_returned",
        {highlight(), row,
         command("command_abort", "abort_button", kGroupDispatchRecallTextId, 600.0f),
         command("command_return_report", "return_report_button", kGroupDispatchReportTextId,
                 780.0f)}},
       {"group_dispatch_state_sortie",
        {highlight(), command("sortie_cancel_command", "sortie_cancel_button",
                              kGroupDispatchSortieCancelTextId, 600.0f)}}});
}

// ---- Gallery ------------------------------------------------------------------------

// The sizes of the pictures the gallery's screens put in their sprites:
// its own dictionary's series pictures and movie thumbnails, and the
// sample large series logos.
constexpr float kGalleryPictureSide = 32.0f;
constexpr float kLargeLogoWidth = 128.0f, kLargeLogoHeight = 48.0f;

namespace {

// A switch whose children are fixed words.
NodeSpec WordSwitch(std::string name, std::vector<std::string> words, float x, float y) {
  std::vector<NodeSpec> children;
  for (size_t i = 0; i < words.size(); ++i)
    children.push_back(Folder("", {Label(name + "_" + std::to_string(i), words[i])}));
  NodeSpec node = Switch(std::move(name), static_cast<int>(words.size()), std::move(children));
  node.x = x;
  node.y = y;
  return node;
}

std::vector<std::pair<std::string, std::vector<NodeSpec>>> BuildGalleryScreenLayouts() {
  // The collection list: a 5 x 4 grid of cells, the cursor entry's
  // picture, name, registration and where it is obtained.
  const std::vector<NodeSpec> cell = {
      RowButton("BtnList", 200.0f), Folder("ListCursor", {Rect("ListCursorBar", 200)}),
      // The mask the names are clipped by: the colour of the gallery's
      // backdrop, so that it never shows as a plate under them.
      Tinted(Fill("NameStencil", 200, 32.0f, 0.0f, 96.0f), 0x0A1020u),
      Folder("FolImage", {Picture("ChipIcon", 80.0f, 60.0f, 8.0f)}),
      Switch("SWListName", 2,
             {Folder("", {ClippedText("ListName_T", 200, 0.0f, 96.0f)}),
              Folder("", {ClippedText("ListName_F", 200, 0.0f, 96.0f)})})};
  const std::vector<NodeSpec> adviceCell = {
      WordSwitch("SWAdvice", {"Development", "Design", "Organisation"}, 0.0f, 0.0f),
      Folder("FolEnabledAdvice", {Rect("AdviceEnabledMark", 12, -16.0f, 0.0f)})};
  std::vector<NodeSpec> list = {
      Folder("common", {WordSwitch("SWTitle", {"Units", "Warships", "Characters"}, 80.0f, 90.0f),
                        ClippedText("SeriesName", 600, 400.0f, 90.0f), ReturnWithWord(),
                        Fill("_ScrollBar", 16, 560.0f, 1140.0f, 200.0f),
                        ExternalOf("ScrollBar", kScrollBarLayoutName, 1140.0f, 200.0f)}),
      Folder("ListBase", {Loop("ListY", 4, {Loop("ListX", 5, cell, 216.0f, 0.0f)}, 0.0f, 140.0f)},
             60.0f, 200.0f),
      Switch("SWBromide", 3,
             {Folder("", {Picture("MSMA_Bromide", 400.0f, 1220.0f, 160.0f),
                          Picture("MSMA_BromideS", 96.0f, 1220.0f, 580.0f)}),
              Folder("", {Picture("WS_Bromide", 400.0f, 1220.0f, 160.0f),
                          Picture("WS_BromideS", 96.0f, 1220.0f, 580.0f)}),
              Folder("", {Picture("Chara_Bromide", 400.0f, 1220.0f, 160.0f),
                          Picture("Chara_BromideS", 96.0f, 1220.0f, 580.0f)})}),
      WordSwitch("SWMSSecret", {"Secret", ""}, 1640.0f, 160.0f),
      WordSwitch("SWCharaSecret", {"Secret", ""}, 1640.0f, 200.0f),
      Folder("FolIcon",
             {Folder("FolProfIcon", {Label("ProfIconText", "Profile")}),
              Folder("FolStatusIcon", {Label("StatusIconText", "Status", 0.0f, 32.0f)})},
             1640.0f, 240.0f),
      ClippedText("MainName", 600, 1220.0f, 690.0f),
      WordSwitch("SWRegistration",
                 {"Registered", "Not registered", "", "Cannot be produced", "Registered",
                  "Not registered", ""},
                 1220.0f, 730.0f),
      Button("BtnStatus"),
      Folder("FolGetGauge",
             {WordSwitch("SWGetMax", {"Gauge full", "Gauge"}, 0.0f, 0.0f),
              Fill("GaugeParam", 300, 16.0f, 0.0f, 32.0f), Fill("Gauge", 300, 16.0f, 0.0f, 32.0f)},
             1220.0f, 770.0f),
      Switch("SWGetInfo", 2,
             {Folder(""),
              Folder("", {Switch("SWContentInfo", 2,
                                 {Folder("", {ClippedText("QuestCondition", 600, 0.0f, 40.0f),
                                              ClippedText("StageName", 600, 0.0f, 80.0f)}),
                                  Folder("", {ClippedText("ConditionString", 600, 0.0f, 40.0f)})}),
                          ClippedText("ContentName", 600)})}),
      // The advice rows' place is their folder's: a loop's own x and y are
      // the step between its rows.
      Folder("FolAdvice", {Loop("AdviceLoop", 3, adviceCell, 0.0f, 40.0f)})};
  list[list.size() - 2].x = 1220.0f;
  list[list.size() - 2].y = 830.0f;
  list.back().x = 60.0f;
  list.back().y = 800.0f;

  // The series screen: four series rows with their rates, the four
  // categories with their counts. Every row shows its series' picture; the
  // title's switch (the cursor's row or another) only marks the row.
  const std::vector<NodeSpec> seriesRow = {
      RowButton("BtnSeries", 700.0f),
      Folder("CursorSeries", {Rect("CursorSeriesBar", 8)}),
      Showing(Picture("series_image", 64.0f), kGalleryPictureSide, kGalleryPictureSide),
      Switch("SWTitle", 2, {Folder(""), Folder("")}),
      ClippedText("SeriesTitle_F", 560, 80.0f, 16.0f),
      Folder("Complete", {Label("CompleteText", "Complete", 600.0f, 16.0f)})};
  const std::vector<NodeSpec> scoreRow = {
      RowButton("BtnScore", 560.0f), Folder("CursorScore", {Rect("CursorScoreBar", 8)}),
      WordSwitch("SWScore", {"Units", "Warships", "Characters", "Series profile"}, 24.0f, 0.0f),
      // The count, "/" and the maximum keep left in boxes of their own, so
      // that a long maximum never runs back over the "/".
      Folder("FolScore",
             {BoxText("ScoreText", 72, 320.0f, 0.0f), BoxLabel("ScoreSlash", "/", 16, 400.0f, 0.0f),
              BoxText("ScoreMax", 76, 420.0f, 0.0f)}),
      Folder("FolScoreComplete", {Label("ScoreCompleteText", "Complete", 500.0f, 0.0f)})};
  const std::vector<NodeSpec> series = {
      WordSwitch("SWSeriesTitle", {"Series", "Content packs"}, 80.0f, 90.0f),
      ReturnWithWord(),
      Folder("Series", {Loop("SeriesLoop", 4, seriesRow, 0.0f, 120.0f)}, 80.0f, 200.0f),
      Fill("scroll_bar", 16, 480.0f, 800.0f, 200.0f),
      ExternalOf("ScrollBar", kScrollBarLayoutName, 800.0f, 200.0f),
      ClippedText("SeriesTitle_T", 700, 1000.0f, 160.0f),
      ClippedText("SeriesTitle_View", 700, 1000.0f, 200.0f),
      Showing(Picture("LogoImage", 200.0f, 1000.0f, 240.0f), kLargeLogoWidth, kLargeLogoHeight),
      Text("SeriesScore", 1500.0f, 240.0f),
      Folder("Score", {Loop("ScoreLoop", 4, scoreRow, 0.0f, 80.0f)}, 1000.0f, 500.0f)};

  // The movie list: a 4 x 3 grid of thumbnails under the series tab.
  const std::vector<NodeSpec> movieCell = {
      RowButton("BtnMovie", 360.0f),
      Switch(
          "SWListItem", 2,
          {Folder("",
                  {Showing(Picture("ImageMovie", 200.0f), kGalleryPictureSide, kGalleryPictureSide),
                   Switch("SWOpenClose", 2,
                          {Folder(""), Folder("", {Label("LockedText", "Locked", 20.0f, 80.0f)})}),
                   SmallLogo("ImageLogo", 240.0f, 0.0f), Text("MovieNum", 0.0f, 210.0f),
                   Folder("cursor_anime", {Rect("MovieCursorBar", 360)})}),
           Folder("")})};
  const std::vector<NodeSpec> movies = {
      // Back, bottom left under the grid.
      ReturnWithWord(), ExternalOf("GallerySeriesTab", "GallerySeriesTab", 200.0f, 90.0f),
      Folder(
          "MovieList",
          {Loop("MovieListY", 3, {Loop("MovieListX", 4, movieCell, 400.0f, 0.0f)}, 0.0f, 260.0f)},
          120.0f, 220.0f),
      Fill("_ScrollBar", 16, 760.0f, 1760.0f, 220.0f),
      ExternalOf("ScrollBar", kScrollBarLayoutName, 1760.0f, 220.0f)};

  // The advice frame and its four kinds of rows.
  const std::vector<NodeSpec> adviceBase = {
      ReturnWithWord(), WordSwitch("IsVisibleUnitName", {"", "(not registered)"}, 80.0f, 130.0f),
      ClippedText("UnitName", 800, 80.0f, 90.0f), Switch("UnitTypeSwitch", 2),
      WordSwitch("AdviceTypeSwitch",
                 {"Development advice", "Design advice", "Commander advice", "Pilot advice"},
                 1000.0f, 90.0f)};
  const std::vector<NodeSpec> developRow = {
      Button("Button"),
      Picture("UnitTex", 80.0f),
      WordSwitch("IsVisibleUnitName", {"", "(not registered)"}, 100.0f, 40.0f),
      ClippedText("UnitName", 600, 100.0f, 0.0f),
      Text("UnitSize", 720.0f, 0.0f),
      Label("LevelLabel", "Lv", 860.0f, 0.0f),
      Text("Text_develop_lv_num", 900.0f, 0.0f)};
  const std::vector<NodeSpec> designRow = {
      Button("Button"), Switch("AnimeTypeSwitch", 2), Picture("BeforeUnitChip", 64.0f, 0.0f, 0.0f),
      ClippedText("BeforeUnitName", 320, 80.0f, 0.0f),
      WordSwitch("IsVisibleBeforeUnitName", {"", "(not registered)"}, 80.0f, 40.0f),
      // Between the two names, in a box of its own.
      BoxLabel("PlusText", "+", 24, 424.0f, 0.0f), Picture("AfterUnitChip", 64.0f, 460.0f, 0.0f),
      ClippedText("AfterUnitName", 320, 540.0f, 0.0f),
      WordSwitch("IsVisibleAfterUnitName", {"", "(not registered)"}, 540.0f, 40.0f)};
  const std::vector<NodeSpec> teamRow = {Button("Button"), Text("Text_TEAM1")};
  const std::vector<NodeSpec> pilotRow = {
      Button("BtnItem"), Picture("CharaChip", 64.0f, 0.0f, 0.0f),
      WordSwitch("SWCharaName", {"", "(not registered)"}, 80.0f, 40.0f),
      ClippedText("CharaName", 320, 80.0f, 0.0f), ClippedText("UnitName", 400, 440.0f, 0.0f)};
  return {
      {"GalleryList", list},
      {"GallerySeries", series},
      {"GalleryMovieList", movies},
      {"AdviceBase", adviceBase},
      {"AdviceDevelop",
       {Folder("Rows", {Loop("ListLoop", 3, developRow, 0.0f, 140.0f)}, 80.0f, 220.0f)}},
      {"AdviceDesign",
       {Folder("Rows", {Loop("ListLoop", 3, designRow, 0.0f, 140.0f)}, 80.0f, 220.0f)}},
      {"AdviceOrganization01",
       {Folder("Rows", {Loop("TEAM", 1, teamRow, 0.0f, 140.0f)}, 80.0f, 220.0f),
        WordSwitch("SWDispType", {"Leader", "Raid"}, 80.0f, 400.0f),
        ClippedText("KeyUnitName", 600, 80.0f, 440.0f),
        Picture("MasterChip", 64.0f, 700.0f, 400.0f), Picture("LeaderChip", 64.0f, 780.0f, 400.0f),
        Picture("RaidChip", 64.0f, 860.0f, 400.0f)}},
      {"AdviceOrganization02",
       {Folder("Rows", {Loop("PersonalLoop", 3, pilotRow, 0.0f, 140.0f)}, 80.0f, 220.0f),
        Picture("UnitChip", 128.0f, 1000.0f, 220.0f),
        WordSwitch("SWUnitName", {"", "(not registered)"}, 1000.0f, 360.0f)}},
      {"Design", DesignScreenNodes("Up/Down: browse   Cancel: back", true)},
  };
}

}  // namespace

// The movie list's series tab: the series name between the previous and
// next buttons, and the four carousel slots.
std::string BuildGallerySeriesTabPackage() {
  AnimationScope scope(2, kSampleDuration);
  // The step buttons stand apart at both ends of the name, each with its
  // words, so that the pointer finds the one it means.
  std::vector<NodeSpec> nodes = {Text("SeriesName", 400.0f, 20.0f),
                                 BarButton("BtnPrevL2", 0, "< L2", 0.0f, 20.0f),
                                 BarButton("BtnNextR2", 0, "R2 >", 780.0f, 20.0f)};
  const char* slots[4][2] = {
      {"ImgL1", "BtnL1"}, {"ImgM1", "BtnM1"}, {"ImgR1", "BtnR1"}, {"ImgR2", "BtnR2"}};
  for (int i = 0; i < 4; ++i)
    nodes.push_back(Folder(std::string("Slot") + std::to_string(i),
                           {Button(slots[i][1]), Showing(Picture(slots[i][0], 64.0f),
                                                         kGalleryPictureSide, kGalleryPictureSide)},
                           900.0f + 80.0f * i, 0.0f));
  return BuildSinglePackage(kGallerySeriesTabName, BuildTreeLayout(nodes));
}

std::string BuildGalleryPackage() {
  NodeSpec band = Fill("BeltBand", 1920, 72.0f, 0.0f, 0.0f);
  band.rgb = 0x203048u;
  // The cursor row: a plate under the whole row and the moving cursor
  // mark (the resident "cursor_anime" the menu plays) left of it.
  const std::vector<NodeSpec> menuRow = {
      RowButton("BtnMenu", 640.0f),
      Folder("MenuCursor", {RowCursorPlate("MenuCursorPlate", 640, kButtonHeight),
                            External("cursor_anime", kTopMenuCursorOffsetX,
                                     (kButtonHeight - kCursorAnimeHeight) / 2.0f)}),
      Text("MenuText", 40.0f, 0.0f)};
  // The music editor's screens (the battle music list, the pick list) are
  // in the editor's own package, the only one it reads.
  std::vector<std::pair<std::string, std::vector<NodeSpec>>> layouts = {
      {"GalleryTop",
       {Folder("Menu", {Loop("MenuLoop", kGalleryMenuRows, menuRow, 0.0f, 96.0f)}, 240.0f, 260.0f),
        ReturnWithWord()}}};
  LayoutPackage package;
  for (const auto& [layout, nodes] : layouts)
    package.Add(layout + ".lab", BuildTreeLayout(nodes).SerializeAsString());
  {
    // The lists, the series screen, the movie list and the advice screens
    // open with animation 1 (the lists hand over to advice with 2).
    AnimationScope scope(3, kGalleryAnimationFrames);
    for (const auto& [layout, nodes] : BuildGalleryScreenLayouts()) {
      Pb::LayoutManager manager = BuildTreeLayout(nodes);
      // The unit list's hand-over to an advice screen takes its grid away
      // from the frame the advice opens at (10; played back, it returns),
      // or the advice rows would stand over the grid's cells.
      for (Pb::BaseItem& item : *manager.mutable_root()->mutable_children()) {
        if (layout != "GalleryList" || item.name() != "ListBase") continue;
        Pb::PbTimelineParamBool* visible =
            item.mutable_base_parameter()->mutable_parameters(2)->mutable_visible();
        visible->set_animated(true);
        Pb::PbParameterBool* shown = visible->mutable_timeline()->add_keys();
        shown->set_time(0.0f);
        shown->set_value(true);
        Pb::PbParameterBool* gone = visible->mutable_timeline()->add_keys();
        gone->set_time(10.0f);
        gone->set_value(false);
      }
      package.Add(layout + ".lab", manager.SerializeAsString());
    }
  }
  {
    // Every section's animation shows the same strip: the section is named
    // by the screen below it.
    AnimationScope scope(kGalleryBeltAnimations, kGalleryAnimationFrames);
    package.Add(
        "GalleryBelt.lab",
        BuildTreeLayout({band, Label("BeltTitle", "GALLERY", 60.0f, 16.0f)}).SerializeAsString());
  }
  package.Add(std::string("gallery") + kTextureDictionaryExtension, BuildTextureDictionary(),
              false);
  return package.Finish();
}

// The gallery's own dictionary: the shared textures, the series pictures
// of the series screen and the movie tab ("<series>_gallery") and the
// movie thumbnails (named after the movies) of the sample master data.
std::string BuildGalleryTextureDictionary() {
  ZipWriter dictionary;
  dictionary.Add(kPanelTexture, RawTexture(32, 32, PanelPixel));
  dictionary.Add(kLogoTexture, RawTexture(32, 32, LogoPixel));
  dictionary.Add(kDigitsTexture, RawTexture(160, 24, DigitPixel));
  for (const char* name : kGallerySampleTextures)
    dictionary.Add(name, RawTexture(static_cast<int>(kGalleryPictureSide),
                                    static_cast<int>(kGalleryPictureSide), LogoPixel));
  return dictionary.Finish();
}

bool WriteGalleryData(const std::string& outputFolder) {
  const std::filesystem::path root(outputFolder);
  if (!WriteFile(root / kGalleryPackagePath, BuildGalleryPackage())) return false;
  if (!WriteFile(root / LayoutAnime::kExternalPackageFolder /
                     (std::string(kGallerySeriesTabName) + kPackageExtension),
                 BuildGallerySeriesTabPackage()))
    return false;
  static constexpr const char* kLanguageFolders[] = {"",          "tchinese/tw/", "tchinese/hk/",
                                                     "schinese/", "korean/",      "english/"};
  const std::filesystem::path texture(kGalleryTexturePath);
  for (const char* folder : kLanguageFolders) {
    if (!WriteFile(root / texture.parent_path() / folder / texture.filename(),
                   BuildGalleryTextureDictionary()))
      return false;
  }
  return true;
}

// ---- Music editor ---------------------------------------------------------------------

std::string BuildEditBgmPackage() {
  // The stencil reference of the battle screen's target name (the chips
  // take 1 to 35).
  constexpr uint32_t kTargetStencil = 100;
  // Those of the pick list's current and default names (its cells take 1
  // to 12).
  constexpr uint32_t kSourceStencil = 101;
  constexpr uint32_t kDefaultStencil = 102;
  NodeSpec tabPlate = Fill("TabBase", 896, 48.0f, 0.0f, 60.0f);
  tabPlate.rgb = 0x202C48u;
  // A button that takes the pointer where its sign is drawn: at (x, y),
  // `width` wide, the sign on it.
  const auto signButton = [](std::string name, std::string sign, std::string words, float x,
                             float y, float width) {
    NodeSpec button =
        Button(std::move(name), 0, {LabelOnButton(std::move(sign), std::move(words), width)});
    button.x = x;
    button.y = y;
    button.hitWidth = width;
    return button;
  };
  NodeSpec full = Fill("BgFull", 1920, 1080.0f);
  full.rgb = 0x101828u;
  NodeSpec band = Fill("BgBand", 1920, 72.0f);
  band.rgb = 0x203048u;
  // A sliding text clipped by its box: the base (drawn first, in the
  // text's box) writes the stencil reference the text is drawn through.
  const auto clipBase = [](std::string name, int width, float x, float y, uint32_t reference) {
    NodeSpec base = Fill(std::move(name), width, 44.0f, x, y);
    base.rgb = 0x182838u;
    base.stencil = 1;
    base.stencilRef = reference;
    return base;
  };
  const auto clipped = [](NodeSpec text, uint32_t reference) {
    text.stencil = 2;
    text.stencilRef = reference;
    return text;
  };
  // The chip's mark of a character serving in a fielded unit's crew.
  // Its words keep left in a box of their own, so that they stand in the
  // icon's corner and not past the chip.
  const NodeSpec crewMark =
      Switch("GroupSwitch", 2,
             {Folder(""), Folder("CrewMark", {BoxLabel("CrewSign", "C", 14, 31.0f, -6.0f)})});
  const std::vector<NodeSpec> mainRow = {
      RowButton("MainMPanel", 560.0f), Folder("MainMarker", {Rect("MainMarkerBar", 8)}),
      Text("MainText", 40.0f, 0.0f), Folder("MainArrow", {Rect("MainArrowBar", 12, 520.0f)})};
  const std::vector<NodeSpec> midRow = {RowButton("MidMPanel", 560.0f),
                                        Folder("MidMarker", {Rect("MidMarkerBar", 8)}),
                                        Text("MidText", 40.0f, 0.0f)};
  const std::vector<std::pair<std::string, std::vector<NodeSpec>>> layouts = {
      // Over a stage the map shows through (child 0); from the top menu a
      // full background (child 1).
      {"EditBGMBG", {Switch("Switch_bg", 2, {Folder("BgMap", {band}), Folder("BgScene", {full})})}},
      {"EditBGMMenu",
       {Loop("MainMenu", kEditBgmMenuRows, mainRow, 0.0f, 96.0f),
        Folder("MidMenu", {Loop("MidLoop", kEditBgmMenuRows, midRow, 0.0f, 96.0f)}, 640.0f, 0.0f),
        // Every music setting back to its default, after a question.
        Folder("InitFol", {RowButton("BtnInit", 320.0f), Message("InitText", 109429, 40.0f)}, 0.0f,
               400.0f),
        // Placed with the menu (see below): at the screen's bottom left,
        // apart from the rows.
        ReturnWithWord(40.0f - 240.0f, 1000.0f - 260.0f)}},
      // The battle music screen: the character list of 5 x 7 chips and,
      // for the character under the cursor, its six weapon slots.
      {"BattleChara",
       // The return button above the chips, the target's name above the
       // slot panel.
       {Folder("ReturnFol",
               {Button("return", 0), LabelOnButton("return_sign", "\u00AB", kButtonWidth)}, 0.0f,
               -80.0f),
        // A longer name slides inside its box.
        clipBase("TargetBase", 500, 1140.0f, 0.0f, kTargetStencil),
        clipped(ClippedText("TargetName", 500, 1140.0f, 0.0f), kTargetStencil),
        // The cursor character's picture, its cut-in with a shadow and its
        // series' logo, above the target's name.
        Folder("CharaPanel",
               {Picture("Image", 96.0f, 0.0f, 0.0f),
                Folder("CutIn",
                       {Picture("ImageCS_Shadow", 64.0f, 6.0f, 6.0f), Picture("ImageCS", 64.0f)},
                       140.0f, 32.0f),
                SmallLogo("ImageLogo", 240.0f, 72.0f)},
               1140.0f, -220.0f),
        // Each chip: the name or the sort key's value, and the level.
        // The chip list fades in and out as one.
        Folder("List_Base",
               {Loop("LoopY", 7,
                     {Loop("LoopX", 5,
                           {RowButton("NormalBtn", 210.0f),
                            Folder("Cursor", {Rect("ChipCursorBar", 8)}),
                            // The character's icon in its frame, marked when it
                            // serves in a fielded unit's crew.
                            Folder("DarkFol",
                                   {Tinted(Fill("ChipLFrame", 36, 36.0f, 10.0f, 2.0f), 0x8090A0u),
                                    Picture("ListLChip", 32.0f, 12.0f, 4.0f)}),
                            crewMark,
                            // The cursor chip's text in the marquee's nodes;
                            // each chip's texts are clipped by its own base
                            // (the screen gives each chip its reference).
                            Switch("SwitchName", 2,
                                   {Folder("ChipTextCursor",
                                           {clipBase("StencilBase_T", 100, 50.0f, 0.0f, 0),
                                            clipped(ClippedText("ChipName_T", 100, 50.0f), 0),
                                            clipped(ClippedText("ChipStatus_T", 100, 50.0f), 0)}),
                                    Folder("ChipTextRest",
                                           {clipBase("StencilBase_F", 100, 50.0f, 0.0f, 0),
                                            clipped(ClippedText("ChipName_F", 100, 50.0f), 0),
                                            clipped(ClippedText("ChipStatus_F", 100, 50.0f), 0)})}),
                            // The level's sign and figure keep left in boxes
                            // after the name's, inside the chip.
                            Folder("Lv", {BoxLabel("LvSign", "Lv", 24, 152.0f, 0.0f)}),
                            BoxText("ChipLV", 34, 176.0f)},
                           220.0f, 0.0f)},
                     0.0f, 48.0f)}),
        // What follows the pointer while a chip is dragged (nothing here),
        // faded with the list.
        Folder("DragItem"),
        // The bar left of the chips: the rectangle gives its place, the
        // external node draws it.
        Fill("_ScrollBar", 16, 336.0f, -40.0f, 0.0f),
        ExternalOf("ScrollBar", kScrollBarLayoutName, 0.0f, 0.0f),
        // Each slot row: its link control ahead of the row's own button,
        // and the play control over the row's end on the cursor row.
        Folder(
            "SlotPanel",
            {Loop("SlotLoop", 6,
                  {signButton("BtnMulti", "MultiSign", "+", -40.0f, 0.0f, 32.0f),
                   RowButton("BTNBGM", 500.0f), Folder("CursorArmed", {Rect("SlotCursorBar", 8)}),
                   // The slot's number, link and changed marks keep left in
                   // their boxes ahead of the track's name.
                   BoxText("ArmedName", 50, 20.0f),
                   Folder("MultiMark", {BoxLabel("LinkSign", "=", 20, 80.0f, 0.0f)}),
                   Folder("IconDefault", {BoxLabel("ChangedSign", "*", 20, 110.0f, 0.0f)}),
                   ClippedText("BGMName_F", 300, 140.0f),
                   Folder("Play", {signButton("BtnPlay", "PlaySign", ">", 460.0f, 0.0f, 32.0f)})},
                  0.0f, 48.0f)},
            1140.0f, 60.0f)}},
      // The list's sort header over the chips: the key in use (the box
      // switch shows whether a key is set), the sort button and the
      // name/value toggle with what the chips show now.
      {"sort_tab",
       {Folder("SortHead",
               // The key and the toggle's words keep left in boxes ahead
               // of the buttons and the mark.
               {Switch("Switch_box", 2), BoxText("Text_1", 230, 0.0f, 0.0f),
                signButton("BtnSort", "BtnSortSign", "Sort", 240.0f, 0.0f, 96.0f),
                signButton("BtnName", "BtnNameSign", "Show", 360.0f, 0.0f, 96.0f),
                Folder("Text_sort", {BoxLabel("TextSortSign", "Values", 110, 480.0f, 0.0f)}),
                Folder("Text_name", {BoxLabel("TextNameSign", "Names", 110, 480.0f, 0.0f)}),
                External("switch_mark", 600.0f, 0.0f)},
               400.0f, -80.0f)}},
      // The track pick list: the heading, four tabs, a grid of 3 x 4
      // tracks (tabs 0 to 2) or 13 album and track rows (tab 3), the
      // current assignment and the default, and the buttons.
      {"BGMSelection",
       // The heading keeps left in its box just right of the close button.
       {Switch("SWArmed", 2,
               {Folder("ArmedFol", {BoxText("ArmedName", 400, 140.0f, 0.0f)}),
                Folder("TitleFol", {BoxText("SubTitle", 400, 140.0f, 0.0f)})}),
        Button("X_button", 0), LabelOnButton("X_sign", "\u00D7", kButtonWidth),
        // The tab strip's plate and its full size (the screen narrows the
        // plate while an optional tab is hidden).
        Fill("TabBaseSize", 896, 48.0f, 0.0f, 60.0f), tabPlate,
        Folder(
            "FolTab",
            {Folder("TabMain", {Button("BtnMainPart"), Message("MainPartText", 109440)}),
             Folder("SPPart", {Button("BtnSPPart"), Message("SPPartText", 109441)}, 224.0f),
             // The optional tab stands at the strip's right end, so that
             // while it is hidden the strip moved right by one tab still
             // ends where its plate does.
             Folder("DLCPart", {Button("BtnDLCPart"), Message("DLCPartText", 109442)}, 672.0f),
             Folder("TabUser", {Button("BtnUserPart"), Message("UserPartText", 109443)}, 448.0f)},
            0.0f, 60.0f),
        // The tab steps at the strip's two ends (clear of the last tab when
        // the strip moves right).
        signButton("L1", "L1Sign", "L1", -64.0f, 60.0f, 48.0f),
        signButton("R1", "R1Sign", "R1", 1040.0f, 60.0f, 48.0f), Switch("SWList", 4),
        Switch("SWMstNo", 4),
        // The lists start under the tab strip; the cursor cell carries its
        // play mark and, on the chorus tab, the chorus mark over its end.
        Folder(
            "GridList",
            {Loop(
                "BGM_LoopY", 4,
                {Loop("BGM_LoopX", 3,
                      {Folder("FolMst",
                              {RowButton("BtnMst", 420.0f),
                               Folder("MstCursor", {Rect("MstCursorBar", 8)}),
                               // The cursor cell's name in the marquee's text;
                               // each cell's names are clipped by its mask
                               // (the screen gives each cell its reference).
                               clipBase("MstMask", 200, 20.0f, 0.0f, 0),
                               Switch("SWBGMName", 2,
                                      {Folder("MstNameCursor",
                                              {clipped(ClippedText("MstName_T", 200, 20.0f), 0)}),
                                       Folder("MstNameRest",
                                              {clipped(ClippedText("MstName_F", 200, 20.0f), 0)})}),
                               // The number label and the chorus mark keep
                               // left in their boxes inside the cell.
                               BoxText("MstNum", 100, 230.0f), SmallLogo("MstLogo", 270.0f, 30.0f),
                               Folder("SabiFlag", {BoxLabel("SabiMark", "*", 16, 416.0f, -12.0f)}),
                               Folder("FolMstPlay", {signButton("MstPlay", "MstPlaySign", ">",
                                                                340.0f, 0.0f, 32.0f),
                                                     signButton("BtnSabiFlag", "SabiFlagSign", "~",
                                                                380.0f, 0.0f, 32.0f)})})},
                      440.0f, 0.0f)},
                0.0f, 56.0f)},
            0.0f, 120.0f),
        // The bar beside the lists: the rectangle gives its place, the
        // external node draws it.
        Fill("_ScrollBar", 16, 520.0f, 1330.0f, 120.0f),
        ExternalOf("ScrollBar", kScrollBarLayoutName, 0.0f, 0.0f),
        Folder(
            "UserList",
            {Loop("UserLoop", 13,
                  {RowButton("BtnUser", 900.0f), Folder("UserCursor", {Rect("UserCursorBar", 8)}),
                   Switch("SWUserName", 2,
                          {Folder("UserNameCursor", {ClippedText("UserName_T", 820, 20.0f)}),
                           Folder("UserNameRest", {ClippedText("UserName_F", 820, 20.0f)})}),
                   // The cursor track's play mark over the row's end.
                   Folder("FolUserPlay",
                          {signButton("BtnPlay", "UserPlaySign", ">", 860.0f, 0.0f, 32.0f)})},
                  0.0f, 40.0f)},
            0.0f, 120.0f),
        Folder("FolSabi", {Button("BtnSabiPlay"), Message("SabiText", 109444)}, 0.0f, 600.0f),
        // The track's number label keeps left of its name's box.
        Folder(
            "Current",
            {Switch("SWSrcNo", 6), Message("SrcHead", 109445), BoxText("SrcNum", 110, 0.0f, 40.0f),
             clipBase("SrcNameBase", 600, 120.0f, 40.0f, kSourceStencil),
             clipped(ClippedText("SrcName", 600, 120.0f, 40.0f), kSourceStencil),
             SmallLogo("SrcLogo", 740.0f, 40.0f)},
            0.0f, 660.0f),
        Folder(
            "Default",
            {Switch("SWDefNo", 6), Message("DefHead", 109446), BoxText("DefNum", 110, 0.0f, 40.0f),
             clipBase("DefNameBase", 600, 120.0f, 40.0f, kDefaultStencil),
             clipped(ClippedText("DefName", 600, 120.0f, 40.0f), kDefaultStencil),
             SmallLogo("DefLogo", 740.0f, 40.0f)},
            0.0f, 740.0f),
        Folder("Buttons",
               {Folder("OkFol", {Button("BtnOK"), Message("OkText", 109447)}),
                Folder("DefFol", {Button("BtnDefault"), Message("DefText", 109448)}, 240.0f)},
               0.0f, 820.0f)}}};
  LayoutPackage package;
  for (const auto& [layout, nodes] : layouts) {
    // The pick list is taller than the menu: it starts higher, so that its
    // buttons stay above the information line (from y 1006).
    const float top = layout == "BGMSelection" ? 80.0f : 260.0f;
    const std::vector<NodeSpec> placed = {Folder("Menu", nodes, 240.0f, top)};
    package.Add(layout + ".lab",
                BuildTreeLayout(layout == "EditBGMBG" ? nodes : placed).SerializeAsString());
  }
  {
    // The music of fixed places: up to nine rows of a place and its
    // track over a plate sized to them, the play and mark controls of
    // the cursor row, the reset button under the rows (above the
    // information line) and the scroll bar beside them: the rectangle
    // gives its place, the external node draws it.
    // It opens with animation 1 and closes with it played back.
    AnimationScope scope(2, kSampleDuration);
    NodeSpec rowButton = RowButton("BtnBGM", 940.0f);
    rowButton.x = 60.0f;
    const std::vector<NodeSpec> spots = {
        Tinted(Sprite("Base", 0.0f, 0.0f), 0x101828u),
        Text("Title", 0.0f, -60.0f),
        signButton("X_button", "X_sign", "\u00D7", 1100.0f, -60.0f, 40.0f),
        Folder(
            "Rows",
            {Loop(
                "Loop", 9,
                // The mark control leads the row, outside the row's
                // own button (which the play button lies over).
                {Folder("MultiCtrl", {signButton("BtnMulti", "MultiSign", "+", 0.0f, 0.0f, 32.0f)}),
                 // The marks keep left in their boxes: the link mark
                 // between its control and the name, the changed mark
                 // ahead of the play control.
                 Folder("MultiMark", {BoxLabel("SpotLinkSign", "=", 20, 38.0f, 0.0f)}),
                 Folder("Cursor", {Rect("SpotCursorBar", 8, 60.0f)}), rowButton,
                 Switch("SWSpot", 2,
                        {Folder("", {ClippedText("SpotName_T", 340, 80.0f)}),
                         Folder("", {ClippedText("SpotName_F", 340, 80.0f)})}),
                 Switch("SWBGMName", 2,
                        {Folder("", {ClippedText("BGMName_T", 420, 470.0f)}),
                         Folder("", {ClippedText("BGMName_F", 420, 470.0f)})}),
                 Folder("IconDefault", {BoxLabel("SpotChangedSign", "*", 20, 900.0f, 0.0f)}),
                 Folder("FolPlay", {signButton("BtnPlay", "PlaySign", ">", 940.0f, 0.0f, 40.0f)})},
                0.0f, 76.0f)},
            0.0f, 34.0f),
        Folder("ResetFol", {RowButton("BtnReset", 240.0f), Message("ResetText", 109448)}, 0.0f,
               730.0f),
        Fill("_ScrollBar", 16, 684.0f, 1040.0f, 34.0f),
        ExternalOf("ScrollBar", kScrollBarLayoutName, 0.0f, 0.0f)};
    package.Add("SpotBGM.lab",
                BuildTreeLayout({Folder("Menu", spots, 240.0f, 200.0f)}).SerializeAsString());
  }
  {
    // The own music browser: the albums, the chosen album's tracks and
    // the chosen track's volume gauge, each pane with its buttons.
    // Animations 1 to 3 open the three panes.
    AnimationScope scope(4, kSampleDuration);
    const std::vector<NodeSpec> albumRow = {RowButton("AlbumButton", 440.0f),
                                            ClippedText("AlbumTitle", 400, 20.0f)};
    const std::vector<NodeSpec> trackRow = {RowButton("BgmButton", 560.0f),
                                            Folder("IsSelectedBgm", {Rect("BgmCursorBar", 8)}),
                                            ClippedText("BgmTitle", 520, 20.0f)};
    const std::vector<NodeSpec> settings = {
        ExternalOf("cursor_anime", "cursor_anime", -40.0f, 0.0f),
        Folder("AlbumPane",
               {Loop("AlbumLoop", 14, albumRow, 0.0f, 48.0f),
                ExternalOf("scrollBar", kScrollBarLayoutName, 460.0f, 0.0f),
                signButton("OKButton", "AlbumOkSign", "OK", 0.0f, 700.0f, 120.0f),
                signButton("AlbumCloseButton", "AlbumCloseSign", "\u00D7", 400.0f, -48.0f, 40.0f)}),
        Folder("TrackPane",
               {ClippedText("SelectedAlbumTitle", 560, 0.0f, -48.0f),
                Switch("IsExistBgm", 2,
                       {Folder("", {Loop("BgmLoop", 14, trackRow, 0.0f, 48.0f)}),
                        Folder("", {Label("NoTracks", "No tracks", 20.0f, 0.0f)})}),
                ExternalOf("msRightScrollBar", "msRightScrollBar", 580.0f, 0.0f),
                signButton("PlayBgmButton", "PlaySign", "Play", 0.0f, 700.0f, 120.0f),
                signButton("BgmOKButton", "TrackOkSign", "OK", 160.0f, 700.0f, 120.0f),
                signButton("BgmCloseButton", "TrackCloseSign", "\u00D7", 520.0f, -48.0f, 40.0f)},
               520.0f, 0.0f),
        Folder(
            "VolumePane",
            {ClippedText("SelectedBgmTitle", 480, 0.0f, -48.0f),
             signButton("MinusButton", "MinusSign", "-", 0.0f, 0.0f, 32.0f),
             ExternalOf("Volume", "Volume", 40.0f, 0.0f),
             signButton("PlusButton", "PlusSign", "+", 400.0f, 0.0f, 32.0f),
             signButton("VolumeOKButton", "VolumeOkSign", "OK", 0.0f, 80.0f, 120.0f),
             signButton("VolumeCloseButton", "VolumeCloseSign", "\u00D7", 440.0f, -48.0f, 40.0f)},
            1160.0f, 0.0f)};
    package.Add("EditBGMSettings.lab",
                BuildTreeLayout({Folder("Menu", settings, 120.0f, 200.0f)}).SerializeAsString());
  }
  return package.Finish();
}

bool WriteSampleData(const std::string& outputFolder) {
  const std::filesystem::path root(outputFolder);
  if (!WriteFile(root / kSamplePackagePath, BuildSamplePackage()) ||
      !WriteFile(root / kEmbedPackagePath, BuildEmbedPackage()) ||
      !WriteFile(root / kCommonPackagePath, BuildCommonPackage()) ||
      !WriteFile(root / kStudioLogoPackagePath, BuildStudioLogoPackage()) ||
      !WriteFile(root / kAutosaveGuidePackagePath, BuildAutosaveGuidePackage()) ||
      !WriteFile(root / kTitleScreenPackagePath, BuildTitleScreenPackage()) ||
      !WriteFile(root / kTutorialDialogPackagePath, BuildTutorialDialogPackage()) ||
      !WriteFile(root / kTutorialListPackagePath, BuildTutorialListPackage()) ||
      !WriteFile(root / kWarRecordPackagePath, BuildWarRecordPackage()) ||
      !WriteFile(root / kSaveLoadMenuPackagePath, BuildSaveLoadMenuPackage()) ||
      !WriteFile(root / kSaveLoadListPackagePath, BuildSaveLoadListPackage()) ||
      !WriteFile(root / kSaveLoadDialogPackagePath, BuildSaveLoadDialogPackage()) ||
      !WriteFile(root / kTopMenuPackagePath, BuildTopMenuPackage()) ||
      !WriteFile(root / kBriefingTopPackagePath, BuildBriefingTopPackage()) ||
      !WriteFile(root / kProductPackagePath, BuildProductPackage()) ||
      !WriteFile(root / kTrainCharaPackagePath, BuildTrainCharaPackage()) ||
      !WriteFile(root / kBriefingRoomPackagePath, BuildBriefingRoomPackage()) ||
      !WriteFile(root / kGetInfoPackagePath, BuildGetInformationPackage()) ||
      !WriteFile(root / kMapLayoutPackagePath, BuildMapLayoutPackage()) ||
      !WriteFile(root / kStageCommentPackagePath, BuildStageCommentPackage()) ||
      !WriteFile(root / kSkipDialogPackagePath, BuildSkipDialogPackage()) ||
      !WriteFile(root / kTelopWindowPackagePath, BuildTelopWindowPackage()) ||
      !WriteFile(root / kPlayerSallyPackagePath, BuildPlayerSallyPackage()) ||
      !WriteFile(root / LayoutAnime::kExternalPackageFolder /
                     (std::string(kTitleCursorLayoutName) + kPackageExtension),
                 BuildTitleCursorPackage())) {
    return false;
  }
  // The options menu's three packages.
  for (const auto& [name, package] :
       {std::pair{kConfigLayoutName, BuildConfigPackage()},
        std::pair{kConfigSliderLayoutName, BuildConfigSliderPackage()},
        std::pair{kConfigKeyboardLayoutName, BuildConfigKeyboardPackage()}}) {
    const std::string file = std::string(kConfigPackageFolder) + name + kPackageExtension;
    if (!WriteFile(root / file, package)) return false;
  }
  for (const char* file : LayoutAnime::kExternalLayoutFiles) {
    const std::string name(file);
    const std::string stem = name.substr(0, name.rfind('.'));
    std::string package;
    if (stem == kAutoSaveIconLayoutName) {
      package = BuildAutoSaveIconPackage();
    } else if (stem == kScrollBarLayoutName) {
      package = BuildScrollBarPackage();
    } else if (stem == kSimpleStatusLayoutName) {
      package = BuildSimpleStatusPackage();
    } else {
      package = BuildExternalPackage(stem);
    }
    if (!WriteFile(root / LayoutAnime::kExternalPackageFolder / name, package)) return false;
  }
  if (!WriteFile(root / kBattleUiPackagePath, BuildBattleUiPackage()) ||
      !WriteFile(root / LayoutAnime::kExternalPackageFolder /
                     (std::string(kBattleHpBarLayoutName) + kPackageExtension),
                 BuildBattleHpBarPackage()) ||
      !WriteFile(root / LayoutAnime::kExternalPackageFolder /
                     (std::string(kBattleDamageDigitLayoutName) + kPackageExtension),
                 BuildBattleDamageDigitPackage()))
    return false;
  for (const char* side : {"1P", "2P"}) {
    if (!WriteFile(root / LayoutAnime::kExternalPackageFolder /
                       (std::string(side) + "_sub" + kPackageExtension),
                   BuildBattleSubPanelPackage(side)))
      return false;
  }
  if (!WriteCreditData(outputFolder)) return false;
  if (!WriteGalleryData(outputFolder)) return false;
  if (!WriteFile(root / kEditBgmPackagePath, BuildEditBgmPackage())) return false;
  if (!WriteGroupDispatchSaveData(outputFolder) || !WriteGroupDispatchSceneData(outputFolder))
    return false;
  if (!WriteFile(root / kGroupDispatchFeedbackPackagePath, BuildGroupDispatchFeedbackPackage()) ||
      !WriteFile(root / kGroupDispatchGroupDisplayerPackagePath,
                 BuildGroupDispatchGroupDisplayerPackage()) ||
      !WriteFile(root / kGroupDispatchStatePackagePath, BuildGroupDispatchStatePackage()) ||
      !WriteFile(root / LayoutAnime::kExternalPackageFolder /
                     (std::string(kReturnedGroupsNumberLayoutName) + kPackageExtension),
                 BuildReturnedGroupsNumberPackage()) ||
      !WriteFile(root / LayoutAnime::kExternalPackageFolder /
                     (std::string(kTroopsRowLayoutName) + kPackageExtension),
                 BuildTroopsRowPackage()))
    return false;
  if (!WriteFile(std::filesystem::path(outputFolder) / kProfileMoviePackagePath,
                 BuildProfileMoviePackage()))
    return false;
  return WriteConsentData(outputFolder);
}

}  // namespace LayoutSample
