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

// Files kept for the user are replaced whole: the new bytes go to a
// temporary file beside the target, made with mkstemp from this template
// ("<path>.partial-XXXXXX"), which is then renamed over the target. A
// process killed during such a write leaves its temporary file behind.
std::string PartialFileTemplate(const std::string& path);
// True for a file name such a template gives: "<name>.partial-" followed
// by exactly six letters or digits.
bool IsPartialFileName(const std::string& name);
// Removes the temporary files of interrupted replacements in `folder` and
// its subfolders (at most four levels below it), with one line in the log
// for each; other files stay. The number removed.
int RemoveInterruptedWrites(const std::string& folder);

}  // namespace native
