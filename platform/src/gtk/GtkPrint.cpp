// Printing on the display: GTK's print dialog chooses the printer (printing to a PDF or
// PostScript file among them), and a print job of GTK's sends the pages there.

#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "../Display.h"
#include "../PrintPages.h"
#include "GtkInternal.h"
#include "platform/Print.h"
#include "platform/Window.h"

namespace platform::display {
namespace {

constexpr double kPointsPerInch = 72.0;
// The longest a print job may take to reach its printer (a spooler or a file).
constexpr guint kJobSendLimitMs = 120000;

// What the dialog chose, kept with the settings for the job.
struct NativeChoice {
    GtkPrinter* printer = nullptr;
    GtkPrintSettings* settings = nullptr;
    GtkPageSetup* setup = nullptr;
    ~NativeChoice() {
        if (printer) g_object_unref(printer);
        if (settings) g_object_unref(settings);
        if (setup) g_object_unref(setup);
    }
};

template <class T>
T OnUi(const std::function<T()>& body) {
    if (OnUiThread()) return body();
    T result{};
    RunOnUiAndWait([&] { result = body(); });
    return result;
}

// The path of a "file://" address; empty for any other.
std::string PathOfUri(const char* uri) {
    if (!uri) return {};
    gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
    std::string out = path ? path : "";
    g_free(path);
    return out;
}

bool ChoosePrinter(PrinterSettings& settings, WindowHandle owner) {
    AdoptUiThread();
    return OnUi<bool>([&] {
        GtkWidget* dialog = gtk_print_unix_dialog_new("Print", nullptr);
        auto* unix = GTK_PRINT_UNIX_DIALOG(dialog);
        // The pages are made here: a file printer writes them as PDF or PostScript.
        gtk_print_unix_dialog_set_manual_capabilities(
            unix, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_GENERATE_PDF |
                                                    GTK_PRINT_CAPABILITY_GENERATE_PS |
                                                    GTK_PRINT_CAPABILITY_COPIES));
        gtk_print_unix_dialog_set_embed_page_setup(unix, TRUE);
        // A choice made before in this program is where the dialog starts.
        if (auto earlier = std::static_pointer_cast<NativeChoice>(settings.native)) {
            if (earlier->settings) gtk_print_unix_dialog_set_settings(unix, earlier->settings);
            if (earlier->setup) gtk_print_unix_dialog_set_page_setup(unix, earlier->setup);
        } else if (!settings.outputFile.empty() && settings.outputFile[0] == '/') {
            // Otherwise printing to a file proposes the file the program names (GTK's
            // own proposal lies in the folder the program was started from).
            if (gchar* uri = g_filename_to_uri(settings.outputFile.c_str(), nullptr, nullptr)) {
                GtkPrintSettings* start = gtk_print_settings_new();
                gtk_print_settings_set(start, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
                gtk_print_unix_dialog_set_settings(unix, start);
                g_object_unref(start);
                g_free(uri);
            }
        }
        bool chosen = false;
        if (RunDialogAbove(dialog, owner) == GTK_RESPONSE_OK) {
            auto choice = std::make_shared<NativeChoice>();
            if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix))
                choice->printer = GTK_PRINTER(g_object_ref(printer));
            choice->settings = gtk_print_unix_dialog_get_settings(unix);
            if (GtkPageSetup* setup = gtk_print_unix_dialog_get_page_setup(unix))
                choice->setup = GTK_PAGE_SETUP(g_object_ref(setup));
            if (choice->printer && choice->settings && choice->setup) {
                settings.printer = gtk_printer_get_name(choice->printer);
                settings.outputFile = gtk_printer_is_virtual(choice->printer)
                                          ? PathOfUri(gtk_print_settings_get(
                                                choice->settings, GTK_PRINT_SETTINGS_OUTPUT_URI))
                                          : std::string();
                const int resolution = gtk_print_settings_get_resolution(choice->settings);
                if (resolution > 0) settings.dotsPerInch = resolution;
                settings.paperWidthInches =
                    gtk_page_setup_get_paper_width(choice->setup, GTK_UNIT_INCH);
                settings.paperHeightInches =
                    gtk_page_setup_get_paper_height(choice->setup, GTK_UNIT_INCH);
                settings.native = choice;
                chosen = settings.paperWidthInches > 0.0 && settings.paperHeightInches > 0.0;
            }
        }
        gtk_widget_destroy(dialog);
        return chosen;
    });
}

bool PrintOnDisplay(const PrinterSettings& settings, const PrintDocument& document,
                    uint32_t* error) {
    auto fail = [error](uint32_t code) {
        if (error) *error = code;
        return false;
    };
    const auto choice = std::static_pointer_cast<NativeChoice>(settings.native);
    if (!choice || !choice->printer || !choice->settings || !choice->setup)
        return fail(kPrinterUnavailable);
    if (document.pages.empty() || settings.dotsPerInch <= 0) return fail(kPrinterFailure);
    AdoptUiThread();
    uint32_t code = 0;
    const bool printed = OnUi<bool>([&] {
        GtkPrintJob* job =
            gtk_print_job_new(document.name.empty() ? "Kivora" : document.name.c_str(),
                              choice->printer, choice->settings, choice->setup);
        GError* problem = nullptr;
        cairo_surface_t* surface = gtk_print_job_get_surface(job, &problem);
        if (!surface) {
            if (problem) g_error_free(problem);
            g_object_unref(job);
            code = kPrinterUnavailable;
            return false;
        }
        cairo_t* cr = cairo_create(surface);
        const double scale = kPointsPerInch / settings.dotsPerInch;
        for (const PrintPage& page : document.pages) {
            DrawPrintPage(cr, page, scale);
            cairo_show_page(cr);
        }
        const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        // The document is complete (a PDF gets its trailer) before it goes.
        cairo_surface_finish(surface);
        if (!drawn) {
            g_object_unref(job);
            code = kPrinterFailure;
            return false;
        }
        // The job reaches its printer in GTK's own time; it is waited for, with a bound. The
        // state outlives this frame when the job reports after the bound.
        struct Send {
            ModalLoop loop;
            bool done = false;
            bool sent = false;
            bool waiting = true;
        };
        auto* send = new std::shared_ptr<Send>(std::make_shared<Send>());
        const std::shared_ptr<Send> state = *send;
        gtk_print_job_send(
            job,
            +[](GtkPrintJob*, gpointer p, const GError* failed) {
                const std::shared_ptr<Send>& s = *static_cast<std::shared_ptr<Send>*>(p);
                s->done = true;
                s->sent = failed == nullptr;
                if (s->waiting) s->loop.End(0);
            },
            send, +[](gpointer p) { delete static_cast<std::shared_ptr<Send>*>(p); });
        guint limit = 0;
        if (!state->done) {
            limit = g_timeout_add(
                kJobSendLimitMs,
                +[](gpointer p) -> gboolean {
                    static_cast<Send*>(p)->loop.End(0);
                    return G_SOURCE_REMOVE;
                },
                state.get());
            state->loop.Run();
            if (state->done) g_source_remove(limit);
        }
        state->waiting = false;
        g_object_unref(job);
        if (!state->sent) code = kPrinterFailure;
        return state->sent;
    });
    return printed || fail(code ? code : kPrinterFailure);
}

}  // namespace

bool ChooseDisplayPrinter(PrinterSettings& settings, WindowHandle owner) {
    return ChoosePrinter(settings, owner);
}

bool PrintDocumentOnDisplay(const PrinterSettings& settings, const PrintDocument& document,
                            uint32_t* error) {
    return PrintOnDisplay(settings, document, error);
}

}  // namespace platform::display
