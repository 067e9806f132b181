/*
 * Checks how a material is filled from text and key lists, written back as keys and XML, and tied
 * to the textures it shows. The fixture puts PNG files where the download cache expects them, so
 * web addresses resolve to local files; a test then feeds addresses or keys to a Material and
 * reads back its state. Textures sit in the list of the fixture's control, so pointers and counts
 * there show whether a picture was shared. Cache files have to be written before a material asks
 * for their address.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/KeyDataList.h"
#include "platform/UrlDownload.h"
#include "render/Bitmap.h"
#include "render/Material.h"
#include "render/TextureList.h"
#include "support/PngWriter.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"

namespace {

// A control (not running, so downloads happen at once) with a download cache and a
// temporary folder of the test's own.
class MaterialTest : public ::testing::Test {
protected:
    // Puts a small PNG into the cache as the download of `url`.
    void CachePng(const std::string& url) {
        WriteFile(platform::UrlCacheFileName(url), WritePng(MakePatternImage(4, 4, 2, 8)));
    }
    std::string TempFile(const char* name) {
        const std::string path = temp.Path() + name;
        WriteFile(path, WritePng(MakePatternImage(4, 4, 2, 8)));
        return path;
    }
    // The stream is a temporary that closes at the end of the statement, so the bytes are written
    // out before the caller loads the file. Binary mode keeps line-end bytes unchanged.
    static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Made before the temporary folder is pointed elsewhere: outside our own folders.
    TempFolder elsewhere;
    // Member order matters: the folders come before the environment entries that hold their paths,
    // and the control comes last. Destruction runs the other way, so the control goes while its
    // folders still exist.
    TempFolder cache;
    TempFolder temp;
    ScopedEnv cacheEnv{"KIVORA_URL_CACHE", cache.Path()};
    ScopedEnv tempEnv{"TMPDIR", temp.Path()};
    ScopedProgramFolder programFolder;
    TestControl control;
};

// A "b" suffix marks a decimal byte and "h" a hexadecimal one, both divided by 255: "51b" and
// "33h" are each 51 / 255 = 0.2. Without a suffix the text is a fraction. Results are clamped to
// 0..1, so "7" gives 1 and "-3" gives 0. Missing text means 1, but text without a number means 0.
TEST(ColorTextTest, SuffixesAndFractions) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"255b", 1.0}, {"ffh", 1.0},   {"0.5", 0.5}, {nullptr, 1.0}, {"51b", 0.2},     {"33h", 0.2},
        {"b", 0.0},    {"1000b", 1.0}, {"-3", 0.0},  {"7", 1.0},     {"garbage", 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ParseColorText(c.text), c.value) << (c.text ? c.text : "(none)");
}

TEST_F(MaterialTest, ColorFromTextKeepsAlphaWhileTransparent) {
    Material material;
    material.SetColorFromText("255b", "0.5", "0h", nullptr);
    EXPECT_DOUBLE_EQ(material.red, 1.0);
    EXPECT_DOUBLE_EQ(material.green, 0.5);
    EXPECT_DOUBLE_EQ(material.blue, 0.0);
    EXPECT_DOUBLE_EQ(material.alpha, 1.0);
    // An opacity of 0.4 makes the material transparent, and from then on the alpha text "0.9" is
    // passed over: alpha stays at the 0.3 given here. SetOpacity itself leaves alpha alone too.
    material.SetColor(0, 0, 0, 0.3);
    material.SetOpacity(0.4);
    material.SetColorFromText("1", "1", "1", "0.9");
    EXPECT_DOUBLE_EQ(material.alpha, 0.3);
}

TEST_F(MaterialTest, KeysRoundTrip) {
    Material original;
    KeyDataList information;
    information.AddString("maker", "Acme & Sons");
    KeyDataList infoHolder;
    infoHolder.AddSublist("ObjectInformation")->AppendCopiesOf(information);
    infoHolder.AddSublist("LockCodes")->AddString("code", "7");
    original.ReadKeyData(infoHolder, false);
    original.SetPaintInformation(&information);
    original.SetColor(0.25, 0.5, 0.75, 0.8);
    original.SetSpecularColor(0.1f, 0.2f, 0.3f);
    original.shininess = 32.0f;
    original.SetOpacity(0.6);
    original.granularity.x = 2.0;
    original.granularity.y = 3.0;
    original.modulateTexture = 1;
    original.showColor = 0;
    original.textureOffset = Vector(0.5, 0.25, 0.0);
    original.textureRotation = 45.0;
    original.isExportable = 1;

    KeyDataList written;
    original.WriteKeyData(written);
    // WriteKeyData nests its keys in a "Material" sublist, while ReadKeyData takes the contents of
    // that sublist, so one level has to be unwrapped in between.
    const KeyDataList* keys = written.GetSublist("Material");
    ASSERT_FALSE(keys->IsEmpty());

    Material copy;
    copy.ReadKeyData(*keys, false);
    EXPECT_EQ(copy.GetObjectId(), original.GetObjectId());
    EXPECT_NEAR(copy.red, 0.25, 1e-6);
    EXPECT_NEAR(copy.green, 0.5, 1e-6);
    EXPECT_NEAR(copy.blue, 0.75, 1e-6);
    EXPECT_NEAR(copy.alpha, 0.8, 1e-6);
    EXPECT_NEAR(copy.specular[2], 0.3f, 1e-6);
    EXPECT_NEAR(copy.shininess, 32.0f, 1e-4);
    EXPECT_NEAR(copy.opacity, 0.6, 1e-6);
    EXPECT_TRUE(copy.transparent);
    EXPECT_EQ(copy.granularity.x, 2.0);
    EXPECT_EQ(copy.granularity.y, 3.0);
    EXPECT_EQ(copy.modulateTexture, 1);
    EXPECT_EQ(copy.showColor, 0);
    EXPECT_EQ(copy.showTexture, 1);
    EXPECT_EQ(copy.textureOffset.x, 0.5);
    EXPECT_EQ(copy.textureRotation, 45.0);
    EXPECT_EQ(copy.isExportable, 1);
    ASSERT_NE(copy.GetObjectInformation(), nullptr);
    EXPECT_STREQ(copy.GetObjectInformation()->GetString("maker"), "Acme & Sons");
    ASSERT_NE(copy.GetPaintInformation(), nullptr);
    EXPECT_STREQ(copy.GetPaintInformation()->GetString("maker"), "Acme & Sons");
    ASSERT_NE(copy.GetLockCodes(), nullptr);
    EXPECT_STREQ(copy.GetLockCodes()->GetString("code"), "7");
    // A later material never takes an id that was read back.
    EXPECT_GT(Material::NextObjectId(), copy.GetObjectId());
}

// Stored shininess runs backwards: the result is (1 - value) * 128, so "1.0" gives 0, "0.5" gives
// 64 and a missing key gives 128. "Reflectivity" carries the opacity, and both "0" and a missing
// key mean opaque.
TEST_F(MaterialTest, ReadingDefaultsAndEdgeValues) {
    struct Case {
        const char* shininess;
        const char* reflectivity;
        const char* granularity;
        const char* gx;
        const char* gy;
        float expectShininess;
        double expectOpacity;
        double expectGx, expectGy;
    } cases[] = {
        {"1.0", "0", "0", "2", "0", 0.0f, 1.0, 7.0, 7.0},
        {nullptr, nullptr, nullptr, "2", "4", 128.0f, 1.0, 2.0, 4.0},
        {"0.5", "0.4", "3", "2", "4", 64.0f, 0.4, 3.0, 3.0},
    };
    for (const Case& c : cases) {
        Material material;
        // Starting from 7 shows when granularity is left alone. In the first case "Granularity"
        // and "GranularityY" are both 0, so neither axis is taken, not even the X of 2. In the
        // third, a "Granularity" of 3 wins over the separate 2 and 4.
        material.granularity.x = material.granularity.y = 7.0;
        KeyDataList list;
        if (c.shininess) list.AddString("Shininess", c.shininess);
        if (c.reflectivity) list.AddString("Reflectivity", c.reflectivity);
        if (c.granularity) list.AddString("Granularity", c.granularity);
        list.AddString("GranularityX", c.gx);
        list.AddString("GranularityY", c.gy);
        list.AddSublist("Color")->AddString("Red", "ffh");
        material.ReadKeyData(list, false);
        EXPECT_FLOAT_EQ(material.shininess, c.expectShininess);
        EXPECT_DOUBLE_EQ(material.opacity, c.expectOpacity);
        EXPECT_EQ(material.transparent, c.expectOpacity < 1.0);
        EXPECT_EQ(material.granularity.x, c.expectGx);
        EXPECT_EQ(material.granularity.y, c.expectGy);
        EXPECT_DOUBLE_EQ(material.red, 1.0);
        EXPECT_DOUBLE_EQ(material.alpha, 1.0);  // missing "Alpha"

        material.ReadKeyData(list, true);
        EXPECT_EQ(material.granularity.x, 1.0);
    }
}

TEST_F(MaterialTest, TextureAddressIsJoinedToTheDomain) {
    const std::string address = "http://content.example/a/b.3c_";
    CachePng(address);
    CachePng("http://content.example/a/alpha.png");
    Material material;
    KeyDataList list;
    list.AddString("Domain", "content.example");
    list.AddString("TextureURLwithoutDomain", "a/");
    list.AddString("TextureURL", "b.3c_");
    list.AddString("AlphaURL", "alpha.png");
    // The reader joins the http scheme, the domain, a slash, the path "a/" and the file name. The
    // alpha address is built from the same domain and path.
    material.ReadKeyData(list, false);
    EXPECT_EQ(std::string(material.GetTextureURL()), address);
    EXPECT_EQ(std::string(material.GetAlphaURL()), "http://content.example/a/alpha.png");
    ASSERT_NE(material.GetTexture(), nullptr);
    EXPECT_EQ(std::string(material.GetTexture()->GetURL()), address);
    // The texture counts as set, so the bump map falls back to the default.
    EXPECT_EQ(material.GetBumpMap(), DefaultNormalMap());
    EXPECT_STREQ(material.GetBumpMapURL(), "");
}

TEST_F(MaterialTest, SameTextureInAnyCaseIsSharedAndOutlivesItsMaterials) {
    const std::string path = TempFile("wood.png");
    auto first = std::make_unique<Material>();
    // The two addresses differ only in case and count as one name, so the second material gets the
    // texture made for the first and the list holds a single entry.
    first->SetTextureFromCache("http://content.example/Wood.PNG", path.c_str(), "", "");
    Material second;
    second.SetTextureFromCache("HTTP://CONTENT.EXAMPLE/wood.png", path.c_str(), "", "");
    ASSERT_NE(first->GetTexture(), nullptr);
    EXPECT_EQ(first->GetTexture(), second.GetTexture());
    EXPECT_EQ(control.GetTextureList()->GetCount(), 1u);
    // The address keeps its case.
    EXPECT_STREQ(first->GetTexture()->GetURL(), "http://content.example/Wood.PNG");
    // The shared texture has to survive this, since the second material still points to it.
    first.reset();
    EXPECT_EQ(control.GetTextureList()->FindByName("http://content.example/wood.png"),
              second.GetTexture());

    // The path of a local picture keeps its case: two files whose names differ in it are
    // two pictures (the scheme's case aside).
    Material upper, lower, scheme;
    // All three are given the same file on disk, so only the address can make their textures
    // differ.
    upper.SetTextureFromCache("file:///pics/Oak.png", path.c_str(), "", "");
    lower.SetTextureFromCache("file:///pics/oak.png", path.c_str(), "", "");
    scheme.SetTextureFromCache("FILE:///pics/Oak.png", path.c_str(), "", "");
    ASSERT_NE(upper.GetTexture(), nullptr);
    EXPECT_NE(upper.GetTexture(), lower.GetTexture());
    EXPECT_EQ(upper.GetTexture(), scheme.GetTexture());
}

// A plan's cached name is a hint: it is read only when it is the download cache's file of
// the very address it stands for. A file elsewhere, or a cached file of another address,
// gives way to the address itself.
TEST_F(MaterialTest, CachedNamesOnlyWhenTheyAreTheAddresssOwn) {
    const std::string foreign = elsewhere.Path() + "foreign.png";
    WriteFile(foreign, WritePng(MakePatternImage(4, 4, 2, 8)));
    CachePng("http://content.example/x.png");
    CachePng("http://content.example/y.png");
    const std::string ours = TempFile("ours.png");
    struct Case {
        const char* address;
        std::string cachedName;
    };
    // Only the last case names the cache file of its own address. The others name a file outside
    // the program's folders, a file in the temporary folder, and the cache file of a different
    // address.
    const Case cases[] = {
        {"http://content.example/x.png", foreign},
        {"http://content.example/y.png", ours},
        {"http://content.example/z.png", platform::UrlCacheFileName("http://content.example/x.png")},
        {"http://content.example/x.png", platform::UrlCacheFileName("http://content.example/x.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cachedName);
        // Without this, a texture left by an earlier case could be found by its address and no
        // file would be looked at. The earlier case's material is already destroyed by now.
        control.GetTextureList()->DeleteAll();
        Material material;
        KeyDataList list;
        list.AddString("TextureURL", c.address);
        list.AddString("TextureCachedName", c.cachedName);
        CachePng("http://content.example/z.png");
        material.ReadKeyData(list, false);
        ASSERT_NE(material.GetTexture(), nullptr);
        // Taken from the address (here: its file in the download cache).
        EXPECT_EQ(std::string(material.GetTexture()->GetCacheFile()),
                  platform::UrlCacheFileName(c.address));
        EXPECT_STREQ(material.GetTextureURL(), c.address);
    }
}

TEST_F(MaterialTest, OverLongAddressesAreRefused) {
    Material material;
    // The prefix has 23 characters, so the address comes to 323. It is refused as a whole, not cut
    // short.
    const std::string longAddress = "http://content.example/" + std::string(300, 'a');
    material.SetTextureURL(longAddress.c_str(), true);
    EXPECT_EQ(material.GetTexture(), nullptr);
    EXPECT_STREQ(material.GetTextureURL(), "");
    EXPECT_EQ(control.GetTextureList()->GetCount(), 0u);

    // Here the length comes from joining: 23 characters of scheme, domain and slash, 250 of path
    // and 5 of name make 278, which is refused as well.
    KeyDataList list;
    list.AddString("Domain", "content.example");
    list.AddString("TextureURLwithoutDomain", std::string(250, 'p'));
    list.AddString("TextureURL", "b.png");
    material.ReadKeyData(list, false);
    EXPECT_STREQ(material.GetTextureURL(), "");
}

TEST_F(MaterialTest, XmlEscapesAndLeavesPaintKeysAlone) {
    Material material;
    material.SetTextureFromCache("http://content.example/a.png?x=1&y=\"2\"",
                                 TempFile("a.png").c_str(), "", "");
    KeyDataList holder;
    KeyDataList* info = holder.AddSublist("ObjectInformation");
    info->AddString("name", "Fish & <Chips>");
    KeyDataList* paint = holder.AddSublist("paint")->AddSublist("ObjectInformation");
    paint->AddString("category", "wall paint");
    paint->AddString("brand", "Caf\xc3\xa9");
    material.ReadKeyData(holder, false);
    material.SetRGB(1.0, 0.5, 0.0);

    std::string xml;
    // Without the paint flag the paint keys become a second objectInformation, with the colour
    // scaled to 0..255 (0.5 gives 127.5) and the category replaced by "surfaceColor". The area is
    // rounded to two decimals. The two UTF-8 bytes C3 A9 turn into one character reference, 233.
    material.WriteXML(xml, "wall", false, 12.345);
    EXPECT_EQ(xml,
              "<wall area=\"12.35\"><material url=\"http://content.example/a.png?x=1&amp;y="
              "&quot;2&quot;\"><objectInformation  name=\"Fish &amp; &lt;Chips&gt;\" >"
              "</objectInformation><objectInformation  brand=\"Caf&#233;\"  red=\"255.000000\"  "
              "green=\"127.500000\"  blue=\"0.000000\"  category=\"surfaceColor\" >"
              "</objectInformation></material></wall>")
        << xml;

    std::string painted;
    // With the flag set, the paint keys go into a paint element with its own area, nested inside
    // the material, and keep their stored category.
    material.WriteXML(painted, "wall", true, 2.0);
    EXPECT_NE(painted.find("<paint area=\"2.00\"><objectInformation  category=\"wall paint\""),
              std::string::npos)
        << painted;
    EXPECT_NE(painted.find("</objectInformation></paint></material></wall>"), std::string::npos);

    // The material's own paint keys are untouched.
    const KeyDataList* stored = material.GetPaintInformation();
    EXPECT_EQ(stored->GetCount(), 2u);
    EXPECT_STREQ(stored->GetString("category"), "wall paint");
    EXPECT_EQ(stored->FindByName("red"), nullptr);

    std::string none;
    material.WriteXML(none, "", false, 1.0);
    EXPECT_TRUE(none.empty());
}

TEST_F(MaterialTest, DescriptionFileIsReadWithItsServerAsDomain) {
    // A description whose texture is relative to the server it came from.
    KeyDataList description;
    KeyDataList* keys = description.AddSublist("Material");
    keys->AddSublist("Color")->AddString("Green", "255b");
    keys->AddString("TextureURLwithoutDomain", "tex/");
    keys->AddString("TextureURL", "oak.png");
    // The description is stored as the cached download of its own address, where LoadFromURLNow
    // finds it. It holds no "Domain" key, so the server in that address has to complete "tex/" and
    // "oak.png".
    const std::string descriptionURL = "http://content.example/materials/oak.3c_";
    const std::string path = platform::UrlCacheFileName(descriptionURL);
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(description.WriteBinary(file));
    // Closing flushes the buffered bytes, which has to happen before the load below reads the
    // file.
    std::fclose(file);
    CachePng("http://content.example/tex/oak.png");

    Material material;
    EXPECT_TRUE(material.LoadFromURLNow(descriptionURL.c_str()));
    EXPECT_DOUBLE_EQ(material.green, 1.0);
    EXPECT_STREQ(material.GetTextureURL(), "http://content.example/tex/oak.png");
    EXPECT_STREQ(material.GetMaterialURL(), "");
}

}  // namespace
