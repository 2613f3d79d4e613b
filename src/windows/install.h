// The one place that says what the framework installs: its window classes
// ("orv_iw", "orv_twi", "orv_ib", "orv_bb"), the tables cleared at start-up,
// the windows that snap, the window-information sections and the frame's
// hooks, in this order: image windows, text windows, the two boxes, the
// main window's menu, drops and GUI requests.
// A program calls it before WinMain (which registers the classes after its
// instance check); tests and tools without WinMain also call
// RegisterFrameworkClasses and InitFrameworkTables. Calling it again
// changes nothing.
#pragma once

void InstallFramework();
