// FVF codes as declarations, and declarations handed back.
#include "D3D9TestDevice.h"

#include "VertexDeclaration.h"

namespace {

TEST(FVF, VertexSizesFollowTheCode)
{
    const struct Case {
        DWORD fvf;
        UINT size;
    } cases[] = {
        {D3DFVF_XYZ, 12},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, 36},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE1(0), 12 + 4 + 12},
        {D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL, 12 + 12 + 4 + 12},
        {D3DFVF_XYZ | D3DFVF_TEX8, 12 + 64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, qmd3d9::FVFVertexSize(c.fvf)) << std::hex << c.fvf;
    EXPECT_TRUE(qmd3d9::ElementsFromFVF(D3DFVF_NORMAL).empty());
}

TEST(FVF, LastBetaBecomesBlendIndices)
{
    const auto elements = qmd3d9::ElementsFromFVF(D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4);
    ASSERT_EQ(4u, elements.size());
    EXPECT_EQ(D3DDECLTYPE_FLOAT3, elements[1].Type);
    EXPECT_EQ(D3DDECLUSAGE_BLENDWEIGHT, elements[1].Usage);
    EXPECT_EQ(D3DDECLTYPE_UBYTE4, elements[2].Type);
    EXPECT_EQ(D3DDECLUSAGE_BLENDINDICES, elements[2].Usage);
}

class Declarations : public d3d9test::DeviceTest { };

TEST_F(Declarations, GetDeclarationReturnsTheElementsWithTheEnd)
{
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_SHORT4, 0, D3DDECLUSAGE_TEXCOORD, 2},
                                          {2, 4, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexDeclaration(elements, &declaration));
    UINT count = 0;
    ASSERT_EQ(D3D_OK, declaration->GetDeclaration(nullptr, &count));
    ASSERT_EQ(4u, count);
    D3DVERTEXELEMENT9 back[4];
    declaration->GetDeclaration(back, &count);
    EXPECT_EQ(0, std::memcmp(elements, back, sizeof(back)));
    declaration->Release();
    const D3DVERTEXELEMENT9 bad[] = {{0, 0, 99, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->CreateVertexDeclaration(bad, &declaration));
    DWORD fvf = 0;
    m_pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    m_pDevice->GetFVF(&fvf);
    EXPECT_EQ(static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_DIFFUSE), fvf);
}

} // namespace
