#include "tools/DrawDot.h"

#include "experiment/files/Text.h"
#include "persistence/ObjectFile.h"
#include "persistence/ObjectStream.h"

#include <graphviz/gvc.h>

#include <cerrno>
#include <filesystem>
#include <ios>
#include <system_error>

namespace {

// Dot as a picture in Format (svg, png, pdf, ...), laid out and rendered by Graphviz's
// library; "" when it fails.
std::string render(const std::string& Dot, const std::string& Format)
{
    GVC_t* context = gvContext();
    std::string picture;
    if (Agraph_t* graph = agmemread(Dot.c_str())) {
        if (gvLayout(context, graph, "dot") == 0) {
            char* data = nullptr;
            unsigned int length = 0;
            if (gvRenderData(context, graph, Format.c_str(), &data, &length) == 0 && data)
                picture.assign(data, length);
            gvFreeRenderData(data);
            gvFreeLayout(context, graph);
        }
        agclose(graph);
    }
    gvFreeContext(context);
    return picture;
}

} // namespace

std::string DrawDot(const std::string& Dot, const std::string& File, const std::string& Picture)
{
    std::string format = std::filesystem::path(Picture).extension().string();
    format.erase(0, 1);
    const std::string picture = render(Dot, format.empty() ? "svg" : format);
    if (picture.empty())
        return "Graphviz could not draw " + PrintablePath(File) + " as " + PrintablePath(Picture);
    // Written whole and renamed, or in place to a character device or a pipe.
    try {
        WriteFileWhole(Picture, [&](std::streambuf& Out) {
            errno = 0;
            if (Out.sputn(picture.data(), std::streamsize(picture.size())) !=
                std::streamsize(picture.size()))
                throw std::ios_base::failure(
                    std::string(WriteFailedText) + " " + Picture,
                    std::error_code(errno ? errno : EIO, std::generic_category()));
        });
    } catch (const std::exception& e) {
        return Printable(e.what(), PathLimit + 80);
    }
    return {};
}
