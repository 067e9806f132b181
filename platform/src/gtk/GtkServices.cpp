// The display module's further entry points (../DisplayServices.h): the screen's
// geometry, the system pointer, the font dialog and printing (GtkPrint.cpp).

#include <cmath>
#include <functional>
#include <mutex>
#include <string>

#include "../Display.h"
#include "../DisplayServices.h"
#include "GtkInternal.h"
#include "platform/Window.h"
// After the layer's headers: Xlib's macros would clash with their names.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace platform::display {
namespace {

// Points of a 96-dot-per-inch screen per pixel of font height.
constexpr double kPointsPerPixel = 0.75;

std::mutex screenMutex;
Size lastScreen;

// An X connection of the module's own for the calls that do not need GTK: usable from
// any thread, one call at a time.
std::mutex ownMutex;
Display* OwnConnection() {
    static Display* const own = OpenConnection(DisplayName().c_str());
    return own;
}

bool ReadScreenSize(Size* size) {
    if (!Active() || !size) return false;
    if (OnUiThread()) {
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
        if (!monitor && display && gdk_display_get_n_monitors(display) > 0)
            monitor = gdk_display_get_monitor(display, 0);
        if (monitor) {
            GdkRectangle r;
            gdk_monitor_get_geometry(monitor, &r);
            if (r.width > 0 && r.height > 0) {
                std::lock_guard<std::mutex> hold(screenMutex);
                lastScreen = Size{r.width, r.height};
            }
        }
    }
    {
        std::lock_guard<std::mutex> hold(screenMutex);
        if (lastScreen.width > 0 && lastScreen.height > 0) {
            *size = lastScreen;
            return true;
        }
    }
    // Asked before GTK runs, or from another thread before the UI thread read it: the
    // X screen's own size.
    std::lock_guard<std::mutex> hold(ownMutex);
    Display* x = OwnConnection();
    if (!x) return false;
    const int screen = DefaultScreen(x);
    *size = Size{DisplayWidth(x, screen), DisplayHeight(x, screen)};
    return size->width > 0 && size->height > 0;
}

bool Warp(int x, int y) {
    if (!Active()) return false;
    std::lock_guard<std::mutex> hold(ownMutex);
    Display* own = OwnConnection();
    if (!own) return false;
    XWarpPointer(own, None, DefaultRootWindow(own), 0, 0, 0, 0, x, y);
    XSync(own, False);
    return true;
}

template <class T>
T OnUi(const std::function<T()>& body) {
    if (OnUiThread()) return body();
    T result{};
    RunOnUiAndWait([&] { result = body(); });
    return result;
}

bool ChooseFont(const FontDialogRequest& request, FontChoice* chosen) {
    FontChoice choice;
    AdoptUiThread();
    const bool ok = OnUi<bool>([&] {
        GtkWidget* dialog = gtk_dialog_new_with_buttons("Font", nullptr, GTK_DIALOG_MODAL,
                                                        "_Cancel", GTK_RESPONSE_CANCEL, "_OK",
                                                        GTK_RESPONSE_ACCEPT, nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
        // The chooser's list is built from a description that names these types; they
        // are known only once something asked for them, and an unknown one leaves the
        // list without columns (and the program down).
        g_type_ensure(PANGO_TYPE_FONT_FAMILY);
        g_type_ensure(PANGO_TYPE_FONT_FACE);
        GtkWidget* fonts = gtk_font_chooser_widget_new();
        GtkFontChooser* chooser = GTK_FONT_CHOOSER(fonts);
        gtk_font_chooser_set_show_preview_entry(chooser, TRUE);
        PangoFontDescription* start = pango_font_description_new();
        if (!request.face.empty()) pango_font_description_set_family(start, request.face.c_str());
        const double points = std::isfinite(request.height) && request.height > 0.0
                                  ? request.height * kPointsPerPixel
                                  : 12.0;
        pango_font_description_set_size(start, static_cast<gint>(std::lround(points * PANGO_SCALE)));
        gtk_font_chooser_set_font_desc(chooser, start);
        pango_font_description_free(start);
        gtk_widget_set_vexpand(fonts, TRUE);
        gtk_box_pack_start(GTK_BOX(content), fonts, TRUE, TRUE, 0);

        GtkWidget* colour = nullptr;
        if ((request.flags & kFontEffects) != 0) {
            GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
            gtk_box_pack_start(GTK_BOX(row), gtk_label_new_with_mnemonic("Co_lour:"), FALSE, FALSE, 0);
            const GdkRGBA rgba{request.color[0] / 255.0, request.color[1] / 255.0,
                               request.color[2] / 255.0, 1.0};
            colour = gtk_color_button_new_with_rgba(&rgba);
            gtk_box_pack_start(GTK_BOX(row), colour, FALSE, FALSE, 0);
            gtk_box_pack_start(GTK_BOX(content), row, FALSE, FALSE, 6);
        }
        gtk_window_set_default_size(GTK_WINDOW(dialog), 480, 420);
        // Return in the list or the preview takes the font as the OK button does.
        g_signal_connect(fonts, "font-activated",
                         G_CALLBACK(+[](GtkFontChooser*, gchar*, gpointer d) {
                             gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
                         }),
                         dialog);

        bool accepted = false;
        if (RunDialogAbove(dialog, kNoWindow) == GTK_RESPONSE_ACCEPT) {
            PangoFontDescription* picked = gtk_font_chooser_get_font_desc(chooser);
            if (picked) {
                const char* family = pango_font_description_get_family(picked);
                const gint size = pango_font_description_get_size(picked);
                if (family && *family && size > 0) {
                    choice.face = family;
                    const double pts = static_cast<double>(size) / PANGO_SCALE;
                    choice.height = pango_font_description_get_size_is_absolute(picked)
                                        ? pts
                                        : pts / kPointsPerPixel;
                    accepted = true;
                }
                pango_font_description_free(picked);
            }
            if (colour) {
                GdkRGBA rgba;
                gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(colour), &rgba);
                choice.color[0] = static_cast<uint8_t>(std::lround(std::fmin(1.0, std::fmax(0.0, rgba.red)) * 255.0));
                choice.color[1] = static_cast<uint8_t>(std::lround(std::fmin(1.0, std::fmax(0.0, rgba.green)) * 255.0));
                choice.color[2] = static_cast<uint8_t>(std::lround(std::fmin(1.0, std::fmax(0.0, rgba.blue)) * 255.0));
            } else {
                for (int i = 0; i < 3; ++i) choice.color[i] = request.color[i];
            }
        }
        gtk_widget_destroy(dialog);
        return accepted;
    });
    if (ok && chosen) *chosen = choice;
    return ok;
}

}  // namespace
}  // namespace platform::display

extern "C" __attribute__((visibility("default"))) const platform::display::Services*
KivoraDisplayServices() {
    namespace d = platform::display;
    static const d::Services table = {
        &d::ReadScreenSize,
        &d::Warp,
        &d::ChooseFont,
        &d::ChooseDisplayPrinter,
        &d::PrintDocumentOnDisplay,
    };
    return &table;
}
