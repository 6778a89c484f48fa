// The start-up error messages: texts by code, translation, the closing
// sentence, and closing the window only when there is one.
#include "TestApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Marks every text that went through translation.
class TranslatingApplication : public d3dapptest::TestApplication {
public:
    // The base constructor gets the default empty command line. The title set here is what the
    // later checks expect in front of a message, as in "Caption: <Not enough memory.>".
    TranslatingApplication() { m_szWindowTitle = "Caption"; }
    // The angle brackets survive into the captured output, so a check can tell for each sentence
    // whether it was translated: a text that skips this call appears bare.
    std::string GetLocalizedString(const std::string& text) override { return "<" + text + ">"; }
};

struct MessageCase {
    HRESULT code;
    const char* start; // how the English text begins
    bool translated;
};

TEST(StartupMessagesTest, TextsByCodeAndWhichAreTranslated)
{
    // The last row is a code without a text of its own. It must fall back to the generic message,
    // which, like the one for a failed reset, is reported as not translated.
    const std::vector<MessageCase> cases = {
        {E_OUTOFMEMORY, "Not enough memory.", true},
        {D3DAPPERR_NODIRECT3D, "Could not start the graphics system.", true},
        {D3DAPPERR_NOCOMPATIBLEDEVICES, "Could not find any compatible graphics device.", true},
        {D3DAPPERR_NOHARDWAREDEVICE, "No graphics device with hardware acceleration was found.", true},
        {D3DAPPERR_RESETFAILED, "Could not reset the graphics device.", false},
        {D3DAPPERR_NOWALLPAPERPARENT, "Could not initialize wallpaper mode.", true},
        {D3DAPPERR_NOOPENGL, "This display offers no OpenGL (neither GLX nor EGL)", true},
        {D3DAPPERR_OPENGLTOOOLD, "The graphics driver offers no OpenGL 3.3 core context", true},
        {D3DAPPERR_SCREENTOOSMALL, "The screen is smaller than 640x480", true},
        {D3DAPPERR_NOMONITOR, "No monitor was found to draw on.", true},
        {D3DAPPERR_NODISPLAY, "There is no display to draw on.", true},
        {D3DERR_OUTOFVIDEOMEMORY, "Not enough video memory for selected mode.", true},
        {static_cast<HRESULT>(0x80041234), "Generic application error.", false},
    };
    for (const MessageCase& c : cases) {
        // Starts as the opposite of what is expected, so the check below fails if the call leaves
        // its output parameter untouched.
        bool translated = !c.translated;
        const std::string text = GetStartupErrorText(c.code, translated);
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // for a matching beginning and npos otherwise. The rest of the text is left open.
        EXPECT_EQ(0u, text.rfind(c.start, 0)) << std::hex << c.code << ": " << text;
        EXPECT_EQ(c.translated, translated) << std::hex << c.code;
    }
}

// A Linux user is told of graphics, OpenGL and displays, never of Direct3D or DirectX.
TEST(StartupMessagesTest, NoTextNamesWindowsGraphics)
{
    // Both ends are included, which makes 18 codes. A code in this range without its own text is
    // checked too, through whatever fallback it gets.
    for (HRESULT code = static_cast<HRESULT>(0x82000001); code <= static_cast<HRESULT>(0x82000012); ++code) {
        bool translated = false;
        const std::string text = GetStartupErrorText(code, translated);
        for (const char* word : {"Direct3D", "D3D", "DirectX", "sample"})
            EXPECT_EQ(std::string::npos, text.find(word)) << std::hex << code << ": " << text;
    }
}

// The sentence that would quote the help page or the support address is left out
// while the build leaves that address empty, so no message ends in "refer to /".
TEST(StartupMessagesTest, AnAddressSentenceOnlyWithAnAddress)
{
    struct AddressCase {
        HRESULT code;
        const char* configured; // the build setting the sentence quotes
        const char* sentence;
    };
    // The first three rows depend on the build's settings, so the test holds for builds with and
    // without addresses. The last two expect no address sentence in any build, which the null
    // sentence marks.
    const AddressCase cases[] = {
        {D3DAPPERR_NOCOMPATIBLEDEVICES, QUELLMOOR_HELP_URL, "Please refer to"},
        {D3DAPPERR_NOHARDWAREDEVICE, QUELLMOOR_HELP_URL, "Please refer to"},
        {D3DAPPERR_NOWALLPAPERPARENT, QUELLMOOR_SUPPORT_EMAIL, "Please write us at"},
        {D3DAPPERR_SCREENTOOSMALL, "", nullptr},
        {E_OUTOFMEMORY, "", nullptr},
    };
    TranslatingApplication app;
    for (const AddressCase& c : cases) {
        const char* address = "unchanged";
        const char* sentence = GetStartupErrorAddressSentence(c.code, address);
        bool translated = false;
        // The expected main text comes from the same function the message uses, so this test is
        // about the layout around it and does not repeat the wording.
        const std::string main = GetStartupErrorText(c.code, translated);
        ::testing::internal::CaptureStderr();
        app.ShowErrorMessage(c.code);
        const std::string shown = ::testing::internal::GetCapturedStderr();
        // Dereferencing the setting reads its first character, which is zero for an empty string.
        // A row needs both a non-empty setting and a sentence to take this branch.
        if (*c.configured && c.sentence) {
            ASSERT_NE(sentence, nullptr) << std::hex << c.code;
            EXPECT_STREQ(sentence, c.sentence);
            // The address stands outside the angle brackets: the sentence is translated, the
            // address is appended as it is. A blank line then separates it from what follows.
            EXPECT_NE(shown.find("<" + main + ">\n<" + c.sentence + "> " + c.configured + "\n\n"), std::string::npos)
                << shown;
        } else {
            EXPECT_EQ(sentence, nullptr) << std::hex << c.code;
            // The closing sentence must follow the main text after exactly one blank line, so a
            // leftover address sentence between them would break the match.
            EXPECT_NE(shown.find("<" + main + ">\n\n<This screensaver will now exit.>"), std::string::npos) << shown;
        }
    }
}

TEST(StartupMessagesTest, MessageEndsWithTheTranslatedClosingSentenceAndKeepsTheCode)
{
    TranslatingApplication app;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(E_OUTOFMEMORY, app.ShowErrorMessage(E_OUTOFMEMORY));
    // The code is handed back unchanged even when it has no text of its own, so a caller can
    // return the result of this call directly.
    EXPECT_EQ(static_cast<HRESULT>(0x80041234), app.ShowErrorMessage(static_cast<HRESULT>(0x80041234)));
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, shown.find("Caption: <Not enough memory.>\n\n<This screensaver will now exit.>"));
    // No brackets around the generic text but brackets around the closing sentence: the two are
    // translated independently. The line break after "Enable" belongs to the text itself.
    EXPECT_NE(std::string::npos, shown.find("Caption: Generic application error. Enable\ndebug output for detailed "
                                            "information.\n\n<This screensaver will now exit.>"));
}

// Leaves every message to the default handling, so the window adds no behaviour of its own to the
// test.
LRESULT CALLBACK QuietProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

TEST(StartupMessagesTest, ClosesTheWindowOnlyWhenOneExists)
{
    TranslatingApplication app;
    // Set so that both halves of the test can see a change: it must survive the call without a
    // window and be cleared by the call with one.
    app.m_bActive = 1;
    MSG msg;
    // Empties the queue first, since a message left by an earlier test would be mistaken for one
    // from the call below.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) { }
    ::testing::internal::CaptureStderr();
    app.ShowErrorMessage(D3DAPPERR_NODIRECT3D);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(app.m_bActive);

    WNDCLASSA wndClass{};
    wndClass.lpfnWndProc = QuietProc;
    wndClass.lpszClassName = "StartupMessagesTest";
    RegisterClassA(&wndClass);
    app.m_hWnd =
        CreateWindowExA(0, "StartupMessagesTest", "", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, app.m_hWnd);
    app.ShowErrorMessage(D3DAPPERR_NODIRECT3D);
    ::testing::internal::GetCapturedStderr();
    // The close request is posted and not carried out during the call, so it must be the first
    // message waiting in the queue.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(app.m_hWnd, msg.hwnd);
    EXPECT_EQ(static_cast<UINT>(WM_CLOSE), msg.message);
    EXPECT_FALSE(app.m_bActive);
    // The close message was taken off the queue but never dispatched, so the window still exists
    // and has to be destroyed here. The handle is then cleared so that the application does not
    // keep one to a destroyed window.
    DestroyWindow(app.m_hWnd);
    app.m_hWnd = nullptr;
}

} // namespace
