#pragma once
// Where the windows that change the pipeline's settings find the program's
// pipeline. Its owner installs the accessor at start-up; the accessor may make
// the owner when none exists yet.
#include <functional>

#include "pipeline/PipelineInterfaces.h"

namespace programpipeline {

void install(std::function<IPipelineSettings&()> accessor);
// The program's pipeline; null when no accessor is installed.
IPipelineSettings* settings();

}  // namespace programpipeline
