/*
 * Takes pictures of the main view and either writes them to a bitmap file or lays them out as
 * printed pages. Print asks for the printer and options; then for each page PrintOnePage has
 * ExportSceneImage size the pixel buffer, CaptureView draw the view and read it back, and
 * PrintPage turn the pixels and the labels in textPrintItems into page items. The pages gather in
 * document and go to the printer together. The render lock is held while the view is changed and
 * captured, and SavedViewState puts the view back after plan pages.
 */
#include "render/ExternalRenderController.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>

#include "control/BaseControl.h"
#include "control/SavedViewWindow.h"
#include "control/dialogs/Dialog.h"
#include "foundation/Trace.h"
#include "interaction/Dimension.h"
#include "interaction/MouseHandler.h"
#include "interaction/Text.h"
#include "model/ObjectTypes.h"
#include "model/RenderableObject.h"
#include "platform/DialogBox.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"
#include "platform/GLContext.h"
#include "platform/ImageEncoder.h"
#include "render/TextPrintObject.h"
#include "render/Window.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308;
// Set in entry 0 of the view flags, which holds the types that are not drawn.
constexpr uint64_t kGridType = 0x100000;
constexpr uint32_t kUnavailableMessage = 277;
constexpr uint32_t kFailureMessage = 278;
constexpr uint32_t kNotSavedMessage = 295;
constexpr uint8_t kCaptureContext = 8;
constexpr uint8_t kSmoothingContext = 7;
constexpr const char* kDefaultFace = "Arial";

// The print options: which views, how large, where on the page, and the grid; the
// printer is chosen first (and again with "Printer").
class PrintOptionsDialog : public Dialog {
public:
    explicit PrintOptionsDialog(ExternalRenderController& job)
        : Dialog(nullptr, ExternalRenderController::kPrintDialog), job_(job) {}

    // A cancelled printer dialog leaves printerChosen false, and RunPrintDialog then reports
    // failure however this box ends. The checks set here must agree with the choices
    // RunPrintDialog stores beforehand, since a choice is only stored again when its control is
    // used.
    int OnInitDialog() override {
        if (!platform::ShowPrintDialog(job_.printer, Owner())) return 1;
        job_.printerChosen = true;
        using C = ExternalRenderController;
        CheckItem(C::kAllFloors, false);
        CheckItem(C::kCurrentView, true);
        CheckItem(C::kFullWidth, true);
        CheckItem(C::kThumbnail, false);
        CheckItem(C::kAlignLeft, true);
        CheckItem(C::kAlignCentre, false);
        CheckItem(C::kAlignRight, false);
        CheckItem(C::kHideGridBox, job_.hideGrid);
        // Enter prints, as the printer's dialog before.
        if (platform::DialogBox* box = Window()) box->Focus(1);
        return 0;
    }

    // The clicked id itself is stored as the choice. Each group is tested as a range, so a new
    // choice has to be numbered inside its own group's range, and no unrelated control may be.
    int OnCommand(uint32_t message, uintptr_t wParam, intptr_t) override {
        if (message != platform::WM_COMMAND) return 0;
        using C = ExternalRenderController;
        const int id = static_cast<int>(platform::LowWord(wParam));
        if (id >= C::kAllFloors && id <= C::kCurrentFloor) job_.viewChoice = id;
        if (id >= C::kFullWidth && id <= C::kHalfWidth) job_.imageSizeChoice = id;
        if (id >= C::kAlignLeft && id <= C::kAlignRight) job_.alignmentChoice = id;
        if (id == C::kHideGridBox) job_.hideGrid = IsItemChecked(C::kHideGridBox);
        // Another printer; a cancel keeps the one chosen.
        if (id == C::kPrinterButton) {
            // The dialog works on a copy, so whatever it changes before a cancel does not reach
            // the job.
            platform::PrinterSettings other = job_.printer;
            if (platform::ShowPrintDialog(other, Owner())) job_.printer = other;
        }
        return 0;
    }

private:
    // The printer's dialog opens over the control's view, as this box does.
    static platform::WindowHandle Owner() {
        const BaseControl* control = theControl();
        return control ? control->DialogOwner() : platform::kNoWindow;
    }

    ExternalRenderController& job_;
};

// Restores a window's view flags and camera, and the work-grid level, on every way out.
class SavedViewState {
public:
    // Keeps references, so the window and the control must outlive it. Print's own instance and
    // the one in PrintFloors both end before Print gives up the render lock, so the view is back
    // in place before it can be drawn again.
    SavedViewState(Window& window, BaseControl& control)
        : window_(window), control_(control), floorLevel_(control.floorState.GetDouble(4)) {
        flags_.CopyFrom(window.viewFlags);
        camera_.CopyFrom(window.camera);
    }
    ~SavedViewState() {
        window_.viewFlags.CopyFrom(flags_);
        window_.camera.CopyFrom(camera_);
        control_.floorState.SetDouble(4, floorLevel_);
    }
    SavedViewState(const SavedViewState&) = delete;
    SavedViewState& operator=(const SavedViewState&) = delete;

private:
    Window& window_;
    BaseControl& control_;
    double floorLevel_;
    RenderState flags_;
    ViewState camera_;
};

// Whether some scene object other than a light stands on the current floor level.
bool FloorHasObjects(BaseControl& control) {
    bool found = false;
    control.scene.Lock();
    for (LinkedListObject* node = control.scene.GetHead(); node && !found; node = node->GetNext()) {
        const auto* object = dynamic_cast<const RenderableObject*>(node);
        found = object && !object->HasType(TypeBit::kLight) && object->IsInVisibleHeightRange();
    }
    control.scene.Unlock();
    return found;
}

// The blueprint of a printed plan: fitted to the plan's walls, floors, roofs and models,
// and widened to take in the texts and the dimensions written on the plan, which would
// otherwise fall outside the picture (their lines cut off, their words off the picture).
void FitPlanWithItsNotes(Window& view, BaseControl& control) {
    view.ZoomToExtents();
    const Vector turn = view.camera.GetVector(1);
    // The screen's right and up, in the plan.
    Vector right(1.0, 0.0, 0.0);
    Vector up(0.0, 1.0, 0.0);
    // Turning the screen axes back by the view's angles gives their directions in the plan. With
    // turn.x 90 and turn.y 0, right stays (1, 0, 0) and up comes to lie along z.
    for (Vector* axis : {&right, &up}) {
        axis->RotateAboutAxisIndex(-turn.x / kDegreesPerRadian, 0);
        axis->RotateAboutAxisIndex(-turn.y / kDegreesPerRadian, 1);
    }
    auto along = [](const Vector& from, const Vector& axis, double length) {
        return Vector(from.x + axis.x * length, from.y + axis.y * length, from.z + axis.z * length);
    };
    // A type bit set in this entry means hidden, so the dimensions are shown when theirs is clear.
    const bool dimensionsShown =
        (static_cast<uint64_t>(view.viewFlags.GetInt64(0)) & TypeBit::kDimension) == 0;
    std::vector<Vector> points = view.CollectFitPoints();
    const size_t planPoints = points.size();
    control.scene.Lock();
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext()) {
        if (const auto* text = dynamic_cast<const Text*>(node)) {
            if (!text->IsVisible() || !text->IsUserDefined()) continue;
            // A text in the blueprint reads along the screen from its place.
            const Vector& at = text->GetPosition();
            // The place, the end of the line and its top are enough to bound the text.
            points.push_back(at);
            points.push_back(along(at, right, text->GetWidth()));
            points.push_back(along(at, up, text->GetLineHeight()));
        } else if (const auto* dimension = dynamic_cast<const Dimension*>(node)) {
            if (!dimensionsShown || !dimension->IsVisible() || !dimension->IsUserDefined() ||
                dimension->GetCreationViewMode() != Window::kBlueprintView)
                continue;
            const Vector& offset = dimension->GetOffsetVector();
            // Both ends count twice, as they are and moved by the whole offset, so the fit holds
            // the measured points and the dimension line drawn away from them.
            for (const Vector& end : {dimension->GetStart(), dimension->GetEnd()}) {
                points.push_back(end);
                points.push_back(along(end, offset, 1.0));
            }
        }
    }
    control.scene.Unlock();
    if (points.size() > planPoints) view.FitOrthographic(points);
}

// The main view is skipped, as it is the one being captured, and so are windows without a frame.
// PrintOnePage calls this in a pair, first to hide and then to show.
void SetOtherWindowsShown(const BaseControl& control, bool shown) {
    LinkedList* windows = control.GetWindowList();
    if (!windows) return;
    windows->Lock();
    for (LinkedListObject* node = windows->GetHead(); node; node = node->GetNext()) {
        const auto* view = dynamic_cast<const Window*>(node);
        if (view && view != control.mainWindow && view->frame)
            platform::ShowWindow(view->frame->handle,
                                 shown ? platform::ShowState::Normal : platform::ShowState::Hidden);
    }
    windows->Unlock();
}

}  // namespace

// The main view is taken once, here. It stays null without a control, so Print and the capture
// methods check it.
ExternalRenderController::ExternalRenderController() {
    if (BaseControl* control = theControl()) mainWindow = control->mainWindow;
}

ExternalRenderController::~ExternalRenderController() = default;

std::string ExternalRenderController::PrintImagePath() {
    return platform::TemporaryFolder() + kPrintImageName;
}

// Having no file to remove is no error; only a successful removal is traced.
void ExternalRenderController::RemovePrintImage() {
    const std::string path = PrintImagePath();
    if (std::remove(path.c_str()) == 0) theTrace().Write("Print picture removed");
}

// The height follows from the picture's proportions, and the place starts at the page's top. For a
// page 4000 wide and a picture of 800 by 600, half width gives 2000 by 1500, and centring puts it
// at x 1000 to 3000; a thumbnail is 500 by 375. Any other size choice fills the width, and any
// other alignment is left. A picture without width gets height 0, not a division by zero.
platform::Rect ExternalRenderController::PlaceImage(int pageWidth, int width, int height,
                                                    int sizeChoice, int alignment) {
    int w = pageWidth;
    if (sizeChoice == kThumbnail) w = pageWidth / 8;
    if (sizeChoice == kHalfWidth) w = pageWidth / 2;
    const int h = width > 0 ? static_cast<int>(static_cast<double>(height) / width * w) : 0;
    int x = 0;
    if (alignment == kAlignCentre) x = (pageWidth - w) / 2;
    if (alignment == kAlignRight) x = pageWidth - w;
    return platform::Rect{x, 0, x + w, h};
}

// Gives the direction in tenths of a degree. When flipped, the angle is taken from 3600: (1, 0)
// gives 3600, which the remainder turns into 0, and (1, 1) gives 450, then 3150. The direction
// (-1, 1) gives 1350, then 2250, which lies in the upside-down half and becomes 450. The limits
// are exclusive, so vertical text at 900 or 2700 is kept. On failure escapement is not touched.
bool ExternalRenderController::PageEscapement(double dx, double dy, bool flipped, int& escapement) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    // Rounded, not cut: a label along an axis keeps the axis' direction exactly.
    int tenths = static_cast<int>(std::lround(std::atan2(dy, dx) * kDegreesPerRadian * 10.0));
    if (flipped) tenths = 3600 - tenths;
    if (!PRECONDITION(tenths >= 0, "escapement is neg")) return false;
    tenths %= 3600;
    // Text is never set upside down.
    if (tenths > 900 && tenths < 2700) tenths -= 1800;
    escapement = tenths;
    return true;
}

// Printer and choices start afresh for each job, while hideGrid keeps its last value. Both an OK
// and a chosen printer are needed to go on.
bool ExternalRenderController::RunPrintDialog() {
    printerChosen = false;
    imageSizeChoice = kFullWidth;
    viewChoice = kCurrentView;
    alignmentChoice = kAlignLeft;
    PrintOptionsDialog dialog(*this);
    return dialog.Show() == Dialog::kOk && printerChosen;
}

bool ExternalRenderController::Print() {
    BaseControl* control = theControl();
    if (!control || !mainWindow) return false;
    // The view goes on drawing behind the printer's dialog and the options, which give
    // the render lock up while they run: with its drawing off it would show the frozen
    // picture of a smoothed frame, and there is none to show.
    if (!RunPrintDialog()) return false;
    // Pages of an earlier job must not be printed again, so the document starts empty.
    document = platform::PrintDocument{};
    document.name = control->planName[0] ? control->planName : "Untitled";

    control->LockRender();
    switch (viewChoice) {
        case kAllFloors:
            PrintFloors();
            break;
        case kCurrentFloor: {
            // The braces of this case end the saved state's life, which restores the view while
            // the lock is still held.
            SavedViewState saved(*mainWindow, *control);
            mainWindow->SetViewMode(Window::kBlueprintView);
            FitPlanWithItsNotes(*mainWindow, *control);
            PrintOnePage();
            break;
        }
        default:
            PrintOnePage();
            break;
    }
    control->UnlockRender();
    // The pages hold the picture: its file is not kept.
    RemovePrintImage();

    // Without pages nothing is sent and error stays 0.
    uint32_t error = 0;
    const bool printed =
        !document.pages.empty() && platform::PrintDocumentOn(printer, document, &error);
    if (!printed) {
        theTrace().WriteFormat("Print failed: %u", error);
        if (error == platform::kPrinterUnavailable)
            control->ShowResourceMessage(kUnavailableMessage, "Printer Unavailable");
        else
            control->ShowResourceMessage(kFailureMessage, "Printer Failure");
    }
    return printed;
}

// The view is fitted once, before the loop, so the floors come out at the same scale and place on
// their pages.
void ExternalRenderController::PrintFloors() {
    BaseControl* control = theControl();
    SavedViewState saved(*mainWindow, *control);
    mainWindow->SetViewMode(Window::kBlueprintView);
    FitPlanWithItsNotes(*mainWindow, *control);
    const double storey = control->wallState.GetDouble(5);
    const double ground = control->floorState.GetDouble(9);
    for (int floor = 0; floor <= kHighestFloor; ++floor) {
        // The extra 1 puts the level just above each floor's base: with a storey of 250 and ground
        // 0 the levels are 1, 251 and 501.
        control->floorState.SetDouble(4, storey * floor + ground + 1.0);
        // The ground floor is printed even when empty, so a job has a page to try; higher floors
        // need an object other than a light.
        if (floor == 0 || FloorHasObjects(*control)) PrintOnePage();
    }
}

// The export comes first because it sizes the pixel buffer that CaptureView and PrintPage need.
// The view is then captured again with printing set, and that second picture is the one on the
// page.
void ExternalRenderController::PrintOnePage() {
    BaseControl* control = theControl();
    SetOtherWindowsShown(*control, false);
    ExportSceneImage(true);
    control->printing = 1;
    CaptureView();
    PrintPage();
    control->printing = 0;
    SetOtherWindowsShown(*control, true);
}

// Print already holds the render lock when it gets here, so the lock has to nest. Each way out
// after taking it must release it once.
bool ExternalRenderController::ExportSceneImage(bool toTemporaryFile) {
    BaseControl* control = theControl();
    if (!control || !mainWindow) return false;
    control->LockRender();
    std::string path = PrintImagePath();
    if (!toTemporaryFile) {
        platform::FileDialogRequest request;
        request.kind = platform::FileDialogKind::Save;
        request.owner = control->DialogOwner();
        // The picture is proposed under the plan's name, beside the plan when it is saved.
        const std::string title = control->globalState.GetString(0);
        const std::string plan = control->planName;
        const size_t slash = plan.rfind('/');
        // The folder keeps its slash: the plan "plans/house" with the title "House" proposes
        // "plans/House.bmp", and a plan name without a slash proposes just "House.bmp".
        const std::string folder = slash == std::string::npos ? "" : plan.substr(0, slash + 1);
        request.initialPath = folder + (title.empty() ? "untitled" : title) + ".bmp";
        request.filterName = "Bitmap";
        request.filterPattern = "*.bmp";
        request.defaultExtension = "bmp";
        request.flags = platform::kOverwritePrompt | platform::kPathMustExist;
        bool chosen = false;
        {
            BaseControl::ModalScope modal(control);
            chosen = platform::ShowFileDialog(request, &path);
        }
        if (!chosen) {
            control->UnlockRender();
            return false;
        }
    }
    // The order matters: the buffer is sized, then filled, then written, and the first step that
    // fails stops the rest.
    const bool written = CreateImageBitmap() && CaptureView() && WriteBitmapFile(path.c_str());
    control->UnlockRender();
    // Shown after the lock is released, and only for a file the user asked for; a failed temporary
    // picture is reported by the return value alone.
    if (!written && !toTemporaryFile) control->ShowResourceMessageModal(kNotSavedMessage);
    return written;
}

bool ExternalRenderController::CreateImageBitmap() {
    if (!mainWindow || mainWindow->width == 0 || mainWindow->height == 0) return false;
    imageWidth = static_cast<int>(mainWindow->width);
    imageHeight = static_cast<int>(mainWindow->height);
    // Three bytes a pixel without padding between rows, so 800 by 600 takes 1,440,000 bytes. The
    // cast comes first so that the product is worked out in size_t and not in int.
    bits.assign(static_cast<size_t>(imageWidth) * imageHeight * 3, 0);
    return true;
}

// Needs CreateImageBitmap to have run, as the picture takes its size from there. The checks come
// before any state is changed; from then on there is no early return, because the flags, the grid
// and the cursor are put back at the end.
bool ExternalRenderController::CaptureView() {
    if (!PRECONDITION(!bits.empty(), "'bits' needs to be initialized before getting here"))
        return false;
    BaseControl* control = theControl();
    Window* main = mainWindow;
    if (!control || !main || !main->renderingContext || !main->deviceContext) return false;
    GlobalState& global = control->globalState;
    global.SetBoolean(29, true);
    const bool compass = global.GetBoolean(24);
    global.SetBoolean(24, false);
    // The old value is kept whole and written back later, so a grid that was already hidden stays
    // hidden.
    const uint64_t hidden = main->viewFlags.GetInt64(0);
    if (hideGrid) main->viewFlags.SetInt64(0, hidden | kGridType);

    MouseHandler* mode = main->GetCurrentMode();
    if (mode) mode->SetBusyCursor(true);
    control->SelectAll(false);
    main->deviceContext->Resize(imageWidth, imageHeight);
    main->Activate();
    control->currentContextCode = kCaptureContext;
    if (antialias != 1) {
        main->InitGLState();
        main->SetupModelView();
        main->SetupProjection(0, 0);
        glViewport(0, 0, imageWidth, imageHeight);
        main->RenderScene(0, 0);
    } else {
        // The smoothed frame's end leaves the view's drawing off (for a smoothed frame
        // on screen); a picture taken leaves it as it was.
        const bool drawing = control->sceneRenderingEnabled != 0;
        main->antialiasRequest = 1;
        main->antialiasPass = 0;
        // Each turn draws one pass, and the loop ends only once antialiasRequest has been cleared
        // during a pass. The context is made current again after each one, so it is also current
        // for reading the pixels below.
        while (main->antialiasRequest) {
            main->RenderAntialiased();
            main->Activate();
            control->currentContextCode = kSmoothingContext;
        }
        control->SetRenderEnabled(drawing);
    }

    // The picture is the view's own buffer, sized to the view above; it is never read past
    // that buffer's size.
    const platform::GLDrawable* buffer = main->deviceContext;
    const bool whole = buffer->Width() >= imageWidth && buffer->Height() >= imageHeight;
    if (whole) {
        glFinish();
        // Rows must be packed without padding to fit the buffer. A width of 5 takes 15 bytes a
        // row, but with an alignment of 4 GL would write each next row at 16 and run past the end.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, imageWidth, imageHeight, GL_RGB, GL_UNSIGNED_BYTE, bits.data());
        // Back to GL's default, which other code may count on.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
    } else {
        TraceWrite("The view's buffer is smaller than its picture");
    }
    main->ReleaseCurrentContext();

    // Can only clear the mark: a plain export stays not printing, and a picture that could not be
    // read ends the printing state.
    control->printing = control->printing && whole;
    if (mode) mode->SetBusyCursor(false);
    if (hideGrid) main->viewFlags.SetInt64(0, hidden);
    global.SetBoolean(24, compass);
    global.SetBoolean(29, false);
    return whole;
}

bool ExternalRenderController::WriteBitmapFile(const char* path) {
    std::string why;
    if (!path || !platform::WriteBmpFile(path, imageWidth, imageHeight, bits.data(), &why)) {
        theTrace().WriteFormat("Picture not written: %s", why.c_str());
        return false;
    }
    return true;
}

// Adds one page to the document from the pixels of the last capture: first the picture, then the
// labels, then the frame. Without a printer or pixels no page is added.
bool ExternalRenderController::PrintPage() {
    if (!PRECONDITION(printerChosen, "Print context not correctly initialized")) return false;
    if (bits.empty() || imageWidth <= 0 || imageHeight <= 0) return false;
    const platform::Rect place =
        PlaceImage(printer.PageWidth(), imageWidth, imageHeight, imageSizeChoice, alignmentChoice);
    platform::PrintPage page;
    platform::PrintItem picture;
    picture.kind = platform::PrintItem::Kind::Picture;
    picture.left = place.left;
    picture.top = place.top;
    picture.width = place.right - place.left;
    picture.height = place.bottom - place.top;
    picture.pictureWidth = imageWidth;
    picture.pictureHeight = imageHeight;
    const size_t row = static_cast<size_t>(imageWidth) * 3;
    picture.rgb.resize(bits.size());
    // GL delivers the bottom row first, while the page picture starts at the top, so the rows are
    // copied in reverse: with three rows, page row 0 comes from buffer row 2.
    for (int y = 0; y < imageHeight; ++y)
        std::copy(bits.begin() + row * (imageHeight - 1 - y),
                  bits.begin() + row * (imageHeight - y), picture.rgb.begin() + row * y);
    page.items.push_back(std::move(picture));

    PrintTextItems(page, place);

    platform::PrintItem frame;
    frame.kind = platform::PrintItem::Kind::Frame;
    frame.left = place.left;
    frame.top = 0;
    // Two units larger than the picture, so the frame's right and lower edges stand just outside
    // it.
    frame.width = place.right - place.left + 2;
    frame.height = place.bottom - place.top + 2;
    page.items.push_back(std::move(frame));
    document.pages.push_back(std::move(page));
    return true;
}

// Carries the labels from view coordinates to the picture's place on the page and adds each as a
// text item. The list is emptied at the end, even when the view's extents are unusable, so that
// these labels do not turn up on the next page.
void ExternalRenderController::PrintTextItems(platform::PrintPage& page,
                                              const platform::Rect& image) {
    BaseControl* control = theControl();
    if (!control) return;
    LinkedList& items = control->textPrintItems;
    const Vector half = mainWindow ? mainWindow->camera.GetVector(2) : Vector();
    // The view's middle in view coordinates: an elevation stands on its lower edge.
    const double middleY = mainWindow && mainWindow->IsElevationView() ? half.y : 0.0;
    const double width = image.right - image.left;
    const double height = image.bottom - image.top;
    // The page's y axis points down.
    const bool flipped = true;
    // Each pass of a smoothed capture hands the same labels again: each is printed once.
    std::set<std::tuple<std::string, double, double, double, double>> printed;
    items.Lock();
    // The extents are divisors below, so zero or non-finite ones skip the whole loop.
    const bool usable = PRECONDITION(mainWindow != nullptr, "Vector print from 3D view") &&
                        half.x > 0.0 && half.y > 0.0 && std::isfinite(half.x) &&
                        std::isfinite(half.y);
    for (LinkedListObject* node = items.GetHead(); usable && node; node = node->GetNext()) {
        const auto* label = dynamic_cast<const TextPrintObject*>(node);
        if (!label || label->text.empty()) continue;
        // Scales by the picture's size over the view's full extent, then moves the origin to the
        // picture's middle. For a 2000 by 1500 picture at the page's left top and half extents 500
        // and 375, the point (250, 75) becomes 500 and -150 from the middle, which is (1500, 600)
        // on the page.
        auto toPage = [&](const Vector& v, double& x, double& y) {
            x = v.x * width / (2.0 * half.x);
            y = (v.y - middleY) * height / (2.0 * half.y);
            if (flipped) y = -y;
            x += image.left + width / 2.0;
            y += image.top + height / 2.0;
        };
        double x0, y0, x1, y1;
        toPage(label->start, x0, y0);
        toPage(label->end, x1, y1);
        // A label whose place the picture does not show is left out with the rest of
        // what lies there.
        if (!(x0 >= image.left && x0 <= image.right && y0 >= image.top && y0 <= image.bottom))
            continue;
        // Only the same text at exactly the same two points counts as a repeat; equal words
        // elsewhere are still printed.
        if (!printed.emplace(label->text, x0, y0, x1, y1).second) continue;
        int escapement = 0;
        // The direction in view coordinates (y up), as the baseline runs.
        if (!PageEscapement(label->end.x - label->start.x, label->end.y - label->start.y, flipped,
                            escapement))
            continue;
        // The same scale as for x: a height of 10 with width 2000 and half.x 500 gives 20.
        const double fontHeight = width * label->height * 0.5 / half.x;
        // Below 1 the height would be cut to 0 when made an integer. The negated test also refuses
        // NaN, and the upper limit keeps the conversion in range.
        if (!(fontHeight >= 1.0) || fontHeight > 1e6) continue;

        platform::PrintItem text;
        text.kind = platform::PrintItem::Kind::Text;
        text.left = static_cast<int>(x0);
        text.top = static_cast<int>(y0);
        text.text = label->text;
        text.fontHeight = static_cast<int>(fontHeight);
        text.escapement = escapement;
        text.faceName = label->faceName.empty() ? kDefaultFace : label->faceName;
        text.opaque = label->opaque;
        auto component = [](double c) {
            // Clamped first, because converting a value outside 0 to 255 to a byte is undefined;
            // 0.5 gives 127, as the fraction is cut.
            return static_cast<uint8_t>(std::clamp(c, 0.0, 1.0) * 255.0);
        };
        text.colour[0] = component(label->colour.x);
        text.colour[1] = component(label->colour.y);
        text.colour[2] = component(label->colour.z);
        page.items.push_back(std::move(text));
    }
    items.DeleteAll();
    items.Unlock();
}
