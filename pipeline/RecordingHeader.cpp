#include "pipeline/RecordingHeader.h"

#ifdef VK_HAVE_RECORDINGS
#include "recordings/RecordingFileClass.h"
#endif

RecordingHeader readRecordingHeader(const QString& path, bool quiet) {
    (void)quiet;
    RecordingHeader h;
#ifdef VK_HAVE_RECORDINGS
    RecordingFileClass reader;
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
#else
    (void)path;
#endif
    return h;
}
