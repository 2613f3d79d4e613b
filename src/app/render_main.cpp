// lenti3d-render: the lenticular pipeline on still pictures, for prints and
// for testing a screen without cameras. The options, their checks and the
// runners are in render_options.cpp and render_modes.cpp.
#include <string>

#include "app/render_options.h"

int main(int argc, char** argv) {
    RenderJob job;
    if (const int rc = ParseRenderOptions(argc, argv, &job); rc >= 0) return rc;
    if (const std::string why = CheckRenderJob(&job); !why.empty()) return Fail(why);
    return RunRenderJob(job, argv[0]);
}
