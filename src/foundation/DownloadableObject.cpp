#include "foundation/DownloadableObject.h"

#include <atomic>

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "control/BaseControl.h"
#include "foundation/DownloadFolders.h"
#include "foundation/Trace.h"
#include "platform/Files.h"
#include "platform/Thread.h"

namespace {

bool IsHostEnd(char c) {
    return c == 0 || c == ' ' || c == '\t' || c == '/' || c == '\\';
}

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '/' || c == '\\' || c == ':';
}

// Hosts whose content this run found on the content server instead.
std::mutex movedHostsMutex;
std::set<std::string> movedHosts;

bool HostHasMoved(const std::string& host) {
    std::lock_guard<std::mutex> hold(movedHostsMutex);
    return movedHosts.count(host) > 0;
}

void NoteHostMoved(const std::string& host) {
    std::lock_guard<std::mutex> hold(movedHostsMutex);
    movedHosts.insert(host);
}

std::atomic<int> runningDownloads{0};
// The stop scope of this thread, if any.
thread_local DownloadableObject::StopScope* threadStop = nullptr;
// The objects whose download thread has not been waited for yet.
std::mutex threadedMutex;
std::set<DownloadableObject*> threaded;

void NoteThreaded(DownloadableObject* object, bool has) {
    std::lock_guard<std::mutex> hold(threadedMutex);
    if (has)
        threaded.insert(object);
    else
        threaded.erase(object);
}

}  // namespace

std::string HostPartOf(const char* address) {
    if (!address) return {};
    const char* p = address;
    while (*p && IsSeparator(*p)) ++p;
    if (strncasecmp(p, "http", 4) == 0 && IsSeparator(p[4])) {
        p += 4;
        while (*p && IsSeparator(*p)) ++p;
    }
    std::string host;
    for (; !IsHostEnd(*p); ++p) {
        if (*p == ':') {
            const char* q = p + 1;
            while (*q >= '0' && *q <= '9') ++q;
            if (q == p + 1 || !IsHostEnd(*q)) break;
            host.append(p, q);
            break;
        }
        host += *p;
    }
    return host;
}

std::string OnContentDomain(const BaseControl& control, const std::string& address) {
    const char* domain = control.GetContentDomain();
    if (!domain || !*domain || address.empty()) return {};
    const std::string host = HostPartOf(address.c_str());
    if (host.empty() || strcasecmp(host.c_str(), HostPartOf(domain).c_str()) == 0) return {};
    const size_t at = address.find(host);
    const size_t slash = address.find('/', at + host.size());
    if (slash == std::string::npos || slash + 1 >= address.size()) return {};
    char joined[DownloadableObject::kTextSize];
    control.AttachPathToDomain(address.c_str() + slash + 1, joined, sizeof joined);
    return joined;
}

DownloadableObject::DownloadableObject() = default;

DownloadableObject::~DownloadableObject() {
    CancelDownload();
    NoteThreaded(this, false);
}

bool DownloadableObject::TakeURL(const char* text) {
    if (!PRECONDITION(text && *text, "urlp is empty")) return false;
    if (!PRECONDITION(std::strlen(text) < kTextSize, "url too long")) {
        theTrace().WriteFormat("Refused address : %.200s", text);
        return false;
    }
    url = text;
    hostPart = HostPartOf(url.c_str());
    // The host is never longer than the address.
    if (hostPart.size() >= kTextSize) hostPart.resize(kTextSize - 1);
    return true;
}

bool DownloadableObject::OnDownloadThread() const {
    return threadId_.load() == std::this_thread::get_id();
}

platform::HRESULT DownloadableObject::OnProgress(uint64_t progress, uint64_t progressMax,
                                                 uint32_t statusCode, const char* statusText) {
    // The shared progress value is updated at the highest priority; the thread's own
    // priority comes back on every way out.
    platform::ScopedThreadPriority raised(platform::ThreadPriority::Highest);
    NoteProgress(progress);
    lastStatus = statusCode;
    if (statusCode == platform::kDownloadCacheFileAvailable && statusText)
        cacheFileName.assign(statusText, strnlen(statusText, kTextSize - 1));
    // Cancelled for good: the retries and other hosts of this fetch are not asked either.
    if (StopScope::Stopped()) Cancel();
    if (IsCancelled()) return platform::E_ABORT;
    if (progressMax == 0) return platform::S_OK;

    double value = DownloadPercent(progress, progressMax);
    BaseControl* control = theControl();
    if (control) control->SetProgressDetail(static_cast<double>(progressMax), ProgressOwnerId());
    // A file answered from the cache shows barely any progress.
    if (statusCode == platform::kDownloadCacheFileAvailable) value = 1.0;
    if (control && strcasecmp(url.c_str(), control->globalState.GetString(2).c_str()) == 0)
        control->globalState.SetDouble(16, value);
    // The progress bar shows the new figures.
    if (control) control->NoteViewChange();
    return platform::S_OK;
}


DownloadableObject::StopScope::StopScope(std::function<bool()> stop)
    : stop_(std::move(stop)), outer_(threadStop) {
    threadStop = this;
}

DownloadableObject::StopScope::~StopScope() {
    threadStop = outer_;
}

bool DownloadableObject::StopScope::Stopped() {
    return threadStop && threadStop->stop_ && threadStop->stop_();
}

int DownloadableObject::RunningDownloads() {
    return runningDownloads.load();
}

void DownloadableObject::CancelAll() {
    // A download's end may start another of the same object: rounds go on until none is
    // left. Objects are destroyed only by the thread that calls this one, which waits here.
    for (;;) {
        DownloadableObject* object = nullptr;
        {
            std::lock_guard<std::mutex> hold(threadedMutex);
            if (threaded.empty()) return;
            object = *threaded.begin();
        }
        object->CancelDownload();
        NoteThreaded(object, false);
    }
}

bool DownloadableObject::StartDownload(const char* text) {
    BaseControl* control = theControl();
    if (!control || !control->IsRunning() || OnDownloadThread()) return DownloadNow(text);
    return StartThreadedDownload(text);
}

bool DownloadableObject::StartThreadedDownload(const char* text) {
    // Its own thread is busy with this very download's end.
    if (OnDownloadThread()) return DownloadNow(text);
    if (!PRECONDITION(text && *text, "urlp is empty")) return false;
    WaitForDownload();
    if (!TakeURL(text)) return false;
    OnDownloadStart();
    if (BaseControl* control = theControl()) control->SetStatusText(url.c_str());
    StartDownloadThread([this] { DownloadThreadBody(); });
    return true;
}

void DownloadableObject::StartDownloadThread(std::function<void()> body) {
    if (OnDownloadThread()) {
        body();
        return;
    }
    ClearCancel();
    // Another thread may start a download of this object meanwhile: the slot is taken
    // only when it is free.
    for (;;) {
        WaitForDownload();
        std::lock_guard<std::mutex> guard(threadMutex_);
        if (thread_.joinable()) continue;
        pending = true;
        ++runningDownloads;
        NoteThreaded(this, true);
        thread_ = std::thread([this, body = std::move(body)] {
            threadId_ = std::this_thread::get_id();
            platform::SetCurrentThreadPriority(platform::ThreadPriority::Normal);
            // Nothing of the object is touched once the body is done.
            body();
            --runningDownloads;
        });
        return;
    }
}

bool DownloadableObject::FetchToCache() {
    StoreCacheFile({});
    unreachable_ = false;
    progressSeen_ = 0;
    lastProgress_ = std::chrono::steady_clock::now().time_since_epoch().count();
    BaseControl* control = theControl();
    const std::string original = url;
    // An address a plan's load could not reach is not asked for again in that load.
    if (control && control->IsUnfetched(original.c_str())) {
        unreachable_ = true;
        return false;
    }
    char path[kTextSize] = {};
    bool answered = false;
    // Content paths belong to the editor's content server: an address of another host
    // that cannot be reached (where the server answered before it moved, say) is asked
    // of the server the editor has now, under the same path, and so are the later
    // addresses of that host in this run. The piece keeps the address it came from.
    const std::string moved = control ? OnContentDomain(*control, original) : std::string();
    const std::string host = HostPartOf(original.c_str());
    const bool movedFirst = !moved.empty() && HostHasMoved(host);
    // The content server answered that it has no such file: the piece is not there to
    // fetch, whether or not its own host answers.
    bool notOnServer = false;
    if (movedFirst && TakeURL(moved.c_str())) {
        if (BaseControl::DownloadToCacheWithRetry(url.c_str(), path, sizeof path, this,
                                                  &notOnServer)) {
            StoreCacheFile(path);
            return true;
        }
    }
    if (url != original) TakeURL(original.c_str());
    path[0] = 0;
    bool ok = BaseControl::DownloadToCacheWithRetry(url.c_str(), path, sizeof path, this, &answered);
    if (!ok && !answered && !movedFirst && !moved.empty() && !IsCancelled()) {
        theTrace().WriteFormat("Not at %.200s: asked of the content server", original.c_str());
        if (TakeURL(moved.c_str())) {
            path[0] = 0;
            ok = BaseControl::DownloadToCacheWithRetry(url.c_str(), path, sizeof path, this,
                                                       &answered);
            if (ok)
                NoteHostMoved(host);
            else
                TakeURL(original.c_str());
        }
    }
    if (!ok && !IsCancelled()) {
        answered = answered || notOnServer;
        unreachable_ = !answered;
        if (answered) theTrace().WriteFormat("The content server has no %.200s", original.c_str());
    }
    StoreCacheFile(path);
    return ok;
}

void DownloadableObject::DownloadThreadBody() {
    const std::string address = url;
    theTrace().WriteFormat("BDownload : %s", address.c_str());
    lastStatus = 0;
    bool completed = false;
    if (FetchToCache()) {
        if (!IsCancelled()) {
            if (isCompressed && !Decompress())
                theTrace().WriteFormat("Decompression failed: %s", cacheFile.c_str());
            if (!IsCancelled()) {
                OnDownloadComplete();
                completed = true;
            }
        }
    } else if (BaseControl* control = theControl()) {
        // The control hides the bar only for the object that holds it.
        control->ShowMainProgress(false, ProgressOwnerId());
        if (unreachable_) control->NoteUnfetched(address.c_str());
    }
    // Nothing of the object is touched after this: it may be handed over for deletion.
    if (!completed) OnDownloadGivenUp();
    // What the download brought shows in the views' next pass.
    if (BaseControl* control = theControl()) control->NoteViewChange();
    theTrace().WriteFormat("EDownload : %s", address.c_str());
}

bool DownloadableObject::DownloadNow(const char* text) {
    if (!PRECONDITION(text && *text, "urlp is empty")) return false;
    if (!OnDownloadThread()) {
        WaitForDownload();
        ClearCancel();
    }
    if (!TakeURL(text)) return false;
    OnDownloadStart();
    lastStatus = 0;
    if (!FetchToCache()) {
        if (BaseControl* control = theControl(); control && unreachable_)
            control->NoteUnfetched(url.c_str());
        return false;
    }
    if (isCompressed && !Decompress())
        theTrace().WriteFormat("Decompression failed: %s", cacheFile.c_str());
    // The hook may start another download of this object: the trace keeps its own copy.
    const std::string address = url;
    theTrace().WriteFormat("Pre  ADP : %s", address.c_str());
    OnDownloadComplete();
    if (BaseControl* control = theControl()) control->NoteViewChange();
    theTrace().WriteFormat("Post ADP : %s", address.c_str());
    return true;
}

int DownloadableObject::WaitForDownload() {
    if (OnDownloadThread()) {
        PRECONDITION(false, "A download cannot wait for its own thread");
        return -1;
    }
    // Whether or not it still runs now: a caller that would wait for a download not yet
    // waited for with a list's lock held freezes the editor whenever it does run. One
    // waited for already leaves nothing to wait for.
    BaseControl* control = theControl();
    if (pending.load()) BaseControl::WaitsWithOtherLocks(control, "A download is waited for");
    {
        std::lock_guard<std::mutex> guard(threadMutex_);
        if (!thread_.joinable()) return 0;
    }
    // The hook may need the render lock: every hold of this thread is given up first.
    const int held = control ? control->ReleaseRenderLockFully() : 0;
    {
        std::lock_guard<std::mutex> guard(threadMutex_);
        if (thread_.joinable()) thread_.join();
        threadId_ = std::thread::id();
        // Nothing of this object runs any more: a later wait has nothing to wait for.
        pending = false;
        NoteThreaded(this, false);
    }
    if (control) control->ReacquireRenderLock(held);
    return 0;
}

void DownloadableObject::CancelDownload() {
    StopDependentDownloads();
    Cancel();
    if (!OnDownloadThread()) {
        WaitForDownload();
        return;
    }
    // Only a hook that deletes its own object gets here; the thread can only be let go.
    PRECONDITION(false, "A download object was deleted by its own thread");
    std::lock_guard<std::mutex> guard(threadMutex_);
    if (thread_.joinable()) thread_.detach();
    pending = false;
    NoteThreaded(this, false);
}

bool DownloadableObject::SetDecompressedFile(const char* path) {
    if (!path) path = "";
    if (!PRECONDITION(std::strlen(path) < kTextSize, "decompressed file path too long")) {
        StoreDecompressedFile("");
        return false;
    }
    StoreDecompressedFile(path);
    return true;
}

bool DownloadableObject::Decompress() {
    StoreDecompressedFile("");
    std::string extracted;
    bool ok = download_folders::Unpack(url, cacheFile, extracted);
    if (!ok) {
        WaitUnlessCancelled(this, 100);
        ok = download_folders::Unpack(url, cacheFile, extracted);
    }
    if (!ok || extracted.size() >= kTextSize) {
        theTrace().Write("End Downloading thread - fail");
        return false;
    }
    StoreDecompressedFile(extracted);
    theTrace().Write("~decomp");
    return true;
}
