/*
 * Sends an HTTP request and blocks until a reply, an error or a stop by the caller can be returned
 * in an HttpResponse. The host is checked for its form and then against the process-wide reach
 * before the library is loaded, so a refused request costs no load. During the transfer the
 * library calls WriteBody and ReportProgress, which share one BodySink on SendHttpRequest's stack.
 * Its flags afterwards tell a caller's stop and a body cut at the limit from a real failure.
 */
#include "platform/Http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <strings.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "LazyLibrary.h"

namespace platform {
namespace {

// The HTTP library and the many it brings (TLS, Kerberos, LDAP and more) are loaded on
// the first request, not at every process start.
#define KIVORA_CURL_ENTRIES(X)          \
    X(curl_global_init, globalInit)     \
    X(curl_easy_init, easyInit)         \
    X(curl_easy_setopt, easySetopt)     \
    X(curl_easy_perform, easyPerform)   \
    X(curl_easy_getinfo, easyGetinfo)   \
    X(curl_easy_strerror, easyStrerror) \
    X(curl_easy_cleanup, easyCleanup)   \
    X(curl_slist_append, slistAppend)   \
    X(curl_slist_free_all, slistFreeAll)
KIVORA_LAZY_TABLE(CurlLibrary, KIVORA_CURL_ENTRIES)

const CurlLibrary& Curl() {
    // A failed load is kept like a good one: later calls see the same error and do not try again.
    // The library's global start waits until every entry is bound, as globalInit could be null
    // otherwise.
    return LoadedOnce<CurlLibrary>(
        "the HTTP library", {"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"},
        [](LazyLibrary& from, CurlLibrary& into) {
            KIVORA_CURL_ENTRIES(KIVORA_LAZY_BIND)
            if (from.Usable()) into.globalInit(CURL_GLOBAL_DEFAULT);
        });
}

bool IsHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// A host name or IPv4 address, or a bracketed IPv6 address, then an optional ":port".
bool IsPlainHost(const std::string& host) {
    // What passes goes into the URL as it stands, so characters that would end the host part, such
    // as '/' or '@', must fail here. For "[::1]:80" the bracket closes at 4, i becomes 5, and the
    // two digits after the colon pass.
    size_t i = 0;
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos || close == 1) return false;
        for (size_t k = 1; k < close; ++k)
            if (!std::isxdigit(static_cast<unsigned char>(host[k])) && host[k] != ':' &&
                host[k] != '.')
                return false;
        i = close + 1;
    } else {
        while (i < host.size() && IsHostCharacter(host[i])) ++i;
        if (i == 0) return false;
    }
    if (i == host.size()) return true;
    if (host[i] != ':' || i + 1 == host.size() || host.size() - i - 1 > 5) return false;
    for (++i; i < host.size(); ++i)
        if (host[i] < '0' || host[i] > '9') return false;
    return true;
}

// Escapes spaces, control bytes and everything from 0x7F up, and adds a missing leading slash: "a
// b" becomes "/a%20b". '%' and '?' pass unchanged, so escapes and a query already in the path
// survive.
std::string EncodePath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    if (path.empty() || path[0] != '/') out += '/';
    // The byte must be unsigned: 0xE9 then gives the digits 14 and 9, "%E9", where a negative char
    // would index outside kHex.
    for (unsigned char c : path) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// received never exceeds limit, because WriteBody delivers at most the room left; its subtraction
// relies on that. body stays empty when the request has an onBody.
struct BodySink {
    std::string* body;
    size_t limit;
    const HttpRequest* request;
    size_t received = 0;
    bool truncated = false;
    bool aborted = false;
};

bool Deliver(BodySink* sink, const char* data, size_t n) {
    sink->received += n;
    if (!sink->request->onBody) {
        sink->body->append(data, n);
        return true;
    }
    // With no room left WriteBody delivers zero bytes, which count as taken without a call to
    // onBody.
    if (n == 0 || sink->request->onBody(data, n)) return true;
    sink->aborted = true;
    return false;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t n = size * count;
    // With a limit of 100 and 90 bytes received, a block of 25 has room for 10: those are
    // delivered, truncated is set, and returning 0 ends the transfer with CURLE_WRITE_ERROR. A
    // body of exactly 100 bytes is not truncated.
    const size_t room = sink->limit - sink->received;
    if (n <= room) return Deliver(sink, data, n) ? n : 0;
    if (Deliver(sink, data, room)) sink->truncated = true;
    return 0;  // stops the transfer: the rest is not wanted
}

int ReportProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* sink = static_cast<BodySink*>(user);
    const auto received = static_cast<uint64_t>(now > 0 ? now : 0);
    const auto expected = static_cast<uint64_t>(total > 0 ? total : 0);
    if (sink->request->onProgress(received, expected)) return 0;
    sink->aborted = true;
    return 1;  // stops the transfer
}

// The system's own error number wins for a failed connection and for unlisted codes; ECONNREFUSED
// or EIO stands in when it is 0.
int ErrnoFor(CURLcode code, long osErrno) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return ETIMEDOUT;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return EHOSTUNREACH;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return EINVAL;
        case CURLE_COULDNT_CONNECT:
            return osErrno ? static_cast<int>(osErrno) : ECONNREFUSED;
        default:
            return osErrno ? static_cast<int>(osErrno) : EIO;
    }
}

std::atomic<RequestReach> g_reach{RequestReach::kEveryHost};

// "localhost", an address of 127.0.0.0/8 or "[::1]", with or without a port.
bool IsLoopbackHost(const std::string& host) {
    const std::string name = host.substr(0, host[0] == '[' ? host.find(']') + 1 : host.find(':'));
    if (name == "[::1]" || strcasecmp(name.c_str(), "localhost") == 0) return true;
    in_addr address{};
    return inet_pton(AF_INET, name.c_str(), &address) == 1 &&
           (ntohl(address.s_addr) >> 24) == 127;
}

bool Reachable(const HttpRequest& request) {
    switch (g_reach.load()) {
        case RequestReach::kEveryHost:
            return true;
        case RequestReach::kLoopbackOnly:
            // With a proxy the connection goes to the proxy, so its address is the one that
            // counts.
            return IsLoopbackHost(request.proxy.empty() ? request.host : request.proxy);
        case RequestReach::kNoHost:
            break;
    }
    return false;
}

}  // namespace

// Returns the former reach, so that a caller can restore it.
RequestReach SetRequestReach(RequestReach reach) {
    return g_reach.exchange(reach);
}

void LoadHttpLibrary() {
    Curl();
}

HttpResponse SendHttpRequest(const HttpRequest& request) {
    HttpResponse response;
    if (!IsPlainHost(request.host)) {
        response.error = "not a host name: \"" + request.host + "\"";
        response.errorCode = EINVAL;
        return response;
    }
    if (!Reachable(request)) {
        response.error = kRequestRefused + request.host;
        response.errorCode = ECONNREFUSED;
        return response;
    }
    const CurlLibrary& lib = Curl();
    if (!lib.error.empty()) {
        response.error = lib.error;
        response.errorCode = ELIBACC;
        return response;
    }
    CURL* curl = lib.easyInit();
    if (!curl) {
        response.error = "cannot start an HTTP session";
        response.errorCode = ENOMEM;
        return response;
    }

    const std::string url = "http://" + request.host + EncodePath(request.path);
    // Starts empty, so that a failure without a text of its own falls back on easyStrerror.
    char errorText[CURL_ERROR_SIZE] = "";
    BodySink sink{&response.body, request.maxBodyBytes, &request};
    curl_slist* headers = nullptr;
    if (!request.contentType.empty())
        headers = lib.slistAppend(headers, ("Content-Type: " + request.contentType).c_str());
    if (request.noCache) {
        headers = lib.slistAppend(headers, "Pragma: no-cache");
        headers = lib.slistAppend(headers, "Cache-Control: no-cache");
    }
    // A name with nothing after the colon removes the header. Otherwise the library may send
    // "Expect: 100-continue" with a larger body and wait for the server before sending it.
    headers = lib.slistAppend(headers, "Expect:");

    lib.easySetopt(curl, CURLOPT_URL, url.c_str());
    lib.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easySetopt(curl, CURLOPT_MAXREDIRS, 10L);
    lib.easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps the library from using signals for its timeouts, which could disturb other threads.
    lib.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib.easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    lib.easySetopt(curl, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    lib.easySetopt(curl, CURLOPT_ERRORBUFFER, errorText);
    lib.easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    lib.easySetopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    lib.easySetopt(curl, CURLOPT_WRITEDATA, &sink);
    if (request.onProgress) {
        lib.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, ReportProgress);
        lib.easySetopt(curl, CURLOPT_XFERINFODATA, &sink);
        lib.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (!request.agent.empty()) lib.easySetopt(curl, CURLOPT_USERAGENT, request.agent.c_str());
    if (!request.proxy.empty()) {
        lib.easySetopt(curl, CURLOPT_PROXY, request.proxy.c_str());
        lib.easySetopt(curl, CURLOPT_NOPROXY, "");
    }
    if (request.post) {
        lib.easySetopt(curl, CURLOPT_POST, 1L);
        // The library keeps only the pointer, so request.body must stay unchanged until
        // easyPerform returns. The explicit size lets the body contain zero bytes.
        lib.easySetopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        lib.easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
    } else {
        lib.easySetopt(curl, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = lib.easyPerform(curl);
    long status = 0;
    lib.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Checked before the result code, since a caller's stop also ends the transfer with an error.
    if (sink.aborted) {
        response.aborted = true;
        response.error = "stopped by the caller";
        response.errorCode = ECANCELED;
        response.body.clear();
    } else if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && sink.truncated)) {
        // Any status is a reply, even 404 or 500, and so is a write error that came only from
        // cutting the body at its limit.
        response.replied = true;
        response.status = static_cast<int>(status);
        response.truncated = sink.truncated;
    } else {
        long osErrno = 0;
        lib.easyGetinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
        response.error = errorText[0] ? errorText : lib.easyStrerror(code);
        response.errorCode = ErrnoFor(code, osErrno);
        response.body.clear();
    }
    // The handle only points to this list, so it is freed after the transfer.
    lib.slistFreeAll(headers);
    lib.easyCleanup(curl);
    return response;
}

}  // namespace platform
