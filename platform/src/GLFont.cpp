/*
 * Turns characters of a FreeType face into OpenGL display lists, as one-bit bitmaps or as flat or
 * extruded outlines, and into plain triangle lists. Font::Create maps a face name to a font file,
 * opens it and fixes the pixel size. For outlines, MakeGlyph has FreeType walk the curves into a
 * Flattener, hands the polygons to the GLU tessellator and records the result in a Glyph;
 * DrawGlyph replays that into a list, while Layout bakes it into triangles. Bitmap and outline
 * loading share the face's one glyph slot, which the next load overwrites, so results are copied
 * out first. UseBitmaps and UseOutlines return false without a current context.
 */
#include "platform/GLFont.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <ft2build.h>

#include "LazyLibrary.h"
#include "platform/GLContext.h"
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <deque>
#include <vector>

namespace platform {

// Both handles are owned by the Font that holds this struct. The face belongs to the library, so
// it has to be released first.
struct Font::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

namespace {

// The font library is loaded when a first font is made, not at every process start.
#define KIVORA_FREETYPE_ENTRIES(X)                       \
    X(FT_Done_Face, doneFace)                            \
    X(FT_Done_FreeType, doneFreeType)                    \
    X(FT_Get_Char_Index, getCharIndex)                   \
    X(FT_Init_FreeType, initFreeType)                    \
    X(FT_Load_Glyph, loadGlyph)                          \
    X(FT_New_Face, newFace)                              \
    X(FT_Outline_Decompose, outlineDecompose)            \
    X(FT_Outline_Get_Orientation, outlineGetOrientation) \
    X(FT_Set_Pixel_Sizes, setPixelSizes)
// The entry list is expanded twice, here for the table and in FreeType() to bind it, so a function
// added to the list reaches both places.
KIVORA_LAZY_TABLE(FreeTypeLibrary, KIVORA_FREETYPE_ENTRIES)

const FreeTypeLibrary& FreeType() {
    // A failed load is printed to stderr; Create then reads the table's error text and returns
    // null before it calls through the table.
    return LoadedOnce<FreeTypeLibrary>(
        "the font library", {"libfreetype.so.6", "libfreetype.so"},
        [](LazyLibrary& from, FreeTypeLibrary& into) {
            KIVORA_FREETYPE_ENTRIES(KIVORA_LAZY_BIND)
            if (!from.Usable()) std::fprintf(stderr, "kivora: %s\n", from.Error().c_str());
        });
}

constexpr const char* kFontDirectory = "/usr/share/fonts/truetype/dejavu/";

// The search is case-sensitive, so FontFileForFace lower-cases the name before asking.
bool Contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

bool ContextIsCurrent() {
    return GLContext::IsAnyCurrent();
}

// ---- outline flattening --------------------------------------------------------------

using Point = std::array<double, 2>;
using Contour = std::vector<Point>;

// Travels as the user pointer through FT_Outline_Decompose and gathers one polygon for each
// contour. Points are scaled before they are stored, so tolerance is compared with lengths in em,
// not font units.
struct Flattener {
    std::vector<Contour> contours;
    double scale = 1.0;
    double tolerance = 0.005;  // em
    // FreeType passes a curve's control and end points but not its start, so the pen position is
    // remembered here.
    Point last{0, 0};

    Point Scaled(const FT_Vector* v) const { return {v->x * scale, v->y * scale}; }
    // Needs a contour already opened by MoveTo, as back() on an empty vector is undefined. A point
    // equal to the previous one is dropped to avoid zero-length edges, but still becomes the pen
    // position.
    void Add(const Point& p) {
        Contour& c = contours.back();
        if (c.empty() || c.back() != p) c.push_back(p);
        last = p;
    }
    // Cutting a curve into n equal parameter steps divides its deviation by n squared, hence the
    // square root. A bend of 0.05 with tolerance 0.005 gives sqrt(10) = 3.16, so 4 segments. A
    // straight curve has bend 0 and is raised to 1; the cap of 64 bounds the point count when the
    // tolerance is tiny.
    int Segments(double bend) const {
        const int n = static_cast<int>(std::ceil(std::sqrt(bend / tolerance)));
        return std::clamp(n, 1, 64);
    }
};

Flattener* AsFlattener(void* user) {
    return static_cast<Flattener*>(user);
}

// Like the other outline callbacks it returns 0, since a nonzero value makes FreeType stop the
// decomposition.
int MoveTo(const FT_Vector* to, void* user) {
    Flattener* f = AsFlattener(user);
    f->contours.emplace_back();
    f->Add(f->Scaled(to));
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    Flattener* f = AsFlattener(user);
    f->Add(f->Scaled(to));
    return 0;
}

// The start is copied out of `last` first because Add overwrites it. The bend is the distance from
// the curve's midpoint to the chord's midpoint: for (0,0), (0.5,0.4), (1,0) the second difference
// is (0,-0.8), so bend is 0.2 and the default tolerance gives 7 segments.
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    Flattener* f = AsFlattener(user);
    const Point p0 = f->last, p1 = f->Scaled(control), p2 = f->Scaled(to);
    const double bend = std::hypot(p0[0] - 2 * p1[0] + p2[0], p0[1] - 2 * p1[1] + p2[1]) / 4;
    const int n = f->Segments(bend);
    // Starts at 1 because p0 is already in the contour. At i = n, u is 0 and the point is exactly
    // p2, so the next segment joins without a gap.
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        f->Add({u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]});
    }
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    Flattener* f = AsFlattener(user);
    const Point p0 = f->last, p1 = f->Scaled(c1), p2 = f->Scaled(c2), p3 = f->Scaled(to);
    // Upper bound for a cubic's distance from its chord: the second derivative is at most 6 times
    // the larger second difference, and the chord error is at most an eighth of that, which gives
    // 0.75.
    const double bend =
        0.75 * std::max(std::hypot(p0[0] - 2 * p1[0] + p2[0], p0[1] - 2 * p1[1] + p2[1]),
                        std::hypot(p1[0] - 2 * p2[0] + p3[0], p1[1] - 2 * p2[1] + p3[1]));
    const int n = f->Segments(bend);
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        f->Add({a * p0[0] + b * p1[0] + c * p2[0] + d * p3[0],
                a * p0[1] + b * p1[1] + c * p2[1] + d * p3[1]});
    }
    return 0;
}

// ---- tessellation of a glyph into its geometry ------------------------------------------

using Vertex = std::array<double, 3>;

// GLU keeps the vertex pointers until the polygon ends, while the combine callback may still add
// points. Growing a deque at its end leaves existing elements in place; a vector could move them.
struct TessStore {
    std::deque<Vertex> points;  // stable addresses for the tessellator
};

}  // namespace

// One glyph as its display list draws it: the faces, each its normal then the
// tessellator's primitives over `points`; the side walls as one run of quads, each quad
// with its normal; then the move by the advance.
struct OutlineGlyphs::Glyph {
    // A run of `count` vertices starting at index `first` of the glyph's points. Indices stay
    // valid when that vector reallocates.
    struct Primitive {
        GLenum mode = GL_TRIANGLES;
        size_t first = 0;
        size_t count = 0;
    };
    struct Face {
        double normalZ = 1.0;
        std::vector<Primitive> primitives;
    };
    std::vector<Vertex> points;
    std::vector<Face> faces;
    bool hasSides = false;
    // Quad q uses sideNormals[q] and sidePoints[4q] to sidePoints[4q + 3]; AddSides appends to
    // both together to keep them in step.
    std::vector<Vertex> sideNormals;  // one a quad
    std::vector<Vertex> sidePoints;   // four a quad
    // Advances are in em, like the points, so any sizing is left to the caller's matrix.
    float advanceX = 0.0f;
    float advanceY = 0.0f;
};

namespace {

// What the tessellator's callbacks write into while one face is tessellated.
struct FaceRecorder {
    TessStore store;
    OutlineGlyphs::Glyph* glyph = nullptr;
};

// Opens a run at the current end of the points; TessVertexCallback then lengthens it. AddFace must
// have pushed the face beforehand, as faces.back() is used unchecked.
void TessBeginCallback(GLenum type, void* user) {
    OutlineGlyphs::Glyph& glyph = *static_cast<FaceRecorder*>(user)->glyph;
    glyph.faces.back().primitives.push_back({type, glyph.points.size(), 0});
}
// Copies the vertex by value, because the store it points into dies when AddFace returns.
void TessVertexCallback(void* data, void* user) {
    OutlineGlyphs::Glyph& glyph = *static_cast<FaceRecorder*>(user)->glyph;
    if (glyph.faces.back().primitives.empty()) return;
    glyph.points.push_back(*static_cast<const Vertex*>(data));
    ++glyph.faces.back().primitives.back().count;
}
// Nothing to close here: the run's count is already raised with each vertex.
void TessEndCallback(void* /*user*/) {}
// GLU calls this where contours cross or points merge and it needs a new vertex. The vertex must
// outlive the call, so it goes into the store. The weights are ignored because a vertex carries
// nothing but its position.
void TessCombineCallback(GLdouble coords[3], void* /*data*/[4], GLfloat /*weight*/[4], void** out,
                         void* user) {
    TessStore& store = static_cast<FaceRecorder*>(user)->store;
    store.points.push_back({coords[0], coords[1], coords[2]});
    *out = store.points.back().data();
}

// Tessellates the contours at height z and appends one face to the glyph. If GLU can't supply a
// tessellator, the glyph is left as it was.
void AddFace(OutlineGlyphs::Glyph& glyph, const std::vector<Contour>& contours, double z,
             double normalZ, bool evenOdd) {
    GLUtesselator* tess = gluNewTess();
    if (!tess) return;
    FaceRecorder recorder;
    recorder.glyph = &glyph;
    glyph.faces.push_back({normalZ, {}});
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(TessBeginCallback));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(TessVertexCallback));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(TessEndCallback));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA,
                    reinterpret_cast<_GLUfuncptr>(TessCombineCallback));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE,
                    evenOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
    // GLU winds its triangles counter-clockwise about this normal, so the back face, given -1,
    // comes out wound for a viewer behind it. Both winding rules ignore the sign of the winding
    // number, so the same contours fill the same area from either side.
    gluTessNormal(tess, 0, 0, normalZ);
    gluTessBeginPolygon(tess, &recorder);
    for (const Contour& contour : contours) {
        gluTessBeginContour(tess);
        for (const Point& p : contour) {
            recorder.store.points.push_back({p[0], p[1], z});
            // The first pointer supplies the coordinates, the second is the data handed back to
            // TessVertexCallback; both name the stored vertex.
            gluTessVertex(tess, recorder.store.points.back().data(),
                          recorder.store.points.back().data());
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
}

// Side walls between the front face and the back face. `outside` is +1 when the empty
// side of every edge lies to its left.
void AddSides(OutlineGlyphs::Glyph& glyph, const std::vector<Contour>& contours, double depth,
              double outside) {
    glyph.hasSides = true;
    for (const Contour& contour : contours) {
        const size_t n = contour.size();
        for (size_t i = 0; i < n; ++i) {
            // The modulo joins the last point to the first, closing the contour without a repeated
            // point.
            Point a = contour[i], b = contour[(i + 1) % n];
            // Reversing the edge moves the empty side to its left, so the one normal formula below
            // serves both outline orientations.
            if (outside < 0) std::swap(a, b);
            const double dx = b[0] - a[0], dy = b[1] - a[1];
            const double length = std::hypot(dx, dy);
            // A zero length would divide by zero in the normal.
            if (length == 0) continue;
            // The edge direction turned a quarter to the left: from (0,0) to (1,0) the normal is
            // (0,1). With a positive depth, the four corners run counter-clockwise seen from that
            // side.
            glyph.sideNormals.push_back({-dy / length, dx / length, 0});
            glyph.sidePoints.push_back({a[0], a[1], 0});
            glyph.sidePoints.push_back({b[0], b[1], 0});
            glyph.sidePoints.push_back({b[0], b[1], -depth});
            glyph.sidePoints.push_back({a[0], a[1], -depth});
        }
    }
}

// What a glyph's display list holds.
void DrawGlyph(const OutlineGlyphs::Glyph& glyph) {
    for (const OutlineGlyphs::Glyph::Face& face : glyph.faces) {
        glNormal3d(0, 0, face.normalZ);
        for (const OutlineGlyphs::Glyph::Primitive& primitive : face.primitives) {
            glBegin(primitive.mode);
            for (size_t k = 0; k < primitive.count; ++k)
                glVertex3dv(glyph.points[primitive.first + k].data());
            glEnd();
        }
    }
    if (glyph.hasSides) {
        glBegin(GL_QUADS);
        for (size_t q = 0; q < glyph.sideNormals.size(); ++q) {
            glNormal3dv(glyph.sideNormals[q].data());
            for (size_t k = 0; k < 4; ++k) glVertex3dv(glyph.sidePoints[4 * q + k].data());
        }
        glEnd();
    }
    // The move stays in the current matrix, so lists called one after another set their glyphs
    // side by side. A caller that needs the old matrix has to save it.
    glTranslatef(glyph.advanceX, glyph.advanceY, 0.0f);
}

}  // namespace

// Picks a DejaVu file by words in the name, tested in order: fixed-width first, then serif, then
// plain sans for the rest, including an empty name. "Courier New" at weight 700 in italic gives
// DejaVuSansMono-BoldOblique.ttf, while "MS Sans Serif" stays sans because "sans" rules out the
// serif branch. It doesn't check that the file exists.
std::string FontFileForFace(const std::string& faceName, int weight, bool italic) {
    std::string name;
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 may have.
    for (char c : faceName) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool bold = weight >= 700;
    std::string file;
    if (Contains(name, "mono") || Contains(name, "courier") || Contains(name, "console") ||
        Contains(name, "fixed") || Contains(name, "terminal")) {
        file = "DejaVuSansMono";
        if (bold || italic)
            file += std::string("-") + (bold ? "Bold" : "") + (italic ? "Oblique" : "");
    } else if ((Contains(name, "serif") && !Contains(name, "sans")) || Contains(name, "times") ||
               Contains(name, "roman") || Contains(name, "georgia") || Contains(name, "garamond")) {
        file = "DejaVuSerif";
        // The serif family names its slanted files "Italic", where the two sans families use
        // "Oblique".
        if (bold || italic)
            file += std::string("-") + (bold ? "Bold" : "") + (italic ? "Italic" : "");
    } else {
        file = "DejaVuSans";
        if (bold || italic)
            file += std::string("-") + (bold ? "Bold" : "") + (italic ? "Oblique" : "");
    }
    return kFontDirectory + file + ".ttf";
}

// Takes ownership of `face`, which must not be null, since the destructor dereferences it
// unchecked.
Font::Font(std::string path, int pixelSize, Face* face)
    : path_(std::move(path)), pixelSize_(pixelSize), face_(face) {}

Font::~Font() {
    if (face_->face) FreeType().doneFace(face_->face);
    if (face_->library) FreeType().doneFreeType(face_->library);
    delete face_;
}

// Returns null for a zero height, an unavailable font library, a file that can't be opened, or a
// face without an em size, which the later divisions by units_per_EM rely on.
std::unique_ptr<Font> Font::Create(const std::string& faceName, int height, int weight,
                                   bool italic) {
    if (height == 0) return nullptr;
    const std::string path = FontFileForFace(faceName, weight, italic);
    if (!FreeType().error.empty()) return nullptr;
    Face* face = new Face;
    // The tests stop at the first failure, so either handle may still be null; the cleanup checks
    // each one before releasing it.
    if (FreeType().initFreeType(&face->library) != 0 ||
        FreeType().newFace(face->library, path.c_str(), 0, &face->face) != 0 ||
        face->face->units_per_EM == 0) {
        if (face->face) FreeType().doneFace(face->face);
        if (face->library) FreeType().doneFreeType(face->library);
        delete face;
        return nullptr;
    }
    // A negative height is the em size itself: -16 gives 16 pixels. A positive one is the whole
    // cell from ascender to descender and is converted: with 2048 units per em, ascender 1900 and
    // descender -500, height 24 gives 24 * 2048 / 2400 = 20.48, so 20 pixels.
    int pixelSize = -height;
    if (height > 0) {
        const int cell = face->face->ascender - face->face->descender;
        const double em =
            cell > 0 ? static_cast<double>(height) * face->face->units_per_EM / cell : height;
        pixelSize = static_cast<int>(std::lround(em));
    }
    // A small height on a face with a tall cell can round to 0.
    pixelSize = std::max(pixelSize, 1);
    // Width 0 means the same as the height. This size affects bitmaps only, as MakeGlyph loads
    // outlines unscaled.
    FreeType().setPixelSizes(face->face, 0, static_cast<FT_UInt>(pixelSize));
    return std::unique_ptr<Font>(new Font(path, pixelSize, face));
}

// Compiles list listBase + i for character first + i. A character without a glyph still gets an
// empty list, so a string containing it can be drawn. `advances` may be null; otherwise it needs
// room for `count` values, in pixels.
bool Font::UseBitmaps(int first, int count, unsigned int listBase, float* advances) const {
    if (count <= 0 || !ContextIsCurrent()) return false;
    FT_Face face = face_->face;
    // These settings control how glBitmap reads memory. They take effect at once instead of being
    // compiled into a list, and the bits are read while the list is compiled, so the caller's
    // values can be restored at the end.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    std::vector<GLubyte> bits;
    for (int i = 0; i < count; ++i) {
        if (advances) advances[i] = 0.0f;
        glNewList(listBase + i, GL_COMPILE);
        const FT_UInt index = FreeType().getCharIndex(face, static_cast<FT_ULong>(first + i));
        // Index 0 is the face's missing-glyph box, which is skipped rather than drawn.
        if (index != 0 &&
            FreeType().loadGlyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0 &&
            face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            const int rows = static_cast<int>(bitmap.rows);
            const int width = static_cast<int>(bitmap.width);
            // Eight pixels to a byte, rounded up: a width of 9 takes 2 bytes.
            const int rowBytes = (width + 7) / 8;
            bits.assign(static_cast<size_t>(rows) * rowBytes, 0);
            for (int r = 0; r < rows; ++r) {
                // Rows are copied one by one because the pitch may include padding. glBitmap
                // expects the bottom row first, so in a 10-row glyph row 0 goes to position 9.
                const unsigned char* source = bitmap.buffer + static_cast<long>(r) * bitmap.pitch;
                std::copy(source, source + rowBytes, bits.begin() + (rows - 1 - r) * rowBytes);
            }
            // FreeType gives this advance in 64ths of a pixel: 640 means 10 pixels.
            const GLfloat advance = static_cast<GLfloat>(face->glyph->advance.x) / 64.0f;
            // The origin is measured from the bitmap's lower left corner: 12 rows with a top of 9
            // put 3 rows below the baseline. A blank glyph such as a space has no bits, but the
            // call still moves the raster position by its advance.
            glBitmap(width, rows, static_cast<GLfloat>(-face->glyph->bitmap_left),
                     static_cast<GLfloat>(rows - face->glyph->bitmap_top), advance, 0.0f,
                     bits.empty() ? nullptr : bits.data());
            if (advances) advances[i] = advance;
        }
        glEndList();
    }
    glPopClientAttrib();
    return true;
}

namespace {

// The glyph of character `code` (empty when the face has none), and its measures.
GlyphMetrics MakeGlyph(FT_Face face, unsigned long code, float deviation, float extrusion,
                       OutlineGlyphs::Glyph& glyph) {
    const double scale = 1.0 / face->units_per_EM;
    FT_Outline_Funcs funcs{};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;
    GlyphMetrics m;
    Flattener flat;
    flat.scale = scale;
    if (deviation > 0) flat.tolerance = deviation;
    bool evenOdd = false;
    double outside = 1;
    const FT_UInt index = FreeType().getCharIndex(face, static_cast<FT_ULong>(code));
    if (index != 0 &&
        FreeType().loadGlyph(face, index,
                             FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline* outline = &face->glyph->outline;
        FreeType().outlineDecompose(outline, &funcs, &flat);
        evenOdd = (outline->flags & FT_OUTLINE_EVEN_ODD_FILL) != 0;
        // PostScript outlines have their filled side on the left, so the empty side is on the
        // right and AddSides must reverse the edges.
        outside = FreeType().outlineGetOrientation(outline) == FT_ORIENTATION_POSTSCRIPT ? -1 : 1;
        const FT_Glyph_Metrics& gm = face->glyph->metrics;
        // Loading without scaling leaves the metrics in font units, so they take the same factor
        // as the points.
        m.blackBoxX = static_cast<float>(gm.width * scale);
        m.blackBoxY = static_cast<float>(gm.height * scale);
        m.originX = static_cast<float>(gm.horiBearingX * scale);
        m.originY = static_cast<float>(gm.horiBearingY * scale);
        m.cellIncX = static_cast<float>(gm.horiAdvance * scale);
    }
    // Decomposition ends a contour by returning to its start. That repeated point goes, since the
    // users of the contour close it themselves.
    for (Contour& c : flat.contours)
        if (c.size() > 1 && c.front() == c.back()) c.pop_back();
    // Fewer than three points enclose no area. This must follow the removal of the closing point
    // to count correctly.
    std::erase_if(flat.contours, [](const Contour& c) { return c.size() < 3; });

    // AddFace and AddSides append, so old contents have to be cleared first.
    glyph = OutlineGlyphs::Glyph{};
    if (!flat.contours.empty()) {
        AddFace(glyph, flat.contours, 0.0, 1.0, evenOdd);
        // Without extrusion there is just the front face at z = 0. An extrusion of 0.2 adds a back
        // face at -0.2 and the walls between them.
        if (extrusion != 0) {
            AddFace(glyph, flat.contours, -extrusion, -1.0, evenOdd);
            AddSides(glyph, flat.contours, extrusion, outside);
        }
    }
    // Set even without contours, so a space still moves the text along.
    glyph.advanceX = m.cellIncX;
    glyph.advanceY = m.cellIncY;
    return m;
}

}  // namespace

// Fills `glyphs` in memory without issuing drawing commands, replacing what it held. Slot i is
// character first + i; `metrics` may be null, otherwise it needs room for `count` entries.
bool Font::MakeOutlines(int first, int count, float deviation, float extrusion,
                        OutlineGlyphs* glyphs, GlyphMetrics* metrics) const {
    if (count <= 0 || !glyphs) return false;
    glyphs->first_ = first;
    glyphs->glyphs_.assign(static_cast<size_t>(count), OutlineGlyphs::Glyph{});
    for (int i = 0; i < count; ++i) {
        const GlyphMetrics m =
            MakeGlyph(face_->face, static_cast<unsigned long>(first + i), deviation, extrusion,
                      glyphs->glyphs_[static_cast<size_t>(i)]);
        if (metrics) metrics[i] = m;
    }
    return true;
}

OutlineText Font::LayoutOutlines(const char* text, size_t length, float deviation,
                                 float extrusion) const {
    if (!text || length == 0) return {};
    // Only the glyphs of the text's own characters are made.
    const auto* codes = reinterpret_cast<const unsigned char*>(text);
    // The slots span the lowest to the highest byte, since Layout finds a glyph by subtracting
    // first_. "az" makes 26 slots but fills two; the rest stay empty and that text never reaches
    // them.
    const auto [low, high] = std::minmax_element(codes, codes + length);
    OutlineGlyphs glyphs;
    glyphs.first_ = *low;
    glyphs.glyphs_.resize(static_cast<size_t>(*high - *low) + 1);
    std::vector<bool> made(glyphs.glyphs_.size(), false);
    for (size_t i = 0; i < length; ++i) {
        const size_t slot = static_cast<size_t>(codes[i] - *low);
        // Repeated characters reuse their slot: "abca" builds three glyphs.
        if (made[slot]) continue;
        made[slot] = true;
        MakeGlyph(face_->face, codes[i], deviation, extrusion, glyphs.glyphs_[slot]);
    }
    return glyphs.Layout(text, length);
}

// Makes all the glyphs before compiling lists, one for each character from listBase on. The caller
// has to have `count` list names free there.
bool Font::UseOutlines(int first, int count, unsigned int listBase, float deviation,
                       float extrusion, GlyphMetrics* metrics) const {
    if (count <= 0 || !ContextIsCurrent()) return false;
    OutlineGlyphs glyphs;
    if (!MakeOutlines(first, count, deviation, extrusion, &glyphs, metrics)) return false;
    for (int i = 0; i < count; ++i) {
        glNewList(listBase + i, GL_COMPILE);
        DrawGlyph(glyphs.glyphs_[static_cast<size_t>(i)]);
        glEndList();
    }
    return true;
}

// Defaulted here because Glyph is complete in this file, and destroying or moving the stored
// glyphs needs the full type.
OutlineGlyphs::OutlineGlyphs() = default;
OutlineGlyphs::~OutlineGlyphs() = default;
OutlineGlyphs::OutlineGlyphs(OutlineGlyphs&&) noexcept = default;
OutlineGlyphs& OutlineGlyphs::operator=(OutlineGlyphs&&) noexcept = default;

// Gives the same shapes as calling the glyph lists in turn, but as separate triangles with the
// advances already added to the positions. A character outside the held range is skipped and
// doesn't advance.
OutlineText OutlineGlyphs::Layout(const char* text, size_t length) const {
    OutlineText out;
    if (!text) return out;
    double x = 0.0, y = 0.0;
    // Keeps points_ and normals_ the same length, which Draw relies on. Normals go in unchanged
    // because the glyph is only shifted.
    auto add = [&](const Vertex& p, const Vertex& normal) {
        out.points_.push_back({p[0] + x, p[1] + y, p[2]});
        out.normals_.push_back(normal);
    };
    for (size_t i = 0; i < length; ++i) {
        // Going through unsigned char makes byte 0xE9 count as 233 rather than a negative number.
        const long index = static_cast<long>(static_cast<unsigned char>(text[i])) - first_;
        if (index < 0 || index >= static_cast<long>(glyphs_.size())) continue;
        const Glyph& glyph = glyphs_[static_cast<size_t>(index)];
        for (const Glyph::Face& face : glyph.faces) {
            const Vertex normal{0, 0, face.normalZ};
            for (const Glyph::Primitive& primitive : face.primitives) {
                const Vertex* v = glyph.points.data() + primitive.first;
                const size_t n = primitive.count;
                auto triangle = [&](size_t a, size_t b, size_t c) {
                    add(v[a], normal);
                    add(v[b], normal);
                    add(v[c], normal);
                };
                // Each triangle keeps the winding that its primitive gives it.
                switch (primitive.mode) {
                    case GL_TRIANGLES:
                        // Written as k + 2 < n because n - 2 would wrap around for a run shorter
                        // than two vertices.
                        for (size_t k = 0; k + 2 < n; k += 3) triangle(k, k + 1, k + 2);
                        break;
                    case GL_TRIANGLE_FAN:
                        // Five vertices give (0,1,2), (0,2,3) and (0,3,4).
                        for (size_t k = 1; k + 1 < n; ++k) triangle(0, k, k + 1);
                        break;
                    case GL_TRIANGLE_STRIP:
                        // A strip flips direction at each step, so odd triangles swap their first
                        // two vertices: four vertices give (0,1,2) and (2,1,3).
                        for (size_t k = 0; k + 2 < n; ++k) {
                            if (k % 2 == 0)
                                triangle(k, k + 1, k + 2);
                            else
                                triangle(k + 1, k, k + 2);
                        }
                        break;
                    default:
                        break;
                }
            }
        }
        for (size_t q = 0; q < glyph.sideNormals.size(); ++q) {
            const Vertex* quad = glyph.sidePoints.data() + 4 * q;
            // Splits the quad along its 0-2 diagonal into two triangles that keep its winding and
            // share its normal.
            for (size_t k : {0, 1, 2, 0, 2, 3}) add(quad[k], glyph.sideNormals[q]);
        }
        // Takes the place of the glTranslatef in DrawGlyph.
        x += glyph.advanceX;
        y += glyph.advanceY;
    }
    return out;
}

// Needs a current context. Unlike the glyph lists it leaves the matrix alone, as the positions
// already include the advances.
void OutlineText::Draw() const {
    glBegin(GL_TRIANGLES);
    for (size_t i = 0; i < points_.size(); ++i) {
        glNormal3dv(normals_[i].data());
        glVertex3dv(points_[i].data());
    }
    glEnd();
}

}  // namespace platform
