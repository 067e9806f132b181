#include "render/Material.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/SerializableObject.h"
#include "foundation/Trace.h"
#include "foundation/Transaction.h"
#include "platform/Files.h"
#include "platform/UrlDownload.h"
#include "render/Bitmap.h"
#include "render/OpenGL.h"
#include "render/TextureList.h"

namespace {

std::atomic<uint32_t> materialCounter{0};
// Starts of description downloads go one at a time.
std::recursive_mutex downloadStartMutex;

bool IsEmpty(const char* text) {
    return !text || !*text;
}

bool HasMembers(const KeyDataList* list) {
    return list && !list->IsEmpty();
}

std::unique_ptr<KeyDataList> CopyOf(const KeyDataList& list) {
    auto copy = std::make_unique<KeyDataList>();
    copy->AppendCopiesOf(list);
    return copy;
}

// Replaces the first element of `key` (any case) by one with `value`.
void SetListValue(KeyDataList& list, const char* key, const char* value) {
    if (BaseKeyDataElement* old = list.FindByName(key)) list.DeleteNode(old);
    list.AddString(key, value);
}

bool EqualsNoCase(const char* text, const char* word) {
    return text && strcasecmp(text, word) == 0;
}

// A cached file named by a plan is a hint: it is used only when it is the download
// cache's file of the very address it stands for, and opens for reading. Anything else
// (another machine's or another state's cache, a file of another address) is fetched
// again from the address.
bool IsCachedCopyOf(const char* path, const char* address) {
    if (IsEmpty(path)) return false;
    // A local picture has no copy: it is read from its address, where it lies.
    if (!IsEmpty(address) && strncasecmp(address, "file:", 5) == 0) return false;
    if (IsEmpty(address) || platform::UrlCacheFileName(address) != path) {
        TraceWrite("Cached file not of its address ignored");
        return false;
    }
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// "http://" + domain + "/" + prefix + path, or empty (with a trace) when too long.
std::string JoinToDomain(const char* domain, const char* prefix, const char* path) {
    std::string joined = "http://";
    joined += domain ? domain : "";
    joined += "/";
    joined += prefix ? prefix : "";
    joined += path ? path : "";
    if (joined.size() >= Material::kURLSize) {
        TraceWrite("Joined address too long");
        return {};
    }
    return joined;
}

void CountFinishedDownload(bool fullProgress) {
    if (BaseControl* control = theControl()) {
        control->globalState.SetInteger(11, control->globalState.GetInteger(11) + 1);
        if (fullProgress) control->globalState.SetDouble(16, 100.0);
    }
}

}  // namespace

double ParseColorText(const char* text) {
    if (!text) return 1.0;
    const size_t length = std::strlen(text);
    double value;
    if (length >= 2 && (text[length - 1] == 'b' || text[length - 1] == 'h')) {
        const std::string digits(text, length - 1);
        value =
            double(std::strtol(digits.c_str(), nullptr, text[length - 1] == 'b' ? 10 : 16)) / 255.0;
    } else {
        value = ParseKeyDataNumber(text);
    }
    if (std::isnan(value)) return 0.0;
    return std::clamp(value, 0.0, 1.0);
}

uint32_t Material::NextObjectId() {
    return materialCounter.load();
}

Material::Material() : objectId(materialCounter.fetch_add(1)) {}

Material::~Material() {
    destroying = true;
    // The download hook works on this object: it ends before anything goes.
    CancelDownload();
}

bool Material::StoreURL(std::string& field, const char* text, const char* what) {
    if (!text) text = "";
    if (std::strlen(text) >= kURLSize) {
        PRECONDITION(false, what);
        return false;
    }
    field = text;
    return true;
}

void Material::TakeObjectId(double value) {
    if (!(value >= 0.0 && value <= double(UINT32_MAX))) return;
    objectId = uint32_t(value);
    // Ids made later never meet one read back.
    uint32_t counter = materialCounter.load();
    while (objectId >= counter && objectId < UINT32_MAX &&
           !materialCounter.compare_exchange_weak(counter, objectId + 1)) {
    }
}

void Material::SetColor(double r, double g, double b, double a) {
    red = r;
    green = g;
    blue = b;
    alpha = a;
}

void Material::SetRGB(double r, double g, double b) {
    SetColor(r, g, b, alpha);
}

void Material::SetColorFromText(const char* r, const char* g, const char* b, const char* a) {
    const double newAlpha = transparent ? alpha : ParseColorText(a);
    SetColor(ParseColorText(r), ParseColorText(g), ParseColorText(b), newAlpha);
}

void Material::SetSpecularColor(float r, float g, float b) {
    specular[0] = r;
    specular[1] = g;
    specular[2] = b;
}

void Material::SetOrthoColor(double r, double g, double b, double a) {
    orthoColor[0] = r;
    orthoColor[1] = g;
    orthoColor[2] = b;
    orthoColor[3] = a;
}

void Material::SetOpacity(double value) {
    if (allowTransparency) {
        opacity = value;
        transparent = value < 1.0;
    } else {
        opacity = 1.0;
    }
}

void Material::SetPaintInformation(const KeyDataList* list) {
    paintInformation.reset();
    if (HasMembers(list)) paintInformation = CopyOf(*list);
}

// --- drawing ---------------------------------------------------------------------------

void Material::Apply(bool allowTexture, bool allowTextureInOrtho, const MaterialView& view) {
    if (view.orthographic) {
        if (orthoColor[3] >= 2.0) theTrace().WriteFormat("orthoA=%f", orthoColor[3]);
        if (orthoColor[3] < 1.0 && !view.transparencyPass) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4d(orthoColor[0], orthoColor[1], orthoColor[2], orthoColor[3]);
            glDisable(GL_TEXTURE_2D);
        } else if (texture && allowTextureInOrtho) {
            glEnable(GL_TEXTURE_2D);
            texture->Bind();
        } else {
            orthoColor[3] = 1.0;
            glColor3d(orthoColor[0], orthoColor[1], orthoColor[2]);
            glDisable(GL_TEXTURE_2D);
        }
        return;
    }

    if (showTexture && texture && allowTexture)
        texture->Bind();
    else
        glDisable(GL_TEXTURE_2D);

    double drawAlpha = alpha;
    if (halfAlphaOnce) {
        drawAlpha = std::min(drawAlpha, 0.5);
        halfAlphaOnce = 0;
    } else if (drawAlpha == 1.0) {
        BaseControl* control = theControl();
        if (control && control->globalState.GetBoolean(9)) drawAlpha = opacity;
    }
    if (drawAlpha < 1.0) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    // The colour must reach the lit material that tracks it. A colour that an attribute
    // pop brought back has not (the renderer restores the current colour alone), and one
    // equal to the current colour is not passed on again: switching the tracking on anew
    // hands the current colour to the material.
    auto colour = [](double r, double g, double b, double a) {
        glColor4d(r, g, b, a);
        if (glIsEnabled(GL_COLOR_MATERIAL)) {
            glDisable(GL_COLOR_MATERIAL);
            glEnable(GL_COLOR_MATERIAL);
        }
    };
    if (showColor) {
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
        // Drawing reads the material and changes nothing of it: a plan may be written
        // while it is drawn.
        const float shine = std::isnan(shininess) ? 0.0f : std::clamp(shininess, 0.0f, 128.0f);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shine);
        if (modulateTexture || !texture)
            colour(red, green, blue, drawAlpha);
        else
            colour(1.0, 1.0, 1.0, drawAlpha);
    } else {
        colour(1.0, 1.0, 1.0, drawAlpha);
    }
}

void Material::PushTextureMatrix() const {
    PushTextureMatrix(1.0 / (granularity.x != 0.0 ? granularity.x : 1.0),
                      1.0 / (granularity.y != 0.0 ? granularity.y : 1.0));
}

void Material::PushTextureMatrix(double sx, double sy) const {
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glScaled(sx, sy, 1.0);
    glRotated(textureRotation, 0.0, 0.0, 1.0);
    glTranslated(textureOffset.x, textureOffset.y, 0.0);
    glMatrixMode(GL_MODELVIEW);
}

void Material::PopTextureMatrix() {
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void Material::ApplyBumpMap(bool enable) {
    BaseControl* control = theControl();
    PRECONDITION(control && control->globalState.GetBoolean(17),
                 "Bump maps should only be rendered in a lighting pass");
    if (HasGLExtension(kExtMultitexture) && theGLEntryPoints.ActiveTextureARB)
        theGLEntryPoints.ActiveTextureARB(GL_TEXTURE0_ARB);
    if (!enable) return;
    // The light's first unit turns its light vector by the surface's normals: a material
    // without a bump map of its own takes the flat default one. Without either the unit
    // passes the light on unchanged rather than a texture left bound by another surface.
    Bitmap* normals = bumpMap ? bumpMap : DefaultNormalMap();
    if (normals && normals->GetTextureId() != 0)
        normals->Bind();
    else
        glDisable(GL_TEXTURE_2D);
}

// --- textures --------------------------------------------------------------------------

Bitmap* Material::FindOrAddBitmap(const char* url, bool withAlpha, bool& made) {
    made = false;
    BaseControl* control = theControl();
    TextureList* list = control ? control->GetTextureList() : nullptr;
    if (!list) {
        TraceWrite("No texture list for a texture");
        return nullptr;
    }
    // Looking up and appending go together, so one address never gets two bitmaps.
    list->Lock();
    Bitmap* bitmap = list->FindByName(url);
    if (!bitmap) {
        bitmap = new Bitmap(withAlpha, 1);
        bitmap->SetURL(url);
        list->Append(bitmap);
        made = true;
    }
    list->Unlock();
    return bitmap;
}

Bitmap* Material::LoadSharedTextureNow(const char* url) {
    if (IsEmpty(url) || std::strlen(url) >= kURLSize) return nullptr;
    BaseControl* control = theControl();
    TextureList* list = control ? control->GetTextureList() : nullptr;
    if (!list) {
        TraceWrite("No texture list for a texture");
        return nullptr;
    }
    if (Bitmap* known = list->FindByName(url)) {
        // A load still on its way ends first (with the render lock given up meanwhile).
        known->WaitForDownload();
        if (known->GetTextureId() != 0) return known;
        // One whose load failed (a file that was not there then) is loaded again, apart
        // and with no list held (a load may wait), and its picture then taken over whole:
        // the materials that draw with it show the picture too.
        Bitmap again(known->hasAlpha, known->makeTexture);
        again.clearBorder = known->clearBorder;
        again.allowCompression = known->allowCompression;
        if (!again.SetAlphaURL(known->GetAlphaURL()) ||
            !again.SetCachedAlphaPath(known->GetCachedAlphaPath()) ||
            !again.LoadNow(known->GetURL(), known->mipmaps != 0))
            return nullptr;
        known->TakePictureOf(again);
        return known;
    }
    auto bitmap = std::make_unique<Bitmap>(0, 1);
    if (!bitmap->SetURL(url) || !bitmap->LoadNow(url, true)) return nullptr;
    // Another thread may have listed the address meanwhile: one bitmap stays.
    list->Lock();
    Bitmap* listed = list->FindByName(url);
    if (!listed) {
        listed = bitmap.release();
        list->Append(listed);
    }
    list->Unlock();
    return listed;
}

void Material::SetTexturePointer(Bitmap* bitmap) {
    RenderLockScope lock;
    texture = bitmap;
}

void Material::SetTextureURL(const char* url, bool now) {
    theTrace().Write("ST");
    PRECONDITION(!IsEmpty(url), "url is empty");
    if (!PRECONDITION(!url || std::strlen(url) < kURLSize, "textureURL overflow")) return;

    Bitmap* bitmap = nullptr;
    if (!IsEmpty(url)) {
        bool made = false;
        bitmap = FindOrAddBitmap(url, hasAlphaMap, made);
        if (bitmap && !made) {
            theTrace().Write("texE");
            CountFinishedDownload(true);
        } else if (bitmap) {
            if (hasAlphaMap) bitmap->SetAlphaURL(alphaURL.c_str());
            if (now)
                bitmap->LoadNow(url, mipmapTextures);
            else
                bitmap->LoadAsync(url, mipmapTextures);
        }
    }
    theTrace().Write("ST url");
    theTrace().Write(url ? url : "");
    StoreURL(textureURL, url, "textureURL overflow");
    SetTexturePointer(bitmap);
}

void Material::SetTextureFromCache(const char* url, const char* cachedPath,
                                   const char* alphaCachedPath, const char* alphaText) {
    if (!PRECONDITION(!url || std::strlen(url) < kURLSize, "textureURL overflow")) return;
    Bitmap* bitmap = nullptr;
    if (!IsEmpty(url)) {
        bool made = false;
        bitmap = FindOrAddBitmap(url, hasAlphaMap, made);
        if (bitmap && made) {
            if (!IsEmpty(alphaText)) {
                bitmap->SetAlphaURL(alphaText);
                if (!IsEmpty(alphaCachedPath)) bitmap->SetCachedAlphaPath(alphaCachedPath);
            }
            bitmap->LoadFromCache(cachedPath, url, mipmapTextures);
        }
    }
    SetTexturePointer(bitmap);
    StoreURL(textureURL, url, "textureURL overflow");
    CountFinishedDownload(false);
}

void Material::SetBumpMapURL(const char* url) {
    if (IsEmpty(url)) {
        bumpMapURL.clear();
        RenderLockScope lock;
        bumpMap = DefaultNormalMap();
        return;
    }
    if (!PRECONDITION(std::strlen(url) < kURLSize, "bumpMapURL overflow")) return;
    bool made = false;
    Bitmap* bitmap = FindOrAddBitmap(url, false, made);
    if (bitmap && made) {
        bitmap->mipmaps = 0;
        bitmap->LoadAsync(url, false);
    }
    StoreURL(bumpMapURL, url, "bumpMapURL overflow");
    RenderLockScope lock;
    bumpMap = bitmap;
}

// --- description files -----------------------------------------------------------------

void Material::BeginDescriptionDownload(const char* url, bool now, bool* arrived) {
    if (!PRECONDITION(url != nullptr, "Material url is NULL") || !*url) return;
    if (readingDescription) {
        // A description naming a description would fetch itself for ever.
        TraceWrite("Nested material description not fetched");
        return;
    }
    // The address may be this material's own, which a description still on its way clears
    // once read: this one is asked for by a copy of it. The one on its way is no longer
    // wanted: it is let go, and its thread ends as soon as its fetch notices.
    const std::string address = url;
    std::lock_guard<std::recursive_mutex> guard(downloadStartMutex);
    if (!OnDownloadThread()) {
        LetDescriptionGo();
        WaitForDownload();
    }
    if (!StoreURL(materialURL, address.c_str(), "materialURL overflow")) return;
    {
        std::lock_guard<std::mutex> hold(comingMutex_);
        descriptionComing_ = address;
        newerKeys_.clear();
    }
    SetCompressed(true);
    BaseControl* control = theControl();
    const bool threaded = !now && control && control->IsRunning() && !OnDownloadThread();
    bool started = false;
    if (threaded) {
        started = StartThreadedDownload(address.c_str());
    } else {
        const bool ok = DownloadNow(address.c_str());
        if (arrived) *arrived = ok;
    }
    // A fetch on this thread is over, whether or not it came: nothing is on its way.
    if (!started) {
        std::lock_guard<std::mutex> hold(comingMutex_);
        if (descriptionComing_ == address) descriptionComing_.clear();
        newerKeys_.clear();
    }
}

void Material::LetDescriptionGo() {
    {
        std::lock_guard<std::mutex> hold(comingMutex_);
        if (descriptionComing_.empty()) return;
        descriptionComing_.clear();
        newerKeys_.clear();
    }
    Cancel();
}

void Material::OnDownloadGivenUp() {
    // What was asked for is still named (the address stays): a later reading asks again.
    std::lock_guard<std::mutex> hold(comingMutex_);
    descriptionComing_.clear();
    newerKeys_.clear();
}

void Material::LoadFromURL(const char* url) {
    BeginDescriptionDownload(url, false, nullptr);
}

bool Material::LoadFromURLNow(const char* url) {
    bool arrived = false;
    BeginDescriptionDownload(url, true, &arrived);
    return arrived;
}

int Material::OnDownloadComplete() {
    // A cabinet's content was extracted; a plain file is read as it came.
    const char* path = GetDecompressedFile();
    if (IsEmpty(path)) path = GetCacheFile();
    FILE* file = IsEmpty(path) ? nullptr : std::fopen(path, "rb");
    std::unique_ptr<KeyDataList> sublist;
    if (file) {
        KeyDataList outer;
        outer.ReadBinary(file);
        std::fclose(file);
        sublist.reset(outer.TakeSublist("Material"));
        if (sublist.get() == KeyDataList::SharedEmpty()) sublist.release();
    }
    // Nothing read in: the material stays as it was and keeps naming the description (a
    // save, a copy or an undo record names it, and reading them asks for it again).
    auto nothingCame = [this] {
        std::lock_guard<std::mutex> hold(comingMutex_);
        descriptionComing_.clear();
        newerKeys_.clear();
    };
    if (!HasMembers(sublist.get())) {
        if (file) TraceWrite("Material description without a material");
        nothingCame();
        return file ? 1 : 0;
    }
    // Relative addresses in the description are joined to the server it came from.
    sublist->AddString("Domain", GetHostPart());
    theTrace().Write("Mat::ADP2b");
    if (destroying) {
        nothingCame();
        return 1;
    }
    {
        // The address is what the plan writer writes while the description is on its way,
        // under the render lock: the description, the keys read since and the address's end
        // are one change under that lock too.
        RenderLockScope lock;
        std::vector<NewerKeys> newer;
        bool wanted = false;
        {
            std::lock_guard<std::mutex> hold(comingMutex_);
            wanted = !descriptionComing_.empty() && !IsCancelled();
            newer.swap(newerKeys_);
            if (!wanted) descriptionComing_.clear();
        }
        // One let go reads nothing in: keys read since stand.
        if (wanted) {
            theTrace().Write("Mat::ADP2c");
            readingDescription = true;
            ReadKeyData(*sublist, false);
            materialURL.clear();
            for (;;) {
                for (NewerKeys& later : newer) {
                    const uint8_t fixed = idFixed;
                    idFixed = later.idFixed;
                    ReadKeyData(*later.keys, later.resetGranularity);
                    idFixed = fixed;
                }
                std::lock_guard<std::mutex> hold(comingMutex_);
                if (newerKeys_.empty()) {
                    descriptionComing_.clear();
                    ++descriptionsIn_;
                    break;
                }
                newer.clear();
                newer.swap(newerKeys_);
            }
            readingDescription = false;
        }
    }
    theTrace().Write("Mat::ADP2d");
    return 1;
}

// --- keys ------------------------------------------------------------------------------

namespace {

// The keys a material reads, looked up in one pass of its list.
constexpr std::string_view kMaterialKeys[] = {
    "transactionObjectId", "paint", "ObjectInformation", "LockCodes", "isExportable",
    "TextureCachedName", "AlphaCachedName", "commandFileURL", "TextureURL", "MaterialURL",
    "TextureURLwithoutDomain", "MaterialURLwithoutDomain", "Domain", "AlphaURL",
    "BumpMapURLwithoutDomain", "BumpMapURL", "ModulateTexture", "Color", "SpecularColor",
    "Shininess", "Reflectivity", "Granularity", "GranularityX", "GranularityY", "showTexture",
    "showColor", "TextureOffset", "textureRotation"};
constexpr std::string_view kColorKeys[] = {"Red", "Green", "Blue", "Alpha"};

consteval size_t Key(std::string_view name) {
    return PickIndex(kMaterialKeys, name);
}

}  // namespace

void Material::ReadKeyData(const KeyDataList& list, bool resetGranularity) {
    const KeyDataPicks keys(list, kMaterialKeys);
    // A description on its way is not waited for (a slow server would stop the editor, an
    // undo or a redo of the thing it dresses): the keys are read now, and what becomes of
    // the description is settled once they are (below).
    std::string coming;
    uint32_t cameIn = 0;
    if (!readingDescription && !OnDownloadThread()) {
        std::lock_guard<std::mutex> hold(comingMutex_);
        coming = descriptionComing_;
        cameIn = descriptionsIn_;
    }
    // A material's own keys, as it writes them (a plan, a copy, an undo record), carry its
    // id and every key it has; a description file's, or a colour given, only some.
    double number = 0.0;
    const bool ownKeys = keys.GetDouble(Key("transactionObjectId"), number);
    if (!idFixed && ownKeys) TakeObjectId(number);

    const KeyDataList* paint = keys.GetSublist(Key("paint"));
    if (HasMembers(paint))
        SetPaintInformation(paint->GetSublist("ObjectInformation"));
    else if (RecordRemovesKey(list, "paint"))
        paintInformation.reset();

    const KeyDataList* information = keys.GetSublist(Key("ObjectInformation"));
    if (HasMembers(information))
        objectInformation = CopyOf(*information);
    else if (RecordRemovesKey(list, "ObjectInformation"))
        objectInformation.reset();

    lockCodes.reset();
    const KeyDataList* codes = keys.GetSublist(Key("LockCodes"));
    if (HasMembers(codes)) lockCodes = CopyOf(*codes);

    bool exportable = false;
    if (keys.GetBool(Key("isExportable"), exportable)) isExportable = exportable ? 1 : 0;

    auto first = [&](std::initializer_list<size_t> picked) -> const char* {
        for (size_t key : picked) {
            const char* value = keys.GetString(key);
            if (!IsEmpty(value)) return value;
        }
        return nullptr;
    };
    const char* domain = keys.GetString(Key("Domain"));
    const char* alphaText = keys.GetString(Key("AlphaURL"));

    const char* cachedName = keys.GetString(Key("TextureCachedName"));
    if (!IsCachedCopyOf(cachedName, first({Key("TextureURL"), Key("MaterialURL")})))
        cachedName = nullptr;
    const char* alphaCachedName = keys.GetString(Key("AlphaCachedName"));
    if (!IsCachedCopyOf(alphaCachedName, alphaText)) alphaCachedName = nullptr;

    const char* commandFile = keys.GetString(Key("commandFileURL"));
    if (!IsEmpty(commandFile))
        StoreURL(materialURL, commandFile, "materialURL overflow");
    else if (RecordRemovesKey(list, "commandFileURL"))
        materialURL.clear();
    bool textureSet = false;
    bool fetchDescription = false;
    if (!cachedName) {
        const char* url = first({Key("TextureURL"), Key("MaterialURL")});
        const char* prefix = first({Key("TextureURLwithoutDomain"), Key("MaterialURLwithoutDomain")});
        hasAlphaMap = !IsEmpty(alphaText);
        if (!url) {
            if (!materialURL.empty()) {
                fetchDescription = true;
            } else {
                hasAlphaMap = 0;
                alphaURL.clear();
            }
        } else {
            std::string textureAddress = url;
            if (prefix) {
                textureAddress = JoinToDomain(domain, prefix, url);
                if (hasAlphaMap)
                    StoreURL(alphaURL, JoinToDomain(domain, prefix, alphaText).c_str(),
                             "alphaURL overflow");
            } else if (hasAlphaMap) {
                StoreURL(alphaURL, alphaText, "alphaURL overflow");
            }
            if (!textureAddress.empty()) SetTextureURL(textureAddress.c_str(), false);
            textureSet = true;
        }
    } else {
        const char* url = first({Key("TextureURL"), Key("MaterialURL"),
                                 Key("TextureURLwithoutDomain"), Key("MaterialURLwithoutDomain")});
        hasAlphaMap = !IsEmpty(alphaText);
        SetTextureFromCache(url, cachedName, alphaCachedName, alphaText);
        if (hasAlphaMap) StoreURL(alphaURL, alphaText, "alphaURL overflow");
        textureSet = true;
    }

    // An undo record that takes the texture away: the material is drawn in its colour.
    if (!textureSet && RecordRemovesKey(list, "TextureURL")) {
        textureURL.clear();
        SetTexturePointer(nullptr);
    }
    if (RecordRemovesKey(list, "AlphaURL")) {
        hasAlphaMap = 0;
        alphaURL.clear();
    }

    const char* bumpPrefix = keys.GetString(Key("BumpMapURLwithoutDomain"));
    if (bumpPrefix) {
        const std::string bump = JoinToDomain(domain, bumpPrefix, keys.GetString(Key("BumpMapURL")));
        if (!bump.empty()) SetBumpMapURL(bump.c_str());
    } else if (textureSet || RecordRemovesKey(list, "BumpMapURL")) {
        SetBumpMapURL(keys.GetString(Key("BumpMapURL")));
    }

    if (EqualsNoCase(keys.GetString(Key("ModulateTexture")), "TRUE")) modulateTexture = 1;
    // An undo record names the state the flag goes back to in words.
    if (EqualsNoCase(keys.GetString(Key("ModulateTexture")), "FALSE")) modulateTexture = 0;

    const KeyDataList* color = keys.GetSublist(Key("Color"));
    if (HasMembers(color)) {
        const KeyDataPicks rgba(*color, kColorKeys);
        SetColor(ParseColorText(rgba.GetString(0)), ParseColorText(rgba.GetString(1)),
                 ParseColorText(rgba.GetString(2)), ParseColorText(rgba.GetString(3)));
    }
    const KeyDataList* specularList = keys.GetSublist(Key("SpecularColor"));
    if (HasMembers(specularList)) {
        const KeyDataPicks rgba(*specularList, kColorKeys);
        SetSpecularColor(float(rgba.GetNumber(0)), float(rgba.GetNumber(1)),
                         float(rgba.GetNumber(2)));
    }

    // The exponent that the renderer takes lies within [0, 128].
    const float shine = float((1.0 - keys.GetNumber(Key("Shininess"))) * 128.0);
    shininess = std::isnan(shine) ? 0.0f : std::clamp(shine, 0.0f, 128.0f);
    const double reflectivity = keys.GetNumber(Key("Reflectivity"));
    SetOpacity(reflectivity > 0.0 ? reflectivity : 1.0);

    if (resetGranularity) {
        granularity.x = granularity.y = 1.0;
    } else if (const double both = keys.GetNumber(Key("Granularity")); both != 0.0) {
        granularity.x = granularity.y = both;
    } else {
        const double gx = keys.GetNumber(Key("GranularityX"));
        const double gy = keys.GetNumber(Key("GranularityY"));
        if (gx != 0.0 && gy != 0.0) {
            granularity.x = gx;
            granularity.y = gy;
        }
    }

    if (EqualsNoCase(keys.GetString(Key("showTexture")), "FALSE")) showTexture = 0;
    if (EqualsNoCase(keys.GetString(Key("showColor")), "FALSE")) showColor = 0;
    if (EqualsNoCase(keys.GetString(Key("showTexture")), "TRUE")) showTexture = 1;
    if (EqualsNoCase(keys.GetString(Key("showColor")), "TRUE")) showColor = 1;
    if (const KeyDataList* offset = keys.GetSublist(Key("TextureOffset")); !offset->IsEmpty())
        textureOffset.Read(*offset);
    keys.GetDouble(Key("textureRotation"), textureRotation);
    if (!coming.empty()) {
        bool again = false;
        bool letGo = false;
        {
            std::lock_guard<std::mutex> hold(comingMutex_);
            if (descriptionsIn_ != cameIn) {
                // It came in while these keys were read (by a caller without the render
                // lock): they are read once more, over it.
                again = true;
            } else if (descriptionComing_.empty()) {
                // It came to nothing meanwhile: these keys stand as they are.
            } else if (!IsEmpty(commandFile) && EqualsNoCase(commandFile, coming.c_str())) {
                // Keys that name the very description on its way were written before it
                // came (a record, a copy or a plan taken meanwhile): it comes over them, as
                // a description is read after the keys that name it.
                newerKeys_.clear();
                fetchDescription = false;
            } else if (!IsEmpty(commandFile) || RecordRemovesKey(list, "commandFileURL")) {
                // Keys that name another description, or none any more: the one on its way
                // is no longer this material's.
                letGo = true;
            } else if (ownKeys) {
                // A material's own keys that name none were taken with no description on
                // its way, or with it in: they are the material whole (a door's wood as it
                // was turned, made again by a redo that fetches the door's wood anew). The
                // one on its way is not theirs, and the material names none: read over
                // them, its description would undo them in a plan or a copy taken meanwhile.
                letGo = true;
                materialURL.clear();
                fetchDescription = false;
            } else {
                // Newer than it: read again over it once it is in. It is what the material
                // names meanwhile, and is not asked for twice.
                newerKeys_.push_back({CopyOf(list), resetGranularity, idFixed});
                fetchDescription = false;
            }
        }
        if (letGo) LetDescriptionGo();
        if (again) {
            ReadKeyData(list, resetGranularity);
            return;
        }
    }
    // The description is read after these keys, as it is when it arrives on a thread of
    // its own. A plan saved before its material's description came holds the keys the
    // material had until then (a granularity of 1, a plain colour): while a plan loads the
    // description arrives at once, and read before them it was undone by them (the grass
    // or the bricks it names repeated every inch, one flat colour).
    if (fetchDescription) LoadFromURL(materialURL.c_str());
    theTrace().Write("<");
}

void Material::WriteKeyData(KeyDataList& parent) const {
    KeyDataList* list = parent.AddSublist("Material");
    list->AddDouble("transactionObjectId", objectId);
    list->AddDouble("isExportable", isExportable ? 1 : 0);
    KeyDataSublistBuilder color;
    color.AddDouble("Red", red);
    color.AddDouble("Green", green);
    color.AddDouble("Blue", blue);
    color.AddDouble("Alpha", alpha);
    color.AttachTo(*list, "Color");
    KeyDataSublistBuilder specularList;
    specularList.AddDouble("Red", specular[0]);
    specularList.AddDouble("Green", specular[1]);
    specularList.AddDouble("Blue", specular[2]);
    specularList.AddDouble("Alpha", specular[3]);
    specularList.AttachTo(*list, "SpecularColor");
    list->AddDouble("Shininess", 1.0 - shininess / 128.0);
    list->AddDouble("Reflectivity", opacity);
    list->AddDouble("GranularityX", granularity.x);
    list->AddDouble("GranularityY", granularity.y);
    if (modulateTexture) list->AddString("modulateTexture", "TRUE");
    if (!showColor) list->AddString("showColor", "FALSE");
    if (!showTexture) list->AddString("showTexture", "FALSE");
    if (texture) {
        list->AddString("TextureURL", texture->GetURL());
        list->AddString("TextureCachedName", texture->CacheFileNow().c_str());
    }
    if (!materialURL.empty()) list->AddString("commandFileURL", materialURL.c_str());
    // The built-in flat normal map has no address: nothing to keep of it.
    if (bumpMap && bumpMap->GetURL()[0]) {
        list->AddString("BumpMapURL", bumpMap->GetURL());
        list->AddString("BumpMapCachedName", bumpMap->CacheFileNow().c_str());
    }
    if (hasAlphaMap) {
        list->AddString("AlphaURL", alphaURL.c_str());
        list->AddString("AlphaCachedName", texture ? texture->GetCachedAlphaPath() : "");
    }
    textureOffset.WriteChild(*list, "TextureOffset");
    list->AddDouble("textureRotation", textureRotation);
    if (HasMembers(objectInformation.get()))
        list->AddSublist("ObjectInformation")->AppendCopiesOf(*objectInformation);
    if (HasMembers(paintInformation.get()))
        list->AddSublist("paint")
            ->AddSublist("ObjectInformation")
            ->AppendCopiesOf(*paintInformation);
    if (HasMembers(lockCodes.get())) list->AddSublist("lockCodes")->AppendCopiesOf(*lockCodes);
}

void Material::WriteXML(std::string& out, const char* name, bool isPaint, double area) const {
    if (!PRECONDITION(!IsEmpty(name), "Valid materialName not supplied to Material::WriteXML"))
        return;
    char number[64];
    std::snprintf(number, sizeof number, "%3.2f", area);
    out += "<";
    out += name;
    out += " area=\"";
    out += number;
    out += "\"><material url=\"";
    AppendXmlEscaped(out, textureURL.c_str());
    out += "\">";
    WriteObjectInformationXml(out, objectInformation.get());

    if (HasMembers(paintInformation.get()) && !(red == 1.0 && green == 1.0 && blue == 1.0)) {
        const char* tag = isPaint ? "paint" : "surfaceColor";
        if (isPaint) {
            out += "<";
            out += tag;
            out += " area=\"";
            out += number;
            out += "\">";
        }
        // The stored paint keys stay as they are: the colour goes into a copy.
        std::unique_ptr<KeyDataList> paint = CopyOf(*paintInformation);
        const double rgb[3] = {red, green, blue};
        const char* keys[3] = {"red", "green", "blue"};
        for (int k = 0; k < 3; ++k) {
            if (BaseKeyDataElement* old = paint->FindByName(keys[k])) paint->DeleteNode(old);
            paint->AddDouble(keys[k], rgb[k] * 255.0);
        }
        if (!isPaint && paint->FindByName("category")) SetListValue(*paint, "category", tag);
        WriteObjectInformationXml(out, paint.get());
        if (isPaint) {
            out += "</";
            out += tag;
            out += ">";
        }
    }
    out += "</material></";
    out += name;
    out += ">";
}
