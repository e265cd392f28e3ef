// Build step: writes the description of Kelvo's LV2 bundle from the parameter table.
//   kelvo-lv2-description BUNDLE_DIR BINARY
// writes BUNDLE_DIR/manifest.ttl and BUNDLE_DIR/dsp.ttl; the factory preset step adds the presets.
#include "Lv2Turtle.h"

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
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s BUNDLE_DIR BINARY\n", argv[0]);
        return 2;
    }

    const std::string bundleDir = argv[1];
    kelvo::lv2::turtle::Bundle bundle;
    bundle.binary = argv[2];
    const bool written = writeFile (bundleDir + "/manifest.ttl", kelvo::lv2::turtle::manifest (bundle))
                         && writeFile (bundleDir + "/" + bundle.pluginData, kelvo::lv2::turtle::pluginDescription (bundle));
    return written ? 0 : 1;
}
