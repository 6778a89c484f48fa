// The screensaver file run as a whole: the preview in another program's window,
// the screensaver run and the password switch.
#include "ProgramRun.h"
#include "SettingsTestSupport.h"

#include "XServerStart.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using settingstest::ProgramRun;
using settingstest::RegistryTest;

// Runs the built screensaver file with its command line switches and judges it from outside: by
// window titles and pixels on an X server started for the test, by exit codes, by standard error
// and by the files left behind. The child inherits the environment at the moment it is spawned, so
// DISPLAY and the other variables have to be set before a ProgramRun is made. The runs of a test
// share one error file, which is emptied at each start, so its text must be read before the next
// run.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class ScreensaverProgramTest : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        // Inherited by the children; the tests below look for the message texts in standard error.
        setenv("QUELLMOOR_NO_MESSAGE_BOXES", "1", 1);
    }
    std::string ErrorFile() const { return *m_pFolder / "stderr.txt"; }
};

// The titles of the top-level windows that have one.
std::vector<std::string> WindowTitles(Display* display)
{
    std::vector<std::string> titles;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return titles;
    // The title is read as the UTF-8 property that window managers use, not as the older WM_NAME.
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (unsigned i = 0; i < count; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, rest = 0;
        unsigned char* text = nullptr;
        // The length counts 32-bit units, so 256 reads up to 1024 bytes of title.
        if (XGetWindowProperty(display, children[i], name, 0, 256, False, utf8, &type, &format, &items, &rest, &text) ==
                Success &&
            text) {
            titles.emplace_back(reinterpret_cast<char*>(text), items);
            XFree(text);
        }
    }
    if (children)
        XFree(children);
    return titles;
}

TEST_F(ScreensaverProgramTest, TheSettingsSwitchOpensTheTranslatedDialog)
{
    auto server = settingstest::StartXServer(1024, 768);
    ASSERT_TRUE(server->Running());
    setenv("DISPLAY", server->Name().c_str(), 1);
    Store("Language", "3: de");
    Display* display = XOpenDisplay(server->Name().c_str());
    ASSERT_NE(display, nullptr);
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"/c"}, std::vector<std::string>{}}) {
        // Declared inside the loop, so the first run is killed before the second starts and its
        // window cannot pass for the second one's.
        ProgramRun settings(QUELLMOOR_SCREENSAVER_FILE, arguments, ErrorFile());
        bool shown = false;
        // Up to 200 looks 50 ms apart, about 10 seconds; the loop ends as soon as the title turns
        // up.
        for (int attempt = 0; attempt < 200 && !shown; ++attempt) {
            std::this_thread::sleep_for(50ms);
            for (const std::string& title : WindowTitles(display))
                shown = shown || title == "Quellmoor 3D Screensaver 1.0 Settings";
        }
        EXPECT_TRUE(shown) << arguments.size();
        // -1 means still running: the dialog is waiting for the user, and the destructor ends it.
        EXPECT_EQ(settings.WaitFor(0ms), -1);
    }
    XCloseDisplay(display);
}

TEST_F(ScreensaverProgramTest, ThePreviewPaintsIntoAnotherProgramsWindowAndEndsWithIt)
{
    auto server = settingstest::StartXServer(640, 480);
    ASSERT_TRUE(server->Running());
    setenv("DISPLAY", server->Name().c_str(), 1);
    Display* display = XOpenDisplay(server->Name().c_str());
    ASSERT_NE(display, nullptr);
    // A control panel's small monitor, not the picture's own size.
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 150, 0, 0,
                                              WhitePixel(display, DefaultScreen(display)));
    XMapWindow(display, parent);
    // Makes the server process the creation and mapping before another client is given the
    // window's id.
    XSync(display, False);

    ProgramRun preview(QUELLMOOR_SCREENSAVER_FILE, {"/p", std::to_string(parent)}, ErrorFile());
    // Wait for the picture: the night's dark blue over the parent's white.
    size_t dark = 0;
    // Half of the 200 x 150 window, 15000 pixels, must be dark; 100 tries allow about 5 seconds.
    for (int attempt = 0; attempt < 100 && dark < 200 * 150 / 2; ++attempt) {
        std::this_thread::sleep_for(50ms);
        XImage* image = XGetImage(display, parent, 0, 0, 200, 150, AllPlanes, ZPixmap);
        if (!image)
            continue;
        dark = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const unsigned red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
                // Adds one for each dark, bluish pixel. 0x101830 splits into 16, 24 and 48 and
                // counts; the parent's white, 255 in each channel, does not.
                dark += red < 80 && green < 80 && blue < 120 && blue >= red;
            }
        XDestroyImage(image);
    }
    EXPECT_GE(dark, 200u * 150u / 2u) << "the picture does not fill the window";
    EXPECT_EQ(preview.WaitFor(0ms), -1) << "the preview ended on its own";

    XDestroyWindow(display, parent);
    // Xlib buffers requests. Without the sync the server might not hear of the destruction while
    // the test waits for the preview to end.
    XSync(display, False);
    EXPECT_EQ(preview.WaitFor(5s), 0) << "the preview outlived its window";
    XCloseDisplay(display);
}

TEST_F(ScreensaverProgramTest, APreviewWithoutAWindowEndsQuietly)
{
    auto server = settingstest::StartXServer(640, 480);
    ASSERT_TRUE(server->Running());
    setenv("DISPLAY", server->Name().c_str(), 1);
    // An empty argument, a hexadecimal one and a decimal one; the test creates no window for any
    // of them. Each must end with code 0 and leave standard error empty.
    for (const char* window : {"", "0x7ffffff0", "123456"}) {
        ProgramRun preview(QUELLMOOR_SCREENSAVER_FILE, {"/p", window}, ErrorFile());
        EXPECT_EQ(preview.WaitFor(5s), 0) << window;
        EXPECT_EQ(ReadText(ErrorFile()), "") << window;
    }
}

TEST_F(ScreensaverProgramTest, ARunStartsTheRendererBesideItAndWaitsForIt)
{
    // The screensaver file and a stand-in renderer in a folder of their own.
    const std::string folder = *m_pFolder / "Quellmoor 3D";
    std::filesystem::create_directories(folder);
    const std::string program = folder + "/Quellmoor 3D Screensaver.scr";
    std::filesystem::copy_file(QUELLMOOR_SCREENSAVER_FILE, program);
    const std::string renderer = folder + "/Quellmoor 3D Screensaver.exe";
    // The script sleeps first and then notes its argument count and working folder beside itself.
    // The sleep makes the waiting visible: a screensaver that did not wait would end before the
    // note exists.
    std::ofstream(renderer) << "#!/bin/sh\nsleep 1\necho \"$# $(pwd)\" > \"$0.ran\"\n";
    // A file made by ofstream has no execute permission, and the script could not be started
    // without it.
    chmod(renderer.c_str(), 0755);

    ProgramRun run(program, {"/s"}, ErrorFile());
    EXPECT_EQ(run.WaitFor(0ms), -1);
    // The note is read only after this exit, so finding it complete shows that the screensaver
    // outlasted its renderer.
    EXPECT_EQ(run.WaitFor(20s), 0);
    // It waited for the renderer, which had no arguments and ran in its own folder.
    EXPECT_EQ(ReadText(renderer + ".ran"), "0 " + folder + "\n");

    // With the renderer gone the run still ends with 0; the failure shows in the error text alone.
    std::filesystem::remove(renderer);
    ProgramRun missing(program, {"/s"}, ErrorFile());
    EXPECT_EQ(missing.WaitFor(20s), 0);
    EXPECT_NE(ReadText(ErrorFile()).find("Can't find the main file!"), std::string::npos);
}

TEST_F(ScreensaverProgramTest, ThePasswordSwitchSaysItIsNotAvailable)
{
    // The refusal is a message, not an error code, hence the expected 0.
    ProgramRun password(QUELLMOOR_SCREENSAVER_FILE, {"/a", "1234"}, ErrorFile());
    EXPECT_EQ(password.WaitFor(20s), 0);
    EXPECT_NE(ReadText(ErrorFile()).find("not available"), std::string::npos);
    ProgramRun exit(QUELLMOOR_SCREENSAVER_FILE, {"/t"}, ErrorFile());
    EXPECT_EQ(exit.WaitFor(20s), 0);
}

// The settings program logs into a file of its own in the user's state folder, apart
// from the renderer's runs.
TEST_F(ScreensaverProgramTest, TheSettingsProgramHasALogOfItsOwn)
{
    // This switch ends by itself, so the log can be looked for as soon as the exit code is in.
    ProgramRun exit(QUELLMOOR_SCREENSAVER_FILE, {"/t"}, ErrorFile());
    EXPECT_EQ(exit.WaitFor(20s), 0);
    const std::filesystem::path state = std::filesystem::path(*m_pFolder / "state") / "quellmoor";
    EXPECT_TRUE(std::filesystem::is_regular_file(state / "Quellmoor Settings.log"));
    EXPECT_FALSE(std::filesystem::exists(state / "Quellmoor.log"));
    // The mask keeps the nine permission bits, which must equal 0700: the owner may do everything,
    // group and others nothing.
    EXPECT_EQ(std::filesystem::status(state).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

} // namespace
