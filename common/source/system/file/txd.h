#pragma once
// Texture dictionaries: zip archives whose entries are texture images
// (".txd" files). The dictionary is read in place like any zip image; what
// makes it a dictionary is only how its entries are used, so the handle adds
// no fields to Zip::Handle. The texture code builds its lookups (textures
// by entry name, the icon cache) on this class.

#include "common/source/system/file/zip.h"

namespace Txd {

class Handle : public Zip::Handle {
 public:
  Handle() = default;
  // Closes the dictionary (cancelling entries still being decompressed and
  // freeing what the handle inflated) before the table goes.
  ~Handle() override;
};

}  // namespace Txd
