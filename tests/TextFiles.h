// Whole files and texts as the experiment tests compare them.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The whole content of the file at Path; empty when it cannot be read.
inline std::string slurp(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Text without its lines that hold Needle (the wall time, which no two runs share).
inline std::string without(const std::string& Text, const std::string& Needle)
{
    std::istringstream in(Text);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.find(Needle) == std::string::npos)
            kept += line + '\n';
    return kept;
}
