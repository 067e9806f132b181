#!/usr/bin/env python3
"""Draws the pictures of the editor's dialogs with ImageMagick's convert and packs them
into one sheet (src/control/dialogs/DialogBitmaps.png), with the table of where each
bitmap id lies on it (src/control/dialogs/DialogBitmaps.inc):
  the new-plan choices, the chain of the texture scale, the staircase and its
  overlays, the lock of the step depth, the five supports, the light's presets, the
  fog's density and brightness, the pad that moves the plan and the logo.
Overlays and small marks keep a transparent ground.
Run from the repository's root: tools/make_dialog_bitmaps.py"""
import os
import subprocess
import sys
import tempfile

OUT = "src/control/dialogs"
FACE = "rgb(236,234,230)"
INK = "rgb(40,40,40)"
WALL = "rgb(150,70,50)"
WOOD = "rgb(190,150,100)"
ACCENT = "rgb(200,40,30)"
FONT = "DejaVu-Sans"
BOLD = "DejaVu-Sans-Bold"

pictures = []  # (id, width, height, ground, [convert arguments])


def picture(ident, width, height, ground, *ops):
    pictures.append((ident, width, height, ground, list(ops)))


def draw(fill, stroke, width, *primitives):
    ops = ["-fill", fill, "-stroke", stroke, "-strokewidth", str(width)]
    for p in primitives:
        ops += ["-draw", p]
    return ops


def text(x, y, words, size=11, fill=INK, font=FONT):
    return ["-font", font, "-pointsize", str(size), "-fill", fill, "-stroke", "none",
            "-draw", f"text {x},{y} '{words}'"]


# ---- new plan: a blank sheet, a room, a house ----------------------------------------
picture(579, 96, 72, FACE,
        *draw("white", "rgb(120,120,120)", 1, "polygon 28,6 60,6 70,16 70,66 28,66"),
        *draw("rgb(220,220,220)", "rgb(120,120,120)", 1, "polygon 60,6 60,16 70,16"),
        *draw("none", "rgb(200,210,230)", 1, "line 32,26 66,26", "line 32,36 66,36",
              "line 32,46 66,46", "line 32,56 66,56"))
picture(582, 96, 72, FACE,
        *draw("rgb(225,215,190)", "none", 0, "rectangle 18,12 78,62"),
        *draw("none", WALL, 4, "polyline 18,12 78,12 78,62 54,62", "polyline 38,62 18,62 18,12"),
        *draw("none", WALL, 2, "line 48,12 48,34"),
        *draw("rgb(250,200,40)", "rgb(160,110,0)", 1,
              "polygon 74,2 77,10 86,10 79,15 82,23 74,18 66,23 69,15 62,10 71,10"))
picture(581, 96, 72, FACE,
        *draw("rgb(190,90,70)", "rgb(110,50,40)", 1, "rectangle 24,34 72,66"),
        *draw("rgb(110,110,120)", "rgb(60,60,70)", 1, "polygon 18,36 48,12 78,36"),
        *draw("rgb(160,200,235)", INK, 1, "rectangle 30,42 42,52", "rectangle 54,42 66,52"),
        *draw(WOOD, INK, 1, "rectangle 44,50 52,66"),
        *draw("rgb(250,200,40)", "rgb(160,110,0)", 1,
              "polygon 80,2 83,10 92,10 85,15 88,23 80,18 72,23 75,15 68,10 77,10"))

# ---- the chain between the two texture scales (linked, broken) ----------------------
picture(603, 23, 33, "none",
        *draw("none", "rgb(90,90,100)", 2, "roundrectangle 7,2 15,16 4,4",
              "roundrectangle 7,16 15,30 4,4"))
picture(600, 23, 33, "none",
        *draw("none", "rgb(150,150,160)", 2, "roundrectangle 7,1 15,12 4,4",
              "roundrectangle 7,21 15,32 4,4"),
        *draw("none", "rgb(150,150,160)", 1, "line 4,16 9,14", "line 14,19 19,17"))


# ---- the staircase, seen from the side ---------------------------------------------
def steps(risers, colour):
    ops = []
    x, y = 20, 130
    for _ in range(6):
        if risers:
            ops += draw("none", colour, 3, f"line {x},{y} {x},{y - 18}")
        ops += draw(WOOD, "rgb(120,80,40)", 1, f"rectangle {x - 6},{y - 22} {x + 26},{y - 18}")
        x, y = x + 26, y - 18
    ops += draw("none", "rgb(120,120,120)", 2, "line 14,134 190,20")
    return ops


picture(626, 200, 149, "white", *steps(True, "rgb(150,120,90)"))
picture(629, 200, 149, "white", *steps(False, "rgb(150,120,90)"))
picture(632, 200, 149, "white", *steps(True, ACCENT),
        *text(110, 140, "Risers", 12, ACCENT, BOLD))
# Overlays for the field being edited: the depth of a tread, its overhang, its thickness.
picture(627, 200, 149, "none",
        *draw("none", ACCENT, 2, "line 72,66 98,66", "line 72,62 72,70", "line 98,62 98,70"),
        *text(68, 58, "depth", 11, ACCENT, BOLD))
picture(634, 200, 149, "none",
        *draw("none", ACCENT, 2, "line 40,98 46,98", "line 40,94 40,102", "line 46,94 46,102"),
        *text(8, 116, "overhang", 11, ACCENT, BOLD))
picture(636, 200, 149, "none",
        *draw("none", ACCENT, 2, "line 128,52 128,58", "line 124,52 132,52", "line 124,58 132,58"),
        *text(136, 60, "thickness", 11, ACCENT, BOLD))

# ---- the lock of the step depth (closed, open) ---------------------------------------
picture(640, 10, 10, "none",
        *draw("none", INK, 1, "arc 2,0 8,8 180,360"),
        *draw("rgb(200,160,40)", INK, 1, "rectangle 1,4 8,9"))
picture(638, 10, 10, "none",
        *draw("none", INK, 1, "arc 4,-2 10,6 180,360"),
        *draw("rgb(220,200,140)", INK, 1, "rectangle 1,4 8,9"))


# ---- the five supports under the stair, shown (on) or left out (off) ----------------
def support(at, on):
    x = 6 + at * 36
    ops = draw("none", "rgb(120,80,40)", 2, "line 4,6 44,6")
    if on:
        ops += draw("rgb(110,110,120)", INK, 1, f"rectangle {x - 3},7 {x + 3},30")
    else:
        ops += draw("none", "rgb(170,170,170)", 1, f"rectangle {x - 3},7 {x + 3},30")
    return ops


for (on_id, off_id), at in zip([(358, 350), (364, 360), (365, 361), (366, 362), (367, 363)],
                               [0, 0.25, 0.5, 0.75, 1]):
    picture(on_id, 48, 32, "none", *support(at, True))
    picture(off_id, 48, 32, "none", *support(at, False))


# ---- the light's presets -------------------------------------------------------------
def columns(edges):
    return list(zip(edges[:-1], edges[1:]))


size_ops = []
for (left, right), size in zip(columns([0, 55, 100, 148, 202, 266, 337]), [8, 16, 24, 36, 48, 64]):
    cx = (left + right) // 2
    r = 4 + size // 3
    size_ops += draw("rgb(255,236,150)", "rgb(200,160,40)", 1, f"circle {cx},42 {cx + r},42")
    size_ops += text(cx - 7, 88, str(size), 11)
    size_ops += draw("none", "rgb(200,200,200)", 1, f"line {right},4 {right},89")
picture(371, 337, 93, FACE, *size_ops)

focus_ops = []
for (left, right), spread in zip(columns([0, 57, 109, 161, 216, 273, 337]), [24, 18, 13, 11, 6, 3]):
    cx = (left + right) // 2
    focus_ops += draw("rgb(255,240,170)", "rgb(210,170,60)", 1,
                      f"polygon {cx},4 {cx - spread},40 {cx + spread},40")
    focus_ops += draw("rgb(255,220,90)", "none", 0, f"circle {cx},4 {cx + 3},4")
    focus_ops += draw("none", "rgb(200,200,200)", 1, f"line {right},2 {right},47")
picture(373, 337, 49, FACE, *focus_ops)

palette_ops = []
top = columns([0, 65, 117, 168, 219, 271, 337])
for (left, right), grey in zip(top, [0.3, 0.45, 0.6, 0.75, 0.9, 1.0]):
    g = int(grey * 255)
    palette_ops += draw(f"rgb({g},{g},{g})", "rgb(90,90,90)", 1, f"rectangle {left},0 {right - 1},30")
for (left, right), colour in zip(top, ["rgb(0,0,255)", "rgb(255,0,255)", "rgb(255,0,0)",
                                       "rgb(255,255,0)", "rgb(0,255,0)", "rgb(255,255,255)"]):
    palette_ops += draw(colour, "rgb(90,90,90)", 1, f"rectangle {left},31 {right - 1},47")
picture(374, 337, 48, FACE, *palette_ops)

quality_ops = []
for (left, right), steps_, name in zip(columns([0, 82, 166, 253, 337]), [4, 8, 16, 48],
                                       ["256", "512", "1024", "2048"]):
    cx = (left + right) // 2
    # A shadow whose edge is as fine as the depth map: a staircase of `steps_` steps.
    points = [f"{cx - 30},96"]
    for i in range(steps_):
        x0 = cx - 30 + i * 60 / steps_
        x1 = cx - 30 + (i + 1) * 60 / steps_
        ys = 56 + i * 40 / steps_
        points += [f"{x0:.1f},{ys:.1f}", f"{x1:.1f},{ys:.1f}"]
    points.append(f"{cx + 30},96")
    quality_ops += draw("rgb(120,120,130)", "none", 0, "polygon " + " ".join(points))
    quality_ops += draw("rgb(200,90,60)", INK, 1, f"rectangle {cx - 12},30 {cx + 4},50")
    quality_ops += text(cx - 14, 112, name, 11)
    quality_ops += draw("none", "rgb(200,200,200)", 1, f"line {right},4 {right},114")
picture(375, 337, 118, FACE, *quality_ops)

# ---- fog: density (thin to thick) and brightness (dark to white) ----------------------
for ident, level in zip(range(404, 410), [30, 60, 100, 140, 180, 230]):
    picture(ident, 36, 36, "rgb(150,190,230)",
            *draw("rgb(170,80,60)", "none", 0, "rectangle 8,16 28,34"),
            *draw("rgb(90,90,100)", "none", 0, "polygon 5,17 18,6 31,17"),
            *draw(f"rgba(235,235,235,{level / 255:.2f})", "none", 0, "rectangle 0,0 36,36"),
            *draw("none", "rgb(100,100,100)", 1, "rectangle 0,0 35,35"))
for ident, grey in zip([403, 402, 401, 400, 399, 398], [12, 30, 80, 130, 160, 255]):
    picture(ident, 36, 36, f"rgb({grey},{grey},{grey})",
            *draw("none", "rgb(100,100,100)", 1, "rectangle 0,0 35,35"))

# ---- the pad that moves the plan: six arrows, each lit when pressed -------------------
ARROWS = {
    1: ("polygon 98,9 116,30 106,30 106,60 90,60 90,30 81,30"),           # up
    2: ("polygon 184,119 162,107 162,114 132,114 132,124 162,124 162,131"),  # right
    3: ("polygon 99,191 117,170 107,170 107,143 92,143 92,170 82,170"),    # down
    4: ("polygon 26,90 46,80 46,86 69,86 69,94 46,94 46,100"),             # left
    5: ("polygon 34,139 38,118 44,124 74,112 81,119 50,131 55,137"),        # nearer
    6: ("polygon 156,76 152,94 146,89 121,96 121,88 142,82 138,77"),       # farther
}


def pad(lit):
    ops = draw("rgb(225,225,230)", "rgb(130,130,140)", 1, "circle 100,100 100,6")
    ops += draw("rgb(200,200,210)", "rgb(130,130,140)", 1, "circle 100,100 100,78")
    for number, polygon in ARROWS.items():
        fill = ACCENT if number == lit else "rgb(70,90,140)"
        ops += draw(fill, INK, 1, polygon)
    return ops


for ident, lit in [(693, 0), (695, 1), (700, 2), (697, 3), (699, 4), (698, 5), (696, 6)]:
    picture(ident, 200, 200, "none", *pad(lit))

# ---- the logo ------------------------------------------------------------------------
picture(673, 175, 65, "none",
        *draw("rgb(190,90,70)", "rgb(110,50,40)", 1, "rectangle 10,30 44,58"),
        *draw("rgb(110,110,120)", "rgb(60,60,70)", 1, "polygon 5,32 27,10 49,32"),
        *text(56, 46, "Kivora", 26, "rgb(40,60,110)", BOLD))


def main():
    sheet_width = 1024
    x = y = row_height = 0
    placed = []
    for ident, width, height, ground, ops in pictures:
        if x + width > sheet_width:
            x, y, row_height = 0, y + row_height + 1, 0
        placed.append((ident, x, y, width, height, ground, ops))
        x += width + 1
        row_height = max(row_height, height)
    sheet_height = y + row_height
    with tempfile.TemporaryDirectory() as folder:
        layers = []
        for ident, px, py, width, height, ground, ops in placed:
            path = os.path.join(folder, f"{ident}.png")
            subprocess.run(["convert", "-size", f"{width}x{height}", "xc:" + ground, *ops,
                            path], check=True)
            layers += ["-page", f"+{px}+{py}", path]
        subprocess.run(["convert", "-size", f"{sheet_width}x{sheet_height}", "xc:none",
                        *layers, "-background", "none", "-layers", "flatten", "-strip",
                        os.path.join(OUT, "DialogBitmaps.png")], check=True)
    with open(os.path.join(OUT, "DialogBitmaps.inc"), "w") as table:
        table.write("// Written by tools/make_dialog_bitmaps.py: bitmap id, then its place on the\n"
                    "// sheet DialogBitmaps.png (left, top, width, height).\n")
        for ident, px, py, width, height, _, _ in sorted(placed):
            table.write(f"{{{ident}, {px}, {py}, {width}, {height}}},\n")


if __name__ == "__main__":
    sys.exit(main())
