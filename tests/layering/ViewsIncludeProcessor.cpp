// Must not build: a view reads the parameter model and the engine's feeds, never the
// processor (the editor hands it what it shows).
#include "PluginProcessor/PluginProcessor.h"
