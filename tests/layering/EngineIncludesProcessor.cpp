// Must not build: the engine sits below the processor.
#include "PluginProcessor/PluginProcessor.h"
