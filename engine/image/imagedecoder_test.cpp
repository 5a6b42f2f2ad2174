#include "engine/image/imagedecoder.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "engine/image/bytereader.h"
#include "engine/image/ddsdecoder.h"
#include "engine/image/gnfdecoder.h"
#include "engine/image/gtfdecoder.h"
#include "engine/image/gxtdecoder.h"
#include "engine/image/pngdecoder.h"
#include "engine/image/testsupport/imagebytes.h"
#include "engine/image/tgadecoder.h"
#include "engine/renderer/devicetexture.h"

namespace dav {
namespace {

// Each registered extension makes a fresh decoder of its class with no
// data; extensions are exact and case-sensitive.
TEST(DecoderRegistryTest, ExtensionsMakeTheirDecoders) {
  struct Case {
    const char* extension;
    const std::type_info& type;
  };
  const Case cases[] = {
      {".dds", typeid(DdsDecoder)}, {".gnf", typeid(GnfDecoder)}, {".gtf", typeid(GtfDecoder)},
      {".gxt", typeid(GxtDecoder)}, {".png", typeid(PngDecoder)}, {".tga", typeid(TgaDecoder)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    std::unique_ptr<DecoderBase> a = CreateDecoder(c.extension);
    std::unique_ptr<DecoderBase> b = CreateDecoder(c.extension);
    ASSERT_NE(a, nullptr);
    const DecoderBase& made = *a;
    EXPECT_EQ(typeid(made), c.type);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->GetData(), nullptr);
    EXPECT_EQ(a->GetDataSize(), 0u);
  }
  for (const char* unknown : {".DDS", "dds", ".Png", ".dds ", "", ".jpg", ".txd"}) {
    EXPECT_EQ(CreateDecoder(unknown), nullptr) << '"' << unknown << '"';
  }
}

// Attach keeps the data and probes it again each time.
TEST(DecoderBaseTest, AttachProbesEveryTime) {
  const std::vector<uint8_t> dds = testing::MakeDds("DXT1", 4, 4, 1, std::vector<uint8_t>(8));
  const std::vector<uint8_t> other(200, 0);
  std::unique_ptr<DecoderBase> decoder = CreateDecoder(".dds");
  EXPECT_EQ(decoder->GetImageCount(), 0);
  decoder->Attach(dds.data(), static_cast<uint32_t>(dds.size()));
  EXPECT_EQ(decoder->GetData(), dds.data());
  EXPECT_EQ(decoder->GetDataSize(), dds.size());
  EXPECT_EQ(decoder->GetImageCount(), 1);
  decoder->Attach(other.data(), static_cast<uint32_t>(other.size()));
  EXPECT_EQ(decoder->GetImageCount(), 0);
  decoder->Attach(nullptr, 100);  // no data: no size either
  EXPECT_EQ(decoder->GetDataSize(), 0u);
  EXPECT_EQ(decoder->GetImageCount(), 0);
}

// Decode refuses before any decoding when data, texture or index is
// missing; no render device is needed to see it.
TEST(DecoderBaseTest, DecodeChecksItsArguments) {
  const std::vector<uint8_t> dds = testing::MakeDds("DXT1", 4, 4, 1, std::vector<uint8_t>(8));
  Texture texture;
  DdsDecoder empty;
  EXPECT_FALSE(empty.Decode(&texture, 0));
  DdsDecoder decoder(dds.data(), static_cast<uint32_t>(dds.size()));
  EXPECT_FALSE(decoder.Decode(nullptr, 0));
  EXPECT_FALSE(decoder.Decode(&texture, 1));
  EXPECT_FALSE(decoder.Decode(&texture, -1));
  EXPECT_EQ(texture.Get(), nullptr);
}

// The cursor never reads past the end: a short read gives 0 and marks
// the reader failed, and later reads stay at the end.
TEST(ByteReaderTest, ReadsAreBoundedByTheData) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  image::ByteReader r(bytes, sizeof(bytes));
  EXPECT_EQ(r.U8(), 0x01);
  EXPECT_EQ(r.U16Le(), 0x0302);
  EXPECT_EQ(r.U32Be(), 0x04050607u);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_EQ(r.U8(), 0);
  EXPECT_FALSE(r.Ok());

  image::ByteReader s(bytes, sizeof(bytes), 4);
  EXPECT_EQ(s.U16Be(), 0x0506);
  EXPECT_EQ(s.U32Le(), 0u);  // only 1 byte left
  EXPECT_FALSE(s.Ok());
  EXPECT_EQ(s.Position(), sizeof(bytes));

  image::ByteReader t(bytes, sizeof(bytes));
  t.Skip(3);
  EXPECT_EQ(t.U32Le(), 0x07060504u);
  EXPECT_TRUE(t.Ok());
  image::ByteReader u(bytes, sizeof(bytes));
  EXPECT_EQ(u.Take(8), nullptr);
  EXPECT_FALSE(u.Ok());
  image::ByteReader beyond(bytes, sizeof(bytes), 100);
  EXPECT_FALSE(beyond.Ok());
  EXPECT_EQ(beyond.Remaining(), 0u);
}

}  // namespace
}  // namespace dav
