// The cache of one kind of device state (render, texture-stage or sampler
// states) with its save levels: a value reaches the device only when it
// differs from the cached one, and each level records the value a state had
// before its first change at that level, so that popping the level restores it.
// A push only draws a new mark for its level (states whose mark differs are
// not saved there yet): drawing code pushes around every mesh it draws.
// Nothing here allocates after construction.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

template <uint32_t Count>
class CStateCache {
public:
    static constexpr int32_t MaxLevel = 10;

    CStateCache()
    {
        std::memset(m_Values, 0, sizeof m_Values);
        std::memset(m_Saved, 0, sizeof m_Saved);
        for (auto& cursor : m_Cursor)
            cursor = 0;
        for (auto& mark : m_Mark)
            mark = 0;
        m_Mark[0] = 1;
        for (auto& list : m_Undo)
            list.reset(new UndoEntry[Count + 1]);
    }

    uint32_t Get(uint32_t index) const { return m_Values[index]; }
    void Load(uint32_t index, uint32_t value) { m_Values[index] = value; }

    // True when the device must get the value; records the old one at the current level.
    bool Set(uint32_t index, uint32_t value)
    {
        if (m_Values[index] == value)
            return false;
        if (m_Saved[m_Level][index] != m_Mark[m_Level]) {
            m_Saved[m_Level][index] = m_Mark[m_Level];
            m_Undo[m_Level][m_Cursor[m_Level]++] = {index, m_Values[index]};
        }
        m_Values[index] = value;
        return true;
    }

    // The caller checks the level bounds (Level() < MaxLevel, Level() > 0).
    void Push()
    {
        ++m_Level;
        // Once the marks wrap, one saved long ago could pass for a new one.
        if (++m_Mark[m_Level] == 0) {
            std::memset(m_Saved[m_Level], 0, sizeof m_Saved[m_Level]);
            m_Mark[m_Level] = 1;
        }
        m_Cursor[m_Level] = 0;
    }

    // Restores every state recorded at the current level, sending each that differs.
    template <typename Send>
    void Pop(Send send)
    {
        const UndoEntry* list = m_Undo[m_Level].get();
        for (uint32_t i = 0; i < m_Cursor[m_Level]; ++i) {
            if (m_Values[list[i].index] != list[i].value) {
                send(list[i].index, list[i].value);
                m_Values[list[i].index] = list[i].value;
            }
        }
        --m_Level;
    }

    int32_t Level() const { return m_Level; }

private:
    struct UndoEntry {
        uint32_t index;
        uint32_t value;
    };

    uint32_t m_Values[Count];
    uint16_t m_Saved[MaxLevel + 1][Count];
    std::unique_ptr<UndoEntry[]> m_Undo[MaxLevel + 1];
    uint32_t m_Cursor[MaxLevel + 1];
    uint16_t m_Mark[MaxLevel + 1];
    int32_t m_Level = 0;
};
