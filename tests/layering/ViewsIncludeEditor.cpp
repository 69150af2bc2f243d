// Must not build: the views sit below the editor.
#include "PluginEditor/PluginEditor.h"
