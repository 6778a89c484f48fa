// A per-frame change to one object, applied by Object::Update after the
// object's world transform is formed and before its children update.
#pragma once

class Object;

class ObjectModifier {
public:
    virtual ~ObjectModifier() = default;
    virtual void Apply(Object* object) = 0;
    virtual const char* GetTypeName() const { return "Undefined"; }
};
