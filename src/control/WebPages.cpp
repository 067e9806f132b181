// The control's web pages: pop-up windows of its own (wizards, help, tips, the
// materials list, the account page) and pages in the user's browser.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "control/Duzazododiza.h"
#include "control/WebPopup.h"
#include "foundation/Common.h"
#include "foundation/Registry.h"
#include "foundation/Trace.h"

namespace {

constexpr const char* kTipFolder = "webKeys";
constexpr int kTipCount = 45;
constexpr int kTipWidth = 539;
constexpr int kTipHeight = 522;
constexpr size_t kCredentialSize = 260;

}  // namespace

// The pop-up is configured before Show, which places it by its size and starts the thread that
// reads these fields. Show also hands it to the pop-up list, which deletes it once its thread has
// ended, so it must not be touched afterwards.
void CDuzazododiza::OpenWebPopup(const char* address, int width, int height, bool topmost) {
    auto* popup = new (std::nothrow) WebPopup(nullptr);
    if (!popup) return;
    popup->SetURL(address);
    popup->SetSize(width, height);
    popup->SetTopmost(topmost);
    popup->Show();
}

void CDuzazododiza::OpenDomainPopup(const std::string& path, int width, int height) {
    char address[kPathSize];
    AttachPathToDomain(path.c_str(), address, sizeof address);
    // An empty result means there is no address to show, and no window opens.
    if (address[0]) OpenWebPopup(address, width, height, false);
}

std::string CDuzazododiza::NextTipAddress() {
    double stored = 0.0;
    // The number is only read here, so the same stored value gives the same tip again.
    RegistryReadDouble(kTipFolder, "curTip", &stored);
    // A stored number that is no tip's starts the tips over.
    int tip = std::isfinite(stored) && stored >= 0.0 && stored < kTipCount
                  ? static_cast<int>(stored) + 1
                  : 1;
    // Tips run from 1 to 44: a stored 43 gives 44, while 44 gives 45 and wraps to 1. The range
    // test above comes before the cast because converting NaN or a huge double to int is
    // undefined.
    if (tip >= kTipCount) tip = 1;
    char address[512];
    std::snprintf(address, sizeof address, "%s%s%i%s%i%s%i\n", contentDomain, "pages/Tips/Tips_",
                  tip, ".aspx?curnum=", tip, "&totalnum=", kTipCount);
    return address;
}

void CDuzazododiza::ShowNextTip() {
    OpenWebPopup(NextTipAddress().c_str(), kTipWidth, kTipHeight, true);
}

std::string CDuzazododiza::AccountPageAddress() {
    char user[kCredentialSize] = {};
    char password[kCredentialSize] = {};
    RegistryReadString("", "username", user, sizeof user);
    RegistryReadString("", "password", password, sizeof password);
    std::string name = user;
    std::string word = password;
    // Scrambling needs both values; if either is empty, both go into the address as they were
    // read.
    if (user[0] && password[0]) {
        name = ScrambleCredential(user);
        word = ScrambleCredential(password);
    }
    char entrance[kPathSize];
    AttachPathToDomain("kvrQueryEntrance.aspx", entrance, sizeof entrance);
    return std::string(entrance) + "?getPage=1&pageName=account&uName=" + name + "&upw=" + word;
}

// An empty string picks the fixed page for unknown objects. One starting with "name=" becomes the
// query of the generic page, so "name=chair" ends up as "genericObjectPage.aspx?name=chair". Other
// text is returned unchanged, without the domain.
std::string CDuzazododiza::ObjectPageAddress() {
    const std::string object = globalState.GetString(3);
    char address[kPathSize];
    if (object.empty()) {
        AttachPathToDomain("Duzazododiza/genericObjectPages/UnknownObjectPage.htm", address,
                           sizeof address);
        return address;
    }
    if (object.compare(0, 5, "name=") == 0) {
        AttachPathToDomain("Duzazododiza/genericObjectPages/genericObjectPage.aspx?", address,
                           sizeof address);
        return std::string(address) + object;
    }
    return object;
}

// Uses the same user ID that PostPlanXML sends with the bill, so the two have to stay in step.
std::string CDuzazododiza::MaterialsPageAddress() {
    char address[kPathSize];
    AttachPathToDomain(("/BillMaterials.aspx?filename=" + GetUserID() + ".xml").c_str(), address,
                       sizeof address);
    return address;
}
