// Must build: the control case, a view reaching down to the parameter model.
#include "ParameterModel/Parameters.h"

int main()
{
    return quorvane::oversamplingModeOf (2.0f) == 2 ? 0 : 1;
}
