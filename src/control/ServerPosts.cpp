/*
 * Turns the control's state into requests to the content server, all sent through the free
 * PostToServer, which drops the reply and reports only success or failure. The callers differ in
 * how they wait. The bill of materials is built first and then posted while window messages are
 * still served, the trace log goes out on the calling thread, and the user-status request runs on
 * a worker nobody waits for. The two background posts carry a stop flag; the trace upload has
 * none.
 */
#include "control/ServerPosts.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "control/BaseControl.h"
#include "control/Duzazododiza.h"
#include "foundation/HttpRequest.h"
#include "foundation/Registry.h"
#include "foundation/SerializableObject.h"
#include "foundation/Trace.h"
#include "platform/Files.h"

namespace {

// The format must consume exactly one double. With "%3.4f", 2.5 becomes "2.5000"; text beyond 127
// characters is cut off.
std::string Format(const char* format, double value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string BuildBillOfMaterials(BaseControl& control) {
    std::string xml = "<?xml version='1.0' ?>";
    xml += "<plan>";
    xml += "<defaultsList>";
    xml += Format("<groundHeight default=\"%3.4f\" />", control.floorState.GetDouble(9));
    xml += Format("<wallHeight default=\"%3.4f\" />", control.wallState.GetDouble(5));
    xml += "</defaultsList>";
    xml += "<fileInformation name=\"";
    AppendXmlEscaped(xml, control.planName);
    xml += "\" metric=\"";
    xml += control.globalState.GetBoolean(7) ? 'y' : 'n';
    xml += "\" />";
    control.LockRender();
    {
        // The render lock is taken before the list's lock and released after it. The inner scope
        // also destroys the iterator while the render lock is still held. Nodes that are not
        // SerializableObjects add nothing to the bill.
        LinkedListIterator it(control.scene);
        it.LockList();
        for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
            if (auto* object = dynamic_cast<SerializableObject*>(node))
                object->WriteObjectInformation(xml);
        }
        it.UnlockList();
    }
    control.UnlockRender();
    xml += "</plan>";
    return xml;
}

bool ReadTraceUploadBody(const char* path, std::string* body) {
    if (!path || !body) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file) return false;
    char head[kTraceHeadBytes];
    const size_t headRead = std::fread(head, 1, sizeof head, file.get());
    long size = 0;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
    // For a 5000-byte log the tail starts at 3976, so bytes 256 to 3975 are left out. If the size
    // cannot be found, size is not positive and the head alone is sent.
    const long tailStart =
        size > static_cast<long>(kTraceTailBytes) ? size - static_cast<long>(kTraceTailBytes) : 0;
    char tail[kTraceTailBytes];
    size_t tailRead = 0;
    if (size > 0 && std::fseek(file.get(), tailStart, SEEK_SET) == 0)
        tailRead = std::fread(tail, 1, sizeof tail, file.get());
    std::string bytes(head, headRead);
    bytes.append(tail, tailRead);
    // Sent as text: up to the first zero byte.
    body->assign(bytes.c_str());
    return true;
}

bool PostToServer(const char* domain, const char* query, const std::string& body,
                  const std::atomic<bool>* stop) {
    auto reply = std::make_unique<char[]>(kServerReplySize);
    const bool ok = DoHttpRequest(domain, query, reply.get(), kServerReplySize,
                                  body.empty() ? nullptr : body.c_str(), body.size(), stop);
    return POSTCONDITION(ok, "Post to server failed");
}

// ---- The control window's members ----------------------------------------------

platform::HRESULT CDuzazododiza::PostPlanXML() {
    // Built before the post starts, so the posting thread works on a finished string and does not
    // touch the scene.
    const std::string document = BuildBillOfMaterials(*this);
    char query[BaseControl::kPathSize * 2];
    std::snprintf(query, sizeof query, "%s?billMat=1&userID=%s", kQueryEntrancePage,
                  GetUserID().c_str());
    // The post is over when this answers (the page of the bill shows what it sent), but
    // it goes on a thread of its own meanwhile: a server that holds its answer leaves the
    // window drawing and answering. Closing the editor stops it.
    const std::string domain = contentDomain;
    // The lambdas refer to these locals, so they must outlive the post. Its result is dropped:
    // S_OK comes back even when the server could not be reached.
    std::atomic<bool> stop{false};
    WaitServingMessages([&] { ::PostToServer(domain.c_str(), query, document, &stop); },
                        [this] { return closing.load(); }, [&] { stop = true; });
    return platform::S_OK;
}

void CDuzazododiza::PostToServer(const char* query, const std::string& body) {
    ::PostToServer(contentDomain, query, body);
}

void CDuzazododiza::UploadPreviousTrace(bool upload) {
    const char* errorPath = theTrace().ErrorPath();
    if (!errorPath || !*errorPath) return;
    std::string body;
    if (upload && ReadTraceUploadBody(errorPath, &body)) {
        char query[BaseControl::kPathSize * 2];
        std::snprintf(query, sizeof query, "%s?errPost=1&userID=%s&fileName=%s", kQueryEntrancePage,
                      GetUserID().c_str(), "Kivora_trace.txt");
        PostToServer(query, body);
    }
    // Reached with or without an upload, and whether or not the post succeeded, so a log is sent
    // at most once. The body has been read and the file closed by now.
    platform::DeleteFile(errorPath);
}

void CDuzazododiza::QueryUserStatus() {
    // Asked on a thread of its own (nothing waits for the answer): a server that holds it
    // leaves the window answering. The control's end stops it.
    const std::string domain = contentDomain;
    // The domain is captured by value because the worker can outlive this call. The empty body
    // makes the request a GET.
    StartWorker([domain](const std::atomic<bool>& cancel) {
        ::PostToServer(domain.c_str(), kUserStatusPage, std::string(), &cancel);
    });
}
