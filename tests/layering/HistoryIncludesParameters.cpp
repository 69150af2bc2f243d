// Must not build: the history keeps snapshots of any values, not the parameters.
#include "ParameterModel/Parameters.h"
