// Kelvo's LV2 UI as a host drives it, with the host cut down to what the UI asks for: its shared
// object opened by path, its descriptor called directly, a parent window of the test's own on a
// display of its own, and the pointer moved as a user moves it.

#include "PrivateDisplay.h"

#include <gtest/gtest.h>

#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::lv2ui::test
{
namespace
{
// The ports, as the plug-in numbers them: the twelve settings in host index order, then the meters.
constexpr uint32_t modePort = 0, thresholdPort = 2, autoReleasePort = 10, gainReductionPort = 12, outputPeakPort = 13;

struct Rgb
{
    int r, g, b;
};

bool near (Rgb a, Rgb b, int tolerance)
{
    return std::abs (a.r - b.r) <= tolerance && std::abs (a.g - b.g) <= tolerance && std::abs (a.b - b.b) <= tolerance;
}

std::ostream& operator<< (std::ostream& out, Rgb c)
{
    return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The palette's colours the checks below look for.
constexpr Rgb background { 0xF2, 0xEB, 0xD9 }, panel { 0xFB, 0xF6, 0xE9 }, outline { 0xDC, 0xD0, 0xB8 }, accent { 0x1A, 0x1A, 0x1A };

// What the UI did to the host, in order: "write PORT VALUE", "touch PORT on|off", "resize W H".
struct HostLog
{
    std::vector<std::string> calls;
    std::vector<std::pair<uint32_t, float>> writes;

    std::string text() const
    {
        std::string all;
        for (const auto& c : calls)
            all += c + "\n";
        return all;
    }
};

void writeToPort (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    auto& log = *static_cast<HostLog*> (controller);
    if (protocol != 0 || size != sizeof (float))
    {
        log.calls.push_back ("write of another kind to " + std::to_string (port));
        return;
    }
    const float value = *static_cast<const float*> (buffer);
    std::ostringstream call;
    call << "write " << port << " " << value;
    log.calls.push_back (call.str());
    log.writes.emplace_back (port, value);
}

void touchPort (LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
{
    static_cast<HostLog*> (handle)->calls.push_back ("touch " + std::to_string (port) + (grabbed ? " on" : " off"));
}

int resizeRequest (LV2UI_Feature_Handle handle, int width, int height)
{
    static_cast<HostLog*> (handle)->calls.push_back ("resize " + std::to_string (width) + " " + std::to_string (height));
    return 0;
}

// A toolkit's X error handler is the process's: GTK's and Qt's pass over errors on connections
// they did not open, as JUCE's plug-in code expects of its host (it asks for window-manager
// properties that a bare X server does not have). Errors on the test's own connection count.
Display* hostConnection = nullptr;
int hostErrors = 0;

int toolkitErrorHandler (Display* display, XErrorEvent*)
{
    if (display == hostConnection)
        ++hostErrors;
    return 0;
}

class FakeHost : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        display = new PrivateDisplay();
        if (! display->name().empty())
            setenv ("DISPLAY", display->name().c_str(), 1);
        XSetErrorHandler (toolkitErrorHandler);
    }

    static void TearDownTestSuite()
    {
        delete display;
        display = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE (display->name().empty()) << "Xvfb did not start";
        x = XOpenDisplay (display->name().c_str());
        ASSERT_NE (x, nullptr);
        hostConnection = x;
        hostErrors = 0;
        parent = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, 1000, 500, 0, 0, 0);
        XMapWindow (x, parent);
        XSync (x, False);
    }

    void TearDown() override
    {
        closeUi();
        EXPECT_EQ (hostErrors, 0);
        if (x != nullptr)
        {
            XDestroyWindow (x, parent);
            XCloseDisplay (x);
        }
    }

    // The host's side of opening the UI, as suil does it: the library, its descriptor, the features.
    void openUi()
    {
        library = dlopen (KELVO_LV2UI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();
        using DescriptorFunction = const LV2UI_Descriptor* (*) (uint32_t);
        auto function = reinterpret_cast<DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
        ASSERT_NE (function, nullptr);
        descriptor = function (0);
        ASSERT_NE (descriptor, nullptr);
        EXPECT_EQ (function (1), nullptr);
        EXPECT_STREQ (descriptor->URI, KELVO_LV2_URI "#ui");

        const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
        const LV2_Feature touchFeature { LV2_UI__touch, &touch };
        const LV2_Feature* features[] = { &parentFeature, &resizeFeature, &touchFeature, nullptr };

        LV2UI_Widget widgetHandle = nullptr;
        ui = descriptor->instantiate (descriptor, KELVO_LV2_URI, "", writeToPort, &log, &widgetHandle, features);
        ASSERT_NE (ui, nullptr);
        widget = (Window) reinterpret_cast<uintptr_t> (widgetHandle);
        ASSERT_NE (widget, 0u);

        auto* idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        ASSERT_NE (idleInterface, nullptr);
        idleFunction = idleInterface->idle;
        pump (300);
    }

    void closeUi()
    {
        if (ui != nullptr)
        {
            descriptor->cleanup (ui);
            ui = nullptr;
        }
        if (library != nullptr)
        {
            dlclose (library);
            library = nullptr;
        }
    }

    // The host's idle calls, as a host's UI timer makes them, for a while.
    void pump (int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            EXPECT_EQ (idleFunction (ui), 0);
            XSync (x, False);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    void sendPort (uint32_t port, float value)
    {
        descriptor->port_event (ui, port, sizeof (float), 0, &value);
    }

    Rgb pixel (int px, int py)
    {
        XImage* image = XGetImage (x, widget, px, py, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return { -1, -1, -1 };
        const unsigned long p = XGetPixel (image, 0, 0);
        XDestroyImage (image);
        return { (int) ((p >> 16) & 0xFF), (int) ((p >> 8) & 0xFF), (int) (p & 0xFF) };
    }

    void pointerTo (int px, int py)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates (x, widget, DefaultRootWindow (x), px, py, &rootX, &rootY, &child);
        XTestFakeMotionEvent (x, DefaultScreen (x), rootX, rootY, 0);
        XFlush (x);
        pump (40);
    }

    void button (bool down)
    {
        XTestFakeButtonEvent (x, 1, down ? True : False, 0);
        XFlush (x);
        pump (60);
    }

    void click (int px, int py)
    {
        pointerTo (px, py);
        button (true);
        button (false);
    }

    // A drag of the pointer upwards from (px, py), a few pixels at a time.
    void dragUp (int px, int py, int pixels)
    {
        pointerTo (px, py);
        button (true);
        for (int moved = 4; moved <= pixels; moved += 4)
            pointerTo (px, py - moved);
        button (false);
    }

    static PrivateDisplay* display;
    Display* x = nullptr;
    Window parent = 0;
    HostLog log;
    LV2UI_Resize resize { &log, resizeRequest };
    LV2UI_Touch touch { &log, touchPort };
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    Window widget = 0;
    int (*idleFunction) (LV2UI_Handle) = nullptr;
};

PrivateDisplay* FakeHost::display = nullptr;

// Twice in a row, as a user closes the UI and opens it again: each time the editor is a child of
// the host's window at its own size, painted, and the host is told the size; cleanup takes the
// window away again.
TEST_F (FakeHost, EmbedsTheEditorInTheParentWindowAndLeavesNothingBehind)
{
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run + 1));
        log = {};
        ASSERT_NO_FATAL_FAILURE (openUi());

        Window root = 0, parentOfWidget = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        ASSERT_TRUE (XQueryTree (x, widget, &root, &parentOfWidget, &children, &count));
        if (children != nullptr)
            XFree (children);
        EXPECT_EQ (parentOfWidget, parent);

        XWindowAttributes attributes {};
        ASSERT_TRUE (XGetWindowAttributes (x, widget, &attributes));
        EXPECT_EQ (attributes.width, 900);
        EXPECT_EQ (attributes.height, 400);
        EXPECT_EQ (attributes.map_state, IsViewable);
        EXPECT_NE (log.text().find ("resize 900 400"), std::string::npos) << log.text();

        const struct
        {
            int px, py;
            Rgb expected;
        } points[] = {
            { 5, 5, background },
            { 20, 200, panel },
            { 33, 87, accent },
            { 225, 86, outline },
        };
        for (const auto& p : points)
            EXPECT_TRUE (near (pixel (p.px, p.py), p.expected, 3)) << "at " << p.px << ", " << p.py << ": " << pixel (p.px, p.py);

        // Nothing is written until the user does something.
        EXPECT_TRUE (log.writes.empty()) << log.text();

        closeUi();
        XSync (x, False);
        ASSERT_TRUE (XQueryTree (x, parent, &root, &parentOfWidget, &children, &count));
        if (children != nullptr)
            XFree (children);
        EXPECT_EQ (count, 0u) << "windows left in the host's window after cleanup";
    }
}

// Without a window to embed in there is no UI: the host is told so, whatever else it passes, and
// nothing is left open. Features without data count as missing.
TEST_F (FakeHost, RefusesToOpenWithoutAParentWindow)
{
    library = dlopen (KELVO_LV2UI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    auto function = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2ui_descriptor"));
    ASSERT_NE (function, nullptr);
    descriptor = function (0);
    ASSERT_NE (descriptor, nullptr);

    const LV2_Feature parentWithoutWindow { LV2_UI__parent, nullptr };
    const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
    const LV2_Feature* onlyResize[] = { &resizeFeature, nullptr };
    const LV2_Feature* emptyParent[] = { &parentWithoutWindow, &resizeFeature, nullptr };
    const LV2_Feature* none[] = { nullptr };
    const LV2_Feature* const* featureLists[] = { nullptr, none, onlyResize, emptyParent };
    for (const auto* const* features : featureLists)
    {
        LV2UI_Widget widgetHandle = nullptr;
        EXPECT_EQ (descriptor->instantiate (descriptor, KELVO_LV2_URI, "", writeToPort, &log, &widgetHandle, features), nullptr);
        EXPECT_EQ (widgetHandle, nullptr);
    }
    EXPECT_TRUE (log.calls.empty()) << log.text();
    EXPECT_EQ (descriptor->extension_data ("http://example.org/no-such-interface"), nullptr);

    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE (XQueryTree (x, parent, &root, &parentOfParent, &children, &count));
    if (children != nullptr)
        XFree (children);
    EXPECT_EQ (count, 0u);
}

// Two instances' UIs open at once, as in a session with two Kelvos: each follows its own ports
// only, and either may close first while the other goes on.
TEST_F (FakeHost, TwoUisAtOnceEachFollowTheirOwnPorts)
{
    ASSERT_NO_FATAL_FAILURE (openUi());
    const Window firstWidget = widget;
    const LV2UI_Handle first = ui;

    const Window secondParent = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 520, 1000, 500, 0, 0, 0);
    XMapWindow (x, secondParent);
    XSync (x, False);
    HostLog secondLog;
    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (secondParent) };
    const LV2_Feature* features[] = { &parentFeature, nullptr };
    LV2UI_Widget secondHandle = nullptr;
    LV2UI_Handle second = descriptor->instantiate (descriptor, KELVO_LV2_URI, "", writeToPort, &secondLog, &secondHandle, features);
    ASSERT_NE (second, nullptr);
    const auto secondWidget = (Window) reinterpret_cast<uintptr_t> (secondHandle);

    const auto pumpBoth = [&] (LV2UI_Handle a, LV2UI_Handle b) {
        for (int i = 0; i < 60; ++i)
        {
            for (auto* handle : { a, b })
                if (handle != nullptr)
                    EXPECT_EQ (idleFunction (handle), 0);
            XSync (x, False);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    };
    const auto meterOf = [&] (Window w) {
        widget = w;
        return pixel (56, 350);
    };

    const float reduction = 12.0f;
    descriptor->port_event (second, gainReductionPort, sizeof (float), 0, &reduction);
    pumpBoth (first, second);
    EXPECT_TRUE (near (meterOf (secondWidget), accent, 40)) << meterOf (secondWidget);
    EXPECT_TRUE (near (meterOf (firstWidget), panel, 3)) << meterOf (firstWidget);

    descriptor->cleanup (first);
    ui = nullptr;
    const float none = 0.0f;
    descriptor->port_event (second, gainReductionPort, sizeof (float), 0, &none);
    pumpBoth (nullptr, second);
    EXPECT_TRUE (near (meterOf (secondWidget), panel, 3)) << meterOf (secondWidget);
    EXPECT_TRUE (log.writes.empty() && secondLog.writes.empty()) << log.text() << secondLog.text();

    descriptor->cleanup (second);
    XDestroyWindow (x, secondParent);
}

// A click on a mode button writes the mode's port, without a gesture; a drag of a knob writes its
// port inside one touch gesture; a click on a switch is a gesture of one write.
TEST_F (FakeHost, WhatTheUserDoesReachesThePortsInsideGestures)
{
    ASSERT_NO_FATAL_FAILURE (openUi());

    log = {};
    click (834, 51); // FET
    EXPECT_EQ (log.text(), "write 0 2\n");

    log = {};
    dragUp (307, 150, 40); // the threshold knob, from its default of -18 dB
    ASSERT_GE (log.calls.size(), 3u) << log.text();
    EXPECT_EQ (log.calls.front(), "touch 2 on") << log.text();
    EXPECT_EQ (log.calls.back(), "touch 2 off") << log.text();
    float last = -18.0f;
    for (const auto& [port, value] : log.writes)
    {
        EXPECT_EQ (port, thresholdPort);
        EXPECT_GT (value, last) << "the threshold moves up with the pointer";
        last = value;
    }
    EXPECT_GT (last, -18.0f + 3.0f);
    EXPECT_LE (last, 0.0f);

    log = {};
    click (700, 267); // AUTO RELEASE
    EXPECT_EQ (log.text(), "touch 10 on\nwrite 10 1\ntouch 10 off\n");
}

// The host's values become the editor's, and none of them is written back; what is not a float
// value of one of Kelvo's ports changes nothing.
TEST_F (FakeHost, HostValuesReachTheEditorWithoutEcho)
{
    ASSERT_NO_FATAL_FAILURE (openUi());

    log = {};
    sendPort (thresholdPort, -42.0f);
    sendPort (modePort, 1.0f);
    sendPort (autoReleasePort, 1.0f);
    const double notANumber = std::nan ("");
    descriptor->port_event (ui, thresholdPort, sizeof (double), 0, &notANumber);
    const float nan = std::nanf ("");
    descriptor->port_event (ui, thresholdPort, sizeof (float), 0, &nan);
    sendPort (99, 1.0f);
    descriptor->port_event (ui, thresholdPort, sizeof (float), 1, &nan);
    pump (200);
    EXPECT_TRUE (log.calls.empty()) << log.text();

    // The knob carries the host's value: a drag starts from -42 dB, not from the default.
    dragUp (307, 150, 8);
    ASSERT_FALSE (log.writes.empty()) << log.text();
    EXPECT_EQ (log.writes.front().first, thresholdPort);
    EXPECT_GT (log.writes.front().second, -42.0f);
    EXPECT_LT (log.writes.back().second, -38.0f);

    // The switch the host turned on turns off when clicked.
    log = {};
    click (700, 267);
    EXPECT_EQ (log.text(), "touch 10 on\nwrite 10 0\ntouch 10 off\n");
}

// The two meter ports drive the meters; the editor shows them within its refresh.
TEST_F (FakeHost, MetersFollowTheirPorts)
{
    ASSERT_NO_FATAL_FAILURE (openUi());

    // Near the bottom of each meter's well, where any level above a few percent is drawn.
    const int reductionX = 56, outputX = 844, wellBottom = 350;
    EXPECT_TRUE (near (pixel (reductionX, wellBottom), panel, 3)) << pixel (reductionX, wellBottom);
    EXPECT_TRUE (near (pixel (outputX, wellBottom), panel, 3)) << pixel (outputX, wellBottom);

    sendPort (gainReductionPort, 12.0f);
    sendPort (outputPeakPort, -6.0f);
    pump (200);
    EXPECT_TRUE (near (pixel (reductionX, wellBottom), accent, 40)) << pixel (reductionX, wellBottom);
    EXPECT_TRUE (near (pixel (outputX, wellBottom), accent, 40)) << pixel (outputX, wellBottom);
    // Halfway up the reduction meter's well: 12 of 24 dB reaches it, and the rest stays empty.
    EXPECT_TRUE (near (pixel (reductionX, 100), panel, 3)) << pixel (reductionX, 100);

    sendPort (gainReductionPort, 0.0f);
    sendPort (outputPeakPort, -60.0f);
    pump (200);
    EXPECT_TRUE (near (pixel (reductionX, wellBottom), panel, 3)) << pixel (reductionX, wellBottom);
    EXPECT_TRUE (near (pixel (outputX, wellBottom), panel, 3)) << pixel (outputX, wellBottom);
    EXPECT_TRUE (log.writes.empty()) << log.text();
}
} // namespace
} // namespace kelvo::lv2ui::test
