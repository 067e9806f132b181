#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/DownloadableObject.h"
#include "geometry/Vector.h"

class Bitmap;
class KeyDataList;

// A colour component written as text: no text is 1.0; "255b" is a byte value (decimal,
// times 1/255), "ffh" a hexadecimal byte; anything else a decimal fraction. The result
// is kept within 0..1.
double ParseColorText(const char* text);

// What the view being drawn tells a material.
struct MaterialView {
    // Blueprint and elevation views draw flat colours.
    bool orthographic = false;
    // The view is in its transparency pass.
    bool transparencyPass = false;
};

// How one surface is drawn: colours, shininess, opacity, a texture with its repeat,
// offset and rotation, an optional bump map and alpha map, display flags, and three small
// key lists that travel with it (object information, paint information, lock codes).
//
// A material is read from a plan or a model, or fetched as a description file from the
// content server (its download hook reads the file). Textures are never owned: they live
// in the control's texture list, shared by URL.
//
// While its description is on its way the material names it (its keys write the
// address), and keys read meanwhile wait for nothing: keys that name that description were
// written before it came, and it comes over them; keys that name another, or none any more,
// let it go, and so do the material's own keys that name none (they carry its id: a plan, a
// copy, an undo record), which were taken without it or with it in and stand for the
// material whole; any other keys (a colour or a picture dropped on it) are newer than it and
// are read again over it once it is in.
//
// Lock order: a caller that starts a description download takes the render lock first.
class Material : public DownloadableObject {
public:
    static constexpr size_t kURLSize = 260;

    // Defaults; takes the next material id.
    Material();
    // Later download hooks apply nothing; a running download is waited for.
    ~Material() override;
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Sets OpenGL state for drawing the next surface. Runs under the render lock.
    void Apply(bool allowTexture, bool allowTextureInOrtho, const MaterialView& view = {});
    // Binds the bump map on texture unit 0 (lighting passes only).
    void ApplyBumpMap(bool enable);
    // Places the texture on a surface whose texture coordinates are in inches: pushes the
    // texture matrix and loads the scale (`sx`, `sy`; one repeat every granularity
    // inches unless told), the rotation and the offset onto it. The caller pops it
    // (PopTextureMatrix) once the surface is drawn.
    void PushTextureMatrix() const;
    void PushTextureMatrix(double sx, double sy) const;
    static void PopTextureMatrix();

    // The shared texture of `url` (made and loaded when new: at once when `now`, else in
    // the background). An empty url removes the texture; an over-long one is refused.
    void SetTextureURL(const char* url, bool now);
    // The shared texture of `url` taken from files already cached, without downloading.
    void SetTextureFromCache(const char* url, const char* cachedPath, const char* alphaCachedPath,
                             const char* alphaURL);
    // The shared texture of `url` with its picture loaded, on the calling thread: made
    // and listed when new, loaded again when listed without one (a picture whose file
    // was missing when it was first asked for). Null, listing nothing, when the picture
    // cannot be had.
    static Bitmap* LoadSharedTextureNow(const char* url);
    // The shared bump map of `url`; none or empty selects the default normal map.
    void SetBumpMapURL(const char* url);

    void SetColor(double r, double g, double b, double a);
    // Keeps the alpha.
    void SetRGB(double r, double g, double b);
    // Each component by ParseColorText; the alpha stays while the material is transparent.
    void SetColorFromText(const char* r, const char* g, const char* b, const char* a);
    void SetSpecularColor(float r, float g, float b);
    void SetOrthoColor(double r, double g, double b, double a);
    // Opacity below 1.0 makes the material transparent, when it allows transparency.
    void SetOpacity(double value);
    // A copy of the list when it has members; none otherwise.
    void SetPaintInformation(const KeyDataList* list);

    // Fetches the description file at `url` (in the background while the control runs).
    // A description asked for before and still on its way is let go.
    void LoadFromURL(const char* url);
    // The same on the calling thread; true when the file arrived.
    bool LoadFromURLNow(const char* url);
    // The description on its way, if any, is no longer wanted: it reads nothing in when it
    // comes, and its fetch is asked to stop. Nothing is waited for.
    void LetDescriptionGo();

    // Reads the keys of a "Material" element's list.
    void ReadKeyData(const KeyDataList& list, bool resetGranularity);
    // Appends the "Material" sublist to `parent`.
    void WriteKeyData(KeyDataList& parent) const;
    // Appends the bill-of-materials XML for a surface called `name` with `area`. Nothing
    // of the material changes.
    void WriteXML(std::string& out, const char* name, bool isPaint, double area) const;

    // Reads an arrived description file, then the keys read since it was asked for; 1
    // when the file opened, 0 when it could not be opened. A file that gives no material
    // leaves the material as it was, its address with it.
    int OnDownloadComplete() override;

    uint32_t GetObjectId() const { return objectId; }
    // The id the next material gets.
    static uint32_t NextObjectId();
    const char* GetTextureURL() const { return textureURL.c_str(); }
    const char* GetBumpMapURL() const { return bumpMapURL.c_str(); }
    const char* GetAlphaURL() const { return alphaURL.c_str(); }
    const char* GetMaterialURL() const { return materialURL.c_str(); }
    Bitmap* GetTexture() const { return texture; }
    Bitmap* GetBumpMap() const { return bumpMap; }
    const KeyDataList* GetObjectInformation() const { return objectInformation.get(); }
    const KeyDataList* GetPaintInformation() const { return paintInformation.get(); }
    const KeyDataList* GetLockCodes() const { return lockCodes.get(); }

    uint8_t transparent = 0;
    uint8_t showColor = 1;
    uint8_t showTexture = 1;
    // The next Apply draws with at most half alpha, then clears it. A renderer asks for it
    // (a see-through slab, hole or covering); a new material draws at its own alpha.
    uint8_t halfAlphaOnce = 0;
    double red = 0.0, green = 0.0, blue = 0.0, alpha = 1.0;
    // x and y are the texture's repeat factors.
    Vector granularity{1.0, 1.0, 1.0};
    double textureRotation = 0.0;
    Vector textureOffset{0.005, 0.0, 0.0};
    // While set, reading keeps the id.
    uint8_t idFixed = 0;
    uint8_t hasAlphaMap = 0;
    float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The flat colour of orthographic views.
    double orthoColor[4] = {1.0, 1.0, 1.0, 1.0};
    // Read and written as "Reflectivity".
    double opacity = 1.0;
    // The specular exponent, 0..128.
    float shininess = 0.0f;
    // Draw the colour under the texture instead of white.
    uint8_t modulateTexture = 0;
    // Passed to the texture bitmaps it makes.
    uint8_t mipmapTextures = 1;
    uint8_t allowTransparency = 1;
    int32_t isExportable = 0;

private:
    // Copies an address into one of the URL fields; false (with a trace) when too long.
    bool StoreURL(std::string& field, const char* text, const char* what);
    // Sets the object id from a value read, raising the process-wide counter past it.
    void TakeObjectId(double value);
    // The bitmap for `url` from the shared list, made and appended when new (`made`).
    Bitmap* FindOrAddBitmap(const char* url, bool withAlpha, bool& made);
    void SetTexturePointer(Bitmap* bitmap);
    void BeginDescriptionDownload(const char* url, bool now, bool* arrived);
    // A threaded fetch of the description came to nothing: nothing is on its way.
    void OnDownloadGivenUp() override;

    // Keys read while the description was on its way, with how they were read.
    struct NewerKeys {
        std::unique_ptr<KeyDataList> keys;
        bool resetGranularity = false;
        uint8_t idFixed = 0;
    };

    uint32_t objectId = 0;
    Bitmap* texture = nullptr;
    Bitmap* bumpMap = nullptr;
    // Each shorter than kURLSize (StoreURL keeps them so).
    std::string textureURL;
    std::string bumpMapURL;
    std::string alphaURL;
    std::string materialURL;
    std::unique_ptr<KeyDataList> objectInformation;
    std::unique_ptr<KeyDataList> lockCodes;
    std::unique_ptr<KeyDataList> paintInformation;
    // Set while this material's download hook reads its description (looked at from
    // any thread that asks for a description).
    std::atomic<bool> readingDescription{false};
    bool destroying = false;
    // A leaf that guards the three below.
    std::mutex comingMutex_;
    // The address of the description on its way; empty once it is in, let go or not had.
    std::string descriptionComing_;
    // Keys read since, newer than it, read again over it once it is in.
    std::vector<NewerKeys> newerKeys_;
    // How many descriptions were read in.
    uint32_t descriptionsIn_ = 0;
};
