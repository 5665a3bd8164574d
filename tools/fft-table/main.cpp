// Writes decoderlib/FftTable.cpp to standard output: FFTW's plans for the sizes
// FftTable.h lists, found by timing (FFTW_PATIENT) on buffers aligned as the
// library's are. Run it on an idle core (taskset -c N) and commit the output.
#include "FftTable.h"

#include <fftw3.h>

#include <cstdio>

int main()
{
    for (const acars::FftTableSize& s : acars::kFftTableSizes) {
        const int n = static_cast<int>(s.n);
        fftwf_complex* a = fftwf_alloc_complex(s.n);
        fftwf_complex* b = fftwf_alloc_complex(s.n);
        fftwf_plan p = fftwf_plan_dft_1d(n, a, b, s.forward ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_PATIENT);
        fftwf_destroy_plan(p);
        fftwf_free(a);
        fftwf_free(b);
        std::fprintf(stderr, "planned %d %s\n", n, s.forward ? "forward" : "backward");
    }
    char* wisdom = fftwf_export_wisdom_to_string();
    std::printf("// Made by tools/fft-table; see FftTable.h.\n#include \"FftTable.h\"\n\n"
                "namespace acars {\n\nconst char kFftTableBuild[] = \"%s\";\n\n"
                "const char kFftTable[] = R\"FFTW(%s)FFTW\";\n\n} // namespace acars\n",
                fftwf_version, wisdom);
    fftwf_free(wisdom);
    return 0;
}
