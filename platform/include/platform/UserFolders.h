#pragma once

#include <string>

namespace platform {

// Folders of the user's desktop environment, without a trailing '/'; empty when none of
// the variables they derive from is set.

// Where menu entries (".desktop" files) live: $XDG_DATA_HOME/applications, else
// $HOME/.local/share/applications.
std::string ApplicationsFolder();

// The desktop: $XDG_DESKTOP_DIR, else $HOME/Desktop.
std::string DesktopFolder();

// Where the user keeps documents, the first of these that is a folder: $XDG_DOCUMENTS_DIR,
// the documents folder that the desktop's user-dirs.dirs names (in $XDG_CONFIG_HOME, else
// $HOME/.config), $HOME/Documents, $HOME. Empty when none is.
std::string DocumentsFolder();

// Where a dialog that asks for a file starts: a path that names no folder (a bare name,
// or none) goes into the documents folder, as desktop programs start theirs; any other
// path, and every path when there is no documents folder, stays as it is.
std::string InDocumentsFolder(const std::string& path);

}  // namespace platform
