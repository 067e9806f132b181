/*
 * Hosts the editor control in a child window and passes the program's requests on to it. Creating
 * the window leads to OnInitDialog, which creates the control, opens a buffered plan and hands
 * over the server's address. The calls to the editor go through editor_, which
 * QueryControlInterface fills, and they check it first, so a failed creation leaves an object that
 * can still be called.
 */
#include "host/KivoraClient.h"

#include "foundation/Trace.h"
#include "host/CommandLine.h"
#include "host/HostResources.h"
#include "platform/Automation.h"

namespace {

// The in-value of isReadyToClose that gives the save question a Cancel button.
constexpr int32_t kAskWithCancel = 0x0F0F0F0F;
// The in-value of isReadyToClose that asks nothing and keeps unsaved changes for the next
// start.
constexpr int32_t kKeepChangesAndClose = 0x0E0E0E0E;

}  // namespace

KivoraClient::KivoraClient() : WindowedCOMObject(platform::Guid{}, IDuzazododiza::kIid) {
    platform::ParseGuid(kEditorClassId, &classId_);
}

KivoraClient::~KivoraClient() {
    // The editor's interface is given up before the base class releases the object it came from.
    editor_.Reset();
    ReleaseObject();
}

platform::HRESULT KivoraClient::Create(platform::WindowHandle parent, int x, int y, int width,
                                       int height) {
    return CreateClientWindow(parent, x, y, width, height);
}

int KivoraClient::OnInitDialog() {
    CreateControl();
    POSTCONDITION(SetDomain(), "Failed to set the duzazododiza's domain");
    return 1;
}

platform::HRESULT KivoraClient::CreateControl() {
    const platform::HRESULT hr = InitializeWindowAndObject(kEditorClassId);
    // The buffered name may have been set before the editor existed; this is where such a plan
    // gets opened.
    if (platform::Succeeded(hr)) OpenBufferedFile();
    return hr;
}

platform::HRESULT KivoraClient::QueryControlInterface() {
    if (!object_) return platform::E_POINTER;
    return object_->QueryInterface(IDuzazododiza::kIid, editor_.OutParam());
}

bool KivoraClient::SetDomain() {
    const std::string domain = ComponentDomain();
    if (domain.empty() || !editor_) return false;
    platform::ScopedBstr text(domain.c_str());
    return platform::Succeeded(editor_->SetDomain(text.Get()));
}

bool KivoraClient::OpenBufferedFile() {
    const std::string& name = BufferedFileName();
    if (name.empty() || !editor_) return false;
    platform::ScopedBstr text(name.c_str());
    const platform::HRESULT hr = editor_->LoadLocalPlan(text.Get());
    // S_FALSE counts as success for Succeeded, so it is ruled out separately: it means that no
    // load started.
    return platform::Succeeded(hr) && hr != platform::S_FALSE;
}

bool KivoraClient::TranslateAccelerator(const platform::Message& message) {
    // Only S_OK means the key was used. Other answers, success codes included, leave the message
    // to be dispatched.
    return windowed_ && windowed_->TranslateAccelerator(message) == platform::S_OK;
}

int KivoraClient::OnKeyDown(platform::WParam, platform::LParam) {
    // The message loop offered the key to the editor's shortcuts before it came here.
    return 1;
}

// The variable carries the request in and the answer out: it starts as kAskWithCancel and comes
// back as 0 when the program must stay open. A missing or failing editor gives true, so it cannot
// keep the window from closing.
bool KivoraClient::IsReadyToClose() {
    if (!editor_) return true;
    int32_t ready = kAskWithCancel;
    if (platform::Failed(editor_->get_isReadyToClose(&ready))) return true;
    return ready != 0;
}

void KivoraClient::CloseKeepingChanges() {
    if (!editor_) return;
    int32_t ready = kKeepChangesAndClose;
    // The answer is ignored because the program ends whatever it is.
    editor_->get_isReadyToClose(&ready);
}
