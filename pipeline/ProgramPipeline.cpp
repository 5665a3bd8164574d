/*
 * Holds one installed accessor in a function-local static, and calls it afresh on each settings()
 * call.
 */
#include "pipeline/ProgramPipeline.h"

namespace programpipeline {

namespace {
std::function<IPipelineSettings&()>& accessor() {
    static std::function<IPipelineSettings&()> a;
    return a;
}
}  // namespace

void install(std::function<IPipelineSettings&()> a) { accessor() = std::move(a); }

IPipelineSettings* settings() { return accessor() ? &accessor()() : nullptr; }

}  // namespace programpipeline
