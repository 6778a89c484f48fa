// The dialogs on a virtual X server: one Xvfb and GTK per test process, a fresh
// registry per test, and a way to act on a modal dialog while it runs.
#pragma once

#include "SettingsTestSupport.h"

#include <gtkmm.h>

#include "XServerStart.h"

#include <functional>

namespace settingstest {

class DialogTest : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        static std::unique_ptr<d3dapptest::XServer> server = StartXServer(1280, 1024);
        ASSERT_TRUE(server->Running()) << "no Xvfb";
        static const bool started = [] {
            setenv("DISPLAY", server->Name().c_str(), 1);
            setenv("QUELLMOOR_NO_MESSAGE_BOXES", "1", 1);
            return gtk_init_check(nullptr, nullptr) != 0;
        }();
        ASSERT_TRUE(started) << "GTK cannot open the display";
        static Glib::RefPtr<Gtk::Application> application =
            Gtk::Application::create("org.quellmoor.settingstest", Gio::APPLICATION_NON_UNIQUE);
    }

    // Runs the actions once the running dialog has been drawn; they end it.
    static void WhenShown(std::function<void()> actions)
    {
        Glib::signal_timeout().connect_once(
            [actions] {
                while (Gtk::Main::events_pending())
                    Gtk::Main::iteration(false);
                actions();
            },
            100);
    }

    // Lets the toolkit lay out and draw what changed.
    static void Settle()
    {
        while (Gtk::Main::events_pending())
            Gtk::Main::iteration(false);
    }
};

} // namespace settingstest
