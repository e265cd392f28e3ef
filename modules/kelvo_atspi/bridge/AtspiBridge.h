#pragma once

#include "kelvo_atspi/bridge/AccessibilityStatus.h"
#include "kelvo_atspi/bridge/Activation.h"
#include "kelvo_atspi/bridge/EditorEventWatch.h"
#include "kelvo_atspi/bridge/WindowTracker.h"
#include "kelvo_atspi/dbus/DBusLoopBinding.h"
#include "kelvo_atspi/server/AtspiObjectServer.h"

#include <dbus/dbus.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kelvo::atspi
{
// What the application tells the bridge about itself.
struct ApplicationInfo
{
    // The application on the desktop, and the name of a window that has no title of its own.
    juce::String name;
    // The environment variable that forces the bridge on ("1") or off ("0"); empty for none.
    juce::String switchVariable;
};

// The process's one AT-SPI2 application. Every open editor is attached to it; the first one
// creates it, the last one to close tears it down, so a host with several editors of one
// plug-in shows one application with one window per editor.
//
// Start-up never waits: each step is an asynchronous D-Bus call whose reply, dispatched on
// the message thread, starts the next one. Session bus, accessibility status (unless forced),
// the accessibility bus's address, a private connection to that bus, Hello, then embedding
// the root with the registry. Any failure ends the attempt silently: the editor works as before.
//
// Unless forced, the session connection stays open while an editor is: it watches the status
// for a screen reader being turned on or off later, and the bridge joins or leaves the
// accessibility bus then. Off, that is one idle socket, woken only by a status change.
class AtspiBridge : private juce::AsyncUpdater
{
public:
    // The first editor's application info is the one the bridge keeps.
    static void attach (juce::Component& editor, const ApplicationInfo& application);
    static void detach (juce::Component& editor);

    // nullptr whenever accessibility is off: nothing exists then.
    static AtspiBridge* getInstance() noexcept;

    bool isServing() const noexcept { return serving; }
    AtspiObjectServer& getServer() noexcept { return server; }

    ~AtspiBridge() override;

private:
    AtspiBridge (Activation, const ApplicationInfo&);

    using ReplyHandler = std::function<void (DBusMessage&)>;

    void start();
    void watchStatus();
    void askStatus();
    void statusChanged (const StatusReading&);
    void askAddress();
    void connectToAccessibilityBus (const std::string& address);
    void register_ (DBusMessage& helloReply);
    void embedded (DBusMessage& embedReply);
    // Drops the accessibility bus and everything served on it; the session connection stays.
    void leaveAccessibilityBus();
    void stop();
    void closeSessionBus();

    static DBusHandlerResult sessionFilter (DBusConnection*, DBusMessage*, void* bridge);
    static DBusHandlerResult accessibilityFilter (DBusConnection*, DBusMessage*, void* bridge);

    bool callAsync (DBusConnection&, DBusLoopBinding&, DBusMessage* call, ReplyHandler onReply);

    void addEditor (juce::Component& editor);
    void removeEditor (juce::Component& editor);
    std::vector<juce::Component*> openEditors() const;

    // Forced on, nothing is watched: the session bus is closed once the address has come. A
    // lost accessibility bus is let go of here too: both happen outside libdbus's dispatch.
    void handleAsyncUpdate() override;

    const Activation activation;
    AtspiObjectServer server;
    DBusConnection* sessionBus = nullptr;
    std::unique_ptr<DBusLoopBinding> sessionLoop;
    DBusConnection* accessibilityBus = nullptr;
    std::unique_ptr<DBusLoopBinding> accessibilityLoop;
    bool serving = false;
    bool sessionBusDone = false;
    bool sessionFilterAdded = false;
    bool accessibilityBusLost = false;
    StatusTracker status;
    // Counts the times the accessibility bus was left, so that replies to an abandoned
    // start-up (the screen reader turned off again before they came) are dropped.
    std::uint64_t busGeneration = 0;

    std::vector<juce::Component::SafePointer<juce::Component>> editors;
    std::vector<std::unique_ptr<EditorEventWatch>> watches;
    WindowTracker windows { server, [this] { return openEditors(); } };

    // Replies may arrive after the bridge is gone; they check this first.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace kelvo::atspi
