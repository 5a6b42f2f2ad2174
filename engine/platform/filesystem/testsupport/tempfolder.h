#pragma once
// A fresh folder under the system's temporary folder, removed with its
// content when the object goes away (the OS layer's test folder).

#include "native/testsupport/tempfolder.h"

namespace dav::filesystem::test {

using TempFolder = native::testsupport::TempFolder;

}  // namespace dav::filesystem::test
