// The lenticular application's set-up and main functions. The pipeline,
// cameras and panel arrive with their own modules; until then a run waits
// for Stop while the windows stay responsive.
#include "app/app.h"

#include "orvant.h"
#include "windows/text_window.h"

void AppSetup() {
    ORV_OpenTextWindow(0, 648, 0, 439, 135);
    ORV_Printf("初期化中...\n");
    startRequested = 1;
}

void AppMain() {
    while (WaitMilliseconds(100) == 0) {
    }
}
