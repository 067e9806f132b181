/*
 * Runs install, update and uninstall over a table of components and keeps the log they write to.
 * The constructor opens that log or joins one already open at the same path; components are then
 * added to the table. SetDomain comes before InstallAll or UpdateAll, because it gives the
 * components their source addresses and has the server's version list read. UninstallAll works
 * from the files up to the folders and the registry entries.
 */
#include "installer/BaseInstaller.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "foundation/Common.h"
#include "foundation/HttpRequest.h"
#include "foundation/Registry.h"
#include "foundation/Trace.h"
#include "foundation/Version.h"
#include "installer/InstallerLog.h"
#include "installer/VersionFetcher.h"
#include "platform/Automation.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/RegistryStore.h"

namespace {

// The same limit as FilePath::kMaxLength, which the domain meets again when it becomes the folder
// of a source.
constexpr size_t kMaxDomainLength = 259;

// True when the log at `path` exists, was not ended cleanly and is not the editor's:
// opening it anew keeps it aside, and this object sends it. The editor keeps its own log
// of every run and sends it itself at its next start when that run did not end cleanly
// (the log shares the name and the folder): sending it here as well would send it twice.
bool IsUncleanLog(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    // Only the first 127 bytes are looked at, with one byte left for the terminator, so the
    // editor's heading has to stand within them.
    char start[128] = {};
    const size_t read = std::fread(start, 1, sizeof start - 1, file);
    std::fclose(file);
    start[read] = '\0';
    // The whole text is compared, not just its start: a log that begins with this mark and goes on
    // is still judged by the check below.
    if (strcasecmp(start, "NO_POST") == 0) return false;
    const std::string editor = std::string("CompID : ") + ComponentName() + " v.";
    return std::string(start, read).find(editor) == std::string::npos;
}

// Sends the excerpt of the log kept aside at `errorPath` to the content server, once: the
// file goes afterwards.
void PostKeptLog(const char* errorPath) {
    const std::string body = TraceLogExcerpt(errorPath);
    // The excerpt is already in memory, and deleting before the post means that a failed post is
    // not tried again at the next start.
    platform::DeleteFile(errorPath);
    if (body.empty()) return;
    const std::string server = GetServerAddress();
    if (server.empty()) {
        InstallerLog("No server to post the earlier log to");
        return;
    }
    const std::string page = std::string(kQueryPage) +
                             "?errPost=1&userID=" + EncodeQueryValue(GetUserID().c_str()) +
                             "&filename=" + EncodeQueryValue(Trace::FileName());
    char reply[1024];
    if (!DoHttpRequest(server.c_str(), page.c_str(), reply, sizeof reply, body.data(), body.size()))
        InstallerLog("Log post failed");
}

}  // namespace

BaseInstaller::BaseInstaller(const char* header) : programFolder_(GetProgramFolder()) {
    OpenTrace(header);
}

BaseInstaller::~BaseInstaller() {
    CloseTrace();
}

void BaseInstaller::OpenTrace(const char* header) {
    previousTrace_ = GetTraceWriteLog();
    const std::string path = platform::TemporaryFolder() + Trace::FileName();
    // Joining the open log leaves `trace_` null, which later tells CloseTrace that the log belongs
    // to someone else.
    if (previousTrace_ && previousTrace_->IsOpen() && path == previousTrace_->TracePath()) {
        previousTrace_->Write(header);
        return;
    }
    // Has to be read before the new Trace is made, since opening it moves the old log aside.
    const bool unclean = IsUncleanLog(path.c_str());
    trace_ = std::make_unique<Trace>(nullptr, header);
    SetTraceWriteLog(trace_.get());
    if (unclean) PostKeptLog(trace_->ErrorPath());
}

void BaseInstaller::CloseTrace() {
    // Returns for a joined log, and also when the destructor runs after an early CloseTrace.
    if (!trace_ || !trace_->IsOpen()) return;
    trace_->Close();
    SetTraceWriteLog(previousTrace_);
}

void BaseInstaller::AddComponent(std::unique_ptr<Component> component) {
    components_.push_back(std::move(component));
}

bool BaseInstaller::SetDomain(const char16_t* domain) {
    if (!PRECONDITION(domain != nullptr, "Null string passed")) return false;
    const std::string text = platform::Utf8FromBstr(domain);
    // The limit counts UTF-8 bytes, not UTF-16 units: 130 letters of two bytes each make 260 and
    // are refused.
    if (!PRECONDITION(text.size() <= kMaxDomainLength, "Domain too long")) return false;
    domain_ = text;
    // Borrowed pointers for the fetcher, which lives only in this call; `components_` keeps the
    // ownership.
    std::vector<Component*> table;
    for (auto& component : components_) {
        component->PointSourceAt(domain_.c_str());
        table.push_back(component.get());
    }
    VersionFetcher fetcher(table.data(), ComponentCount(), programFolder_);
    fetcher.PointSourceAt(domain_.c_str());
    return fetcher.FetchAndRead();
}

bool BaseInstaller::InstallAll() {
    bool all = true;
    // Install stands left of `&&` so that it runs even after a failure: when the second of three
    // fails, the third is still installed and the result is false.
    for (auto& component : components_) all = component->Install() && all;
    return all;
}

bool BaseInstaller::UpdateAll() {
    for (auto& component : components_) {
        InstallerLog("Updating...");
        // The result of Install is dropped, so one failed component does not keep the next from
        // being updated.
        if (component->NeedsUpdate()) component->Install();
    }
    return true;
}

bool BaseInstaller::UserConfirmsUninstall() {
    platform::MessageBoxRequest question;
    question.text =
        "Uninstalling Kivora will remove all preferences and settings.  Are you sure you want "
        "to uninstall?";
    question.caption = "Uninstall Kivora?";
    question.buttons = platform::MessageButtons::YesNo;
    question.icon = platform::MessageIcon::Warning;
    return platform::ShowMessageBox(question) != platform::MessageAnswer::No;
}

void BaseInstaller::RemoveProgramFolders() {
    if (programFolder_.empty()) return;
    // rmdir removes only empty folders, so one that still holds other files stays. The program
    // folder goes before its parent, which could not be empty otherwise.
    rmdir(StagingFolder(programFolder_).c_str());
    rmdir(programFolder_.c_str());
    const size_t slash = programFolder_.rfind('/');
    // Position 0 is left out because the parent would be the root: "/a/b" leads to "/a", while
    // "/b" has no parent to remove.
    if (slash != std::string::npos && slash > 0) rmdir(programFolder_.substr(0, slash).c_str());
}

bool BaseInstaller::UninstallAll(bool notice) {
    // Runs first, because the folders below can go only once the components' files have left them.
    for (auto& component : components_) component->Uninstall();

    bool listDeleted = true;
    if (!programFolder_.empty()) {
        const std::string list = programFolder_ + "/versionInfo.txt";
        // A list that was never there counts as deleted: DeleteFile fails, but access finds no
        // file either.
        listDeleted = platform::DeleteFile(list.c_str()) || access(list.c_str(), F_OK) != 0;
    }
    RemoveProgramFolders();

    RegistryDeleteKey("");
    if (auto store = platform::RegistryStore::ForCurrentUser())
        store->DeleteKey(platform::RegistryRoot::LocalMachine, kUninstallKey);

    if (notice) {
        platform::MessageBoxRequest box;
        box.text = "Uninstallation will be complete next time you restart your computer.";
        box.caption = "Restart To Complete Uninstall";
        box.icon = platform::MessageIcon::Information;
        platform::ShowMessageBox(box);
    }
    return listDeleted;
}
