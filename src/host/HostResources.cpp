/*
 * Holds the host's message texts and builds its dialogs in code. HostString looks a text up by
 * number, while LoadHostDialog adds a template's controls one by one to a box the caller owns. The
 * control ids given here are the ones by which dialog code finds its fields and buttons again, so
 * both sides must use the same constants.
 */
#include "host/HostResources.h"

#include "platform/DialogBox.h"
#include "platform/StringResources.h"

using platform::ControlKind;

namespace {

// Message texts and their titles are separate entries, and the numbers do not run in parallel: by
// their wording, text 9 (old driver) belongs with title 12 and text 10 (no accelerated driver)
// with title 11. The numbers have gaps, so an entry's position says nothing about its id.
constexpr platform::StringResource kStrings[] = {
    {1, "The password entered is invalid"},
    {2, "The E-Mail address entered is invalid"},
    {3, "Log-in failed (unknown error)"},
    {5, "Invalid Password"},
    {6, "Invalid E-Mail"},
    {7, "Error"},
    {9,
     "The driver of your video card is older than Kivora needs.  Install the newest driver "
     "from the maker of your video card or from your system's updates, then start Kivora "
     "again.  The help pages on the Kivora web site list drivers known to work, and our "
     "support team can help when the trouble stays."},
    {10,
     "No accelerated OpenGL driver was found for your video card, so Kivora could only draw "
     "slowly in software.  Install the driver for your video card (your system's driver "
     "manager can do it), then start Kivora again.  The help pages on the Kivora web site "
     "explain how, and our support team can help when the trouble stays."},
    {11, "Video Card Not Configured:"},
    {12, "Old Video Card Or Driver:"},
    {13,
     "An internet connection was not detected on this computer.  You must be connected to the "
     "internet for Kivora to function properly.\nCheck that your firewall software is not "
     "blocking Kivora from Internet access."},
    {14, "No Internet Connection Available"},
    {20,
     "Kivora cannot take plans from a later start while this window is open.  Open them "
     "here with Open... on the File menu instead."},
    {21, "Plans Cannot Be Handed Over"},
};

// The count is worked out from the array, so a new string needs only its own entry above.
constexpr platform::StringTable kTable(kStrings, sizeof kStrings / sizeof kStrings[0]);

// Labels carry ids of their own above the controls' ids.
constexpr uint32_t kLabel = 2000;

}  // namespace

const char* HostString(uint32_t id) {
    const char* text = kTable.Find(id);
    // An unknown id gives an empty text instead of null, so callers can use the result without a
    // check.
    return text ? text : "";
}

// Each case fills in the caption and controls and returns true. An unknown id returns false before
// anything is added to the box.
bool LoadHostDialog(uint32_t id, platform::DialogBox& box) {
    switch (id) {
        case kSignInDialog:
            box.SetCaption("Kivora Login");
            // Label ids start again at kLabel + 1 in each template; they need to differ only
            // within one box. At 2001 and up they stay clear of the named control ids, which end
            // at 1016.
            box.Add(ControlKind::Static, kLabel + 1, "Email Address:");
            box.Add(ControlKind::Edit, kIdEmail);
            box.Add(ControlKind::Static, kLabel + 2, "Password:");
            // Add returns the new control, so a property beyond id and text can be set on the
            // spot.
            box.Add(ControlKind::Edit, kIdPassword).password = true;
            box.Add(ControlKind::Button, kIdOk, "Login");
            box.Add(ControlKind::Button, kIdAdvanced, "Advanced");
            box.Add(ControlKind::CheckBox, kIdAutoSignIn, "Don't show this dialog again");
            return true;
        // This template and the update one have no buttons, so they offer the person nothing to
        // answer; the code that shows them has to end them.
        case kSignInWaitDialog:
            box.SetCaption("Please Wait..");
            box.Add(ControlKind::Static, kLabel + 1, "Please wait while Kivora signs in.");
            return true;
        case kUpdateDialog:
            box.SetCaption("Updating");
            box.Add(ControlKind::Static, kLabel + 1, "Please Wait while Kivora is updating.");
            return true;
        case kProbeResultDialog:
            box.SetCaption("Incompatibilities Found");
            box.Add(ControlKind::Static, kLabel + 1,
                    "We're sorry, but we've encountered the following trouble while installing "
                    "Kivora on your machine.  Please correct the problems below and try again.");
            // The picture takes its number from the label range, though it is no label; a further
            // label here would need kLabel + 3.
            box.Add(ControlKind::Picture, kLabel + 2).bitmap = kProbeBitmap;
            // Added without text, because what goes here depends on what the probe found; the
            // dialog's own code has to supply it.
            box.Add(ControlKind::Static, kIdProbeTrouble);
            box.Add(ControlKind::Static, kIdProbeAdvice,
                    "*It is strongly recommended that you close Kivora and update your system "
                    "before continuing or Kivora may not function correctly.");
            // The roles are the reverse of what the ids suggest: OK closes the program and Cancel
            // goes on. A handler for kIdCancel here must not be written as giving up.
            box.Add(ControlKind::Button, kIdOk, "Close Kivora");
            box.Add(ControlKind::Button, kIdCancel, "Try It Anyway");
            return true;
        case kProxyDialog:
            box.SetCaption("Advanced Settings");
            box.Add(ControlKind::CheckBox, kIdUseProxy,
                    "Use proxy server to connect to Kivora.  (Not necessary if your system is "
                    "configured to use a proxy.)");
            // Unlike plain labels, these two have named ids of their own, so dialog code can
            // address them together with their edit fields.
            box.Add(ControlKind::Static, kIdProxyAddressLabel, "Address :");
            box.Add(ControlKind::Edit, kIdProxyAddress);
            box.Add(ControlKind::Static, kIdProxyPortLabel, "Port :");
            box.Add(ControlKind::Edit, kIdProxyPort);
            box.Add(ControlKind::Button, kIdOk, "OK");
            box.Add(ControlKind::Button, kIdCancel, "Cancel");
            return true;
        default:
            return false;
    }
}
