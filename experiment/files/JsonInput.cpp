#include "experiment/files/JsonInput.h"

#include "experiment/files/Text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

using Json = nlohmann::ordered_json;

std::string QuotedKey(std::string_view Key)
{
    // Appended, not "\"" + ...: g++ 12 warns wrongly (-Wrestrict) on that concatenation.
    std::string quoted(1, '"');
    quoted += Printable(Key);
    quoted += '"';
    return quoted;
}

std::string ShownJson(const Json& Value)
{
    return Printable(Value.dump());
}

const Json& MemberOf(const Json& Object, const std::string& Key)
{
    const auto it = Object.find(Key);
    if (it == Object.end())
        throw JsonValueError{QuotedKey(Key) + " is missing"};
    return *it;
}

Json ReadJsonInput(const std::string& Path, std::uintmax_t Limit, int NestingLimit,
                   const Json::parser_callback_t& Callback)
{
    const auto in = OpenInputFile(Path, Limit);
    const Json::parser_callback_t bounded = [&](int Depth, Json::parse_event_t Event,
                                                Json& Parsed) {
        if ((Event == Json::parse_event_t::object_start ||
             Event == Json::parse_event_t::array_start) &&
            Depth >= NestingLimit)
            throw JsonValueError{"nested deeper than " + std::to_string(NestingLimit) + " levels"};
        return Callback(Depth, Event, Parsed);
    };
    try {
        Json root = Json::parse(in.get(), bounded);
        if (std::ferror(in.get()))
            throw InputFileError(std::strerror(errno));
        return root;
    } catch (const Json::exception& e) {
        if (std::ferror(in.get()))
            throw InputFileError(std::strerror(errno));
        // "[json.exception.parse_error.101] parse error at line 3, column 1: ..."
        std::string cause = e.what();
        cause.erase(0, cause.find(']') + 2);
        throw JsonSyntaxError(Printable(cause, 200));
    }
}
