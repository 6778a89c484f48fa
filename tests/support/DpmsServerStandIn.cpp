// The X server's side of DPMS for a server that lacks it (Xvfb): preloaded
// into the program under test (LD_PRELOAD), it answers libXext's DPMS calls
// from the state a test keeps in the folder that QUELLMOOR_DPMS_STAND_IN
// names, applies the program's changes to that state as a server would, and
// records them. Without the variable the server has no DPMS.
#include "DpmsStandInState.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char* Folder() { return std::getenv(dpmsstandin::kFolderVariable); }

bool Read(dpmsstandin::State& state)
{
    const char* folder = Folder();
    return folder && dpmsstandin::ReadState(folder, state);
}

// A request that changes the state: applied, and recorded with " refused" where a server refuses it.
Status Change(const char* request, bool (*apply)(dpmsstandin::State&, int), int value)
{
    dpmsstandin::State state;
    if (!Read(state) || !state.capable)
        return 0;
    // The state first: a test that sees the request finds its effect.
    const bool applied = apply(state, value);
    dpmsstandin::WriteState(Folder(), state);
    char line[64];
    std::snprintf(line, sizeof(line), applied ? "%s" : "%s refused", request);
    dpmsstandin::AppendRequest(Folder(), line);
    return 1;
}

} // namespace

extern "C" {

Bool DPMSQueryExtension(Display*, int* eventBase, int* errorBase)
{
    dpmsstandin::State state;
    *eventBase = *errorBase = 0;
    return Read(state) ? True : False;
}

Bool DPMSCapable(Display*)
{
    dpmsstandin::State state;
    return Read(state) && state.capable ? True : False;
}

Bool DPMSGetTimeouts(Display*, CARD16* standby, CARD16* suspend, CARD16* off)
{
    dpmsstandin::State state;
    if (!Read(state))
        return False;
    *standby = static_cast<CARD16>(state.standby);
    *suspend = static_cast<CARD16>(state.suspend);
    *off = static_cast<CARD16>(state.off);
    return True;
}

Status DPMSInfo(Display*, CARD16* level, BOOL* enabled)
{
    dpmsstandin::State state;
    if (!Read(state))
        return 0;
    *level = static_cast<CARD16>(state.level);
    *enabled = state.enabled ? True : False;
    return 1;
}

Status DPMSEnable(Display*)
{
    return Change(
        "Enable",
        [](dpmsstandin::State& state, int) {
            state.enabled = 1;
            return true;
        },
        0);
}

Status DPMSDisable(Display*)
{
    return Change(
        "Disable",
        [](dpmsstandin::State& state, int) {
            state.enabled = 0;
            return true;
        },
        0);
}

// A server refuses a forced level while DPMS is disabled.
Status DPMSForceLevel(Display*, CARD16 level)
{
    char request[32];
    std::snprintf(request, sizeof(request), "ForceLevel %d", static_cast<int>(level));
    return Change(
        request,
        [](dpmsstandin::State& state, int value) {
            if (state.enabled)
                state.level = value;
            return state.enabled != 0;
        },
        level);
}

} // extern "C"
