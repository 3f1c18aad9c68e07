#pragma once

// Registers the kernel's classes (kernel/Persistent.h), then tVertex, tFormType, tEdge,
// tStateVector and tMOPN in their places 14 to 18 of ClassRegister.  Call once at
// start-up, before any stream holds a net; a second call changes nothing.
void RegisterNetClasses();
