/*
 * Keeps the life of each steam particle in one record, from birth to reuse of its slot. Update
 * ages and moves the living, marks those past their life time as dead, and places the births due
 * in dead slots before it lengthens the vector. FillVertexBuffer then packs the living into
 * consecutive quads and leaves their number in m_uWritten for the renderer's draw call. Update has
 * to run before a fill for the vertices to show the new step.
 */
#include "SteamParticleSimpleList.h"

#include "SteamEmitter.h"
#include "SteamParticleParams.h"
#include "SteamParticleRenderer.h"

#include <Random.h>

#include <algorithm>
#include <cstring>

SteamParticleData CSteamParticleSimpleList::NewParticle()
{
    SteamEmission emission;
    m_pEmitter->Emit(emission);
    SteamParticleData particle;
    particle.m_vPosition = emission.m_vPosition;
    particle.m_vDrawPosition = emission.m_vPosition;
    particle.m_vVelocity = emission.m_vVelocity;
    particle.m_fSize = emission.m_fStartSize;
    particle.m_fSizeSpeed = emission.m_fSizeSpeed;
    particle.m_fAngle = emission.m_fStartAngle;
    particle.m_fAngleSpeed = emission.m_fAngleSpeed;
    // The fade times are fixed at birth, while Update reads opacity, drag and gravity from the
    // parameters at each step. Tuning the fade therefore affects new particles only.
    particle.m_fStartTransparenceTime = m_pParams->m_fStartTransparenceTime;
    particle.m_fEndTransparenceTime = m_pParams->m_fEndTransparenceTime;
    particle.m_fLifeTime = SteamRandomRange(m_pParams->m_fLifeTimeFrom, m_pParams->m_fLifeTimeTo);
    particle.m_pParams = m_pParams;
    // Separate statements fix the order of the random draws, which would be unspecified among
    // constructor arguments.
    const float z = SteamRandomSymmetric();
    const float y = SteamRandomSymmetric();
    const float x = SteamRandomSymmetric();
    D3DXVECTOR3 normal(z, y, x);
    D3DXVec3Normalize(&particle.m_vNormal, &normal);
    unsigned columns = 1, rows = 1, cells = 1;
    if (const CSteamParticleRenderer* renderer = m_pParams->m_pRenderer) {
        columns = renderer->m_uAtlasColumns;
        rows = renderer->m_uAtlasRows;
        cells = renderer->m_uAtlasCells;
    }
    // The minimum keeps the choice inside the grid even if more cells are set than it has. With 4
    // columns and 2 rows, cell 6 is column 2, row 1.
    const unsigned cell = unsigned(rand()) % std::min(cells, columns * rows);
    particle.m_uAtlasColumn = cell % columns;
    particle.m_uAtlasRow = cell / columns;
    return particle;
}

float CSteamParticleSimpleList::Fade(const SteamParticleData& particle)
{
    // For a life of 10 seconds and fades of 3, age 1.5 gives 0.5, age 5 gives 1 and age 8.5 gives
    // 0.5. The fade-in is tested first, so it wins where the two overlap. A start time of zero
    // skips its division.
    if (particle.m_fAge < particle.m_fStartTransparenceTime)
        return particle.m_fAge / particle.m_fStartTransparenceTime;
    if (particle.m_fAge > particle.m_fLifeTime - particle.m_fEndTransparenceTime)
        return (particle.m_fLifeTime - particle.m_fAge) / particle.m_fEndTransparenceTime;
    return 1.0f;
}

void CSteamParticleSimpleList::Update(float dt)
{
    int due = m_pEmitter->GetEmitCount(dt);
    const float drag = 1.0f - dt * m_pParams->m_fAirDragCoefficient;
    for (SteamParticleData& particle : m_Particles) {
        if (particle.m_bDead) {
            if (due > 0) {
                // A newborn is not advanced in this step; it keeps age 0 and opacity 0 until the
                // next one.
                particle = NewParticle();
                --due;
            }
            continue;
        }
        particle.m_fAge += dt;
        if (particle.m_fLifeTime < particle.m_fAge)
            particle.m_bDead = true;
        particle.m_fAlpha = Fade(particle) * m_pParams->m_fMaxTransparence;
        particle.m_vVelocity.x *= drag;
        particle.m_vVelocity.y *= drag;
        // Gravity is added before the drag, and the position below uses the velocity already
        // updated. A coefficient of 0.3 at a step of 0.03 gives a drag factor of 0.991.
        particle.m_vVelocity.z = (particle.m_vVelocity.z + dt * m_pParams->m_fGravity) * drag;
        particle.m_fSize += dt * particle.m_fSizeSpeed;
        particle.m_fAngle += dt * particle.m_fAngleSpeed;
        particle.m_vPosition += particle.m_vVelocity * dt;
        particle.m_vDrawPosition = particle.m_vPosition;
    }
    // Births left over are appended only after the loop, because push_back could invalidate its
    // iterators.
    for (; due > 0; --due)
        m_Particles.push_back(NewParticle());
}

HRESULT CSteamParticleSimpleList::FillVertexBuffer(IDirect3DVertexBuffer9* buffer)
{
    m_uWritten = 0;
    const unsigned slots = SteamSlotsThatFit(buffer, GetCount());
    const unsigned living =
        unsigned(std::count_if(m_Particles.begin(), m_Particles.begin() + slots,
                               [](const SteamParticleData& particle) { return !particle.m_bDead; }));
    // Returning here also avoids a lock of size 0, which Direct3D 9 takes as the whole buffer.
    if (living == 0)
        return D3D_OK;
    void* data = nullptr;
    // Discarding spares a wait for the GPU but loses the old contents, so all living particles are
    // written again.
    const HRESULT locked = buffer->Lock(0, living * 4 * sizeof(SteamParticleVertex), &data, D3DLOCK_DISCARD);
    if (FAILED(locked) || !data)
        return locked;
    unsigned columns = 1, rows = 1;
    if (const CSteamParticleRenderer* renderer = m_pParams->m_pRenderer) {
        columns = renderer->m_uAtlasColumns;
        rows = renderer->m_uAtlasRows;
    }
    SteamParticleVertex* vertex = static_cast<SteamParticleVertex*>(data);
    for (unsigned i = 0; i < slots; ++i) {
        const SteamParticleData& particle = m_Particles[i];
        if (particle.m_bDead)
            continue;
        // The cell's corners from the atlas layout itself, so no layout reads outside it.
        const float u0 = float(particle.m_uAtlasColumn) / float(columns);
        const float u1 = float(particle.m_uAtlasColumn + 1) / float(columns);
        const float v0 = float(particle.m_uAtlasRow) / float(rows);
        const float v1 = float(particle.m_uAtlasRow + 1) / float(rows);
        const float corners[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
        // Opacity 0.5 becomes alpha 127 over white. The clamp is needed because a large maximum
        // opacity can push the value above 1.
        const D3DCOLOR color = (D3DCOLOR(std::clamp(particle.m_fAlpha, 0.0f, 1.0f) * 255.0f) << 24) | 0xFFFFFFu;
        for (int c = 0; c < 4; ++c, ++vertex) {
            std::memcpy(vertex->m_Position, &particle.m_vDrawPosition, sizeof(vertex->m_Position));
            std::memcpy(vertex->m_Normal, &particle.m_vNormal, sizeof(vertex->m_Normal));
            vertex->m_Color = color;
            // The four vertices share one position and differ by quarter turns in angle, so
            // spreading them into a quad by angle and size is left to the effect.
            vertex->m_fAngle = particle.m_fAngle + float(c) * 1.5707964f;
            vertex->m_fSize = particle.m_fSize;
            vertex->m_TexCoord[0] = corners[c][0];
            vertex->m_TexCoord[1] = corners[c][1];
        }
    }
    m_uWritten = living;
    return buffer->Unlock();
}
