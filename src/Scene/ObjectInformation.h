// What a geometry object tells about itself for the picking display (name,
// counts, position, a screen hit test, visibility), and the process-wide
// registry of every such object with the picked one, the click that picks
// (clicking again at one point cycles through the objects under it from near
// to far) and the description of the picked object as text lines.
#pragma once

#include "Graphics/CachedText.h"
#include "Graphics/Font.h"

#include <d3d9types.h>
#include <d3dx9math.h>

#include <string>
#include <mutex>
#include <vector>

class Camera;
class GeomObject;
class Object;

class CObjectInformation {
public:
    // Registers the object; the destructor removes it again.
    CObjectInformation();
    virtual ~CObjectInformation();
    CObjectInformation(const CObjectInformation&) = delete;
    CObjectInformation& operator=(const CObjectInformation&) = delete;

    virtual std::string GetName() const = 0;
    virtual unsigned GetVertexCount() const = 0;
    virtual unsigned GetFaceCount() const = 0;
    virtual const D3DXVECTOR3* GetPosition() const = 0;
    // Whether the screen point (x, y) lies on the object; distance gets the
    // distance from the camera to the hit, negative behind the camera.
    virtual bool HitTest(float x, float y, float* distance) = 0;
    virtual bool IsVisible() const = 0;
    // The geometry object this is, when it is one.
    virtual GeomObject* GetGeomObject() { return nullptr; }

    bool m_bEnabled = true; // hit tests skip a disabled object
};

class CObjectInformationRegistry {
public:
    // Button 0 picks at (x, y); button 1 toggles the picked object's
    // visibility (and its geometry children's). The screensaver file's
    // extras carry this and BuildInfoText.
    void OnClick(int button, float x, float y);
    // Keeps the camera (null changes nothing); its position gives the
    // distance in the description.
    void SetCamera(Camera* camera);
    // The picked object's description as the debug overlay's info lines;
    // nothing without a picked object.
    void BuildInfoText();
    // The label font, "NewFont.fnt" in the working folder, loaded once on
    // the main thread (objects register from loading threads, which cannot
    // make its texture); false when it is missing.
    bool LoadLabelFont();

    std::vector<CObjectInformation*> m_Registered;
    // Objects register as they are made, and scene loading makes geometry
    // objects on worker threads.
    std::mutex m_RegistrationLock;
    Object* m_pSelected = nullptr; // the picked geometry object
    CObjectInformation* m_pSelectedInformation = nullptr; // its information part
    Camera* m_pCamera = nullptr;
    D3DXMATRIX m_mCameraView;
    D3DXMATRIX m_mCameraProjection;
    // The view hit tests measure screen points against; the application sets
    // it to its back buffer's size.
    D3DVIEWPORT9 m_Viewport{0, 0, 0, 0, 0.0f, 1.0f};
    float m_fLastPickX = -1.0f, m_fLastPickY = -1.0f;
    int m_nLastPickIndex = -1;
    Font m_Font;
    bool m_bFontTried = false;
    CachedText m_LabelText; // labels drawn with the label font
};

// Created on first use, never freed. Main thread only, but for the
// registration of objects as they are made and destroyed.
CObjectInformationRegistry* GetObjectInformationRegistry();

// The slab test of a ray against an axis-aligned box.
bool RayHitsBox(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& boxMin,
                const D3DXVECTOR3& boxMax);
// A direction as yaw about z and pitch; either output may be null.
void DirectionToAngles(const D3DXVECTOR3& v, float* yaw, float* pitch);
