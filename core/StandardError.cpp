#include "core/StandardError.h"

#include <cstdio>

#include "core/TextUtil.h"

void writeStandardError(const QString& line) {
    const QByteArray bytes = text::oneLine(line).toUtf8() + '\n';
    // One write per line, so that lines of two threads never interleave.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
