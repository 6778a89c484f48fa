// Start-ups that cannot succeed: on an X server without GLX, on a screen below
// 640x480, and with no display at all, the renderer names the cause on stderr, in
// its error box and in its log, and ends with a non-zero exit code.
#include "RendererProcess.h"
#include "TempFolder.h"
#include "XRunTest.h"
#include "XServer.h"

#include "Utils/RegistryHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using d3dapptest::RendererProcess;
using d3dapptest::WaitFor;
using d3dapptest::XServer;
using namespace std::chrono_literals;

// The renderer is started as a process under conditions in which it cannot draw, and its message
// is then looked for on stderr and, in some cases, in its log. With an X server the error box is
// found by its title and closed with Return; without a display there is no box, and the process
// has to end by itself. The title built here serves both to find the box and as the prefix of the
// stderr message. It contains the current UTC year, so it is made afresh at each call.
std::string WindowTitle()
{
    const std::time_t now = std::time(nullptr);
    return "Quellmoor 3D Screensaver(c) " + std::to_string(std::gmtime(&now)->tm_year + 1900) + " Tarnwick";
}

// The cases fill these fields by position, so their order must stay as it is. The language also
// decides whether the log is compared.
struct FailureCase {
    const char* name;
    int width, height;
    std::vector<std::string> serverArguments;
    std::string driverSetting; // an environment setting of the GL driver, or none
    const char* language; // the stored Language setting; null: none
    const char* cause; // the start of the message, in UTF-8
    const char* closing;
};

TEST(StartupFailureRunTest, EachFailureNamesItsCauseInTheBoxAndOnStderr)
{
    const char* const exits = "This screensaver will now exit.";
    const FailureCase cases[] = {
        {"no GLX",
         1024,
         768,
         {"-extension", "GLX"},
         "",
         nullptr,
         "This display offers no OpenGL (neither GLX nor EGL)",
         exits},
        {"OpenGL 3.1 only",
         1024,
         768,
         {},
         "MESA_GL_VERSION_OVERRIDE=3.1",
         nullptr,
         "The graphics driver offers no OpenGL 3.3 core context",
         exits},
        {"600x400", 600, 400, {}, "", nullptr, "The screen is smaller than 640x480", exits},
        // The language's code page reaches the box and stderr as UTF-8.
        {"600x400 in Russian",
         600,
         400,
         {},
         "",
         "3: ru",
         "Экран меньше 640x480",
         "Сейчас работа заставки будет завершена."},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        XServer server(c.width, c.height, c.serverArguments);
        QM_REQUIRE_XVFB(server);
        TempFolder folder("startup-failure");
        if (c.language) {
            // The variable is set in the test process just for this write and removed again before
            // the renderer starts.
            setenv("QUELLMOOR_REGISTRY_DIR", folder.Path().c_str(), 1);
            ASSERT_EQ(S_OK,
                      DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Tarnwick\\Quellmoor 3D Screensaver",
                                                  "Language", c.language, true));
            unsetenv("QUELLMOOR_REGISTRY_DIR");
        }
        // An entry without an equals sign gives the variable no value. If the case has no driver
        // setting, an unused name takes its place in the list.
        RendererProcess renderer({},
                                 {"DISPLAY=" + server.Name(), "WAYLAND_DISPLAY", "LIBGL_ALWAYS_SOFTWARE=1",
                                  "ALSOFT_DRIVERS=null", "HOME=" + folder.Path().string(),
                                  "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/quellmoor-test-bus",
                                  c.driverSetting.empty() ? "QUELLMOOR_UNUSED" : c.driverSetting},
                                 folder.Path().string());
        const Window box = server.WaitForWindow(WindowTitle().c_str());
        ASSERT_NE(box, 0u) << "no error box; stderr:\n" << ReadFile(folder.Path() / "stderr.txt");
        EXPECT_TRUE(renderer.Running()) << "the box waits for the user";
        // A key press can be lost while the box is still getting the focus, so Return is sent
        // again in every round. Wait returns -1 while the process is still running, which gives
        // each round up to a second.
        EXPECT_TRUE(WaitFor(
            [&] {
                // The output is dropped because the box may already be gone when a further round
                // tries to focus it.
                std::system(("DISPLAY=" + server.Name() + " xdotool windowfocus --sync " + std::to_string(box) +
                             " key Return >/dev/null 2>&1")
                                .c_str());
                return renderer.Wait(1s) != -1;
            },
            30s));
        // The process has ended by now, so this call only fetches its exit code.
        EXPECT_EQ(1, renderer.Wait(1s));
        const std::string stderrText = ReadFile(folder.Path() / "stderr.txt");
        EXPECT_NE(stderrText.find(WindowTitle() + ": " + c.cause), std::string::npos) << stderrText;
        EXPECT_NE(stderrText.find(c.closing), std::string::npos) << stderrText;
        // The log is compared in the three cases without a stored language; the Russian one is
        // judged by stderr alone.
        if (!c.language) {
            const std::string log = ReadFile(folder.Path() / "quellmoor" / "Quellmoor.log");
            EXPECT_NE(log.find(std::string("Error: ") + c.cause), std::string::npos) << log;
        }
    }
}

TEST(StartupFailureRunTest, WithoutADisplayOnlyTestingModeRuns)
{
    TempFolder folder("startup-no-display");
    RendererProcess renderer({}, {"DISPLAY", "WAYLAND_DISPLAY", "HOME=" + folder.Path().string()},
                             folder.Path().string());
    // No key is sent here: the process must end within the minute without anyone answering a box.
    EXPECT_EQ(1, renderer.Wait(60s));
    const std::string stderrText = ReadFile(folder.Path() / "stderr.txt");
    EXPECT_NE(stderrText.find("There is no display to draw on.\nStart it in a desktop session, or set DISPLAY."),
              std::string::npos)
        << stderrText;
}

} // namespace
