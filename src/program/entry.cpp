// The program's entry for applications on the framework (liborvant_main):
// the application supplies AppSetup and AppMain, the framework the rest.
#include "orvant/frame.h"

int main(int argc, char** argv) {
    if (AppOptions) AppOptions();
    return ORV_RunProgram(argc, argv, AppSetup, AppMain);
}
