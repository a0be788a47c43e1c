// The GL tests of the controls share the display tests' start-up.
#include "display/gl/main.cpp"
