// Must not build: the parameter model sits below the processor that owns the parameters.
#include "PluginProcessor/PluginProcessor.h"
