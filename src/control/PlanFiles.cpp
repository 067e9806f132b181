#include "control/PlanFiles.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "building/Roof.h"
#include "building/RoofGroup.h"
#include "building/Terrain.h"
#include "building/Column.h"
#include "building/Fence.h"
#include "building/Stairs.h"
#include "building/Wall.h"
#include "building/WallLinkLedger.h"
#include "control/BaseControl.h"
#include "control/Duzazododiza.h"
#include "control/RenderLockScope.h"
#include "foundation/Cabinet.h"
#include "foundation/KeyDataList.h"
#include "foundation/Registry.h"
#include "foundation/Trace.h"
#include "interaction/Dimension.h"
#include "interaction/MouseHandler.h"
#include "interaction/Text.h"
#include "interaction/TraceImageModel.h"
#include "model/GeometryFileCache.h"
#include "model/Group.h"
#include "model/Model.h"
#include "model/ObjectTypes.h"
#include "model/PickableObject.h"
#include "slabs/Counter.h"
#include "slabs/Floor.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"
#include "platform/Menu.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "platform/UrlDownload.h"
#include "render/LightSource.h"
#include "render/Sky.h"
#include "render/Window.h"

namespace {

constexpr uint32_t kMergeQuestion = 294;
constexpr uint32_t kSaveFailedMessage = 295;
constexpr const char* kDamagedPlanText =
    "The plan file could not be opened: it is damaged or is not a plan file.";
constexpr const char* kNoUnpackFolderText =
    "The plan file could not be opened: no folder could be made for it in the temporary "
    "folder.";
constexpr const char* kPartialPlanText =
    "%d objects of this plan could not be read and were left out.  Saving the plan now "
    "writes it without them.";
constexpr const char* kPartialPlanOneText =
    "1 object of this plan could not be read and was left out.  Saving the plan now writes "
    "it without that object.";
constexpr const char* kUnfetchedText =
    "%d pieces of this plan could not be fetched from the content server, so they are "
    "not shown.  They stay in the plan and are saved with it; open the plan again when "
    "the server can be reached.";
constexpr const char* kUnfetchedOneText =
    "1 piece of this plan could not be fetched from the content server, so it is not "
    "shown.  It stays in the plan and is saved with it; open the plan again when the "
    "server can be reached.";
constexpr const char* kInformationName = "ObjectInformation";
// What saves of earlier versions left beside a plan when they were killed part-way.
constexpr const char* kOldPartialSuffix = ".saving";
// Plan streams go to the file in pieces of this size.
constexpr size_t kStreamBufferSize = 1 << 20;
// Largest plan stream an open unpacks into memory; a larger one goes through a file.
constexpr size_t kMaxStreamInMemory = 256u << 20;

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether a key holds "URL", "Url" or "url".
bool NamesAnAddress(std::string_view key) {
    for (size_t i = 0; i + 3 <= key.size(); ++i) {
        const char u = key[i];
        if (u != 'U' && u != 'u') continue;
        const char r = key[i + 1];
        const char l = key[i + 2];
        if ((u == 'U' && ((r == 'R' && l == 'L') || (r == 'r' && l == 'l'))) ||
            (u == 'u' && r == 'r' && l == 'l'))
            return true;
    }
    return false;
}

bool NameIs(const BaseKeyDataElement& member, const char* name) {
    return strcasecmp(member.GetName(), name) == 0;
}

// Copies `text` into a buffer of `size` characters; false, nothing changed, when it
// does not fit.
bool CopyPath(char* buffer, size_t size, const std::string& text) {
    if (text.size() >= size) {
        TraceWrite("Plan path too long");
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// The number after "SceneState" when it is one digit, else -1.
int SceneStateNumber(const char* name) {
    constexpr size_t prefix = sizeof "SceneState" - 1;
    if (strncasecmp(name, "SceneState", prefix) != 0) return -1;
    const char* digits = name + prefix;
    if (!std::isdigit(static_cast<unsigned char>(digits[0])) || digits[1] != '\0') return -1;
    return digits[0] - '0';
}

// A trace image needs its picture: a local file must exist; a web address is fetched
// by the image itself.
bool TraceImageFileExists(const char* url) {
    if (!url || !*url) return false;
    if (std::strstr(url, "://")) return true;
    return access(url, R_OK) == 0;
}

MouseHandler* ActiveHandler(const BaseControl& control) {
    return control.activeWindow ? control.activeWindow->GetCurrentMode() : nullptr;
}

// From the loading thread too: the mode and the shared busy flag belong to the render
// lock, under which the render pass clears the flag once the load is done.
void SetBusy(BaseControl& control, bool busy) {
    RenderLockScope hold(control);
    if (MouseHandler* handler = ActiveHandler(control)) handler->SetBusyCursor(busy);
}

// The folder an open unpacks its plan into: made for that open alone (readable by the
// user only) and removed with everything in it when the open ends, however it ends.
class UnpackFolder {
public:
    UnpackFolder() = default;
    ~UnpackFolder() { Remove(); }
    // Makes the folder; false when none could be made.
    bool Make() {
        path_ = platform::MakeUniqueFolder(platform::TemporaryFolder(), "kivora-open-");
        return !path_.empty();
    }
    UnpackFolder(const UnpackFolder&) = delete;
    UnpackFolder& operator=(const UnpackFolder&) = delete;
    const std::string& Path() const { return path_; }
    void Remove() {
        if (path_.empty()) return;
        if (!platform::RemoveFolderTree(path_))
            theTrace().WriteFormat("The unpacked plan in %s could not be removed", path_.c_str());
        path_.clear();
    }

private:
    std::string path_;
};

// Writes the object's element, with its object information, to the stream.
void WriteSerializable(SerializableObject& object, FILE* file) {
    object.WriteKeyData();
    object.AttachObjectInformation(file);
}

}  // namespace

// ---- Stream and helpers ----------------------------------------------------------

bool ReadPlanStream(FILE* file, KeyDataList& out) {
    if (!PRECONDITION(file != nullptr, "No plan stream")) return false;
    // A whole stream stops at its closing byte, not at the end of the file.
    KeyDataStreamReader reader(file);
    return reader.ReadAll(out) && reader.EndTag() == kPlanStreamEnd;
}

namespace {

// How a top-level sublist of that name counts for a dropped plan.
void CountPlanMember(std::string_view name, PlanContents& contents) {
    if (name == "Group") contents.hasGroup = true;
    if (name == "LightSource" || name == kAutoSavedPlanElement ||
        name.find("State") != std::string_view::npos ||
        name.find("Dome") != std::string_view::npos || name.find("Terrain") != std::string_view::npos)
        return;
    ++contents.counted;
}

// Looks a plan stream through before anything is made from it: whether it is whole, what
// its top level holds, and the downloads it will need (the addresses it names outside
// object information, as CountDownloads counts them).
class PlanStreamScan : public KeyDataVisitor {
public:
    void OnElement(std::string_view key, std::string_view value, int) override {
        if (skipFrom_ < 0 && !value.empty() && NamesAnAddress(key)) ++downloads;
    }
    void OnSublistBegin(std::string_view name, int depth) override {
        if (depth == 0) CountPlanMember(name, contents);
        if (skipFrom_ < 0 && name.size() == std::strlen(kInformationName) &&
            strncasecmp(name.data(), kInformationName, name.size()) == 0)
            skipFrom_ = depth;
    }
    void OnSublistEnd(int depth) override {
        if (depth == skipFrom_) skipFrom_ = -1;
    }

    int downloads = 0;
    PlanContents contents;

private:
    // The depth of the object information being passed over, or -1.
    int skipFrom_ = -1;
};

}  // namespace

PlanContents CountPlanContents(const KeyDataList& plan) {
    PlanContents contents;
    for (const BaseKeyDataElement* m = plan.GetFirstMember(); m; m = m->GetNextMember())
        if (!m->IsElement()) CountPlanMember(m->Name(), contents);
    return contents;
}

std::string PlanExtension(const char* path) {
    if (!path) return {};
    const char* dot = std::strrchr(path, '.');
    return dot ? std::string(dot + 1) : std::string();
}

void UpdateRecentFiles(std::vector<std::string>& entries, const char* path) {
    entries.resize(kRecentFileCount);
    if (!path) return;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].empty() && strcasecmp(entries[i].c_str(), path) == 0) {
            entries.erase(entries.begin() + static_cast<long>(i));
            entries.emplace_back();
            break;
        }
    }
    if (!Contains(Lower(path), ".kvp")) return;
    if (std::strlen(path) >= BaseControl::kPathSize) {
        TraceWrite("Recent file path too long");
        return;
    }
    entries.insert(entries.begin(), path);
    entries.resize(kRecentFileCount);
}

std::vector<std::string> ReadRecentFiles() {
    std::vector<std::string> entries(kRecentFileCount);
    for (int i = 0; i < kRecentFileCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "recent file %d", i);
        char value[BaseControl::kPathSize] = {};
        if (RegistryGetString(kRecentFilesKey, name, value, sizeof value)) entries[i] = value;
    }
    return entries;
}

bool WriteRecentFiles(const std::vector<std::string>& entries) {
    // The list changes whole or not at all: a program ended while it writes leaves the
    // list of before or the new one, never a part.
    std::vector<std::pair<std::string, std::string>> values;
    for (int i = 0; i < kRecentFileCount && i < static_cast<int>(entries.size()); ++i) {
        if (entries[i].empty()) continue;
        char name[32];
        std::snprintf(name, sizeof name, "recent file %d", i);
        values.emplace_back(name, entries[i]);
    }
    return RegistryReplaceStrings(kRecentFilesKey, values);
}

void BuildRecentFilesMenu(const std::vector<std::string>& entries, platform::Menu& menu) {
    menu.Clear();
    for (int i = 0; i < kRecentFileCount && i < static_cast<int>(entries.size()); ++i) {
        if (entries[i].empty()) continue;
        char title[BaseControl::kPathSize];
        BaseControl::FileTitle(entries[i].c_str(), title, sizeof title);
        menu.AppendItem(kFirstRecentFileCommand + static_cast<uint32_t>(i), title);
    }
}

// ---- Saving ----------------------------------------------------------------------

namespace {

// A save notes, before its file takes the plan's name, which file that is and which
// auto-recovery file it makes older; the note goes once that auto-recovery file is gone.
// A program killed in between leaves both files and the note, by which the next start
// tells that the auto-recovery file holds less than the plan saved since (an untitled
// plan's copy names no plan, and one from before a Save As names the plan left behind,
// whose file is older). The registry keeps the note whole whenever the program ends.
constexpr const char* kSaveNoteKey = "Auto recovery\\";
constexpr const char* kSavedPlanValue = "saved plan";
constexpr const char* kSavedFileValue = "saved file";
constexpr const char* kOlderCopyValue = "older auto-recovery file";

// Which file it is: its device and inode, which stay with the file when it is renamed;
// with `written`, its size and when it was last written too.
std::string IdentityOf(const struct stat& info, bool written) {
    char text[128];
    if (written)
        std::snprintf(text, sizeof text, "%llu:%llu:%lld:%lld.%09ld",
                      static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino),
                      static_cast<long long>(info.st_size),
                      static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec);
    else
        std::snprintf(text, sizeof text, "%llu:%llu", static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino));
    return text;
}

// The identity of the file at `path` (links followed); empty when there is none.
std::string IdentityOfPath(const std::string& path, bool written) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    return IdentityOf(info, written);
}

std::string ReadSaveNote(const char* name) {
    char value[BaseControl::kPathSize] = {};
    if (!RegistryGetString(kSaveNoteKey, name, value, sizeof value)) return {};
    return value;
}

// Writes the whole stream, with the name of the plan it is an auto-recovery copy of when
// one is given; false when the file refused a write.
bool WriteSceneStream(BaseControl& control, FILE* file, const char* autoSavedAs) {
    {
        LinkedListIterator it(control.scene);
        it.LockList();
        theTrace().Write("WSGF:2");
        for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
            auto* object = dynamic_cast<SerializableObject*>(node);
            if (!POSTCONDITION(object != nullptr, "dynamic cast failed")) continue;
            WriteSerializable(*object, file);
        }
        it.UnlockList();
    }
    theTrace().Write("WSGF:3");
    WriteSerializable(control.floorState, file);
    Window* main = control.mainWindow;
    if (PRECONDITION(main != nullptr, "WSGF mw->view null")) {
        WriteSerializable(main->camera, file);
        WriteSerializable(main->viewFlags, file);
    }
    WriteSerializable(control.globalState, file);
    WriteSerializable(control.fogState, file);
    for (int i = 0; i < BaseControl::kSceneStates; ++i) {
        control.sceneStates[i].number = i;
        WriteSerializable(control.sceneStates[i], file);
    }
    theTrace().Write("WSGF 3.1");
    if (control.sky) WriteSerializable(*control.sky, file);
    theTrace().Write("WSGF 3.11");
    if (control.terrain) WriteSerializable(*control.terrain, file);
    theTrace().Write("WSGF 3.12");
    if (main && main->traceImage) WriteSerializable(*main->traceImage, file);
    theTrace().Write("WSGF 3.13");
    if (autoSavedAs) {
        KeyDataList mark;
        mark.AddSublist(kAutoSavedPlanElement)->AddString(kAutoSavedPlanKey, autoSavedAs);
        if (!mark.WriteBinary(file)) return false;
    }
    std::fputc(kPlanStreamEnd, file);
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    return flushed;
}

// Called with the descriptor of the file written, once it is whole, before it takes the
// plan's name.
using BeforePlacing = std::function<void(int descriptor)>;

// Writes the stream straight into the cabinet that replaces `cabinetPath`, packed as it
// is written, its member named after `streamPath` (synced before it replaces the old
// file, which stays whole until then).
bool WriteStreamCabinet(BaseControl& control, const std::string& cabinetPath,
                        const std::string& streamPath, const char* autoSavedAs,
                        const BeforePlacing& beforePlacing, int* error) {
    CabinetStream cabinet;
    if (!cabinet.Begin(cabinetPath.c_str(), streamPath.c_str())) {
        *error = errno;
        return false;
    }
    const bool written = WriteSceneStream(control, cabinet.File(), autoSavedAs);
    *error = errno;
    if (!written) return false;
    if (beforePlacing) beforePlacing(cabinet.Descriptor());
    if (!cabinet.Commit()) {
        *error = errno;
        return false;
    }
    return true;
}

// Writes the stream in place of the file at `path` in one step (synced before it
// replaces the old file, which stays whole until then).
bool ReplaceWithStream(BaseControl& control, const std::string& path, const char* autoSavedAs,
                       const BeforePlacing& beforePlacing, int* error) {
    platform::FileReplacement replacement;
    std::string why;
    if (!replacement.Begin(path, &why)) {
        *error = errno;
        TraceWrite(why.c_str());
        return false;
    }
    const int fd = ::dup(replacement.Descriptor());
    FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!file) {
        *error = errno;
        if (fd >= 0) ::close(fd);
        return false;
    }
    std::setvbuf(file, nullptr, _IOFBF, kStreamBufferSize);
    const bool written = WriteSceneStream(control, file, autoSavedAs);
    *error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) return false;
    if (beforePlacing) beforePlacing(replacement.Descriptor());
    if (!replacement.Commit(&why)) {
        *error = errno;
        TraceWrite(why.c_str());
        return false;
    }
    return true;
}

// Removes what a save of the same plan that was killed part-way left beside it: the
// hidden file that was to replace the plan, and the stream and partial files of earlier
// versions.
void RemoveSaveLeftovers(const std::string& target, const std::string& streamPath) {
    platform::RemoveStaleReplacements(target);
    const std::string partial = target + kOldPartialSuffix;
    platform::DeleteFile(partial.c_str());
    if (streamPath != target) platform::DeleteFile(streamPath.c_str());
}

}  // namespace

bool BaseControl::WriteSceneGraphFile(char* path, size_t size, bool autoRecovery) {
    MouseHandler* handler = ActiveHandler(*this);
    if (!PRECONDITION(handler != nullptr, "Null window or handler")) return false;
    if (!PRECONDITION(path && *path && size > 0, "No plan path to write")) return false;
    handler->SetBusyCursor(true);
    theTrace().Write("WSGF:0");
    const intptr_t owner = reinterpret_cast<intptr_t>(this);
    LockRender();
    theTrace().Write("WSGF:1");
    if (!autoRecovery) {
        SetStatusText((std::string("Saving ") + path).c_str());
        ShowMainProgress(true, owner);
    }

    // A "kvp" plan is a cabinet made from a "kvu" stream of the same name; a "kvu" path
    // is packed into the "kvp" file beside it; any other path gets the plain stream.
    const std::string given = path;
    const std::string extension = PlanExtension(path);
    const size_t dot = given.rfind('.');
    std::string streamPath = given;
    std::string cabinetPath;
    if (strcasecmp(extension.c_str(), "kvp") == 0) {
        streamPath = given.substr(0, dot + 1) + "kvu";
        cabinetPath = given;
    } else if (strcasecmp(extension.c_str(), "kvu") == 0) {
        cabinetPath = given.substr(0, dot + 1) + "kvp";
    }
    RemoveSaveLeftovers(cabinetPath.empty() ? given : cabinetPath, streamPath);

    // An auto-recovery copy carries the name of its plan: the file and the name are
    // replaced in one step.
    std::string autoSavedAs;
    if (autoRecovery)
        autoSavedAs = planName[0] && strcasecmp(planName, "untitled") != 0 && !IsFetchedCopy(planName)
                          ? planName
                          : kUntitledName;
    const char* mark = autoRecovery ? autoSavedAs.c_str() : nullptr;
    // A save makes the auto-recovery file older, which it removes once the plan's file is
    // in place: it notes that first (see kSaveNoteKey).
    const std::string target = cabinetPath.empty() ? given : cabinetPath;
    bool noted = false;
    BeforePlacing noteSave;
    if (!autoRecovery && recoveryOffer == RecoveryOffer::kSettled)
        noteSave = [&](int descriptor) {
            const std::string older = IdentityOfPath(AutoRecoveryPath(), true);
            struct stat written {};
            if (older.empty() || descriptor < 0 || fstat(descriptor, &written) != 0) return;
            noted =
                RegistryReplaceStrings(kSaveNoteKey, {{kSavedPlanValue, target},
                                                      {kSavedFileValue, IdentityOf(written, false)},
                                                      {kOlderCopyValue, older}});
            if (!noted) TraceWrite("The save could not be noted for the auto-recovery file");
        };
    // The old plan stays whole until the new file replaces it.
    int error = 0;
    const bool saved = cabinetPath.empty() ? ReplaceWithStream(*this, given, mark, noteSave, &error)
                                           : WriteStreamCabinet(*this, cabinetPath, streamPath,
                                                                mark, noteSave, &error);
    if (!saved) {
        POSTCONDITION(false, "File write failed in WriteSceneGraphFile");
        theTrace().WriteFormat("ERROR : %d", error);
        if (!cabinetPath.empty()) TraceWrite("The plan cabinet could not be made");
        // The plan's file is as it was: the auto-recovery file is the newest there is.
        if (noted) ForgetSaveNote();
    }
    theTrace().Write("WSGF 3.2");
    if (saved && !cabinetPath.empty() && cabinetPath != given) CopyPath(path, size, cabinetPath);

    if (saved && !autoRecovery) {
        SetPlanName(path);
        // The changes are in the plan's file now: a copy kept for recovery is older.
        DiscardAutoRecoveryFile();
    }
    UnlockRender();
    if (!saved && !autoRecovery) ShowResourceMessage(kSaveFailedMessage, "Save failed");
    theTrace().Write("WSGF:4");
    if (!autoRecovery) ShowMainProgress(false, owner);
    handler->SetBusyCursor(false);
    return saved;
}

bool BaseControl::WriteAutoRecoveryFile() {
    if (!globalState.GetBoolean(0)) return false;
    char path[kPathSize];
    if (!CopyPath(path, sizeof path, AutoRecoveryPath())) return false;
    return WriteSceneGraphFile(path, sizeof path, true);
}

std::string BaseControl::AutoRecoveryPath() {
    return platform::TemporaryFolder() + kAutoRecoveryName;
}

void BaseControl::DiscardAutoRecoveryFile() {
    if (recoveryOffer != RecoveryOffer::kSettled) return;
    const std::string path = AutoRecoveryPath();
    if (std::remove(path.c_str()) == 0) theTrace().Write("Auto-recovery file removed");
    platform::RemoveStaleReplacements(path);
    // Only now: the file the note makes older is gone.
    ForgetSaveNote();
}

void BaseControl::GiveUpChanges() {
    changesGivenUp = false;
    globalState.SetBoolean(0, false);
    DiscardAutoRecoveryFile();
}

void BaseControl::ForgetSaveNote() {
    if (ReadSaveNote(kSavedPlanValue).empty()) return;
    if (!RegistryDeleteKey(kSaveNoteKey)) TraceWrite("The note of a save could not be removed");
}

namespace {

// Looks an auto-recovery stream through for the name of its plan.
class AutoSavedNameScan : public KeyDataVisitor {
public:
    void OnElement(std::string_view key, std::string_view value, int depth) override {
        if (inMark_ && depth == 1 && key.size() == std::strlen(kAutoSavedPlanKey) &&
            strncasecmp(key.data(), kAutoSavedPlanKey, key.size()) == 0)
            name = value;
    }
    void OnSublistBegin(std::string_view name, int depth) override {
        if (depth == 0)
            inMark_ = name.size() == std::strlen(kAutoSavedPlanElement) &&
                      strncasecmp(name.data(), kAutoSavedPlanElement, name.size()) == 0;
    }
    void OnSublistEnd(int depth) override {
        if (depth == 0) inMark_ = false;
    }

    std::string name;

private:
    bool inMark_ = false;
};

// Looks the stream of the plan file at `path` through with `visitor`, making nothing of
// it; true when the stream was read whole, to its closing byte.
bool ScanPlanFile(const char* path, KeyDataVisitor& visitor) {
    std::string bytes;
    FILE* stream = nullptr;
    UnpackFolder unpacked;
    if (ReadCabinetMember(path, kMaxStreamInMemory, bytes)) {
        if (!bytes.empty()) stream = fmemopen(bytes.data(), bytes.size(), "rb");
    } else if (unpacked.Make()) {
        char extracted[kCabinetPathSize] = {};
        if (DecompressCabinet(path, unpacked.Path().c_str(), extracted, sizeof extracted))
            stream = std::fopen(extracted, "rb");
    }
    if (!stream) return false;
    bool whole = false;
    {
        KeyDataStreamReader reader(stream);
        whole = reader.Scan(visitor) && reader.EndTag() == kPlanStreamEnd;
    }
    std::fclose(stream);
    return whole;
}

bool Later(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

BaseControl::AutoRecoveryCheck BaseControl::ExamineAutoRecoveryFile() {
    AutoRecoveryCheck check;
    check.planName = kUntitledName;
    const std::string path = AutoRecoveryPath();
    struct stat restore {};
    if (stat(path.c_str(), &restore) != 0 || !S_ISREG(restore.st_mode) || restore.st_size == 0) {
        theTrace().Write("No auto-recovery file to offer");
        return check;
    }
    // The whole stream is read: a file cut short or damaged is not offered, since it
    // would not open.
    AutoSavedNameScan scan;
    if (!ScanPlanFile(path.c_str(), scan)) {
        theTrace().Write("The auto-recovery file is not a whole plan: not offered");
        return check;
    }
    // A save put its plan in place after this file was written, and was ended before it
    // could remove it: the plan's file holds all this file holds and more.
    const std::string savedPlan = ReadSaveNote(kSavedPlanValue);
    if (!savedPlan.empty() && ReadSaveNote(kOlderCopyValue) == IdentityOf(restore, true) &&
        IdentityOfPath(savedPlan, false) == ReadSaveNote(kSavedFileValue)) {
        theTrace().WriteFormat("The auto-recovery file is older than %s, saved since: not offered",
                               savedPlan.c_str());
        check.saved = true;
        return check;
    }
    // A name that no plan path can have is no plan's name.
    if (!scan.name.empty() && scan.name.size() < kPathSize &&
        strcasecmp(scan.name.c_str(), kUntitledName) != 0)
        check.planName = scan.name;
    if (check.planName != kUntitledName) {
        struct stat plan {};
        if (stat(check.planName.c_str(), &plan) == 0 && Later(plan.st_mtim, restore.st_mtim)) {
            theTrace().WriteFormat("The auto-recovery file is older than %s: not offered",
                                   check.planName.c_str());
            return check;
        }
    }
    check.offer = true;
    return check;
}

void BaseControl::SetPlanName(const char* path) {
    if (!path) return;
    std::vector<std::string> entries = ReadRecentFiles();
    UpdateRecentFiles(entries, path);
    WriteRecentFiles(entries);
    globalState.SetBoolean(0, false);
    globalState.SetString(0, PlanTitle(path).c_str());
    if (!recentFilesMenu) recentFilesMenu = std::make_unique<platform::Menu>();
    BuildRecentFilesMenu(entries, *recentFilesMenu);
}

void BaseControl::NoteFetchedPlan(const std::string& cached, const std::string& address) {
    if (cached.empty()) return;
    std::lock_guard<std::mutex> hold(fetchedPlansMutex);
    for (auto& [file, from] : fetchedPlans)
        if (file == cached) {
            from = address;
            return;
        }
    fetchedPlans.emplace_back(cached, address);
}

bool BaseControl::IsFetchedCopy(const char* path) {
    const std::string cache = platform::UrlCacheFolder();
    return path && !cache.empty() && std::strncmp(path, cache.c_str(), cache.size()) == 0;
}

std::string BaseControl::PlanTitle(const char* path) {
    std::string named = path ? path : "";
    if (IsFetchedCopy(path)) {
        std::lock_guard<std::mutex> hold(fetchedPlansMutex);
        for (const auto& [file, from] : fetchedPlans)
            if (file == named) {
                // The address's last segment, without its query or fragment.
                named = from.substr(0, from.find_first_of("?#"));
                break;
            }
    }
    char title[kPathSize];
    FileTitle(named.c_str(), title, sizeof title);
    return title[0] ? title : kUntitledName;
}

// ---- Scene ------------------------------------------------------------------------

void BaseControl::ClearScene() {
    RenderLockScope hold(*this);
    for (SceneState& state : sceneStates) state.initialised = 0;
    theTrace().Write("INP:bcl");
    ++sceneGeneration;
    // The objects go to the render thread, which destroys them with the main view's
    // context current: this may be any thread, with no context, and their display lists
    // and textures are freed only where one is. (A model whose download still runs waits
    // for it there, with no list locked.)
    while (LinkedListObject* node = scene.PopHead()) deletedObjects.Append(node);
    NoteViewChange();
    theTrace().Write("INP:acl");
    undoList.Clear();
    theTrace().Write("INP:actl");
    if (mainWindow) {
        // Lights are not drawn in the main view of a new plan.
        mainWindow->viewFlags.SetInt64(0, TypeBit::kLight);
        mainWindow->viewUndoStack.DeleteAll();
        mainWindow->viewRedoStack.DeleteAll();
    }
    extraList.DeleteAll();
}

void BaseControl::NoteUnfetched(const char* address) {
    if (!countingUnfetched || !address || !*address) return;
    std::lock_guard<std::mutex> hold(unfetchedMutex);
    for (const std::string& known : unfetchedAddresses)
        if (strcasecmp(known.c_str(), address) == 0) return;
    theTrace().WriteFormat("Not fetched, its server out of reach: %.200s", address);
    unfetchedAddresses.emplace_back(address);
}

bool BaseControl::IsUnfetched(const char* address) {
    if (!countingUnfetched || !address) return false;
    std::lock_guard<std::mutex> hold(unfetchedMutex);
    for (const std::string& known : unfetchedAddresses)
        if (strcasecmp(known.c_str(), address) == 0) return true;
    return false;
}

int BaseControl::CountDownloads(const KeyDataList& list) {
    int count = 0;
    for (const BaseKeyDataElement* m = list.GetFirstMember(); m; m = m->GetNextMember()) {
        if (m->IsElement()) {
            const auto* element = static_cast<const KeyDataElement*>(m);
            if (!element->Value().empty() && NamesAnAddress(element->Name())) ++count;
        } else if (!NameIs(*m, kInformationName)) {
            count += CountDownloads(*static_cast<const KeyDataSublist*>(m)->GetChildren());
        }
    }
    return count;
}

void BaseControl::SetFloorLevel(double level) {
    RenderLockScope hold(*this);
    floorState.SetDouble(4, level);
}

// ---- Element kinds ----------------------------------------------------------------

namespace {

// A model with an address gets its geometry (from its file when it still has one); one
// without only takes its keys.
void LoadPlanModel(Model& model, KeyDataList& keys, bool synchronous) {
    const char* address = keys.GetString("URL");
    if (address && *address)
        model.LoadDecompressedFile(keys, synchronous);
    else
        model.ReadKeyData(keys);
}

}  // namespace

SerializableObject* BaseControl::LoadPlanObjects(const KeyDataSublist& element) {
    KeyDataList& keys = *element.GetChildren();
    if (keys.IsEmpty()) return nullptr;
    const char* name = element.GetName();
    RenderLockScope hold(*this);

    if (strcasecmp(name, "TraceImageModel") == 0) {
        const char* url = keys.GetString("TraceImageURL");
        auto* image = new TraceImageModel(url);
        image->ReadKeyData(keys);
        if (!TraceImageFileExists(url)) {
            platform::MessageBoxRequest box;
            char text[kPathSize + 64];
            std::snprintf(text, sizeof text, "The file at %s does not exist or has been moved",
                          url ? url : "");
            box.text = text;
            box.caption = "File not found";
            box.icon = platform::MessageIcon::Warning;
            delete image;
            ShowMessageBox(box);
            return nullptr;
        }
        Window* active = activeWindow;
        if (!PRECONDITION(active != nullptr, "No window for the trace image")) {
            delete image;
            return nullptr;
        }
        if (mergeSetAside) image->TakeFreshIdIfTaken(*mergeSetAside);
        active->DeleteTraceImage();
        active->traceImage = image;
        return active->traceImage;
    }
    if (strcasecmp(name, "Dome") == 0) {
        // The control keeps its own sky; the plan's sky only counts toward the progress.
        globalState.SetInteger(11, globalState.GetInteger(11) + CountDownloads(keys));
        return nullptr;
    }
    if (strcasecmp(name, "Terrain") == 0) {
        if (!terrain) return nullptr;
        terrain->ReadKeyData(keys);
        return terrain;
    }
    if (strcasecmp(name, "FloorState") == 0) {
        floorState.ReadKeyData(keys);
        return &floorState;
    }
    if (strcasecmp(name, "globalState") == 0) {
        globalState.ReadKeyData(keys);
        return &globalState;
    }
    if (strcasecmp(name, "FogState") == 0) {
        fogState.ReadKeyData(keys);
        return &fogState;
    }
    if (strcasecmp(name, "ViewState") == 0) {
        if (!mainWindow) return nullptr;
        mainWindow->camera.ReadKeyData(keys);
        return &mainWindow->camera;
    }
    if (strcasecmp(name, "RenderState") == 0) {
        if (!mainWindow) return nullptr;
        mainWindow->viewFlags.ReadKeyData(keys);
        mainWindow->ResetViewOptions();
        return &mainWindow->viewFlags;
    }
    const int sceneState = SceneStateNumber(name);
    if (sceneState >= 0) {
        sceneStates[sceneState].ReadKeyData(keys);
        return &sceneStates[sceneState];
    }
    if (strcasecmp(name, "Group") == 0) {
        auto* group = new Group;
        group->ReadKeyData(keys);
        if (mergeSetAside) group->TakeFreshIdIfTaken(*mergeSetAside);
        scene.Append(group);
        // A group of one member, or a nest too deep, does not stay.
        return Group::Simplify(group);
    }
    const bool isLight = strcasecmp(name, "LightSource") == 0;
    if (isLight || strcasecmp(name, "Model") == 0) {
        Model* model = isLight ? new LightSource : new Model;
        // While a plan loads behind the wait screen the geometry is read at once; an undo
        // in the running editor reads it on the model's own thread.
        LoadPlanModel(*model, keys, !IsRunning());
        if (mergeSetAside) model->TakeFreshIdIfTaken(*mergeSetAside);
        if (isLight)
            PlaceLightInScene(model);
        else
            scene.Append(model);
        return model;
    }
    if (strcasecmp(name, "Wall") == 0) {
        auto* wall = new Wall;
        wall->ReadKeyData(keys);
        if (!wall->HasWallShape()) {
            theTrace().Write("A wall element without the outline of a wall was skipped");
            ++skippedPlanObjects;
            delete wall;
            return nullptr;
        }
        if (mergeSetAside) wall->TakeFreshIdIfTaken(*mergeSetAside);
        scene.Append(wall);
        return wall;
    }
    if (strcasecmp(name, "Stairs") == 0) {
        auto* stairs = new Stairs;
        stairs->ReadKeyData(keys);
        if (stairs->GetOutline().GetPrimaryCount() < 3) {
            theTrace().Write("A stairs element without an outline was skipped");
            ++skippedPlanObjects;
            delete stairs;
            return nullptr;
        }
        if (mergeSetAside) stairs->TakeFreshIdIfTaken(*mergeSetAside);
        scene.Append(stairs);
        return stairs;
    }
    if (strcasecmp(name, "Column") == 0) {
        // The plan's beam part brings its material.
        auto* column = new Column(true);
        column->ReadKeyData(keys);
        if (column->GetOutline().GetPrimaryCount() < 1) {
            theTrace().Write("A column element without posts was skipped");
            ++skippedPlanObjects;
            delete column;
            return nullptr;
        }
        if (mergeSetAside) column->TakeFreshIdIfTaken(*mergeSetAside);
        scene.Append(column);
        return column;
    }
    if (strcasecmp(name, "Fence") == 0) {
        auto* fence = new Fence;
        fence->ReadKeyData(keys);
        if (fence->GetOutline().GetPrimaryCount() < 1) {
            theTrace().Write("A fence element without posts was skipped");
            ++skippedPlanObjects;
            delete fence;
            return nullptr;
        }
        if (mergeSetAside) fence->TakeFreshIdIfTaken(*mergeSetAside);
        scene.Append(fence);
        return fence;
    }
    if (strcasecmp(name, "Dimension") == 0 || strcasecmp(name, "Text") == 0) {
        UndoableObject* annotation = nullptr;
        if (strcasecmp(name, "Text") == 0)
            annotation = new Text(true);
        else
            annotation = new Dimension(true);
        annotation->ReadKeyData(keys);
        if (mergeSetAside) annotation->TakeFreshIdIfTaken(*mergeSetAside);
        scene.Append(annotation);
        return annotation;
    }
    if (strcasecmp(name, "Floor") == 0 || strcasecmp(name, "Counter") == 0) {
        Floor* floor = strcasecmp(name, "Counter") == 0 ? new Counter : new Floor;
        floor->ReadKeyData(keys);
        if (floor->GetOutline().GetPrimaryCount() < 3) {
            theTrace().Write("A floor element without an outline was skipped");
            ++skippedPlanObjects;
            delete floor;
            return nullptr;
        }
        if (mergeSetAside) floor->TakeFreshIdIfTaken(*mergeSetAside);
        scene.Append(floor);
        return floor;
    }
    if (strcasecmp(name, "RoofGroup") == 0) {
        auto* group = new RoofGroup;
        if (mergeSetAside) group->TakeFreshIdIfTaken(*mergeSetAside);
        scene.Append(group);
        group->ReadKeyData(keys);
        return group;
    }
    if (strcasecmp(name, "Roof") == 0) {
        auto* roof = new Roof(true);
        roof->ReadKeyData(keys);
        if (roof->GetOutline().GetPrimaryCount() < 3) {
            theTrace().Write("A roof element without an outline was skipped");
            ++skippedPlanObjects;
            delete roof;
            return nullptr;
        }
        if (mergeSetAside) roof->TakeFreshIdIfTaken(*mergeSetAside);
        scene.Append(roof);
        return roof;
    }
    // The name an auto-recovery copy keeps is read by whoever recovers it.
    if (strcasecmp(name, kAutoSavedPlanElement) == 0) return nullptr;
    theTrace().WriteFormat("No plan object of kind %s can be made", name);
    return nullptr;
}

// ---- Loading ----------------------------------------------------------------------

namespace {

void ReportDamagedPlan(BaseControl& control, const char* path,
                       const char* text = kDamagedPlanText) {
    theTrace().WriteFormat("Plan not opened: %s", path);
    platform::MessageBoxRequest box;
    box.text = text;
    box.caption = "Open failed";
    box.icon = platform::MessageIcon::Warning;
    control.ShowMessageBox(box);
}

// A plan opened in part: the user hears how many objects were left out, and the plan
// counts as changed, so that writing it over the file is a decision of theirs.
void ReportPartialPlan(BaseControl& control, int skipped) {
    theTrace().WriteFormat("Plan opened without %d objects", skipped);
    control.globalState.SetBoolean(0, true);
    char text[256];
    if (skipped == 1)
        std::snprintf(text, sizeof text, "%s", kPartialPlanOneText);
    else
        std::snprintf(text, sizeof text, kPartialPlanText, skipped);
    platform::MessageBoxRequest box;
    box.text = text;
    box.caption = "Plan opened in part";
    box.icon = platform::MessageIcon::Warning;
    control.ShowMessageBox(box);
}

// Pieces of a plan that could not be fetched stay in it as they were: the person hears
// once how many, and that they are kept.
void ReportUnfetched(BaseControl& control, int count) {
    theTrace().WriteFormat("Plan opened; pieces not fetched: %d", count);
    char text[400];
    if (count == 1)
        std::snprintf(text, sizeof text, "%s", kUnfetchedOneText);
    else
        std::snprintf(text, sizeof text, kUnfetchedText, count);
    platform::MessageBoxRequest box;
    box.text = text;
    box.caption = "Content not available";
    box.icon = platform::MessageIcon::Warning;
    control.ShowMessageBox(box);
}

// The scene set aside for a merge comes back after the merged objects. These hold their
// links by pointer now, so list ids that they share with the set-aside objects are
// replaced by fresh ones.
void ReturnSetAside(LinkedList& setAside, LinkedList& scene) {
    for (LinkedListObject* node = scene.GetHead(); node; node = node->GetNext())
        if (setAside.FindByID(node->GetID())) node->SetID(LinkedListObject::GetNextNodeId() + 1);
    while (LinkedListObject* node = setAside.PopHead()) scene.Append(node);
}

// Whether the scene holds an object other than a light (the caller holds the render
// lock).
bool HoldsMoreThanLights(LinkedList& scene) {
    bool more = false;
    LinkedListIterator it(scene);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone() && !more; node = it.Next()) {
        auto* pickable = dynamic_cast<PickableObject*>(node);
        more = !pickable || !pickable->HasType(TypeBit::kLight);
    }
    it.UnlockList();
    return more;
}

}  // namespace

SerializableObject* BaseControl::LoadPlanFile(const char* path, bool checkMerge) {
    if (!PRECONDITION(path && *path, "LoadPlanFile without a path")) {
        loadFinished = true;
        NoteViewChange();
        return nullptr;
    }
    const std::string planPath = path;
    // Set by whoever started this load of the auto-recovery file.
    const std::string recoveredAs = std::exchange(recoveredPlanName, std::string());
    // An open in place of the plan shown: that plan goes only once this one is found
    // whole, and the auto-recovery file of changes given up for it goes once it is in
    // their place. A plan that cannot be read leaves both.
    const bool plainLoad = !checkMerge && loadKind != kLoadMerge;
    const bool replaceScene = plainLoad && loadReplacesScene.exchange(false);
    // A dropped or web plan takes the place of a scene of objects only once the save
    // question before it was answered (on the window's thread, before this load).
    const bool answered = checkMerge && droppedPlanAnswered.exchange(false);
    const bool replacesGivenUp =
        (plainLoad || checkMerge) && loadReplacesGivenUpChanges.exchange(false);
    bool sceneReplaced = false;
    // Models of one geometry file read it once for the whole load.
    GeometryFileCache::Hold shareGeometry;
    const intptr_t owner = reinterpret_cast<intptr_t>(this) + 1;
    struct stat info {};
    if (stat(path, &info) == 0) SetProgressDetail(static_cast<double>(info.st_size), owner);

    const bool merging = loadKind == kLoadMerge;
    auto loading = [this] { return loadKind == kLoadOpen || loadKind == kLoadMerge; };
    LinkedList setAside;
    if (merging) {
        RenderLockScope hold(*this);
        while (LinkedListObject* node = scene.PopHead()) setAside.Append(node);
        mergeSetAside = &setAside;
    } else {
        loadKind = kLoadOpen;
    }
    globalState.SetInteger(10, 0);
    globalState.SetInteger(11, 0);
    skippedPlanObjects = 0;
    {
        std::lock_guard<std::mutex> hold(unfetchedMutex);
        unfetchedAddresses.clear();
    }
    countingUnfetched = true;
    wall_link_ledger::Begin();
    SetStatusText(("Opening " + planPath).c_str());
    ShowMainProgress(true, owner);
    SetBusy(*this, true);

    // Whatever happens below, a merge puts the set-aside scene back after the loaded
    // objects and the load ends in the same way.
    SerializableObject* result = nullptr;
    bool haveStream = false;
    UnpackFolder unpacked;
    auto finish = [&](bool damaged) {
        if (merging) {
            RenderLockScope hold(*this);
            ReturnSetAside(setAside, scene);
            mergeSetAside = nullptr;
        }
        if (damaged) {
            ShowMainProgress(false, owner);
            // A failed open must not leave the scene's name on the file: a later save
            // would write the (empty) scene over it. A plan kept in its place keeps its
            // own name.
            if (!checkMerge && !merging && (!replaceScene || sceneReplaced) &&
                strcasecmp(planName, planPath.c_str()) == 0) {
                planName[0] = 0;
                globalState.SetString(0, "Untitled");
                ShowPlanTitle();
            }
            if (merging) loadKind = kLoadOpen;
        }
        if (!haveStream && !damaged) POSTCONDITION(false, "Decompressed filename is invalid");
        countingUnfetched = false;
        wall_link_ledger::End(scene);
        unpacked.Remove();
        loadFinished = true;
        NoteViewChange();
        if (!result && (!replaceScene || sceneReplaced)) SetFloorLevel(1.0);
        SetBusy(*this, false);
        return result;
    };

    // A plan's one member is unpacked into memory; any other cabinet goes through files.
    std::string streamBytes;
    FILE* stream = nullptr;
    if (ReadCabinetMember(path, kMaxStreamInMemory, streamBytes)) {
        haveStream = true;
        if (!streamBytes.empty()) stream = fmemopen(streamBytes.data(), streamBytes.size(), "rb");
    } else {
        if (!unpacked.Make()) {
            theTrace().WriteFormat("No folder to unpack the plan into in %s",
                                   platform::TemporaryFolder().c_str());
            ReportDamagedPlan(*this, path, kNoUnpackFolderText);
            return finish(true);
        }
        char extracted[kCabinetPathSize] = {};
        if (!DecompressCabinet(path, unpacked.Path().c_str(), extracted, sizeof extracted)) {
            theTrace().Write("Decompression failed during file load");
            ReportDamagedPlan(*this, path);
            return finish(true);
        }
        haveStream = extracted[0] != 0;
        stream = std::fopen(extracted, "rb");
    }
    // The stream is looked through first: nothing of a damaged plan is loaded. Then its
    // objects are read one at a time, each made and let go before the next is read.
    PlanStreamScan scan;
    bool whole = false;
    if (stream) {
        KeyDataStreamReader looker(stream);
        whole = looker.Scan(scan) && looker.EndTag() == kPlanStreamEnd;
    }
    if (!whole || std::fseek(stream, 0, SEEK_SET) != 0) {
        if (stream) std::fclose(stream);
        ReportDamagedPlan(*this, path);
        return finish(true);
    }
    // Closed however the load ends.
    std::unique_ptr<FILE, int (*)(FILE*)> streamHolder(stream, std::fclose);
    if (replaceScene) {
        {
            // The plan is whole: it takes the place of the one shown.
            RenderLockScope hold(*this);
            ClearScene();
            if (terrain) terrain->Reset(false);
            if (mainWindow) mainWindow->DeleteTraceImage();
            CopyPath(planName, sizeof planName, planPath);
            SetPlanName(planPath.c_str());
            sceneReplaced = true;
        }
        ShowPlanTitle();
        // The plan shown goes whole before the new one is read, as it does before a new
        // plan's: freed while the new one was made, it left its memory in pieces among the
        // new plan's blocks, and every plan opened over another took more of the system.
        // Only the render thread frees it, while it runs; the wait is bounded and holds no
        // lock.
        if (IsRunning() && std::this_thread::get_id() != RenderThreadId() &&
            platform::RecursiveLock::HeldByCurrentThread() == 0) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (loading() && !deletedObjects.IsEmpty() &&
                   std::chrono::steady_clock::now() < end) {
                NoteViewChange();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    if (!checkMerge) {
        SetFloorLevel(1.0);
        // The saved views of the plan before do not belong to this one.
        if (loading()) CloseSavedViewWindows();
    }
    globalState.SetInteger(10, scan.downloads);

    bool mergeMode = false;
    if (checkMerge) {
        const PlanContents contents = scan.contents;
        if (contents.counted > 1) {
            bool sceneHasObjects = false;
            {
                RenderLockScope hold(*this);
                sceneHasObjects = HoldsMoreThanLights(scene);
            }
            if (sceneHasObjects) {
                if (strcasecmp(planPath.c_str(), planName) == 0 && !globalState.GetBoolean(0)) {
                    ShowMainProgress(false, owner);
                    return finish(false);
                }
                if (!answered) {
                    // Nobody was asked whether the scene may go: it stays as it is.
                    theTrace().Write("Dropped plan not loaded: the scene was not asked for");
                    ShowMainProgress(false, owner);
                    return finish(false);
                }
            }
            globalState.SetBoolean(0, false);
            CloseSavedViewWindows();
            RenderLockScope hold(*this);
            SetFloorLevel(1.0);
            CopyPath(planName, sizeof planName, planPath);
            if (activeWindow) {
                activeWindow->SetMouseMode(kDefaultMouseMode);
                activeWindow->Activate();
            }
            ClearScene();
            if (terrain) terrain->Reset(false);
            BeginBusyDisplay();
            if (mainWindow) mainWindow->DeleteTraceImage();
            sceneReplaced = true;
        } else if (contents.counted == 1 && contents.hasGroup) {
            mergeMode = true;
        }
    }

    // Roofs rest on the walls and floors made before them: they wait for the end.
    KeyDataList roofs;
    {
        KeyDataStreamReader reader(stream);
        while (loading()) {
            KeyDataList one;
            if (!reader.ReadMember(one)) break;
            BaseKeyDataElement* m = one.GetFirstMember();
            if (!m || m->IsElement()) continue;
            if (NameIs(*m, "Roof")) {
                one.Remove(m);
                roofs.Add(m);
                continue;
            }
            const TreeText name = m->Name();
            if (merging && NameIs(*m, "Terrain")) continue;
            if (mergeMode && (NameIs(*m, "LightSource") || name.find("State") != TreeText::npos ||
                              name.find("Dome") != TreeText::npos || NameIs(*m, "Terrain")))
                continue;
            SerializableObject* made = LoadPlanObjects(*static_cast<const KeyDataSublist*>(m));
            if (mergeMode) result = made;
        }
    }
    for (const BaseKeyDataElement* m = roofs.GetFirstMember(); m && loading();
         m = m->GetNextMember())
        LoadPlanObjects(*static_cast<const KeyDataSublist*>(m));
    roofs.DeleteAll();

    if (loading()) {
        loadKind = kLoadOpen;
        if (merging || (checkMerge && !sceneReplaced)) {
            // The plan went into this one (a merge, or a dropped plan of one group or of
            // lights alone): the plan keeps its name, its title and its place among the
            // recent files, and counts as changed (the auto-save keeps a copy, closing
            // asks). A merge's history cannot undo it and goes.
            RenderLockScope hold(*this);
            if (merging) undoList.Clear();
            globalState.SetBoolean(0, true);
        } else if (!recoveredAs.empty()) {
            // The recovered plan is the plan it was, with changes saved nowhere yet.
            const bool named = strcasecmp(recoveredAs.c_str(), kUntitledName) != 0;
            CopyPath(planName, sizeof planName, named ? recoveredAs : kUntitledName);
            SetPlanName(named ? recoveredAs.c_str() : "\\Untitled");
            globalState.SetBoolean(0, true);
        } else {
            SetPlanName(planPath.c_str());
        }
        // The changes given up for this plan are replaced now.
        if (replacesGivenUp && sceneReplaced) DiscardAutoRecoveryFile();
        SetStatusText("Building scene...");
        if (const int skipped = skippedPlanObjects.exchange(0); skipped > 0)
            ReportPartialPlan(*this, skipped);
        countingUnfetched = false;
        int unfetched = 0;
        {
            std::lock_guard<std::mutex> hold(unfetchedMutex);
            unfetched = static_cast<int>(unfetchedAddresses.size());
            unfetchedAddresses.clear();
        }
        if (unfetched > 0) ReportUnfetched(*this, unfetched);
        // The lights of the plan (and those merged into it) show their shadows at once.
        RefreshShadowMaps();
        return finish(false);
    }
    ShowMainProgress(false, owner);
    const uint8_t cancelled = loadKind;
    result = nullptr;
    if (merging) {
        // A merge given up leaves the plan as it was: what it brought so far goes.
        RenderLockScope hold(*this);
        while (LinkedListObject* node = scene.PopHead()) deletedObjects.Append(node);
        ReturnSetAside(setAside, scene);
        mergeSetAside = nullptr;
        NoteViewChange();
    }
    if (cancelled == kLoadCancelByUser && !merging) {
        OpenNewPlan();
        if (replacesGivenUp) DiscardAutoRecoveryFile();
    } else if (cancelled == kLoadCancelByClose) {
        RenderLockScope hold(*this);
        ClearScene();
    }
    loadKind = kLoadOpen;
    countingUnfetched = false;
    wall_link_ledger::End(scene);
    SignalPlanLoadDone();
    unpacked.Remove();
    loadFinished = true;
    NoteViewChange();
    SetFloorLevel(1.0);
    SetBusy(*this, false);
    return nullptr;
}

bool BaseControl::StartPlanLoadThread(const char* path) {
    if (!PRECONDITION(path && *path, "No plan to load")) {
        GivePlanLoadTurnBack();
        return false;
    }
    const std::string copy = path;
    return StartPlanLoadWorker([this, copy](const std::atomic<bool>& cancel) {
        if (cancel) return;
        const std::thread::id render = RenderThreadId();
        platform::SetThreadPriority(render, platform::ThreadPriority::BelowNormal);
        platform::SetCurrentThreadPriority(platform::ThreadPriority::BelowNormal);
        LoadPlanFile(copy.c_str(), false);
        platform::SetThreadPriority(render, platform::ThreadPriority::Normal);
    });
}

// ---- Commands ---------------------------------------------------------------------

platform::HRESULT BaseControl::OpenNewPlan() {
    RenderLockScope hold(*this);
    ClearScene();
    CopyPath(planName, sizeof planName, "Untitled");
    SetPlanName("\\Untitled");
    // Changes given up for a new plan are replaced now.
    if (changesGivenUp.exchange(false)) DiscardAutoRecoveryFile();
    return platform::S_OK;
}

namespace {

// Runs the file dialog as a modal window of the control's.
bool AskForPlanPath(BaseControl& control, platform::FileDialogRequest request,
                    std::string* chosen) {
    request.filterName = "Kivora files";
    request.filterPattern = "*.kvp";
    request.owner = control.DialogOwner();
    BaseControl::ModalScope modal(&control);
    return platform::ShowFileDialog(request, chosen);
}

platform::FileDialogRequest OpenRequest(const char* start) {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Open;
    request.initialPath = start;
    request.flags = platform::kFileMustExist | platform::kPathMustExist;
    return request;
}

}  // namespace

platform::HRESULT BaseControl::SavePlanAs() {
    SavePlanFile(true);
    return platform::S_OK;
}

platform::HRESULT BaseControl::SavePlan() {
    SavePlanFile(false);
    return platform::S_OK;
}

bool BaseControl::SavePlanFile(bool chooseName) {
    // A plan named by its copy in the download cache is never written there.
    const bool fetched = IsFetchedCopy(planName);
    if (!chooseName && !fetched && planName[0] && strcasecmp(planName, "untitled") != 0)
        return WriteSceneGraphFile(planName, sizeof planName, false);
    std::string name = fetched ? PlanTitle(planName) + ".kvp" : std::string(planName);
    const size_t old = name.find("kvr");
    if (old != std::string::npos) name = name.substr(0, old) + "kvp";
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Save;
    request.initialPath = name;
    request.defaultExtension = "kvp";
    request.flags = platform::kOverwritePrompt | platform::kPathMustExist;
    theTrace().Write("gsfn");
    std::string chosen;
    const bool ok = AskForPlanPath(*this, request, &chosen);
    theTrace().Write("eSPA");
    // The chosen path names the plan once the plan is written there.
    char path[kPathSize];
    if (!ok || !CopyPath(path, sizeof path, chosen) ||
        !WriteSceneGraphFile(path, sizeof path, false))
        return false;
    RenderLockScope hold(*this);
    CopyPath(planName, sizeof planName, path);
    return true;
}

platform::HRESULT BaseControl::LoadPlan() {
    std::string chosen;
    if (!AskForPlanPath(*this, OpenRequest(planName), &chosen)) return platform::S_OK;
    ReplaceSceneWithPlan(chosen.c_str());
    return platform::S_OK;
}

BaseControl::DroppedPlanJudgement BaseControl::JudgeDroppedPlan(const char* path) {
    DroppedPlanJudgement judged;
    PlanStreamScan scan;
    if (!path || !*path || !ScanPlanFile(path, scan)) return judged;
    judged.replaces = scan.contents.counted > 1;
    if (!judged.replaces) return judged;
    RenderLockScope hold(*this);
    // The plan shown, dropped again unchanged, loads nothing (see LoadPlanFile).
    judged.asksFirst = HoldsMoreThanLights(scene) &&
                       !(strcasecmp(path, planName) == 0 && !globalState.GetBoolean(0));
    return judged;
}

bool BaseControl::StartDroppedPlanLoad(const std::string& path, bool answered,
                                       std::function<void(SerializableObject*)> ended) {
    droppedPlanAnswered = answered;
    loadReplacesGivenUpChanges = answered && changesGivenUp.exchange(false);
    const bool started =
        StartPlanLoadWorker([this, path, ended = std::move(ended)](const std::atomic<bool>&) {
            SerializableObject* merged = LoadPlanFile(path.c_str(), true);
            if (ended) ended(merged);
        });
    if (!started) droppedPlanAnswered = loadReplacesGivenUpChanges = false;
    return started;
}

bool BaseControl::ReplaceSceneWithPlan(const char* given) {
    // A copy: the caller may hand the plan name itself.
    const std::string path = given ? given : "";
    if (path.empty() || path.size() >= sizeof planName) return false;
    // A plan that still loads would go on filling the scene after it is emptied.
    if (!TakePlanLoadTurn()) return false;
    // The load empties the scene and names the plan once it has found the file whole.
    loadReplacesScene = true;
    loadReplacesGivenUpChanges = changesGivenUp.exchange(false);
    BeginBusyDisplay();
    RenderLockScope hold(*this);
    if (activeWindow) {
        activeWindow->SetMouseMode(kDefaultMouseMode);
        activeWindow->Activate();
    }
    const bool started = StartPlanLoadThread(path.c_str());
    if (!started) loadReplacesScene = loadReplacesGivenUpChanges = false;
    return started;
}

platform::HRESULT BaseControl::MergePlan() {
    std::string chosen;
    if (!AskForPlanPath(*this, OpenRequest(planName), &chosen)) return platform::S_OK;
    platform::MessageBoxRequest box;
    box.text = LoadResourceString(kMergeQuestion);
    box.caption = "Are You Sure?";
    box.buttons = platform::MessageButtons::YesNo;
    if (ShowMessageBox(box) != platform::MessageAnswer::Yes) return platform::S_OK;
    if (!TakePlanLoadTurn()) return platform::S_OK;
    // The changed mark and the history stay until the merge is in (LoadPlanFile): a merge
    // that fails or is given up leaves the plan as it was.
    BeginBusyDisplay();
    RenderLockScope hold(*this);
    loadKind = kLoadMerge;
    if (activeWindow) activeWindow->Activate();
    StartPlanLoadThread(chosen.c_str());
    RefreshShadowMaps();
    return platform::S_OK;
}

// ---- The control window's part ---------------------------------------------------

bool CDuzazododiza::OpenLocalPlan(const char* name) {
    if (!name || !*name) return false;
    theTrace().WriteFormat("Open local plan %s", name);
    const std::string path = name;
    if (path.size() >= sizeof planName) {
        TraceWrite("Plan path too long");
        return false;
    }
    // Before the control runs, the post-create step opens it. It takes the name when the
    // control becomes initialised, under the render lock.
    {
        RenderLockScope hold(*this);
        if (!initialised) {
            CopyPath(planName, sizeof planName, path);
            return false;
        }
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        // Nothing is asked and nothing changes: the plan shown stays, with its name.
        ShowMissingPlan(path);
        return false;
    }
    std::fclose(file);
    // The plan keeps its own name until it is replaced: a save after a Cancel here must
    // not write it over the other file.
    SaveQuestionScope question(*this);
    if (PromptSaveChanges(true) == kAnswerCancel) return false;
    const bool started = ReplaceSceneWithPlan(path.c_str());
    UpdateWindowTitle();
    return started;
}

void CDuzazododiza::SignalPlanLoadDone() {
    // The window's destruction makes the event under the lock.
    RenderLockScope hold(*this);
    if (planLoadDoneEvent) planLoadDoneEvent->Set();
}
