#include "Graphics/TexMap.h"

#include "Scene/Camera.h"

#include <windows.h>

#include <cmath>

Map::CTextureSizeModifier* Map::SizeModifier = nullptr;
Camera* Map::ViewCamera = nullptr;
UINT Map::DiffuseMipLevels = 1;
UINT Map::DiffuseAlphaMipLevels = 1;
UINT Map::AlphaMipLevels = 1;
UINT Map::LightMipLevels = 1;

Map::Map()
{
    for (int i = 4; i < 10; ++i)
        m_StaticTransform[i] = static_cast<float>(rand()) * 1000.0f / 32767.0f;
    D3DXMatrixIdentity(&m_Transform);
}

void Map::SetAddressModes(WORD addressModes)
{
    m_uAddressModes = addressModes;
    m_AddressU = static_cast<D3DTEXTUREADDRESS>(((addressModes >> 2) & 3) + 1);
    m_AddressV = static_cast<D3DTEXTUREADDRESS>(((addressModes >> 4) & 3) + 1);
}

void Map::Update()
{
    if (m_Frames.empty() || !m_bTransformAnimated)
        return;
    const float t = static_cast<float>(m_TransformTimer.GetTime());
    const TransformAnimation& a = m_TransformAnimation;
    const float state[7] = {t * a.rotationSpeed, a.centreU, a.centreV, t * a.scrollU,
                            t * a.scrollV,       a.scaleU,  a.scaleV};
    std::copy(state, state + 7, m_TransformState);
    const D3DXVECTOR3 scaling(m_BaseScale.x * a.scaleU, m_BaseScale.y * a.scaleV, 0);
    const D3DXVECTOR3 centre(a.centreU, a.centreV, 0);
    const float half = state[0] / 2;
    const D3DXQUATERNION rotation(0, 0, std::sin(half), std::cos(half));
    const D3DXVECTOR3 translation(m_BaseOffset.x + state[3], m_BaseOffset.y + state[4], 0);
    D3DXMatrixTransformation(&m_Transform, nullptr, nullptr, &scaling, &centre, &rotation, &translation);
    // Two-component texture transforms read the translation from the third row.
    m_Transform._31 = m_Transform._41;
    m_Transform._32 = m_Transform._42;
    m_bDirty = true;
}

// The count is floored and wrapped into the frame list, so a timer running
// before zero after a time offset still cycles through the frames in order.
int Map::GetFrameIndex()
{
    if (m_iFixedFrame >= 0)
        return m_iFixedFrame;
    if (m_fFrameRate <= 0 || m_Frames.empty())
        return 0;
    const double count = std::floor(m_fFrameRate * m_FrameTimer.GetTime() + m_fTimeOffset);
    if (!std::isfinite(count))
        return 0;
    double index = std::fmod(count, static_cast<double>(m_Frames.size()));
    if (index < 0)
        index += static_cast<double>(m_Frames.size());
    return static_cast<int>(index) % static_cast<int>(m_Frames.size());
}

IDirect3DBaseTexture9* Map::GetCurrentTexture()
{
    const int index = GetFrameIndex();
    if (index < 0 || static_cast<size_t>(index) >= m_Frames.size())
        return nullptr;
    return m_Frames[index];
}

void Map::SetFrameRate(float rate)
{
    m_fTimeOffset = 0;
    m_FrameTimer.SetTime(0);
    m_fFrameRate = rate;
}

void Map::SetTimeOffset(float seconds) { m_FrameTimer.SetTime(-seconds); }

void Map::SetTransformAnimation(const TransformAnimation& animation, float startTime)
{
    m_bTransformAnimated = true;
    m_TransformTimer.SetTime(startTime);
    m_TransformAnimation = animation;
    const float reset[7] = {0, 0, 0, 0, 0, 1, 1};
    std::copy(reset, reset + 7, m_TransformState);
    D3DXMatrixIdentity(&m_Transform);
    m_bDirty = true;
}

void Map::SetStaticTransform(const float record[11])
{
    std::copy(record, record + 11, m_StaticTransform);
    m_bStaticTransformSet = true;
}

void Map::AddTextureFrame(IDirect3DBaseTexture9* texture)
{
    m_Frames.push_back(texture);
    m_bDirty = true;
}

DWORD Map::GetTransformFlags() const
{
    return !m_Frames.empty() && m_bTransformAnimated ? D3DTTFF_COUNT2 : D3DTTFF_DISABLE;
}

EnvironmentMap::EnvironmentMap(const EnvironmentMap& other)
    : Map(other)
    , m_pCube(other.m_pCube)
{
    if (m_pCube)
        m_pCube->AddRef();
}

EnvironmentMap& EnvironmentMap::operator=(const EnvironmentMap& other)
{
    if (this == &other)
        return *this;
    Map::operator=(other);
    if (other.m_pCube)
        other.m_pCube->AddRef();
    if (m_pCube)
        m_pCube->Release();
    m_pCube = other.m_pCube;
    return *this;
}

EnvironmentMap::~EnvironmentMap()
{
    if (m_pCube)
        m_pCube->Release();
}

void EnvironmentMap::TakeCube(IDirect3DCubeTexture9* cube)
{
    cube->AddRef();
    if (m_pCube)
        m_pCube->Release();
    m_pCube = cube;
    m_bCubeComplete = true;
}

void EnvironmentMap::Update()
{
    Map::Update();
    if (!m_pCube) {
        // Camera-space normals to texture space.
        m_Transform = D3DXMATRIX(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1);
        m_bDirty = true;
        return;
    }
    if (!ViewCamera)
        return;
    static const D3DXMATRIX cubeSpace = [] {
        D3DXMATRIX rotation, flip, result;
        D3DXMatrixRotationX(&rotation, -D3DX_PI / 2);
        D3DXMatrixScaling(&flip, 1, 1, -1);
        D3DXMatrixMultiply(&result, &rotation, &flip);
        return result;
    }();
    D3DXMATRIX inverseView;
    if (!D3DXMatrixInverse(&inverseView, nullptr, &ViewCamera->m_mView))
        return;
    inverseView._41 = inverseView._42 = inverseView._43 = 0;
    D3DXMatrixMultiply(&m_Transform, &inverseView, &cubeSpace);
    m_bDirty = true;
}

DWORD EnvironmentMap::GetTexCoordIndex() const
{
    return m_pCube ? D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR : D3DTSS_TCI_CAMERASPACENORMAL;
}

DWORD EnvironmentMap::GetTransformFlags() const { return m_pCube ? D3DTTFF_COUNT3 : D3DTTFF_COUNT2; }

IDirect3DBaseTexture9* EnvironmentMap::GetCurrentTexture()
{
    if (m_pCube)
        return m_pCube;
    return m_Frames.empty() ? nullptr : m_Frames[0];
}
