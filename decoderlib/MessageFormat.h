#pragma once
// Turns a checked block into the message text the program reads:
//   line 1: address (7 characters as sent), two blanks, label (2), then
//           " Mode:<m> Block:<b> Ack:<a> [<offset seconds>]" and, for a block whose
//           check failed, " DAMAGED"; no parentheses;
//   CR LF, then the text. For uplinks the text is preceded by 10 blanks so that the
//   message number (4) and flight (6) of a downlink always sit at its start.
// The text never holds NUL or 0x01 and never ends with a line end.
#include <cstdint>
#include <string>

#include "Framer.h"

namespace acars {

inline constexpr const char* kDamagedMark = " DAMAGED";

std::string formatMessage(const CheckedBlock& block, int64_t offsetSeconds);

} // namespace acars
