/*
 * Picks pixel formats, finds out which GL extensions the driver offers, and sets up the vertex
 * program, texture combining, lookup texture, fonts and projections used for drawing.
 * InitGLExtensions comes first: through a temporary window it has ProbeExtensions fill the flags
 * of an OpenGL object and the shared table theGLEntryPoints. The later functions read the flags
 * from theOpenGL, so that is the object to probe into before they are called. Most of them return
 * without touching GL when a flag or an entry point they need is missing. They act on the context
 * current on the calling thread.
 */
#include "render/OpenGL.h"

#include <GL/glu.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Trace.h"

// Shared by the whole process: ProbeExtensions empties and refills this table whichever OpenGL
// object it is called on, while the flags go into that object.
GLEntryPoints theGLEntryPoints;
OpenGL theOpenGL;

// Both pointers start at the plain GL functions, so they can be called before any probe;
// SelectTexCoordFunctions switches them as a pair.
void (*TexCoord2d)(GLdouble s, GLdouble t) = glTexCoord2d;
void (*TexCoord2dv)(const GLdouble* v) = glTexCoord2dv;

namespace {

void GLTrace(const char* text) {
    TraceWrite(text);
}

// The slot's own type supplies the cast, so the name must belong to the function that the slot is
// declared for. Whatever the resolver returns is stored unchecked, which is why users test a slot
// before calling through it.
template <typename Pointer>
void Fetch(Pointer& slot, GLProcResolver resolve, const char* name) {
    slot = reinterpret_cast<Pointer>(resolve(name));
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 may have.
std::string Upper(const char* text) {
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Looks for the name anywhere in the text, ignoring case, because the probe table and drivers
// spell names differently: "GL_ARB_TEXTURE_BORDER_CLAMP" finds "GL_ARB_texture_border_clamp". A
// null text, such as the list asked for without a context, contains nothing.
bool ContainsName(const char* text, const char* name) {
    if (!text || !name) return false;
    return Upper(text).find(Upper(name)) != std::string::npos;
}

// glGetString has no defined result without a current context, so that case is answered with null,
// which ContainsName reads as "not listed".
const char* CurrentGLExtensions() {
    if (!platform::GLContext::IsAnyCurrent()) return nullptr;
    return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
}

// The two forwarders test no pointer themselves. SelectTexCoordFunctions installs them only after
// finding both entry points present.
void MultiTexCoord2d(GLdouble s, GLdouble t) {
    theGLEntryPoints.MultiTexCoord2dARB(GL_TEXTURE0_ARB, s, t);
}
void MultiTexCoord2dv(const GLdouble* v) {
    theGLEntryPoints.MultiTexCoord2dvARB(GL_TEXTURE0_ARB, v);
}

// Per vertex: the unit vector to the light in tangent space, turned by the given angle,
// packed into the primary colour for DOT3 combining; texture coordinate 0 through the
// texture matrix; coordinates 1 and 2 from the eye-linear planes of units 1 and 2.
const char kLightingProgramARB[] =
    "!!ARBvp1.0\n"
    "OPTION ARB_position_invariant;\n"
    "PARAM lightPosition = program.env[0];\n"
    "PARAM lightAngle = program.env[1];\n"
    "PARAM tangent = program.env[2];\n"
    "PARAM biNormal = program.env[3];\n"
    "PARAM inNormal = program.env[4];\n"
    "PARAM inCosSinAngle = program.local[0];\n"
    "PARAM modelView[4] = { state.matrix.modelview };\n"
    "PARAM texture0[4] = { state.matrix.texture[0] };\n"
    "PARAM eye1S = state.texgen[1].eye.s;\n"
    "PARAM eye1T = state.texgen[1].eye.t;\n"
    "PARAM eye1R = state.texgen[1].eye.r;\n"
    "PARAM eye1Q = state.texgen[1].eye.q;\n"
    "PARAM eye2S = state.texgen[2].eye.s;\n"
    "PARAM eye2T = state.texgen[2].eye.t;\n"
    "PARAM eye2R = state.texgen[2].eye.r;\n"
    "PARAM eye2Q = state.texgen[2].eye.q;\n"
    "PARAM half = { 0.5, 0.5, 0.5, 0.0 };\n"
    "TEMP toLight, local, turned, eyePosition;\n"
    "SUB toLight, lightPosition, vertex.position;\n"
    "DP3 toLight.w, toLight, toLight;\n"
    "RSQ toLight.w, toLight.w;\n"
    "MUL toLight.xyz, toLight, toLight.w;\n"
    "DP3 local.x, toLight, tangent;\n"
    "DP3 local.y, toLight, -biNormal;\n"
    "DP3 local.z, toLight, inNormal;\n"
    "MUL turned.x, local.x, inCosSinAngle.x;\n"
    "MAD turned.x, -local.y, inCosSinAngle.y, turned.x;\n"
    "MUL turned.y, local.x, inCosSinAngle.y;\n"
    "MAD turned.y, local.y, inCosSinAngle.x, turned.y;\n"
    "MOV turned.z, local.z;\n"
    "MAD result.color.primary.xyz, turned, half, half;\n"
    "MOV result.color.primary.w, vertex.color.w;\n"
    "DP4 result.texcoord[0].x, texture0[0], vertex.texcoord[0];\n"
    "DP4 result.texcoord[0].y, texture0[1], vertex.texcoord[0];\n"
    "DP4 result.texcoord[0].z, texture0[2], vertex.texcoord[0];\n"
    "DP4 result.texcoord[0].w, texture0[3], vertex.texcoord[0];\n"
    "DP4 eyePosition.x, modelView[0], vertex.position;\n"
    "DP4 eyePosition.y, modelView[1], vertex.position;\n"
    "DP4 eyePosition.z, modelView[2], vertex.position;\n"
    "DP4 eyePosition.w, modelView[3], vertex.position;\n"
    "DP4 result.texcoord[1].x, eye1S, eyePosition;\n"
    "DP4 result.texcoord[1].y, eye1T, eyePosition;\n"
    "DP4 result.texcoord[1].z, eye1R, eyePosition;\n"
    "DP4 result.texcoord[1].w, eye1Q, eyePosition;\n"
    "DP4 result.texcoord[2].x, eye2S, eyePosition;\n"
    "DP4 result.texcoord[2].y, eye2T, eyePosition;\n"
    "DP4 result.texcoord[2].z, eye2R, eyePosition;\n"
    "DP4 result.texcoord[2].w, eye2Q, eyePosition;\n"
    "END\n";

// The same computation with tracked matrices in registers 0 (modelview-projection),
// 4 (modelview) and 16 (texture), texgen planes in 8-11 and 12-15, (0.5, 0.5, 0.5, 0) in
// 20, tangent, binormal and normal in 21-23, the light position in 24 and the cosine and
// sine of the turn in 25.
const char kLightingProgramNV[] =
    "!!VP1.1\n"
    "OPTION NV_position_invariant;\n"
    "ADD R0, c[24], -v[OPOS];\n"
    "DP3 R0.w, R0, R0;\n"
    "RSQ R0.w, R0.w;\n"
    "MUL R0.xyz, R0, R0.w;\n"
    "DP3 R1.x, R0, c[21];\n"
    "DP3 R1.y, R0, -c[22];\n"
    "DP3 R1.z, R0, c[23];\n"
    "MUL R2.x, R1.x, c[25].x;\n"
    "MAD R2.x, -R1.y, c[25].y, R2.x;\n"
    "MUL R2.y, R1.x, c[25].y;\n"
    "MAD R2.y, R1.y, c[25].x, R2.y;\n"
    "MOV R2.z, R1.z;\n"
    "MAD o[COL0].xyz, R2, c[20], c[20];\n"
    "MOV o[COL0].w, v[COL0].w;\n"
    "DP4 o[TEX0].x, c[16], v[TEX0];\n"
    "DP4 o[TEX0].y, c[17], v[TEX0];\n"
    "DP4 o[TEX0].z, c[18], v[TEX0];\n"
    "DP4 o[TEX0].w, c[19], v[TEX0];\n"
    "DP4 R3.x, c[4], v[OPOS];\n"
    "DP4 R3.y, c[5], v[OPOS];\n"
    "DP4 R3.z, c[6], v[OPOS];\n"
    "DP4 R3.w, c[7], v[OPOS];\n"
    "DP4 o[TEX1].x, c[8], R3;\n"
    "DP4 o[TEX1].y, c[9], R3;\n"
    "DP4 o[TEX1].z, c[10], R3;\n"
    "DP4 o[TEX1].w, c[11], R3;\n"
    "DP4 o[TEX2].x, c[12], R3;\n"
    "DP4 o[TEX2].y, c[13], R3;\n"
    "DP4 o[TEX2].z, c[14], R3;\n"
    "DP4 o[TEX2].w, c[15], R3;\n"
    "END\n";

}  // namespace

// ---- pixel formats --------------------------------------------------------------------

OpenGL::OpenGL() = default;

OpenGL::~OpenGL() = default;

// Chooses a double-buffered window format, puts it on the drawable and fills the caller's
// `description`. The fields of this object change only on success, so after a refusal they still
// tell of the previous format.
bool OpenGL::SetPixelFormat(platform::GLDrawable* drawable,
                            platform::PixelFormatDescription* description) {
    if (!PRECONDITION(drawable != nullptr && description != nullptr, "No drawable")) return false;
    platform::PixelFormatRequest request;
    request.drawToWindow = true;
    request.doubleBuffer = true;
    request.colorBits = 24;
    request.accumBits = 24;
    request.depthBits = 24;
    request.stencilBits = 8;
    const int index = platform::ChoosePixelFormat(request);
    // The tests run left to right: index 0 means no format was found and stops before the drawable
    // is touched. The description is read last, for the index just set.
    if (index == 0 || !drawable->SetPixelFormat(index) ||
        !platform::DescribePixelFormat(index, description)) {
        GLTrace("No pixel format");
        return false;
    }
    // Colours are drawn as direct RGB here, so a format that works through a palette counts as a
    // failure even though the drawable has already taken it.
    if (description->needsPalette) {
        GLTrace("Got Palette");
        return false;
    }
    pixelFormat = index;
    stencilBits = description->stencilBits;
    depthBits = description->depthBits;
    // A generic format is the one drawn by the system's software renderer.
    hardwareAccelerated = description->generic ? 0 : 1;
    theTrace().WriteFormat("Bits: Stncl: %i, Dpth: %i, Clr: %i", stencilBits, depthBits,
                           description->colorBits);
    return true;
}

// The same for a window with four samples per pixel, with the description kept local. Here the
// format is described before it is set, so a failing description leaves the drawable without it.
bool OpenGL::SetMultisamplePixelFormat(platform::GLDrawable* drawable) {
    if (!PRECONDITION(drawable != nullptr, "No drawable")) return false;
    platform::PixelFormatRequest request;
    request.drawToWindow = true;
    request.doubleBuffer = true;
    request.sampleBuffers = 1;
    request.samples = 4;
    request.colorBits = 24;
    request.alphaBits = 8;
    request.depthBits = 24;
    request.stencilBits = 8;
    const int index = platform::ChoosePixelFormat(request);
    platform::PixelFormatDescription d;
    if (index == 0 || !platform::DescribePixelFormat(index, &d) ||
        !drawable->SetPixelFormat(index)) {
        GLTrace("No multisample pixel format");
        return false;
    }
    pixelFormat = index;
    hardwareAccelerated = d.accelerated ? 1 : 0;
    depthBits = d.depthBits;
    stencilBits = d.stencilBits;
    return true;
}

// ---- extension probe ------------------------------------------------------------------

namespace {

// Where an extension's name is looked for.
enum class NameSource { GL, WindowSystem };

// One extension of the probe: its flag, the names that must all be listed, what more it
// needs, and the entry points fetched when it is found.
struct ExtensionCheck {
    // Index into OpenGL::extensions. Two entries may share one, as the ARB and NV vertex programs
    // do.
    int flag;
    NameSource source;
    // Matched through ContainsName, so its case does not matter.
    const char* name;
    // A second name that must be listed as well; null when one name is enough.
    const char* alsoName;
    // The extension is used with three texture units or more only.
    bool needsThreeUnits;
    // Tried only when an earlier entry has not set the flag already; it then marks the
    // vertex programs as the NV kind.
    bool nvFallback;
    // Fetches the extension's entry points; null when it has none.
    void (*fetch)(GLEntryPoints& e, GLProcResolver resolve);
    // A progress line for the trace once the entry is done; null for none.
    const char* traceAfter;
};

// In probe order: a later entry may replace an entry point an earlier one fetched (the
// blend equation of blend min/max replaces that of imaging).
const ExtensionCheck kExtensionChecks[] = {
    {kExtBorderClamp, NameSource::GL, "GL_ARB_TEXTURE_BORDER_CLAMP", nullptr, false, false,
     nullptr, nullptr},
    {kExtEnvCombine, NameSource::GL, "GL_EXT_TEXTURE_ENV_COMBINE", nullptr, false, false,
     nullptr, nullptr},
    {kExtEnvDot3, NameSource::GL, "GL_EXT_TEXTURE_ENV_DOT3", nullptr, false, false, nullptr,
     nullptr},
    {kExtImaging, NameSource::GL, "GL_ARB_IMAGING", nullptr, false, false,
     [](GLEntryPoints& e, GLProcResolver resolve) {
         // These slots stay null when the extension is not listed, since the fetch function runs
         // only for a found entry.
         Fetch(e.BlendEquation, resolve, "glBlendEquation");
         Fetch(e.BlendColor, resolve, "glBlendColor");
     },
     "LN_707"},
    {kExtBlendMinMax, NameSource::GL, "GL_EXT_BLEND_MINMAX", nullptr, false, false,
     [](GLEntryPoints& e, GLProcResolver resolve) {
         Fetch(e.BlendEquation, resolve, "glBlendEquationEXT");
     },
     nullptr},
    {kExtBGRA, NameSource::GL, "GL_EXT_BGRA", nullptr, false, false, nullptr, nullptr},
    {kExtVertexProgram, NameSource::GL, "GL_ARB_VERTEX_PROGRAM", nullptr, true, false,
     [](GLEntryPoints& e, GLProcResolver resolve) {
         // Filled only for the ARB kind. When this entry is found the NV entry further down is
         // passed over, so at most one of the two sets of program functions is fetched.
         Fetch(e.ProgramStringARB, resolve, "glProgramStringARB");
         Fetch(e.GenProgramsARB, resolve, "glGenProgramsARB");
         Fetch(e.BindProgramARB, resolve, "glBindProgramARB");
         Fetch(e.DeleteProgramsARB, resolve, "glDeleteProgramsARB");
         Fetch(e.ProgramEnvParameter4dvARB, resolve, "glProgramEnvParameter4dvARB");
         Fetch(e.ProgramLocalParameter4dvARB, resolve, "glProgramLocalParameter4dvARB");
     },
     "LN_750"},
    {kExtCompiledVertexArray, NameSource::GL, "GL_EXT_COMPILED_VERTEX_ARRAY", nullptr, false,
     false,
     [](GLEntryPoints& e, GLProcResolver resolve) {
         Fetch(e.LockArraysEXT, resolve, "glLockArraysEXT");
         Fetch(e.UnlockArraysEXT, resolve, "glUnlockArraysEXT");
     },
     nullptr},
    {kExtMultitexture, NameSource::GL, "GL_ARB_MULTITEXTURE", nullptr, false, false,
     [](GLEntryPoints& e, GLProcResolver resolve) {
         Fetch(e.MultiTexCoord2iARB, resolve, "glMultiTexCoord2iARB");
         Fetch(e.MultiTexCoord2fvARB, resolve, "glMultiTexCoord2fvARB");
         Fetch(e.MultiTexCoord2dvARB, resolve, "glMultiTexCoord2dvARB");
         Fetch(e.MultiTexCoord2dARB, resolve, "glMultiTexCoord2dARB");
         Fetch(e.MultiTexCoord3fARB, resolve, "glMultiTexCoord3fARB");
         Fetch(e.MultiTexCoord3fvARB, resolve, "glMultiTexCoord3fvARB");
         Fetch(e.ActiveTextureARB, resolve, "glActiveTextureARB");
     },
     "LN_796"},
    {kExtRegisterCombiners, NameSource::GL, "nv_register_combiners", nullptr, false, false,
     [](GLEntryPoints& e, GLProcResolver resolve) {
         // SetupRegisterCombiners calls four of these: the integer parameter, the combiner input,
         // the combiner output and the final combiner input.
         Fetch(e.CombinerParameterfvNV, resolve, "glCombinerParameterfvNV");
         Fetch(e.CombinerParameterivNV, resolve, "glCombinerParameterivNV");
         Fetch(e.CombinerParameterfNV, resolve, "glCombinerParameterfNV");
         Fetch(e.CombinerParameteriNV, resolve, "glCombinerParameteriNV");
         Fetch(e.CombinerInputNV, resolve, "glCombinerInputNV");
         Fetch(e.CombinerOutputNV, resolve, "glCombinerOutputNV");
         Fetch(e.FinalCombinerInputNV, resolve, "glFinalCombinerInputNV");
         Fetch(e.GetCombinerInputParameterfvNV, resolve, "glGetCombinerInputParameterfvNV");
         Fetch(e.GetCombinerInputParameterivNV, resolve, "glGetCombinerInputParameterivNV");
         Fetch(e.GetCombinerOutputParameterfvNV, resolve, "glGetCombinerOutputParameterfvNV");
         Fetch(e.GetCombinerOutputParameterivNV, resolve, "glGetCombinerOutputParameterivNV");
         Fetch(e.GetFinalCombinerInputParameterfvNV, resolve,
               "glGetFinalCombinerInputParameterfvNV");
         Fetch(e.GetFinalCombinerInputParameterivNV, resolve,
               "glGetFinalCombinerInputParameterivNV");
     },
     nullptr},
    {kExtTextureRectangle, NameSource::GL, "GL_NV_texture_rectangle", nullptr, false, false,
     nullptr, nullptr},
    {kExtTextureCompression, NameSource::GL, "GL_ARB_texture_compression", nullptr, false,
     false, nullptr, nullptr},
    // Off-screen buffers are a service of the platform's GL layer: nothing to fetch.
    {kExtPixelBuffer, NameSource::WindowSystem, "wgl_arb_pbuffer", nullptr, true, false,
     nullptr, nullptr},
    {kExtDepthTextureShadow, NameSource::GL, "GL_ARB_DEPTH_TEXTURE", "GL_ARB_shadow", false,
     false, nullptr, "LN_895"},
    {kExtVertexProgram, NameSource::GL, "GL_NV_VERTEX_PROGRAM", nullptr, true, true,
     [](GLEntryPoints& e, GLProcResolver resolve) {
         // Reached only when the ARB entry has not set the flag. nvVertexProgram then tells the
         // loading, binding and releasing functions which set of pointers to use.
         Fetch(e.BindProgramNV, resolve, "glBindProgramNV");
         Fetch(e.GenProgramsNV, resolve, "glGenProgramsNV");
         Fetch(e.LoadProgramNV, resolve, "glLoadProgramNV");
         Fetch(e.DeleteProgramsNV, resolve, "glDeleteProgramsNV");
         Fetch(e.TrackMatrixNV, resolve, "glTrackMatrixNV");
         Fetch(e.ProgramParameter4fvNV, resolve, "glProgramParameter4fvNV");
         Fetch(e.ProgramParameter4dvNV, resolve, "glProgramParameter4dvNV");
     },
     nullptr},
};

}  // namespace

// Works from the strings, the unit count and the resolver it is given and makes no GL query
// itself. Either list may be null, which turns off the extensions looked for in it. Calling it
// again starts from nothing, so flags and pointers of an earlier probe do not linger.
void OpenGL::ProbeExtensions(const char* glExtensions, const char* windowSystemExtensions,
                             int textureUnits, GLProcResolver resolve) {
    std::fill(std::begin(extensions), std::end(extensions), 0);
    nvVertexProgram = 0;
    GLEntryPoints& e = theGLEntryPoints;
    // The getter of the window system's list is no extension of the table and would not be fetched
    // again, so it is carried over the reset; IsExtensionSupported still needs it afterwards.
    const auto windowSystemGetter = e.GetExtensionsString;
    e = GLEntryPoints{};
    e.GetExtensionsString = windowSystemGetter;
    // With two units, for example, a listed ARB vertex program stays off, and so do the NV one and
    // the pixel buffers, which carry the same condition.
    const bool threeUnits = textureUnits >= 3;

    for (const ExtensionCheck& check : kExtensionChecks) {
        const char* listed =
            check.source == NameSource::GL ? glExtensions : windowSystemExtensions;
        // Four conditions must hold: a fallback entry finds its flag still clear, there are enough
        // texture units, the name is listed, and so is the second name if there is one. Depth
        // texture shadows thus need both GL_ARB_depth_texture and GL_ARB_shadow.
        const bool found = !(check.nvFallback && extensions[check.flag]) &&
                           !(check.needsThreeUnits && !threeUnits) &&
                           ContainsName(listed, check.name) &&
                           (!check.alsoName || ContainsName(listed, check.alsoName));
        if (found) {
            extensions[check.flag] = 1;
            // Set together with the flag, so code that sees kExtVertexProgram can rely on this to
            // tell the two kinds apart.
            if (check.nvFallback) nvVertexProgram = 1;
            if (check.fetch) check.fetch(e, resolve);
        }
        // Written whether or not the extension was found; the line marks progress, not success.
        if (check.traceAfter) GLTrace(check.traceAfter);
    }
    GLTrace("eBIE");
}

// Makes a drawable of the given size with a context current on it, which is what the GL queries of
// a probe need. Parent, title and position are not used. Failure is not reported: the constructor
// returns early or leaves no context current, and InitGLExtensions finds out by asking for the
// current one.
TempWindow::TempWindow(const void* /*parent*/, const char* /*title*/, int /*x*/, int /*y*/,
                       int width, int height) {
    GLTrace("TW::OC");
    window = platform::GLDrawable::CreateForWindow(width, height);
    GLTrace("TW::OCa");
    // A drawable that could not be made ends here as well, since SetPixelFormat refuses null. The
    // format must be on the drawable before the context below is created from its index.
    if (!openGL.SetPixelFormat(window.get(), &pixelFormatDescriptor)) return;
    GLTrace("TW::OCb");
    renderingContext = platform::GLContext::Create(openGL.pixelFormat);
    if (renderingContext) renderingContext->MakeCurrent(*window);
    GLTrace("TW::OCc");
}

// Detaches only its own context, so one made current since then stays current. The context is
// destroyed before the drawable it was drawing to.
TempWindow::~TempWindow() {
    if (renderingContext && platform::GLContext::Current() == renderingContext.get())
        platform::GLContext::DetachCurrent();
    renderingContext.reset();
    window.reset();
}

// Extension strings and entry points are asked for through a current context, so a temporary 400
// by 400 window supplies one for the length of the probe. Without a context the function still
// runs to its end: the GL list is null, the unit count 0, and the flags that rest on them stay
// clear. A null parent is traced but stops nothing.
void InitGLExtensions(const void* parent, OpenGL& gl) {
    if (!parent) GLTrace("NULL Parent parameter");
    GLTrace("IE begin");
    GLTrace("IE a");
    gl.tempWindow = new TempWindow(parent, "Temp Window", 0, 0, 400, 400);
    GLTrace("IE b");
    const bool haveContext = platform::GLContext::Current() != nullptr;
    GLTrace(haveContext ? "Context available after create" : "No context available after create");

    GLTrace("BIE <a");
    GLTrace(haveContext ? "Context available BIE" : "No context BIE");
    GLTrace("BIE a");
    // Has to be set before the probe, which keeps this one pointer while it empties the rest of
    // the table.
    theGLEntryPoints.GetExtensionsString = platform::WindowSystemExtensions;
    GLTrace("GL ExtensionString: ");
    const char* glExtensions = CurrentGLExtensions();
    if (!glExtensions) GLTrace("No GL Extensions supported");
    const char* wsExtensions = theGLEntryPoints.GetExtensionsString();
    GLTrace(wsExtensions ? "wgl ExtensionString: " : "No wgl extension string supported");
    GLint units = 0;
    // Asked only with a context; otherwise the 0 above stands and the entries that need three
    // units are turned off.
    if (haveContext) glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    gl.ProbeExtensions(glExtensions, wsExtensions, units, platform::GetGLProcAddress);

    // The window has to outlive the probe, because the strings and the resolver are used while its
    // context is current.
    delete gl.tempWindow;
    gl.tempWindow = nullptr;
}

// Answers from the flags of theOpenGL, so it is false for an index out of range and also before
// that object has been probed.
bool HasGLExtension(int index) {
    if (index < 0 || index >= kExtensionCount) return false;
    return theOpenGL.extensions[index] != 0;
}

// Searches the list itself rather than the probed flags, so it can answer for names the table does
// not hold. For the GL source it needs a current context at the time of the call; `text` is read
// only for the Text source.
bool IsExtensionSupported(const char* name, ExtensionSource source, const char* text) {
    switch (source) {
        case ExtensionSource::GL:
            return ContainsName(CurrentGLExtensions(), name);
        case ExtensionSource::WindowSystem:
            if (!theGLEntryPoints.GetExtensionsString) return false;
            return ContainsName(theGLEntryPoints.GetExtensionsString(), name);
        case ExtensionSource::Text:
            return ContainsName(text, name);
    }
    // Reached only by a value that is none of the three sources.
    return false;
}

// Each level builds on the one below: multitexture gives 50, vertex programs on top give 100, and
// depth texture shadows on top of both give 200. A missing lower step counts: multitexture and
// shadows without vertex programs stay at 50, and vertex programs without multitexture give 0.
int ComputeShadingLevel(const OpenGL& gl) {
    const bool multitexture = gl.extensions[kExtMultitexture] != 0;
    const bool vertexProgram = gl.extensions[kExtVertexProgram] != 0;
    const bool shadow = gl.extensions[kExtDepthTextureShadow] != 0;
    if (multitexture && shadow && vertexProgram) return 200;
    if (multitexture && vertexProgram) return 100;
    if (multitexture) return 50;
    return 0;
}

// Reads the entry point table, so it has to follow the probe, and follow it again after a new one.
// Both pointers must be there before either is switched, so the scalar and the array form go the
// same way; otherwise both go back to plain GL.
void SelectTexCoordFunctions(bool multitexture) {
    if (multitexture && theGLEntryPoints.MultiTexCoord2dARB &&
        theGLEntryPoints.MultiTexCoord2dvARB) {
        TexCoord2d = MultiTexCoord2d;
        TexCoord2dv = MultiTexCoord2dv;
    } else {
        TexCoord2d = glTexCoord2d;
        TexCoord2dv = glTexCoord2dv;
    }
}

// ---- vertex program -------------------------------------------------------------------

void LoadVertexPrograms() {
    // Loads the lighting program of the kind the probe found and keeps its name in
    // gl.vertexProgram, where BindLightingProgram picks it up. It needs the rendering context
    // current, and returns before making a name when an entry point it uses is missing.
    OpenGL& gl = theOpenGL;
    const GLEntryPoints& e = theGLEntryPoints;
    if (!gl.extensions[kExtVertexProgram]) return;
    if (gl.nvVertexProgram) {
        if (!e.GenProgramsNV || !e.LoadProgramNV || !e.TrackMatrixNV || !e.ProgramParameter4fvNV)
            return;
        e.GenProgramsNV(1, &gl.vertexProgram);
        e.LoadProgramNV(GL_VERTEX_PROGRAM_NV, gl.vertexProgram,
                        static_cast<GLsizei>(std::strlen(kLightingProgramNV)),
                        reinterpret_cast<const GLubyte*>(kLightingProgramNV));
        // A tracked matrix takes four registers from the one named, and GL keeps them up to date
        // by itself. These calls therefore fill 0-3, 4-7 and 16-19, the registers the program text
        // reads its matrices from; changing a number here means changing the text too.
        e.TrackMatrixNV(GL_VERTEX_PROGRAM_NV, 0, GL_MODELVIEW_PROJECTION_NV, GL_IDENTITY_NV);
        e.TrackMatrixNV(GL_VERTEX_PROGRAM_NV, 4, GL_MODELVIEW, GL_IDENTITY_NV);
        e.TrackMatrixNV(GL_VERTEX_PROGRAM_NV, 16, GL_TEXTURE, GL_IDENTITY_NV);
        // Used as both factor and offset in the program, which moves a vector component from -1..1
        // into the 0..1 range of a colour: -1 gives 0, 0 gives 0.5 and 1 gives 1.
        const GLfloat half[4] = {0.5f, 0.5f, 0.5f, 0.0f};
        e.ProgramParameter4fvNV(GL_VERTEX_PROGRAM_NV, 20, half);
        // Cosine 1 and sine 0 leave the light vector unturned until another angle is loaded into
        // register 25.
        const GLfloat noTurn[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        e.ProgramParameter4fvNV(GL_VERTEX_PROGRAM_NV, 25, noTurn);
        return;
    }
    if (!e.GenProgramsARB || !e.BindProgramARB || !e.ProgramStringARB) return;
    e.GenProgramsARB(1, &gl.vertexProgram);
    // The program string goes into whichever program is bound, so the bind has to come first. The
    // program stays bound afterwards but is not enabled here.
    e.BindProgramARB(GL_VERTEX_PROGRAM_ARB, gl.vertexProgram);
    e.ProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                       static_cast<GLsizei>(std::strlen(kLightingProgramARB)), kLightingProgramARB);
    // GL reports -1 when the string was accepted, otherwise the position in the text where it
    // failed.
    GLint errorPosition = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPosition);
    if (errorPosition != -1) {
        const char* message =
            reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
        theTrace().WriteFormat("Vertex program error at %i: %s", errorPosition,
                               message ? message : "");
    }
}

// Makes the loaded program take the place of fixed vertex processing. It expects
// LoadVertexPrograms to have run; without the flag or the bind function GL is left as it was.
// ReleaseLightingProgram is its counterpart.
void BindLightingProgram() {
    const OpenGL& gl = theOpenGL;
    const GLEntryPoints& e = theGLEntryPoints;
    if (!gl.extensions[kExtVertexProgram]) return;
    if (gl.nvVertexProgram) {
        if (!e.BindProgramNV) return;
        e.BindProgramNV(GL_VERTEX_PROGRAM_NV, gl.vertexProgram);
        glEnable(GL_VERTEX_PROGRAM_NV);
    } else {
        if (!e.BindProgramARB) return;
        glEnable(GL_VERTEX_PROGRAM_ARB);
        e.BindProgramARB(GL_VERTEX_PROGRAM_ARB, gl.vertexProgram);
    }
}

// Goes back to fixed vertex processing by disabling the program mode. The program object itself is
// kept, so it can be bound again without loading.
void ReleaseLightingProgram() {
    const OpenGL& gl = theOpenGL;
    const GLEntryPoints& e = theGLEntryPoints;
    if (!gl.extensions[kExtVertexProgram]) return;
    if (gl.nvVertexProgram) {
        if (e.BindProgramNV) e.BindProgramNV(GL_VERTEX_PROGRAM_NV, gl.vertexProgram);
    } else {
        if (e.BindProgramARB) e.BindProgramARB(GL_VERTEX_PROGRAM_ARB, gl.vertexProgram);
    }
    // The ARB and NV enums for this mode have the same value, so this one call ends either kind.
    glDisable(GL_VERTEX_PROGRAM_ARB);
}

// ---- texture combining ----------------------------------------------------------------

void SetupDot3Combine() {
    // Lets two texture units pass the primary colour through while their alphas are compared. Unit
    // 0 puts out texture 0's alpha and unit 1 adds the inverse of texture 1's, less one half, so
    // the result is a0 - a1 + 0.5. With 0.6 and 0.4 that gives 0.7, with 0.4 and 0.6 it gives 0.3:
    // one half or more means a0 is not below a1.
    const GLEntryPoints& e = theGLEntryPoints;
    if (!theOpenGL.extensions[kExtMultitexture] || !e.ActiveTextureARB) return;
    e.ActiveTextureARB(GL_TEXTURE0_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PRIMARY_COLOR_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
    // Unit 1 remains the active unit on return, so later texture calls go there until the caller
    // selects another.
    e.ActiveTextureARB(GL_TEXTURE1_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    // Signed addition is Arg0 + Arg1 - 0.5, clamped to 0..1. The inverted operand below turns it
    // into a subtraction.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_ADD_SIGNED_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_ARB, GL_ONE_MINUS_SRC_ALPHA);
}

// Programs the NV combiners to subtract texture 1 from texture 0 and hand the result on as the
// fragment's alpha, with the primary colour as its colour. Mode 1 takes the difference of the
// alphas in one stage; mode 2 works on the colour channels and needs two. Any other mode changes
// nothing.
void SetupRegisterCombiners(int mode) {
    const GLEntryPoints& e = theGLEntryPoints;
    if (!theOpenGL.extensions[kExtRegisterCombiners] || !e.CombinerParameteriNV ||
        !e.CombinerInputNV || !e.CombinerOutputNV || !e.FinalCombinerInputNV)
        return;
    if (!PRECONDITION(mode == 1 || mode == 2, "Combiner mode is 1 or 2")) return;
    // "One" is zero inverted.
    auto one = [&](GLenum stage, GLenum portion, GLenum variable) {
        // The unsigned invert mapping computes 1 - x, so the zero register reads as 1. Multiplying
        // by it passes the other input of a product through unchanged.
        e.CombinerInputNV(stage, portion, variable, GL_ZERO, GL_UNSIGNED_INVERT_NV,
                          portion == GL_ALPHA ? GL_ALPHA : GL_RGB);
    };
    auto zero = [&](GLenum stage, GLenum portion, GLenum variable) {
        e.CombinerInputNV(stage, portion, variable, GL_ZERO, GL_UNSIGNED_IDENTITY_NV,
                          portion == GL_ALPHA ? GL_ALPHA : GL_RGB);
    };
    const GLenum s0 = GL_COMBINER0_NV, s1 = GL_COMBINER1_NV;
    if (mode == 1) {
        // A stage computes A * B + C * D. With A and C at 1, B as texture 0's alpha and D as the
        // negated alpha of texture 1, the sum in spare 0 is a0 - a1: 0.7 and 0.5 give 0.2.
        e.CombinerParameteriNV(GL_NUM_GENERAL_COMBINERS_NV, 1);
        // The colour half of the stage has no use in this mode, so its three outputs are
        // discarded.
        e.CombinerOutputNV(s0, GL_RGB, GL_DISCARD_NV, GL_DISCARD_NV, GL_DISCARD_NV, GL_NONE,
                           GL_NONE, GL_FALSE, GL_FALSE, GL_FALSE);
        one(s0, GL_ALPHA, GL_VARIABLE_A_NV);
        e.CombinerInputNV(s0, GL_ALPHA, GL_VARIABLE_B_NV, GL_TEXTURE0_ARB, GL_SIGNED_IDENTITY_NV,
                          GL_ALPHA);
        one(s0, GL_ALPHA, GL_VARIABLE_C_NV);
        e.CombinerInputNV(s0, GL_ALPHA, GL_VARIABLE_D_NV, GL_TEXTURE1_ARB, GL_SIGNED_NEGATE_NV,
                          GL_ALPHA);
        e.CombinerOutputNV(s0, GL_ALPHA, GL_DISCARD_NV, GL_DISCARD_NV, GL_SPARE0_NV, GL_NONE,
                           GL_NONE, GL_FALSE, GL_FALSE, GL_FALSE);
    } else {
        e.CombinerParameteriNV(GL_NUM_GENERAL_COMBINERS_NV, 2);
        // The same subtraction on the colour channels: spare 0 receives texture 0 minus texture 1,
        // with its sign kept for the next stage.
        one(s0, GL_RGB, GL_VARIABLE_A_NV);
        e.CombinerInputNV(s0, GL_RGB, GL_VARIABLE_B_NV, GL_TEXTURE0_ARB, GL_SIGNED_IDENTITY_NV,
                          GL_RGB);
        one(s0, GL_RGB, GL_VARIABLE_C_NV);
        e.CombinerInputNV(s0, GL_RGB, GL_VARIABLE_D_NV, GL_TEXTURE1_ARB, GL_SIGNED_NEGATE_NV,
                          GL_RGB);
        e.CombinerOutputNV(s0, GL_RGB, GL_DISCARD_NV, GL_DISCARD_NV, GL_SPARE0_NV, GL_NONE, GL_NONE,
                           GL_FALSE, GL_FALSE, GL_FALSE);
        one(s0, GL_ALPHA, GL_VARIABLE_A_NV);
        e.CombinerInputNV(s0, GL_ALPHA, GL_VARIABLE_B_NV, GL_TEXTURE1_ARB, GL_UNSIGNED_IDENTITY_NV,
                          GL_ALPHA);
        one(s0, GL_ALPHA, GL_VARIABLE_C_NV);
        e.CombinerInputNV(s0, GL_ALPHA, GL_VARIABLE_D_NV, GL_TEXTURE0_ARB, GL_UNSIGNED_INVERT_NV,
                          GL_ALPHA);
        e.CombinerOutputNV(s0, GL_ALPHA, GL_DISCARD_NV, GL_DISCARD_NV, GL_SPARE0_NV, GL_NONE,
                           GL_BIAS_BY_NEGATIVE_ONE_HALF_NV, GL_FALSE, GL_FALSE, GL_FALSE);
        e.CombinerOutputNV(s1, GL_RGB, GL_DISCARD_NV, GL_DISCARD_NV, GL_DISCARD_NV, GL_NONE,
                           GL_NONE, GL_FALSE, GL_FALSE, GL_FALSE);
        one(s1, GL_ALPHA, GL_VARIABLE_A_NV);
        // Only the blue channel of a colour register can be read into the alpha half of a stage,
        // so the colour difference from stage 0 crosses over through blue. C and D are zero and
        // add nothing to it.
        e.CombinerInputNV(s1, GL_ALPHA, GL_VARIABLE_B_NV, GL_SPARE0_NV, GL_SIGNED_IDENTITY_NV,
                          GL_BLUE);
        zero(s1, GL_ALPHA, GL_VARIABLE_C_NV);
        zero(s1, GL_ALPHA, GL_VARIABLE_D_NV);
        e.CombinerOutputNV(s1, GL_ALPHA, GL_DISCARD_NV, GL_DISCARD_NV, GL_SPARE0_NV, GL_NONE,
                           GL_NONE, GL_FALSE, GL_FALSE, GL_FALSE);
    }
    // The colour is the primary colour; G is the comparison in spare 0 alpha.
    e.FinalCombinerInputNV(GL_VARIABLE_A_NV, GL_ZERO, GL_UNSIGNED_INVERT_NV, GL_RGB);
    // The final colour is A * B + (1 - A) * C + D. A is 1 and C and D are 0, so B, the primary
    // colour, comes out unchanged.
    e.FinalCombinerInputNV(GL_VARIABLE_B_NV, GL_PRIMARY_COLOR_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    e.FinalCombinerInputNV(GL_VARIABLE_C_NV, GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    e.FinalCombinerInputNV(GL_VARIABLE_D_NV, GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    // G becomes the fragment's alpha. The unsigned mapping cuts negative values to 0, so in mode 1
    // alphas of 0.5 and 0.7 give 0 rather than -0.2.
    e.FinalCombinerInputNV(GL_VARIABLE_G_NV, GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_ALPHA);
    glEnable(GL_REGISTER_COMBINERS_NV);
}

// Makes a texture that returns its own coordinate as a value, so an interpolated coordinate can be
// used in texture combining. The target depends on the extension: 2D with register combiners, 1D
// without, and users of gl.identityTexture have to bind and enable the matching one. The name is
// generated anew on each call, and the texture is left bound.
void CreateIdentityTexture() {
    OpenGL& gl = theOpenGL;
    glGenTextures(1, &gl.identityTexture);
    if (gl.extensions[kExtRegisterCombiners]) {
        std::vector<GLubyte> texels(256 * 256 * 2);
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) {
                // Luminance follows the row (t) and alpha the column (s). Row 3, column 7 starts
                // at byte (3 * 256 + 7) * 2 = 1550 and holds the pair 3, 7.
                texels[(r * 256 + c) * 2] = static_cast<GLubyte>(r);
                texels[(r * 256 + c) * 2 + 1] = static_cast<GLubyte>(c);
            }
        glBindTexture(GL_TEXTURE_2D, gl.identityTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8_ALPHA8, 256, 256, 0, GL_LUMINANCE_ALPHA,
                     GL_UNSIGNED_BYTE, texels.data());
        // s stops at the edge, while t wraps, so a t of 2.25 reads the same row as 0.25 and only
        // its fraction counts.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        // Nearest filtering keeps neighbouring steps from being blended, which would also mix 255
        // with 0 where t wraps. The minifying filter must be set in any case: the default one
        // expects mipmaps, and with level 0 alone the texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return;
    }
    GLubyte ramp[256];
    for (int i = 0; i < 256; ++i) ramp[i] = static_cast<GLubyte>(i);
    glBindTexture(GL_TEXTURE_1D, gl.identityTexture);
    GLTrace("After identity texture bind");
    // The intensity format copies the value into alpha as well as colour, so the alpha sources in
    // SetupDot3Combine can read it. Texel i holds i, which reads back as i / 255.
    glTexImage1D(GL_TEXTURE_1D, 0, GL_INTENSITY8, 256, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, ramp);
    GLTrace("After identity texture creation");
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GLTrace("After identity texture tex param");
}

// ---- fonts ----------------------------------------------------------------------------

namespace {

// Outline glyphs: curves flattened finely, 0.2 em deep.
constexpr float kOutlineDeviation = 0.0f;
constexpr float kOutlineExtrusion = 0.2f;

// A point is 1/72 inch, so 12 points at 96 pixels per inch give 96 * 12 / 72 = 16 pixels.
// Multiplying before dividing keeps the integer arithmetic from losing the fraction early.
std::unique_ptr<platform::Font> FontAtPoints(const char* faceName, int points) {
    const int height = platform::LogicalPixelsY() * points / 72;
    return platform::Font::Create(faceName, height, 400, false);
}

// Builds 128 consecutive display lists for the character codes from 0, so 'A' (65) is list
// *listBase + 65. On success the caller owns the lists and frees them with glDeleteLists; once the
// arguments are accepted, a failure leaves *listBase at 0. The font object is needed only while
// the lists are built and goes at the end of the call.
bool BuildFont(const char* faceName, int points, GLuint* listBase,
               platform::GlyphMetrics* glyphMetrics, float* advances, bool outline) {
    if (!PRECONDITION(listBase != nullptr && faceName != nullptr, "No list base")) return false;
    *listBase = 0;
    auto font = FontAtPoints(faceName, points);
    if (!font) return false;
    // glGenLists returns 0 when it has no such run of free names, so 0 can stand for "no font"
    // towards the caller.
    const GLuint base = glGenLists(128);
    if (base == 0) return false;
    const bool built = outline ? font->UseOutlines(0, 128, base, kOutlineDeviation,
                                                   kOutlineExtrusion, glyphMetrics)
                               : font->UseBitmaps(0, 128, base, advances);
    // The names are already reserved at this point and have to be given back, or they would stay
    // taken with nobody knowing their base.
    if (!built) {
        glDeleteLists(base, 128);
        return false;
    }
    *listBase = base;
    return true;
}

}  // namespace

// Flat glyphs at a fixed pixel size; there are no glyph metrics for this kind, only the advances.
bool BuildBitmapFont(const char* faceName, int points, GLuint* listBase, float* advances) {
    return BuildFont(faceName, points, listBase, nullptr, advances, false);
}

// Solid glyphs as geometry, which follow the modelview matrix; `glyphMetrics` is handed to the
// outline builder and no advances are asked for.
bool BuildOutlineFont(const char* faceName, int points, GLuint* listBase,
                      platform::GlyphMetrics* glyphMetrics) {
    return BuildFont(faceName, points, listBase, glyphMetrics, nullptr, true);
}

// Goes through the same size calculation as BuildOutlineFont, so text laid out with this font
// matches lists built for the same face and points. The caller owns the result, which may be null.
std::unique_ptr<platform::Font> MakeOutlineFontFace(const char* faceName, int points) {
    if (!PRECONDITION(faceName != nullptr, "No face name")) return nullptr;
    return FontAtPoints(faceName, points);
}

// Uses the flattening and depth of the list glyphs, so both ways of drawing a text give the same
// shapes. A null text gives an empty layout.
platform::OutlineText LayOutOutlineText(const platform::Font& font, const char* text) {
    if (!text) return {};
    return font.LayoutOutlines(text, std::strlen(text), kOutlineDeviation, kOutlineExtrusion);
}

// ---- projections ----------------------------------------------------------------------

void JitteredFrustum(double left, double right, double bottom, double top, double zNear,
                     double zFar, double pixelDx, double pixelDy, double eyeDx, double eyeDy,
                     double focus) {
    // Shifts the view window by part of a pixel, for antialiasing, and moves the eye sideways, for
    // depth of field, so several slightly different images can be averaged. The pixel size comes
    // from the current GL viewport, which must therefore be set first.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // An empty viewport has no pixels to jitter by; a zero focus no plane to keep.
    double dx = 0, dy = 0;
    // Turns pixels into units of the near plane: with a window 2 units wide on 800 pixels, half a
    // pixel shifts it by 0.5 * 2 / 800 = 0.00125.
    if (viewport[2] > 0) dx -= pixelDx * (right - left) / viewport[2];
    if (viewport[3] > 0) dy -= pixelDy * (top - bottom) / viewport[3];
    if (focus != 0) {
        // Counters the eye's movement so that points at distance `focus` keep their place while
        // nearer and farther ones spread. An eye shift of 0.1 with zNear 1 and focus 10 moves the
        // window by 0.01.
        dx -= eyeDx * zNear / focus;
        dy -= eyeDy * zNear / focus;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(left + dx, right + dx, bottom + dy, top + dy, zNear, zFar);
    // Both matrices are replaced, and modelview is left current with nothing but the eye shift in
    // it. The camera transform has to be multiplied on after this call, or it would be lost.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(-eyeDx, -eyeDy, 0.0);
}

void JitteredPerspective(double fovY, double aspect, double zNear, double zFar, double pixelDx,
                         double pixelDy, double eyeDx, double eyeDy, double focus) {
    // fovY is the full vertical angle in degrees, so dividing by 360 instead of 180 halves it on
    // the way to radians. For 90 degrees the tangent is 1 and `top` equals zNear.
    const double top = zNear * std::tan(fovY * M_PI / 360.0);
    const double right = top * aspect;
    JitteredFrustum(-right, right, -top, top, zNear, zFar, pixelDx, pixelDy, eyeDx, eyeDy, focus);
}

// Projects like gluProject but returns the depth in eye space through `winZ`, in place of the
// window depth. That value is the third row of the column-major modelview matrix times the point,
// negative in front of the eye. The window depth is used before that: above 1.0 the point lies
// behind the eye or past the far plane, and x and y are worked out again from the viewport.
int ProjectMirrored(double objX, double objY, double objZ, const double modelview[16],
                    const double projection[16], const int viewport[4], double* winX, double* winY,
                    double* winZ) {
    const int result =
        gluProject(objX, objY, objZ, modelview, projection, viewport, winX, winY, winZ);
    // A point on the eye plane cannot be projected: the window position is left alone.
    if (result == GL_TRUE && *winZ > 1.0) {
        *winX = 1.0 - 2.0 * *winX + 0.5 * viewport[2] + 1.5 * viewport[0];
        *winY = 1.0 - 2.0 * *winY + 0.5 * viewport[3] + 1.5 * viewport[1];
    }
    *winZ = modelview[2] * objX + modelview[6] * objY + modelview[10] * objZ + modelview[14];
    // Callers have to test this before using winX and winY. `winZ` is set even when it is
    // GL_FALSE, since the eye depth needs no division.
    return result;
}
