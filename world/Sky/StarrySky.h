// The night sky of the world scene: the star field and the scene's three space
// spheres (the Milky Way), turned every frame so that the sky above the tuned place
// on Earth matches the date and time, with twinkling stars and the sun.
//
//     sky.SetupTuning(&tuning);   // after the scene pack is loaded
//     sky.Create(&scene);
//     sky.Render();               // every frame, inside the sky pass
#pragma once

#include "StarCatalogue.h"
#include "SunObject.h"

#include "Graphics/BufferManager.h"
#include "Graphics/EffectVariable.h"
#include "Utils/LocalTimer.h"

#include <d3dx9math.h>

#include <memory>
#include <vector>

class GeomObject;
class Material;
class Scene;
class TuningControl;

class CStarrySky {
public:
    CStarrySky();
    ~CStarrySky();
    CStarrySky(const CStarrySky&) = delete;
    CStarrySky& operator=(const CStarrySky&) = delete;

    // Gives every "StarrySky." key its default when missing and binds the setters,
    // which run at once with the tuning file's values.
    void SetupTuning(TuningControl* tuning);
    // The star material and its twinkle variable, the star list, the space spheres
    // and the star buffers for the scene.
    void Create(Scene* scene);
    // Turns the sky for now and draws the space spheres and the stars.
    void Render();
    // The sky matrix, the spheres' placement, the twinkle and the sun for now; dt is
    // the seconds since the last frame.
    void Update(float dt);

    // The first space object that shows: one that paints the whole sky over what lies
    // behind it hides every space object before it (0 when none does).
    size_t FirstShownSpaceObject();
    // True when the space objects will paint the whole sky with the device's states as
    // they stand, so that nothing drawn before the starry sky shows.
    bool CoversSky();

    // Selects the stars up to the magnitude limit and writes them into new buffers.
    void BuildStarBuffers();

    const std::vector<Star>& GetStars() const { return m_Stars; }
    int GetVisibleStarCount() const { return m_nVisibleStars; }
    int GetStarVertexCount() const { return m_nStarVertices; }
    const std::vector<GeomObject*>& GetSpaceObjects() const { return m_SpaceObjects; }
    const D3DXMATRIX& GetSkyMatrix() const { return m_mSky; }
    const D3DXMATRIX& GetSpaceRotation() const { return m_mSpaceRotation; }
    Material* GetStarMaterial() const { return m_pMaterial.get(); }
    const EffectVariablePtr& GetStarsParams() const { return m_pStarsParams; }
    const std::shared_ptr<CManagedVertexBuffer>& GetVertexBuffer() const { return m_pVertexBuffer; }
    const std::shared_ptr<CManagedIndexBuffer>& GetIndexBuffer() const { return m_pIndexBuffer; }
    const CSunObject& GetSun() const { return m_Sun; }

    float m_fScalePowerFactor = 1.0f;
    float m_fMinVisibleMagnitude = 0;
    float m_fMinVisibleScale = 0;
    float m_fMaxVisibleScale = 0;
    float m_fAlphaBegin = 0;
    float m_fAlphaEnd = 0;
    float m_fTwinkleSpeed = 0;
    float m_fTwinkleAmbient = 0;
    bool m_bBuilt = false;
    bool m_bSpaceVisible = true;
    bool m_bStarsVisible = true;
    bool m_bDrawNames = false;
    float m_fMipMapLodBias = 0;
    float m_fLatitude = 0;
    float m_fLongitude = 0;

private:
    void CreateMaterial();
    void LoadStars();
    void FindSpaceObjects();
    void DrawStars();
    // The object writes every pixel of the sky it is drawn over: a closed sphere round
    // the eye whose blending replaces, with nothing (alpha test, technique states,
    // culling) that could leave a pixel out. Selects the technique of a changed
    // material, as drawing it would.
    bool PaintsWholeSky(const GeomObject& object);
    // The last space object that paints the whole sky; the object count when none does.
    size_t LastCoveringSpaceObject();

    // The setters of the tuning keys.
    void SetMagnitudeAndScales(float magnitude, float minScale, float maxScale);
    void SetAlphas(float begin, float end);
    void SetTwinkleAmbient(float ambient);
    void SetScalePowerFactor(float factor);
    void SetSpaceRotation(float roll, float pitch, float yaw);

    std::vector<Star> m_Stars;
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;
    std::shared_ptr<CManagedVertexBuffer> m_pVertexBuffer;
    int m_nStarVertices = 0;
    int m_nVisibleStars = 0;
    EffectVariablePtr m_pStarsParams;
    CLocalTimer m_Timer;
    D3DXMATRIX m_mSky;
    std::unique_ptr<Material> m_pMaterial;
    // The sprite "Star01.dds", one reference held by the sky.
    IDirect3DTexture9* m_pStarTexture = nullptr;
    Scene* m_pScene = nullptr;
    std::vector<GeomObject*> m_SpaceObjects;
    D3DXMATRIX m_mSpaceRotation;
    TuningControl* m_pTuning = nullptr;
    CSunObject m_Sun;
};
