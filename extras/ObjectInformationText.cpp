// What the screensaver file adds to the picking registry: the click that
// picks (and cycles through stacked objects) and the picked object's
// description as text lines.
#include "Graphics/DebugInfo.h"
#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/ObjectInformation.h"
#include "ObjectInformationText.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// The six debug display bits a pick switches on its object.
void SwitchDebugDisplay(Object* object, bool on)
{
    if (auto* geom = dynamic_cast<GeomObject*>(object))
        geom->m_iDebugBits =
            on ? geom->m_iDebugBits | GeomObject::DEBUG_ALL : geom->m_iDebugBits & ~GeomObject::DEBUG_ALL;
}

std::string Format(const char* format, ...)
{
    char buffer[2046];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return buffer;
}

} // namespace

void CObjectInformationRegistry::OnClick(int button, float x, float y)
{
    if (button == 1) {
        if (auto* geom = dynamic_cast<GeomObject*>(m_pSelected)) {
            const bool visible = !geom->m_bVisible;
            geom->m_bVisible = visible;
            for (Object* child : geom->m_Children) {
                if (child->GetType() == Object::TYPE_GEOMOBJECT)
                    static_cast<GeomObject*>(child)->SetVisible(visible, true);
            }
        }
        return;
    }
    if (button != 0)
        return;
    if (x != m_fLastPickX || y != m_fLastPickY)
        m_nLastPickIndex = -1;

    struct Hit {
        float distance;
        int index;
    };
    std::vector<Hit> hits;
    for (int i = 0; i < int(m_Registered.size()); ++i) {
        float distance = 0.0f;
        if (m_Registered[i]->m_bEnabled && m_Registered[i]->HitTest(x, y, &distance) && distance > 0.0f)
            hits.push_back({distance, i});
    }
    if (hits.empty())
        return;
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.distance < b.distance; });
    auto last = std::find_if(hits.begin(), hits.end(), [this](const Hit& h) { return h.index == m_nLastPickIndex; });
    const int chosen = last == hits.end() || last + 1 == hits.end() ? hits.front().index : (last + 1)->index;
    m_nLastPickIndex = chosen;

    CObjectInformation* information = m_Registered[chosen];
    if (m_pSelected && m_pSelectedInformation == information) {
        SwitchDebugDisplay(m_pSelected, false);
        m_pSelected = nullptr;
        m_pSelectedInformation = nullptr;
        return;
    }
    SwitchDebugDisplay(m_pSelected, false);
    m_pSelected = information->GetGeomObject();
    m_pSelectedInformation = m_pSelected ? information : nullptr;
    SwitchDebugDisplay(m_pSelected, true);
    m_fLastPickX = x;
    m_fLastPickY = y;
}

void CObjectInformationRegistry::BuildInfoText()
{
    auto* geom = dynamic_cast<GeomObject*>(m_pSelected);
    if (!geom)
        return;
    LoadLabelFont();
    m_LabelText.Clear();
    CDebugInfo* debug = CDebugInfo::GetInstance();
    auto addLine = [debug](const std::string& line) { debug->AddInfoLine("%s", line.c_str()); };
    const D3DXVECTOR3 position = *static_cast<CObjectInformation*>(geom)->GetPosition();
    addLine(Format("Object: %s", geom->GetName().c_str()));
    addLine(Format("Position: %f, %f, %f", position.x, position.y, position.z));
    addLine(Format("Animation time: %f", float(geom->m_Animation.Clock.GetTime())));
    if (m_pCamera) {
        D3DXVECTOR3 offset = position - *m_pCamera->GetPosition();
        addLine(Format("Distance from camera: %f", D3DXVec3Length(&offset)));
    }
    if (geom->m_pParent)
        addLine(Format("Parent: %s", geom->m_pParent->m_sName.c_str()));
    addLine(Format("Visible: %s", geom->IsVisible() ? "true" : "false"));

    static const char* const kMapLetters[] = {"D", "D", "D", "B", "E", "A", "L", "Da", "Ea", "P", "S"};
    for (unsigned i = 0; i < geom->m_Meshes.size(); ++i) {
        const Mesh& mesh = *geom->m_Meshes[i];
        Material* material = mesh.m_pMaterial;
        std::string line =
            Format("Mesh %u: [faces: %u   vertices: %u", i, mesh.m_dwTriangleCount, mesh.m_dwVertexCount);
        if (material) {
            line += Format("   material: %s", material->m_sName.c_str()) + "   maps: ";
            const auto& slots = material->m_Effect.m_Slots;
            for (size_t id = 0; id < slots.size() && id < std::size(kMapLetters); ++id) {
                if (slots[id].present)
                    line += kMapLetters[id];
            }
        }
        addLine(line);
        if (material)
            addLine(Format("   effect: %s", material->m_Effect.m_Effect.GetName().c_str()));
        addLine("   format: " + DescribeVertexFormat(mesh) + "\n");
        if (material) {
            const D3DMATERIAL9& m = material->m_D3DMaterial;
            addLine(Format("   material props: (D %s, A %s, S %s)",
                           FormatColor(m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a).c_str(),
                           FormatColor(m.Ambient.r, m.Ambient.g, m.Ambient.b, m.Ambient.a).c_str(),
                           FormatColor(m.Specular.r, m.Specular.g, m.Specular.b, m.Specular.a).c_str()));
        }
        std::string metadata = material && !material->m_Metadata.is_null() ? material->m_Metadata.dump() : "";
        addLine("   metadata: " + metadata + "]");
    }
}

std::string FormatColor(float r, float g, float b, float a) { return Format("%.2f %.2f %.2f %.2f", r, g, b, a); }

std::string DescribeVertexFormat(const Mesh& mesh)
{
    const DWORD fvf = mesh.m_dwFVF;
    std::string text = "S: ";
    switch (fvf & 0x400E) {
    case 0x2:
        text += "POSITION ";
        break;
    case 0x4:
        text += "POSITION_RHW ";
        break;
    case 0x6:
        text += "POSITION_B1 ";
        break;
    case 0x8:
        text += "POSITION_B2 ";
        break;
    case 0xA:
        text += "POSITION_B3 ";
        break;
    case 0xC:
        text += "POSITION_B4 ";
        break;
    case 0xE:
        text += "POSITION_B5 ";
        break;
    case 0x4002:
        text += "POSITION_W ";
        break;
    default:
        break;
    }
    if (fvf & 0x10)
        text += "NORMAL ";
    if (fvf & 0x40)
        text += "COLOR0 ";
    if (fvf & 0x80)
        text += "COLOR1 ";
    static const char* const kSizes[] = {"(2) ", "(3) ", "(4) ", "(1) "};
    const int sets = int((fvf >> 8) & 0xF);
    for (int i = 0; i < sets; ++i)
        text += Format("TEXCOORD%i", i) + kSizes[(fvf >> (16 + 2 * i)) & 3];
    if (mesh.m_pMaterial && mesh.m_pMaterial->NeedsTangents())
        text += " S: TANGENT BINORMAL ";
    if (!mesh.m_SkinData.empty())
        text += " S: TEXCOORD0(3) BLENDINDICES ";
    return text;
}
