/*
 * Gives a model one flat picture and draws it as a quad. The constructor looks the address up in
 * the control's texture list and, when nothing is found, makes, lists and loads a new bitmap. That
 * load may still be running when the icon is first drawn, so Draw takes the extents again on every
 * call and gives up while there is no size.
 */
#include "render/BlueprintIcon.h"

#include <GL/gl.h>

#include <new>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "model/BaseModel.h"
#include "render/Bitmap.h"
#include "render/TextureList.h"

BlueprintIcon::BlueprintIcon(const char* url, BaseModel* owner) : owner(owner) {
    if (!url || !*url) return;
    BaseControl* control = theControl();
    TextureList* list = control ? control->GetTextureList() : nullptr;
    // Looking up and listing go together, under the address asked for, so that one
    // address never gets two bitmaps.
    bool made = false;
    if (list) list->Lock();
    Bitmap* found = list ? list->FindByName(url) : nullptr;
    if (!found) {
        found = new (std::nothrow) Bitmap;
        if (found && !found->SetURL(url)) {
            delete found;
            found = nullptr;
        }
        if (found && list) list->Append(found);
        made = found != nullptr;
    }
    if (list) list->Unlock();
    if (!found) return;
    if (!made) {
        // A bitmap that was not made here came from the list, so control cannot be null in this
        // branch.
        control->IncrementLoadProgress();
        control->globalState.SetDouble(16, 100.0);
    } else {
        found->LoadAsync(url, true);
        if (!list) {
            // Nothing shares it and nothing would free it.
            delete found;
            return;
        }
    }
    RenderLockScope lock(control);
    picture = found;
    TakeExtents();
}

BlueprintIcon::~BlueprintIcon() = default;

bool BlueprintIcon::TakeExtents() {
    if (!picture || picture->textureSize == 0 || picture->cols == 0 || picture->rows == 0)
        return false;
    // The image fills only a corner of its square texture: 300 columns in a texture of 600 give s
    // = 0.5, and the quad stops there.
    s = static_cast<double>(picture->cols) / picture->textureSize;
    t = static_cast<double>(picture->rows) / picture->textureSize;
    return true;
}

bool BlueprintIcon::Draw() {
    if (!owner) return false;
    // A picture that has not arrived has no size to place its texture by.
    if (picture && !TakeExtents()) return false;
    const BoundingBox& box = owner->GetBoundingBox();
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
    if (picture) {
        glEnable(GL_TEXTURE_2D);
        picture->Bind();
    }
    // Later drawing is not hidden by the quad's depth; glPopAttrib brings the old mask back.
    glDepthMask(GL_FALSE);
    glPushName(GetPickName());
    glPushMatrix();
    glScaled(owner->scale.x, owner->scale.y, owner->scale.z);
    const double y = (box.min.y + box.max.y) * 0.5;
    glColor3ub(255, 255, 255);
    glBegin(GL_QUADS);
    glTexCoord2d(0.0, t);
    glVertex3d(box.min.x, y, box.min.z);
    glTexCoord2d(0.0, 0.0);
    glVertex3d(box.min.x, y, box.max.z);
    glTexCoord2d(s, 0.0);
    glVertex3d(box.max.x, y, box.max.z);
    glTexCoord2d(s, t);
    glVertex3d(box.max.x, y, box.min.z);
    glEnd();
    glPopMatrix();
    glPopName();
    glPopAttrib();
    // Without a picture the plain white quad has been drawn, yet the result is false.
    return picture != nullptr;
}
