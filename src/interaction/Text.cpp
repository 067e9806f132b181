/*
 * Draws words as outline glyphs, measures them, and lets the user edit, move, store and print
 * them. A TextFont holds the glyph display lists of one face and is shared through a global list;
 * each Text keeps a plain pointer to it together with the font generation it was found in.
 * EnsureFont finds or builds the font once a GL context is current, Measure derives the width and
 * line height from its metrics, and Render places the text and calls the glyph lists. Changes to
 * the words or the face mark the text dirty, so that its own display list is compiled again at the
 * next drawing.
 */
#include "interaction/Text.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <strings.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "control/BaseControl.h"
#include "control/Defaults.h"
#include "control/dialogs/TextPropertyDialog.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "foundation/ViewState.h"
#include "interaction/TextEditor.h"
#include "platform/FontDialog.h"
#include "platform/GLContext.h"
#include "platform/Menu.h"
#include "render/LightSource.h"
#include "render/OpenGL.h"
#include "render/TextPrintObject.h"
#include "render/Window.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308;
constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kLockedText = 246;

// Being local to the function, the list is constructed at its first use, whatever the order in
// which other statics are set up.
LinkedList& Fonts() {
    static LinkedList fonts;
    return fonts;
}

// Counts the times every font went with the contexts it was built in; a text that holds a
// font of an earlier count looks its face up again.
std::atomic<unsigned> fontGeneration{0};

// The code points of UTF-8 text; a byte that starts no valid sequence stands for U+FFFD.
std::vector<uint32_t> CodePoints(const std::string& text) {
    std::vector<uint32_t> codes;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        int extra = 0;
        uint32_t code = c;
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            // The lead byte gives the top bits and each following byte adds six: C3 A9 starts as 3
            // and becomes (3 << 6) | 0x29 = 0xE9.
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            codes.push_back(kReplacement);
            ++i;
            continue;
        }
        // A sequence that the end of the text cuts short is invalid; this test also keeps the loop
        // from reading past the last byte.
        bool valid = i + extra < n;
        for (int k = 1; valid && k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (s[i + k] & 0x3F);
        }
        // Only the lead byte is skipped, so the bytes after it are examined afresh: E2 41 gives
        // U+FFFD and then the letter A.
        if (!valid || code > 0x10FFFF) {
            codes.push_back(kReplacement);
            ++i;
            continue;
        }
        codes.push_back(code);
        i += static_cast<size_t>(extra) + 1;
    }
    return codes;
}

// `text` cut to at most `limit` bytes, ending at a whole character.
std::string CutUtf8(const char* text, size_t limit) {
    std::string out = text ? text : "";
    if (out.size() <= limit) return out;
    // `out[end]` is the first byte to be dropped. While it continues a character, the cut moves
    // back: 61 62 63 C3 A9 with a limit of 4 is cut to three bytes, leaving no half character.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
    out.resize(end);
    return out;
}

Window* DrawnWindow() {
    BaseControl* control = theControl();
    return control ? control->currentWindow : nullptr;
}

bool GlobalFlag(int i) {
    BaseControl* control = theControl();
    return control && control->globalState.GetBoolean(i);
}

}  // namespace

// ---- Fonts ------------------------------------------------------------------------------

TextFont::TextFont(const std::string& face, int points) : face(face), points(points) {}

// Display lists can be deleted only while a context is current; without one the list names are
// simply let go.
TextFont::~TextFont() {
    if (!platform::GLContext::IsAnyCurrent()) return;
    if (listBase) glDeleteLists(listBase, 128);
    for (const auto& [code, extra] : extras)
        if (extra.list) glDeleteLists(extra.list, 1);
    theTrace().Write("Font deletion");
}

// Calling it again after a success does nothing. A list base of 0 counts as a failure, because 0
// is never a valid display list.
bool TextFont::Build() {
    if (listBase) return true;
    return BuildOutlineFont(face.c_str(), points, &listBase, metrics) && listBase != 0;
}

// Only looks up and never builds, so it needs no context. False means that the character has not
// been built yet, and Text::Measure then uses the blank's width.
bool TextFont::Measure(uint32_t code, platform::GlyphMetrics& out) const {
    if (code < 128) {
        out = metrics[code];
        return true;
    }
    auto found = extras.find(code);
    if (found == extras.end()) return false;
    out = found->second.metrics;
    return true;
}

// The first 128 characters sit in consecutive lists: with a base of 1000, the letter A (65) is
// list 1065. Other characters are built at their first use, which needs a current context and must
// not happen while another list is being compiled.
bool TextFont::Glyph(uint32_t code, GLuint& list, platform::GlyphMetrics& out) {
    if (code < 128) {
        list = listBase + code;
        out = metrics[code];
        return listBase != 0;
    }
    auto found = extras.find(code);
    if (found == extras.end()) {
        // Other characters come from the same face, one list each.
        Extra extra{0, {}};
        if (platform::GLContext::IsAnyCurrent()) {
            if (!source) {
                // Points are 1/72 inch, so 12 points at 96 pixels per inch make 16 pixels. The
                // font object is kept for later characters.
                const int pixels = platform::LogicalPixelsY() * points / 72;
                source = platform::Font::Create(face, pixels, 400, false);
            }
            if (source) {
                extra.list = glGenLists(1);
                if (extra.list && !source->UseOutlines(static_cast<int>(code), 1, extra.list, 0.0f,
                                                       0.2f, &extra.metrics)) {
                    // The reserved list name is given back and set to 0, so that the test below
                    // sees the failure.
                    glDeleteLists(extra.list, 1);
                    extra.list = 0;
                }
            }
        }
        // A failure is not remembered, so the next drawing tries this character again.
        if (!extra.list) return false;
        found = extras.emplace(code, extra).first;
    }
    list = found->second.list;
    out = found->second.metrics;
    return true;
}

// Faces match without regard to case, and the size is not compared: one font serves every text
// height, since each text scales the glyphs itself.
TextFont* TextFont::Find(const std::string& face) {
    for (LinkedListObject* node = Fonts().GetHead(); node; node = node->GetNext()) {
        auto* font = static_cast<TextFont*>(node);
        if (strcasecmp(font->face.c_str(), face.c_str()) == 0) return font;
    }
    return nullptr;
}

// From here on the shared list holds the font, and DeleteAll removes it; texts must not delete it.
void TextFont::Add(TextFont* font) {
    if (font) Fonts().Append(font);
}

// Texts may still hold pointers to the deleted fonts. Raising the count makes HasFont drop such a
// pointer before anything reads through it.
void TextFont::DeleteAll() {
    Fonts().DeleteAll();
    fontGeneration.fetch_add(1);
}

unsigned TextFont::Generation() {
    return fontGeneration.load();
}

// ---- Text ---------------------------------------------------------------------------------

namespace {

// Font heights in pixels for each unit of a text's height, and back.
constexpr double kPixelsPerUnit = 1.3333333333333333;
// The inverse of kPixelsPerUnit, so a font confirmed unchanged keeps its height: 12 units go out
// as 16 pixels and come back as 12.
constexpr double kUnitsPerPixel = 0.75;
// One step of a colour byte, 1/255, which maps 255 back to 1.0.
constexpr double kColourStep = 0.00392156862745098;

// Values outside 0 to 1 are clamped and non-finite ones become 0, so the cast always fits a byte;
// 0.5 gives 127.5, rounded to 128.
uint8_t ColourByte(double value) {
    const double v = std::isfinite(value) ? std::fmin(1.0, std::fmax(0.0, value)) : 0.0;
    return static_cast<uint8_t>(std::lround(v * 255.0));
}

// The font dialog from a face, a text height and a colour, with every hold of the
// calling thread on the render lock given up while it is open. False for a cancel.
bool AskForFont(const std::string& face, double height, const double rgb[3],
                platform::FontChoice& chosen) {
    BaseControl* control = theControl();
    platform::FontDialogRequest request;
    request.face = face;
    request.height = height * kPixelsPerUnit;
    for (int i = 0; i < 3; ++i) request.color[i] = ColourByte(rgb[i]);
    request.flags = platform::kFontScreenFonts | platform::kFontEffects |
                    platform::kFontOutlineOnly | platform::kFontNoScriptChoice;
    BaseControl::ModalScope modal(control);
    return platform::ShowFontDialog(request, &chosen);
}

}  // namespace

bool Text::ChangeDefaultFont() {
    TextDefaults& defaults = theTextDefaults();
    const double rgb[3] = {defaults.red, defaults.green, defaults.blue};
    platform::FontChoice chosen;
    // A cancel returns before any default is touched.
    if (!AskForFont(defaults.fontName, defaults.fontSize, rgb, chosen)) return false;
    defaults.fontName = chosen.face;
    // The sign of the height is ignored: both 16 and -16 pixels give 12 units.
    defaults.fontSize = std::fabs(chosen.height) * kUnitsPerPixel;
    defaults.red = chosen.color[0] * kColourStep;
    defaults.green = chosen.color[1] * kColourStep;
    defaults.blue = chosen.color[2] * kColourStep;
    return true;
}

bool CreateDefaultTextFont() {
    return Text::ChangeDefaultFont();
}

Text::Text(bool isUserDefined) : userDefined(isUserDefined ? 1 : 0) {
    const TextDefaults& defaults = theTextDefaults();
    // An unusable default size is ignored, so the height the member starts with stays.
    if (std::isfinite(defaults.fontSize) && defaults.fontSize > 0.0) height = defaults.fontSize;
    if (!defaults.fontName.empty()) faceName = defaults.fontName;
    material.SetRGB(defaults.red, defaults.green, defaults.blue);
    material.alpha = 1.0;
    // The surface points at the text's own material, so later colour changes reach it without
    // being set again.
    textSurface.material = &material;
    BaseControl* control = theControl();
    Window* active = control ? control->activeWindow : nullptr;
    // A text made by the user shows in 3D unless it is created while an orthographic view is
    // active; any other text starts with the flag off.
    visibleIn3D = userDefined && !(active && active->IsOrthographicView()) ? 1 : 0;
    ApplyState();
}

Text::~Text() {
    // The editor must let go of this text before its memory goes away.
    TextEditor::ForgetText(this);
    if (ownList && platform::GLContext::IsAnyCurrent()) glDeleteLists(ownList, 1);
}

void Text::ApplyState() {
    SetText(textState.GetString(0).c_str());
    depth = textState.GetInteger(0);
}

// The generation is compared first because a font of an earlier generation is already deleted; its
// pointer may only be cleared, not followed.
bool Text::HasFont() {
    if (font && heldGeneration != TextFont::Generation()) font = nullptr;
    return font != nullptr;
}

// Render calls this on every drawing, and it returns at once when a valid font is held. Without a
// current context the font stays missing until a later call.
void Text::EnsureFont() {
    if (HasFont() || faceName.empty() || !platform::GLContext::IsAnyCurrent()) return;
    heldGeneration = TextFont::Generation();
    if (TextFont* shared = TextFont::Find(faceName)) {
        font = shared;
    } else {
        // The height only sets the size at which the shared font is built; later texts with the
        // same face reuse it at any height.
        auto* made = new TextFont(faceName, static_cast<int>(height));
        if (made->Build()) {
            TextFont::Add(made);
            font = made;
        } else {
            // A font that failed to build is not shared. `font` stays null, so the next call tries
            // again.
            delete made;
            theTrace().WriteFormat("Text: no font for face %s", faceName.c_str());
        }
    }
    // The width and line height are zero without a font, so they have to be worked out once one is
    // found.
    Measure();
}

void Text::SetFont(const char* face) {
    // A null or empty name keeps the current face.
    if (!face || !face[0]) return;
    faceName = CutUtf8(face, kMaxFaceName);
    font = TextFont::Find(faceName);
    heldGeneration = TextFont::Generation();
    if (!font) {
        BaseControl* control = theControl();
        // Building glyph lists needs a current context, so the active window's context is made
        // current with the render lock held, which keeps this apart from drawing under the same
        // lock.
        if (control) control->LockRender();
        Window* window = control ? control->activeWindow : nullptr;
        if (window && window->renderingContext) window->Activate();
        EnsureFont();
        if (control) control->UnlockRender();
    }
    Measure();
    // The text's own list holds calls to the old font's lists. Clearing the compiled words makes
    // RenderCharacters compile it again even though the words are the same.
    compiledText.clear();
    MarkDirty();
}

void Text::SetText(const char* newText) {
    // A null pointer gives an empty text.
    text = CutUtf8(newText, kMaxText);
    Measure();
    MarkDirty();
}

// Glyph metrics are for a height of 1 and are scaled here: advances adding up to 2.5 at height 12
// give a width of 30. Without a font both sizes stay 0.
void Text::Measure() {
    width = 0.0;
    lineHeight = 0.0;
    if (!HasFont()) return;
    platform::GlyphMetrics m;
    double advance = 0.0;
    for (uint32_t code : CodePoints(text)) {
        // A character not built yet is measured by its own glyph once drawn; until then
        // it counts as wide as a blank.
        if (font->Measure(code, m) || font->Measure(' ', m)) advance += m.cellIncX;
    }
    width = height * advance;
    platform::GlyphMetrics g, f, e;
    font->Measure('g', g);
    font->Measure('f', f);
    font->Measure('e', e);
    // The g reaches below the baseline and the f above the small letters; taking away the e, which
    // both include, leaves the full extent. With 0.7, 0.75 and 0.5 that is 0.95, or 11.4 at height
    // 12.
    lineHeight = height * (g.blackBoxY + f.blackBoxY - e.blackBoxY);
}

void Text::SetFontAndColour(const char* face, double newHeight, double r, double g, double b) {
    // The height has to be set before SetFont, which measures with it and may build a font from
    // it. An unusable height leaves the old one in place.
    if (std::isfinite(newHeight) && newHeight > 0.0) height = newHeight;
    SetFont(face);
    material.SetRGB(r, g, b);
    material.alpha = 1.0;
}

void Text::ResetToDefaults() {
    const TextDefaults& defaults = theTextDefaults();
    SetFontAndColour(defaults.fontName.c_str(), defaults.fontSize, defaults.red, defaults.green,
                     defaults.blue);
}

// The render lock is taken only after the dialog has closed, so drawing is not held up while the
// user chooses. False means the text is locked or the dialog was cancelled.
bool Text::ChangeFont() {
    if (IsLocked()) return false;
    const double rgb[3] = {material.red, material.green, material.blue};
    platform::FontChoice chosen;
    if (!AskForFont(faceName, height, rgb, chosen)) return false;
    BaseControl* control = theControl();
    if (control) control->LockRender();
    SetFontAndColour(chosen.face.c_str(), std::fabs(chosen.height) * kUnitsPerPixel,
                     chosen.color[0] * kColourStep, chosen.color[1] * kColourStep,
                     chosen.color[2] * kColourStep);
    compiledText.clear();
    MarkDirty();
    if (control) control->UnlockRender();
    return true;
}

// ---- Moving ----------------------------------------------------------------------------

void Text::Translate(const Vector& offset) {
    position.Add(offset);
    // Keeps the position a point in homogeneous coordinates, whatever the addition did to w.
    position.w = 1.0;
}

void Text::MoveBy(const Vector& offset) {
    OffsetPosition(offset);
}

void Text::OffsetPosition(const Vector& offset) {
    // MoveBy comes through here too, so a locked text stays put for both.
    if (IsLocked()) return;
    MoveableObject::OffsetPosition(offset);
    FlagOverlappingLights();
}

void Text::SetPosition(const Vector& newPosition) {
    MoveableObject::SetPosition(newPosition);
    FlagOverlappingLights();
}

void Text::RotateAboutAxis(int axis, double degrees) {
    if (IsLocked()) return;
    RotatableObject::RotateAboutAxis(axis, degrees);
}

// ---- Menu and dialogs -------------------------------------------------------------------

bool Text::RemoveFromList(LinkedList& list) {
    // Only an unlocked text made by the user can be removed; the delete command relies on the
    // false result to leave others in the scene.
    if (!userDefined || IsLocked()) return false;
    return SelectableObject::RemoveFromList(list);
}

void Text::BuildPropertyMenu(platform::Menu& menu) {
    if (userDefined) {
        AppendMenuItems(menu);
        menu.AppendItem(kEditText, "Edit Text");
    }
    menu.AppendItem(kChangeFont, "Change Font");
    if (userDefined) {
        menu.AppendItem(kVisibleIn3D, "Visible In 3D", visibleIn3D != 0);
        // Turning is offered only for a text shown in 3D, because in a plan the others are turned
        // to suit the view.
        if (visibleIn3D) BuildRotateMenu(menu);
    }
    menu.AppendSeparator();
}

bool Text::ProcessPropertyMenu(uint32_t id) {
    // Rotation commands and the base class come first; an id that either accepts never reaches the
    // switch below.
    if (OnRotateCommand(id)) return true;
    if (SelectableObject::ProcessPropertyMenu(id)) return true;
    BaseControl* control = theControl();
    switch (id) {
        case 102:
            BeginUndoStep();
            ShowPropertyDialog();
            EndUndoStep();
            return true;
        case 104:
            if (!control) return true;
            // The lock covers the whole removal, and the handles are released first, so that none
            // stays attached to a text about to be handed over for deletion.
            control->LockRender();
            control->ReleaseHandles();
            if (RemoveFromList(control->scene)) {
                EndUndoStep();
                // The render thread destroys it; the step just recorded holds its keys.
                control->deletedObjects.Append(this);
            }
            control->UnlockRender();
            return true;
        case kChangeFont:
            ChangeFont();
            return true;
        case kVisibleIn3D:
            visibleIn3D = visibleIn3D ? 0 : 1;
            return true;
        case kEditText:
            return RunTextInput(this);
        default:
            return OnCommand(id);
    }
}

void Text::ShowPropertyDialog() {
    TextPropertyDialog dialog(this);
    // The dialog shows a fifth of the depth, and OnDialogNotify multiplies by 5 on the way back:
    // depth 10 appears as 2 and returns as 10.
    dialog.SetThickness(depth * 0.2);
    dialog.SetNoTextEditing(!userDefined);
    dialog.Show();
}

int Text::OnDialogNotify(Dialog* dialog, int code) {
    switch (code) {
        case 1:
            if (auto* properties = dynamic_cast<TextPropertyDialog*>(dialog)) {
                depth = properties->thickness * 5.0;
                compiledText.clear();
                MarkDirty();
            }
            break;
        // Code 10 asks for the font and then for the words, even if the font dialog is cancelled;
        // code 11 asks for the words only.
        case 10:
            ChangeFont();
            RunTextInput(this);
            break;
        case 11:
            RunTextInput(this);
            break;
        default:
            break;
    }
    return 0;
}

// ---- Key data -------------------------------------------------------------------------

void Text::WriteKeyData() {
    // The text owns the element of its previous write, so that one is freed before a new one is
    // made.
    delete element;
    element = new KeyDataSublist("Text");
    KeyDataList& keys = *element->GetChildren();
    keys.AddDouble("Locked", IsLocked() ? 1.0 : 0.0);
    position.WriteChild(keys, "position");
    keys.AddDouble("height", height);
    keys.AddDouble("depth", depth);
    keys.AddString("text", text.c_str());
    keys.AddDouble("userDefined", userDefined ? 1.0 : 0.0);
    // The same vector under a second spelling; ReadKeyData reads this one last.
    position.WriteChild(keys, "Position");
    rotation.WriteKeyData(keys, "RotationMatrix");
    keys.AddDouble("visibleIn3D", visibleIn3D ? 1.0 : 0.0);
    textSurface.SaveMaterial(keys, "textSurface");
    keys.AddDouble("transactionObjectId", GetObjectId());
    keys.AddString("fontFaceName", faceName.c_str());
}

bool Text::ReadKeyData(KeyDataList& keys) {
    for (const BaseKeyDataElement* m = keys.GetFirstMember(); m; m = m->GetNextMember())
        if (!m->IsElement() && m->Name() == "position")
            position.Read(*static_cast<const KeyDataSublist*>(m)->GetChildren());
    double value = 0.0;
    // A stored height must be positive to replace the current one. It is read before the face,
    // because SetFont may build and measure with it.
    if (ReadFiniteDouble(keys, "height", value) && value > 0.0) height = value;
    ReadFiniteDouble(keys, "depth", depth);
    bool flag = false;
    if (keys.GetBool("Locked", flag)) SetLocked(flag);
    if (keys.GetBool("visibleIn3D", flag)) visibleIn3D = flag ? 1 : 0;
    if (const char* face = keys.GetString("fontFaceName"); face && face[0]) SetFont(face);
    if (keys.GetDouble("transactionObjectId", value)) {
        // The range is checked before the cast, since converting a double that does not fit the
        // integer type is undefined.
        if (std::isfinite(value) && value >= 0.0 && value < static_cast<double>(kNoTransactionId))
            SetObjectId(static_cast<TransactionId>(value));
        else
            TraceWrite("Text: transaction id out of range");
    }
    if (const char* stored = keys.GetString("text")) SetText(stored);
    Measure();
    if (keys.GetBool("userDefined", flag)) userDefined = flag ? 1 : 0;
    // "Position" differs from "position" only in case, which lookups ignore: it is the
    // sublist of that exact name, and it wins.
    for (const BaseKeyDataElement* m = keys.GetFirstMember(); m; m = m->GetNextMember())
        if (!m->IsElement() && m->Name() == "Position")
            position.Read(*static_cast<const KeyDataSublist*>(m)->GetChildren());
    position.w = 1.0;
    const KeyDataList* matrix = keys.GetSublist("RotationMatrix");
    // An empty sublist leaves the present rotation as it is, and the same goes for the surface
    // below.
    if (!matrix->IsEmpty()) rotation.ReadKeyData(*matrix);
    const KeyDataList* surface = keys.GetSublist("textSurface");
    if (!surface->IsEmpty()) textSurface.Load(*const_cast<KeyDataList*>(surface));
    compiledText.clear();
    MarkDirty();
    return true;
}

// ---- Drawing --------------------------------------------------------------------------

void Text::Render() {
    BaseControl* control = theControl();
    Window* window = DrawnWindow();
    if (!control || !window) return;
    const bool plan = window->IsOrthographicView();
    // The font must exist before anything is measured or drawn, and during drawing the window's
    // context can build it.
    EnsureFont();
    glPushMatrix();
    // On a printed plan the words are not drawn as glyphs but queued as an item with their place,
    // direction and colour.
    if (control->printing && plan && control->globalState.GetBoolean(29) &&
        (!userDefined || !visibleIn3D)) {
        auto* item = new TextPrintObject;
        item->faceName = faceName;
        item->height = static_cast<int>(height);
        item->text = text;
        item->notUserDefined = !userDefined;
        if (userDefined) {
            glTranslated(position.x, position.y, position.z);
            glMultMatrixd(rotation.m);
        }
        // The page sets the words where and as the plan shows them: along the line they
        // are drawn on, which the plan's turn decides.
        TurnIntoPlan(*window);
        double m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        // Elements 12 to 14 hold the transformed origin and elements 0 to 2 the transformed x
        // axis, so start and end span the line of writing. A text moved to (10, 20, 0) without a
        // turn gives (10, 20, 0) and (11, 20, 0).
        item->start = Vector(m[12], m[13], m[14]);
        item->end = Vector(m[12] + m[0], m[13] + m[1], m[14] + m[2]);
        item->colour = Vector(material.red, material.green, material.blue);
        control->textPrintItems.Append(item);
        // Every way out after glPushMatrix has to pop it, or the matrix stack would grow with each
        // drawing.
        glPopMatrix();
        return;
    }
    if (userDefined) {
        if (!plan && !visibleIn3D) {
            glPopMatrix();
            return;
        }
        // A placed text replaces the name on top of the pick stack, while a label pushes its own
        // onto the names already there; only the label therefore pops a name at the end.
        glLoadName(GetPickName());
        glTranslated(position.x, position.y, position.z);
        glMultMatrixd(rotation.m);
        RenderRotationHandle();
    } else {
        glPushName(GetPickName());
        glDisable(GL_TEXTURE_2D);
    }
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
                 GL_POLYGON_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);
    if (!plan) {
        SetStencilForSelection();
        // The letters are scaled by the height later, which would also change the length of their
        // normals and so the lighting.
        glEnable(GL_NORMALIZE);
    }
    if (!visibleIn3D && plan) TurnIntoPlan(*window);
    // The frame is drawn before RenderCharacters applies its scale, so its coordinates are in the
    // units of `width` and `lineHeight`.
    if ((highlighted || IsSelected()) && !control->globalState.GetBoolean(15)) RenderFrame(plan);
    if (!plan) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        if (control->globalState.GetBoolean(17) && window->currentLight)
            window->currentLight->EndTexCoordGen();
    }
    RenderCharacters(plan);
    glDisable(GL_NORMALIZE);
    glPopAttrib();
    if (!userDefined) glPopName();
    glPopMatrix();
}

// A text that lies in a plan view turns with the view (one shown in 3D keeps its own turn).
void Text::TurnIntoPlan(Window& window) {
    if (visibleIn3D) return;
    const Vector v = window.UnprojectViewCenter();
    if (window.GetViewMode() == Window::kBlueprintView && userDefined) {
        // A placed text lies down into the plan, facing the eye above it and reading
        // along the screen, left to right, however the plan is turned: its axes are
        // the screen's, taken back through the view's turn.
        double mv[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        double facing[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        for (int row = 0; row < 3; ++row) {
            // The rows of the view's turn, brought to unit length, become the columns of `facing`,
            // which is its inverse. In a plan turned by 90 degrees the x axis becomes (0, -1, 0),
            // which the view turns back to (1, 0, 0). Dividing by the length keeps the plan's
            // scale in effect.
            const double length = std::sqrt(mv[row] * mv[row] + mv[4 + row] * mv[4 + row] +
                                            mv[8 + row] * mv[8 + row]);
            if (length <= 0.0) continue;
            for (int col = 0; col < 3; ++col) facing[row * 4 + col] = mv[col * 4 + row] / length;
        }
        glMultMatrixd(facing);
    } else if (window.GetViewMode() == Window::kBlueprintView) {
        // A label (a dimension's) lies down into the plan along the line its owner
        // turned it to: the angle of the view direction up from the plan, about the
        // axis across it.
        double a = std::atan2(v.y, v.z) * kDegreesPerRadian;
        // With v = (0, 1, 0) the angle is 90 and becomes -90 about the x axis: the front of the
        // text turns to +y and its top to -z.
        if (v.y >= 0.0) a = -a;
        glRotated(a, v.y, -v.x, 0.0);
    } else {
        // Away from the vertical the text turns about the y axis until its front faces along v:
        // for (1, 0, 0) it turns by 90 degrees. Close to the vertical x and z give no usable
        // angle, so the text is laid flat instead.
        if (std::fabs(1.0 - std::fabs(v.y)) > 0.001)
            glRotated(std::atan2(-v.x, v.z) * kDegreesPerRadian, 0.0, -1.0, 0.0);
        else
            glRotated(90.0, 1.0, 0.0, 0.0);
        double mv[16], pr[16];
        GLint vp[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, pr);
        glGetIntegerv(GL_VIEWPORT, vp);
        double x0, y0, z0, x1, y1, z1;
        // Compares two points one pixel apart on the screen. If going up the screen lowers y in
        // the text's own coordinates, the words would stand on their heads, so they get a half
        // turn about their line.
        if (gluUnProject(0, 0, 0.5, mv, pr, vp, &x0, &y0, &z0) &&
            gluUnProject(0, 1, 0.5, mv, pr, vp, &x1, &y1, &z1) && y1 < y0 - 0.01)
            glRotated(180.0, 1.0, 0.0, 0.0);
    }
}

void Text::RenderCharacters(bool plan) {
    (void)plan;
    if (!HasFont()) return;
    // The letters' surface carries their material only; its list stays empty, so that
    // drawing it in a 3D view or a light's depth pass calls a list that exists.
    if (textSurface.faceList == Part::kNoList) {
        const GLuint list = glGenLists(1);
        if (list != 0) {
            glNewList(list, GL_COMPILE);
            glEndList();
            textSurface.faceList = list;
        }
    }
    std::string shown = text;
    // The caret goes into the copy only, so it is neither stored nor measured with the text.
    if (caretShown && !GlobalFlag(15)) shown += "|";
    const std::vector<uint32_t> codes = CodePoints(shown);
    // Every glyph exists before a list is compiled: making one inside would nest lists.
    struct Call {
        GLuint list;
    };
    std::vector<Call> calls;
    calls.reserve(codes.size());
    platform::GlyphMetrics m;
    for (uint32_t code : codes) {
        GLuint list = 0;
        // A character the face cannot supply is drawn as a blank, the same stand-by that Measure
        // uses for its width.
        if (font->Glyph(code, list, m) || font->Glyph(' ', list, m)) calls.push_back({list});
    }
    if (calls.size() != codes.size() || shown != text) Measure();
    glColor3d(0.0, 0.0, 0.0);
    const bool blended = material.alpha < 1.0;
    if (blended) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (!GlobalFlag(8)) glColor4d(material.red, material.green, material.blue, material.alpha);
    // Glyphs have a height of 1, so this brings them to size: one 0.7 high becomes 8.4 at height
    // 12. The depth stretches z alone.
    glScaled(height, height, depth);
    // A pick draws no glyphs (the software renderer cannot run glyph lists while it
    // selects): it hits the box the words fill instead, from below the baseline to the
    // top of the capitals, either side facing, as the text's surface.
    GLint renderMode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &renderMode);
    if (renderMode == GL_SELECT) {
        if (height > 0.0) {
            // The scale above is already in force, so the sizes are divided by the height: a width
            // of 30 at height 12 becomes 2.5, which the scale turns back into 30.
            const double right = width / height;
            const double below = -0.3 * lineHeight / height;
            const double above = 0.9 * lineHeight / height;
            glDisable(GL_CULL_FACE);
            glPushName(textSurface.GetPickName());
            glBegin(GL_QUADS);
            glVertex3d(0.0, below, 0.0);
            glVertex3d(right, below, 0.0);
            glVertex3d(right, above, 0.0);
            glVertex3d(0.0, above, 0.0);
            glEnd();
            glPopName();
        }
        textSurface.Render(false);
        return;
    }
    auto draw = [&] {
        for (const Call& call : calls) glCallList(call.list);
    };
    if (userDefined) {
        if (!ownList) ownList = glGenLists(1);
        // The list is compiled again only when the shown words differ, the caret included, or a
        // rebuild was asked for. It records calls to the font's lists rather than the outlines
        // themselves.
        if (ownList && (compiledText != shown || NeedsRebuild())) {
            glNewList(ownList, GL_COMPILE);
            draw();
            glEndList();
            compiledText = shown;
            rebuild = 0;
        }
        const Vector granularity = material.granularity;
        // The letters' coordinates are in units of the height, so the granularity is converted
        // likewise: 24 at height 12 becomes 2. The old value is put back below, because the
        // material is also what gets saved.
        material.granularity.x = granularity.x / height;
        material.granularity.y = granularity.y / height;
        textSurface.Render(false);
        material.granularity = granularity;
        // If no list could be reserved, the glyphs are called one by one, with the same picture.
        if (ownList)
            glCallList(ownList);
        else
            draw();
    } else {
        // A label has no list of its own; its glyphs are called directly each time.
        textSurface.Render(false);
        draw();
    }
}

void Text::RenderFrame(bool plan) {
    BaseControl* control = theControl();
    Window* window = DrawnWindow();
    if (!control || !window) return;
    // A locked text gets a message in the status bar instead of a frame and markers, so there is
    // no handle to grab.
    if (IsLocked()) {
        window->statusBar1.SetText(control->LoadResourceString(kLockedText).c_str(), false);
        return;
    }
    double margin = 0.0;
    platform::GlyphMetrics blank;
    // Leaves the width of one blank free on both sides of a placed text; labels are framed
    // tightly.
    if (userDefined && HasFont() && font->Measure(' ', blank)) margin = blank.cellIncX * height;
    // The same proportions as the box used for picking: a line height of 10 gives -3 to 9.
    const double low = -0.3 * lineHeight;
    const double high = 0.9 * lineHeight;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (IsSelected()) {
        // The markers stand on the eight corners of a box that reaches back from the text's plane;
        // depth 6 at height 12 puts its back at -1. A height of 0 gives a flat box instead of a
        // division by zero.
        const double back = height != 0.0 ? -2.0 * depth / height : 0.0;
        glColor4d(1.0, 0.0, 0.0, 0.5);
        // A hit on a marker reports the control's lift handle, not the text's surface.
        glPushName(control->liftHandle.GetPickName());
        for (double x : {-margin, width + margin})
            for (double y : {low, high})
                for (double z : {back, 0.0}) {
                    glPushMatrix();
                    glTranslated(x, y, z);
                    control->DrawMarker((high - low) / 3.0);
                    glPopMatrix();
                }
        glPopName();
    }
    if (highlighted) {
        if (userDefined && visibleIn3D) glDisable(GL_CULL_FACE);
        if (window->GetViewMode() == Window::kElevationView) {
            glColor4ub(frameColour[0], frameColour[1], frameColour[2], 127);
        } else {
            const Vector c = control->globalState.GetVector(0);
            glColor4d(c.x, c.y, c.z, 0.5);
        }
        glPushName(textSurface.GetPickName());
        // For a placed text the frame lies one unit behind the plane of the words, so it does not
        // cover them.
        const double z = userDefined ? -1.0 : 0.0;
        glBegin(GL_QUADS);
        glVertex3d(-margin, low, z);
        glVertex3d(width + margin, low, z);
        glVertex3d(width + margin, high, z);
        glVertex3d(-margin, high, z);
        glEnd();
        glPopName();
    }
    glDisable(GL_BLEND);
    (void)plan;
}

void Text::RenderRotationHandle() {
    BaseControl* control = theControl();
    Window* window = DrawnWindow();
    if (!control || !window || IsLocked() || GlobalFlag(15) || !IsSelected() ||
        window->GetViewMode() == Window::kBlueprintView)
        return;
    // Render calls this before saving its own attributes, so the blending and colour set here need
    // their own push and pop.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_ALPHA_TEST);
    glColor4d(1.0, 0.0, 1.0, 0.2);
    glPushName(GetHandle(1).GetPickName());
    glPushMatrix();
    // Centred over the words and 5 units above the line height: a width of 30 and a line height of
    // 10 put it at (15, 15).
    glTranslated(width / 2.0, lineHeight + 5.0, 0.0);
    control->DrawSelectionSphere(5.0);
    glPopMatrix();
    glPopName();
    glPopAttrib();
}
