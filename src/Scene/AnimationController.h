// The named animations a script gives one scene object: key-frame, mesh
// (vertex) and skeletal animations, each a stretch of the object's time line
// with a speed, started, stopped and sped up by name.
#pragma once

#include <string>
#include <vector>

class Object;

class AnimationController {
public:
    enum Kind { KEY_FRAME = 1, MESH = 2, SKELETAL = 3 };
    // Stand for the object's own animation start and end.
    static constexpr float OWN_START = -10000000.0f;
    static constexpr float OWN_END = -10000001.0f;

    struct Entry {
        std::string name;
        Object* object;
        float start; // seconds
        float end;
        float speed = 1.0f;
        Kind kind;
    };

    void Add(const std::string& name, Object* object, float start, float end, Kind kind);
    // False (logged) for an unknown name.
    bool Start(const std::string& name, int loops, bool recursive, bool returnToStart);
    bool Stop(const std::string& name);
    // known is false for an unknown name (logged).
    bool IsStarted(const std::string& name, bool* known) const;
    bool SetSpeed(const std::string& name, float speed);

    std::vector<Entry> m_Entries;
    int m_nCurrent = -1;

private:
    int Find(const std::string& name) const;
};
