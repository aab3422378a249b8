// The program's entry point: the framework's main routine with Harvo's application object.
#include "app/HarvoApplication.h"

START_JUCE_APPLICATION(HarvoApplication)
