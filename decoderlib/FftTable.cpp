// Made by tools/fft-table; see FftTable.h.
#include "FftTable.h"

namespace acars {

// The plan store never reads this text: only FFTW's own check of the signature at the head of
// kFftTable decides whether the table is taken, so the two must be made together by the tool.
const char kFftTableBuild[] = "fftw-3.3.10-sse2-avx";

// Imported whole on the first plan or tableInUse call, unless offerTable gave other wisdom before
// that. If FFTW refuses it, its wisdom is forgotten and every size falls back to an estimated
// plan. The raw-string delimiter lets the text's own parentheses and quotes stand unescaped.
const char kFftTable[] = R"FFTW((fftw-3.3.10 fftwf_wisdom #x9e7d4dee #xdb14fed1 #x34bf76a4 #xeb6e8fdf
  (fftwf_codelet_t2fv_2_avx 0 #x11048 #x11048 #x0 #x24729f7c #x5f666277 #x925ba401 #x5a1a60a0)
  (fftwf_dft_vrank_geq1_register 0 #x11048 #x11048 #x0 #xdfdc089f #x0569145c #x64a58bd3 #x4b45e42d)
  (fftwf_codelet_t2bv_20_avx 0 #x11048 #x11048 #x0 #x26b22518 #x27332121 #xd0851861 #xfcfc16ca)
  (fftwf_codelet_t2bv_32_avx 0 #x11048 #x11048 #x0 #x8c94b2ae #xae45727e #x9ade7b12 #x9071390e)
  (fftwf_dft_vrank_geq1_register 0 #x11048 #x11048 #x0 #xd80c3de6 #x22897899 #x04a4fa74 #x85f641a3)
  (fftwf_codelet_n2fv_20_avx 0 #x11048 #x11048 #x0 #xb9c7dd86 #x90a0b480 #x98b5da39 #xf3c092b6)
  (fftwf_codelet_t2fv_20_avx 0 #x11048 #x11048 #x0 #xc0eb123e #x0c6c50a4 #xcec6ef30 #x1b3e0ee0)
  (fftwf_codelet_n2bv_16_avx 0 #x11048 #x11048 #x0 #x0f89a429 #xd5be9fda #x3c36f263 #x47686d63)
  (fftwf_codelet_t1fv_32_avx 0 #x11048 #x11048 #x0 #xe414514d #xbe6457a7 #x2602783e #xe9d38f7e)
  (fftwf_codelet_t1fv_15_avx 0 #x11048 #x11048 #x0 #x086c24ec #x1fa6a1c7 #x8bf1e0b2 #x9f3ab673)
  (fftwf_codelet_n2bv_12_avx 0 #x11048 #x11048 #x0 #x45e445ab #x5c505f69 #x3dbbbb41 #x55d7ba9e)
  (fftwf_codelet_t2fv_10_avx 0 #x11048 #x11048 #x0 #x02310bf7 #xb9ed5f43 #x16f6a721 #xdff6cf6c)
  (fftwf_dft_vrank_geq1_register 0 #x11048 #x11048 #x0 #x290f2e93 #x75341211 #x3e93a634 #x2ac9f213)
  (fftwf_codelet_n2fv_20_avx 0 #x11048 #x11048 #x0 #xa1cad4ea #x7092d669 #x0808fcf7 #xbadeea26)
  (fftwf_dft_vrank_geq1_register 0 #x11048 #x11048 #x0 #x001c1b3a #x02c0d1c5 #xea6a62da #x1fe3fb40)
  (fftwf_codelet_t2fv_20_avx 0 #x11048 #x11048 #x0 #x3e50e13a #x8625c45f #xb460d4ce #x50847a29)
)
)FFTW";

} // namespace acars
