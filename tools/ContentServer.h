#pragma once

#include <httplib.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "BoundedServer.h"

// The project's own content server: everything the programs ask of the content domain.
//
// Files come from the site folder (catalogue content, component cabinets, version list,
// pages), found by their path in lower case, as the catalogue names them; nothing outside
// the site is served (no hidden file, no link that leads out of it). Pages (".aspx",
// ".htm", ".html") are templates: "{{DOMAIN}}" becomes the host the request was sent to
// and "{{USERID}}" the request's user id. The query page "kvrQueryEntrance.aspx" answers
// the programs' commands: sign-in, page look-up, probe findings, recommended display
// settings, log and bill-of-materials uploads. Uploads are kept in the uploads folder,
// one file each, under "logs/", "bills/" and "probe/"; a new upload never takes the name
// of a file there, and each of these folders holds at most `uploadQuota` bytes. The page
// "BillMaterials.aspx" shows a user's latest bill as the list of materials
// (BillOfMaterialsPage.h), with the names of the site's catalogue.
//
// Accounts are read from the accounts file (Accounts.h), which lies outside the site: by
// default the site folder's path followed by ".accounts".
//
// A request it cannot answer gets an HTTP error: 404 for a missing file, 400 for a bad
// command or path, 405 for another method, 413 for an over-large body, 507 for an upload
// past the quota; BoundedServer.h tells the bounds of connections and requests.
class ContentServer {
public:
    // Bodies larger than this are refused.
    static constexpr size_t kMaxBodyBytes = 4 << 20;

    struct Limits {
        BoundedServer::Limits connections;
        uint64_t uploadQuota = 256ull << 20;
    };

    // The accounts file a site has when none is named.
    static std::string DefaultAccounts(const std::string& site);

    ContentServer(std::string site, std::string uploads, std::string accounts = {});
    ContentServer(std::string site, std::string uploads, std::string accounts,
                  const Limits& limits);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Listens on 127.0.0.1: on `port` when it is free (0 for any), else on a port the
    // system picks; serves on threads of its own. False when nothing could be bound, the
    // site cannot be opened or the accounts file lies inside the site (`Problem` says).
    bool Start(int port = 0);
    void Stop();
    const std::string& Problem() const { return problem_; }
    int Port() const { return port_; }
    // "127.0.0.1:<port>".
    std::string Address() const;
    const std::string& Uploads() const { return uploads_; }

    // How many uploads of each kind were kept.
    int UploadCount(const std::string& kind) const;

private:
    void Route();
    void Answer(const httplib::Request& request, httplib::Response& response);
    void Query(const httplib::Request& request, httplib::Response& response);
    void ServeFile(const httplib::Request& request, httplib::Response& response);
    void BillOfMaterials(const httplib::Request& request, httplib::Response& response);
    void Tip(const httplib::Request& request, httplib::Response& response);
    void ObjectPage(const httplib::Request& request, httplib::Response& response);
    // Keeps an upload under a name no file of its folder has: 200, or 507 when the
    // folder's quota would be passed, 500 when it could not be written (nothing is left
    // of it then).
    int Keep(const std::string& kind, const std::string& user, const std::string& name,
             const std::string& body);
    std::string SignIn(const std::string& user, const std::string& password) const;
    std::string Page(const httplib::Request& request, const std::string& text) const;
    // Reads a file of the site by its site path; false when it is not a regular file
    // reached inside the site.
    bool ReadSiteFile(const std::string& path, std::string* bytes) const;

    // What is known of an upload folder: the next number to try and the bytes it holds.
    struct Folder {
        bool counted = false;
        long next = 1;
        uint64_t bytes = 0;
    };

    std::string site_;
    std::string uploads_;
    std::string accounts_;
    Limits limits_;
    std::string problem_;
    int siteFd_ = -1;
    BoundedServer server_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, int> counts_;
    std::map<std::string, Folder> folders_;
};
