// The cloud planes overlap and are transparent, so they leave the scene's
// sorted render queue and are drawn in the fixed order of
// "Clouds_Render_Order.txt": one exact object name a line, first drawn
// first; names that find nothing (empty lines too) are skipped. A name listed
// twice is drawn twice.
#pragma once

#include "Scene/RenderQueue.h"

#include <string>
#include <vector>

class Scene;

class CloudOrder {
public:
    static const char* const ListName; // "Clouds_Render_Order.txt"

    // Moves the listed clouds from the scene's render queue to this one.
    void Setup(Scene& scene);
    // Moves the named clouds, in order.
    void Setup(Scene& scene, const std::vector<std::string>& names);
    // Draws the clouds in list order.
    void Render();

    RenderQueue m_Queue;
};
