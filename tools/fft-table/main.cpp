// Writes decoderlib/FftTable.cpp to standard output: FFTW's plans for the sizes
// FftTable.h lists, found by timing (FFTW_PATIENT) on buffers aligned as the
// library's are. The plans of the table built in stand as they are where this FFTW
// takes it (a recording at their rates then decodes as before, to the bit); only the
// sizes it lacks are timed. Where it refuses it (another FFTW build, or a CPU
// without the vector code the table was made with), every size is timed afresh.
// Run it on an idle core (taskset -c N) and commit the output.
#include "FftTable.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

int main()
{
    const bool kept = fftwf_import_wisdom_from_string(acars::kFftTable) != 0;
    if (!kept)
        fftwf_forget_wisdom();
    std::fprintf(stderr, kept ? "the table built in is taken: its plans stand\n"
                              : "the table built in is refused: every size is timed afresh\n");
    for (const acars::FftTableSize& s : acars::kFftTableSizes) {
        const int n = static_cast<int>(s.n);
        fftwf_complex* a = fftwf_alloc_complex(s.n);
        fftwf_complex* b = fftwf_alloc_complex(s.n);
        const int sign = s.forward ? FFTW_FORWARD : FFTW_BACKWARD;
        fftwf_plan p = fftwf_plan_dft_1d(n, a, b, sign, FFTW_ESTIMATE | FFTW_WISDOM_ONLY);
        const bool known = p != nullptr;
        if (!known)
            p = fftwf_plan_dft_1d(n, a, b, sign, FFTW_PATIENT);
        fftwf_destroy_plan(p);
        fftwf_free(a);
        fftwf_free(b);
        std::fprintf(stderr, "%s %d %s\n", known ? "kept" : "timed", n, s.forward ? "forward" : "backward");
    }
    // FFTW writes its plans in the order of its hash table; sorted, a table made again
    // differs from the old one only where its plans do.
    char* exported = fftwf_export_wisdom_to_string();
    std::istringstream lines(exported);
    fftwf_free(exported);
    std::string head, line, wisdom;
    std::vector<std::string> plans;
    std::getline(lines, head);
    while (std::getline(lines, line))
        if (line.rfind("  (", 0) == 0)
            plans.push_back(line);
    std::sort(plans.begin(), plans.end());
    wisdom = head + "\n";
    for (const std::string& p : plans)
        wisdom += p + "\n";
    wisdom += ")\n";
    std::printf("// Made by tools/fft-table; see FftTable.h.\n#include \"FftTable.h\"\n\n"
                "namespace acars {\n\nconst char kFftTableBuild[] = \"%s\";\n\n"
                "const char kFftTable[] = R\"FFTW(%s)FFTW\";\n\n} // namespace acars\n",
                fftwf_version, wisdom.c_str());
    return 0;
}
