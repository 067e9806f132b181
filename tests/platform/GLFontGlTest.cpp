/*
 * Checks fonts drawn through OpenGL as bitmaps, as outline display lists and as laid-out geometry.
 * The fixture makes a small window with a current context, the tests draw into it, and pixels or
 * matrices read back show what was drawn and how far the position moved. Lists are made for 128
 * character codes from a base, so a character's list is the base plus its code. Font file lookup
 * and building geometry are tested without a context.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/GLContext.h"
#include "platform/GLFont.h"

using platform::Font;
using platform::GLContext;
using platform::GLDrawable;

// Outside an anonymous namespace: the test classes derived from it are not in one.
class GLFontTest : public ::testing::Test {
protected:
    static constexpr int kSize = 64;
    // Runs before each test of the fixture, so a test starts with a cleared window, white as its
    // colour and its context current. A failed assertion here keeps the test body from running.
    void SetUp() override {
        platform::PixelFormatRequest r;
        r.depthBits = 24;
        const int format = platform::ChoosePixelFormat(r);
        window_ = GLDrawable::CreateForWindow(kSize, kSize);
        ASSERT_TRUE(window_->SetPixelFormat(format));
        context_ = GLContext::Create(format);
        ASSERT_TRUE(context_ && context_->MakeCurrent(*window_));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor3f(1, 1, 1);
    }
    // Lets go of the context before the members are destroyed, and leaves none current for the
    // test that needs that.
    void TearDown() override { GLContext::DetachCurrent(); }
    // Coordinates count from the lower left corner, as OpenGL does.
    unsigned char Red(int x, int y) {
        unsigned char rgba[4];
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return rgba[0];
    }
    std::unique_ptr<GLDrawable> window_;
    // Declared after the window, so it is destroyed before the window it was current on.
    std::unique_ptr<GLContext> context_;
};

TEST(FontFile, FaceNamesMapToDejaVuFiles) {
    struct Case {
        const char* face;
        int weight;
        bool italic;
        const char* file;
    } cases[] = {
        {"MS Shell Dlg 2", 400, false, "DejaVuSans.ttf"},
        {"Arial", 700, false, "DejaVuSans-Bold.ttf"},
        {"Times New Roman", 400, true, "DejaVuSerif-Italic.ttf"},
        {"Microsoft Sans Serif", 400, false, "DejaVuSans.ttf"},
        {"Courier New", 700, true, "DejaVuSansMono-BoldOblique.ttf"},
    };
    for (const Case& c : cases) {
        const std::string path = platform::FontFileForFace(c.face, c.weight, c.italic);
        // Compares just the part after the last slash, so the folder the fonts are installed in
        // does not matter.
        EXPECT_EQ(path.substr(path.rfind('/') + 1), c.file) << c.face;
    }
}

TEST_F(GLFontTest, BitmapGlyphsDrawAndAdvanceTheRasterPosition) {
    auto font = Font::Create("MS Shell Dlg 2", 13);
    ASSERT_TRUE(font);
    EXPECT_GT(font->PixelSize(), 8);
    EXPECT_LT(font->PixelSize(), 13) << "the cell height includes ascent and descent";
    const GLuint base = glGenLists(128);
    ASSERT_TRUE(font->UseBitmaps(0, 128, base));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel, so the raster positions below can be read as pixel positions.
    glOrtho(0, kSize, 0, kSize, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRasterPos2i(4, 20);
    // The base is added to each byte of the string: 'H' is 72, so the list called is base + 72.
    glListBase(base);
    glCallLists(2, GL_UNSIGNED_BYTE, "HH");
    GLfloat raster[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    // Starting at 4, two advances of more than 6 pixels each must end beyond 16.
    EXPECT_GT(raster[0], 4 + 2 * 6) << "two glyph advances";
    int lit = 0;
    for (int x = 0; x < kSize; ++x)
        for (int y = 18; y < 32; ++y) lit += Red(x, y) > 0;
    EXPECT_GT(lit, 20);
    // A control character has no glyph: its list draws nothing and moves nothing.
    glRasterPos2i(4, 40);
    glCallLists(1, GL_UNSIGNED_BYTE, "\x01");
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    EXPECT_FLOAT_EQ(raster[0], 4);
    glDeleteLists(base, 128);
}

TEST_F(GLFontTest, OutlineGlyphKeepsItsHoleAndReportsMetrics) {
    auto font = Font::Create("Arial", 16);
    ASSERT_TRUE(font);
    const GLuint base = glGenLists(128);
    platform::GlyphMetrics metrics[128];
    ASSERT_TRUE(font->UseOutlines(0, 128, base, 0.0f, 0.2f, metrics));
    const platform::GlyphMetrics& o = metrics[int{'O'}];
    EXPECT_GT(o.cellIncX, 0.5f);
    EXPECT_LT(o.cellIncX, 1.0f) << "em units";
    EXPECT_GT(o.blackBoxY, 0.6f);
    // originY is the top of the glyph's box above the base line and blackBoxY the height of the
    // box, so nearly equal values put its bottom near 0.
    EXPECT_NEAR(o.originY, o.blackBoxY, 0.05f) << "'O' sits on the base line";
    EXPECT_EQ(metrics[1].cellIncX, 0.0f);

    // Draw 'O' filling the window, seen from the front.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Fits the view exactly to the glyph's box, so the middle pixel falls into the hole and a
    // pixel just inside the left edge into the stroke.
    glOrtho(o.originX, o.originX + o.blackBoxX, o.originY - o.blackBoxY, o.originY, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glCallList(base + 'O');
    EXPECT_EQ(Red(kSize / 2, kSize / 2), 0) << "the hole stays open";
    EXPECT_EQ(Red(2, kSize / 2), 255) << "the left stroke is filled";
    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    // Matrices are stored by column, which makes element 12 the movement in x. The matrix was the
    // identity before the call, so it holds one advance.
    EXPECT_FLOAT_EQ(modelview[12], o.cellIncX) << "the list moves to the next glyph";
    glDeleteLists(base, 128);
}

TEST_F(GLFontTest, LaidOutTextDrawsWhatItsGlyphListsDraw) {
    auto font = Font::Create("Times New Roman", 16);
    ASSERT_TRUE(font);
    const GLuint base = glGenLists(128);
    ASSERT_TRUE(font->UseOutlines(0, 128, base, 0.0f, 0.2f, nullptr));
    platform::OutlineGlyphs glyphs;
    ASSERT_TRUE(font->MakeOutlines(0, 128, 0.0f, 0.2f, &glyphs, nullptr));
    // Curves, a hole, a glyph-less control character and one beyond the glyphs made.
    const char text[] = "Rg%\x01\xc3o";
    // Leaves out the terminating zero, so six characters are laid out. The fifth, 0xc3 or 195,
    // lies beyond the 128 glyphs made and must add nothing.
    const platform::OutlineText laidOut = glyphs.Layout(text, sizeof text - 1);
    EXPECT_GT(laidOut.TriangleCount(), 100u);

    // Turned so that the sides show, lit so that every normal counts, and with the
    // back faces culled so that every winding does.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-0.2, 3.3, -1.2, 2.3, -3, 3);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(35, 1, 1, 0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat light[] = {0.3f, 0.6f, 1.0f, 0.0f};
    // The position is transformed by the matrix in force at this call, so it has to follow the
    // rotation and stay the same for all the frames compared.
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    // Draws one picture and returns its pixels. The matrix is saved and restored because glyph
    // lists move it, which would otherwise shift the next picture.
    auto frame = [&](auto draw) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushMatrix();
        draw();
        glPopMatrix();
        std::vector<unsigned char> pixels(kSize * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    const auto fromLists = frame([&] {
        glListBase(base);
        glCallLists(sizeof text - 1, GL_UNSIGNED_BYTE, text);
    });
    int lit = 0;
    for (size_t i = 0; i < fromLists.size(); i += 4) lit += fromLists[i] > 0;
    // At least 256 of the 4096 pixels must be lit, since two empty pictures would also match.
    EXPECT_GT(lit, kSize * kSize / 16);
    auto differences = [&](const std::vector<unsigned char>& pixels) {
        int different = 0;
        // Skips alpha, every fourth byte, and counts colour values that differ by more than 2, so
        // one pixel can count up to three times.
        for (size_t i = 0; i < fromLists.size(); ++i)
            different += i % 4 != 3 && std::abs(fromLists[i] - pixels[i]) > 2 ? 1 : 0;
        return different;
    };
    EXPECT_LE(differences(frame([&] { laidOut.Draw(); })), 3) << "of " << lit << " lit pixels";
    // Made for the text alone (its characters within the glyph lists' range).
    const char ascii[] = "Rg%\x01o";
    const platform::OutlineText alone = font->LayoutOutlines(ascii, sizeof ascii - 1, 0.0f, 0.2f);
    // The counts agree although 0xc3 is missing from this text, because that character gave no
    // triangles above.
    EXPECT_EQ(alone.TriangleCount(), laidOut.TriangleCount());
    EXPECT_LE(differences(frame([&] { alone.Draw(); })), 3);
    glDeleteLists(base, 128);
}

// Does not use the fixture, which would make a context current.
TEST(GLFont, NeedsACurrentContext) {
    auto font = Font::Create("Arial", 12);
    ASSERT_TRUE(font);
    ASSERT_EQ(GLContext::Current(), nullptr);
    EXPECT_FALSE(font->UseBitmaps(0, 128, 1));
    EXPECT_FALSE(font->UseOutlines(0, 128, 1, 0, 0.2f, nullptr));
    // Outlines kept as geometry need none.
    platform::OutlineGlyphs glyphs;
    EXPECT_TRUE(font->MakeOutlines(0, 128, 0, 0.2f, &glyphs, nullptr));
    EXPECT_FALSE(glyphs.Layout("A", 1).Empty());
    EXPECT_FALSE(font->LayoutOutlines("A", 1, 0, 0.2f).Empty());
    EXPECT_TRUE(font->LayoutOutlines("", 0, 0, 0.2f).Empty());
    // An empty range of characters is refused, unlike an empty text, which lays out to nothing.
    EXPECT_FALSE(font->MakeOutlines(0, 0, 0, 0.2f, &glyphs, nullptr));
    EXPECT_FALSE(Font::Create("Arial", 0));
}
