#pragma once

class tKVLStream;

// Root of the framework's classes.  It has no fields; what it gives every descendant is a
// virtual destructor, so that lists, heaps and owners can destroy an object through any
// base, and the two operations of the object stream (persistence/ObjectStream.h):
//
// - the stream constructor, explicit T(tKVLStream&), which loads an object.  Every class's
//   stream constructor first runs its base's, so that this one enters the new object into
//   the stream's table before any field is read; then it reads the class's own fields in
//   the order in which Store writes them.
// - Store, which first calls its base's Store and then writes the class's own fields.
//
// A class that may be written must be registered in ClassRegister
// (persistence/ClassRegister.h) under the name its objects carry in a stream.
class tDummy {
public:
    tDummy() noexcept = default;
    // Plain construction, then the object enters Stream's table (InsertObject).
    explicit tDummy(tKVLStream& Stream);
    tDummy(const tDummy&) = delete;
    tDummy& operator=(const tDummy&) = delete;
    virtual ~tDummy() = default;

    // Writes nothing: the root has no fields.
    virtual void Store(tKVLStream& Stream) const;
};
