#pragma once

#include "persistence/Dummy.h"

#include <cstdint>

class tMsgComponent;

// The kernel's view of a Petri net attached to a message component.  The kernel owns,
// releases and loads nets without knowing their insides; the net classes and the file
// loader live in the petri library, which installs its loader with SetNetLoader.
class tNetBase : public tDummy {
public:
    tNetBase() noexcept = default;
    explicit tNetBase(tKVLStream& Stream) : tDummy(Stream) {}

    // Frees, or marks as orphaned, the net instances owned by the component with Serial.
    virtual void ReleaseInstances(std::int32_t Serial) = 0;
};

// Builds Component.Net from Component.FileName; raises EKarvel on any failure.
using tNetLoader = void (*)(tMsgComponent& Component);

// The process's one loader.  Setting and reading it are atomic, so a loader installed
// while simulations run on other threads is seen whole.
void SetNetLoader(tNetLoader Loader) noexcept;
tNetLoader GetNetLoader() noexcept;
