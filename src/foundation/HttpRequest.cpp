/*
 * Carries out one blocking HTTP exchange: it checks the arguments, fills a platform request from
 * them, the stored proxy and the shared time-outs, sends it, and copies the body into the caller's
 * buffer. Failures after the argument checks leave through one helper that traces them and answers
 * false. The time-outs are atomics shared by all callers.
 */
#include "foundation/HttpRequest.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/Common.h"
#include "foundation/Registry.h"
#include "foundation/Trace.h"
#include "platform/Http.h"

namespace {

std::atomic<long> g_connectTimeoutMs{20000};
std::atomic<long> g_totalTimeoutMs{60000};

// The proxy the user set in the settings, or empty for the system's own.
std::string StoredProxy() {
    // A missing setting counts as disabled.
    double enabled = 0.0;
    if (!RegistryGetDouble("", "ProxyEnable", &enabled) || enabled == 0.0) return {};
    char address[260] = "";
    RegistryGetString("", "ProxyAddress", address, sizeof address);
    return address;
}

// Traces the error code, the server and the page of a failed request.
bool Failed(const char* server, const char* page, int code) {
    // TraceLastError takes no argument, so the code is handed over in errno.
    errno = code;
    TraceLastError();
    TraceWrite(server);
    TraceWrite(page);
    return false;
}

}  // namespace

// Requests copy both values while being set up, so a change does not reach one already being sent.
void SetHttpRequestTimeouts(long connectMs, long totalMs) {
    g_connectTimeoutMs = connectMs;
    g_totalTimeoutMs = totalMs;
}

bool DoHttpRequest(const char* server, const char* page, char* reply, size_t replySize,
                   const char* body, size_t bodyLength, const std::atomic<bool>* stop) {
    bool ready = PRECONDITION(server && *server, "serverDomain is NULL");
    // The check stands left of && so that it runs even after an earlier one failed, and each bad
    // argument is reported.
    ready = PRECONDITION(page && *page, "pageName is NULL") && ready;
    ready = PRECONDITION(reply && replySize > 0, "returnBuffer is NULL") && ready;
    ready = PRECONDITION(body || bodyLength == 0, "body is NULL") && ready;
    if (!ready) return false;
    // Emptied before the first step that can fail, so later failures leave a terminated text; a
    // failed precondition leaves the buffer untouched.
    reply[0] = '\0';

    platform::HttpRequest request;
    if (!NormalizeServerAddress(server, &request.host)) return Failed(server, page, EINVAL);
    request.path = page;
    request.post = bodyLength != 0;
    if (request.post) request.body.assign(body, bodyLength);
    request.contentType = "application/x-www-form-urlencoded";
    request.agent = "Kivora Control";
    request.noCache = true;
    request.proxy = StoredProxy();
    request.connectTimeoutMs = g_connectTimeoutMs;
    request.totalTimeoutMs = g_totalTimeoutMs;
    // One byte is kept for the terminator: a buffer of 1024 takes at most 1023 bytes of body.
    request.maxBodyBytes = replySize - 1;
    // The callback answers false once the flag is set. It holds only the pointer, so the flag must
    // outlive this call.
    if (stop) request.onProgress = [stop](uint64_t, uint64_t) { return !stop->load(); };

    const platform::HttpResponse response = platform::SendHttpRequest(request);
    if (!response.replied) {
        POSTCONDITION(false, "HttpSendRequest failed");
        TraceWrite(response.error.c_str());
        return Failed(server, page, response.errorCode);
    }
    const size_t length = std::min(response.body.size(), replySize - 1);
    std::memcpy(reply, response.body.data(), length);
    reply[length] = '\0';
    if (response.truncated) {
        const std::string line = "Reply cut at " + std::to_string(replySize - 1) + " bytes";
        TraceWrite(line.c_str());
    }
    // Checked after the copy, so the body of a 404, for example, is still in the buffer when the
    // call answers false. A cut reply with a 2xx status counts as success.
    if (response.status < 200 || response.status > 299) {
        const std::string line = "HTTP status " + std::to_string(response.status);
        TraceWrite(line.c_str());
        return Failed(server, page, EIO);
    }
    return true;
}
