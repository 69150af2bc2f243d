// Must not build: the meters know the engine's feeds, not the parameters.
#include "ParameterModel/Parameters.h"
