// The scene object with geometry: its meshes (each drawn with its material),
// per-object visibility and culling switches, a local bounding box, and one
// render-queue part per mesh through which the scene sorts and draws it.
#pragma once

#include "Scene/Mesh.h"
#include "Scene/Object.h"
#include "Scene/ObjectInformation.h"
#include "Scene/RenderQueue.h"
#include "Scene/SoftwareMesh.h"

#include <map>
#include <memory>
#include <vector>

namespace ScenePack {
class GeomObject;
}
class COctreeManager;
class GeomObject;
class Light;
class Scene;

// The render-queue entry of one mesh of a geometry object.
class GeomObjectPart : public RenderQueueObjectPart {
public:
    enum { OPAQUE_PRIORITY = 100000, TRANSPARENT_PRIORITY = 200000 };

    GeomObjectPart(GeomObject* owner, unsigned meshIndex);
    void Render() override;
    // Distance to the last applied camera plus mesh index / 10000, negated
    // for a transparent part; an opaque part's priority is fixed the first
    // time by the pool buffer its vertices are placed in.
    void UpdateSortKey() override;
    // The object's drawing fields and where the last draw found the mesh
    // list, the mesh and its buffers.
    void Prefetch() const override;
    // The scene that numbered the buffers is gone.
    static void ForgetVertexGroups();

    GeomObject* m_pOwner;
    unsigned m_nMeshIndex;
    bool m_bPriorityAssigned = false;
    bool m_bTransparent;

private:
    // Addresses the last draw read from, for Prefetch only: the mesh list is
    // public and may have changed since, so nothing is read through them.
    struct SeenAddresses {
        const void* meshList = nullptr;
        const void* mesh = nullptr;
        const void* indexBuffer = nullptr;
        const void* vertexBuffer = nullptr;
    };
    SeenAddresses m_Seen;
};

class GeomObject : public Object, public RenderQueueObject, public CObjectInformation {
public:
    // The lights put on the device this frame; the scene sets it.
    static const std::vector<Light*>* AppliedLights;

    explicit GeomObject(const std::string& name);
    // smoothNormals: the scene's choice for this object's name.
    GeomObject(const ScenePack::GeomObject& object, bool smoothNormals);
    // The copy Clone makes: every setting of source under name, attached to
    // source's parent, without render-queue parts and outside any octree;
    // deep gives each mesh buffers of its own, otherwise they are shared.
    GeomObject(const GeomObject& source, const std::string& name, bool deep);
    ~GeomObject() override;
    GeomObject(const GeomObject&) = delete;
    GeomObject& operator=(const GeomObject&) = delete;

    int GetType() const override { return TYPE_GEOMOBJECT; }
    bool HasGeometry() const override { return true; }
    bool IsTransparent() const override;
    bool IsVisible() const override { return m_bVisible; }
    // Leaves the octree first: a moving object cannot be culled by node.
    void MakeDynamic() override;

    unsigned GetPartCount() override { return unsigned(m_Meshes.size()); }
    RenderQueueObjectPart* GetPart(unsigned index) override;

    void SetVisible(bool visible, bool recursive);

    // A copy named name + suffix whose meshes draw with the scene's materials
    // of their material's name + suffix (copies made and entered when
    // missing). With attach it becomes a child of parent (this object's
    // parent when null) and, with a scene, a scene object; with recursive
    // the geometry children are cloned below it the same way. Without a
    // scene or attach the caller owns the copy.
    GeomObject* Clone(const std::string& suffix, Scene* scene, Object* parent, bool deep, bool attach, bool recursive);
    // Puts the world transform on the device and tests every mesh against
    // the view frustum; false when none lies inside it.
    bool PrepareMeshes();
    // Blends the meshes between the mesh frames at the animation's position
    // and fires the mesh animation events.
    void UpdateMeshAnimation() override;

    // What the picking display shows (GeomObjectInformation.cpp).
    std::string GetName() const override { return m_sName; }
    unsigned GetVertexCount() const override;
    unsigned GetFaceCount() const override;
    const D3DXVECTOR3* GetPosition() const override { return Object::GetPosition(); }
    bool HitTest(float x, float y, float* distance) override;
    GeomObject* GetGeomObject() override { return this; }

    // Vertex animation between mesh frames: plays the pack times from to to
    // (milliseconds), the clock starting at offset milliseconds.
    void StartMeshAnimation(unsigned from, unsigned to, unsigned offset, float speed, int loops, bool returnToStart);
    // The frame pair at the animation's position and the blend between them;
    // false (index 0) while it is not playing. A position before the first
    // frame time gives frame 0 with blend 0.
    bool GetMeshFrame(unsigned* index, float* blend, float* time);
    // Culls one mesh and draws it on the render-device state's device under
    // this object's world transform, render states and lights; false when it
    // was culled (or there is no device to draw on).
    bool RenderMesh(unsigned meshIndex);
    // Sets the object's depth-write, ambient and render-state overrides
    // through the render-device state, as each of its meshes is drawn.
    void ApplyRenderStates() const;

    // The debug display of one mesh (GeomObjectDebug.cpp), by the debug
    // display bits: DEBUG_AXES lines along the object's axes, DEBUG_BOX its
    // world box, DEBUG_LABEL its name where it stands on screen and
    // DEBUG_EDGE_LABEL at the screen's edge when it stands outside (mesh 0
    // only), DEBUG_MESH the mesh's own display.
    void DrawDebugInfo(unsigned meshIndex);

    // World-space box over the meshes (and with recursive over geometry
    // children); FLT_MAX and -FLT_MAX when there is nothing.
    D3DXVECTOR3 GetBoundingBoxMin(bool recursive) const;
    D3DXVECTOR3 GetBoundingBoxMax(bool recursive) const;
    // The screen rectangle of the world box under camera's view and
    // projection in viewport. Without any visible corner or edge point the
    // minima stay FLT_MAX and the maxima -FLT_MAX.
    void GetScreenBounds(const Camera& camera, const D3DVIEWPORT9& viewport, float* minX, float* minY, float* maxX,
                         float* maxY) const;

    struct MeshAnimation {
        float fDuration = 0.0f; // seconds
        float fStartTime = 0.0f;
        int nLoops = 0; // -1 plays without end
        bool bPlaying = false;
        bool bReturnToStart = false;
        CLocalTimer Clock;
        std::vector<float> FrameTimes; // seconds, one per mesh frame
    };

    // The positions and normals of one pack mesh frame, one per mesh.
    struct MeshFrame {
        float fTime; // seconds
        std::vector<SoftwareMesh*> Meshes; // one reference each
    };

    std::vector<Mesh*> m_Meshes; // one reference each
    MeshAnimation m_MeshAnimation;
    std::vector<MeshFrame> m_MeshFrames; // filled when there are two or more
    std::vector<AnimationEvent> m_MeshAnimationEvents;
    float m_fPrevMeshEventTime = 0.0f;
    std::vector<Light*> m_ExcludingLights; // switched off while this object is drawn
    bool m_bHasExcludingLights = false;
    // Render states set while the object draws: the z-write always, the
    // others when switched on, then the custom ones by state number.
    struct RenderStateOverride {
        bool bEnabled = false;
        DWORD dwValue = 0;
    };
    DWORD m_dwZWrite = TRUE;
    D3DCOLOR m_dwAmbient = 0;
    bool m_bAmbientOverride = false;
    RenderStateOverride m_SrcBlend, m_DestBlend, m_FogColor, m_AlphaTest, m_FogEnable, m_DepthBias, m_AlphaBlend,
        m_FogDensity;
    std::map<D3DRENDERSTATETYPE, DWORD> m_CustomRenderStates;
    enum {
        DEBUG_AXES = 0x1,
        DEBUG_BOX = 0x2,
        DEBUG_LABEL = 0x8,
        DEBUG_EDGE_LABEL = 0x10,
        DEBUG_MESH = 0x20,
        DEBUG_ALL = 0x3F // the six bits picking switches
    };
    int32_t m_iDebugBits = 0;
    bool m_bVisible = true;
    bool m_bOccludable = true;
    bool m_bCullable = true;
    bool m_bCulled = false;
    COctreeManager* m_pOctree = nullptr; // the octree that holds this object
    D3DXVECTOR3 m_vBoundsMin{0, 0, 0};
    D3DXVECTOR3 m_vBoundsMax{0, 0, 0};
    std::vector<std::shared_ptr<GeomObjectPart>> m_Parts;

    bool m_bLightRangeTest = true;

private:
    // Clone with the copy's parent (null: none) and whether the scene takes it.
    GeomObject* CloneUnder(const std::string& suffix, Scene* scene, Object* home, bool deep, bool addToScene,
                           bool recursive);
    // Switches off the lights that exclude this object or cannot reach its
    // box; returns them for RestoreLights.
    std::vector<Light*> DisableLights();
    static void RestoreLights(const std::vector<Light*>& lights);
    void GetBoundingBox(bool recursive, D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) const;
};

// Whether a light at lightPosition with range reaches the object-space box
// of an object placed by world.
bool LightReachesBox(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax, float range, const D3DXMATRIX& world,
                     const D3DXVECTOR3& lightPosition);

// The screen rectangle of a world box; see GeomObject::GetScreenBounds.
void ComputeScreenBounds(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax, const D3DXMATRIX& viewProjection,
                         const D3DVIEWPORT9& viewport, float* minX, float* minY, float* maxX, float* maxY);
