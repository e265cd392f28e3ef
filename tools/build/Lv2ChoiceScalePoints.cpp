// Build step for the LV2 bundle's dsp.ttl. JUCE's LV2 client writes the menu entries (scale points)
// of a discrete parameter on the 0..1 normalised scale, while the parameter's range is given in
// its own units: for the mode choice (0..2) a host would show "FET" at 1 and select Opto with it.
// This puts the k-th entry of every enumeration whose range is 0..N-1 at k.
//
// Usage: kelvo-lv2-scale-points path/to/dsp.ttl
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
bool startsWith (const std::string& s, const std::string& prefix)
{
    return s.compare (0, prefix.size(), prefix) == 0;
}

std::string valueAfter (const std::string& line, const std::string& key)
{
    const auto at = line.find (key);
    if (at == std::string::npos)
        return {};
    std::istringstream in (line.substr (at + key.size()));
    std::string value;
    in >> value;
    return value;
}

// Rewrites one parameter's block when it is an enumeration over 0..N-1.
void fixBlock (std::vector<std::string>& block)
{
    std::string minimum, maximum;
    bool enumeration = false;
    std::vector<size_t> valueLines;
    for (size_t i = 0; i < block.size(); ++i)
    {
        const auto& line = block[i];
        if (line.find ("lv2:enumeration") != std::string::npos)
            enumeration = true;
        if (line.find ("lv2:minimum ") != std::string::npos)
            minimum = valueAfter (line, "lv2:minimum ");
        if (line.find ("lv2:maximum ") != std::string::npos)
            maximum = valueAfter (line, "lv2:maximum ");
        if (line.find ("rdf:value ") != std::string::npos)
            valueLines.push_back (i);
    }

    if (! enumeration || minimum != "0" || valueLines.empty() || maximum != std::to_string (valueLines.size() - 1))
        return;

    for (size_t k = 0; k < valueLines.size(); ++k)
    {
        auto& line = block[valueLines[k]];
        line = line.substr (0, line.find ("rdf:value ")) + "rdf:value " + std::to_string (k) + " ;";
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: kelvo-lv2-scale-points DSP_TTL\n";
        return 2;
    }

    std::ifstream in (argv[1]);
    if (! in)
    {
        std::cerr << "kelvo-lv2-scale-points: cannot read " << argv[1] << "\n";
        return 1;
    }

    std::vector<std::string> lines, block;
    std::string line;
    const auto flush = [&] {
        fixBlock (block);
        lines.insert (lines.end(), block.begin(), block.end());
        block.clear();
    };
    while (std::getline (in, line))
    {
        if (startsWith (line, "plug:") || line.empty())
            flush();
        block.push_back (line);
    }
    flush();
    in.close();

    std::ofstream out (argv[1], std::ios::trunc);
    for (const auto& l : lines)
        out << l << '\n';
    if (! out)
    {
        std::cerr << "kelvo-lv2-scale-points: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
