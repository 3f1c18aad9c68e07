#pragma once

#include <exception>
#include <stdexcept>
#include <string>

// The framework's own error: every misuse or inconsistent state the framework detects
// raises one, with a fixed English text.
class EKarvel : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Wraps an exception caught inside an operation that names a context, so an error raised
// deep in nested operations arrives with the places it passed through, separated by
// carriage returns: "Trace:" CR message CR "in" CR place1 CR place2 ...
class ETrace : public EKarvel {
public:
    ETrace(const std::exception& E, const std::string& Place);
};

// The message ETrace builds from E and Place (exposed for the wrapping code and tests).
std::string TraceMessage(const std::exception& E, const std::string& Place);

// Runs Body; any std::exception leaving it is replaced by an ETrace that appends Place.
// Anything that is not a std::exception passes through unchanged.
template <class Body>
decltype(auto) WithTrace(const char* Place, Body&& body)
{
    try {
        return body();
    } catch (const std::exception& E) {
        throw ETrace(E, Place);
    }
}
