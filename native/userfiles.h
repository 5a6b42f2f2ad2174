#pragma once
// The user's data folder and folder creation, shared by everything that
// keeps files for the user (saves, the offline platform client).

#include <string>

namespace native {

// "$XDG_DATA_HOME", or "$HOME/.local/share" when XDG_DATA_HOME is unset or
// not an absolute path (the home folder from the password database when
// HOME is unset); no trailing '/'. Read at every call; not created here.
std::string UserDataHome();

// Creates the folder and its missing parents (mode 0700); true when it is
// a folder afterwards.
bool MakeFolders(const std::string& path);

}  // namespace native
