/*
 * Prints documents whose pages hold pictures, text and frames, and asks for the printer settings
 * beforehand. ShowPrintDialog and PrintDocumentOn each try an installed hook first and the
 * display's services next; a print job that neither takes ends in WritePdfDocument. That function
 * makes a PDF with cairo and hands each page to DrawPrintPage, which scales printer pixels to
 * points and draws the items in list order, later ones over earlier ones. Both hooks share
 * hookMutex and are copied out before they are called.
 */
#include "platform/Print.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#include "Display.h"
#include "DisplayServices.h"
#include "LazyLibrary.h"
#include "PrintPages.h"
#include "platform/Files.h"
#include "platform/UserFolders.h"

namespace platform {

namespace {

constexpr double kPointsPerInch = 72.0;

// Guards both hooks, and is held just long enough to copy one in or out.
std::mutex hookMutex;
PrintDialogResponder& Responder() {
    // Made on first use and never deleted, so the hook can still be reached while static objects
    // are being destroyed.
    static PrintDialogResponder* responder = new PrintDialogResponder;
    return *responder;
}
DocumentPrinter& Printer() {
    static DocumentPrinter* printer = new DocumentPrinter;
    return *printer;
}

// The drawing library (and the display libraries it brings) is loaded when a document is
// first printed, not at every process start.
#define KIVORA_CAIRO_ENTRIES(X)                              \
    X(cairo_clip, clip)                                      \
    X(cairo_create, create)                                  \
    X(cairo_destroy, destroy)                                \
    X(cairo_fill, fill)                                      \
    X(cairo_image_surface_create, imageSurfaceCreate)        \
    X(cairo_image_surface_get_data, imageSurfaceGetData)     \
    X(cairo_image_surface_get_stride, imageSurfaceGetStride) \
    X(cairo_move_to, moveTo)                                 \
    X(cairo_paint, paint)                                    \
    X(cairo_pdf_surface_create, pdfSurfaceCreate)            \
    X(cairo_pdf_surface_set_metadata, pdfSurfaceSetMetadata) \
    X(cairo_rectangle, rectangle)                            \
    X(cairo_restore, restore)                                \
    X(cairo_rotate, rotate)                                  \
    X(cairo_save, save)                                      \
    X(cairo_scale, scale)                                    \
    X(cairo_select_font_face, selectFontFace)                \
    X(cairo_set_font_size, setFontSize)                      \
    X(cairo_set_line_width, setLineWidth)                    \
    X(cairo_set_source_rgb, setSourceRgb)                    \
    X(cairo_set_source_surface, setSourceSurface)            \
    X(cairo_show_page, showPage)                             \
    X(cairo_show_text, showText)                             \
    X(cairo_status, status)                                  \
    X(cairo_stroke, stroke)                                  \
    X(cairo_surface_destroy, surfaceDestroy)                 \
    X(cairo_surface_finish, surfaceFinish)                   \
    X(cairo_surface_flush, surfaceFlush)                     \
    X(cairo_surface_mark_dirty, surfaceMarkDirty)            \
    X(cairo_surface_status, surfaceStatus)                   \
    X(cairo_text_extents, textExtents)                       \
    X(cairo_translate, translate)
KIVORA_LAZY_TABLE(CairoLibrary, KIVORA_CAIRO_ENTRIES)

const CairoLibrary& Cairo() {
    return LoadedOnce<CairoLibrary>(
        "the drawing library", {"libcairo.so.2", "libcairo.so"},
        [](LazyLibrary& from, CairoLibrary& into) { KIVORA_CAIRO_ENTRIES(KIVORA_LAZY_BIND) });
}

// Callers may pass a null error when they do not want the reason.
void Fail(uint32_t* error, uint32_t code) {
    if (error) *error = code;
}

// Picks a family by looking for parts of the lower-cased face name, fixed-width names first.
// "Times New Roman" gives the serif family, while "MS Sans Serif" holds both "serif" and "sans"
// and so gives the sans one. An unknown or empty name also gives the sans family.
const char* FamilyFor(const std::string& face) {
    std::string name;
    for (char c : face) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find("courier") != std::string::npos || name.find("mono") != std::string::npos)
        return "DejaVu Sans Mono";
    if (name.find("times") != std::string::npos || name.find("roman") != std::string::npos ||
        (name.find("serif") != std::string::npos && name.find("sans") == std::string::npos))
        return "DejaVu Serif";
    return "DejaVu Sans";
}

void DrawPicture(cairo_t* cr, const PrintItem& item) {
    // The pixels are three bytes each without row padding, so a 10 by 2 picture needs 60 bytes. A
    // shorter buffer would be read past its end below. The cast makes the product size_t, which
    // keeps large pictures from overflowing int.
    if (item.pictureWidth <= 0 || item.pictureHeight <= 0 || item.width <= 0 || item.height <= 0 ||
        item.rgb.size() < static_cast<size_t>(item.pictureWidth) * item.pictureHeight * 3)
        return;
    cairo_surface_t* picture =
        Cairo().imageSurfaceCreate(CAIRO_FORMAT_RGB24, item.pictureWidth, item.pictureHeight);
    // Cairo returns a surface object even on failure, so the status is what tells, and the object
    // still has to be destroyed.
    if (Cairo().surfaceStatus(picture) != CAIRO_STATUS_SUCCESS) {
        Cairo().surfaceDestroy(picture);
        return;
    }
    // Cairo asks for a flush before its pixels are touched directly and for a dirty mark
    // afterwards, or it may draw from stale content.
    Cairo().surfaceFlush(picture);
    unsigned char* data = Cairo().imageSurfaceGetData(picture);
    const int stride = Cairo().imageSurfaceGetStride(picture);
    for (int y = 0; y < item.pictureHeight; ++y) {
        // Rows are found through cairo's stride, which may be larger than width * 4.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        const uint8_t* from = item.rgb.data() + static_cast<size_t>(y) * item.pictureWidth * 3;
        for (int x = 0; x < item.pictureWidth; ++x, from += 3)
            row[x] = (uint32_t{from[0]} << 16) | (uint32_t{from[1]} << 8) | from[2];
    }
    Cairo().surfaceMarkDirty(picture);

    Cairo().save(cr);
    // The clip keeps the scaled picture, with any smoothing at its edges, inside the item's box.
    // The restore below lifts it again.
    Cairo().rectangle(cr, item.left, item.top, item.width, item.height);
    Cairo().clip(cr);
    Cairo().translate(cr, item.left, item.top);
    // One picture pixel becomes one unit of the new scale: a picture 100 wide in an item 300 wide
    // is drawn at 3.0. The translate comes first so that the item's position is not scaled as
    // well.
    Cairo().scale(cr, static_cast<double>(item.width) / item.pictureWidth,
                  static_cast<double>(item.height) / item.pictureHeight);
    Cairo().setSourceSurface(cr, picture, 0, 0);
    Cairo().paint(cr);
    Cairo().restore(cr);
    // This gives up our own reference; cairo keeps the picture for as long as it still needs it.
    Cairo().surfaceDestroy(picture);
}

void DrawText(cairo_t* cr, const PrintItem& item) {
    if (item.text.empty() || item.fontHeight <= 0) return;
    Cairo().save(cr);
    Cairo().selectFontFace(cr, FamilyFor(item.faceName),
                           item.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           item.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    Cairo().setFontSize(cr, item.fontHeight);
    // Moving the origin to the text's start first makes the rotation turn about that point and not
    // about the page's corner.
    Cairo().translate(cr, item.left, item.top);
    // The angle is in tenths of a degree: 900 gives 900 * pi / 1800 = pi / 2, a quarter turn.
    Cairo().rotate(cr, item.escapement * M_PI / 1800.0);
    // The white box has to be filled before the text or it would cover it. The extents are
    // relative to the baseline origin, where y_bearing is usually negative, so the box reaches
    // upwards from there, and it turns with the text.
    if (item.opaque) {
        cairo_text_extents_t extents;
        Cairo().textExtents(cr, item.text.c_str(), &extents);
        Cairo().setSourceRgb(cr, 1.0, 1.0, 1.0);
        Cairo().rectangle(cr, extents.x_bearing, extents.y_bearing, extents.width, extents.height);
        Cairo().fill(cr);
    }
    Cairo().setSourceRgb(cr, item.colour[0] / 255.0, item.colour[1] / 255.0,
                         item.colour[2] / 255.0);
    Cairo().moveTo(cr, 0, 0);
    Cairo().showText(cr, item.text.c_str());
    Cairo().restore(cr);
}

void DrawFrame(cairo_t* cr, const PrintItem& item) {
    Cairo().save(cr);
    Cairo().setSourceRgb(cr, 0.0, 0.0, 0.0);
    Cairo().setLineWidth(cr, 1.0);
    // A stroke lies half on each side of its path, so the half-pixel inset keeps it within the
    // item. With left 10 and width 100 the path runs from 10.5 to 109.5 and the line covers 10 to
    // 110.
    Cairo().rectangle(cr, item.left + 0.5, item.top + 0.5, item.width - 1.0, item.height - 1.0);
    Cairo().stroke(cr);
    Cairo().restore(cr);
}

}  // namespace

void DrawPrintPage(cairo_t* cr, const PrintPage& page, double scale) {
    // Saved and restored so that the caller's context comes back without the page's scale.
    Cairo().save(cr);
    Cairo().scale(cr, scale, scale);
    for (const PrintItem& item : page.items) {
        switch (item.kind) {
            case PrintItem::Kind::Picture:
                DrawPicture(cr, item);
                break;
            case PrintItem::Kind::Text:
                DrawText(cr, item);
                break;
            case PrintItem::Kind::Frame:
                DrawFrame(cr, item);
                break;
        }
    }
    Cairo().restore(cr);
}

int PrinterSettings::PageWidth() const {
    // Rounded to the nearest pixel: 8.27 inches at 300 dots give 2481.
    return static_cast<int>(std::lround(paperWidthInches * dotsPerInch));
}

int PrinterSettings::PageHeight() const {
    return static_cast<int>(std::lround(paperHeightInches * dotsPerInch));
}

// Returns whether a printer was chosen. The output file in settings is rewritten before anyone is
// asked, so that change stays even when the answer is false.
bool ShowPrintDialog(PrinterSettings& settings, WindowHandle owner) {
    // A file named without a folder is proposed among the user's documents.
    if (!settings.outputFile.empty()) settings.outputFile = InDocumentsFolder(settings.outputFile);
    PrintDialogResponder answer;
    {
        std::lock_guard<std::mutex> guard(hookMutex);
        answer = Responder();
    }
    if (answer) return answer(settings);
    // On the display, the system's print dialog (which always offers printing to a file).
    const display::Services* services = display::ModuleServices();
    return services && display::Active() && services->choosePrinter &&
           services->choosePrinter(settings, owner);
}

void SetPrintDialogResponder(PrintDialogResponder responder) {
    std::lock_guard<std::mutex> guard(hookMutex);
    Responder() = std::move(responder);
}

// The installed printer takes every job when there is one. Otherwise settings.native sends the job
// to the display if it can print, and the rest become PDF files.
bool PrintDocumentOn(const PrinterSettings& settings, const PrintDocument& document,
                     uint32_t* error) {
    DocumentPrinter printer;
    {
        std::lock_guard<std::mutex> guard(hookMutex);
        printer = Printer();
    }
    if (printer) return printer(settings, document, error);
    // A printer the display's dialog chose prints through the display.
    const display::Services* services = display::ModuleServices();
    if (settings.native && services && services->printDocument)
        return services->printDocument(settings, document, error);
    return WritePdfDocument(settings, document, error);
}

void SetDocumentPrinter(DocumentPrinter printer) {
    std::lock_guard<std::mutex> guard(hookMutex);
    Printer() = std::move(printer);
}

// Returns false with kPrinterUnavailable when the settings, the library or the output surface
// cannot be used, and with kPrinterFailure when there are no pages or the drawing, writing or
// renaming fails.
bool WritePdfDocument(const PrinterSettings& settings, const PrintDocument& document,
                      uint32_t* error) {
    // The paper sizes are tested as "not greater than zero" so that a NaN, which fails every
    // comparison, is refused too.
    if (settings.outputFile.empty() || settings.dotsPerInch <= 0 ||
        !(settings.paperWidthInches > 0.0) || !(settings.paperHeightInches > 0.0)) {
        Fail(error, kPrinterUnavailable);
        return false;
    }
    if (document.pages.empty()) {
        Fail(error, kPrinterFailure);
        return false;
    }
    if (!Cairo().error.empty()) {
        std::fprintf(stderr, "kivora: %s\n", Cairo().error.c_str());
        Fail(error, kPrinterUnavailable);
        return false;
    }
    // Written beside its place and renamed over it once whole.
    const std::string partial = settings.outputFile + ".part";
    cairo_surface_t* surface =
        Cairo().pdfSurfaceCreate(partial.c_str(), settings.paperWidthInches * kPointsPerInch,
                                 settings.paperHeightInches * kPointsPerInch);
    if (Cairo().surfaceStatus(surface) != CAIRO_STATUS_SUCCESS) {
        Cairo().surfaceDestroy(surface);
        DeleteFile(partial.c_str());
        Fail(error, kPrinterUnavailable);
        return false;
    }
    if (!document.name.empty())
        Cairo().pdfSurfaceSetMetadata(surface, CAIRO_PDF_METADATA_TITLE, document.name.c_str());
    cairo_t* cr = Cairo().create(surface);
    // At 300 dots per inch this is 0.24, so 2550 pixels come to the 612 points of an 8.5 inch
    // page.
    const double scale = kPointsPerInch / settings.dotsPerInch;
    for (const PrintPage& page : document.pages) {
        DrawPrintPage(cr, page, scale);
        Cairo().showPage(cr);
    }
    // A cairo context keeps its first error, so one look after the loop covers the drawing on all
    // pages.
    const bool drawn = Cairo().status(cr) == CAIRO_STATUS_SUCCESS;
    Cairo().destroy(cr);
    // Finishing writes out the end of the PDF, so the surface's status is read again afterwards to
    // catch a failed last write.
    Cairo().surfaceFinish(surface);
    const bool written = drawn && Cairo().surfaceStatus(surface) == CAIRO_STATUS_SUCCESS;
    Cairo().surfaceDestroy(surface);
    // On failure just the partial file is removed; whatever stood at the output path before is
    // left as it was.
    if (!written || !RenameFile(partial.c_str(), settings.outputFile.c_str())) {
        DeleteFile(partial.c_str());
        Fail(error, kPrinterFailure);
        return false;
    }
    return true;
}

}  // namespace platform
