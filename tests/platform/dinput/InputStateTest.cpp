// The input layer without a window: key states with their toggle bit, SDL2
// events turned into virtual keys, mouse buttons, motion, wheel and cursor,
// and the DirectInput mouse reading the movement per device.
#include <InputState.h>
#include <dinput.h>

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

class InputStateTest : public testing::Test {
protected:
    InputStateTest() { DInput::Reset(); }
    ~InputStateTest() override { DInput::Reset(); }

    static SDL_Event Key(Uint32 type, SDL_Keycode key, Uint16 mod = 0)
    {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        return event;
    }
    static SDL_Event Button(Uint32 type, Uint8 button)
    {
        SDL_Event event{};
        event.type = type;
        event.button.button = button;
        return event;
    }
    static bool Down(int key) { return (unsigned short)GetKeyState(key) > 4095; }
};

TEST_F(InputStateTest, KeyStateHasTheDownBitAndTogglesOnEachNewPress)
{
    EXPECT_EQ(GetKeyState('A'), 0);
    DInput::KeyDown('A');
    EXPECT_TRUE(Down('A'));
    EXPECT_LT(GetKeyState('A'), 0) << "bit 15 set, as Windows reports it";
    EXPECT_EQ(GetKeyState('A') & 1, 1);
    DInput::KeyDown('A'); // key repeat
    EXPECT_EQ(GetKeyState('A') & 1, 1);
    DInput::KeyUp('A');
    EXPECT_FALSE(Down('A'));
    EXPECT_EQ(GetKeyState('A'), 1) << "still toggled";
    DInput::KeyDown('A');
    DInput::KeyUp('A');
    EXPECT_EQ(GetKeyState('A'), 0);
    EXPECT_EQ(GetKeyState(-1), 0);
    EXPECT_EQ(GetKeyState(256), 0);
}

TEST_F(InputStateTest, SdlKeysBecomeVirtualKeys)
{
    const std::pair<SDL_Keycode, int> cases[] = {
        {SDLK_w, 'W'},
        {SDLK_3, '3'},
        {SDLK_F2, VK_F2},
        {SDLK_UP, VK_UP},
        {SDLK_LEFT, VK_LEFT},
        {SDLK_END, VK_END},
        {SDLK_INSERT, VK_INSERT},
        {SDLK_LCTRL, VK_CONTROL},
        {SDLK_RSHIFT, VK_SHIFT},
        {SDLK_ESCAPE, VK_ESCAPE},
        {SDLK_PAGEDOWN, VK_NEXT},
        {SDLK_DELETE, VK_DELETE},
    };
    for (const auto& [sdl, vk] : cases) {
        DInputHandleSdlEvent(Key(SDL_KEYDOWN, sdl));
        EXPECT_TRUE(Down(vk)) << vk;
        DInputHandleSdlEvent(Key(SDL_KEYUP, sdl));
        EXPECT_FALSE(Down(vk)) << vk;
    }
}

TEST_F(InputStateTest, CapsLockFollowsTheKeyboardsLockState)
{
    DInputHandleSdlEvent(Key(SDL_KEYDOWN, SDLK_CAPSLOCK, KMOD_CAPS));
    DInputHandleSdlEvent(Key(SDL_KEYUP, SDLK_CAPSLOCK, KMOD_CAPS));
    EXPECT_NE(GetKeyState(VK_CAPITAL) & 0xF, 0);
    // A lock turned on before the program started shows with the next key.
    DInput::Reset();
    DInputHandleSdlEvent(Key(SDL_KEYDOWN, SDLK_a, KMOD_CAPS));
    EXPECT_NE(GetKeyState(VK_CAPITAL) & 0xF, 0);
    DInputHandleSdlEvent(Key(SDL_KEYDOWN, SDLK_a, KMOD_NONE));
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 0xF, 0);
}

TEST_F(InputStateTest, MouseButtonsMotionWheelAndCursor)
{
    DInputHandleSdlEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE));
    EXPECT_TRUE(Down(VK_MBUTTON));
    DInputHandleSdlEvent(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE));
    EXPECT_FALSE(Down(VK_MBUTTON));

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 30;
    motion.motion.y = 40;
    motion.motion.xrel = 5;
    motion.motion.yrel = -7;
    DInputHandleSdlEvent(motion);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    DInputHandleSdlEvent(wheel);
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    wheel.wheel.y = 1;
    DInputHandleSdlEvent(wheel);
    LONG x, y, z;
    DInput::GetMouseTotals(&x, &y, &z);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, -7);
    EXPECT_EQ(z, 120);
    EXPECT_EQ(DInput::GetCursor().x, 30) << "no display: window coordinates are screen coordinates";
    EXPECT_EQ(DInput::GetCursor().y, 40);
    DInput::SetCursor(3, 4);
    EXPECT_EQ(DInput::GetCursor().x, 3);
}

TEST_F(InputStateTest, WindowRectanglesAreKnownOnlyOnceReported)
{
    HWND window = reinterpret_cast<HWND>(0x10);
    RECT rect;
    EXPECT_FALSE(DInput::GetWindowRect(window, &rect));
    EXPECT_FALSE(DInput::GetWindowRect(nullptr, &rect));
    DInput::SetWindowRect(window, RECT{1, 2, 30, 40});
    ASSERT_TRUE(DInput::GetWindowRect(window, &rect));
    EXPECT_EQ(rect.right, 30);
    DInput::SetWindowRect(window, RECT{0, 0, 0, 0});
    EXPECT_FALSE(DInput::GetWindowRect(window, &rect));
}

TEST_F(InputStateTest, DirectInputMouseReadsMovementSinceItsOwnLastRead)
{
    void* created = nullptr;
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &created, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, GUID_SysMouse, &created, nullptr), DIERR_NOINTERFACE);
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &created, nullptr), DI_OK);
    auto* input = static_cast<LPDIRECTINPUT8A>(created);
    LPDIRECTINPUTDEVICE8A a = nullptr, b = nullptr, keyboard = nullptr;
    ASSERT_EQ(input->CreateDevice(GUID_SysMouse, &a, nullptr), DI_OK);
    ASSERT_EQ(input->CreateDevice(GUID_SysMouse, &b, nullptr), DI_OK);
    EXPECT_EQ(input->CreateDevice(IID_IDirectInput8A, &keyboard, nullptr), DIERR_DEVICENOTREG);
    DIMOUSESTATE state;
    EXPECT_EQ(a->GetDeviceState(sizeof(state), &state), DIERR_NOTINITIALIZED);
    ASSERT_EQ(a->SetDataFormat(&c_dfDIMouse), DI_OK);
    ASSERT_EQ(b->SetDataFormat(&c_dfDIMouse), DI_OK);
    EXPECT_EQ(a->GetDeviceState(8, &state), DIERR_INVALIDPARAM);

    DInput::MouseMotion(10, 20);
    DInput::MouseWheel(-120);
    DInput::KeyDown(VK_RBUTTON);
    ASSERT_EQ(a->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 10);
    EXPECT_EQ(state.lY, 20);
    EXPECT_EQ(state.lZ, -120);
    EXPECT_EQ(state.rgbButtons[0], 0);
    EXPECT_EQ(state.rgbButtons[1], 0x80);
    ASSERT_EQ(a->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 0) << "read once";
    ASSERT_EQ(b->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 10) << "the other device still sees it";
    a->Release();
    b->Release();
    input->Release();
}

} // namespace
