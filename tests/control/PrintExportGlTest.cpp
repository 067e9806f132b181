#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "control/dialogs/Dialog.h"
#include "foundation/Registry.h"
#include "interaction/Dimension.h"
#include "interaction/Text.h"
#include "interaction/TextEditor.h"
#include "model/RenderableObject.h"
#include "platform/FileDialog.h"
#include "platform/GLContext.h"
#include "platform/ImageDecoder.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/PageScript.h"
#include "platform/Print.h"
#include "render/ExternalRenderController.h"
#include "render/PNGparse.h"
#include "render/Window.h"
#include "support/ControlLife.h"
#include "support/DialogPlayer.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"
#include "support/WallFixtures.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace print_export_gl_test {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr uint8_t kTile[3] = {230, 200, 40};

// A flat yellow quad in the ground plane in front of the start camera.
class Tile : public RenderableObject {
public:
    uint64_t GetTypeMask() const override { return TypeMask::kModelObject; }
    void Render() override {
        glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glColor3ub(kTile[0], kTile[1], kTile[2]);
        glBegin(GL_QUADS);
        glVertex3d(-300, 0, -300);
        glVertex3d(-300, 0, 300);
        glVertex3d(300, 0, 300);
        glVertex3d(300, 0, -300);
        glEnd();
        glPopAttrib();
    }
    void Translate(const Vector&) override {}
};

bool IsTile(const uint8_t* rgb) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(rgb[c] - kTile[c]) > 12) return false;
    return true;
}

// The control running a view of 160 x 120 with the tile in its scene, its temporary folder
// its own, and the answers of its dialogs and boxes played by the test.
class PrintExportGlTest : public ::testing::Test {
protected:
    PrintExportGlTest() : temporary_("TMPDIR", folder.Path()) {
        RegistrySetDouble("webKeys", "TipStartup", 1.0);
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& box) {
            std::lock_guard<std::mutex> guard(mutex_);
            boxes.push_back(box.text);
            return platform::MessageAnswer::Ok;
        });
    }
    ~PrintExportGlTest() override {
        platform::SetMessageBoxResponder(nullptr);
        platform::SetFileDialogResponder(nullptr);
        platform::SetPrintDialogResponder(nullptr);
        Dialog::SetModalRunner(nullptr);
    }

    void StartWithTile() {
        ASSERT_TRUE(life.Start("", kWidth, kHeight));
        ASSERT_TRUE(life.PumpUntilRunning());
        control().LockRender();
        // A slow machine (a sanitizer's) would get the low-frame-rate hint.
        control().lowFrameRateWarningEnabled = 0;
        control().scene.Append(new Tile);
        // The ground grid and the terrain would lie over the tile.
        control().mainWindow->viewFlags.SetInt64(0, 0x100000 | TypeBit::kTerrain);
        control().UnlockRender();
        // The view shows the tile.
        ASSERT_TRUE(PumpUntil([&] { return IsTile(ViewPixel(kWidth / 2, kHeight / 2).data()); }));
    }
    CDuzazododiza& control() { return *life.control; }
    std::vector<uint8_t> ViewPixel(int x, int y) {
        const std::vector<uint8_t> all = control().mainDrawable->PresentedPixels();
        const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4;
        if (at + 3 > all.size()) return {0, 0, 0};
        return {all[at], all[at + 1], all[at + 2]};
    }
    void AnswerPrinter(const std::string& output) {
        platform::SetPrintDialogResponder([output](platform::PrinterSettings& printer) {
            printer.outputFile = output;
            printer.dotsPerInch = 100;
            return true;
        });
    }
    void AnswerOptions(std::vector<uint32_t> clicks) {
        Dialog::SetModalRunner([clicks](Dialog& dialog) {
            for (uint32_t id : clicks) dialog.Window()->Click(id);
            dialog.Window()->Click(1);
            return Dialog::kOk;
        });
    }

    ScopedRegistry registry;
    ScopedProgramFolder programFolder;
    TempFolder folder;
    std::mutex mutex_;
    std::vector<std::string> boxes;
    ControlLife<> life;

private:
    ScopedEnv temporary_;
};

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    return pclose(pipe) == 0 ? out : std::string();
}

TEST_F(PrintExportGlTest, ExportedPictureMatchesTheView) {
    StartWithTile();
    std::vector<uint8_t> view = control().mainDrawable->PresentedPixels();
    ASSERT_EQ(view.size(), static_cast<size_t>(kWidth) * kHeight * 4);

    // The picture is proposed under the plan's name, beside the plan.
    const std::string plan = folder.Path() + "myhouse.kvp";
    std::snprintf(control().planName, sizeof control().planName, "%s", plan.c_str());
    control().SetPlanName(plan.c_str());
    const std::string path = folder.Path() + "photo.bmp";
    platform::SetFileDialogResponder(
        [&](const platform::FileDialogRequest& request, std::string* chosen) {
            EXPECT_EQ(request.kind, platform::FileDialogKind::Save);
            EXPECT_EQ(request.initialPath, folder.Path() + "myhouse.bmp");
            EXPECT_EQ(request.filterPattern, "*.bmp");
            *chosen = path.substr(0, path.size() - 4);  // the extension comes with the dialog
            return true;
        });
    EXPECT_EQ(control().ExportSceneImage(), platform::S_OK);

    platform::DecodedImage picture;
    ASSERT_TRUE(platform::DecodeImageFile(path, 3, picture));
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    // Between the status bars (21 rows) and the menu bar (28 rows) the picture is the
    // view's, but for the smoothed edges.
    int compared = 0;
    int differing = 0;
    for (int y = 22; y < kHeight - 29; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* shown = &view[(static_cast<size_t>(y) * kWidth + x) * 4];
            const uint8_t* saved =
                &picture.pixels[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 3];
            ++compared;
            for (int c = 0; c < 3; ++c)
                if (std::abs(shown[c] - saved[c]) > 16) {
                    ++differing;
                    break;
                }
        }
    EXPECT_LT(differing, compared / 20) << differing << " of " << compared;
    // The bars are not in the picture: where the view shows the menu bar, the picture
    // shows the scene.
    const uint8_t* top = &picture.pixels[(2 * kWidth + 5) * 3];
    EXPECT_FALSE(top[0] == 212 && top[1] == 208 && top[2] == 200);
    EXPECT_FALSE(control().globalState.GetBoolean(29));
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "File could not be saved."), 0);
}

TEST_F(PrintExportGlTest, ExportCancelledOrUnwritableLeavesNoFile) {
    StartWithTile();
    platform::SetFileDialogResponder(nullptr);  // cancel
    EXPECT_EQ(control().ExportSceneImage(), platform::S_OK);

    const std::string path = folder.Path() + "no/such/folder/photo.bmp";
    platform::SetFileDialogResponder(
        [path](const platform::FileDialogRequest&, std::string* chosen) {
            *chosen = path;
            return true;
        });
    // The person is told by the box; the caller is answered as for any member.
    EXPECT_EQ(control().ExportSceneImage(), platform::S_OK);
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_FALSE(std::ifstream(path + ".part").good());
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "File could not be saved."), 1);
}

// "Export Photo File..." whose picture cannot be written is handled like any other
// command: the person is told by the box, and the host hears nothing of it (its page is
// not asked to read a message it might take for a request). The host's window stays as it
// was and the control goes on taking commands.
TEST_F(PrintExportGlTest, AnExportThatFailsIsHandledAndTheHostHearsNothing) {
    StartWithTile();
    const platform::WindowHandle host = platform::GetParent(life.window);
    ASSERT_NE(host, platform::kNoWindow);
    auto page = std::make_shared<platform::RecordingPageScript>();
    platform::SetPageScript(host, page);
    const std::string title = platform::GetWindowText(host);
    const std::string path = folder.Path() + "no/such/folder/photo.bmp";
    platform::SetFileDialogResponder(
        [path](const platform::FileDialogRequest&, std::string* chosen) {
            *chosen = path;
            return true;
        });

    EXPECT_EQ(control().HandleCommand(143), 1u);
    control().PostHostMessage(143);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "File could not be saved."), 2);
    EXPECT_EQ(page->CallCount("checkKVRMessage"), 0u);
    double code = 0.0;
    EXPECT_EQ(control().get_KVRMessage(&code), platform::S_OK);
    EXPECT_EQ(code, -1.0);
    EXPECT_TRUE(platform::IsWindow(host));
    EXPECT_EQ(platform::GetWindowText(host), title);
    EXPECT_TRUE(control().IsRunning());
    platform::SetPageScript(host, nullptr);
}

TEST_F(PrintExportGlTest, PrintedPageHoldsTheViewAsAThumbnail) {
    StartWithTile();
    const std::string pdf = folder.Path() + "page.pdf";
    AnswerPrinter(pdf);
    AnswerOptions({ExternalRenderController::kThumbnail, ExternalRenderController::kAlignCentre});
    EXPECT_EQ(control().Print(), platform::S_OK);
    EXPECT_TRUE(control().sceneRenderingEnabled);
    EXPECT_FALSE(std::ifstream(folder.Path() + "kvrPrintTemplate.bmp").good())
        << "the print left its picture of the view in the temporary folder";

    const std::string info = RunCommand("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    // The page at 50 pixels an inch: 425 x 550; the thumbnail an eighth of its width
    // (53 pixels), centred, at the top.
    RunCommand("pdftoppm -r 50 -png -singlefile '" + pdf + "' '" + folder.Path() + "page'");
    PNGparse page;
    ASSERT_EQ(page.Open((folder.Path() + "page.png").c_str()), 0);
    page.ConvertToRGB(false);
    const std::vector<uint8_t> pixels = page.TakePixels();
    const uint32_t width = page.Width();
    auto at = [&](int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; };
    EXPECT_EQ(width, 425u);
    EXPECT_TRUE(IsTile(at(212, 20))) << "the view's middle";
    const uint8_t* margin = at(100, 20);
    EXPECT_TRUE(margin[0] > 240 && margin[1] > 240 && margin[2] > 240) << "left of the picture";
    const uint8_t* below = at(212, 200);
    EXPECT_TRUE(below[0] > 240 && below[1] > 240 && below[2] > 240) << "below the picture";
}

// A run that ended while it printed left the print's picture of the view behind: the
// next start takes it away.
TEST_F(PrintExportGlTest, AStartRemovesThePictureOfAPrintThatNeverEnded) {
    const std::string picture = folder.Path() + "kvrPrintTemplate.bmp";
    std::ofstream(picture) << "BM";
    ASSERT_TRUE(std::ifstream(picture).good());
    ASSERT_TRUE(life.Start("", kWidth, kHeight));
    ASSERT_TRUE(life.PumpUntilRunning());
    EXPECT_FALSE(std::ifstream(picture).good());
}

TEST_F(PrintExportGlTest, AllFloorsOfAnEmptyPlanIsOnePageAndACancelPrintsNothing) {
    ASSERT_TRUE(life.Start("", kWidth, kHeight));
    ASSERT_TRUE(life.PumpUntilRunning());
    const std::string pdf = folder.Path() + "floors.pdf";
    AnswerPrinter(pdf);
    AnswerOptions({ExternalRenderController::kAllFloors});
    const int mode = control().mainWindow->GetViewMode();
    EXPECT_EQ(control().Print(), platform::S_OK);
    EXPECT_NE(RunCommand("pdfinfo '" + pdf + "'").find("Pages:           1"), std::string::npos);
    EXPECT_EQ(control().mainWindow->GetViewMode(), mode) << "the view comes back";

    // The printer dialog cancelled: nothing printed, the view drawn again.
    platform::SetPrintDialogResponder(nullptr);
    const std::string other = folder.Path() + "other.pdf";
    EXPECT_EQ(control().Print(), platform::S_OK);
    EXPECT_FALSE(std::ifstream(other).good());
    EXPECT_TRUE(control().sceneRenderingEnabled);

    // A printer that cannot be reached is reported by its box; the caller is answered as
    // for any member.
    AnswerPrinter(folder.Path() + "no/such/folder/page.pdf");
    EXPECT_EQ(control().Print(), platform::S_OK);
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                            [](const std::string& text) {
                                return text.find("currently unavailable") != std::string::npos;
                            }),
              1);
}

// A word of a printed document and its box, in points from its page's top left.
struct PageWord {
    int page = 0;
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

std::vector<PageWord> PageWords(const std::string& pdf) {
    std::vector<PageWord> words;
    int page = 0;
    std::istringstream lines(RunCommand("pdftotext -bbox '" + pdf + "' -"));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("<page ") != std::string::npos) ++page;
        PageWord word;
        char text[256] = {};
        if (std::sscanf(line.c_str(),
                        " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]",
                        &word.x0, &word.y0, &word.x1, &word.y1, text) != 5)
            continue;
        word.page = page;
        word.text = text;
        for (const auto& [entity, character] :
             {std::pair<std::string, std::string>{"&apos;", "'"}, {"&quot;", "\""}, {"&amp;", "&"}})
            for (size_t at; (at = word.text.find(entity)) != std::string::npos;)
                word.text.replace(at, entity.size(), character);
        words.push_back(word);
    }
    return words;
}

// The printed labels stand where the plan shows them and run as it shows them: a text
// from its place along the screen, a dimension's length centred on its line and turned
// with it. A print of all floors takes in the texts and dimensions beside the plan.
TEST_F(PrintExportGlTest, LabelsArePrintedWhereAndAsThePlanShowsThem) {
    constexpr int kViewWidth = 320;
    constexpr int kViewHeight = 240;
    ASSERT_TRUE(life.Start("", kViewWidth, kViewHeight));
    ASSERT_TRUE(life.PumpUntilRunning());
    Window& view = *control().mainWindow;
    auto pumpUntilDrawn = [&] {
        const uint64_t changes = control().ViewChanges();
        return PumpUntil([&] { return control().drawnViewChanges.load() >= changes; });
    };
    // The plan is one wall; the blueprint shows it whole, and then from twice as far, with
    // room around it for the notes.
    control().LockRender();
    control().lowFrameRateWarningEnabled = 0;
    control().scene.Append(MakeWall(Vector(-60, 0, -80), Vector(-60, 0, 80)));
    view.SetViewMode(Window::kBlueprintView);
    view.ZoomToExtents();
    view.ZoomBy(view.camera.GetVector(2).x);
    control().UnlockRender();
    ASSERT_TRUE(pumpUntilDrawn());

    AnswerTextEntriesWith("Kitchen");
    ASSERT_TRUE(view.SetMouseMode(9));
    auto* writer = dynamic_cast<TextEditor*>(view.GetCurrentMode());
    ASSERT_NE(writer, nullptr);
    Text* text = writer->PlaceNewText(20, 30);
    ASSERT_NE(text, nullptr);
    auto mouse = [&](uint32_t message, int x, int y) {
        control().WindowProc(platform::kNoWindow, message, 0, platform::MakeLParam(x, y));
    };
    auto drag = [&](int x0, int y0, int x1, int y1) {
        platform::SetKeyState(platform::VK_LBUTTON, true);
        mouse(platform::WM_LBUTTONDOWN, x0, y0);
        for (int i = 1; i <= 8; ++i)
            mouse(platform::WM_MOUSEMOVE, x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8);
        platform::SetKeyState(platform::VK_LBUTTON, false);
        mouse(platform::WM_LBUTTONUP, x1, y1);
    };
    // Both dimensions outside the wall's own extents: one across the bottom, drawn from
    // right to left, one up the right side.
    ASSERT_TRUE(view.SetMouseMode(8));
    drag(250, 220, 110, 220);
    drag(300, 40, 300, 200);
    ASSERT_TRUE(view.SetMouseMode(0));
    ASSERT_TRUE(pumpUntilDrawn());

    std::vector<Dimension*> dimensions;
    for (LinkedListObject* node = control().scene.GetHead(); node; node = node->GetNext())
        if (auto* dimension = dynamic_cast<Dimension*>(node);
            dimension && dimension->IsUserDefined())
            dimensions.push_back(dimension);
    ASSERT_EQ(dimensions.size(), 2u);

    // Where a plan point falls on the page, in points: the view's picture fills the page's
    // width (8.5 inches) from its top left.
    constexpr double kPicturePoints = 8.5 * 72.0;
    auto onPage = [&](const Vector& at, double& x, double& y) {
        control().LockRender();
        GLint viewport[4];
        for (int i = 0; i < 4; ++i) viewport[i] = view.viewportCache[i];
        double wx = 0, wy = 0, wz = 0;
        gluProject(at.x, at.y, at.z, view.modelViewCache.get(), view.projectionCache.get(),
                   viewport, &wx, &wy, &wz);
        control().UnlockRender();
        x = wx * kPicturePoints / kViewWidth;
        y = (kViewHeight - wy) * kPicturePoints / kViewWidth;
    };
    auto lineMiddle = [](const Dimension& d) {
        const Vector& o = d.GetOffsetVector();
        const Vector m = d.GetStart().Midpoint(d.GetEnd());
        return Vector(m.x + o.x, m.y + o.y, m.z + o.z);
    };
    enum class Runs { FromItsPlace, CentredOnALevelLine, CentredOnAnUprightLine };
    struct Case {
        std::string text;
        Vector anchor;
        Runs runs;
    };
    const std::vector<Case> cases = {
        {"Kitchen", text->GetPosition(), Runs::FromItsPlace},
        {dimensions[0]->GetLabel()->GetText(), lineMiddle(*dimensions[0]),
         Runs::CentredOnALevelLine},
        {dimensions[1]->GetLabel()->GetText(), lineMiddle(*dimensions[1]),
         Runs::CentredOnAnUprightLine},
    };
    ASSERT_NE(cases[1].text, cases[2].text);

    // The view as it is.
    const std::string pdf = folder.Path() + "labels.pdf";
    AnswerPrinter(pdf);
    AnswerOptions({});
    EXPECT_EQ(control().Print(), platform::S_OK);
    const std::vector<PageWord> words = PageWords(pdf);
    // A few pixels of the view.
    constexpr double kNear = 4.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto word = std::find_if(words.begin(), words.end(),
                                 [&](const PageWord& w) { return w.text == c.text; });
        ASSERT_NE(word, words.end()) << "not printed";
        double x = 0, y = 0;
        onPage(c.anchor, x, y);
        const double across = word->x1 - word->x0;
        const double up = word->y1 - word->y0;
        if (c.runs == Runs::CentredOnAnUprightLine) {
            EXPECT_GT(up, 2 * across) << "runs across the page, not up its line";
            EXPECT_NEAR((word->y0 + word->y1) / 2, y, kNear);
            EXPECT_TRUE(word->x0 - kNear <= x && x <= word->x1 + kNear) << "beside its line";
            continue;
        }
        EXPECT_GT(across, 2 * up) << "turned from the line it runs on in the plan";
        if (c.runs == Runs::FromItsPlace)
            EXPECT_NEAR(word->x0, x, kNear);
        else
            EXPECT_NEAR((word->x0 + word->x1) / 2, x, kNear);
        EXPECT_TRUE(word->y0 - kNear <= y && y <= word->y1 + kNear) << "off its line";
    }

    // All floors: the plan fitted with its notes, every word on the picture.
    AnswerOptions({ExternalRenderController::kAllFloors});
    EXPECT_EQ(control().Print(), platform::S_OK);
    const double pictureHeight = kPicturePoints * kViewHeight / kViewWidth;
    const std::vector<PageWord> floors = PageWords(pdf);
    for (const Case& c : cases)
        EXPECT_TRUE(std::any_of(floors.begin(), floors.end(),
                                [&](const PageWord& w) { return w.page == 1 && w.text == c.text; }))
            << c.text << " is not on the ground floor's page";
    for (const PageWord& word : floors)
        EXPECT_TRUE(word.x0 >= 0 && word.x1 <= kPicturePoints && word.y0 >= 0 &&
                    word.y1 <= pictureHeight)
            << word.text << " at " << word.x0 << ", " << word.y0 << " off the picture on page "
            << word.page;
}

TEST(PrintLayout, ImageSizeAndAlignmentOnThePage) {
    using C = ExternalRenderController;
    struct Case {
        int size, align;
        platform::Rect place;
    };
    for (const Case& c : {Case{C::kThumbnail, C::kAlignLeft, {0, 0, 600, 450}},
                          Case{C::kThumbnail, C::kAlignRight, {4200, 0, 4800, 450}},
                          Case{C::kHalfWidth, C::kAlignCentre, {1200, 0, 3600, 1800}},
                          Case{C::kFullWidth, C::kAlignCentre, {0, 0, 4800, 3600}}}) {
        const platform::Rect place = C::PlaceImage(4800, 800, 600, c.size, c.align);
        EXPECT_EQ(place.left, c.place.left) << c.size << "/" << c.align;
        EXPECT_EQ(place.right, c.place.right) << c.size << "/" << c.align;
        EXPECT_EQ(place.bottom, c.place.bottom) << c.size << "/" << c.align;
    }
    struct Turn {
        double dx, dy;
        int escapement;
    };
    // Labels never print upside down.
    for (const Turn& t :
         {Turn{1, 0, 0}, Turn{-1, 0, 0}, Turn{0, 1, 2700}, Turn{1, 1, 3150}, Turn{-1, 1, 450}}) {
        int escapement = -1;
        ASSERT_TRUE(C::PageEscapement(t.dx, t.dy, true, escapement));
        EXPECT_EQ(escapement, t.escapement) << t.dx << "," << t.dy;
    }
}

}  // namespace
}  // namespace print_export_gl_test
