#pragma once
// The layout file schema's message and enum types (LayoutData.proto),
// declared for headers that only name them. The generated header with the
// protobuf runtime it pulls in is some 35,000 lines: a source that reads or
// writes a message's fields, or names an enum value, includes
// "layoutprotobuff/LayoutData.pb.h" itself.
//
// A header that names a further schema type declares it here.

namespace google::protobuf {
class MessageLite;
}  // namespace google::protobuf

namespace LayoutAnimakerPb {

enum BlendMode : int;
enum ItemType : int;
enum TextFit : int;

class LayoutManager;

// Items and their kind messages.
class BaseItem;
class ButtonBaseItem;
class ButtonItem;
class ButtonStateItem;
class ControllerItem;
class DirectoryItem;
class EffectTextItem;
class ExternalItem;
class FileItem;
class FillRectItem;
class FolderItem;
class HMiddleExtendItem;
class LanguageItem;
class LineItem;
class LoopItem;
class MiddleExtendItem;
class NumberItem;
class OptionalSplitItem;
class PolygonItem;
class PrimitiveItem;
class RootItem;
class ScriptStringItem;
class SpriteItem;
class SsaItem;
class SwitchItem;
class TextItem;
class TextureHolderItem;
class ToggleButtonItem;
class VMiddleExtendItem;

// Per-animation parameters.
class BaseParameter;
class ButtonParameter;
class ColorParam;
class EffectTextParameter;
class LoopParameter;
class NumberParameter;
class PolygonParameter;
class SpriteParameter;
class SubTextureParameter;
class SwitchParameter;
class TextParameter;
class VertexColorParam;

// Key-framed values.
class PbColor4F;
class PbMatrix4x4;
class PbParameterVec2F;
class PbParameterVec3F;
class PbTimelineParamBool;
class PbTimelineParamColor3F;
class PbTimelineParamFloat;
class PbTimelineParamInt;
class PbTimelineParamSizeF;
class PbTimelineParamVec2F;
class PbVec4F;

}  // namespace LayoutAnimakerPb
