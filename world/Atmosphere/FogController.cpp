/*
 * Blends a fog colour and density from the camera's heading and pitch. Setup sizes the ring of
 * points and registers callbacks that write tuned values into the controller; Update reads those
 * members and leaves its answer in m_ResultColor and m_fResultDensity. Angles are kept in radians
 * within one turn, so the blending helpers measure from the first angle forward to the second,
 * across zero if need be. The callbacks capture this, so a controller must keep its address for as
 * long as they can be called.
 */
#include "FogController.h"

#include "Scene/Camera.h"
#include "Scene/ObjectInformation.h"
#include "Utils/TuningControl/TuningControl.h"

#include <algorithm>
#include <cmath>

namespace {
const float TwoPi = 6.2831855f;
const float QuarterPi = 0.78539819f;
const unsigned PointCount = 8;
} // namespace

float DegToRad(float degrees) { return degrees * 0.017453292f; }

float WrapAngle(float x)
{
    // fmod keeps the sign of x, so -0.5 stays -0.5 here and becomes about 5.78 once a turn is
    // added.
    float wrapped = std::fmod(x, TwoPi);
    if (wrapped < 0)
        wrapped += TwoPi;
    else if (wrapped > TwoPi)
        wrapped -= TwoPi;
    return wrapped;
}

namespace {
// The share of the way from a to b that x lies at, all taken round the circle from a.
float ShareByAngle(float x, float a, float b)
{
    // Everything is measured forward from a, so an x or b that wraps below it is lifted by a turn.
    // From 315 to 0 degrees with x at 337.5, b becomes 360 and the share is 22.5 / 45 = 0.5.
    const float wrappedA = WrapAngle(a);
    float wrappedX = WrapAngle(x);
    if (wrappedA > wrappedX)
        wrappedX += TwoPi;
    float wrappedB = WrapAngle(b);
    if (wrappedA > wrappedB)
        wrappedB += TwoPi;
    // The two angles must differ after wrapping, since their distance is the divisor.
    return (wrappedX - wrappedA) / (wrappedB - wrappedA);
}
} // namespace

float LerpByAngle(float x, float valueA, float valueB, float a, float b)
{
    const float t = ShareByAngle(x, a, b);
    return (1 - t) * valueA + t * valueB;
}

D3DXCOLOR LerpColorByAngle(float x, const D3DXCOLOR& colorA, const D3DXCOLOR& colorB, float a, float b)
{
    const float t = ShareByAngle(x, a, b);
    return D3DXCOLOR((1 - t) * colorA.r + t * colorB.r, (1 - t) * colorA.g + t * colorB.g,
                     (1 - t) * colorA.b + t * colorB.b, (1 - t) * colorA.a + t * colorB.a);
}

// Parameter names, with P the prefix and G the group: P.StartAngle;
// P.Points.N.Color_G.R/G/B and P.Points.N.Density_G for N = 0, 45 .. 315;
// P.HorizHiAngle.MinAngle/MaxAngle (shared by all groups), .Color_G.R/G/B and
// .Density_G, and the same under P.HorizLowAngle. An empty group drops the
// "Color_G" and "_G" parts. Angles are in degrees.
void FogController::Setup(TuningControl& tuning, const std::string& prefix, const std::string& group)
{
    // The points must exist before a callback arrives, because SetPoint ignores an index outside
    // the vector.
    m_Points.resize(PointCount);
    const std::string color = group.empty() ? "Color." : "Color_" + group + ".";
    const std::string density = group.empty() ? "Density" : "Density_" + group;
    tuning.Register(prefix + ".StartAngle", [this](float degrees) { SetStartAngle(DegToRad(degrees)); });
    for (unsigned i = 0; i < PointCount; ++i) {
        const std::string point = prefix + ".Points." + std::to_string(45 * i) + ".";
        const std::string colorKey = group.empty() ? point : point + "Color_" + group + ".";
        // Colour and density arrive in one callback, so a point is written as a whole; i is
        // captured by value because the callback outlives the loop.
        tuning.Register4(colorKey + "R", colorKey + "G", colorKey + "B", point + density,
                         [this, i](float r, float g, float b, float d) {
                             SetPoint(i, DegToRad(float(45 * i)), D3DXCOLOR(r, g, b, 1.0f), d);
                         });
    }
    const std::string high = prefix + ".HorizHiAngle.";
    tuning.Register5(high + "MinAngle", high + "MaxAngle", high + color + "R", high + color + "G", high + color + "B",
                     [this](float minAngle, float maxAngle, float r, float g, float b) {
                         SetHighAngleFog(DegToRad(minAngle), DegToRad(maxAngle), D3DXCOLOR(r, g, b, 1.0f));
                     });
    tuning.Register(high + density, [this](float d) { SetHighAngleDensity(d); });
    const std::string low = prefix + ".HorizLowAngle.";
    tuning.Register5(low + "MinAngle", low + "MaxAngle", low + color + "R", low + color + "G", low + color + "B",
                     [this](float minAngle, float maxAngle, float r, float g, float b) {
                         SetLowAngleFog(DegToRad(minAngle), DegToRad(maxAngle), D3DXCOLOR(r, g, b, 1.0f));
                     });
    tuning.Register(low + density, [this](float d) { SetLowAngleDensity(d); });
}

// Points hold absolute angles, so a new start angle has to move each of them. SetPoint adds the
// same start angle, so the two may be called in either order: with a start of 30 degrees, point 2
// lands on 120 both ways.
void FogController::SetStartAngle(float radians)
{
    m_fStartAngle = radians;
    float angle = radians;
    for (FogPoint& point : m_Points) {
        // The running angle itself stays unwrapped; a start of 350 degrees puts point 1 at 395,
        // stored as 35.
        point.m_fAngle = WrapAngle(angle);
        angle += QuarterPi;
    }
}

void FogController::SetPoint(unsigned index, float radians, const D3DXCOLOR& color, float density)
{
    if (index >= m_Points.size())
        return;
    FogPoint& point = m_Points[index];
    point.m_fAngle = WrapAngle(radians + m_fStartAngle);
    point.m_Color = color;
    point.m_fDensity = density;
}

// Both bounds are positive angles above the horizon, although pitch is negative there; Update
// flips the sign when it compares them.
void FogController::SetHighAngleFog(float minAngle, float maxAngle, const D3DXCOLOR& color)
{
    m_fHighAngleMin = minAngle;
    m_fHighAngleMax = maxAngle;
    m_HighAngleColor = color;
}

void FogController::SetLowAngleFog(float minAngle, float maxAngle, const D3DXCOLOR& color)
{
    m_fLowAngleMin = minAngle;
    m_fLowAngleMax = maxAngle;
    m_LowAngleColor = color;
}

void FogController::GetCameraAngles(float* heading, float* pitch) const
{
    float yaw = 0;
    float cameraPitch = 0;
    // Without a camera both angles stay 0, which reads as a level view along heading 0.
    if (m_pCamera) {
        m_pCamera->UpdateViewMatrix();
        const D3DXMATRIX& view = m_pCamera->m_mView;
        // The third column of a Direct3D view matrix is the camera's z axis in world space.
        DirectionToAngles(D3DXVECTOR3(view._13, view._23, view._33), &yaw, &cameraPitch);
    }
    *heading = WrapAngle(-yaw);
    *pitch = cameraPitch;
}

void FogController::Update(float heading, float pitch)
{
    D3DXCOLOR color(0, 0, 0, 0);
    float density = 0;
    // Point 0 is the fallback for a ring of one point; an empty ring gives zero colour and
    // density.
    if (!m_Points.empty()) {
        color = m_Points[0].m_Color;
        density = m_Points[0].m_fDensity;
    }
    bool found = false;
    // Neighbours in the vector must also be neighbours round the circle, in rising order, as
    // SetStartAngle lays them out.
    for (size_t i = 1; i < m_Points.size() && !found; ++i) {
        const FogPoint& previous = m_Points[i - 1];
        const FogPoint& current = m_Points[i];
        const float a = previous.m_fAngle;
        // An arc that crosses zero gets its end lifted by a turn, and the heading is then tried
        // with a turn added too. With a start of 100 degrees, points 5 and 6 lie at 325 and 10, so
        // the arc is 325..370 and a heading of 5 fits as 365.
        const float b = current.m_fAngle < a ? current.m_fAngle + TwoPi : current.m_fAngle;
        if ((a <= heading && heading <= b) || (a <= heading + TwoPi && heading + TwoPi <= b)) {
            color = LerpColorByAngle(heading, previous.m_Color, current.m_Color, a, current.m_fAngle);
            density = LerpByAngle(heading, previous.m_fDensity, current.m_fDensity, a, current.m_fAngle);
            found = true;
        }
    }
    // The loop has no step for the arc from the last point back to the first, so a heading it did
    // not place belongs there.
    if (!found && m_Points.size() >= 2) {
        const FogPoint& last = m_Points.back();
        const FogPoint& first = m_Points.front();
        color = LerpColorByAngle(heading, last.m_Color, first.m_Color, last.m_fAngle, first.m_fAngle);
        density = LerpByAngle(heading, last.m_fDensity, first.m_fDensity, last.m_fAngle, first.m_fAngle);
    }

    // With t at 0 the horizon blend passes through unchanged, which is the case for pitches
    // between the two steep ranges.
    float t = 0;
    D3DXCOLOR steepColor(0, 0, 0, 0);
    float steepDensity = 0;
    if (pitch < -m_fHighAngleMin) {
        // The steep fog grows from nothing at the minimum to full strength at the maximum: 60
        // degrees up with bounds 45 and 75 gives 15 / 30 = 0.5. The maximum must lie above the
        // minimum, and std::min holds t at 1 beyond it.
        t = std::min(1.0f, (-pitch - m_fHighAngleMin) / (m_fHighAngleMax - m_fHighAngleMin));
        steepColor = m_HighAngleColor;
        steepDensity = m_fHighAngleDensity;
    } else if (pitch > m_fLowAngleMin) {
        t = std::min(1.0f, (pitch - m_fLowAngleMin) / (m_fLowAngleMax - m_fLowAngleMin));
        steepColor = m_LowAngleColor;
        steepDensity = m_fLowAngleDensity;
    }
    m_ResultColor = D3DXCOLOR((1 - t) * color.r + t * steepColor.r, (1 - t) * color.g + t * steepColor.g,
                              (1 - t) * color.b + t * steepColor.b, (1 - t) * color.a + t * steepColor.a);
    m_fResultDensity = (1 - t) * density + t * steepDensity;
}
