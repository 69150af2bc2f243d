// Must not build: the processor sits below the views.
#include "Views/ScopeView.h"
