#pragma once

#include "lv2/PortLayout.h"

#include <optional>
#include <string>

// The text of Kelvo's LV2 bundle description, made from the parameter table and the port layout:
// manifest.ttl names the plug-ins and their files, dsp.ttl describes their ports.
namespace kelvo::lv2::turtle
{
// A plug-in UI of the bundle: each plug-in names it, the manifest says where it is; the UI's own
// description (features, extension data) is in its file, written by whoever builds the UI.
struct UiEntry
{
    std::string uri;
    std::string type;     // the UI's class, e.g. "ui:X11UI"
    std::string binary;   // the UI's shared object, relative to the bundle
    std::string dataFile; // the UI's own description, relative to the bundle
};

struct Bundle
{
    std::string binary; // the plug-in's shared object, as the build names it
    std::string pluginData = "dsp.ttl";
    std::string presetData = "presets.ttl"; // written by the factory preset step
    std::optional<UiEntry> ui;
};

std::string manifest (const Bundle&);
std::string pluginDescription (const Bundle&);

// A number as Turtle reads it back exactly: the shortest text for the float, always a decimal.
std::string number (float);
} // namespace kelvo::lv2::turtle
