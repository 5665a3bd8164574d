#include "pipeline/RecordingHeader.h"

#include "recordings/RecordingFileClass.h"

RecordingHeader readRecordingHeader(RecordingReaderContext context, const QString& path, bool quiet) {
    RecordingHeader h;
    // The directory monitor reads stray files too: their complaints are kept
    // for its debug line instead of raising message boxes.
    if (quiet) context.message = [&h](const QString& text) { h.readerMessages << text; };
    RecordingFileClass reader(std::move(context));
    reader.OpenFile(path);
    h.CenterFreq = reader.CenterFreq;
    h.Bandwidth = reader.Bandwidth;
    h.samples_per_sec = reader.samples_per_sec;
    h.bits_per_sample = reader.bits_per_sample;
    h.data_len = reader.data_len;
    h.dataStartPositon = reader.dataStartPositon;
    h.dt1 = reader.dt1;
    h.dt2 = reader.dt2;
    h.startTimestamp = reader.startTimestamp;
    h.endTimestamp = reader.endTimestamp;
    h.numberSeconds = reader.numberSeconds;
    reader.CloseFile();
    return h;
}
