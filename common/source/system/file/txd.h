#pragma once
// Texture dictionaries: zip archives whose entries are texture images
// (".txd" files). The dictionary is read in place like any zip image; what
// makes it a dictionary is only how its entries are used, so the handle adds
// no fields to Zip::Handle, only texture lookups by name.
//
// Entries are named after their textures, with or without a file
// extension ("sk0001", "btn_ok.png"); a lookup by name matches the stored
// name ignoring ASCII case, and failing that the stored name without its
// last extension.

#include "common/source/system/drawing/texture.h"
#include "common/source/system/file/zip.h"

namespace Txd {

class Handle : public Zip::Handle {
 public:
  Handle() = default;
  // Closes the dictionary (cancelling entries still being decompressed and
  // freeing what the handle inflated) before the table goes.
  ~Handle() override;

  using Zip::Handle::getTexture;

  // Index of the texture entry called `name` (see above); -1 when none or
  // for a null or empty name.
  int findTexture(const char* name) const;
  // The texture of the entry called `name`, made from its data as
  // Zip::Handle::getTexture does (the entry must have been loaded); an
  // empty texture when no entry has that name.
  Drawing::Texture getTexture(const char* name);
  // Decompresses the entry called `name`, waiting for it with idle frames
  // (WaitFrame), makes its texture and frees the decompressed bytes again.
  // An empty texture when no entry has that name or its data is damaged.
  Drawing::Texture loadTexture(const char* name);
};

}  // namespace Txd
