#pragma once

// Root of the framework's classes.  It has no fields; what it gives every descendant is
// a virtual destructor, so that lists, heaps and owners can destroy an object through
// any base, and (with the object stream) the two slots that load and store it.
class tDummy {
public:
    tDummy() noexcept = default;
    tDummy(const tDummy&) = delete;
    tDummy& operator=(const tDummy&) = delete;
    virtual ~tDummy() = default;
};
