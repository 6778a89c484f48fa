/*
 * Stores particles in parallel arrays, where one index means the same slot in each, and writes the
 * living ones out as quads. Update trims dead slots from the end, moves the rest, fills dead slots
 * with new particles before growing, and advances the clock last. FillVertexBuffer compares death
 * times with that advanced clock, so particles that expired during the step are not drawn.
 */
#include "SteamParticleFastList.h"

#include "SteamEmitter.h"
#include "SteamParticleParams.h"

#include <cstring>

CSteamParticleFastList::CSteamParticleFastList(CSteamEmitter* emitter, SteamParticleParams* params)
    : CSteamParticleCollection(emitter, params)
{
    for (auto* vectors : {&m_Positions, &m_Velocities})
        vectors->reserve(ReservedParticles);
    for (auto* values : {&m_Sizes, &m_Angles, &m_AngleSpeeds, &m_Alphas, &m_DeathTimes})
        values->reserve(ReservedParticles);
}

// Gives slot index a newly emitted particle.
void CSteamParticleFastList::Place(unsigned index)
{
    // The slot must already exist in all the arrays. The lifetime counts from the clock at the
    // start of the step, since Update advances it afterwards.
    SteamEmission emission;
    m_pEmitter->Emit(emission);
    m_Positions[index] = D3DXVECTOR4(emission.m_vPosition.x, emission.m_vPosition.y, emission.m_vPosition.z, 0);
    m_Velocities[index] = D3DXVECTOR4(emission.m_vVelocity.x, emission.m_vVelocity.y, emission.m_vVelocity.z, 0);
    m_Sizes[index] = emission.m_fStartSize;
    m_Angles[index] = emission.m_fStartAngle;
    m_AngleSpeeds[index] = emission.m_fAngleSpeed;
    m_Alphas[index] = 1.0f;
    m_DeathTimes[index] = m_fClock + SteamRandomRange(m_pParams->m_fLifeTimeFrom, m_pParams->m_fLifeTimeTo);
}

void CSteamParticleFastList::Update(float dt)
{
    for (D3DXVECTOR4& velocity : m_Velocities)
        velocity.z += dt * m_pParams->m_fGravity;
    size_t count = m_DeathTimes.size();
    // Only the dead at the end are cut, so the remaining slots keep their indices. With death
    // times 5, 2, 7, 1, 1 and the clock at 3, the count drops to 3 and slot 1 waits for reuse.
    while (count > 0 && m_DeathTimes[count - 1] < m_fClock)
        --count;
    for (auto* vectors : {&m_Positions, &m_Velocities})
        vectors->resize(count);
    for (auto* values : {&m_Sizes, &m_Angles, &m_AngleSpeeds, &m_Alphas, &m_DeathTimes})
        values->resize(count);
    const float drag = 1.0f - dt * m_pParams->m_fAirDragCoefficient;
    for (size_t i = 0; i < count; ++i) {
        m_Velocities[i] *= drag;
        m_Positions[i] += m_Velocities[i] * dt;
        m_Angles[i] += dt * m_AngleSpeeds[i];
    }
    // Emission follows the movement loop, so new particles stay at their birth position until the
    // next step.
    int due = m_pEmitter->GetEmitCount(dt);
    for (size_t i = 0; i < count && due > 0; ++i)
        if (m_DeathTimes[i] < m_fClock) {
            Place(unsigned(i));
            --due;
        }
    for (; due > 0; --due) {
        const unsigned index = unsigned(m_DeathTimes.size());
        // Every array grows by one before Place writes to them by index.
        for (auto* vectors : {&m_Positions, &m_Velocities})
            vectors->emplace_back(0, 0, 0, 0);
        for (auto* values : {&m_Sizes, &m_Angles, &m_AngleSpeeds, &m_Alphas, &m_DeathTimes})
            values->push_back(0);
        Place(index);
    }
    m_fClock += dt;
}

HRESULT CSteamParticleFastList::FillVertexBuffer(IDirect3DVertexBuffer9* buffer)
{
    m_uWritten = 0;
    const unsigned slots = SteamSlotsThatFit(buffer, GetCount());
    const auto alive = [this](unsigned i) { return m_DeathTimes[i] > m_fClock; };
    unsigned living = 0;
    // The living are counted first because the lock size depends on them.
    for (unsigned i = 0; i < slots; ++i)
        living += alive(i);
    // Returning here also avoids a Lock with offset and size 0, which Direct3D takes as the whole
    // buffer.
    if (living == 0)
        return D3D_OK;
    void* data = nullptr;
    // Discarding drops the old contents, so each fill writes all its living particles again from
    // the start.
    const HRESULT locked = buffer->Lock(0, living * 4 * sizeof(SteamParticleVertex), &data, D3DLOCK_DISCARD);
    if (FAILED(locked) || !data)
        return locked;
    SteamParticleVertex* vertex = static_cast<SteamParticleVertex*>(data);
    static const float Corners[4][2] = {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}};
    for (unsigned i = 0; i < slots; ++i) {
        if (!alive(i))
            continue;
        for (int c = 0; c < 4; ++c, ++vertex) {
            std::memset(vertex, 0, sizeof(*vertex));
            vertex->m_Position[0] = m_Positions[i].x;
            vertex->m_Position[1] = m_Positions[i].y;
            vertex->m_Position[2] = m_Positions[i].z;
            vertex->m_Color = (D3DCOLOR(m_Alphas[i] * 255.0f) << 24) | 0xFFFFFFu;
            // All four corners share the particle's centre and differ by a quarter turn each,
            // which lets the vertex shader push them apart.
            vertex->m_fAngle = m_Angles[i] + float(c) * 1.5707964f;
            vertex->m_fSize = m_Sizes[i];
            vertex->m_TexCoord[0] = Corners[c][0];
            vertex->m_TexCoord[1] = Corners[c][1];
        }
    }
    // Set only once the vertices are written, so a failed lock leaves the count at 0.
    m_uWritten = living;
    return buffer->Unlock();
}
