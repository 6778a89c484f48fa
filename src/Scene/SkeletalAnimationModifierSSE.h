// Linear blend skinning of one geometry object's meshes on the processor:
// each vertex follows a weighted blend of up to four bones, scene objects
// found by name that move by their own animation. Once per frame in which the
// clock moved, the positions, normals and tangent frames are recomputed with
// four-wide vector arithmetic into the meshes' buffer copies, which the
// buffer pools then upload. The skinned vertices are in world space, so the
// object's world transform becomes the identity.
#pragma once

#include "Scene/ObjectModifier.h"
#include "Utils/LocalTimer.h"

#include <d3dx9math.h>

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class GeomObject;
class Mesh;
class Scene;

class SkeletalAnimationModifierSSE : public ObjectModifier {
public:
    enum { BONE_SLOTS = 255, UNUSED_BONE = 255 };

    explicit SkeletalAnimationModifierSSE(Scene* scene);

    void Apply(Object* object) override;
    const char* GetTypeName() const override { return "SkeletalAnimationModifierSSE"; }
    // Binds the bones and takes every skinned mesh's bind pose in world
    // space from the object's current transforms.
    void Init(GeomObject* object);

    // A vertex in its bind pose, laid out for the blend.
    struct alignas(16) SkinVertex {
        float position[4]; // w 1
        float normal[4]; // w 0
        float weights[4];
        float texCoord0[2];
        int32_t influenceCount;
        uint8_t boneIndices[4]; // UNUSED_BONE marks an unused slot
        float texCoord1[2];
        float texCoord2[2];
    };
    struct alignas(16) TangentFrame {
        float tangent[4];
        float binormal[4];
    };
    struct SkinMeshData {
        Mesh* mesh;
        std::vector<SkinVertex> vertices;
        bool extraTexCoords = false; // the mesh has a second and third texture set
        std::vector<TangentFrame> tangents; // empty without a tangent buffer at Init
    };
    struct alignas(16) BoneBinding {
        D3DXMATRIX inverseBind;
        Object* bone = nullptr; // null while unbound
    };

    std::list<SkinMeshData> m_SkinMeshes;
    std::vector<BoneBinding> m_Bones;
    // One entry more than the bone slots: the unused-slot index reads the
    // identity instead of memory past the table. Unbound entries are the
    // identity too.
    std::vector<D3DXMATRIX> m_Palette;
    int m_nBoneCount = 0;
    bool m_bInitialised = false;
    Scene* m_pScene;
    CLocalTimer m_UpdateTimer;

private:
    void InitMesh(GeomObject* object, Mesh* mesh, unsigned index);
    void BindBones(GeomObject* object);
    void Blend(SkinMeshData& skin, uint8_t* vertices, uint8_t* tangents) const;
};
