/*
 * Asks for a file through the responder that was set, or else through the active display, and
 * completes the name for saving. The responder is copied under its mutex and called without it, so
 * it may replace itself.
 */
#include "platform/FileDialog.h"

#include <mutex>

#include "Display.h"
#include "platform/UserFolders.h"

namespace platform {

namespace {

std::mutex responderMutex;
FileDialogResponder responder;

// A dot counts only after the last slash: "/a.b/plan" has no extension, "/a/plan.x" has one.
bool HasExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

}  // namespace

bool ShowFileDialog(const FileDialogRequest& request, std::string* chosen) {
    FileDialogResponder answer;
    {
        std::lock_guard<std::mutex> hold(responderMutex);
        answer = responder;
    }
    // A dialog whose plan or picture has no folder yet starts among the user's documents,
    // not in whatever folder the program was started from.
    FileDialogRequest asked = request;
    asked.initialPath = InDocumentsFolder(request.initialPath);
    std::string path;
    if (!answer && display::Active()) {
        answer = [](const FileDialogRequest& r, std::string* out) {
            return display::ChooseFile(r, out);
        };
    }
    // No responder, a refusal and an empty path all answer false, with `chosen` untouched.
    if (!answer || !answer(asked, &path) || path.empty()) return false;
    // The default extension is given without its dot: "plan" with "txt" becomes "plan.txt".
    if (request.kind == FileDialogKind::Save && !request.defaultExtension.empty() &&
        !HasExtension(path))
        path += "." + request.defaultExtension;
    if (chosen) *chosen = path;
    return true;
}

void SetFileDialogResponder(FileDialogResponder next) {
    std::lock_guard<std::mutex> hold(responderMutex);
    responder = std::move(next);
}

}  // namespace platform
