// The methods of "lua_Object" and "lua_GeomObject".
#include "Scene/LuaBinding.h"
#include "Scene/LuaSceneApi.h"
#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Scene/SkeletalAnimationModifierSSE.h"

#include <cmath>
#include <memory>

lua_Object* LuaToAnyObject(lua_State* state, int index)
{
    if (lua_Object* object = LuaToNative<lua_Object>(state, index))
        return object;
    return LuaToNative<lua_GeomObject>(state, index);
}

namespace {

constexpr float kDegrees = 0.017453294f;

void PushVector(lua_State* state, const D3DXVECTOR3& v)
{
    lua_createtable(state, 3, 0);
    const float values[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i) {
        lua_pushnumber(state, values[i]);
        lua_rawseti(state, -2, i + 1);
    }
    lua_getfield(state, LUA_GLOBALSINDEX, "Vector");
    if (lua_istable(state, -1))
        lua_setmetatable(state, -2);
    else
        lua_pop(state, 1);
}

// Without an attached object a method has nothing to work on.
bool Attached(lua_State* state, const lua_Object& self, const char* function)
{
    if (self.m_pObject)
        return true;
    LogPrintf(&MainLog, "Error at function %s: the userdata has no attached object\n", function);
    lua_settop(state, 0);
    return false;
}

void UpdateWorld(Object* object)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    object->UpdateTransform(object->m_pParent ? object->m_pParent->m_mWorld : identity);
}

int GetPosition(lua_State* state, lua_Object& self)
{
    if (!Attached(state, self, "lua_Object::GetPosition"))
        return 0;
    lua_settop(state, 0);
    PushVector(state, *self.m_pObject->GetPosition());
    return 1;
}

int SetPosition(lua_State* state, lua_Object& self)
{
    if (!Attached(state, self, "Object::SetPosition"))
        return 0;
    if (lua_gettop(state) != 3 || !LuaAreNumbers(state, 1, 3)) {
        LogPrintf(&MainLog, "Object Error: bad parameters at function Object::SetPosition\n");
        LogPrintf(&MainLog, "\tObject name: \"%s\"\n", self.m_pObject->m_sName.c_str());
        lua_settop(state, 0);
        return 0;
    }
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, float(lua_tonumber(state, 1)), float(lua_tonumber(state, 2)),
                          float(lua_tonumber(state, 3)));
    lua_settop(state, 0);
    self.m_pObject->SetLocalMatrix(m);
    UpdateWorld(self.m_pObject);
    return 0;
}

int AddAnimationOfKind(lua_State* state, lua_Object& self, AnimationController::Kind kind)
{
    if (!Attached(state, self, "AnimationController::AddAnimation"))
        return 0;
    if (lua_gettop(state) != 3 || !lua_isstring(state, 1) || !LuaAreNumbers(state, 2, 2)) {
        LogPrintf(&MainLog, "Units Error: bad parameters at function AnimationController::AddAnimation\n");
        if (kind == AnimationController::MESH)
            LogPrintf(&MainLog, "\tlua_GeomObject name: \"%s\"\n", self.m_pObject->m_sName.c_str());
        lua_settop(state, 0);
        return 0;
    }
    self.m_Animations.Add(lua_tostring(state, 1), self.m_pObject, float(lua_tonumber(state, 2)),
                          float(lua_tonumber(state, 3)), kind);
    lua_settop(state, 0);
    return 0;
}

int AddAnimation(lua_State* state, lua_Object& self)
{
    return AddAnimationOfKind(state, self, AnimationController::KEY_FRAME);
}

int AddMeshAnimation(lua_State* state, lua_Object& self)
{
    return AddAnimationOfKind(state, self, AnimationController::MESH);
}

int StartAnimation(lua_State* state, lua_Object& self)
{
    if (!Attached(state, self, "AnimationController::Start"))
        return 0;
    if (lua_gettop(state) != 4 || !lua_isstring(state, 1) || !lua_isnumber(state, 2) ||
        lua_type(state, 3) != LUA_TBOOLEAN || lua_type(state, 4) != LUA_TBOOLEAN) {
        LogPrintf(&MainLog, "Units Error: bad parameters at function AnimationController::Start\n");
        lua_settop(state, 0);
        return 0;
    }
    const std::string name = lua_tostring(state, 1);
    const int loops = int(lua_tonumber(state, 2));
    const bool recursive = lua_toboolean(state, 3), returnToStart = lua_toboolean(state, 4);
    lua_settop(state, 0);
    self.m_Animations.Start(name, loops, recursive, returnToStart);
    return 0;
}

int StopAnimation(lua_State* state, lua_Object& self)
{
    if (!Attached(state, self, "AnimationController::Stop"))
        return 0;
    if (lua_gettop(state) != 2 || !lua_isstring(state, 1) || lua_type(state, 2) != LUA_TBOOLEAN) {
        LogPrintf(&MainLog, "Units Error: bad parameters at function AnimationController::Stop\n");
        lua_settop(state, 0);
        return 0;
    }
    const std::string name = lua_tostring(state, 1);
    lua_settop(state, 0);
    self.m_Animations.Stop(name);
    return 0;
}

int IsAnimationStarted(lua_State* state, lua_Object& self)
{
    if (!Attached(state, self, "lua_Object::IsAnimationStarted"))
        return 0;
    if (lua_gettop(state) != 1 || !lua_isstring(state, 1)) {
        LogPrintf(&MainLog,
                  "Object Error: bad parameter(1) at function lua_Object::IsAnimationStarted. expected string\n");
        lua_settop(state, 0);
        lua_pushboolean(state, false);
        return 1;
    }
    bool known;
    const bool started = self.m_Animations.IsStarted(lua_tostring(state, 1), &known);
    lua_settop(state, 0);
    lua_pushboolean(state, started);
    return 1;
}

int SetAnimationSpeed(lua_State* state, lua_Object& self)
{
    if (!Attached(state, self, "lua_Object::SetAnimationSpeeed"))
        return 0;
    if (lua_gettop(state) != 2 || !lua_isstring(state, 1)) {
        LogPrintf(&MainLog, "Error: bad parameter(1) at function lua_Object::SetAnimationSpeeed. expected string\n");
        lua_settop(state, 0);
        return 0;
    }
    if (!lua_isnumber(state, 2)) {
        LogPrintf(&MainLog, "Error: bad parameter(2) at function lua_Object::SetAnimationSpeeed. expected number\n");
        lua_settop(state, 0);
        return 0;
    }
    const std::string name = lua_tostring(state, 1);
    const float speed = float(lua_tonumber(state, 2));
    lua_settop(state, 0);
    self.m_Animations.SetSpeed(name, speed);
    return 0;
}

// Attaches other under parent (null: the scene root), keeping its world place.
int Relink(lua_State* state, lua_Object& self, bool link)
{
    const char* function = link ? "lua_Object::Link" : "lua_Object::Unlink";
    lua_Object* other = lua_gettop(state) == 1 ? LuaToAnyObject(state, 1) : nullptr;
    lua_settop(state, 0);
    if (!other) {
        LogPrintf(&MainLog, "%s wrong argument passed\n", function);
        return 0;
    }
    Object* parent = link ? self.m_pObject : (self.m_pScene ? self.m_pScene->m_pRoot : nullptr);
    if (!other->m_pObject || !parent) {
        LogPrintf(&MainLog, "%s lua_Object does not have attached Object\n", function);
        return 0;
    }
    Object* child = other->m_pObject;
    // A parent may not become its own descendant.
    for (Object* p = parent; p; p = p->m_pParent) {
        if (p == child) {
            LogPrintf(&MainLog, "%s wrong argument passed\n", function);
            return 0;
        }
    }
    D3DXMATRIX inverse, local;
    if (!D3DXMatrixInverse(&inverse, nullptr, &parent->m_mWorld))
        D3DXMatrixIdentity(&inverse);
    local = child->m_mWorld * inverse;
    if (child->m_pParent)
        child->m_pParent->RemoveChild(child);
    parent->AddChild(child);
    child->SetLocalMatrix(local);
    UpdateWorld(child);
    return 0;
}

int Link(lua_State* state, lua_Object& self) { return Relink(state, self, true); }
int Unlink(lua_State* state, lua_Object& self) { return Relink(state, self, false); }

int GetName(lua_State* state, lua_Object& self)
{
    lua_settop(state, 0);
    lua_pushstring(state, self.m_pObject ? self.m_pObject->m_sName.c_str() : "");
    return 1;
}

int GetParentName(lua_State* state, lua_Object& self)
{
    lua_settop(state, 0);
    lua_pushstring(state,
                   self.m_pObject && self.m_pObject->m_pParent ? self.m_pObject->m_pParent->m_sName.c_str() : "");
    return 1;
}

int OutputDebugInfo(lua_State* state, lua_Object& self)
{
    if (lua_gettop(state) != 1 || lua_type(state, 1) != LUA_TBOOLEAN) {
        LogPrintf(&MainLog, "Object Error: bad parameters at function lua_Object::OutputDebugInfo\n");
        lua_settop(state, 0);
        return 0;
    }
    self.m_bDebugOutput = lua_toboolean(state, 1);
    lua_settop(state, 0);
    return 0;
}

int SetBoundingBoxSize(lua_State* state, lua_Object& self)
{
    if (lua_gettop(state) != 1 || !lua_isnumber(state, 1)) {
        LogPrintf(&MainLog, "Object Error: bad parameters at function lua_Object::SetBoundingBoxSize\n");
        lua_settop(state, 0);
        return 0;
    }
    self.m_fBoundingBoxSize = float(lua_tonumber(state, 1));
    lua_settop(state, 0);
    return 0;
}

int SetStartAnimationFromParent(lua_State* state, lua_Object& self)
{
    if (!Attached(state, self, "lua_Object::SetStartAnimationFromParent"))
        return 0;
    for (int i = 1; i <= 2; ++i) {
        if (lua_gettop(state) != 2 || lua_type(state, i) != LUA_TBOOLEAN) {
            LogPrintf(&MainLog,
                      "Error at function lua_Object::SetStartAnimationFromParent bad parameter %d expected boolean.\n",
                      i);
            lua_settop(state, 0);
            return 0;
        }
    }
    const bool recursive = lua_toboolean(state, 1), value = lua_toboolean(state, 2);
    lua_settop(state, 0);
    self.m_pObject->SetStartAnimationFromParent(value, recursive);
    return 0;
}

int GetDistanceToCamera(lua_State* state, lua_Object& self)
{
    lua_settop(state, 0);
    Camera* camera = self.m_pScene ? self.m_pScene->m_pCurrentCamera : nullptr;
    if (!self.m_pObject || !camera) {
        lua_pushnumber(state, 0);
        return 1;
    }
    D3DXVECTOR3 offset = *self.m_pObject->GetPosition() - *camera->GetPosition();
    lua_pushnumber(state, D3DXVec3Length(&offset));
    return 1;
}

void LogHierarchy(const Object* object, int depth)
{
    LogPrintf(&MainLog, "%s\"%s\"\n", std::string(size_t(depth), '-').c_str(), object->m_sName.c_str());
    for (const Object* child : object->m_Children)
        LogHierarchy(child, depth + 1);
}

int PrintHierarchyToLog(lua_State* state, lua_Object& self)
{
    lua_settop(state, 0);
    if (!self.m_pObject)
        return 0;
    LogPrintf(&MainLog, "Hierarchy.\n");
    LogHierarchy(self.m_pObject, 0);
    return 0;
}

int CopyMatrix(lua_State* state, lua_Object& self, bool world, const char* function)
{
    lua_Object* other = lua_gettop(state) == 1 ? LuaToAnyObject(state, 1) : nullptr;
    LuaStackCheck(state, function, 1);
    lua_settop(state, 0);
    if (!other || !other->m_pObject || !self.m_pObject) {
        LogPrintf(&MainLog, "Error at function %s: expected a lua_Object with an attached object\n", function);
        return 0;
    }
    self.m_pObject->SetLocalMatrix(world ? other->m_pObject->m_mWorld : other->m_pObject->m_mLocal);
    UpdateWorld(self.m_pObject);
    return 0;
}

int SetMatrixFromObject(lua_State* state, lua_Object& self)
{
    return CopyMatrix(state, self, false, "lua_Object::SetMatrixFromObject");
}

int SetMatrixFromObjectAbs(lua_State* state, lua_Object& self)
{
    return CopyMatrix(state, self, true, "lua_Object::SetMatrixFromObjectAbs");
}

// local := change * local, or local * change when after is set.
int ChangeLocal(lua_State* state, lua_Object& self, const char* function, bool after,
                D3DXMATRIX* (*make)(D3DXMATRIX*, float), float scale)
{
    if (!Attached(state, self, function))
        return 0;
    if (lua_gettop(state) != 1 || !lua_isnumber(state, 1)) {
        LogPrintf(&MainLog, "Object Error: bad parameter (1) at function %s expected number\n", function);
        lua_settop(state, 0);
        return 0;
    }
    D3DXMATRIX change;
    make(&change, float(lua_tonumber(state, 1)) * scale);
    lua_settop(state, 0);
    const D3DXMATRIX& local = self.m_pObject->m_mLocal;
    self.m_pObject->SetLocalMatrix(after ? local * change : change * local);
    UpdateWorld(self.m_pObject);
    return 0;
}

D3DXMATRIX* Scaling(D3DXMATRIX* out, float factor) { return D3DXMatrixScaling(out, factor, factor, factor); }

int RotateX(lua_State* state, lua_Object& self)
{
    return ChangeLocal(state, self, "lua_Object::RotateX", false, D3DXMatrixRotationX, kDegrees);
}
int RotateY(lua_State* state, lua_Object& self)
{
    return ChangeLocal(state, self, "lua_Object::RotateY", false, D3DXMatrixRotationY, kDegrees);
}
int RotateZ(lua_State* state, lua_Object& self)
{
    return ChangeLocal(state, self, "lua_Object::RotateZ", false, D3DXMatrixRotationZ, kDegrees);
}
int RotateParentZ(lua_State* state, lua_Object& self)
{
    return ChangeLocal(state, self, "lua_Object::RotateParentZ", true, D3DXMatrixRotationZ, kDegrees);
}
int SetScale(lua_State* state, lua_Object& self)
{
    return ChangeLocal(state, self, "lua_Object::SetScale", false, Scaling, 1.0f);
}

int GetEulerAngles(lua_State* state, lua_Object& self)
{
    LuaStackCheck(state, "lua_Object::GetEulerAngles", 0);
    lua_settop(state, 0);
    if (!self.m_pObject) {
        lua_pushnil(state);
        return 1;
    }
    const D3DXMATRIX& w = self.m_pObject->m_mWorld;
    const float first = std::asin(std::clamp(w._13, -1.0f, 1.0f));
    const float second = std::atan2(w._31, w._32);
    PushVector(state, D3DXVECTOR3(first, first >= 1.5707964f ? second : -second, 0));
    return 1;
}

int Clone(lua_State* state, lua_Object& self)
{
    if (!Attached(state, self, "lua_Object::Clone"))
        return 0;
    if (lua_gettop(state) != 1 || !lua_isstring(state, 1) || !self.m_pScene) {
        LogPrintf(&MainLog, "Object Error: bad parameters at function lua_Object::Clone\n");
        lua_settop(state, 0);
        return 0;
    }
    const std::string name = self.m_pObject->m_sName + lua_tostring(state, 1);
    lua_settop(state, 0);
    // The copy hangs under the original's parent: a copy whose name is taken
    // stays in the tree, owned by the scene, rather than leave its parent a
    // dangling child.
    auto* copy = new Object(*self.m_pObject, name);
    if (!self.m_pScene->AddObject(copy))
        self.m_pScene->m_Unnamed.emplace_back(copy);
    return 0;
}

// Copies the scene's geometry object source, with its geometry children,
// as newName: the copy's suffix is what newName adds to source.
int CloneGeometry(lua_State* state, lua_Object& self)
{
    if (!Attached(state, self, "lua_GeomObject::Clone"))
        return 0;
    GeomObject* source = nullptr;
    std::string suffix;
    if (lua_gettop(state) == 2 && lua_isstring(state, 1) && lua_isstring(state, 2) && self.m_pScene) {
        const std::string sourceName = lua_tostring(state, 1), newName = lua_tostring(state, 2);
        if (newName.size() > sourceName.size() && newName.compare(0, sourceName.size(), sourceName) == 0) {
            source = self.m_pScene->FindGeomObject(sourceName);
            suffix = newName.substr(sourceName.size());
        }
    }
    lua_settop(state, 0);
    if (!source) {
        LogPrintf(&MainLog, "Object Error: bad parameters at function lua_GeomObject::Clone\n");
        return 0;
    }
    source->Clone(suffix, self.m_pScene, nullptr, false, true, true);
    return 0;
}

// Nothing makes "Unit" userdata yet: every argument is refused.
int GetDistanceToUnit(lua_State* state, lua_Object&)
{
    LogPrintf(&MainLog, "Error at function lua_Object::GetDistanceToUnit bad parameter 1, expected unit.\n");
    lua_settop(state, 0);
    lua_pushnumber(state, 0);
    return 1;
}

// lua_GeomObject only.
GeomObject* Geom(lua_Object& self) { return static_cast<GeomObject*>(self.m_pObject); }

int IsVisible(lua_State* state, lua_Object& self)
{
    lua_settop(state, 0);
    lua_pushboolean(state, self.m_pObject && self.m_pObject->IsVisible());
    return 1;
}

int SetVisible(lua_State* state, lua_Object& self)
{
    if (!self.m_pObject || lua_gettop(state) != 1 || lua_type(state, 1) != LUA_TBOOLEAN) {
        LogPrintf(&MainLog, "Object Error: bad parameters at function lua_GeomObject::SetVisible\n");
        lua_settop(state, 0);
        return 0;
    }
    const bool visible = lua_toboolean(state, 1);
    lua_settop(state, 0);
    Geom(self)->SetVisible(visible, false);
    return 0;
}

int AddSkeletalAnimation(lua_State* state, lua_Object& self)
{
    if (lua_gettop(state) != 4 || !lua_isstring(state, 1) || !lua_isstring(state, 2) || !LuaAreNumbers(state, 3, 2) ||
        !self.m_pScene) {
        LogPrintf(&MainLog, "Units Error: bad parameters at function AnimationController::AddAnimation\n");
        lua_settop(state, 0);
        return 0;
    }
    const std::string geomName = lua_tostring(state, 1), animation = lua_tostring(state, 2);
    const float start = float(lua_tonumber(state, 3)), end = float(lua_tonumber(state, 4));
    lua_settop(state, 0);
    GeomObject* skinned = self.m_pScene->FindGeomObject(geomName);
    if (!skinned) {
        LogPrintf(&MainLog, "Error while adding animation no GeomObject with name \"%s\"\n", geomName.c_str());
    } else if (!skinned->m_Modifiers.empty() &&
               std::string(skinned->m_Modifiers.back()->GetTypeName()) == "SkeletalAnimationModifierSSE") {
        // Already deformed by an earlier call.
    } else {
        static std::vector<std::shared_ptr<SkeletalAnimationModifierSSE>> skinnedObjects;
        auto modifier = std::make_shared<SkeletalAnimationModifierSSE>(self.m_pScene);
        skinnedObjects.push_back(modifier);
        skinned->m_Modifiers.push_back(modifier.get());
        skinned->SetVisible(true, true);
        const D3DXMATRIX world = skinned->m_mWorld;
        D3DXMATRIX identity;
        skinned->SetLocalMatrix(*D3DXMatrixIdentity(&identity));
        skinned->Update();
        skinned->m_mWorld = world;
        for (Mesh* mesh : skinned->m_Meshes)
            mesh->m_bCulling = false;
        skinned->MakeDynamic();
    }
    if (!self.m_pObject) {
        LogPrintf(&MainLog, "Error while adding animation no object with name \"%s\"\n", animation.c_str());
        return 0;
    }
    self.m_Animations.Add(animation, self.m_pObject, start, end, AnimationController::SKELETAL);
    return 0;
}

int SetMaterial(lua_State* state, lua_Object& self)
{
    if (lua_gettop(state) != 2 || !lua_isstring(state, 1)) {
        LogPrintf(&MainLog,
                  "lua_GeomObject Error: bad parameter 1 at function lua_GeomObject::SetMaterial expected string.\n");
        lua_settop(state, 0);
        return 0;
    }
    if (!lua_isnumber(state, 2)) {
        LogPrintf(&MainLog,
                  "lua_GeomObject Error: bad parameter 2 at function lua_GeomObject::SetMaterial expected number.\n");
        lua_settop(state, 0);
        return 0;
    }
    const std::string name = lua_tostring(state, 1);
    const double number = lua_tonumber(state, 2);
    lua_settop(state, 0);
    if (!self.m_pObject || !self.m_pScene)
        return 0;
    Material* material = self.m_pScene->FindMaterial(name);
    if (!material) {
        LogPrintf(&MainLog, "Error at function lua_GeomObject::SetMaterial, no material with name %s.\n", name.c_str());
        return 0;
    }
    const int count = int(Geom(self)->m_Meshes.size());
    if (!(number >= 0 && number < count)) {
        LogPrintf(&MainLog, "Error at function lua_GeomObject::SetMaterial, mesh number must be in range [%d, %d].\n",
                  0, count - 1);
        return 0;
    }
    Mesh* mesh = Geom(self)->m_Meshes[size_t(number)];
    mesh->m_pMaterial = material;
    mesh->m_sMaterialName = name;
    mesh->m_bTransparent = material->IsTransparent();
    return 0;
}

int GetMaterialName(lua_State* state, lua_Object& self)
{
    if (lua_gettop(state) != 1 || !lua_isnumber(state, 1)) {
        LogPrintf(&MainLog, "lua_GeomObject Error: bad parameter 1 at function lua_GeomObject::GetMaterialName "
                            "expected number.\n");
        lua_settop(state, 0);
        lua_pushnil(state);
        return 1;
    }
    const double number = lua_tonumber(state, 1);
    lua_settop(state, 0);
    const int count = self.m_pObject ? int(Geom(self)->m_Meshes.size()) : 0;
    if (!(number >= 0 && number < count)) {
        LogPrintf(&MainLog,
                  "Error at function lua_GeomObject::GetMaterialName, mesh number must be in range [%d, %d].\n", 0,
                  count - 1);
        lua_pushstring(state, "");
        return 1;
    }
    const Mesh* mesh = Geom(self)->m_Meshes[size_t(number)];
    lua_pushstring(state, mesh->m_pMaterial ? mesh->m_pMaterial->m_sName.c_str() : mesh->m_sMaterialName.c_str());
    return 1;
}

template <class Self>
std::vector<LuaMethod> CommonMethods()
{
    return {
        {"GetPosition", LuaDispatch<Self, lua_Object, GetPosition>},
        {"SetPosition", LuaDispatch<Self, lua_Object, SetPosition>},
        {"AddAnimation", LuaDispatch<Self, lua_Object, AddAnimation>},
        {"StartAnimation", LuaDispatch<Self, lua_Object, StartAnimation>},
        {"StopAnimation", LuaDispatch<Self, lua_Object, StopAnimation>},
        {"Link", LuaDispatch<Self, lua_Object, Link>},
        {"Unlink", LuaDispatch<Self, lua_Object, Unlink>},
        {"GetName", LuaDispatch<Self, lua_Object, GetName>},
        {"IsAnimationStarted", LuaDispatch<Self, lua_Object, IsAnimationStarted>},
        {"StartUnblockedAnimation", LuaDispatch<Self, lua_Object, StartAnimation>},
        {"SetStartAnimationFromParent", LuaDispatch<Self, lua_Object, SetStartAnimationFromParent>},
        {"GetDistanceToUnit", LuaDispatch<Self, lua_Object, GetDistanceToUnit>},
        {"GetEulerAngles", LuaDispatch<Self, lua_Object, GetEulerAngles>},
        {"GetParentName", LuaDispatch<Self, lua_Object, GetParentName>},
    };
}

} // namespace

const std::vector<LuaMethod>& LuaType<lua_Object>::Methods()
{
    static const std::vector<LuaMethod> methods = [] {
        std::vector<LuaMethod> m = CommonMethods<lua_Object>();
        m.insert(m.end(), {
                              {"Clone", LuaDispatch<lua_Object, lua_Object, Clone>},
                              {"OutputDebugInfo", LuaDispatch<lua_Object, lua_Object, OutputDebugInfo>},
                              {"SetBoundingBoxSize", LuaDispatch<lua_Object, lua_Object, SetBoundingBoxSize>},
                              {"GetDistanceToCamera", LuaDispatch<lua_Object, lua_Object, GetDistanceToCamera>},
                              {"SetAnimationSpeed", LuaDispatch<lua_Object, lua_Object, SetAnimationSpeed>},
                              {"PrintHierarchyToLog", LuaDispatch<lua_Object, lua_Object, PrintHierarchyToLog>},
                              {"SetMatrixFromObject", LuaDispatch<lua_Object, lua_Object, SetMatrixFromObject>},
                              {"SetMatrixFromObjectAbs", LuaDispatch<lua_Object, lua_Object, SetMatrixFromObjectAbs>},
                              {"RotateX", LuaDispatch<lua_Object, lua_Object, RotateX>},
                              {"RotateY", LuaDispatch<lua_Object, lua_Object, RotateY>},
                              {"RotateZ", LuaDispatch<lua_Object, lua_Object, RotateZ>},
                              {"RotateParentZ", LuaDispatch<lua_Object, lua_Object, RotateParentZ>},
                              {"SetScale", LuaDispatch<lua_Object, lua_Object, SetScale>},
                          });
        return m;
    }();
    return methods;
}

const std::vector<LuaMethod>& LuaType<lua_GeomObject>::Methods()
{
    static const std::vector<LuaMethod> methods = [] {
        std::vector<LuaMethod> m = CommonMethods<lua_GeomObject>();
        m.insert(m.end(), {
                              {"Clone", LuaDispatch<lua_GeomObject, lua_Object, CloneGeometry>},
                              {"IsVisible", LuaDispatch<lua_GeomObject, lua_Object, IsVisible>},
                              {"SetVisible", LuaDispatch<lua_GeomObject, lua_Object, SetVisible>},
                              {"AddMeshAnimation", LuaDispatch<lua_GeomObject, lua_Object, AddMeshAnimation>},
                              {"AddSkeletalAnimation", LuaDispatch<lua_GeomObject, lua_Object, AddSkeletalAnimation>},
                              {"SetMaterial", LuaDispatch<lua_GeomObject, lua_Object, SetMaterial>},
                              {"GetMaterialName", LuaDispatch<lua_GeomObject, lua_Object, GetMaterialName>},
                          });
        return m;
    }();
    return methods;
}

void LuaBindObject(lua_State* state, int index, Object* object, Scene* scene)
{
    lua_Object* native = LuaToAnyObject(state, index);
    if (native) {
        native->m_pObject = object;
        native->m_pScene = scene;
    }
}
