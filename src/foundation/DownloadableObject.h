#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/DownloadCallback.h"

// Base of every object that fetches content from the server: a model, a texture, a
// material, a light, dropped content, a description file. It fetches an address into the
// download cache, extracts the cabinet that arrived when the object is flagged as
// compressed, and calls the object's completion hook, which reads what arrived.
//
// While the control runs with no wait screen up, StartDownload fetches on a thread of the
// object's own; otherwise (before the control runs, during a plan load) the fetch happens
// at once on the calling thread.
//
// Lifetime: the object's owner ends a running download before the object goes, through
// WaitForDownload or CancelDownload. A derived class whose hook could still run calls
// CancelDownload() first in its own destructor (the base destructor does it too, but by
// then the derived part is gone). A hook never deletes its own object: the owner deletes
// it after the download returned or was waited for.
class DownloadableObject : public DownloadCallback {
public:
    // Size of the address and path texts, terminator included.
    static constexpr size_t kTextSize = 260;

    DownloadableObject();
    ~DownloadableObject() override;

    // Progress of the fetch, on the fetching thread: the shared progress value (a
    // percentage) follows the download whose address is the control's status text.
    platform::HRESULT OnProgress(uint64_t progress, uint64_t progressMax, uint32_t statusCode,
                                 const char* statusText) override;

    // The derived class's hook, called once the file is in place (after the extraction,
    // whether or not that worked; a failed extraction leaves no decompressed file). Runs on
    // the download thread for a threaded download.
    virtual int OnDownloadComplete() = 0;
    // Unpacks the cache file into the process's download folder (download_folders; a
    // cabinet this process unpacked before is not unpacked again) and keeps the path of
    // its last member as the decompressed file, which stays while the process lives.
    // False, leaving no decompressed file, when it fails twice.
    virtual bool Decompress();

    // Fetches `url` on a thread of its own when the control runs, else (and when called
    // from this object's own download thread) as DownloadNow. A previous download of this
    // object is waited for first. False, with a trace, for an empty or over-long address.
    bool StartDownload(const char* url);
    // Fetches `url` on a thread of its own, whatever the control is doing (the object's
    // hook then runs on that thread). False, starting nothing, for an empty or over-long
    // address; once it answers true the object may be the thread's to hand over.
    bool StartThreadedDownload(const char* url);
    // Fetches `url` on the calling thread, extracts it when compressed and calls the hook.
    // True when the file arrived (and the hook ran).
    bool DownloadNow(const char* url);
    // Waits for the end of this object's download thread, with the caller's holds on the
    // render lock given up meanwhile and taken back after. 0, at once and leaving the lock
    // alone, when none runs; 0 after the wait; -1 (with a trace) when called from the
    // download thread itself.
    int WaitForDownload();
    // Download threads of every object that are running now.
    static int RunningDownloads();
    // Asks every download of the process to stop and waits for each, the control's end
    // among them: their threads call members of the control, which must still be whole.
    static void CancelAll();
    // Asks a running download to stop (its hook is then not called) and waits for it.
    void CancelDownload();

    // While one lives, every download that runs at once on the thread that made it (an
    // object's own, and those of whatever it makes on the way: a model's geometry, a
    // material's pictures) ends as soon as `stop` answers true: a piece of work that
    // fetches on its thread can be given up whatever it is fetching. Scopes nest; the
    // innermost one holds.
    class StopScope {
    public:
        explicit StopScope(std::function<bool()> stop);
        ~StopScope();
        StopScope(const StopScope&) = delete;
        StopScope& operator=(const StopScope&) = delete;
        // Whether the scope of the calling thread asks its downloads to stop.
        static bool Stopped();

    private:
        std::function<bool()> stop_;
        StopScope* outer_;
    };

    const char* GetURL() const { return url.c_str(); }
    // The host of the address ("host" or "host:port" of "http://host:port/path"): the
    // domain that relative addresses in a downloaded description are joined to.
    const char* GetHostPart() const { return hostPart.c_str(); }
    const char* GetCacheFile() const { return cacheFile.c_str(); }
    // The cache file as it stands, for a thread other than the download's while the
    // object may still be downloading (an undo step writing a material's keys).
    std::string CacheFileNow() const {
        std::lock_guard<std::mutex> hold(decompressedFileMutex_);
        return cacheFile;
    }
    const char* GetDecompressedFile() const { return decompressedFile.c_str(); }
    // The decompressed file as it stands, for a thread other than the download's while
    // the object may still be downloading.
    std::string DecompressedFileNow() const {
        std::lock_guard<std::mutex> hold(decompressedFileMutex_);
        return decompressedFile;
    }
    // The cache file the download reported.
    const char* GetCacheFileName() const { return cacheFileName.c_str(); }
    uint32_t GetLastStatus() const { return lastStatus.load(); }
    bool IsCompressed() const { return isCompressed != 0; }
    void SetCompressed(bool compressed) { isCompressed = compressed ? 1 : 0; }
    // Set from the start of a threaded download until it has been waited for.
    bool IsPending() const { return pending.load(); }
    // When bytes of this object's download last arrived, or its fetch began: a wait for the
    // download gives it up only once it has received nothing for a while.
    std::chrono::steady_clock::time_point LastProgress() const {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(lastProgress_.load()));
    }
    // The identity under which this object owns the control's progress bar.
    intptr_t ProgressOwnerId() const {
        return reinterpret_cast<intptr_t>(static_cast<const DownloadableObject*>(this));
    }

protected:
    // Notes the bytes a fetch has received so far (on the fetching thread).
    void NoteProgress(uint64_t progress) {
        if (progress == progressSeen_) return;
        progressSeen_ = progress;
        lastProgress_ = std::chrono::steady_clock::now().time_since_epoch().count();
    }
    // The download thread's work: fetch, extract, hook.
    virtual void DownloadThreadBody();
    // Called on the starting thread as a download begins, before anything is fetched.
    virtual void OnDownloadStart() {}
    // Called on the download thread when a threaded download ends without
    // OnDownloadComplete (nothing fetched, or cancelled).
    virtual void OnDownloadGivenUp() {}
    // Called first by CancelDownload (so first in a destructor that calls it): downloads
    // of other objects that would hand what they bring to this one are asked to stop and
    // let go of it. Nothing is waited for.
    virtual void StopDependentDownloads() {}
    // Runs `body` on this object's download thread (after the previous one ended) so that
    // it is waited for and cancelled like a download; on the download thread itself, runs
    // it at once. For loads of a file already at hand.
    void StartDownloadThread(std::function<void()> body);
    // Sets the decompressed file's path; false (with a trace, the path cleared) when it
    // does not fit in kTextSize.
    bool SetDecompressedFile(const char* path);

    // Each text is shorter than kTextSize (SetDecompressedFile and the download keep
    // them so); most objects never set most of them.
    std::string url;
    std::string hostPart;
    std::string cacheFile;
    std::string decompressedFile;
    std::string cacheFileName;
    // Guards cacheFile and decompressedFile where the download thread sets them while
    // the UI thread may read them (an undo step writing the object's keys, another model
    // of the same address taking its file).
    mutable std::mutex decompressedFileMutex_;
    void StoreCacheFile(std::string path) {
        std::lock_guard<std::mutex> hold(decompressedFileMutex_);
        cacheFile = std::move(path);
    }
    void StoreDecompressedFile(std::string path) {
        std::lock_guard<std::mutex> hold(decompressedFileMutex_);
        decompressedFile = std::move(path);
    }
    uint8_t isCompressed = 0;
    std::atomic<uint32_t> lastStatus{0};
    std::atomic<bool> pending{false};
    // Whether the caller runs on this object's own download thread.
    bool OnDownloadThread() const;

private:
    // Copies `text` into `url` and its host into `hostPart`; false with a trace when it
    // is empty or does not fit.
    bool TakeURL(const char* text);
    // Fetches the address into the download cache; cacheFile names what arrived.
    bool FetchToCache();

    // Set when the last fetch failed without reaching its server.
    bool unreachable_ = false;
    std::atomic<std::chrono::steady_clock::rep> lastProgress_{0};
    uint64_t progressSeen_ = 0;
    std::mutex threadMutex_;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
};

// The host of an address: after an optional "http:" and the slashes, up to the next
// blank, '/' or '\'; a ':' followed by a port number stays, any other ':' ends it.
std::string HostPartOf(const char* address);

class BaseControl;
// The address with the same path on the control's content domain, when `address` names
// another host; empty otherwise (no domain, the same host, no path).
std::string OnContentDomain(const BaseControl& control, const std::string& address);
