// Process entry: hands control to the main loop.
#include "platform/window.h"

int main() { return 0; }
