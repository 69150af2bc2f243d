// Must not build: the meters sit above the engine, which feeds them.
#include "Metering/LoudnessMeter.h"
