#include "experiment/JsonInput.h"

#include "experiment/Text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

nlohmann::ordered_json ReadJsonInput(const std::string& Path, std::uintmax_t Limit,
                                     const nlohmann::ordered_json::parser_callback_t& Callback)
{
    const auto in = OpenInputFile(Path, Limit);
    try {
        nlohmann::ordered_json root = nlohmann::ordered_json::parse(in.get(), Callback);
        if (std::ferror(in.get()))
            throw InputFileError(std::strerror(errno));
        return root;
    } catch (const nlohmann::ordered_json::exception& e) {
        if (std::ferror(in.get()))
            throw InputFileError(std::strerror(errno));
        // "[json.exception.parse_error.101] parse error at line 3, column 1: ..."
        std::string cause = e.what();
        cause.erase(0, cause.find(']') + 2);
        throw JsonSyntaxError(Printable(cause, 200));
    }
}
