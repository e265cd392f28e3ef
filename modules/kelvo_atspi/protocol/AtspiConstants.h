/*
 * Compile-time numbers and strings shared by the mapping and the server: role ids and state
 * numbers for describing a control, and interface names and object paths for addressing one.
 * Nothing here has behaviour, but the values go over the bus, so changing one changes what clients
 * understand.
 */
#pragma once

#include <cstdint>

// Numbers and names of the AT-SPI2 protocol as clients on the accessibility bus expect them.
// The values are fixed by the protocol (they are enum positions in at-spi2-core), so they are
// spelled out here rather than taken from a header of a library this module does not link.
namespace kelvo::atspi
{
namespace role
{
// roleFor pairs each id it returns with a role name, so the two must be changed together.
constexpr std::uint32_t invalid = 0;
constexpr std::uint32_t checkBox = 7;
constexpr std::uint32_t tableColumnHeader = 57;
constexpr std::uint32_t comboBox = 11;
constexpr std::uint32_t dialog = 16;
constexpr std::uint32_t frame = 23;
constexpr std::uint32_t image = 27;
constexpr std::uint32_t label = 29;
constexpr std::uint32_t list = 31;
constexpr std::uint32_t listItem = 32;
constexpr std::uint32_t menuBar = 34;
constexpr std::uint32_t menuItem = 35;
constexpr std::uint32_t panel = 39;
constexpr std::uint32_t popupMenu = 41;
constexpr std::uint32_t progressBar = 42;
constexpr std::uint32_t pushButton = 43;
constexpr std::uint32_t radioButton = 44;
constexpr std::uint32_t scrollBar = 48;
constexpr std::uint32_t slider = 51;
constexpr std::uint32_t table = 55;
constexpr std::uint32_t tableCell = 56;
constexpr std::uint32_t toolTip = 64;
constexpr std::uint32_t tree = 65;
constexpr std::uint32_t window = 69;
constexpr std::uint32_t application = 75;
constexpr std::uint32_t entry = 79;
constexpr std::uint32_t tableRow = 90;
constexpr std::uint32_t treeItem = 91;
constexpr std::uint32_t link = 88;
} // namespace role

namespace state
{
// These are bit positions, not masks. StateSet puts state n into word n / 32 at bit n % 32, so
// checkable (41) is bit 9 of the second word. With two words, a number must stay below 64.
constexpr int active = 1;
constexpr int checked = 4;
constexpr int collapsed = 5;
constexpr int editable = 7;
constexpr int enabled = 8;
constexpr int expandable = 9;
constexpr int expanded = 10;
constexpr int focusable = 11;
constexpr int focused = 12;
constexpr int multiSelectable = 18;
constexpr int resizable = 21;
constexpr int selectable = 22;
constexpr int selected = 23;
constexpr int sensitive = 24;
constexpr int showing = 25;
constexpr int singleLine = 26;
constexpr int visible = 30;
constexpr int checkable = 41;
constexpr int readOnly = 43;
} // namespace state

// The origin a position is measured from. The fixed underlying type lets any 32-bit number from a
// client be cast to it, so code that switches on it must expect values other than these three.
enum class CoordType : std::uint32_t
{
    screen = 0,
    window = 1,
    parent = 2
};

constexpr std::uint32_t layerWidget = 3;
constexpr std::uint32_t layerWindow = 7;

constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* actionInterface = "org.a11y.atspi.Action";
constexpr const char* applicationInterface = "org.a11y.atspi.Application";
constexpr const char* componentInterface = "org.a11y.atspi.Component";
constexpr const char* textInterface = "org.a11y.atspi.Text";
constexpr const char* valueInterface = "org.a11y.atspi.Value";
constexpr const char* socketInterface = "org.a11y.atspi.Socket";
constexpr const char* cacheInterface = "org.a11y.atspi.Cache";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* introspectableInterface = "org.freedesktop.DBus.Introspectable";

constexpr const char* objectEvents = "org.a11y.atspi.Event.Object";
constexpr const char* windowEvents = "org.a11y.atspi.Event.Window";
constexpr const char* focusEvents = "org.a11y.atspi.Event.Focus";

// Has no trailing slash, as D-Bus paths may not end in one; the registry adds its own before the
// number.
constexpr const char* accessiblePathPrefix = "/org/a11y/atspi/accessible";
// Lies under the prefix but ends in a word, so it cannot collide with a numbered component path.
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
// Stands for "no object" in a reference, since a D-Bus object path cannot be empty.
constexpr const char* nullPath = "/org/a11y/atspi/null";
constexpr const char* cachePath = "/org/a11y/atspi/cache";
constexpr const char* registryBusName = "org.a11y.atspi.Registry";
} // namespace kelvo::atspi
