// Writes the camera-states fuzz target's seed: a saved views file of its full
// size, with saved free and orbiting views among empty slots.
#include "Scene/ControlledCameraStates.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 1;
    ControlledCameraStates states{};
    for (std::size_t i = 0; i < states.size(); i += 3) {
        ControlledCameraState& state = states[i];
        state.valid = 1;
        state.position[1] = 12.5f;
        state.look[2] = i % 2 ? 1.0f : 0.0f;
        state.centre[0] = i % 2 ? 40.0f : 0.0f;
        for (int d = 0; d < 4; ++d)
            state.rotation[d * 5] = 1.0f;
        state.farPlane = 5000.0f;
        state.nearPlane = 0.5f;
        state.fov = 0.8f;
        state.roll = 0.1f * static_cast<float>(i);
    }
    return SaveControlledCameraStates(states, argv[1]) ? 0 : 1;
}
