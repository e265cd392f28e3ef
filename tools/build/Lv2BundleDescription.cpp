// Build step: writes the description of Kelvo's LV2 bundle from the parameter table.
//   kelvo-lv2-description BUNDLE_DIR BINARY [UI_BINARY]
// writes BUNDLE_DIR/manifest.ttl and BUNDLE_DIR/dsp.ttl; the factory preset step adds the presets.
// With UI_BINARY (the UI's shared object in the bundle) the plug-ins name Kelvo's UI, whose own
// description its build step writes.
#include "Lv2Turtle.h"

#include "lv2ui/UiBundleNames.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace
{
bool writeFile (const std::string& path, const std::string& text)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (! out)
        std::fprintf (stderr, "kelvo-lv2-description: cannot write %s\n", path.c_str());
    return static_cast<bool> (out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::fprintf (stderr, "usage: %s BUNDLE_DIR BINARY [UI_BINARY]\n", argv[0]);
        return 2;
    }

    const std::string bundleDir = argv[1];
    kelvo::lv2::turtle::Bundle bundle;
    bundle.binary = argv[2];
    if (argc == 4)
        bundle.ui = kelvo::lv2::turtle::UiEntry { kelvo::lv2ui::uiUri, kelvo::lv2ui::uiType, argv[3], kelvo::lv2ui::uiDataFile };
    const bool written = writeFile (bundleDir + "/manifest.ttl", kelvo::lv2::turtle::manifest (bundle))
                         && writeFile (bundleDir + "/" + bundle.pluginData, kelvo::lv2::turtle::pluginDescription (bundle));
    return written ? 0 : 1;
}
