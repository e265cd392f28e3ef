#include "kelvo_atspi.h"

#if JUCE_LINUX
#include "kelvo_atspi/bridge/AccessibilityStatus.cpp"
#include "kelvo_atspi/bridge/Activation.cpp"
#include "kelvo_atspi/bridge/AtspiBridge.cpp"
#include "kelvo_atspi/bridge/EditorEventWatch.cpp"
#include "kelvo_atspi/bridge/WindowsAndFocus.cpp"
#include "kelvo_atspi/dbus/DBusLoopBinding.cpp"
#include "kelvo_atspi/mapping/AccessibleMapping.cpp"
#include "kelvo_atspi/mapping/AccessibleObjectRegistry.cpp"
#include "kelvo_atspi/server/AtspiObjectServer.cpp"
#include "kelvo_atspi/server/EventSignals.cpp"
#include "kelvo_atspi/server/RootObject.cpp"
#include "kelvo_atspi/server/ServerSupport.cpp"
#include "kelvo_atspi/server/TextCalls.cpp"
#endif
