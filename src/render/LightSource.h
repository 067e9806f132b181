#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/LightState.h"
#include "geometry/Matrix.h"
#include "geometry/Vector.h"
#include "interaction/RotationHandle.h"
#include "model/Model.h"
#include "model/ShadowLight.h"
#include "render/ShadowMap.h"

class Bitmap;
class Window;

// The handle that turns a light about the vertical axis.
class LightRotationHandle : public RotationHandle {
public:
    LightRotationHandle() : RotationHandle(1) {}
    void GetAxisVector(Vector& out) const override { out = Vector(0.0, 1.0, 0.0); }
    // The cursor on the level plane at the handle's height, relative to the local centre
    // (the active window's projection).
    bool ProjectCursor(Vector& out, int x, int y) override;
    // The centre of the light's box moved to the light's position.
    void PlaceOnOwner() override;
};

// The content server's lights: the sun and the default spot light.
namespace LightContent {
constexpr char kSun[] = "plansys/gsun/sun.3c_";
constexpr char kDefaultSpotlight[] = "3d/compressedfileformat/defaultspotlight.3c_";
}  // namespace LightContent

// Menu commands of a light.
namespace LightCommand {
constexpr uint32_t kProperties = 102;
constexpr uint32_t kRecreateDepthMap = 1100;
constexpr uint32_t kToggleShadows = 1102;
constexpr uint32_t kToggleLightBoxes = 1103;
constexpr uint32_t kLightsOff = 1104;
}  // namespace LightCommand

// A scene light: the one directional main light of the scene (position w 0, x, y, z its
// direction) or a positional spot light placed by the user (w 1), which also casts
// shadows through a depth map of its own. It is a catalogue model: its visible light box
// comes from its geometry, and it is placed, turned, locked and saved as models are.
// Lights stand at the head of the scene list.
class LightSource : public Model, public ShadowLight {
public:
    static constexpr uint32_t kMaxReceivers = 255;
    // The lights of OpenGL that the scene's lights are given, from GL_LIGHT0 on: as many
    // as OpenGL guarantees.
    static constexpr uint32_t kGLLights = 8;
    // Side of the depth probe that fits the near and far planes to the scene.
    static constexpr int kProbeSide = 256;

    LightSource();
    ~LightSource() override;

    uint64_t GetTypeMask() const override { return TypeMask::kLightSource; }

    bool IsPositional() const { return position4[3] == 1.0f; }
    // The spot's cut-off angle as OpenGL takes it: the stored angle kept within 0 to 90
    // degrees, or 180 for a light without a cone. A size typed beyond 90 lights the
    // widest cone instead of being refused by OpenGL and leaving the old one.
    double SpotCutoff() const;
    // Half the opening of the light's frustum (its shadow and projected-picture
    // projections): the cut-off, short of the 90 degrees at which it would open flat.
    double FrustumHalfAngle() const;

    // Menu.
    void BuildPropertyMenu(platform::Menu& menu) override;
    bool ProcessPropertyMenu(uint32_t id) override;

    // Plans: the element "LightSource", the model's keys and the light's own.
    bool ReadKeyData(KeyDataList& keys) override;
    void WriteKeyData() override;

    // Rebuilds the depth map and regenerates the falloff bitmap from the settings.
    void PrepareRender() override;
    void Render() override;
    const Vector& GetCenter() const { return position; }
    // A positional light's box is its shadow frustum; a directional one keeps its model box.
    void UpdateBounds();
    // The model's world corners, then a positional light's frustum corners.
    void Refresh() override;
    // The frustum's corners for a positional light, else the light box's world corners.
    Vector* GetCorners() override;

    void SetPosition(const Vector& newPosition) override;
    void MoveBy(const Vector& offset) override;
    void RotateAboutAxis(int axis, double degrees) override;
    void Translate(const Vector& offset) override;

    // Asks before the main light or the last spot light goes; false keeps it.
    bool RemoveFromList(LinkedList& list) override;

    void ShowPropertyDialog() override;
    int OnDialogNotify(Dialog* dialog, int code) override;

    void ApplyState() override { PrepareRender(); }
    BaseParameterState* GetState() override { return &state; }
    uint64_t GetStateTypeMask() const override { return TypeMask::kLightSource; }

    // Lights do not snap.
    bool SnapToObjects(double) override { return true; }
    bool SnapToWall(double) override { return true; }

    // The model's marker, lifted over the light box.
    void DrawSelectionMarker(double size) override;
    // In place of the model's resize and rotate handles.
    void DrawResizeHandles(int size) override { DrawHandles(size); }
    void DrawRotateHandles(double) override {}
    void DrawHandles(double radius);

    // The fixed-function light: takes the next light number of the frame and advances it.
    void SetupGLLight(uint32_t& nextLight);
    void DisableGLLight();

    // ShadowLight.
    double GetShadowValue() const override { return position4[3]; }
    bool OverlapsObject(const RenderableObject& object) const override;
    void FlagForRebuild() override { depthMapStale = 1; }
    void SwitchOn(uint32_t& nextLight) override { SetupGLLight(nextLight); }
    void SwitchOff() override { DisableGLLight(); }

    // Loads the light's model from a server command file's "LightSource" list; true when
    // the file had key data.
    bool LoadFromCommandFile(const char* url);
    // A light just read from a catalogue description: a main light shines grey whatever
    // colour the description gives. (A light read back from a plan or an undo record
    // keeps the colour it had.)
    void StartAsCatalogueLight();
    // A light from the command file at `path` on the control's content domain; null,
    // with a trace, when the file gave no light.
    static LightSource* LoadFromDomain(const char* path);
    // A projected picture in place of the falloff; a picture that does not load keeps the
    // old bitmap. Only a spot light casts a picture: the main light, which has no frustum
    // to cast it through and keeps none in a plan, stays as it is.
    void SetProjectedTexture(const char* path);

    // Whether the object lies outside the light's frustum.
    bool IsOutsideLightFrustum(RenderableObject& object);

    // ---- Shadows (ShadowMap.cpp) ----
    void CreateDepthMap();
    // Builds the three matrices; without keep both pushed matrices are popped again.
    void SetupLightMatrices(bool keep);
    // The same three matrices and their inverses, computed without OpenGL.
    void ComputeLightMatrices();
    void SetupShadowTexGen(int which);
    void SetupIdentityTexGen();
    // The light pass of this light in `window`.
    void RenderProjLight(Window& window);
    void BeginTexCoordGen();
    void EndTexCoordGen();
    void ResetTextureState();
    // Draws the light frustum as a cube in world space.
    void DrawLightVolume(bool flip);
    bool HasDepthMap() const { return depthTexture != 0; }
    // Whether the map must be made again before the next light pass: something in its
    // reach changed, it was made before the control ran, or it was made during a drag
    // that is over.
    bool IsDepthMapStale() const;
    // The map was made before the control ran, over a fixed range, and the light's box
    // with it.
    bool IsDepthMapMadeBeforeRunning() const { return depthMapProvisional == kMadeBeforeRunning; }
    void ClearDepthMapStale() { depthMapStale = 0; }

    // Settings and GL data.
    uint8_t hasProjectedTexture = 0;
    LightState state;
    uint32_t receiverCount = 0;
    RenderableObject* receivers[kMaxReceivers] = {};
    uint32_t depthMapWidthUsed = 0;
    uint32_t depthMapHeightUsed = 0;
    uint32_t glLight = 0;
    float spotDirection[3] = {0.0f, -1.0f, 0.0f};
    float position4[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    Vector directionVector;
    float spotIntensity = 0.1f;
    // Owned.
    Bitmap* bitmap = nullptr;
    GLuint depthTexture = 0;
    Matrix projectedTextureProjection;
    Matrix shadowProjection;
    Matrix lightModelView;
    Matrix inverseProjectedTextureProjection;
    Matrix inverseShadowProjection;
    Matrix inverseLightModelView;
    double nearPlane = 100.0;
    double farPlane = 1000.0;
    std::vector<uint8_t> depthBuffer;
    LightRotationHandle rotationHandle;
    // The shadow data must be made again before the next light pass.
    uint8_t depthMapStale = 0;
    // How whole the map is: made while the control did not run (of the scene as far as
    // it was loaded, over a fixed range), or during a drag (over a range not fitted to the
    // scene); either is made again by a later light pass.
    enum : uint8_t { kWhole = 0, kMadeBeforeRunning = 1, kMadeDuringDrag = 2 };
    uint8_t depthMapProvisional = kWhole;
    // The eight corners of the shadow frustum, when computed.
    Vector frustumCorners[8];

protected:
    Model* NewOfSameKind() const override { return new LightSource; }

private:
    // After a move or turn: a spot light remakes its depth map and becomes the active
    // light; the bounds follow.
    void AfterPlacement();
    // The OpenGL light follows the box: a spot light shines from where its box stands and
    // down through its turn; the main light along its direction, turned with its box.
    void AimAlongPlacement();
    void SetColour(double red, double green, double blue);
    void GenerateFalloff();
    // The unprojected corners of the depth-map rectangle at window depth `depth`.
    void DepthMapCorners(double depth, Vector out[4]) const;

    // The projected picture the light was read with whose file could not be had: the
    // light shines with its falloff meanwhile and its keys still name the picture.
    std::string unloadedPicture_;
};

// The surfaces drawn while it lives take the light of the pass that the window being
// drawn runs (GlobalState boolean 17 set, the window's current light): the light's
// texture generation begins here and ends with the scope. Outside a light pass it does
// nothing. With `withoutProgram` the light's vertex program is left out (GlobalState
// boolean 26 around the set-up).
class ProjectedLightScope {
public:
    explicit ProjectedLightScope(bool withoutProgram = false);
    ~ProjectedLightScope();
    ProjectedLightScope(const ProjectedLightScope&) = delete;
    ProjectedLightScope& operator=(const ProjectedLightScope&) = delete;

    // Ends the light's texture generation before the scope does (nothing when it has).
    void End();
    // Ends the scope open on this thread, if any, before it goes: a part drawn inside
    // an object's scope that sets the light up on its own terms, or wants none.
    static void EndOpenScope();

private:
    friend class PausedLightScope;
    // Ends the light for a while; Resume begins it again.
    void Pause();
    void Resume();

    LightSource* light_ = nullptr;
    LightSource* paused_ = nullptr;
    bool withoutProgram_ = false;
};

// The light of the scope open on this thread is ended for as long as this lives (what
// is drawn meanwhile takes the light on its own) and begun again when it goes.
class PausedLightScope {
public:
    PausedLightScope();
    ~PausedLightScope();
    PausedLightScope(const PausedLightScope&) = delete;
    PausedLightScope& operator=(const PausedLightScope&) = delete;

private:
    ProjectedLightScope* paused_ = nullptr;
};
