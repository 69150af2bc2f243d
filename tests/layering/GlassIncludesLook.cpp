// Must not build: the drawing primitives sit below the look of the widgets.
#include "GlassLook/GlassLookAndFeel.h"
