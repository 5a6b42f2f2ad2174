// The post-effect and anti-aliasing families on the real device: every
// variant compiles, the shader set holds them with their lookup textures,
// and each pass does its job on a small image drawn through a frame buffer
// and read back.

#include "engine/shaders/postshaders.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/glframebuffer.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "engine/scenegraph/geometry.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/shaders/builtinshaders.h"
#include "engine/shaders/heathazenoise.h"
#include "engine/shaders/smaatables.h"
#include "engine/shaders/testsupport/quaddraw.h"
#include "engine/shaders/uniformsetters.h"

namespace dav {
namespace {

using Rgba = std::array<float, 4>;
using Slot = BuiltinShaderSlot;

constexpr float kTolerance = 3.0f / 255.0f;

// --- Families ----------------------------------------------------------------

struct FamilyCase {
  const char* name;
  uint32_t vertexCount;
  uint32_t fragmentCount;
  Slot slot;
  std::function<std::unique_ptr<BuiltinShader>()> make;
};

template <typename T>
std::function<std::unique_ptr<BuiltinShader>()> Make() {
  return [] { return std::make_unique<T>(); };
}

const std::vector<FamilyCase>& Families() {
  static const std::vector<FamilyCase> families = {
      {"DownSampling2xShader", 1, 1, Slot::kDownSampling2x, Make<DownSampling2xShader>()},
      {"GaussianBlurShader", 1, 1, Slot::kGaussianBlur, Make<GaussianBlurShader>()},
      {"GaussianBlurFilterShader", 1, 4, Slot::kGaussianBlurFilter,
       Make<GaussianBlurFilterShader>()},
      {"HighBrightnessFilterShader", 1, 1, Slot::kHighBrightnessFilter,
       Make<HighBrightnessFilterShader>()},
      {"ConcentratedBlurShader", 1, 2, Slot::kConcentratedBlur, Make<ConcentratedBlurShader>()},
      {"HeatHazeShader", 1, 1, Slot::kHeatHaze, Make<HeatHazeShader>()},
      {"VignettingShader", 1, 6, Slot::kVignetting, Make<VignettingShader>()},
      {"WindBlur1Shader", 1, 1, Slot::kWindBlur1, Make<WindBlur1Shader>()},
      {"WindBlur2Shader", 1, 1, Slot::kWindBlur2, Make<WindBlur2Shader>()},
      {"TextureBlendShader", 1, 1, Slot::kTextureBlend, Make<TextureBlendShader>()},
      {"CopyAlphaToRgbShader", 1, 1, Slot::kCopyAlphaToRgb, Make<CopyAlphaToRgbShader>()},
      {"FattenShader", 1, 1, Slot::kFatten, Make<FattenShader>()},
      {"OverglowFilterShader", 1, 1, Slot::kOverglowFilter, Make<OverglowFilterShader>()},
      {"FxaaShader", 1, 2, Slot::kFxaa, Make<FxaaShader>()},
      {"SmaaShader", 3, 3, Slot::kSmaa, Make<SmaaShader>()},
  };
  return families;
}

// --- Images ------------------------------------------------------------------

// Pixels row by row; row 0 is texture row 0 (texture coordinate v = 0).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;

  Image() = default;
  Image(int w, int h, const Rgba& fill = {0, 0, 0, 0})
      : width(w), height(h), pixels(size_t(w) * h, fill) {}
  Rgba& at(int x, int y) { return pixels[size_t(y) * width + x]; }
  const Rgba& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

Rgba Grey(float v) { return {v, v, v, 1.0f}; }

std::string Describe(const Rgba& c) {
  char text[96];
  std::snprintf(text, sizeof(text), "(%.3f, %.3f, %.3f, %.3f)", c[0], c[1], c[2], c[3]);
  return text;
}

void ExpectColor(const Rgba& actual, const Rgba& expected, const std::string& what,
                 float tolerance = kTolerance) {
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(actual[c], expected[c], tolerance) << what << " channel "
                                                   << "rgba"[c] << ": actual " << Describe(actual);
  }
}

// What varies per vertex of the full-screen quad.
struct QuadInputs {
  Rgba color{1, 1, 1, 1};
  Rgba blurWeight{0, 0, 0, 0};
  // Offsets added to the quad's coordinate for aTexCoord0 to aTexCoord6.
  std::array<std::array<float, 2>, 7> taps{};
  float threshold = 0.0f;  // aThreshold.x (shares location 9 with aTexCoord1)
};

struct Vertex {
  float position[3];
  float blurWeight[4];
  float color[4];
  float taps[7][2];
};

// The SMAA passes read the image size from uSMAARTMetrics, which the
// engine feeds with the screen size; here it is the test image's size.
math::Size2 g_smaaSize;
void SetTestSmaaMetrics(CgParameter& p, const RenderObject&) {
  p.SetFloat4(1.0f / g_smaaSize.width, 1.0f / g_smaaSize.height, g_smaaSize.width,
              g_smaaSize.height);
}

class PostShaderTest : public testing::GlRendererTest {
 protected:
  struct Output {
    Image color;         // target 0
    Image mask;          // target 1
    TexturePtr texture;  // target 0's texture, for the next pass
  };

  void SetUp() override {
    GlRendererTest::SetUp();
    InstallUniformSetters();
    auto table = GetUniformSetterTable();
    setters_.assign(table.begin(), table.end());
    for (UniformSetterEntry& e : setters_) {
      if (std::strcmp(e.name, "uSMAARTMetrics") == 0) e.setter = SetTestSmaaMetrics;
    }
    SetUniformSetterTable(setters_.data(), setters_.size());
    object_ = NewObject();
  }
  void TearDown() override {
    renderer_->SetRenderTarget(nullptr, 0);
    object_.reset();
    textures_.clear();
    geometry_.reset();
    targets_.clear();
    SetUniformSetterTable(nullptr, 0);
    SetMaterialSamplerSource(nullptr);
    GlRendererTest::TearDown();
  }

  static std::unique_ptr<RenderObject> NewObject() {
    auto object = std::make_unique<RenderObject>();
    object->material.ambient = {1.0f, 1.0f, 1.0f};
    object->material.alpha = 1.0f;
    return object;
  }

  Texture* Upload(const Image& image) {
    std::vector<uint8_t> bytes;
    for (const Rgba& p : image.pixels) {
      for (float v : p) bytes.push_back(static_cast<uint8_t>(std::lround(v * 255.0f)));
    }
    textures_.push_back(std::make_unique<Texture>(
        renderer_->CreateTexture(kPixelFormatRgba8888, image.width, image.height, bytes.data(),
                                 static_cast<uint32_t>(bytes.size()), 0, 0)));
    return textures_.back().get();
  }

  // Binds a texture to the object's material; filter 0 nearest, 1 linear;
  // wrap 2 clamp to edge, 0 repeat.
  void Bind(Texture* texture, uint8_t usage, uint8_t filter = 0, uint8_t wrap = 2) {
    TextureSampler s;
    s.texture = texture;
    s.usage = usage;
    s.minFilter = s.magFilter = filter;
    s.wrapS = s.wrapT = s.wrapR = wrap;
    object_->material.samplers.push_back(s);
  }
  Texture* Bind(const Image& image, uint8_t usage, uint8_t filter = 0, uint8_t wrap = 2) {
    Texture* texture = Upload(image);
    Bind(texture, usage, filter, wrap);
    return texture;
  }

  // Draws the full-screen quad with the program into a new width x height
  // frame buffer of two targets cleared to 0. `flips`: the family puts
  // the position through ViewportTransform, which turns images drawn into
  // frame buffers upside down; the read-back is turned back so that row y
  // of the output lines up with row y of the input.
  Output Draw(Shader* shader, int width, int height, bool flips, const QuadInputs& in = {}) {
    Output out;
    EXPECT_NE(shader, nullptr);
    if (!shader) return out;
    EXPECT_FALSE(shader->Get()->IsBroken());
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    Vertex vertices[6];
    for (int i = 0; i < 6; ++i) {
      Vertex& v = vertices[i];
      std::memset(&v, 0, sizeof(v));
      v.position[0] = corners[i][0];
      v.position[1] = corners[i][1];
      std::memcpy(v.blurWeight, in.blurWeight.data(), sizeof(v.blurWeight));
      std::memcpy(v.color, in.color.data(), sizeof(v.color));
      for (int k = 0; k < 7; ++k) {
        v.taps[k][0] = (corners[i][0] + 1.0f) / 2.0f + in.taps[k][0];
        v.taps[k][1] = (corners[i][1] + 1.0f) / 2.0f + in.taps[k][1];
      }
      if (in.threshold != 0.0f) {
        v.taps[1][0] = in.threshold;
        v.taps[1][1] = 0.0f;
      }
    }
    VertexLayout layout;
    layout.AddAttribute(3, kVertexElementFloat, 0);
    layout.AddAttribute(4, kVertexElementFloat, 1);
    layout.AddAttribute(4, kVertexElementFloat, 3);
    for (uint8_t k = 0; k < 7; ++k) layout.AddAttribute(2, kVertexElementFloat, 8 + k);
    EXPECT_EQ(layout.stride, sizeof(Vertex));
    geometry_ = std::make_unique<Geometry>();
    geometry_->Build(kPrimitiveTriangles, layout, vertices, 6, nullptr, 0, 0, renderer_);

    FrameBufferDescription description;
    description.width = static_cast<float>(width);
    description.height = static_cast<float>(height);
    description.colorCount = 2;
    description.colorFormat = kPixelFormatRgba8888;
    targets_.push_back(renderer_->CreateFrameBuffer(description));
    testing::ClearAndDrawQuad(renderer_, &targets_.back(), static_cast<float>(width),
                              static_cast<float>(height), *geometry_, shader->Get(), object_.get());
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));

    for (int target = 0; target < 2; ++target) {
      gl::ReadBuffer(GL_COLOR_ATTACHMENT0 + target);
      Image image(width, height);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const auto p = testing::ReadPixel(x, flips ? height - 1 - y : y);
          image.at(x, y) = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
        }
      }
      (target == 0 ? out.color : out.mask) = image;
    }
    out.texture = targets_.back()->GetColorTexture(0);
    renderer_->SetRenderTarget(nullptr, 0);
    return out;
  }

  void ResetObject() { object_ = NewObject(); }

  std::vector<UniformSetterEntry> setters_;
  std::unique_ptr<RenderObject> object_;
  std::vector<std::unique_ptr<Texture>> textures_;
  std::unique_ptr<Geometry> geometry_;
  std::vector<FrameBufferHolder> targets_;
};

// --- Families, slots and lookup textures --------------------------------------

// Every vertex and fragment variant of every family compiles and links
// with every variant of the other stage it is paired with.
TEST_F(PostShaderTest, FamiliesHaveTheirNamesAndCountsAndEveryVariantLinks) {
  for (const FamilyCase& c : Families()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<BuiltinShader> family = c.make();
    EXPECT_STREQ(family->GetName(), c.name);
    EXPECT_EQ(family->GetVertexCount(), c.vertexCount);
    EXPECT_EQ(family->GetFragmentCount(), c.fragmentCount);
    const BuiltinShaderInfo& info = GetBuiltinShaderInfo(c.slot);
    EXPECT_STREQ(info.name, c.name);
    EXPECT_EQ(info.vertexCount, c.vertexCount);
    EXPECT_EQ(info.fragmentCount, c.fragmentCount);
    EXPECT_EQ(family->GetFragmentProgram(0), nullptr);  // nothing before the first request
    for (uint32_t v = 0; v < c.vertexCount; ++v) {
      for (uint32_t f = 0; f < c.fragmentCount; ++f) {
        Shader* shader = family->GetShader(v, f);
        ASSERT_NE(shader, nullptr);
        ASSERT_FALSE(shader->Get()->IsBroken()) << "vertex " << v << " fragment " << f << "\n"
                                                << family->GetVertexSource(v) << "\n"
                                                << family->GetFragmentSource(f);
      }
    }
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(PostShaderTest, FactoriesFillTheSlotsAndTheFamiliesOwnTheirLookupTextures) {
  InstallBuiltinShaderFactories();
  CreateBuiltinShaders();
  for (const FamilyCase& c : Families()) {
    auto* family = dynamic_cast<BuiltinShader*>(GetBuiltinShader(c.slot));
    ASSERT_NE(family, nullptr) << c.name;
    EXPECT_STREQ(family->GetName(), c.name);
  }

  // The noise image decoded through the DDS decoder: BC1 with 9 levels.
  Texture* noise = GetHeatHazeNoiseTexture();
  ASSERT_NE(noise, nullptr);
  ASSERT_NE(noise->Get(), nullptr);
  EXPECT_EQ(noise->Get()->GetFormat(), static_cast<uint32_t>(kPixelFormatBc1));
  EXPECT_EQ(noise->Get()->GetWidth(), 256);
  EXPECT_EQ(noise->Get()->GetHeight(), 256);
  EXPECT_EQ(noise->Get()->GetMaxLevel(), 8u);
  EXPECT_EQ(std::memcmp(noise->Get()->GetPixels(), GetHeatHazeNoiseImage().data() + 128, 8 * 64),
            0);

  // The SMAA tables as textures, with their contents as generated.
  ShaderFamily* smaa = GetSmaaShader();
  ASSERT_NE(smaa, nullptr);
  struct TextureCase {
    uint32_t index;
    uint32_t format;
    int width, height;
    const std::vector<uint8_t>* data;
  };
  const TextureCase textures[] = {
      {SmaaShader::kAreaTexture, kPixelFormatLuminanceAlpha88, 160, 560, &GetSmaaAreaTable()},
      {SmaaShader::kSearchTexture, kPixelFormatLuminance8, 64, 16, &GetSmaaSearchTable()},
  };
  for (const TextureCase& t : textures) {
    Texture* texture = smaa->GetTexture(t.index);
    ASSERT_NE(texture, nullptr);
    DeviceTexture* device = texture->Get();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetFormat(), t.format);
    EXPECT_EQ(device->GetWidth(), t.width);
    EXPECT_EQ(device->GetHeight(), t.height);
    EXPECT_EQ(device->GetMaxLevel(), 0u);
    EXPECT_EQ(device->GetLayout(), 2u);
    EXPECT_EQ(std::memcmp(device->GetPixels(), t.data->data(), t.data->size()), 0);
  }
  EXPECT_EQ(smaa->GetTexture(2), nullptr);

  // The pickers hand out the families' own programs.
  Shader* smaaWeights = GetSmaaShaderProgram(1);
  EXPECT_EQ(smaaWeights, dynamic_cast<BuiltinShader*>(smaa)->FindShader(1, 1));
  Shader* vignetting = GetVignettingShaderProgram(3);
  EXPECT_EQ(vignetting,
            dynamic_cast<BuiltinShader*>(GetBuiltinShader(Slot::kVignetting))->FindShader(0, 3));
  EXPECT_NE(GetFxaaShaderProgram(), nullptr);

  DeleteBuiltinShaders();
  for (uint32_t i = 0; i < kBuiltinShaderCount; ++i) {
    SetShaderFamilyFactory(static_cast<Slot>(i), nullptr);
  }
}

// Without a render device the lookup textures stay empty handles.
TEST(PostShaderNoDeviceTest, LookupTexturesStayEmptyWithoutADevice) {
  ASSERT_EQ(Renderer::GetInstance(), nullptr);
  HeatHazeShader heatHaze;
  ASSERT_NE(heatHaze.GetTexture(0), nullptr);
  EXPECT_EQ(heatHaze.GetTexture(0)->Get(), nullptr);
  EXPECT_EQ(heatHaze.GetTexture(1), nullptr);
  SmaaShader smaa;
  EXPECT_EQ(smaa.GetAreaTexture()->Get(), nullptr);
  EXPECT_EQ(smaa.GetSearchTexture()->Get(), nullptr);
}

// --- Blurs and filters ---------------------------------------------------------

TEST_F(PostShaderTest, DownSamplingAveragesEachTwoByTwoBlock) {
  // Each block has two different columns; every block its own pair.
  Image source(8, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const float base = 0.1f * (x / 2) + 0.4f * (y / 2) / 3.0f;
      source.at(x, y) = {base, x % 2 ? 0.8f : 0.2f, 0.5f, 1.0f};
    }
  }
  Bind(source, kTextureUsageDiffuse, 1);
  DownSampling2xShader family;
  const Output out = Draw(family.GetShader(0, 0), 4, 4, true);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      Rgba expected{};
      for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
          for (int c = 0; c < 4; ++c) expected[c] += source.at(2 * x + i, 2 * y + j)[c] / 4.0f;
        }
      }
      ExpectColor(out.color.at(x, y), expected,
                  "block " + std::to_string(x) + "," + std::to_string(y));
    }
  }
  ExpectColor(out.mask.at(1, 1), {0, 0, 0, 0}, "overglow target");
}

TEST_F(PostShaderTest, GaussianBlurSpreadsADotSymmetrically) {
  Image source(9, 9, {0, 0, 0, 0});
  source.at(4, 4) = {1, 1, 1, 1};
  Bind(source, kTextureUsageDiffuse, 0);
  QuadInputs in;
  // Horizontal taps at 0, -1, +1, -2, +2, -3, +3 texels.
  const float dx = 1.0f / 9.0f;
  const float offsets[7] = {0, -1, 1, -2, 2, -3, 3};
  for (int k = 0; k < 7; ++k) in.taps[k] = {offsets[k] * dx, 0.0f};
  in.blurWeight = {0.4f, 0.2f, 0.08f, 0.02f};
  GaussianBlurShader family;
  const Output out = Draw(family.GetShader(0, 0), 9, 9, true, in);
  const float row[9] = {0.0f, 0.02f, 0.08f, 0.2f, 0.4f, 0.2f, 0.08f, 0.02f, 0.0f};
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      const float v = y == 4 ? row[x] : 0.0f;
      ExpectColor(out.color.at(x, y), {v, v, v, v}, std::to_string(x) + "," + std::to_string(y));
    }
  }
}

TEST_F(PostShaderTest, GaussianBlurFilterShapes) {
  const Rgba sharp{0.9f, 0.1f, 0.1f, 1.0f};
  const Rgba blurred{0.1f, 0.1f, 0.9f, 1.0f};
  struct Case {
    const char* name;
    GaussianBlurFilterShader::Shape shape;
    Rgba centre;  // pixel (4, 4), by the point
    Rgba corner;  // pixel (0, 7), far from the point and the line
    Rgba onLine;  // pixel (0, 0), on the line y = x, outside the circle
  };
  const Case cases[] = {
      {"everywhere", GaussianBlurFilterShader::kBlurEverywhere, blurred, blurred, blurred},
      {"inside the circle", GaussianBlurFilterShader::kBlurInsideCircle, blurred, sharp, sharp},
      {"outside the circle", GaussianBlurFilterShader::kBlurOutsideCircle, sharp, blurred, blurred},
      {"away from the line", GaussianBlurFilterShader::kBlurAwayFromLine, sharp, blurred, sharp},
  };
  GaussianBlurFilterShader family;
  for (const Case& c : cases) {
    ResetObject();
    Bind(Image(8, 8, blurred), kTextureUsageDiffuse);
    Bind(Image(8, 8, sharp), kTextureUsageTransparent);
    object_->material.uvOffset = {0.5f, 0.5f};        // point
    object_->material.ambient = {0.25f, 0.0f, 1.0f};  // radius, smoothness 0, slope 1
    const Output out =
        Draw(family.GetShader(0, GaussianBlurFilterShader::GetFragmentIndex(c.shape)), 8, 8, true);
    ExpectColor(out.color.at(4, 4), c.centre, std::string(c.name) + ": centre");
    ExpectColor(out.color.at(0, 7), c.corner, std::string(c.name) + ": corner");
    ExpectColor(out.color.at(0, 0), c.onLine, std::string(c.name) + ": on the line");
  }
  // A soft border: the pixel centre (0.5625, 0.5) lies 0.0625 from the
  // point; with radius 0.0625 and smoothness 0.05 it is halfway.
  ResetObject();
  Bind(Image(8, 8, blurred), kTextureUsageDiffuse);
  Bind(Image(8, 8, sharp), kTextureUsageTransparent);
  object_->material.uvOffset = {0.5f, 0.5625f};
  object_->material.ambient = {0.0625f, 0.05f, 0.0f};
  const Output soft = Draw(family.GetShader(0, 2), 8, 8, true);
  ExpectColor(soft.color.at(4, 4), {0.5f, 0.1f, 0.5f, 1.0f}, "halfway through the border");
}

TEST_F(PostShaderTest, HighBrightnessFilterKeepsOnlyBrightPixels) {
  Image source(4, 1);
  source.at(0, 0) = {0.9f, 0.9f, 0.9f, 1.0f};  // luma 0.9
  source.at(1, 0) = {0.2f, 0.2f, 0.2f, 1.0f};  // 0.2
  source.at(2, 0) = {0.0f, 1.0f, 0.0f, 1.0f};  // 0.587: green weighs most
  source.at(3, 0) = {0.0f, 0.0f, 1.0f, 1.0f};  // 0.114: blue weighs least
  Bind(source, kTextureUsageDiffuse);
  QuadInputs in;
  in.threshold = 0.5f;
  HighBrightnessFilterShader family;
  const Output out = Draw(family.GetShader(0, 0), 4, 1, true, in);
  ExpectColor(out.color.at(0, 0), source.at(0, 0), "bright grey");
  ExpectColor(out.color.at(1, 0), {0, 0, 0, 0}, "dark grey");
  ExpectColor(out.color.at(2, 0), source.at(2, 0), "green");
  ExpectColor(out.color.at(3, 0), {0, 0, 0, 0}, "blue");
}

TEST_F(PostShaderTest, ConcentratedBlurTowardsThePointAndWithinTheSector) {
  // Black and white columns: a blur along a row mixes them, one along a
  // column does not.
  Image source(16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) source.at(x, y) = Grey(x % 2 ? 1.0f : 0.0f);
  }
  ConcentratedBlurShader family;
  struct Result {
    Rgba right, left, above, atPoint;
  };
  auto run = [&](bool sector) {
    ResetObject();
    Bind(source, kTextureUsageDiffuse, 0);
    object_->material.uvOffset = {0.5f, 0.5f};  // the point, between pixels 7 and 8
    object_->material.uvScale = {1.0f, 1.0f};
    object_->material.ambient = {4.0f, 4.0f, 0.0f};  // strength
    // A 90 degree sector around the direction from the point to the
    // right-hand pixels.
    object_->material.diffuse = {45.0f, 90.0f, 0.0f};
    const Output out =
        Draw(family.GetShader(0, ConcentratedBlurShader::GetFragmentIndex(sector)), 16, 16, true);
    return Result{out.color.at(12, 7), out.color.at(3, 7), out.color.at(3, 3), out.color.at(7, 7)};
  };
  const Result all = run(false);
  // Off to the side the taps land on both column colours.
  EXPECT_GT(all.right[0], 0.1f);
  EXPECT_LT(all.right[0], 0.9f);
  EXPECT_GT(all.left[0], 0.1f);
  EXPECT_LT(all.left[0], 0.9f);
  EXPECT_NEAR(all.right[3], 1.0f, kTolerance);  // alpha of the centre texel
  const Result sector = run(true);
  ExpectColor(sector.right, all.right, "inside the sector: blurred as without it");
  ExpectColor(sector.left, source.at(3, 7), "outside the sector: unchanged");
  ExpectColor(sector.above, source.at(3, 3), "outside the sector: unchanged");
}

TEST_F(PostShaderTest, VignettingModesActOutsideTheEllipseOnly) {
  const Rgba base{0.6f, 0.4f, 0.2f, 1.0f};
  const Rgba colour{0.5f, 0.25f, 0.0f, 0.0f};
  struct Case {
    uint32_t mode;
    Rgba corner;
  };
  const Case cases[] = {
      {0, {0.5f, 0.25f, 0.0f, 1.0f}},  // the colour
      {1, {0.0f, 0.0f, 0.0f, 1.0f}},   // times the colour, faded out entirely
      {2, {1.0f, 0.65f, 0.2f, 1.0f}},  // plus the colour (clamped)
      {3, {0.1f, 0.15f, 0.2f, 1.0f}},  // minus the colour
      {4, {0.0f, 0.0f, 0.0f, 1.0f}},   // as mode 1
      {5, base},                       // unchanged
  };
  VignettingShader family;
  for (const Case& c : cases) {
    ResetObject();
    Bind(Image(16, 16, base), kTextureUsageDiffuse);
    object_->material.uvOffset = {0.5f, 0.5f};
    object_->material.uvScale = {0.3f, 0.3f};        // a circle of radius 0.3
    object_->material.diffuse = {0.1f, 0.0f, 0.0f};  // smoothness
    object_->material.ambient = {colour[0], colour[1], colour[2]};
    const Output out =
        Draw(family.GetShader(0, VignettingShader::GetFragmentIndex(c.mode)), 16, 16, true);
    const std::string name = "mode " + std::to_string(c.mode);
    ExpectColor(out.color.at(8, 8), base, name + ": centre");
    ExpectColor(out.color.at(8, 4), base, name + ": inside, off centre");
    for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}}) {
      ExpectColor(out.color.at(x, y), c.corner, name + ": corner");
    }
  }
}

TEST_F(PostShaderTest, HeatHazeShiftsTheSceneByTheNoise) {
  Image scene(8, 1);
  for (int x = 0; x < 8; ++x) scene.at(x, 0) = Grey(x / 7.0f);
  HeatHazeShader family;
  struct Case {
    const char* name;
    float strength;  // uUVScale.y
    int shift;       // in pixels
  };
  // Noise (0.75, 0.5): a distortion of (0.25, 0) x strength.
  const Case cases[] = {{"no strength", 0.0f, 0}, {"one pixel", 0.5f, 1}, {"two pixels", 1.0f, 2}};
  for (const Case& c : cases) {
    ResetObject();
    Bind(Image(1, 1, {0.75f, 0.5f, 0.0f, 1.0f}), kTextureUsageDiffuse, 0, 0);
    Bind(scene, kTextureUsageAmbient, 0);
    object_->material.uvScale = {1.0f, c.strength};
    object_->material.uvOffset = {0.3f, 0.7f};
    const Output out = Draw(family.GetShader(0, 0), 8, 1, true);
    for (int x = 0; x + c.shift < 8; ++x) {
      ExpectColor(out.color.at(x, 0), scene.at(x + c.shift, 0),
                  std::string(c.name) + " at " + std::to_string(x));
    }
  }
}

TEST_F(PostShaderTest, WindStreaks) {
  const Image source(8, 8, {0.8f, 0.6f, 0.4f, 1.0f});
  WindBlur1Shader streaks;
  // Frequency 0 keeps nothing.
  Bind(source, kTextureUsageDiffuse);
  object_->material.uvScale = {0.0f, 0.0f};
  Output out = Draw(streaks.GetShader(0, 0), 8, 8, true);
  for (const Rgba& p : out.color.pixels) ExpectColor(p, {0, 0, 0, 0}, "frequency 0");
  // Frequency 1 keeps every pixel, scaled by one factor per row.
  object_->material.uvScale = {1.0f, 0.0f};
  out = Draw(streaks.GetShader(0, 0), 8, 8, true);
  float minFactor = 1.0f;
  float maxFactor = 0.0f;
  for (int y = 0; y < 8; ++y) {
    const float factor = out.color.at(0, y)[3];
    minFactor = std::min(minFactor, factor);
    maxFactor = std::max(maxFactor, factor);
    for (int x = 0; x < 8; ++x) {
      ExpectColor(out.color.at(x, y), {0.8f * factor, 0.6f * factor, 0.4f * factor, factor},
                  "row " + std::to_string(y), 2 * kTolerance);
    }
  }
  EXPECT_GT(maxFactor - minFactor, 0.1f) << "rows differ";

  WindBlur2Shader tint;
  ResetObject();
  Bind(source, kTextureUsageDiffuse);
  object_->material.ambient = {0.5f, 1.0f, 0.25f};
  object_->material.alpha = 0.5f;
  out = Draw(tint.GetShader(0, 0), 2, 2, true);
  ExpectColor(out.color.at(1, 1), {0.4f, 0.6f, 0.1f, 0.5f}, "tinted");
}

TEST_F(PostShaderTest, MaskAndBlendPasses) {
  // Copy alpha to RGB, on an image whose rows differ (the read-back must
  // line up).
  Image source(2, 2);
  source.at(0, 0) = {0.2f, 0.4f, 0.6f, 0.8f};
  source.at(1, 0) = {0.1f, 0.1f, 0.1f, 0.3f};
  source.at(0, 1) = {0.0f, 0.0f, 0.0f, 0.0f};
  source.at(1, 1) = {1.0f, 1.0f, 1.0f, 1.0f};
  CopyAlphaToRgbShader copy;
  Bind(source, kTextureUsageDiffuse);
  Output out = Draw(copy.GetShader(0, 0), 2, 2, true);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      const float a = source.at(x, y)[3];
      ExpectColor(out.color.at(x, y), {a, a, a, a}, "copy alpha");
    }
  }

  // Texture blend: primary x (1 - a) + secondary x a x primary alpha, with
  // the overglow mask.
  TextureBlendShader blend;
  const Rgba primary{0.4f, 0.2f, 0.6f, 0.8f};
  const Rgba secondary{1.0f, 0.5f, 0.0f, 1.0f};
  struct BlendCase {
    float a;
    bool overglow;
    Rgba colour;
    Rgba mask;
  };
  const BlendCase blends[] = {
      {0.0f, false, primary, {0, 0, 0, 0}},
      {0.25f, true, {0.5f, 0.25f, 0.45f, 0.8f}, {0.5f, 0.25f, 0.45f, 0.8f}},
      {1.0f, false, {0.8f, 0.4f, 0.0f, 0.8f}, {0, 0, 0, 0}},
  };
  for (const BlendCase& b : blends) {
    ResetObject();
    Bind(Image(2, 2, primary), kTextureUsageDiffuse);
    Bind(Image(2, 2, secondary), kTextureUsageAmbient);
    object_->SetOverglowParameter(OverglowParameter{b.overglow});
    QuadInputs in;
    in.color = {1, 1, 1, b.a};
    out = Draw(blend.GetShader(0, 0), 2, 2, true, in);
    ExpectColor(out.color.at(0, 0), b.colour, "blend " + std::to_string(b.a));
    ExpectColor(out.mask.at(0, 0), b.mask, "blend mask " + std::to_string(b.a));
  }

  // Fatten: one opaque texel grows to a (2n + 1) square.
  FattenShader fatten;
  Image dot(9, 9, {0, 0, 0, 0});
  dot.at(4, 5) = {0.1f, 0.1f, 0.1f, 0.2f};
  for (int reach : {0, 1, 2}) {
    ResetObject();
    Bind(dot, kTextureUsageDiffuse);
    object_->material.uvOffset = {static_cast<float>(reach), 0.0f};
    object_->material.uvScale = {1.0f / 9.0f, 1.0f / 9.0f};
    out = Draw(fatten.GetShader(0, 0), 9, 9, true);
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 9; ++x) {
        const bool inside = std::abs(x - 4) <= reach && std::abs(y - 5) <= reach;
        ExpectColor(out.color.at(x, y), inside ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 0},
                    "reach " + std::to_string(reach) + " at " + std::to_string(x) + "," +
                        std::to_string(y));
      }
    }
  }

  // Overglow filter: the vertex colour added where the image is opaque and
  // the mask lets it through.
  OverglowFilterShader glow;
  ResetObject();
  Bind(Image(2, 2, {0.2f, 0.1f, 0.0f, 0.5f}), kTextureUsageDiffuse);
  Bind(Image(2, 2, {0.0f, 0.0f, 0.0f, 0.5f}), kTextureUsageTransparent);
  QuadInputs in;
  in.color = {0.4f, 0.8f, 0.2f, 1.0f};
  out = Draw(glow.GetShader(0, 0), 2, 2, true, in);
  ExpectColor(out.color.at(0, 0), {0.3f, 0.3f, 0.05f, 0.5f}, "overglow filter");
}

// --- Anti-aliasing ---------------------------------------------------------------

// Black above the diagonal, white on and below it: a 45-degree staircase.
Image Diagonal(int size) {
  Image image(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) image.at(x, y) = Grey(x >= y ? 1.0f : 0.0f);
  }
  return image;
}

TEST_F(PostShaderTest, FxaaSmoothsAHardDiagonalEdge) {
  const Image source = Diagonal(16);
  Bind(source, kTextureUsageDiffuse, 1);
  FxaaShader family;
  const Output out = Draw(family.GetShader(0, 0), 16, 16, false);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const std::string where = std::to_string(x) + "," + std::to_string(y);
      const int fromEdge = x - y;  // 0: first white pixel of the row
      if (fromEdge <= -3 || fromEdge >= 3) {
        ExpectColor(out.color.at(x, y), source.at(x, y), "flat " + where);
      }
      if ((fromEdge == 0 || fromEdge == -1) && x >= 2 && x <= 13 && y >= 2 && y <= 13) {
        EXPECT_GT(out.color.at(x, y)[0], 0.05f) << "edge " << where << " not smoothed";
        EXPECT_LT(out.color.at(x, y)[0], 0.95f) << "edge " << where << " not smoothed";
        EXPECT_NEAR(out.color.at(x, y)[3], 1.0f, kTolerance) << where;
      }
    }
  }
}

class SmaaTest : public PostShaderTest {
 protected:
  struct Passes {
    Image edges;
    Image weights;
    Image result;
  };
  Passes Run(const Image& source) {
    // Made with the device, which makes its lookup textures.
    auto family = std::make_unique<SmaaShader>();
    SmaaShader& smaa = *family;
    g_smaaSize = {static_cast<float>(source.width), static_cast<float>(source.height)};
    Passes passes;
    Texture* colour = Upload(source);
    ResetObject();
    Bind(colour, kTextureUsageDiffuse, 1);
    const Output edges =
        Draw(smaa.GetShader(SmaaShader::kEdgeDetection), source.width, source.height, false);
    passes.edges = edges.color;
    ResetObject();
    Bind(edges.texture.get(), kTextureUsageAmbient, 1);
    Bind(smaa.GetAreaTexture(), kTextureUsageSpecular, 1);
    Bind(smaa.GetSearchTexture(), kTextureUsageEmissive, 0);
    const Output weights =
        Draw(smaa.GetShader(SmaaShader::kBlendingWeights), source.width, source.height, false);
    passes.weights = weights.color;
    ResetObject();
    Bind(colour, kTextureUsageDiffuse, 1);
    Bind(weights.texture.get(), kTextureUsageDiffuse1, 1);
    passes.result =
        Draw(smaa.GetShader(SmaaShader::kNeighborhoodBlending), source.width, source.height, false)
            .color;
    families_.push_back(std::move(family));
    return passes;
  }
  // The edges a pixel must be marked with: a colour change to its left or
  // top neighbour.
  static void ExpectEdges(const Image& source, const Image& edges) {
    for (int y = 0; y < source.height; ++y) {
      for (int x = 0; x < source.width; ++x) {
        const float left = x > 0 && source.at(x - 1, y)[0] != source.at(x, y)[0] ? 1.0f : 0.0f;
        const float top = y > 0 && source.at(x, y - 1)[0] != source.at(x, y)[0] ? 1.0f : 0.0f;
        const Rgba expected = left + top > 0 ? Rgba{left, top, 0, 1} : Rgba{0, 0, 0, 0};
        ExpectColor(edges.at(x, y), expected,
                    "edges at " + std::to_string(x) + "," + std::to_string(y));
      }
    }
  }

  std::vector<std::unique_ptr<SmaaShader>> families_;
};

// Along a 45-degree staircase every pixel on either side is a one-pixel Z:
// each takes an eighth of the colour across, as the exact coverage of
// the ideal edge says.
TEST_F(SmaaTest, SmoothsAHardDiagonalEdge) {
  const Image source = Diagonal(16);
  const Passes p = Run(source);
  ExpectEdges(source, p.edges);
  const float eighth = 0.125f;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const std::string where = std::to_string(x) + "," + std::to_string(y);
      const int fromEdge = x - y;
      Rgba expected = source.at(x, y);
      if (x >= 2 && x <= 13 && y >= 2 && y <= 13) {
        if (fromEdge == 0) expected = Grey(1.0f - eighth);  // white, beside black
        if (fromEdge == -1) expected = Grey(eighth);        // black, beside white
      }
      if (fromEdge >= -1 && fromEdge <= 0 && !(x >= 2 && x <= 13 && y >= 2 && y <= 13)) continue;
      ExpectColor(p.result.at(x, y), expected, where, 4.0f / 255.0f);
    }
  }
}

// A line of slope 2/3 (x = 1.5 y - 0.5; white on its right) steps one
// and two pixels in turn. Each one-pixel step is taken alone as a
// one-pixel Z, an eighth; the diagonal search sees the two pixels of
// every 45-degree stretch together, with the two-pixel runs on either side
// tilting the silhouette, from (-0.5, 0.5) to (2, 2) in the chain's frame:
// the first pixel loses 1/30 and gives its left neighbour 1/2, the second
// loses 3/10 and gives 2/15. Mirrored upside down the staircase runs along
// the other diagonal and must give the same weights.
TEST_F(SmaaTest, FollowsAStaircaseNearButNotAt45Degrees) {
  const int width = 24, height = 14;
  auto firstWhite = [](int y) { return static_cast<int>(std::floor(1.5 * y - 0.25)) + 1; };
  for (bool upsideDown : {false, true}) {
    SCOPED_TRACE(upsideDown ? "along (1, -1)" : "along (1, 1)");
    auto row = [&](int y) { return upsideDown ? height - 1 - y : y; };
    Image source(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) source.at(x, row(y)) = Grey(x >= firstWhite(y) ? 1.0f : 0.0f);
    }
    const Passes p = Run(source);
    ExpectEdges(source, p.edges);
    // Part of pixel (x, y) of the unmirrored image on the line's dark side.
    auto darkPart = [](int x, int y) {
      const int n = 64;
      int dark = 0;
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) dark += x + (i + 0.5) / n < 1.5 * (y + (j + 0.5) / n) - 0.5;
      }
      return static_cast<float>(dark) / (n * n);
    };
    const float q = 2.0f / 255.0f;
    for (int y = 1; y + 1 < height; y += 2) {
      const int x = firstWhite(y);
      const std::string where = "stretch at " + std::to_string(x) + "," + std::to_string(y);
      // Weights: the pixel takes (z) from its left neighbour, which takes
      // (w) from it; nothing across the steps' horizontal edges.
      const struct {
        int x, y;
        float takes, gives;
      } pixels[] = {{x, y, 1.0f / 30.0f, 0.5f}, {x + 1, y + 1, 0.3f, 2.0f / 15.0f}};
      float error = 0.0f;
      float eighthsError = 0.0f;
      for (const auto& c : pixels) {
        const Rgba& w = p.weights.at(c.x, row(c.y));
        EXPECT_NEAR(w[2], c.takes, q) << where;
        EXPECT_NEAR(w[3], c.gives, q) << where;
        EXPECT_NEAR(w[0], 0.0f, q) << where;
        EXPECT_NEAR(w[1], 0.0f, q) << where;
        // The one-pixel steps alone would give an eighth here.
        EXPECT_GT(std::fabs(w[2] - 0.125f), 0.08f) << where;
        const float pixelDark = darkPart(c.x, c.y);
        const float leftDark = darkPart(c.x - 1, c.y);
        error += std::fabs((1.0f - p.result.at(c.x, row(c.y))[0]) - pixelDark) +
                 std::fabs((1.0f - p.result.at(c.x - 1, row(c.y))[0]) - leftDark);
        eighthsError += std::fabs(0.125f - pixelDark) + std::fabs(0.875f - leftDark);
      }
      // Against the line's exact coverage, the blended stretch (the two
      // pixels and their left neighbours) is off by about 0.3 in all,
      // where an eighth for every step would be off by 0.5.
      EXPECT_LT(error, 0.35f) << where;
      EXPECT_GT(eighthsError, 0.45f) << where;
    }
  }
}

// A dark 17 x 5 rectangle: its sides are U shapes whose bends are real
// corners, which keep three quarters of their sharpness.
TEST_F(SmaaTest, RoundsARectanglesCornersOnlySlightly) {
  Image source(32, 14, Grey(1.0f));
  const int x0 = 6, y0 = 4, w = 17, h = 5;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) source.at(x, y) = Grey(0.0f);
  }
  const Passes p = Run(source);
  ExpectEdges(source, p.edges);
  // Top side, first pixel: a U over 17 pixels (distances 0 and 16),
  // 0.5 (1 - 1 / 17) under the line, a quarter of it kept.
  const float top = 0.25f * 0.5f * (1.0f - 1.0f / 17.0f);
  // Left side, first pixel: a U over 5 pixels (distances 0 and 4).
  const float left = 0.25f * 0.5f * (1.0f - 1.0f / 5.0f);
  const float q = 2.0f / 255.0f;
  EXPECT_NEAR(p.weights.at(x0, y0)[0], top, q);
  EXPECT_NEAR(p.weights.at(x0, y0)[1], 0.0f, q);
  EXPECT_NEAR(p.weights.at(x0, y0)[2], left, q);
  EXPECT_NEAR(p.weights.at(x0, y0)[3], 0.0f, q);
  // The far ends mirror them.
  EXPECT_NEAR(p.weights.at(x0 + w - 1, y0)[0], top, q);
  EXPECT_NEAR(p.weights.at(x0, y0 + h - 1)[2], left, q);
  // Bottom side: the lines on the top of the white pixels under the
  // rectangle, bending towards the rectangle (across the line): the
  // rectangle's pixel takes the white.
  EXPECT_NEAR(p.weights.at(x0, y0 + h)[1], top, q);
  // The middle of a long side blends least.
  EXPECT_LT(p.weights.at(x0 + 8, y0)[0], p.weights.at(x0 + 1, y0)[0]);
  // Pixels away from the rectangle are not touched.
  ExpectColor(p.weights.at(2, 2), {0, 0, 0, 0}, "weights away from the edges");
  ExpectColor(p.result.at(2, 2), Grey(1.0f), "result away from the edges");
  ExpectColor(p.result.at(x0 + 8, y0 + 2), Grey(0.0f), "inside the rectangle");
  // The corner pixel mixes with its top neighbour (the larger weight).
  ExpectColor(p.result.at(x0, y0), Grey(top), "corner", 4.0f / 255.0f);
}

}  // namespace
}  // namespace dav
