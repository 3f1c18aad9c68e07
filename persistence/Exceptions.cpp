#include "persistence/Exceptions.h"

#include <typeinfo>

std::string TraceMessage(const std::exception& E, const std::string& Place)
{
    // Only an exception of exactly this class continues a chain; anything else, an
    // EKarvel included, starts a new one.
    if (typeid(E) == typeid(ETrace))
        return std::string(E.what()) + '\r' + Place;
    return "Trace:\r" + std::string(E.what()) + "\rin\r" + Place;
}

ETrace::ETrace(const std::exception& E, const std::string& Place) : EKarvel(TraceMessage(E, Place))
{
}
