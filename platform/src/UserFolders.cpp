/*
 * Finds the user's applications, desktop and documents folders from environment variables, with
 * HOME as the base of the usual defaults. The documents folder is also looked up in the desktop's
 * user-dirs.dirs file and is answered only if it exists, while the other two are returned
 * unchecked. An empty string means that nothing was found.
 */
#include "platform/UserFolders.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace platform {

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : "";
}

// The root keeps its slash: "/home/user//" becomes "/home/user", but "/" stays "/".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && path[0] == '/' && stat(path.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

// The documents folder of the desktop's user-dirs.dirs: a line
// XDG_DOCUMENTS_DIR="$HOME/Documents" (or an absolute path in the quotes).
std::string DocumentsOfUserDirs(const std::string& home) {
    std::string config = Variable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, and the folder is then taken from HOME.
    if (config.empty() || config[0] != '/') {
        if (home.empty()) return {};
        config = home + "/.config";
    }
    std::ifstream in(WithoutTrailingSlash(config) + "/user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=";
    std::string line;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        // The first line with the key decides: a malformed value there ends the search, and later
        // lines are not tried.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        if (value.size() < 2 || value.front() != '"') return {};
        const size_t close = value.find('"', 1);
        if (close == std::string::npos) return {};
        value = value.substr(1, close - 1);
        // With HOME=/home/user, "$HOME/Documents" loses its first five characters and becomes
        // "/home/user/Documents".
        if (value.rfind("$HOME", 0) == 0) {
            if (home.empty()) return {};
            value = home + value.substr(5);
        }
        return value.empty() || value[0] != '/' ? std::string() : WithoutTrailingSlash(value);
    }
    return {};
}

}  // namespace

std::string ApplicationsFolder() {
    const std::string data = Variable("XDG_DATA_HOME");
    if (!data.empty()) return WithoutTrailingSlash(data) + "/applications";
    const std::string home = Variable("HOME");
    if (!home.empty()) return WithoutTrailingSlash(home) + "/.local/share/applications";
    return {};
}

std::string DesktopFolder() {
    const std::string desktop = Variable("XDG_DESKTOP_DIR");
    if (!desktop.empty()) return WithoutTrailingSlash(desktop);
    const std::string home = Variable("HOME");
    if (!home.empty()) return WithoutTrailingSlash(home) + "/Desktop";
    return {};
}

std::string DocumentsFolder() {
    const std::string home = WithoutTrailingSlash(Variable("HOME"));
    const std::string named = WithoutTrailingSlash(Variable("XDG_DOCUMENTS_DIR"));
    // Every candidate is worked out before the first is tested, so user-dirs.dirs is read even
    // when the variable wins. The home folder itself is the last resort.
    for (const std::string& folder : {named, DocumentsOfUserDirs(home),
                                      home.empty() ? std::string() : home + "/Documents", home})
        if (IsFolder(folder)) return folder;
    return {};
}

std::string InDocumentsFolder(const std::string& path) {
    // A path with a slash is kept, relative or not; a bare name is kept too when there is no
    // documents folder.
    if (path.find('/') != std::string::npos) return path;
    const std::string documents = DocumentsFolder();
    return documents.empty() ? path : documents + "/" + path;
}

}  // namespace platform
