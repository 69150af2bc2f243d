// Must not build: text handling sits below the parameters that use it.
#include "ParameterModel/Parameters.h"
