// Build step: writes the description of Kelvo's LV2 UI into the bundle.
//   kelvo-lv2ui-description BUNDLE_DIR
// writes BUNDLE_DIR/ui.ttl: what the UI needs of a host and which ports it wants to hear about.
// The manifest, written by the plug-in's step, says where the UI is and that both plug-ins use it.
#include "lv2/PluginUris.h"
#include "lv2/PortLayout.h"
#include "lv2ui/UiBundleNames.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
std::string uiDescription()
{
    using namespace kelvo;
    std::ostringstream out;
    out << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << "<" << lv2ui::uiUri << ">\n"
        << "\ta " << lv2ui::uiType << " ;\n"
        // It embeds itself in the host's window, and JUCE's message loop runs in the idle calls;
        // it reaches the plug-in through ports only, never through the instance.
        << "\tlv2:requiredFeature ui:parent , ui:idleInterface ;\n"
        << "\tlv2:optionalFeature ui:resize , ui:touch ;\n"
        << "\tlv2:extensionData ui:idleInterface , ui:resize ;\n"
        << "\tui:portNotification ";
    bool first = true;
    for (const auto variant : { lv2::Variant::stereo, lv2::Variant::mono })
        for (const auto* symbol : { lv2::gainReductionSymbol, lv2::outputPeakSymbol })
        {
            out << (first ? "[\n" : " , [\n")
                << "\t\tui:plugin <" << lv2::uriOf (variant) << "> ;\n"
                << "\t\tlv2:symbol \"" << symbol << "\" ;\n"
                << "\t\tui:protocol ui:floatProtocol\n"
                << "\t]";
            first = false;
        }
    out << " .\n";
    return out.str();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s BUNDLE_DIR\n", argv[0]);
        return 2;
    }

    const std::string path = std::string (argv[1]) + "/" + kelvo::lv2ui::uiDataFile;
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << uiDescription();
    out.close();
    if (! out)
    {
        std::fprintf (stderr, "kelvo-lv2ui-description: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
