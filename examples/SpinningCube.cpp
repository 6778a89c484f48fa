// A spinning, lit, vertex-coloured cube drawn through the Direct3D 9 layer in
// an SDL2 window. Escape or closing the window ends it; "--frames N" stops
// after N frames (for a quick look or an automated run).
#include <d3d9.h>
#include <d3dx9math.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR color;
};

// Six faces, four vertices each (the cube is drawn without culling).
void BuildCube(Vertex* vertices, WORD* indices)
{
    const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    const D3DCOLOR colors[6] = {0xFFE04040, 0xFF40E040, 0xFF4040E0, 0xFFE0E040, 0xFF40E0E0, 0xFFE040E0};
    for (int face = 0; face < 6; ++face) {
        const float* n = normals[face];
        // Two axes spanning the face.
        const float u[3] = {n[0] != 0 ? 0.f : 1.f, n[0] != 0 ? 1.f : 0.f, 0.f};
        const float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        for (int c = 0; c < 4; ++c) {
            Vertex& vertex = vertices[face * 4 + c];
            vertex.x = n[0] + corners[c][0] * u[0] + corners[c][1] * v[0];
            vertex.y = n[1] + corners[c][0] * u[1] + corners[c][1] * v[1];
            vertex.z = n[2] + corners[c][0] * u[2] + corners[c][1] * v[2];
            vertex.nx = n[0];
            vertex.ny = n[1];
            vertex.nz = n[2];
            vertex.color = colors[face];
        }
        const WORD base = static_cast<WORD>(face * 4);
        const WORD quad[6] = {base, WORD(base + 1), WORD(base + 2), WORD(base + 2), WORD(base + 1), WORD(base + 3)};
        std::memcpy(indices + face * 6, quad, sizeof(quad));
    }
}

} // namespace

int main(int argc, char** argv)
{
    long frames = -1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::atol(argv[i + 1]);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Direct3D 9 layer: spinning cube", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!window) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
        return 1;
    }
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params{};
    params.Windowed = TRUE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    // Without a window layer, a window handle is the SDL window's id.
    const HWND hWnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(SDL_GetWindowID(window)));
    params.hDeviceWindow = hWnd;
    IDirect3DDevice9* device = nullptr;
    if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                 &device))) {
        std::fprintf(stderr, "CreateDevice failed\n");
        return 1;
    }

    Vertex vertices[24];
    WORD indices[36];
    BuildCube(vertices, indices);
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    device->CreateVertexBuffer(sizeof(vertices), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr);
    device->CreateIndexBuffer(sizeof(indices), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
    void* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices, sizeof(vertices));
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices, sizeof(indices));
    ib->Unlock();

    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.f, 1.f, 1.f, 1.f};
    light.Specular = {1.f, 1.f, 1.f, 1.f};
    light.Direction = {0.5f, -0.7f, 0.5f};
    D3DMATERIAL9 material{};
    material.Specular = {0.6f, 0.6f, 0.6f, 1.f};
    material.Power = 20.f;
    D3DXMATRIX view;
    D3DXMatrixTranslation(&view, 0.f, 0.f, 5.f); // the camera 5 units in front of the cube, looking along +z
    // Everything a Reset sets back to its default.
    auto setStates = [&] {
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        device->SetMaterial(&material);
        device->SetRenderState(D3DRS_AMBIENT, 0xFF303030);
        device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
        device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTransform(D3DTS_VIEW, &view);
    };
    setStates();

    bool running = true;
    const Uint32 start = SDL_GetTicks();
    for (long frame = 0; running && frame != frames; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT)
                running = false;
            if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)
                running = false;
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                params.BackBufferWidth = params.BackBufferHeight = 0; // take the window's new size
                device->Reset(&params);
                setStates();
            }
        }
        const float t = static_cast<float>(SDL_GetTicks() - start) / 1000.f;
        D3DXMATRIX spinY, spinX, world, projection;
        D3DXMatrixRotationY(&spinY, t);
        D3DXMatrixRotationX(&spinX, t * 0.7f);
        D3DXMatrixMultiply(&world, &spinY, &spinX);
        D3DXMatrixPerspectiveFovLH(&projection, 0.9f,
                                   static_cast<float>(params.BackBufferWidth) / params.BackBufferHeight, 0.5f, 50.f);
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF101828, 1.f, 0);
        device->BeginScene();
        device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
        device->SetStreamSource(0, vb, 0, sizeof(Vertex));
        device->SetIndices(ib);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 24, 0, 12);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }

    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    vb->Release();
    ib->Release();
    device->Release();
    d3d->Release();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
