/*
 * Draws a caption bar in a window's OpenGL overlay and supplies the text drawing, row conversion
 * and hidden-for-output test that other bars share. Callers set plain fields, and nothing reaches
 * the screen until Draw reads them. SetRect must run first, because Draw and Contains both refuse
 * a bar that is not laid out. Draw also feeds itself: the caption width measured in one frame
 * sizes a right-anchored bar in the next. Font and switches come from theControl.
 */
#include "control/bars/StatusBar.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "control/BaseControl.h"
#include "render/Window.h"

namespace {

// The menu face colour the bars are drawn in (a white face would vanish on a white
// scene, so the bars never take it).
constexpr uint8_t kMenuFace[3] = {212, 208, 200};
constexpr int kCaptionInset = 6;
// Height of the font's capitals, which the caption is centred by.
constexpr int kCapitalHeight = 9;
constexpr int kProgressBoxWidth = 100;
constexpr int kProgressBoxInset = 3;

// The sum is made in int and clamped before narrowing, so 240 + 32 gives 255 instead of wrapping
// to 16.
uint8_t Shifted(uint8_t value, int by) {
    return static_cast<uint8_t>(std::clamp(value + by, 0, 255));
}

}  // namespace

namespace {

// A text as the dialog font draws it: characters outside its 128 become '?'.
std::string InFont(const char* text) {
    std::string shown(text);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) >= 128) c = '?';
    return shown;
}

}  // namespace

// Sums the advance table over the same replaced text that DrawBarText draws. The replacement also
// keeps every index below 128. No OpenGL call is made, so the width can be asked for outside a
// drawing pass.
double BarTextWidth(const char* text) {
    const BaseControl* control = theControl();
    if (!control || control->dialogFontList == 0 || !text) return 0.0;
    double width = 0.0;
    for (const char c : InFont(text)) width += control->dialogFontAdvances[static_cast<unsigned char>(c)];
    return width;
}

double DrawBarText(const char* text, double x, double y) {
    const BaseControl* control = theControl();
    // OpenGL latches the current colour with the raster position, so a caller must set its colour
    // before calling.
    glRasterPos2d(x, y);
    if (!control || control->dialogFontList == 0 || !text || !text[0]) return x;
    const std::string shown = InFont(text);
    // Each byte is added to the list base: 'A' calls list dialogFontList + 65.
    glListBase(control->dialogFontList);
    glCallLists(static_cast<GLsizei>(shown.size()), GL_UNSIGNED_BYTE, shown.data());
    GLfloat end[4] = {};
    // The lists move the raster position, which is read back in window coordinates. The answer
    // compares with x only while one unit is one pixel, as in the 2D overlay.
    glGetFloatv(GL_CURRENT_RASTER_POSITION, end);
    return end[0];
}

// In a window 600 high, cursor row 0 becomes 599 and row 599 becomes 0. The cast precedes the
// subtraction, so a cursor below the window gives a negative row.
int RowFromBottom(const Window& window, int cursorY) {
    return static_cast<int>(window.height) - 1 - cursorY;
}

bool BarsHiddenForOutput() {
    const BaseControl* control = theControl();
    return control && control->globalState.GetBoolean(29);
}

StatusBar::StatusBar(Window* ownerWindow) : owner(ownerWindow) {
    // A virtual call in a constructor runs this class's version, so a derived class's own Reset is
    // not reached from here.
    Reset();
}

void StatusBar::Reset() {
    x = y = width = height = 0;
    laidOut = 0;
    shown = 1;
    drawCaption = 1;
    anchoredRight = 0;
    raisedBorder = 0;
    flat = 0;
    highlight = 0;
    caption[0] = '\0';
    captionIsWarning = 0;
    holdCaption = 0;
    captionWidth = 0.0;
    for (int c = 0; c < 3; ++c) background[c] = kMenuFace[c];
    borderStyle = 2;
    progress = 0.0;
    progressEnabled = 0;
    // Steps of 19.2 cut to whole numbers: 192, 172, 153 and so on down to 19 for the last shade.
    for (int k = 0; k < kShades; ++k) shades[k] = static_cast<uint8_t>(192.0 - k * 19.2);
}

void StatusBar::SetShown(bool show) {
    shown = show ? 1 : 0;
    if (!show) progress = 0.0;
}

int StatusBar::SetRect(int left, int bottom, int barWidth, int barHeight) {
    x = left;
    y = bottom;
    width = barWidth;
    height = barHeight;
    // Set whatever the size; a zero or negative size is turned away by Draw and matches no point
    // in Contains.
    laidOut = 1;
    return height;
}

bool StatusBar::Contains(int px, int py) const {
    // The far edges are excluded: a bar at x 10 with width 100 holds 10 to 109, so adjoining bars
    // share no pixel.
    return laidOut && px >= x && px < x + width && py >= y && py < y + height;
}

void StatusBar::SetText(const char* text, bool warning) {
    // Passing the text through "%s" keeps a percent sign in a caption from being read as a format.
    std::snprintf(caption, sizeof caption, "%s", text ? text : "");
    captionIsWarning = warning ? 1 : 0;
}

void StatusBar::Draw() {
    if (!owner || !shown || !laidOut || BarsHiddenForOutput()) return;
    if (anchoredRight) {
        // captionWidth dates from the last draw, so a longer caption widens the bar one frame
        // late. The width only grows here; a shorter caption does not shrink it.
        width = std::max(width, static_cast<int32_t>(captionWidth));
        x = static_cast<int32_t>(owner->width) - width;
    }
    if (width <= 0 || height <= 0) return;
    // Past this point every path must reach End2DRender.
    if (!owner->Begin2DRender()) return;

    const int left = x;
    const int right = x + width;
    const int top = y + height;
    glColor3ub(background[0], background[1], background[2]);
    glRecti(left, y, right, top);

    // A highlight overrides both flat and a sunken border. With the face's 212, the light edge is
    // 244 and the dark edge 148.
    if (!flat || highlight) {
        const bool raised = raisedBorder || highlight;
        uint8_t light[3], dark[3];
        for (int c = 0; c < 3; ++c) {
            light[c] = Shifted(background[c], 32);
            dark[c] = Shifted(background[c], -64);
        }
        const uint8_t* upper = raised ? light : dark;
        const uint8_t* lower = raised ? dark : light;
        glBegin(GL_LINES);
        glColor3ubv(upper);
        // The half-pixel offsets put the lines on pixel centres, inside the rectangle just filled.
        glVertex2f(left + 0.5f, y + 0.5f);
        glVertex2f(left + 0.5f, top - 0.5f);
        glVertex2f(left + 0.5f, top - 0.5f);
        glVertex2f(right - 0.5f, top - 0.5f);
        glColor3ubv(lower);
        glVertex2f(right - 0.5f, top - 0.5f);
        glVertex2f(right - 0.5f, y + 0.5f);
        glVertex2f(right - 0.5f, y + 0.5f);
        glVertex2f(left + 0.5f, y + 0.5f);
        glEnd();
    }

    if (drawCaption && caption[0]) {
        if (captionIsWarning)
            glColor3ub(255, 0, 0);
        else
            glColor3ub(0, 0, 0);
        const double start = left + kCaptionInset;
        const double end = DrawBarText(caption, start, y + (height - kCapitalHeight) / 2);
        // Text running from 106 to 186 stores 92, margin included. When no caption is drawn the
        // previous width stays.
        captionWidth = end - start + kCaptionMargin;
    }

    if (progressEnabled) DrawProgressBox(left);
    owner->End2DRender();
}

void StatusBar::DrawProgressBox(int left) {
    // A bar 200 wide gets the full 100 pixel box, starting 97 from its left edge; a bar 80 wide
    // gets 74.
    const int boxWidth = std::min(kProgressBoxWidth, width - 2 * kProgressBoxInset);
    if (boxWidth <= 0 || height <= 2 * kProgressBoxInset) return;
    const int x0 = left + width - boxWidth - kProgressBoxInset;
    const int y0 = y + kProgressBoxInset;
    const int x1 = x0 + boxWidth;
    const int y1 = y + height - kProgressBoxInset;
    // The well, shaded from the light top to the darker bottom.
    glBegin(GL_QUADS);
    glColor3ub(shades[0], shades[0], shades[0]);
    glVertex2i(x0, y1);
    glVertex2i(x1, y1);
    glColor3ub(shades[2], shades[2], shades[2]);
    glVertex2i(x1, y0);
    glVertex2i(x0, y0);
    glEnd();

    // progress is a percentage: 37.5 in a box 100 wide fills 37 pixels.
    const double fraction = std::clamp(progress * 0.01, 0.0, 1.0);
    if (fraction > 0.0) {
        glColor3ub(0, 0, 127);
        glRecti(x0, y0, x0 + static_cast<int>(boxWidth * fraction), y1);
    }
    glColor3ub(shades[9], shades[9], shades[9]);
    glBegin(GL_LINE_LOOP);
    glVertex2f(x0 + 0.5f, y0 + 0.5f);
    glVertex2f(x1 - 0.5f, y0 + 0.5f);
    glVertex2f(x1 - 0.5f, y1 - 0.5f);
    glVertex2f(x0 + 0.5f, y1 - 0.5f);
    glEnd();

    char text[32];
    if (progress > 0.0)
        std::snprintf(text, sizeof text, "%1.2f%%", progress);
    else
        std::snprintf(text, sizeof text, "Retrieving...");
    // Inverting what is already there keeps the text readable over both the dark fill and the
    // lighter well. The mode must be switched off again, or later drawing would invert too.
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_INVERT);
    DrawBarText(text, x0 + 4, y0 + (y1 - y0 - kCapitalHeight) / 2);
    glDisable(GL_COLOR_LOGIC_OP);
}
