/*
 * Turns image files into OpenGL textures or kept RGBA pixels. The free functions work on plain
 * buffers: they choose a layout, resample, add alpha and build the light fall-off. A load runs
 * Decode, which leaves a bottom-up RGB picture, then Realise, which takes the render lock and a
 * context and goes through CreateTexture and UploadTexels, or keeps the pixels. An alpha image is
 * a second Bitmap that stops after decoding and must be loaded before its owner is realised. Bind
 * then draws with the texture id or pixels that result.
 */
#include "render/Bitmap.h"

#include <GL/glext.h>
#include <GL/glu.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "control/BaseControl.h"
#include "foundation/Trace.h"
#include "platform/Files.h"
#include "platform/ImageDecoder.h"
#include "render/OpenGL.h"
#include "render/PNGparse.h"
#include "render/Window.h"

namespace {

// Clearing the lowest set bit leaves 0 when there was just one: 64 & 63 is 0, but 96 & 95 is 64.
// Zero is ruled out separately because it would pass the bit test.
bool IsPowerOfTwo(uint32_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

// floor(log2(n)) for n > 0.
uint32_t FloorLog2(uint32_t n) {
    // Counts the halvings until nothing is left: 300 goes through 150, 75, 37, 18, 9, 4, 2 and 1,
    // which gives 8.
    uint32_t log = 0;
    while (n >>= 1) ++log;
    return log;
}

}  // namespace

// Decode uses a size of 0 to refuse a picture, and CreateTexture uses the same answer to place it,
// so both keep to one set of limits.
TextureLayout ComputeTextureLayout(uint32_t width, uint32_t height) {
    TextureLayout layout;
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        layout.size = 0;
        return layout;
    }
    if (width == height && IsPowerOfTwo(width) && width <= 2048) {
        layout.size = width;
        return layout;
    }
    layout.resample = true;
    // The exponent is one above the floor, so a side that is already a power of two is doubled as
    // well: 256 has log 8 and gives 512, and 300 also gives 512.
    layout.size = 1u << (FloorLog2(std::max(width, height)) + 1);
    // The step is the wanted size divided by 1024. For 3000 x 2000 the wanted size is 4096, the
    // step is 4, and 750 x 500 texels of the 1024 square are filled. A larger side between two
    // powers of two lands between 512 and 1023 texels, so the picture fits.
    if (layout.size > kMaxTextureSide) {
        layout.step = layout.size >> 10;
        layout.size = kMaxTextureSide;
    }
    return layout;
}

std::vector<uint8_t> ResamplePixels(const uint8_t* source, size_t sourceBytes, uint32_t width,
                                    uint32_t height, size_t stride, uint32_t pixelBytes,
                                    uint32_t size, uint32_t step) {
    if (!source || width == 0 || height == 0 || pixelBytes == 0 || size == 0 || step == 0)
        return {};
    // A stride shorter than a row of pixels would make neighbouring rows overlap, and the length
    // check below would no longer bound the reads.
    if (stride < size_t(width) * pixelBytes) return {};
    // The last row need not carry its padding.
    const size_t needed = stride * (height - 1) + size_t(width) * pixelBytes;
    if (sourceBytes < needed) return {};

    std::vector<uint8_t> texels(size_t(size) * size * pixelBytes, 0);
    // Wrapping by the remainder fills the whole square: with a height of 300 and a size of 512,
    // row 300 takes source row 0 again and row 511 takes source row 211.
    if (step == 1) {
        for (uint32_t r = 0; r < size; ++r) {
            const uint8_t* row = source + stride * (r % height);
            uint8_t* out = texels.data() + size_t(r) * size * pixelBytes;
            for (uint32_t c = 0; c < size; ++c)
                std::copy_n(row + size_t(c % width) * pixelBytes, pixelBytes,
                            out + size_t(c) * pixelBytes);
        }
        return texels;
    }
    // The division rounds down, so the last row read, (rows - 1) * step, stays below the height. A
    // height of 2001 with step 4 gives 500 rows, the last one from source row 1996.
    const uint32_t rows = std::min(height / step, size);
    const uint32_t cols = std::min(width / step, size);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* row = source + stride * (size_t(r) * step);
        uint8_t* out = texels.data() + size_t(r) * size * pixelBytes;
        for (uint32_t c = 0; c < cols; ++c)
            std::copy_n(row + size_t(c) * step * pixelBytes, pixelBytes,
                        out + size_t(c) * pixelBytes);
    }
    return texels;
}

// The source must hold width x height pixels without row padding; its length is not passed and so
// cannot be tested here.
std::vector<uint8_t> ScalePixelsNearest(const uint8_t* source, uint32_t width, uint32_t height,
                                        uint32_t pixelBytes, uint32_t newWidth,
                                        uint32_t newHeight) {
    if (!source || width == 0 || height == 0 || newWidth == 0 || newHeight == 0) return {};
    std::vector<uint8_t> out(size_t(newWidth) * newHeight * pixelBytes);
    for (uint32_t r = 0; r < newHeight; ++r) {
        // The product is formed in 64 bits so that it cannot wrap. As r is below newHeight, the
        // result stays below height: going from 4 rows to 2 takes source rows 0 and 2.
        const uint32_t sr = uint32_t(uint64_t(r) * height / newHeight);
        for (uint32_t c = 0; c < newWidth; ++c) {
            const uint32_t sc = uint32_t(uint64_t(c) * width / newWidth);
            std::copy_n(source + (size_t(sr) * width + sc) * pixelBytes, pixelBytes,
                        out.data() + (size_t(r) * newWidth + c) * pixelBytes);
        }
    }
    return out;
}

// The caller must supply rows x cols pixels in both buffers. Kept pixels and textures both get
// their alpha here, which is why an alpha picture is held at three bytes per pixel like a colour
// one.
std::vector<uint8_t> AddAlphaChannel(const uint8_t* rgb, uint32_t rows, uint32_t cols,
                                     const uint8_t* alphaSource) {
    if (!rgb) return {};
    const size_t count = size_t(rows) * cols;
    std::vector<uint8_t> out(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* in = rgb + i * 3;
        uint8_t* px = out.data() + i * 4;
        px[0] = in[0];
        px[1] = in[1];
        px[2] = in[2];
        // Given an alpha source, the colour no longer matters. By the key, (227, 227, 227) becomes
        // transparent, while (227, 227, 226) stays opaque.
        if (alphaSource)
            px[3] = alphaSource[i * 3];
        else
            px[3] = (in[0] >= 227 && in[1] >= 227 && in[2] >= 227) ? 0 : 255;
    }
    return out;
}

void ClearTexelBorder(uint8_t* texels, uint32_t side, uint32_t pixelBytes) {
    // Texels of fewer than three bytes are left alone, since three colour bytes are written per
    // texel.
    if (!texels || side == 0 || pixelBytes < 3) return;
    auto clear = [&](uint32_t r, uint32_t c) {
        uint8_t* px = texels + (size_t(r) * side + c) * pixelBytes;
        px[0] = px[1] = px[2] = 0;
    };
    // One pass walks the four sides together. The corners are written twice, which changes
    // nothing, and a side of 1 clears its single texel.
    for (uint32_t i = 0; i < side; ++i) {
        clear(0, i);
        clear(side - 1, i);
        clear(i, 0);
        clear(i, side - 1);
    }
}

// The arguments are changed in place so that the caller learns the size of the buffer it got back;
// CreateFalloffTexture uploads with that size.
std::vector<uint8_t> MakeFalloffTexels(int& size, int& innerRadius, const float colour[3]) {
    // Zero is replaced before the clamp, which would otherwise turn it into the minimum size of 2.
    if (size == 0) size = 256;
    if (innerRadius == 0) innerRadius = 70;
    size = std::clamp(size, 2, int(kMaxTextureSide));
    const int half = size / 2;
    // An inner radius at or past the edge would divide by zero or turn the ramp over.
    innerRadius = std::clamp(innerRadius, 0, half - 1);

    float rgb[3];
    // A null colour counts as white.
    for (int k = 0; k < 3; ++k) rgb[k] = std::clamp(colour ? colour[k] : 1.0f, 0.0f, 1.0f);

    std::vector<uint8_t> texels(size_t(size) * size * 3);
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            // The distance is measured from texel (half, half) and capped at half, so the corners
            // get 0 rather than a negative intensity. With size 256 and inner radius 70, a
            // distance of 99 gives 0.6 * 29 / 58 = 0.3, and a full component becomes 76.
            double d = std::hypot(double(i - half), double(j - half));
            d = std::min(d, double(half));
            const double intensity =
                d < innerRadius ? 0.6 : 0.6 * (half - d) / double(half - innerRadius);
            uint8_t* px = texels.data() + (size_t(i) * size + j) * 3;
            for (int k = 0; k < 3; ++k) px[k] = uint8_t(rgb[k] * 255.0 * intensity);
        }
    }
    return texels;
}

// ---------------------------------------------------------------------------------------
// Bitmap

namespace {

// Largest image file read.
constexpr long kMaxImageFileBytes = 256L << 20;

// Guards contextActivator, which one thread may replace while another starts texture work.
std::mutex activatorMutex;
std::function<void()> contextActivator;

// Table and count are separate atomics, so the order in which they are stored and loaded matters;
// see SetBitmapResources.
std::atomic<const BitmapResource*> resourceTable{nullptr};
std::atomic<size_t> resourceCount{0};
std::atomic<Bitmap*> defaultNormalMap{nullptr};

// Takes the render lock of the control when there is one, and the main context.
class TextureWork {
public:
    // The lock comes before the context, so the context is made current while the render lock is
    // held. The control is remembered so that the destructor unlocks the one that was locked.
    TextureWork() : control(theControl()) {
        if (control) control->LockRender();
        std::function<void()> activate;
        {
            // The activator is copied under its mutex and called after the mutex is released, so
            // it may itself call SetContextActivator without a deadlock.
            std::lock_guard<std::mutex> guard(activatorMutex);
            activate = contextActivator;
        }
        if (activate)
            activate();
        else if (control && control->mainWindow)
            control->mainWindow->Activate();
    }
    // Only the lock is given back; the context stays current on this thread.
    ~TextureWork() {
        if (control) control->UnlockRender();
    }
    TextureWork(const TextureWork&) = delete;
    TextureWork& operator=(const TextureWork&) = delete;

    // Whether OpenGL can be called on this thread now.
    static bool HaveContext() { return OSMesaGetCurrentContext() != nullptr; }

private:
    BaseControl* control;
};

// Refuses a long text instead of cutting it, since a shortened address or path would name
// something else. The target keeps its old text on refusal. The size counts the terminator, so a
// buffer of 260 takes 259 characters; null counts as an empty text.
bool CopyBounded(char* target, size_t size, const char* text, const char* what) {
    if (!text) text = "";
    if (std::strlen(text) >= size) {
        TraceWrite(what);
        return false;
    }
    std::snprintf(target, size, "%s", text);
    return true;
}

// The same for a text kept as a string: at most size - 1 characters.
bool CopyBounded(std::string& target, size_t size, const char* text, const char* what) {
    if (!text) text = "";
    if (std::strlen(text) >= size) {
        TraceWrite(what);
        return false;
    }
    target = text;
    return true;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
    return platform::ReadFileBytes(path, static_cast<size_t>(kMaxImageFileBytes), bytes);
}

// Turns top-down rows into the bottom-up order OpenGL reads. With an odd height the middle row
// stays where it is. The buffer must hold height rows of rowBytes without padding.
void FlipRowsInPlace(std::vector<uint8_t>& bytes, size_t rowBytes, uint32_t height) {
    for (uint32_t r = 0; r < height / 2; ++r)
        std::swap_ranges(bytes.begin() + r * rowBytes, bytes.begin() + (r + 1) * rowBytes,
                         bytes.begin() + (height - 1 - r) * rowBytes);
}

}  // namespace

void SetBitmapResources(const BitmapResource* table, size_t count) {
    // The count is stored before the table and LoadFromResource loads them the other way round, so
    // a reader that finds the first table installed also finds its count.
    resourceCount.store(table ? count : 0);
    resourceTable.store(table);
}

Bitmap* DefaultNormalMap() {
    return defaultNormalMap.load();
}

// Stores the pointer without taking ownership; the bitmap must outlive its use as the default.
void SetDefaultNormalMap(Bitmap* bitmap) {
    defaultNormalMap.store(bitmap);
}

void Bitmap::SetContextActivator(std::function<void()> activate) {
    std::lock_guard<std::mutex> guard(activatorMutex);
    contextActivator = std::move(activate);
}

Bitmap::Bitmap(uint8_t withAlpha, uint8_t asTexture)
    : hasAlpha(withAlpha), makeTexture(asTexture) {}

Bitmap::~Bitmap() {
    theTrace().Write("~BM");
    // A download still running works on this object: it ends first.
    CancelDownload();
    if (textureId) {
        DeleteTexture();
    } else {
        pixels.clear();
    }
    pngAlpha.clear();
    theTrace().Write("~BM2");
}

// Deleting needs a current context as much as creating does, so TextureWork comes first. Without a
// context the id stays as it was.
void Bitmap::DeleteTexture() {
    TextureWork work;
    if (!TextureWork::HaveContext()) {
        TraceWrite("Texture not deleted: no OpenGL context");
        return;
    }
    glDeleteTextures(1, &textureId);
    textureId = 0;
    theTrace().Write("Texture deletion");
}

bool Bitmap::SetURL(const char* text) {
    if (!CopyBounded(url, kTextSize, text, "bitmap URL too long")) return false;
    // Set once, before the bitmap is listed: lookups read it without the download's lock.
    if (listedURL.empty()) listedURL = url;
    return true;
}

bool Bitmap::SetAlphaURL(const char* text) {
    return CopyBounded(alphaURL, sizeof alphaURL, text, "alpha URL too long");
}

bool Bitmap::SetCachedAlphaPath(const char* text) {
    return CopyBounded(cachedAlphaPath, sizeof cachedAlphaPath, text, "alpha path too long");
}

void Bitmap::LoadAlphaBitmap() {
    // The second test keeps an alpha image that is already loaded. The first also ends the
    // recursion: the alpha bitmap is made with hasAlpha 0, so its own LoadFromCache finds nothing
    // more to load.
    if (!hasAlpha || alphaBitmap) return;
    if (cachedAlphaPath[0]) {
        alphaBitmap = std::make_unique<Bitmap>(0, 0);
        // Set before loading, because OnDownloadComplete tests it to stop after decoding and leave
        // the picture for the owner. The load's result is not tested: a failure leaves the picture
        // empty, and AlphaForPicture then reports no source.
        alphaBitmap->isAlphaMap = 1;
        alphaBitmap->LoadFromCache(cachedAlphaPath, alphaURL, false);
    } else if (alphaURL[0]) {
        alphaBitmap = std::make_unique<Bitmap>(0, 0);
        alphaBitmap->isAlphaMap = 1;
        alphaBitmap->DownloadNow(alphaURL);
    }
}

void Bitmap::LoadAsync(const char* address, bool withMipmaps) {
    theTrace().Write("LB");
    mipmaps = withMipmaps;
    // The alpha image and the mipmap flag must be in place before StartDownload, since the
    // completion on the download thread reads both.
    if (hasAlpha && alphaURL[0]) {
        theTrace().Write("lab");
        LoadAlphaBitmap();
    }
    theTrace().Write("1");
    StartDownload(address);
    theTrace().Write("LBe");
    theTrace().Write(address ? address : "");
}

bool Bitmap::LoadNow(const char* address, bool withMipmaps) {
    mipmaps = withMipmaps;
    if (hasAlpha && alphaURL[0]) LoadAlphaBitmap();
    // An alpha image makes neither a texture nor kept pixels, so for it a finished download is
    // enough.
    return DownloadNow(address) && (textureId != 0 || !pixels.empty() || isAlphaMap);
}

bool Bitmap::LoadFromCache(const char* cachedPath, const char* address, bool withMipmaps) {
    mipmaps = withMipmaps;
    // Both texts are checked before anything is loaded. The completion step is then called
    // directly, so decoding and texture creation happen on the calling thread.
    if (!CopyBounded(cacheFile, kTextSize, cachedPath, "cached path too long") || !SetURL(address))
        return false;
    // Unlike the downloading paths this does not ask for an alpha URL first, so a cached alpha
    // path is enough by itself.
    LoadAlphaBitmap();
    return OnDownloadComplete() == 0;
}

bool Bitmap::Decode(const uint8_t* data, size_t size) {
    // What an earlier decode left is dropped first, so a failure cannot leave an old picture or
    // alpha channel to be used with the new image.
    picture.clear();
    pngAlpha.clear();
    pictureWidth = pictureHeight = 0;
    // The decoder follows the file's signature, not its name: addresses keep their case.
    const platform::ImageFormat format = platform::DetectImageFormat(data, size);
    if (format == platform::ImageFormat::Png) {
        isPNG = 1;
        PNGparse png;
        if (png.OpenFromMemory(data, size) != 0) return false;
        // Flipped before anything is extracted, so that colour and alpha come out in the same row
        // order.
        png.FlipRows();
        const bool imageAlpha = png.HasAlpha();
        // The alpha is taken out before ConvertToRGB reduces the pixels to three bytes. An alpha
        // map skips this because its picture is itself the alpha source.
        if (makeTexture && imageAlpha && !isAlphaMap && hasAlpha) pngAlpha = png.ExtractAlpha();
        // With alphaFromSameFile set, the alpha channel becomes the picture, three equal bytes per
        // pixel, so the size test at the end holds for it too. Otherwise an alpha image is read
        // through its ordinary colours, of which AddAlphaChannel uses the first byte.
        if ((isAlphaMap || (makeTexture && hasAlpha)) && imageAlpha && alphaFromSameFile) {
            picture = png.ExtractAlpha();
        } else {
            if (png.ConvertToRGB(false) != 0) return false;
            picture = png.TakePixels();
        }
        pictureWidth = png.Width();
        pictureHeight = png.Height();
    } else {
        isPNG = 0;
        platform::DecodedImage image;
        std::string error;
        if (!platform::DecodeImage(data, size, 3, image, &error)) {
            TraceWrite(("Image not decoded: " + error).c_str());
            return false;
        }
        pictureWidth = uint32_t(image.width);
        pictureHeight = uint32_t(image.height);
        picture = std::move(image.pixels);
        FlipRowsInPlace(picture, size_t(pictureWidth) * 3, pictureHeight);
    }
    // Later steps index the picture by its width and height, so the buffer must match them
    // exactly: 300 x 200 must come to 180000 bytes.
    if (ComputeTextureLayout(pictureWidth, pictureHeight).size == 0 ||
        picture.size() != size_t(pictureWidth) * pictureHeight * 3) {
        TraceWrite("Image refused: empty or too large");
        picture.clear();
        pngAlpha.clear();
        return false;
    }
    // A channel of the wrong length would be read past its end, so it is dropped and the alpha
    // comes from another source or the colour key.
    if (!pngAlpha.empty() && pngAlpha.size() != picture.size()) pngAlpha.clear();
    return true;
}

bool Bitmap::DecodeFile(const char* path) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    return Decode(bytes.data(), bytes.size());
}

// Runs after a failed decode as well as a good one, and for cached and alpha images too, so the
// progress display does not stay up after a failure.
void Bitmap::FinishLoad() {
    if (BaseControl* control = theControl()) {
        control->globalState.SetInteger(11, control->globalState.GetInteger(11) + 1);
        control->ShowMainProgress(false, ProgressOwnerId());
    }
}

int Bitmap::OnDownloadComplete() {
    theTrace().Write("Begin ADP");
    // Decoding runs before Realise takes the render lock, so a large file does not hold up drawing
    // while it is decoded.
    const bool decoded = DecodeFile(GetCacheFile());
    FinishLoad();
    if (!decoded) {
        theTrace().Write("End ADP failure");
        return -2;
    }
    // An alpha image only lends its pixels to its owner.
    if (isAlphaMap) {
        theTrace().Write("End ADP success");
        return 0;
    }
    theTrace().Write("a");
    const bool made = Realise();
    // Once realised, the picture is no longer needed. Clearing keeps the capacity, so the memory
    // is given back explicitly.
    picture.clear();
    picture.shrink_to_fit();
    theTrace().Write("End ADP success");
    return made ? 0 : -2;
}

void Bitmap::TakePictureOf(Bitmap& loaded) {
    if (&loaded == this) return;
    const std::string file = loaded.CacheFileNow();
    BaseControl* control = theControl();
    if (control) control->LockRender();
    // Everything drawing depends on changes hands under one lock, so a pass cannot pair the new
    // texture with the old scale or blending. The old texture moves into the other bitmap, whose
    // destructor deletes it.
    std::swap(textureId, loaded.textureId);
    pixels.swap(loaded.pixels);
    std::swap(rows, loaded.rows);
    std::swap(cols, loaded.cols);
    std::swap(textureSize, loaded.textureSize);
    std::swap(texCoordScaleS, loaded.texCoordScaleS);
    std::swap(texCoordScaleT, loaded.texCoordScaleT);
    std::swap(isPNG, loaded.isPNG);
    std::swap(hasAlpha, loaded.hasAlpha);
    StoreCacheFile(file);
    if (control) control->UnlockRender();
}

bool Bitmap::LoadFromResource(uint32_t id) {
    const BitmapResource* table = resourceTable.load();
    const size_t count = resourceCount.load();
    const BitmapResource* found = nullptr;
    // The search runs to the end, so when an id occurs twice the later entry is used. A null table
    // finds nothing.
    for (size_t i = 0; table && i < count; ++i)
        if (table[i].id == id) found = &table[i];
    if (!found || !Decode(found->data, found->size)) {
        TraceWrite("Bitmap resource not loaded");
        return false;
    }
    const bool made = Realise();
    picture.clear();
    return made;
}

// The file's own alpha channel goes first, then the separate alpha image. An empty answer means
// there is no source, and the callers decide what follows.
std::vector<uint8_t> Bitmap::AlphaForPicture() {
    if (!pngAlpha.empty()) return pngAlpha;
    if (!alphaBitmap || alphaBitmap->picture.empty()) return {};
    const Bitmap& a = *alphaBitmap;
    if (a.pictureWidth == pictureWidth && a.pictureHeight == pictureHeight) return a.picture;
    // An alpha image of another size is brought to the picture's size.
    return ScalePixelsNearest(a.picture.data(), a.pictureWidth, a.pictureHeight, 3, pictureWidth,
                              pictureHeight);
}

bool Bitmap::Realise() {
    // Held to the end of the function, so the upload and the size fields become visible to a
    // drawing pass together.
    TextureWork work;
    theTrace().Write("b");
    // Kept pixels need no OpenGL call here, so a missing context stops only textures.
    if (!TextureWork::HaveContext() && makeTexture) {
        TraceWrite("Texture not made: no OpenGL context");
        return false;
    }
    bool made = false;
    if (makeTexture) {
        glGenTextures(1, &textureId);
        glBindTexture(GL_TEXTURE_2D, textureId);
        made = CreateTexture();
    } else {
        // Kept pixels get an alpha byte whatever hasAlpha says, since Bind hands them to OpenGL as
        // RGBA.
        std::vector<uint8_t> alpha = AlphaForPicture();
        pixels = AddAlphaChannel(picture.data(), pictureHeight, pictureWidth,
                                 alpha.empty() ? nullptr : alpha.data());
        rows = pictureHeight;
        cols = pictureWidth;
        textureSize = pictureWidth;
        made = !pixels.empty();
    }
    // Covers kept pixels and the early failures in CreateTexture; the alpha image has served its
    // purpose by now.
    alphaBitmap.reset();
    // Set while the render lock is held: a pass on another thread reads the scale as soon
    // as the texture has a size.
    if (textureSize != 0) {
        // The share of the texture covered by one copy of the picture: 256 x 128 in a 512 square
        // gives 0.5 and 0.25, and 3000 x 2000 taken at step 4 gives 750 / 1024 and 500 / 1024.
        texCoordScaleS = double(cols) / textureSize;
        texCoordScaleT = double(rows) / textureSize;
    }
    theTrace().Write("After create texture");
    return made;
}

bool Bitmap::CreateTexture() {
    const TextureLayout layout = ComputeTextureLayout(pictureWidth, pictureHeight);
    if (layout.size == 0) return false;
    std::vector<uint8_t> alpha;
    // Two cases have no alpha data. When an alpha image was named but gave no picture, the texture
    // is made opaque; when none was named, hasAlpha stays set and the colour key applies.
    if (hasAlpha) {
        alpha = AlphaForPicture();
        // Without a source the colour key makes the alpha.
        if (alpha.empty() && alphaBitmap) hasAlpha = 0;
    }
    // The alpha file's path must be copied before the alpha bitmap is freed below. A later
    // LoadFromCache on this bitmap can then use it.
    if (hasAlpha && alphaBitmap) SetCachedAlphaPath(alphaBitmap->GetCacheFile());

    std::vector<uint8_t> texels;
    const uint32_t side = layout.size;
    if (layout.resample) {
        const size_t stride = size_t(pictureWidth) * 3;
        // Colour and alpha go through the same layout, so that texel for texel they still belong
        // together.
        texels = ResamplePixels(picture.data(), picture.size(), pictureWidth, pictureHeight, stride,
                                3, side, layout.step);
        if (!alpha.empty())
            alpha = ResamplePixels(alpha.data(), alpha.size(), pictureWidth, pictureHeight, stride,
                                   3, side, layout.step);
        rows = pictureHeight / layout.step;
        cols = pictureWidth / layout.step;
    } else {
        // The picture is moved, not copied, and is empty afterwards; its side equals the
        // texture's.
        texels = std::move(picture);
        rows = pictureHeight;
        cols = pictureWidth;
    }
    textureSize = side;
    // OpenGL reads side x side texels without knowing the buffer's length. This also catches the
    // empty buffer that ResamplePixels returns for bad arguments.
    if (texels.size() != size_t(side) * side * 3) return false;

    if (hasAlpha)
        texels = AddAlphaChannel(texels.data(), side, side, alpha.empty() ? nullptr : alpha.data());
    alphaBitmap.reset();
    // The border is blackened after the alpha is made. Done earlier, near-white edge texels would
    // become black and the colour key would make them opaque.
    if (clearBorder) ClearTexelBorder(texels.data(), side, hasAlpha ? 4 : 3);
    UploadTexels(texels.data(), side, hasAlpha);
    return true;
}

// Works on the texture currently bound, so callers bind their id first, and it reads mipmaps and
// allowCompression, which must be set before the call.
void Bitmap::UploadTexels(const uint8_t* texels, uint32_t side, bool rgba) {
    const GLenum format = rgba ? GL_RGBA : GL_RGB;
    GLint internal = rgba ? 4 : 3;
    if (HasGLExtension(kExtTextureCompression) && allowCompression)
        internal = rgba ? GL_COMPRESSED_RGBA_ARB : GL_COMPRESSED_RGB_ARB;
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // Texel rows are packed without padding. With the default alignment of 4, a row of 3 or 6
    // bytes would be taken as 4 or 8 and the rows would shear; the former value is restored at the
    // end.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (mipmaps) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, internal, GLint(side), GLint(side), format,
                          GL_UNSIGNED_BYTE, texels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, internal, GLsizei(side), GLsizei(side), 0, format,
                     GL_UNSIGNED_BYTE, texels);
        // OpenGL's default minifying filter expects mipmaps, and a texture with just level 0 would
        // count as incomplete and draw as if texturing were off.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void Bitmap::Bind() {
    // Blending is turned on for alpha but not off for an opaque texture, so that state is the
    // caller's to manage. A bitmap with neither a texture nor kept pixels draws untextured.
    if (textureId) {
        if (hasAlpha) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, textureId);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else if (!pixels.empty() && !makeTexture) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // RGBA rows are a multiple of four bytes long, so an alignment of 2 adds no padding.
        // UploadTexels sets its own alignment and does not depend on this one.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glDrawPixels(GLsizei(cols), GLsizei(rows), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    } else {
        glDisable(GL_TEXTURE_2D);
    }
}

bool Bitmap::CreateDefaultNormalMap() {
    // Normal maps store -1..1 as 0..255, so 128 stands for about 0 and 255 for 1.
    static const uint8_t kNormal[3] = {128, 128, 255};
    TextureWork work;
    // Having no context is not reported as a failure; the id stays 0 and Bind turns texturing off.
    if (!TextureWork::HaveContext()) return true;
    if (!textureId) glGenTextures(1, &textureId);
    glBindTexture(GL_TEXTURE_2D, textureId);
    mipmaps = 0;
    // Lossy compression could shift the stored direction, and a single texel has no smaller
    // levels, so both options are turned off before the upload.
    allowCompression = 0;
    UploadTexels(kNormal, 1, false);
    rows = cols = textureSize = 1;
    theTrace().Write("Default normal map created");
    return true;
}

bool Bitmap::CreateFalloffTexture(int size, int innerRadius, const float colour[3]) {
    // The texels are computed before the render lock is taken. The call also corrects size, so the
    // fields below get the side really used: an argument of 0 arrives there as 256.
    std::vector<uint8_t> texels = MakeFalloffTexels(size, innerRadius, colour);
    rows = cols = textureSize = uint32_t(size);
    TextureWork work;
    if (!TextureWork::HaveContext()) return true;
    // An id from an earlier call is used again, so repeating the call replaces the image instead
    // of adding a texture.
    if (!textureId) glGenTextures(1, &textureId);
    glBindTexture(GL_TEXTURE_2D, textureId);
    mipmaps = 0;
    allowCompression = 0;
    UploadTexels(texels.data(), uint32_t(size), false);
    return true;
}
