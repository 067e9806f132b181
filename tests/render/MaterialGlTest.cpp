/*
 * Checks what a material leaves in the OpenGL state when it is applied: current colour, blending,
 * texture binding and material parameters. Nothing is drawn; each test sets up a material, applies
 * it on a small test context and reads the state back with glGet calls. Switches in the shared
 * control's global state alter the result, so the order of steps within a test matters.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "render/Bitmap.h"
#include "render/Material.h"
#include "support/GlTestContext.h"
#include "support/PngWriter.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"

namespace {

class MaterialGlTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, though TearDown still runs. The
    // activator captures this fixture, which is why TearDown clears it before the members are
    // destroyed.
    void SetUp() override {
        ASSERT_TRUE(gl.IsValid()) << gl.Error();
        Bitmap::SetContextActivator([this] { gl.MakeCurrent(); });
    }
    void TearDown() override { Bitmap::SetContextActivator(nullptr); }

    // Applies the material with the context current, as the render pass does.
    void Apply(Material& material, bool allowTexture, const MaterialView& view = {}) {
        gl.MakeCurrent();
        // Both switches start off, so one found on afterwards was turned on by this Apply and not
        // left over from an earlier one.
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        material.Apply(allowTexture, false, view);
    }
    static std::vector<float> Colour() {
        std::vector<float> c(4);
        glGetFloatv(GL_CURRENT_COLOR, c.data());
        return c;
    }
    std::string TexturePath() {
        const std::string path = folder.Path() + "t.png";
        const auto bytes = WritePng(MakePatternImage(8, 8, 2, 8));
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the path is handed out.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    ScopedProgramFolder programFolder;
    TempFolder folder;
    // Reads the path of the folder, so it must stay declared after it.
    ScopedEnv tempEnv{"TMPDIR", folder.Path()};
    GlTestContext gl{8, 8};
    TestControl control;
};

TEST_F(MaterialGlTest, ColourAlphaAndShininess) {
    Material material;
    material.SetColor(0.25, 0.5, 1.0, 1.0);
    material.SetSpecularColor(0.5f, 0.25f, 0.125f);
    material.shininess = 300.0f;

    // A new material draws at its own alpha.
    Apply(material, true);
    EXPECT_EQ(Colour(), (std::vector<float>{0.25f, 0.5f, 1.0f, 1.0f}));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Asked for (a see-through slab), the next Apply draws at half alpha once.
    material.halfAlphaOnce = 1;
    Apply(material, true);
    EXPECT_EQ(Colour(), (std::vector<float>{0.25f, 0.5f, 1.0f, 0.5f}));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // OpenGL accepts shininess only from 0 to 128, so 300 has to reach it as 128 while the
    // material keeps 300.
    float shininess = 0.0f;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_EQ(shininess, 128.0f);
    EXPECT_EQ(material.shininess, 300.0f) << "drawing changed the material it draws";
    float specular[4];
    glGetMaterialfv(GL_BACK, GL_SPECULAR, specular);
    EXPECT_EQ(specular[1], 0.25f);

    Apply(material, true);
    EXPECT_EQ(Colour()[3], 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // With reflections on, an opaque colour draws at the material's opacity.
    control.globalState.SetBoolean(9, true);
    // The colour's own alpha is still 1.0, so the 0.4 read back can only come from the opacity.
    material.SetOpacity(0.4);
    Apply(material, true);
    EXPECT_FLOAT_EQ(Colour()[3], 0.4f);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));

    // Red was 0.25; with the colour hidden it is drawn as 1.0.
    material.showColor = 0;
    Apply(material, true);
    EXPECT_EQ(Colour()[0], 1.0f);
}

TEST_F(MaterialGlTest, TextureIsBoundUnlessRefused) {
    Material material;
    material.halfAlphaOnce = 0;
    material.SetColor(0.2, 0.4, 0.6, 1.0);
    material.SetTextureFromCache("http://h/t.png", TexturePath().c_str(), "", "");
    ASSERT_NE(material.GetTexture(), nullptr);
    const GLuint id = material.GetTexture()->GetTextureId();
    // Zero is OpenGL's default texture, so the binding check below would prove nothing with that
    // id.
    ASSERT_NE(id, 0u);

    Apply(material, true);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), id);
    EXPECT_EQ(Colour(), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));

    // Modulated, the texture is drawn with the material's own green, 0.4, in place of white.
    material.modulateTexture = 1;
    Apply(material, true);
    EXPECT_FLOAT_EQ(Colour()[1], 0.4f);

    Apply(material, false);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    material.showTexture = 0;
    Apply(material, true);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(MaterialGlTest, OrthographicViewsDrawTheFlatColour) {
    Material material;
    material.SetTextureFromCache("http://h/t.png", TexturePath().c_str(), "", "");
    material.SetOrthoColor(0.5, 0.25, 0.75, 0.5);
    const MaterialView ortho{true, false};

    Apply(material, true, ortho);
    EXPECT_EQ(Colour(), (std::vector<float>{0.5f, 0.25f, 0.75f, 0.5f}));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    // In the transparency pass the see-through colour becomes opaque and stays so.
    Apply(material, true, MaterialView{true, true});
    EXPECT_EQ(Colour()[3], 1.0f);
    EXPECT_EQ(material.orthoColor[3], 1.0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    gl.MakeCurrent();
    // Called directly because the helper passes false as the second argument; true lets the
    // texture through even in an orthographic view. Texturing was off after the last Apply, so
    // this call turns it on.
    material.Apply(true, true, ortho);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(MaterialGlTest, BumpMapDefaultsToTheNormalMap) {
    Bitmap normal(0, 1);
    ASSERT_TRUE(normal.CreateDefaultNormalMap());
    SetDefaultNormalMap(&normal);
    Material material;
    material.SetBumpMapURL(nullptr);
    EXPECT_EQ(material.GetBumpMap(), &normal);
    control.globalState.SetBoolean(17, true);
    gl.MakeCurrent();
    glDisable(GL_TEXTURE_2D);
    material.ApplyBumpMap(true);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), normal.GetTextureId());
    // The default is a pointer to a local bitmap, so it is withdrawn before that bitmap goes out
    // of scope.
    SetDefaultNormalMap(nullptr);
}

}  // namespace
