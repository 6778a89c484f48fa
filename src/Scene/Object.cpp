#include "Scene/Object.h"
#include "Scene/Prefetch.h"

#include "Scene/ObjectModifier.h"
#include "Scene/Scene.pb.h"
#include "Utils/Log.h"
#include "Utils/PackMetadata.h"

#include <algorithm>

Camera* Object::BillboardCamera = nullptr;

Object::Object(const std::string& name)
    : m_sName(name)
{
    D3DXMatrixIdentity(&m_mLocal);
    D3DXMatrixIdentity(&m_mWorld);
    m_pKeyFrames = std::make_shared<const std::vector<D3DXMATRIX>>();
    m_pKeyTimes = std::make_shared<const std::vector<float>>();
    m_FrameIndex.assign(1, 0);
}

Object::Object(const ScenePack::ObjectProperties& properties)
    : Object(properties.name())
{
    m_sParentName = properties.parentname();
    m_fFrameDuration = 1.0f / 30.0f;
    m_bCameraFacing = true;
    if (m_sName.starts_with("bb3")) {
        m_bBillboard = true;
        m_bUprightPlane = true;
    }
    m_nAnimTimeStart = properties.animtimestart();
    m_nAnimTimeEnd = properties.animtimeend();
    BuildKeyFrames(properties);
    if (properties.has_metadata())
        m_Metadata = ParsePackMetadata(properties.metadata(), "Object", m_sName);
}

Object::Object(const Object& source, const std::string& name)
    : Object(source)
{
    m_sName = name;
    m_Children.clear();
    m_bHasChildren = false;
    m_Modifiers.clear();
    m_PendingModifiers.clear();
    m_pParent = nullptr;
    if (source.m_pParent)
        source.m_pParent->AddChild(this);
}

void Object::AddChild(Object* child)
{
    if (child->m_pParent)
        child->m_pParent->RemoveChild(child);
    m_bHasChildren = true;
    child->m_pParent = this;
    child->m_sParentName = m_sName;
    m_Children.push_back(child);
}

void Object::RemoveChild(Object* child)
{
    auto it = std::find(m_Children.begin(), m_Children.end(), child);
    if (it != m_Children.end())
        m_Children.erase(it);
    m_bHasChildren = !m_Children.empty();
}

void Object::SetLocalMatrix(const D3DXMATRIX& matrix)
{
    m_mLocal = matrix;
    if (m_bStatic)
        MakeDynamic();
}

void Object::MakeDynamic()
{
    m_bStatic = false;
    for (Object* child : m_Children)
        child->MakeDynamic();
}

bool Object::SetDebugDraw(bool draw)
{
    m_bDebugDraw = draw;
    return true;
}

const D3DXVECTOR3* Object::GetPosition() const { return reinterpret_cast<const D3DXVECTOR3*>(&m_mWorld._41); }

const D3DXVECTOR3* Object::GetLocalPosition() const { return reinterpret_cast<const D3DXVECTOR3*>(&m_mLocal._41); }

void Object::UpdateTransform(const D3DXMATRIX& parentWorld)
{
    if (m_bStatic)
        return;
    StepAnimation();
    m_mWorld = m_mLocal * parentWorld;
    if (m_bBillboard && BillboardCamera)
        TurnTowardsCamera(BillboardCamera);
}

void Object::Update()
{
    for (ObjectModifier* modifier : m_Modifiers)
        modifier->Apply(this);
    m_Modifiers.insert(m_Modifiers.end(), m_PendingModifiers.begin(), m_PendingModifiers.end());
    m_PendingModifiers.clear();
    if (!m_bHasChildren)
        return;
    // Indexed, so a child that moves itself elsewhere during its update cannot
    // leave the walk on a dangling iterator.
    for (size_t i = 0; i < m_Children.size(); ++i) {
        // A child's step reads little, and the children lie apart in memory:
        // the one after next is fetched meanwhile.
        if (i + 2 < m_Children.size())
            PrefetchBytes(m_Children[i + 2], sizeof(Object));
        Object* child = m_Children[i];
        child->UpdateMeshAnimation();
        child->UpdateTransform(m_mWorld);
        child->Update();
    }
}

void DecomposeMatrix(const D3DXMATRIX& m, D3DXMATRIX* scale, D3DXMATRIX* rotation, D3DXMATRIX* translation)
{
    D3DXMatrixIdentity(scale);
    D3DXMatrixIdentity(rotation);
    for (int c = 0; c < 3; ++c) {
        D3DXVECTOR3 column(m.m[0][c], m.m[1][c], m.m[2][c]);
        float length = D3DXVec3Length(&column);
        scale->m[c][c] = length;
        D3DXVec3Normalize(&column, &column);
        for (int r = 0; r < 3; ++r)
            rotation->m[r][c] = column[r];
    }
    D3DXMatrixTranslation(translation, m._41, m._42, m._43);
}
