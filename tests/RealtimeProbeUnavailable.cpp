// The probe where it cannot stand between the code and the C library: sanitizer builds,
// whose runtimes own malloc and the system-call wrappers, and Windows.
#include "RealtimeProbe.h"

RealtimeProbe::RealtimeProbe (const char*) {}
RealtimeProbe::~RealtimeProbe() = default;
bool RealtimeProbe::available() { return false; }
int RealtimeProbe::allocations() const { return 0; }
int RealtimeProbe::locks() const { return 0; }
int RealtimeProbe::systemCalls() const { return 0; }
