// Must not build: the glass primitives are a leaf that knows no parameters.
#include "ParameterModel/Parameters.h"
