// Whole files and texts as the experiment tests compare them.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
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

// The names in the folder Dir that start with Prefix: what a run left there of the file
// Prefix names (the file itself, temporaries beside it).
inline std::set<std::string> OnlyFiles(const std::string& Dir, const std::string& Prefix)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Dir, ec))
        if (const std::string name = entry.path().filename().string(); name.starts_with(Prefix))
            names.insert(name);
    return names;
}
