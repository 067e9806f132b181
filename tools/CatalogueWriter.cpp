#include "CatalogueWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "Accounts.h"
#include "BillOfMaterialsPage.h"
#include "ContentServer.h"
#include "HtmlText.h"
#include "foundation/Cabinet.h"
#include "foundation/KeyDataList.h"
#include "host/HostResources.h"
#include "support/GeometryFile.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace fs = std::filesystem;

namespace {

// ---- Pictures ---------------------------------------------------------------------------

struct Rgb {
    double r, g, b;  // 0..1
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    Picture(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {}
    void Set(int x, int y, Rgb c) {
        uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0, 1.0) * 255.0 + 0.5);
        p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0, 1.0) * 255.0 + 0.5);
        p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0, 1.0) * 255.0 + 0.5);
    }
};

Rgb Scale(Rgb c, double f) {
    return {c.r * f, c.g * f, c.b * f};
}

Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A repeatable noise value in 0..1 for a point and a seed.
double Noise(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

using Pattern = std::function<Rgb(int x, int y, int size)>;

Pattern Speckled(Rgb base, double amount, int seed) {
    return [=](int x, int y, int) {
        return Scale(base, 1.0 - amount + 2 * amount * Noise(x, y, seed));
    };
}

Pattern Planks(Rgb base, int planks) {
    return [=](int x, int y, int size) {
        const int plank = size / planks;
        const int row = y / plank;
        const double grain =
            0.85 + 0.15 * std::sin((x + row * 17) * 0.35 + std::sin(y * 0.9) * 2.0);
        const bool seam = y % plank == 0 || (x + row * size / 3) % size == 0;
        return Scale(base, seam ? 0.55 : grain * (0.93 + 0.07 * Noise(row, 0, 7)));
    };
}

Pattern Bricks(Rgb brick, Rgb mortar) {
    return [=](int x, int y, int size) {
        const int h = size / 8;
        const int w = size / 4;
        const int row = y / h;
        const int shifted = x + (row % 2 ? w / 2 : 0);
        if (y % h < 2 || shifted % w < 2) return mortar;
        return Scale(brick, 0.85 + 0.25 * Noise(shifted / w, row, 3) + 0.05 * Noise(x, y, 4));
    };
}

Pattern Tiles(Rgb tile, Rgb grout, int count) {
    return [=](int x, int y, int size) {
        const int t = size / count;
        if (x % t < 2 || y % t < 2) return grout;
        return Scale(tile, 0.95 + 0.05 * Noise(x, y, 5));
    };
}

Pattern Boards(Rgb base, int count) {
    return [=](int x, int y, int size) {
        const int t = size / count;
        const int in = y % t;
        return Scale(base, in < 2 ? 0.6 : in < 4 ? 0.85 : 0.97 + 0.03 * Noise(x, y, 6));
    };
}

Pattern Shingles(Rgb base) {
    return [=](int x, int y, int size) {
        const int h = size / 8;
        const int w = size / 8;
        const int row = y / h;
        const int shifted = x + (row % 2 ? w / 2 : 0);
        if (y % h < 2 || shifted % w < 1) return Scale(base, 0.5);
        return Scale(base, 0.8 + 0.3 * Noise(shifted / w, row, 8) + 0.1 * Noise(x, y, 9));
    };
}

Pattern Weave(Rgb base) {
    return [=](int x, int y, int) {
        const bool over = ((x / 2) + (y / 2)) % 2 == 0;
        return Scale(base, (over ? 1.0 : 0.82) * (0.95 + 0.05 * Noise(x, y, 10)));
    };
}

Pattern Veins(Rgb base, Rgb vein) {
    return [=](int x, int y, int size) {
        const double t = std::sin((x + y) * 6.2832 / size * 2 + 3 * std::sin(y * 6.2832 / size));
        return Mix(base, vein, std::pow(std::max(0.0, t), 12.0) * 0.8);
    };
}

// Smooth noise in 0..1 that repeats every `size` pixels: values on a grid of `cells` by
// `cells` (wrapping round), blended between the grid's points.
double TilingNoise(int x, int y, int size, int cells, int seed) {
    const double fx = static_cast<double>(x) * cells / size;
    const double fy = static_cast<double>(y) * cells / size;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    auto smooth = [](double t) { return t * t * (3.0 - 2.0 * t); };
    const double tx = smooth(fx - x0), ty = smooth(fy - y0);
    auto at = [&](int gx, int gy) {
        return Noise(((gx % cells) + cells) % cells, ((gy % cells) + cells) % cells, seed);
    };
    const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
    const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
    return top + (bottom - top) * ty;
}

// Noise of coarse and fine grains together, in 0..1, repeating every `size` pixels.
double Turbulence(int x, int y, int size, int seed) {
    double sum = 0.0, weight = 0.5, total = 0.0;
    for (int cells = 4; cells <= 32; cells *= 2, weight /= 2) {
        sum += weight * TilingNoise(x, y, size, cells, seed + cells);
        total += weight;
    }
    return sum / total;
}

// Grass in patches: a lush and a drier green in broad blotches, speckled blade by blade;
// bluer than it shows, for the ground's own yellowish colour tints it.
Pattern PatchyGrass() {
    return [](int x, int y, int size) {
        const double patch = std::clamp((Turbulence(x, y, size, 21) - 0.35) / 0.3, 0.0, 1.0);
        const Rgb lush{0.24, 0.47, 0.25}, dry{0.52, 0.58, 0.40};
        return Scale(Mix(lush, dry, patch), 0.85 + 0.3 * Noise(x, y, 22));
    };
}

// Water: blue with soft ripples that run across the picture and repeat with it.
Pattern Ripples() {
    return [](int x, int y, int size) {
        const double k = 6.2832 / size;
        const double wave = 0.5 + 0.25 * std::sin(k * (3 * x + 2 * y)) +
                            0.25 * std::sin(k * (5 * y - x) + 6.2832 * Turbulence(x, y, size, 31));
        return Mix(Rgb{0.16, 0.36, 0.58}, Rgb{0.55, 0.78, 0.92}, std::pow(wave, 3.0));
    };
}

// How thick the clouds are at a point of the sky's picture, 0 (clear) to 1.
double CloudCover(int x, int y, int size) {
    return std::clamp((Turbulence(x, y, size, 41) - 0.48) / 0.22, 0.0, 1.0);
}

// Sheet metal: grey, brushed along its length, with a seam across it.
Pattern SheetMetal() {
    return [](int x, int y, int size) {
        if (y % (size / 2) < 2) return Rgb{0.42, 0.43, 0.45};
        return Scale(Rgb{0.66, 0.68, 0.70}, 0.9 + 0.08 * Noise(0, y, 51) + 0.04 * Noise(x, y, 52));
    };
}

bool MakeParent(const std::string& path) {
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    return !error;
}

bool SavePicture(const std::string& path, const Picture& picture) {
    if (!MakeParent(path)) return false;
    const bool jpeg = path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
    return jpeg ? stbi_write_jpg(path.c_str(), picture.width, picture.height, 3, picture.rgb.data(),
                                 90) != 0
                : stbi_write_png(path.c_str(), picture.width, picture.height, 3, picture.rgb.data(),
                                 picture.width * 3) != 0;
}

Picture Paint(const Pattern& pattern, int size) {
    Picture picture(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) picture.Set(x, y, pattern(x, y, size));
    return picture;
}

// ---- Descriptions and cabinets ---------------------------------------------------------

// Packs one file into the cabinet `cabinet` (the file is removed afterwards).
bool Pack(const std::string& member, const std::string& cabinet) {
    if (!MakeParent(cabinet)) return false;
    const char* files[] = {member.c_str()};
    const bool packed = CreateCabinet(1, files, cabinet.c_str());
    std::error_code error;
    fs::remove(member, error);
    return packed;
}

// A description: the tree as a binary element stream, packed as `cabinet`.
bool WriteDescription(const KeyDataList& tree, const std::string& cabinet,
                      const std::string& scratch, const std::string& member) {
    const std::string path = scratch + member;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = tree.WriteBinary(file);
    if (std::fclose(file) != 0 || !written) return false;
    return Pack(path, cabinet);
}

void AddVector(KeyDataList& list, const char* name, double x, double y, double z) {
    KeyDataList* v = list.AddSublist(name);
    v->AddDouble("X", x);
    v->AddDouble("Y", y);
    v->AddDouble("Z", z);
}

// ---- Materials -------------------------------------------------------------------------

struct MaterialLook {
    std::string texture;  // a picture of catalogue/textures/ (with ".png"); empty: colour
    Rgb colour;
    double granularity;  // inches per repeat of the texture
    double shininess;    // 0..1, 1 dull
    double reflectivity = 1.0;
    double alpha = 1.0;  // below 1 the surface lets what lies behind it show through
    // A grey picture of catalogue/textures/ whose lightness is the texture's opacity.
    std::string alphaTexture{};
    // Without a colour of its own: the colour the surface gives the material tints the
    // texture (the ground's).
    bool colourless = false;
};

// The folder of the catalogue's textures on the site.
constexpr const char* kTextureFolder = "catalogue/textures/";

// The members of a "Material" sublist. A material of its own names the folder of its
// texture itself; one of a model's material list takes it from the model's keys, where
// the reader finds the server too.
void FillMaterial(KeyDataList& material, const MaterialLook& recipe, bool ownFolder) {
    if (!recipe.texture.empty()) {
        if (ownFolder) material.AddString("TextureURLwithoutDomain", kTextureFolder);
        material.AddString("TextureURL", recipe.texture);
        if (!recipe.alphaTexture.empty()) material.AddString("AlphaURL", recipe.alphaTexture);
        material.AddString("ModulateTexture", "TRUE");
    }
    if (!recipe.colourless) {
        KeyDataList* colour = material.AddSublist("Color");
        colour->AddDouble("Red", recipe.colour.r);
        colour->AddDouble("Green", recipe.colour.g);
        colour->AddDouble("Blue", recipe.colour.b);
        colour->AddDouble("Alpha", recipe.alpha);
    }
    KeyDataList* specular = material.AddSublist("SpecularColor");
    specular->AddDouble("Red", 0.3);
    specular->AddDouble("Green", 0.3);
    specular->AddDouble("Blue", 0.3);
    material.AddDouble("Shininess", recipe.shininess);
    material.AddDouble("Reflectivity", recipe.reflectivity);
    material.AddDouble("GranularityX", recipe.granularity);
    material.AddDouble("GranularityY", recipe.granularity);
}

// ---- Models ----------------------------------------------------------------------------

// A box of a model, in the file's Z-up inches, with the index of its material.
struct Box {
    double x0, y0, z0, x1, y1, z1;
    int16_t material;
};

std::vector<Box> FenceSection(int style, double height);

// Writes one part per box: its corners, twelve triangles with their outer edges, and
// texture coordinates in inches, so that a material's granularity means the same on a
// model as on a wall.
void WriteBoxes(GeometryFile& g, const std::vector<Box>& boxes,
                const std::vector<GeometryFile::Triple>& opening) {
    static const int kQuads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const Box& b : boxes) {
        const double x[2] = {b.x0, b.x1}, y[2] = {b.y0, b.y1}, z[2] = {b.z0, b.z1};
        std::array<double, 3> corner[8];
        for (int i = 0; i < 8; ++i) corner[i] = {x[i & 1], y[(i >> 1) & 1], z[(i >> 2) & 1]};
        const GeometryFile::Triple range = {
            std::max(b.x1 - b.x0, 1e-6), std::max(b.y1 - b.y0, 1e-6), std::max(b.z1 - b.z0, 1e-6)};
        std::vector<std::array<int16_t, 3>> steps;
        for (int i = 1; i < 8; ++i)
            steps.push_back({static_cast<int16_t>(i & 1 ? 32767 : 0),
                             static_cast<int16_t>((i >> 1) & 1 ? 32767 : 0),
                             static_cast<int16_t>((i >> 2) & 1 ? 32767 : 0)});
        g.MaterialRef(b.material);
        g.Vertices(corner[0], range, {0, 0, 0}, steps);

        std::vector<GeometryFile::Face> faces;
        std::vector<std::array<double, 2>> uv;
        std::vector<std::array<uint32_t, 3>> uvIndex;
        for (const auto& q : kQuads) {
            auto length = [&](int from, int to) {
                double s = 0;
                for (int k = 0; k < 3; ++k) s += std::pow(corner[to][k] - corner[from][k], 2);
                return std::sqrt(s);
            };
            const double w = length(q[0], q[1]);
            const double h = length(q[0], q[3]);
            const auto base = static_cast<uint32_t>(uv.size());
            uv.push_back({0, 0});
            uv.push_back({w, 0});
            uv.push_back({w, h});
            uv.push_back({0, h});
            faces.push_back({static_cast<uint32_t>(q[0]), static_cast<uint32_t>(q[1]),
                             static_cast<uint32_t>(q[2]), 3, 0});
            faces.push_back({static_cast<uint32_t>(q[0]), static_cast<uint32_t>(q[2]),
                             static_cast<uint32_t>(q[3]), 6, 0});
            uvIndex.push_back({base, base + 1, base + 2});
            uvIndex.push_back({base, base + 2, base + 3});
        }
        g.Faces(faces);
        double extent = 1e-6;
        for (const auto& t : uv) extent = std::max({extent, t[0], t[1]});
        std::vector<std::array<int8_t, 2>> uvSteps;
        for (size_t i = 1; i < uv.size(); ++i)
            uvSteps.push_back({static_cast<int8_t>(std::lround(uv[i][0] / extent * 127)),
                               static_cast<int8_t>(std::lround(uv[i][1] / extent * 127))});
        g.TexCoords({0, 0}, {extent, extent}, {0, 0}, uvSteps);
        g.TexIndices(uvIndex);
        g.PartEnd();
    }
    if (!opening.empty()) g.OutlinePoints(opening);
    g.End();
}

struct ModelRecipe {
    ModelRecipe(std::string path, std::vector<Box> boxes, std::vector<MaterialLook> materials)
        : path(std::move(path)), boxes(std::move(boxes)), materials(std::move(materials)) {}

    std::string path;  // site path of the description, without ".3c_"
    std::vector<Box> boxes;
    std::vector<MaterialLook> materials;
    // Marks of the description's "Model" list ("Inslab", "inslabtype" ...).
    std::vector<std::pair<std::string, std::string>> marks;
    // The outline of the opening an in-slab model cuts, in the model's x (along the
    // slab) and y (up); none for other models.
    std::vector<GeometryFile::Triple> opening;
    // The site path of the picture the Blueprint shows for the model; none when empty.
    std::string icon;
};

// The box around the boxes in the control's Y-up space: (x, z, -y).
void AddBounds(KeyDataList& model, const std::vector<Box>& boxes) {
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const Box& b : boxes) {
        const double yUp[2][3] = {{b.x0, b.z0, -b.y1}, {b.x1, b.z1, -b.y0}};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], yUp[0][k]);
            hi[k] = std::max(hi[k], yUp[1][k]);
        }
    }
    AddVector(model, "BoundingBoxMin", lo[0], lo[1], lo[2]);
    AddVector(model, "BoundingBoxMax", hi[0], hi[1], hi[2]);
}

// The geometry cabinet and the keys a model's description shares with a light's.
bool WriteModelKeys(const std::string& site, const std::string& scratch, const ModelRecipe& recipe,
                    KeyDataList& keys, const char* relativeKey) {
    const std::string name = fs::path(recipe.path).filename().string();
    GeometryFile geometry;
    WriteBoxes(geometry, recipe.boxes, recipe.opening);
    const std::string geo = scratch + name + ".geo";
    if (!geometry.Save(geo) || !Pack(geo, site + recipe.path + "_geo.3c_")) return false;
    keys.AddString(relativeKey, recipe.path + "_geo.3c_");
    for (const auto& [key, value] : recipe.marks) keys.AddString(key, value);
    const bool textured =
        std::any_of(recipe.materials.begin(), recipe.materials.end(),
                    [](const MaterialLook& m) { return !m.texture.empty(); });
    if (textured) keys.AddString("TextureURLwithoutDomain", kTextureFolder);
    if (!recipe.icon.empty()) keys.AddString("iconURLwithoutDomain", recipe.icon);
    AddBounds(keys, recipe.boxes);
    KeyDataList* list = keys.AddSublist("MaterialList");
    for (const MaterialLook& m : recipe.materials)
        FillMaterial(*list->AddSublist("Material"), m, false);
    keys.AddDouble("materialCount", static_cast<double>(recipe.materials.size()));
    return true;
}

bool WriteModel(const std::string& site, const std::string& scratch, const ModelRecipe& recipe) {
    KeyDataList tree;
    KeyDataList* model = tree.AddSublist("Model");
    if (!WriteModelKeys(site, scratch, recipe, *model, "URLwithoutDomain")) return false;
    return WriteDescription(tree, site + recipe.path + ".3c_", scratch,
                            fs::path(recipe.path).filename().string() + ".kdl");
}

// A light: its lamp's geometry and either a spot ("Positional") or the sun
// ("Directional").
bool WriteLight(const std::string& site, const std::string& scratch, const ModelRecipe& recipe,
                Rgb colour, bool sun) {
    KeyDataList tree;
    KeyDataList* light = tree.AddSublist("LightSource");
    if (!WriteModelKeys(site, scratch, recipe, *light, "URLWithoutDomain")) return false;
    KeyDataList* c = light->AddSublist("Color");
    c->AddDouble("Red", colour.r);
    c->AddDouble("Green", colour.g);
    c->AddDouble("Blue", colour.b);
    if (sun) {
        AddVector(*light->AddSublist("Directional"), "Direction", 0.4, 1.0, 0.3);
    } else {
        KeyDataList* spot = light->AddSublist("Positional");
        spot->AddDouble("SpotAngle", 60.0);
        spot->AddDouble("SpotIntensity", 1.0);
        spot->AddDouble("DepthMapWidth", 512);
        spot->AddDouble("DepthMapHeight", 512);
        spot->AddDouble("LightBitmapFalloff", 1);
        spot->AddDouble("BitmapSize", 64);
    }
    return WriteDescription(tree, site + recipe.path + ".3c_", scratch,
                            fs::path(recipe.path).filename().string() + ".kdl");
}

// ---- The starter catalogue -------------------------------------------------------------

const Rgb kCherry{0.55, 0.27, 0.16};
const Rgb kOak{0.80, 0.63, 0.42};
const Rgb kWhite{0.95, 0.95, 0.93};
const Rgb kSage{0.62, 0.70, 0.56};

struct TextureRecipe {
    const char* file;
    const char* name;  // what a list of materials calls it, unless a titled material shows it
    Pattern pattern;
};

std::vector<TextureRecipe> Textures() {
    return {
        {"oak.png", "Oak", Planks(kOak, 4)},
        {"cherry.png", "Cherry", Planks(kCherry, 4)},
        {"brick.png", "Brick", Bricks({0.62, 0.24, 0.17}, {0.78, 0.76, 0.72})},
        {"stucco.png", "Stucco", Speckled({0.90, 0.87, 0.80}, 0.06, 1)},
        {"tile.png", "Tile", Tiles({0.93, 0.93, 0.90}, {0.62, 0.62, 0.60}, 4)},
        {"carpet.png", "Carpet", Speckled({0.40, 0.45, 0.55}, 0.12, 2)},
        {"fabric.png", "Fabric", Weave({0.35, 0.52, 0.40})},
        {"linen.png", "Linen", Weave({0.92, 0.90, 0.84})},
        {"shingles.png", "Roof Shingles", Shingles({0.36, 0.34, 0.33})},
        {"siding.png", "Siding", Boards({0.72, 0.80, 0.86}, 8)},
        {"concrete.png", "Concrete", Speckled({0.66, 0.66, 0.64}, 0.10, 11)},
        {"marble.png", "Marble", Veins({0.94, 0.93, 0.91}, {0.50, 0.50, 0.52})},
        {"formica.png", "Formica", Speckled({0.72, 0.72, 0.70}, 0.08, 12)},
        {"grass.png", "Grass", Speckled({0.30, 0.55, 0.22}, 0.20, 13)},
        {"sage.png", "Sage Paint", Speckled(kSage, 0.03, 14)},
        {"patchygrass.png", "Patchy Grass", PatchyGrass()},
        {"water.png", "Water", Ripples()},
        {"metal.png", "Sheet Metal", SheetMetal()},
        // The sky's clouds: white where they are thick, their opacity in a picture of
        // their own.
        {"clouds.png", "Clouds",
         [](int x, int y, int size) {
             return Mix(Rgb{0.80, 0.83, 0.88}, Rgb{1, 1, 1}, CloudCover(x, y, size));
         }},
        {"cloudcover.png", "Cloud Cover",
         [](int x, int y, int size) {
             const double cover = CloudCover(x, y, size);
             return Rgb{cover, cover, cover};
         }},
    };
}

struct NamedMaterial {
    const char* path;
    const char* title;  // shown in the directory when not empty
    MaterialLook recipe;
};

std::vector<NamedMaterial> Materials() {
    const Rgb grey{0.8, 0.8, 0.8};
    return {
        {"catalogue/materials/oakfloor", "Oak Floor", {"oak.png", kWhite, 36, 0.7}},
        {"catalogue/materials/cherry", "Cherry", {"cherry.png", kWhite, 36, 0.7}},
        {"catalogue/materials/brick", "Red Brick", {"brick.png", kWhite, 48, 1.0}},
        {"catalogue/materials/tile", "White Tile", {"tile.png", kWhite, 24, 0.4}},
        {"catalogue/materials/carpet", "Blue Carpet", {"carpet.png", kWhite, 48, 1.0}},
        {"catalogue/materials/marble", "Marble", {"marble.png", kWhite, 48, 0.3}},
        {"catalogue/materials/grass", "Grass", {"grass.png", kWhite, 48, 1.0}},
        // A paint brings a picture of its colour: a material without a picture of its own
        // would keep the one the surface showed and tint it.
        {"catalogue/materials/sagepaint", "Sage Paint", {"sage.png", kWhite, 48, 0.9}},
        // The editor's own defaults: walls, floors, roofs, counters and parts.
        {"textures/formica/greystone4790", "", {"formica.png", kWhite, 24, 0.6}},
        {"textures/stuccoplaster/stucco02a", "", {"stucco.png", kWhite, 48, 1.0}},
        {"textures/stuccoplaster/stucco02", "", {"stucco.png", kWhite, 48, 1.0}},
        {"textures/default_interior", "", {"", {0.93, 0.91, 0.86}, 1, 1.0}},
        {"textures/brick/bostonred_r_im", "", {"brick.png", kWhite, 48, 1.0}},
        {"textures/bruce/roofing_102_im", "", {"shingles.png", kWhite, 36, 1.0}},
        {"textures/siding/abtco_05brw", "", {"siding.png", kWhite, 48, 1.0}},
        {"textures/default_counter", "", {"marble.png", kWhite, 24, 0.3}},
        {"textures/default_covering", "", {"carpet.png", kWhite, 48, 1.0}},
        {"textures/default_mirror", "", {"", {0.85, 0.88, 0.90}, 1, 0.05, 0.5}},
        {"textures/plastics/whiteplasticmat", "", {"", kWhite, 1, 0.4}},
        {"textures/finished_wood/cherry_blonde_im", "", {"cherry.png", kWhite, 24, 0.6}},
        {"textures/finished_wood/white_oak_blonde_im", "", {"oak.png", kWhite, 24, 0.6}},
        {"textures/cement/concrete_16_im", "", {"concrete.png", kWhite, 48, 1.0}},
        {"textures/wood/autumncherrymat", "", {"cherry.png", kWhite, 24, 0.6}},
        {"plansys/skylightcurbingmat", "", {"", grey, 1, 0.8}},
        // The ground, the pond's water and the stairs' stringers.
        {"textures/defaults/patchy_grass_im", "",
         {"patchygrass.png", kWhite, 192, 1.0, 1.0, 1.0, "", true}},
        {"plansys/water", "", {"water.png", kWhite, 120, 0.2}},
        {"textures/metal/blechmetal", "", {"metal.png", kWhite, 24, 0.3}},
    };
}

MaterialLook Wood(const char* texture) {
    return {texture, kWhite, 24, 0.6};
}
MaterialLook Cloth(const char* texture) {
    return {texture, kWhite, 12, 1.0};
}

// Four legs under a top at height `h` of a w x d piece.
void AddLegs(std::vector<Box>& boxes, double w, double d, double h, double t, int16_t m) {
    for (double x : {0.0, w - t})
        for (double y : {0.0, d - t}) boxes.push_back({x, y, 0, x + t, y + t, h, m});
}

// Moves the boxes so that their footprint (x and y of the geometry) is centred on the
// origin; their heights stay.
void CentreFootprint(std::vector<Box>& boxes) {
    if (boxes.empty()) return;
    double lo[2] = {boxes[0].x0, boxes[0].y0}, hi[2] = {boxes[0].x1, boxes[0].y1};
    for (const Box& b : boxes) {
        lo[0] = std::min(lo[0], b.x0), hi[0] = std::max(hi[0], b.x1);
        lo[1] = std::min(lo[1], b.y0), hi[1] = std::max(hi[1], b.y1);
    }
    const double mx = (lo[0] + hi[0]) / 2, my = (lo[1] + hi[1]) / 2;
    for (Box& b : boxes) {
        b.x0 -= mx, b.x1 -= mx;
        b.y0 -= my, b.y1 -= my;
    }
}

struct NamedModel {
    NamedModel(const char* title, ModelRecipe recipe, const char* section = "Furniture")
        : title(title), recipe(std::move(recipe)), section(section) {}

    const char* title;  // shown in the directory when not empty
    ModelRecipe recipe;
    const char* section;
};

std::vector<NamedModel> Models() {
    std::vector<NamedModel> models;
    {
        ModelRecipe chair{
            "catalogue/furniture/chair", {}, {Wood("cherry.png"), Cloth("fabric.png")}};
        AddLegs(chair.boxes, 18, 18, 16, 1.5, 0);
        chair.boxes.push_back({0, 0, 16, 18, 18, 19, 1});
        chair.boxes.push_back({0, 16, 19, 18, 18, 36, 0});
        models.push_back({"Chair", chair});
    }
    {
        ModelRecipe table{"catalogue/furniture/table", {}, {Wood("oak.png")}};
        AddLegs(table.boxes, 60, 36, 28.5, 2.5, 0);
        table.boxes.push_back({0, 0, 28.5, 60, 36, 30, 0});
        models.push_back({"Dining Table", table});
    }
    {
        ModelRecipe sofa{"catalogue/furniture/sofa", {}, {Cloth("fabric.png"), Wood("cherry.png")}};
        sofa.boxes = {{0, 0, 0, 84, 36, 4, 1},
                      {0, 0, 4, 84, 36, 18, 0},
                      {0, 28, 18, 84, 36, 32, 0},
                      {0, 0, 18, 6, 28, 25, 0},
                      {78, 0, 18, 84, 28, 25, 0}};
        models.push_back({"Sofa", sofa});
    }
    {
        ModelRecipe shelf{"catalogue/furniture/bookcase", {}, {Wood("oak.png")}};
        shelf.boxes = {
            {0, 0, 0, 1, 12, 72, 0}, {35, 0, 0, 36, 12, 72, 0}, {1, 11.5, 0, 35, 12, 72, 0}};
        for (double z : {0.0, 17.0, 34.0, 51.0, 71.0})
            shelf.boxes.push_back({1, 0, z, 35, 11.5, z + 1, 0});
        models.push_back({"Bookcase", shelf});
    }
    {
        ModelRecipe bed{"catalogue/furniture/bed",
                        {},
                        {Wood("cherry.png"), Cloth("linen.png"), Cloth("fabric.png")}};
        bed.boxes = {{0, 0, 0, 62, 82, 12, 0},     // the frame
                     {1, 1, 12, 61, 80, 22, 1},    // the mattress
                     {0, 80, 0, 62, 82, 40, 0},    // the headboard
                     {1, 1, 22, 61, 58, 23, 2},    // the cover
                     {6, 64, 22, 56, 77, 26, 1}};  // the pillow
        models.push_back({"Bed", bed});
    }
    // A door and a window, set into a wall where they are dropped: each cuts the
    // opening its outline gives.
    {
        ModelRecipe door{"catalogue/doors/door", {}, {Wood("cherry.png"), {"", {0.80, 0.66, 0.25}, 1, 0.2}}};
        door.marks = {{"Inslab", "yes"}, {"inslabtype", "door"}};
        door.boxes = {{0, -2.5, 0, 1.5, 2.5, 81.5, 0},           // the jambs and the head
                      {34.5, -2.5, 0, 36, 2.5, 81.5, 0},
                      {1.5, -2.5, 80, 34.5, 2.5, 81.5, 0},
                      {1.5, -0.875, 0, 34.5, 0.875, 80, 0},      // the leaf
                      {29.5, -2.5, 35, 31.5, 2.5, 37, 1}};       // the knob, both sides
        door.opening = {{0, 0, 0}, {36, 0, 0}, {36, 81.5, 0}, {0, 81.5, 0}};
        models.push_back({"Door", door, "Doors and Windows"});
    }
    {
        const MaterialLook frame{"", kWhite, 1, 0.5};
        // See-through: drawn over what lies behind it.
        const MaterialLook glass{"", {0.70, 0.85, 0.95}, 1, 0.1, 1.0, 0.3};
        ModelRecipe window{"catalogue/windows/window", {}, {frame, glass}};
        window.marks = {{"Inslab", "yes"}, {"inslabtype", "window"}};
        window.boxes = {{0, -2.5, 0, 2, 2.5, 48, 0},  // the frame
                        {34, -2.5, 0, 36, 2.5, 48, 0},
                        {2, -2.5, 0, 34, 2.5, 2, 0},
                        {2, -2.5, 46, 34, 2.5, 48, 0},
                        {17.25, -1, 2, 18.75, 1, 46, 0},  // the mullion
                        {2, -0.25, 2, 34, 0.25, 46, 1}};  // the glass
        window.opening = {{0, 0, 0}, {36, 0, 0}, {36, 48, 0}, {0, 48, 0}};
        models.push_back({"Window", window, "Doors and Windows"});
    }
    // Parts the editor loads itself: the direction arrow, the door knob and the fences.
    {
        ModelRecipe arrow{
            "3d/compressedfileformat/gtemp/arrow", {}, {{"", {0.9, 0.2, 0.1}, 1, 0.5}}};
        arrow.boxes = {{-1, 0, -0.5, 1, 6, 0.5, 0},
                       {-2.5, 6, -0.5, 2.5, 7, 0.5, 0},
                       {-1.5, 7, -0.5, 1.5, 8, 0.5, 0},
                       {-0.5, 8, -0.5, 0.5, 9, 0.5, 0}};
        models.push_back({"", arrow});
    }
    {
        ModelRecipe knob{"3d/pp/knobs/knob02", {}, {{"", {0.8, 0.7, 0.3}, 1, 0.1}}};
        knob.boxes = {{-0.4, -2.5, -0.4, 0.4, 0, 0.4, 0}, {-1, -3, -1, 1, -2.5, 1, 0}};
        models.push_back({"", knob});
    }
    static const char* const kFences[] = {
        "3d/fences/deck/dkblsq/dkblsq4x42",       "3d/fences/deck/slabdeck/slabdeck36",
        "3d/fences/picket/pktsprsq/pktsprsq3x42", "3d/fences/picket/wavepkt/wavepkt36",
        "3d/fences/ranch/squaresq/squaresq3x38",  "3d/fences/ranch/ranch3r/ranch3r36",
        "3d/fences/picket/pktsprsq/pktsprsq3x66", "3d/fences/privacy/meshtopprv/meshtopprv60",
        "3d/fences/wrghtiron/ballsq/ballsq2x62",  "3d/fences/wrghtiron/ovation/ovation60"};
    for (int i = 0; i < 10; ++i) {
        ModelRecipe fence{kFences[i], {}, {{"", {0.92, 0.92, 0.90}, 1, 0.8}}};
        const double height = i % 2 == 0 ? 42 : 36;
        if (i % 2 == 0)
            fence.boxes = {{-2, -2, 0, 2, 2, height + 2, 0}};  // a post
        else
            fence.boxes = FenceSection(i / 2, height);
        // No furniture: a rail piece starts at its post, as the fence lays it.
        models.push_back({"", fence, ""});
    }
    // A piece of furniture stands on its own origin with its footprint centred there, as
    // catalogue pieces do: it is placed where the pointer lets it go and turns in place.
    for (NamedModel& model : models)
        if (std::string(model.section) == "Furniture") CentreFootprint(model.recipe.boxes);
    return models;
}

// One 48-long section between two posts of the style: its rails and what fills them
// (deck balusters, pickets, ranch boards, privacy boards, iron bars).
std::vector<Box> FenceSection(int style, double height) {
    std::vector<Box> boxes;
    auto rail = [&](double from, double to) { boxes.push_back({0, -0.75, from, 48, 0.75, to, 0}); };
    auto uprights = [&](double width, double step, double from, double to) {
        for (double x = (step - width) / 2; x + width <= 48; x += step)
            boxes.push_back({x, -0.5, from, x + width, 0.5, to, 0});
    };
    switch (style) {
        case 0:  // deck: top and bottom rails with square balusters
            rail(height * 0.1, height * 0.15);
            rail(height * 0.9, height * 0.97);
            uprights(1.5, 4.0, height * 0.15, height * 0.9);
            break;
        case 1:  // picket: two rails behind pickets that stand above the top rail
            rail(height * 0.2, height * 0.3);
            rail(height * 0.7, height * 0.8);
            uprights(3.5, 6.0, height * 0.05, height);
            break;
        case 2:  // ranch: three wide boards
            rail(height * 0.2, height * 0.35);
            rail(height * 0.5, height * 0.65);
            rail(height * 0.8, height * 0.95);
            break;
        case 3:  // privacy: boards side by side under a top rail
            rail(height * 0.9, height);
            uprights(5.5, 6.0, 0, height * 0.9);
            break;
        default:  // wrought iron: thin bars between two rails
            rail(height * 0.1, height * 0.14);
            rail(height * 0.86, height * 0.9);
            uprights(0.6, 4.0, height * 0.05, height * 0.95);
            break;
    }
    return boxes;
}

struct NamedLight {
    const char* title;
    ModelRecipe recipe;
    Rgb colour;
    bool sun;
};

std::vector<NamedLight> Lights() {
    const MaterialLook shade{"", {1.0, 0.97, 0.85}, 1, 0.5};
    return {
        {"Ceiling Lamp",
         {"catalogue/lights/ceilinglamp",
          {{-6, -6, -3, 6, 6, 0, 0}, {-1, -1, 0, 1, 1, 6, 0}},
          {shade}},
         {1.0, 0.95, 0.85},
         false},
        {"",
         {"3d/compressedfileformat/defaultspotlight", {{-3, -3, -3, 3, 3, 0, 0}}, {shade}},
         {1.0, 1.0, 1.0},
         false},
        {"",
         {"plansys/gsun/sun", {{-6, -6, -6, 6, 6, 6, 0}}, {{"", {1.0, 0.9, 0.4}, 1, 1.0}}},
         {1.0, 1.0, 0.95},
         true},
    };
}

constexpr double kPi = 3.14159265358979323846;

// The sky's clouds: a shallow dome of cloud picture over the whole ground, inside the
// sky's gradient and seen from below, clear where the picture's cover is thin. The
// picture lies on it as clouds on a level layer high above would show: each point of
// the dome shows the cloud that its line of sight meets, so that the clouds crowd
// together towards the horizon. It turns with the sky.
constexpr const char* kSkyPath = "plansys/defaultsky/cumulus";

bool WriteSky(const std::string& site, const std::string& scratch) {
    const double radius = 2800.0, height = 1000.0, cloudLayer = 1200.0;
    const int sectors = 24;
    const double elevations[] = {4.0, 10.0, 20.0, 35.0, 55.0, 75.0};  // degrees, ring by ring
    // Points in the editor's space (y up): the top, then each ring from the lowest; and
    // where each one's line of sight meets the cloud layer, across the ground.
    std::vector<std::array<double, 3>> points = {{0.0, height, 0.0}};
    std::vector<std::array<double, 2>> onLayer = {{0.0, 0.0}};
    for (const double e : elevations) {
        const double angle = e * kPi / 180.0;
        const double r = radius * std::cos(angle), y = height * std::sin(angle);
        const double reach = cloudLayer / std::tan(angle);
        for (int j = 0; j < sectors; ++j) {
            const double a = 2.0 * kPi * j / sectors;
            points.push_back({r * std::cos(a), y, r * std::sin(a)});
            onLayer.push_back({reach * std::cos(a), reach * std::sin(a)});
        }
    }
    const double farthest = cloudLayer / std::tan(elevations[0] * kPi / 180.0);
    const auto rings = static_cast<uint32_t>(std::size(elevations));
    auto at = [&](uint32_t ring, int j) {
        return 1 + ring * sectors + static_cast<uint32_t>(j % sectors);
    };
    std::vector<GeometryFile::Face> faces;
    for (uint32_t ring = 0; ring + 1 < rings; ++ring)
        for (int j = 0; j < sectors; ++j) {
            faces.push_back({at(ring, j), at(ring, j + 1), at(ring + 1, j + 1), 0, 0});
            faces.push_back({at(ring, j), at(ring + 1, j + 1), at(ring + 1, j), 0, 0});
        }
    for (int j = 0; j < sectors; ++j)
        faces.push_back({at(rings - 1, j), at(rings - 1, j + 1), 0, 0, 0});

    // The file is z-up: a point (x, y, z) of the editor is (x, -z, y) there. Each point is
    // a step from the top, and so is its place on the cloud layer, in inches.
    std::vector<std::array<int16_t, 3>> steps;
    std::vector<std::array<int8_t, 2>> uv;
    for (size_t i = 1; i < points.size(); ++i) {
        const auto& p = points[i];
        steps.push_back({static_cast<int16_t>(std::lround(p[0] / radius * 32767)),
                         static_cast<int16_t>(std::lround(-p[2] / radius * 32767)),
                         static_cast<int16_t>(std::lround((p[1] - height) / height * 32767))});
        uv.push_back({static_cast<int8_t>(std::lround(onLayer[i][0] / farthest * 127)),
                      static_cast<int8_t>(std::lround(onLayer[i][1] / farthest * 127))});
    }
    std::vector<std::array<uint32_t, 3>> uvIndex;
    for (const GeometryFile::Face& f : faces) uvIndex.push_back({f.a, f.b, f.c});
    GeometryFile geometry;
    geometry.MaterialRef(0)
        .Vertices({0.0, 0.0, height}, {radius, radius, height}, {0, 0, 0}, steps)
        .Faces(faces)
        .TexCoords({0, 0}, {farthest, farthest}, {0, 0}, uv)
        .TexIndices(uvIndex)
        .PartEnd()
        .End();
    const std::string geo = scratch + "cumulus.geo";
    if (!geometry.Save(geo) || !Pack(geo, site + kSkyPath + "_geo.3c_")) return false;

    KeyDataList tree;
    KeyDataList* model = tree.AddSublist("Model");
    model->AddString("URLwithoutDomain", std::string(kSkyPath) + "_geo.3c_");
    model->AddString("Name", "cumulus");
    model->AddString("TextureURLwithoutDomain", kTextureFolder);
    model->AddString("cullBackFace", "no");
    AddVector(*model, "BoundingBoxMin", -radius, 0.0, -radius);
    AddVector(*model, "BoundingBoxMax", radius, height, radius);
    // Slightly see-through as a whole, so that the sky draws it over its gradient.
    const MaterialLook clouds{"clouds.png", kWhite, 2400, 1.0, 1.0, 0.95, "cloudcover.png"};
    FillMaterial(*model->AddSublist("MaterialList")->AddSublist("Material"), clouds, false);
    model->AddDouble("materialCount", 1);
    return WriteDescription(tree, site + kSkyPath + ".3c_", scratch, "cumulus.kdl");
}

// The profile that a molding of the irregular shape starts from: a cove over a fillet,
// 4 inches high and deep, as the outline of a geometry file.
constexpr const char* kMoldingProfile = "3d/compressedfileformat/gtemp/molding/molding.ge_";

bool WriteMoldingProfile(const std::string& site, const std::string& scratch) {
    std::vector<GeometryFile::Triple> outline = {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}};
    for (int i = 1; i < 8; ++i) {
        const double t = 1.5 * kPi - i * (kPi / 2) / 8;
        outline.push_back({4 + 3 * std::cos(t), 4 + 3 * std::sin(t), 0});
    }
    outline.push_back({1, 4, 0});
    outline.push_back({0, 4, 0});
    GeometryFile geometry;
    geometry.OutlinePoints(outline).End();
    const std::string geo = scratch + "molding.geo";
    return geometry.Save(geo) && Pack(geo, site + kMoldingProfile);
}

struct Wizard {
    const char* file;
    const char* title;
    const char* xml;
};

const Wizard kWizards[] = {
    {"cottage.xml", "Cottage (one storey, gable roof)",
     "<planXML>\n"
     " <numStories value='1'/>\n <wallHeight value='108'/>\n"
     " <shapeData><shape type='square'><width value='360'/><height "
     "value='288'/></shape></shapeData>\n"
     " <topLevelFloor value='no'/>\n <roofStyle value='gable'/>\n"
     " <floorTex value='textures/formica/greystone4790.3c_'/>\n"
     " <wallIntTex value='textures/default_interior.3c_'/>\n"
     "</planXML>\n"},
    {"townhouse.xml", "Town House (two storeys, hipped roof)",
     "<planXML>\n"
     " <numStories value='2'/>\n <wallHeight value='108'/>\n"
     " <shapeData><shape type='square'><width value='300'/><height "
     "value='420'/></shape></shapeData>\n"
     " <topLevelFloor value='yes'/>\n <roofStyle value='hipped'/>\n"
     " <floorTex value='catalogue/materials/oakfloor.3c_'/>\n"
     " <wallIntTex value='textures/default_interior.3c_'/>\n"
     "</planXML>\n"},
    {"lhouse.xml", "L-Shaped House (one storey, gable roof)",
     "<planXML>\n"
     " <numStories value='1'/>\n <wallHeight value='108'/>\n"
     " <shapeData><shape type='L'><partWidth value='240'/><partHeight value='240'/>"
     "<totalWidth value='480'/><totalHeight value='480'/></shape></shapeData>\n"
     " <topLevelFloor value='no'/>\n <roofStyle value='gable'/>\n"
     " <floorTex value='catalogue/materials/tile.3c_'/>\n"
     " <wallIntTex value='textures/default_interior.3c_'/>\n"
     "</planXML>\n"},
};

// The room wizard's layouts: one storey of walls with its floor, and no roof (a room
// inside a house, or one to build a house around).
const Wizard kRooms[] = {
    {"bedroom.xml", "Bedroom: 12 x 12 ft",
     "<planXML>\n"
     " <numStories value='1'/>\n <wallHeight value='96'/>\n"
     " <shapeData><shape type='square'><width value='144'/><height "
     "value='144'/></shape></shapeData>\n"
     " <topLevelFloor value='no'/>\n <roofStyle value='none'/>\n"
     " <floorTex value='catalogue/materials/carpet.3c_'/>\n"
     " <wallIntTex value='textures/default_interior.3c_'/>\n"
     "</planXML>\n"},
    {"kitchen.xml", "Kitchen: 10 x 14 ft",
     "<planXML>\n"
     " <numStories value='1'/>\n <wallHeight value='96'/>\n"
     " <shapeData><shape type='square'><width value='120'/><height "
     "value='168'/></shape></shapeData>\n"
     " <topLevelFloor value='no'/>\n <roofStyle value='none'/>\n"
     " <floorTex value='catalogue/materials/tile.3c_'/>\n"
     " <wallIntTex value='textures/default_interior.3c_'/>\n"
     "</planXML>\n"},
    {"lroom.xml", "L-shaped living room: 20 x 18 ft",
     "<planXML>\n"
     " <numStories value='1'/>\n <wallHeight value='96'/>\n"
     " <shapeData><shape type='L'><partWidth value='144'/><partHeight value='120'/>"
     "<totalWidth value='240'/><totalHeight value='216'/></shape></shapeData>\n"
     " <topLevelFloor value='no'/>\n <roofStyle value='none'/>\n"
     " <floorTex value='catalogue/materials/oakfloor.3c_'/>\n"
     " <wallIntTex value='textures/default_interior.3c_'/>\n"
     "</planXML>\n"},
};

// A small picture for the directory: the material's texture or colour, framed.
// The map window's navigator: a small panel of buttons that the map draws in its lower
// right corner and answers clicks on by where they fall (from the left: look up and down;
// eye up, the camera's menu, eye down; four eye heights over the step to standing
// height). It has to leave the map itself free around it: the smallest map is 175 pixels
// either way, and the panel keeps 10 from the map's edges. Its face keeps clear of the
// near white that the map draws see-through (every component 227 or more), also where
// the picture's compression shifts it a little.
Picture Navigator() {
    const int w = 60;
    const int h = 90;
    Picture picture(w, h);
    const Rgb panel{0.90, 0.90, 0.80};
    const Rgb line{0.35, 0.35, 0.38};
    const Rgb mark{0.20, 0.35, 0.60};
    // A triangle pointing up or down, centred at (cx, cy) (y from the picture's bottom).
    auto arrow = [](double x, double y, double cx, double cy, double r, bool up) {
        // Measured down from the point of an upward one, up from the point of a downward one.
        const double dy = up ? (cy + r) - y : y - (cy - r);
        return dy >= 0.0 && dy <= 2.0 * r && std::fabs(x - cx) <= dy * 0.5;
    };
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const double px = x + 0.5;
            const double py = h - row - 0.5;  // from the bottom, as the map reads it
            const double fx = px / w;
            const double fy = py / h;
            bool ink = x == 0 || row == 0 || x == w - 1 || row == h - 1;
            bool glyph = false;
            if (fx < 0.2) {
                ink = ink || std::fabs(fy - 0.5) * h < 0.5 || std::fabs(fx - 0.2) * w < 0.5;
                glyph = arrow(px, py, 0.1 * w, 0.75 * h, 4.0, true) ||
                        arrow(px, py, 0.1 * w, 0.25 * h, 4.0, false);
            } else if (fx < 0.75) {
                ink = ink || std::fabs(fy - 1.0 / 3.0) * h < 0.5 ||
                      std::fabs(fy - 2.0 / 3.0) * h < 0.5 || std::fabs(fx - 0.75) * w < 0.5;
                const double cx = 0.475 * w;
                glyph = arrow(px, py, cx, 5.0 * h / 6.0, 6.0, true) ||
                        arrow(px, py, cx, h / 6.0, 6.0, false) ||
                        (std::fabs(px - cx) < 7.0 && std::fabs(fy - 0.5) * h < 6.0 &&
                         static_cast<int>(py) % 4 == 0);
            } else {
                for (double edge : {0.4, 0.5, 0.65, 0.8})
                    ink = ink || std::fabs(fy - edge) * h < 0.5;
                // A level mark for each of the four heights, longer as it rises; a dot for
                // the step to standing height.
                const double cx = 0.875 * w;
                const double bands[4][2] = {{0.4, 0.5}, {0.5, 0.65}, {0.65, 0.8}, {0.8, 1.0}};
                for (int level = 0; level < 4; ++level) {
                    const double mid = (bands[level][0] + bands[level][1]) * 0.5 * h;
                    glyph = glyph || (std::fabs(py - mid) < 1.0 &&
                                      std::fabs(px - cx) < 1.5 + 1.0 * level);
                }
                glyph = glyph || std::hypot(px - cx, py - 0.2 * h) < 3.0;
            }
            picture.Set(x, row, ink ? line : glyph ? mark : panel);
        }
    return picture;
}

Picture Thumbnail(const Pattern& fill, Rgb frame) {
    const int size = 48;
    Picture picture(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool edge = x < 2 || y < 2 || x >= size - 2 || y >= size - 2;
            picture.Set(x, y, edge ? frame : fill(x * 2, y * 2, 128));
        }
    return picture;
}

Pattern PatternOf(const MaterialLook& recipe, const std::map<std::string, Pattern>& textures) {
    const auto found = textures.find(recipe.texture);
    if (found != textures.end()) return found->second;
    const Rgb colour = recipe.colour;
    return [colour](int, int, int) { return colour; };
}

// A model's picture for the directory: its boxes seen from the front (x across, z up)
// in their materials, the nearer over the farther, on a pale ground, framed. Pieces that
// share a material still look like themselves.
Picture ModelThumbnail(const ModelRecipe& recipe, const std::map<std::string, Pattern>& textures,
                       Rgb frame) {
    const int size = 48, inner = 40;
    Picture picture(size, size);
    const Rgb ground{0.93, 0.93, 0.90};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool edge = x < 2 || y < 2 || x >= size - 2 || y >= size - 2;
            picture.Set(x, y, edge ? frame : ground);
        }
    if (recipe.boxes.empty()) return picture;
    double x0 = recipe.boxes[0].x0, x1 = recipe.boxes[0].x1;
    double z0 = recipe.boxes[0].z0, z1 = recipe.boxes[0].z1;
    for (const Box& b : recipe.boxes) {
        x0 = std::min(x0, b.x0);
        x1 = std::max(x1, b.x1);
        z0 = std::min(z0, b.z0);
        z1 = std::max(z1, b.z1);
    }
    const double span = std::max(x1 - x0, z1 - z0);
    if (span <= 0.0) return picture;
    const double scale = inner / span;
    const double left = (size - (x1 - x0) * scale) / 2.0;
    const double bottom = (size - (z1 - z0) * scale) / 2.0;
    // The farthest boxes (largest y, the model's back) first.
    std::vector<const Box*> order;
    for (const Box& b : recipe.boxes) order.push_back(&b);
    std::stable_sort(order.begin(), order.end(),
                     [](const Box* a, const Box* b) { return a->y0 > b->y0; });
    for (const Box* b : order) {
        const size_t m = static_cast<size_t>(std::max<int16_t>(b->material, 0));
        const Pattern fill = m < recipe.materials.size()
                                 ? PatternOf(recipe.materials[m], textures)
                                 : Pattern([](int, int, int) { return Rgb{0.5, 0.5, 0.5}; });
        const int px0 = static_cast<int>(std::floor(left + (b->x0 - x0) * scale));
        const int px1 = static_cast<int>(std::ceil(left + (b->x1 - x0) * scale));
        const int pz0 = static_cast<int>(std::floor(bottom + (b->z0 - z0) * scale));
        const int pz1 = static_cast<int>(std::ceil(bottom + (b->z1 - z0) * scale));
        for (int z = std::max(pz0, 2); z < std::min(pz1, size - 2); ++z)
            for (int x = std::max(px0, 2); x < std::min(px1, size - 2); ++x)
                picture.Set(x, size - 1 - z, fill(x * 2, z * 2, 128));
    }
    return picture;
}

// A model's picture for the Blueprint: its boxes seen from above in their materials, the
// higher over the lower and lighter the higher they stand, each edged, so that a bed
// shows its pillow and cover and a chair its seat and back. The picture spans the
// model's footprint: its columns run along x, its rows from the back (the largest y) at
// the top to the front.
Picture ModelIcon(const ModelRecipe& recipe, const std::map<std::string, Pattern>& textures) {
    double x0 = recipe.boxes[0].x0, x1 = recipe.boxes[0].x1;
    double y0 = recipe.boxes[0].y0, y1 = recipe.boxes[0].y1;
    double z0 = recipe.boxes[0].z0, z1 = recipe.boxes[0].z1;
    for (const Box& b : recipe.boxes) {
        x0 = std::min(x0, b.x0);
        x1 = std::max(x1, b.x1);
        y0 = std::min(y0, b.y0);
        y1 = std::max(y1, b.y1);
        z0 = std::min(z0, b.z0);
        z1 = std::max(z1, b.z1);
    }
    // Two pixels an inch, the longer side at most 128.
    const double scale = std::min(2.0, 128.0 / std::max({x1 - x0, y1 - y0, 1.0}));
    const int width = std::max(8, static_cast<int>(std::lround((x1 - x0) * scale)));
    const int height = std::max(8, static_cast<int>(std::lround((y1 - y0) * scale)));
    Picture picture(width, height);
    const Rgb floor{0.97, 0.97, 0.95};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.Set(x, y, floor);
    std::vector<const Box*> order;
    for (const Box& b : recipe.boxes) order.push_back(&b);
    std::stable_sort(order.begin(), order.end(),
                     [](const Box* a, const Box* b) { return a->z1 < b->z1; });
    const double rise = std::max(z1 - z0, 1.0);
    for (const Box* b : order) {
        const size_t m = static_cast<size_t>(std::max<int16_t>(b->material, 0));
        const Pattern fill = m < recipe.materials.size()
                                 ? PatternOf(recipe.materials[m], textures)
                                 : Pattern([](int, int, int) { return Rgb{0.5, 0.5, 0.5}; });
        const double light = 0.7 + 0.3 * (b->z1 - z0) / rise;
        const int px0 = std::clamp(static_cast<int>(std::floor((b->x0 - x0) * scale)), 0, width);
        const int px1 = std::clamp(static_cast<int>(std::ceil((b->x1 - x0) * scale)), 0, width);
        const int row0 = std::clamp(static_cast<int>(std::floor((y1 - b->y1) * scale)), 0, height);
        const int row1 = std::clamp(static_cast<int>(std::ceil((y1 - b->y0) * scale)), 0, height);
        for (int y = row0; y < row1; ++y)
            for (int x = px0; x < px1; ++x) {
                const bool edge = x == px0 || x == px1 - 1 || y == row0 || y == row1 - 1;
                picture.Set(x, y, edge ? Rgb{0.15, 0.15, 0.15}
                                       : Scale(fill(x * 2, y * 2, 128), light));
            }
    }
    return picture;
}

// The directory page: every item as a picture whose alternative text is the item's
// address (what a drop into the editor reads), and a link whose address carries it as
// "&kvr=" (what a dropped link's text gives); the wizards and the map window start
// from buttons.
std::string DirectoryPage(const std::vector<CatalogueItem>& items) {
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Kivora Directory</title>\n"
        "<style>body{font-family:sans-serif;font-size:12px;margin:6px;background:#f4f2ee}"
        "h2{font-size:13px;margin:10px 0 4px;border-bottom:1px solid #bbb}"
        ".item{display:inline-block;width:76px;margin:3px;text-align:center;vertical-align:top}"
        ".item img{border:0;cursor:move}a{color:#234;text-decoration:none}"
        "button{font-size:11px;margin:2px 0;width:100%}</style></head>\n<body>\n"
        "<h1 style=\"font-size:15px\">Kivora Directory</h1>\n"
        "<p>Drag an item into the view to place it.</p>\n"
        // The plan from above in a window of its own, beside the editor.
        "<button onclick=\"window.external.ToggleMap()\">Map Window</button>\n";
    std::string section;
    for (const CatalogueItem& item : items) {
        if (item.section != section) {
            section = item.section;
            page += "<h2>" + EscapeHtml(section) + "</h2>\n";
        }
        const std::string address = "http://{{DOMAIN}}/" + item.path;
        page += "<div class=\"item\"><img src=\"/" + item.thumbnail + "\" alt=\"" + address +
                "\" title=\"" + EscapeHtml(item.title) +
                "\" width=\"48\" height=\"48\" draggable=\"true\"><br>"
                "<a href=\"/duzazododiza/genericobjectpages/genericobjectpage.aspx?name=" +
                EscapeHtml(item.title) + "&amp;kvr=" + address + "&amp;userID={{USERID}}\">" +
                EscapeHtml(item.title) + "</a></div>\n";
    }
    page += "<h2>Wizards</h2>\n";
    for (const Wizard& wizard : kWizards)
        page += std::string(
                    "<button onclick=\"window.external.OpenXMLTemplate('http://{{DOMAIN}}/"
                    "catalogue/wizard/") +
                wizard.file + "')\">" + EscapeHtml(wizard.title) + "</button>\n";
    page += "</body></html>\n";
    return page;
}

bool WriteText(const std::string& path, const std::string& text) {
    if (!MakeParent(path)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool CopyPages(const std::string& pages, const std::string& site) {
    std::error_code error;
    if (pages.empty() || !fs::is_directory(pages, error)) return true;
    for (const auto& entry : fs::recursive_directory_iterator(pages, error)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = Lower(fs::relative(entry.path(), pages).string());
        const std::string target = site + relative;
        if (!MakeParent(target)) return false;
        fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, error);
        if (error) return false;
    }
    return true;
}

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The version a built file states in its version mark ("KIVORA-FILE-VERSION:a,b,c,d"),
// or empty.
std::string VersionMarkOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    static const std::string kPrefix = "KIVORA-FILE-VERSION:";
    const size_t at = bytes.find(kPrefix);
    if (at == std::string::npos) return {};
    std::string version;
    for (size_t i = at + kPrefix.size(); i < bytes.size() && version.size() < 32; ++i) {
        const char c = bytes[i];
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != ',') break;
        version += c;
    }
    return version;
}

}  // namespace

std::vector<CatalogueItem> CatalogueItems() {
    std::vector<CatalogueItem> items;
    for (const NamedModel& m : Models())
        if (*m.title)
            items.push_back(
                {m.title, m.section, m.recipe.path + ".3c_",
                 "catalogue/thumbs/" + fs::path(m.recipe.path).filename().string() + ".png"});
    for (const NamedLight& l : Lights())
        if (*l.title)
            items.push_back(
                {l.title, "Lights", l.recipe.path + ".3c_",
                 "catalogue/thumbs/" + fs::path(l.recipe.path).filename().string() + ".png"});
    for (const NamedMaterial& m : Materials())
        if (*m.title)
            items.push_back({m.title, "Materials", std::string(m.path) + ".3c_",
                             "catalogue/thumbs/" + fs::path(m.path).filename().string() + ".png"});
    return items;
}

std::string CatalogueNamesFile() {
    std::string lines;
    auto add = [&lines](const std::string& path, const std::string& section,
                        const std::string& title) {
        lines += path + "\t" + section + "\t" + title + "\n";
    };
    for (const NamedModel& m : Models())
        if (*m.title) add(m.recipe.path + "_geo.3c_", m.section, m.title);
    // The editor's own lights come into every plan.
    for (const NamedLight& l : Lights())
        add(l.recipe.path + "_geo.3c_", "Lights", *l.title ? l.title : l.sun ? "Sun" : "Spotlight");
    // A picture goes by the first titled material that shows it, else by its own name.
    std::map<std::string, std::string> pictures;
    for (const NamedMaterial& m : Materials())
        if (*m.title && !m.recipe.texture.empty()) pictures.emplace(m.recipe.texture, m.title);
    for (const TextureRecipe& t : Textures()) pictures.emplace(t.file, t.name);
    for (const auto& [file, title] : pictures)
        add(std::string(kTextureFolder) + file, "Materials", title);
    return lines;
}

bool WriteCatalogue(const std::string& siteFolder, const std::string& pages) {
    const std::string site = WithSlash(siteFolder);
    const std::string scratch = site + ".scratch/";
    std::error_code error;
    fs::create_directories(scratch, error);
    auto fail = [](const std::string& what) {
        std::cerr << "kivora-catalogue: cannot write " << what << "\n";
        return false;
    };

    std::map<std::string, Pattern> patterns;
    for (const TextureRecipe& t : Textures()) {
        patterns[t.file] = t.pattern;
        if (!SavePicture(site + "catalogue/textures/" + t.file, Paint(t.pattern, 128)))
            return fail(t.file);
    }
    for (const NamedMaterial& m : Materials()) {
        KeyDataList tree;
        FillMaterial(*tree.AddSublist("Material"), m.recipe, true);
        const std::string name = fs::path(m.path).filename().string();
        if (!WriteDescription(tree, site + m.path + ".3c_", scratch, name + ".kdl"))
            return fail(m.path);
        if (*m.title && !SavePicture(site + "catalogue/thumbs/" + name + ".png",
                                     Thumbnail(PatternOf(m.recipe, patterns), {0.3, 0.3, 0.3})))
            return fail(name + " thumbnail");
    }
    for (const NamedModel& m : Models()) {
        ModelRecipe recipe = m.recipe;
        // Furniture shows in the Blueprint as its picture from above.
        if (std::string(m.section) == "Furniture" && *m.title && !recipe.boxes.empty()) {
            recipe.icon = "catalogue/icons/" + fs::path(recipe.path).filename().string() + ".png";
            if (!SavePicture(site + recipe.icon, ModelIcon(recipe, patterns)))
                return fail(recipe.icon);
        }
        if (!WriteModel(site, scratch, recipe)) return fail(m.recipe.path);
        if (*m.title &&
            !SavePicture(
                site + "catalogue/thumbs/" + fs::path(m.recipe.path).filename().string() + ".png",
                ModelThumbnail(m.recipe, patterns, {0.2, 0.2, 0.4})))
            return fail(m.recipe.path + " thumbnail");
    }
    for (const NamedLight& l : Lights()) {
        if (!WriteLight(site, scratch, l.recipe, l.colour, l.sun)) return fail(l.recipe.path);
        if (*l.title &&
            !SavePicture(
                site + "catalogue/thumbs/" + fs::path(l.recipe.path).filename().string() + ".png",
                Thumbnail(
                    [](int x, int y, int) {
                        const double d = std::hypot(x - 48.0, y - 48.0) / 48.0;
                        return Mix(Rgb{1.0, 0.95, 0.6}, Rgb{0.25, 0.25, 0.3}, std::min(1.0, d));
                    },
                    {0.4, 0.3, 0.1})))
            return fail(l.recipe.path + " thumbnail");
    }
    for (const Wizard& w : kWizards)
        if (!WriteText(site + "catalogue/wizard/" + w.file, w.xml)) return fail(w.file);
    for (const Wizard& w : kRooms)
        if (!WriteText(site + "catalogue/wizard/" + w.file, w.xml)) return fail(w.file);
    if (!WriteSky(site, scratch)) return fail(kSkyPath);
    if (!WriteMoldingProfile(site, scratch)) return fail(kMoldingProfile);

    if (!SavePicture(site + "plansys/cameramapwin.jpg", Navigator()))
        return fail("plansys/cameramapwin.jpg");

    if (!WriteText(site + "directory/directory.aspx", DirectoryPage(CatalogueItems())))
        return fail("directory/directory.aspx");
    if (!WriteText(site + kCatalogueNamesPath, CatalogueNamesFile()))
        return fail(kCatalogueNamesPath);
    // The accounts lie beside the site, never in it; a file an older build left there goes.
    fs::remove(site + "accounts.txt", error);
    const std::string accounts = ContentServer::DefaultAccounts(site);
    const std::string demo = AccountLine("demo@kivora.local", "1001", "demo");
    const int fd = open(accounts.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && !demo.empty() &&
                         write(fd, demo.data(), demo.size()) == static_cast<ssize_t>(demo.size());
    if (fd >= 0 && close(fd) != 0) return fail(accounts);
    if (!written) return fail(accounts);
    if (!CopyPages(pages, site)) return fail("the pages");
    fs::remove_all(scratch, error);
    return true;
}

bool WriteComponents(const std::string& siteFolder, const std::vector<std::string>& files) {
    const std::string site = WithSlash(siteFolder);
    struct Record {
        const char* name;     // the library's name between "lib" and ".so", or the program
        const char* record;   // its line in the version list
        const char* cabinet;  // the file the installer fetches
    };
    static const Record kRecords[] = {
        {"Roomwright", "DuzazododizaVersion", "roomwright.dl_"},
        {"Gearscout", "GearscoutVersion", "gearscout.dl_"},
        {"Patchrunner", "UpdaterVersion", "patchrunner.dl_"},
        {"Pagepane", "PagepaneVersion", "pagepane.dl_"},
        {"Introcard", "SplashScreenVersion", "introcard.dl_"},
        {"Installer", "InstallerVersion", "installer.dl_"},
        {"Kivora", "HostVersion", "kivora.ex_"},
    };
    std::string versions;
    for (const std::string& file : files) {
        const std::string base = fs::path(file).filename().string();
        const Record* match = nullptr;
        for (const Record& r : kRecords)
            if (base == std::string("lib") + r.name + ".so" || base == r.name) match = &r;
        if (!match) {
            std::cerr << "kivora-catalogue: " << base << " is no component\n";
            return false;
        }
        const char* list[] = {file.c_str()};
        if (!MakeParent(site + match->cabinet) ||
            !CreateCabinet(1, list, (site + match->cabinet).c_str())) {
            std::cerr << "kivora-catalogue: cannot pack " << file << "\n";
            return false;
        }
        // The program states its version when it starts ("ExeVS"); the libraries in
        // their files.
        const std::string version =
            std::string(match->name) == "Kivora" ? std::string(kHostVersion) : VersionMarkOf(file);
        if (!version.empty())
            versions += std::string("dim ") + match->record + " = \"" + version + "\"\r\n";
    }
    return WriteText(site + "versioninfo.txt", versions) &&
           WriteText(site + "update.txt", "# Nothing to update after this install.\nexit 0\n");
}
