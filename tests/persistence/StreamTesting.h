#pragma once

// Helpers for the object stream tests: registering the framework's classes, writing
// expected stream bytes item by item, and catching the text of a failure.

#include "kernel/Persistent.h"
#include "kernel/Simulation.h"
#include "persistence/ObjectStream.h"
#include "random/Distributions.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

inline void registerFrameworkClasses()
{
    RegisterKernelClasses();
    RegisterRandomClasses();
}

// Stream bytes built item by item.
class tBytes {
public:
    template <class T>
    tBytes& value(T v)
    {
        char raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        bytes.append(raw, sizeof(T));
        return *this;
    }
    tBytes& u8(std::uint8_t v) { return value(v); }
    tBytes& i32(std::int32_t v) { return value(v); }
    tBytes& u32(std::uint32_t v) { return value(v); }
    tBytes& i64(std::int64_t v) { return value(v); }
    tBytes& string(std::string_view s)
    {
        u8(std::uint8_t(s.size()));
        bytes.append(s);
        return *this;
    }
    tBytes& nil() { return u8(0); }
    tBytes& ref(std::uint32_t number) { return u8(1).u32(number); }
    tBytes& full(std::string_view className) { return u8(2).string(className); }
    // An array item with dimensions and data.
    tBytes& array(std::uint16_t dim1, std::uint16_t dim2, std::string_view data = {})
    {
        value(dim2).value(dim1);
        bytes.append(data);
        return *this;
    }
    tBytes& raw(std::string_view data)
    {
        bytes.append(data);
        return *this;
    }
    // The entry array a stack writes: 8 entries of 4 zero bytes.
    tBytes& stackEntries() { return array(8, 4, std::string(32, '\0')); }

    std::string bytes;
};

// The bytes of a message with no references, an empty return stack, Code and Time.
inline tBytes& bareMessage(tBytes& b, std::int32_t code, std::int64_t time = 0)
{
    b.full("tMessageForm").nil().nil().full("tStack").u8(0).stackEntries();
    for (int k = 0; k < tStack::Capacity; ++k)
        b.nil();
    return b.i32(0)
        .string("A")
        .nil()
        .nil()
        .i64(time)
        .value(5.0f)
        .i32(code)
        .i32(code)
        .i32(0)
        .i32(0)
        .i32(0)
        .nil();
}

// The message of the exception Body raises, marked when it is not an ETrace.
template <class Body>
std::string traceOf(Body&& body)
{
    try {
        body();
    } catch (const ETrace& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("<not a trace> ") + e.what();
    }
    return "<nothing raised>";
}

// libstdc++'s text for the input/output error of a read past the end.
inline const std::string readPastEnd = "Read beyond end of file: iostream error";
