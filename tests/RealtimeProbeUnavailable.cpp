// The probe in sanitizer builds, whose runtimes own malloc and the system-call wrappers.
#include "RealtimeProbe.h"

RealtimeProbe::RealtimeProbe (const char*) {}
RealtimeProbe::~RealtimeProbe() = default;
bool RealtimeProbe::available() { return false; }
int RealtimeProbe::allocations() const { return 0; }
int RealtimeProbe::locks() const { return 0; }
int RealtimeProbe::systemCalls() const { return 0; }
