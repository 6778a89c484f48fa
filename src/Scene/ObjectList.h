// A set of geometry objects picked from the scene by name patterns (one
// ECMAScript pattern a line of a text file), each offered once to a handler
// that decides whether it joins.
#pragma once

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

class GeomObject;
class Scene;

class CObjectList {
public:
    using Handler = std::function<bool(GeomObject*)>;

    explicit CObjectList(Scene* scene);
    virtual ~CObjectList() = default;

    // Reads the patterns through the main storage, then lists the matches
    // when a handler is set.
    virtual void Load(const std::string& fileName);
    void SetHandler(Handler handler);
    // Offers every matching object not yet listed to the handler; objects it
    // refuses are offered again next time. A pattern that is not a valid
    // expression is logged and skipped.
    void Update();

    Scene* m_pScene;
    Handler m_Handler;
    std::vector<std::string> m_Patterns;
    std::unordered_set<GeomObject*> m_Objects;
};
