/*
 * Loads the decoding library at run time from an absolute path with dlopen and binds each of its
 * entry points by name into an Api table. Every wrapper forwards to that table only when all entry
 * points were bound. Otherwise a wrapper does nothing or returns a fixed value: 0, or 1 from
 * GetDataFeedTaskStatus. A load or bind failure is kept as an error text, which setReporter hands
 * once to a reporter. defaultPath chooses the location: the lib directory next to the executable's
 * directory if the file is there, else the executable's own directory.
 */
#include "pipeline/DecoderLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

#include "decoderlib/qorvlib.h"

namespace {
const char* const kLibraryName = "libqorvlibtest.so";

QString executableDir()
{
    // Without a QCoreApplication instance, the directory comes from the Linux /proc/self/exe link.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}
} // namespace

// Each pointer has the type of the library's own declaration, so a signature changed
// there fails to compile here instead of misbehaving at run time.
struct DecoderLibrary::Api {
    decltype(&::set_debug_build) set_debug_build;
    decltype(&::CreateTessareneAcarsStuff) CreateTessareneAcarsStuff;
    decltype(&::SetTessareneAcarsDemodParams) SetTessareneAcarsDemodParams;
    decltype(&::SetQACARSDelayTime) SetQACARSDelayTime;
    decltype(&::SetTessareneAcarsFrequencies) SetTessareneAcarsFrequencies;
    decltype(&::SetTessareneAcarsDecoders) SetTessareneAcarsDecoders;
    decltype(&::SetAcarsParity) SetAcarsParity;
    decltype(&::SetAcarsDataEnd) SetAcarsDataEnd;
    decltype(&::ProcessAcarsIqFile) ProcessAcarsIqFile;
    decltype(&::TessareneAcarsGetStatus) TessareneAcarsGetStatus;
    decltype(&::GetDataFeedTaskStatus) GetDataFeedTaskStatus;
    decltype(&::ReadAcarsDecodeText) ReadAcarsDecodeText;
    decltype(&::GetAcarsGoodPackets) GetAcarsGoodPackets;
    decltype(&::GetAcarsBadPackets) GetAcarsBadPackets;
    decltype(&::ResetAcarsGoodBadPackets) ResetAcarsGoodBadPackets;
    decltype(&::TSRN_ACARS_DisplayTime) TSRN_ACARS_DisplayTime;
    decltype(&::AbortDataFeedTask) AbortDataFeedTask;
    decltype(&::QuitTessareneAcarsStuff) QuitTessareneAcarsStuff;
};

QString DecoderLibrary::defaultPath()
{
    const QString dir = executableDir();
    // Example: an executable in /a/bin gives /a/lib/ followed by the library name, because
    // cleanPath resolves the "..".
    const QString installed = QDir::cleanPath(dir + QStringLiteral("/../lib/") + QLatin1String(kLibraryName));
    if (QFileInfo::exists(installed))
        return installed;
    // This path is returned even if no file is there; the constructor then records why loading
    // failed.
    return QDir::cleanPath(dir + QLatin1Char('/') + QLatin1String(kLibraryName));
}

DecoderLibrary::DecoderLibrary(const QString& path)
{
    if (!QFileInfo(path).isAbsolute()) {
        // A bare name would be searched along the library path: never bind that way.
        error_ = QStringLiteral("Decoding library not loaded: path is not absolute: %1").arg(path);
        return;
    }
    // RTLD_NOW resolves all the library's symbols at load, so a missing dependency fails here and
    // not at a later call. RTLD_LOCAL keeps its symbols out of the global namespace.
    void* h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        // dlerror gives the reason for the failed dlopen; the path is shown when it gives none.
        const char* why = dlerror();
        error_ = QStringLiteral("Decoding library not loaded: %1").arg(why ? QString::fromLocal8Bit(why) : path);
        return;
    }
    auto* api = new Api{};
    QStringList missing;
    // A null symbol marks the name as missing. Binding goes on, so the error lists every missing
    // name at once.
    auto bind = [&](auto& fn, const char* name) {
        dlerror();
        void* sym = dlsym(h, name);
        if (!sym)
            missing << QLatin1String(name);
        // The cast gives the symbol the member's own pointer type; a null symbol stays null.
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(sym);
    };
    bind(api->set_debug_build, "set_debug_build");
    bind(api->CreateTessareneAcarsStuff, "CreateTessareneAcarsStuff");
    bind(api->SetTessareneAcarsDemodParams, "SetTessareneAcarsDemodParams");
    bind(api->SetQACARSDelayTime, "SetQACARSDelayTime");
    bind(api->SetTessareneAcarsFrequencies, "SetTessareneAcarsFrequencies");
    bind(api->SetTessareneAcarsDecoders, "SetTessareneAcarsDecoders");
    bind(api->SetAcarsParity, "SetAcarsParity");
    bind(api->SetAcarsDataEnd, "SetAcarsDataEnd");
    bind(api->ProcessAcarsIqFile, "ProcessAcarsIqFile");
    bind(api->TessareneAcarsGetStatus, "TessareneAcarsGetStatus");
    bind(api->GetDataFeedTaskStatus, "GetDataFeedTaskStatus");
    bind(api->ReadAcarsDecodeText, "ReadAcarsDecodeText");
    bind(api->GetAcarsGoodPackets, "GetAcarsGoodPackets");
    bind(api->GetAcarsBadPackets, "GetAcarsBadPackets");
    bind(api->ResetAcarsGoodBadPackets, "ResetAcarsGoodBadPackets");
    bind(api->TSRN_ACARS_DisplayTime, "TSRN_ACARS_DisplayTime");
    bind(api->AbortDataFeedTask, "AbortDataFeedTask");
    bind(api->QuitTessareneAcarsStuff, "QuitTessareneAcarsStuff");
    // One missing entry point discards the whole table and closes the handle. api_ then stays null
    // and every wrapper takes its fallback, so a partly bound table is never used.
    if (!missing.isEmpty()) {
        error_ = QStringLiteral("Decoding library %1 lacks entry points: %2").arg(path, missing.join(QStringLiteral(", ")));
        delete api;
        dlclose(h);
        return;
    }
    // handle_ and api_ are set together, and only after every entry point was bound.
    handle_ = h;
    api_ = api;
}

DecoderLibrary::~DecoderLibrary()
{
    // The library stays loaded: its threads may still be winding down after quit,
    // and unloading code that a thread returns into would crash.
    delete api_;
}

void DecoderLibrary::setReporter(Reporter reporter)
{
    // The reporter is called at most once per object, and only when there is an error. A null
    // reporter does not use up the report, so a later call with a real reporter still receives it.
    if (!error_.isEmpty() && !reported_ && reporter) {
        reported_ = true;
        reporter(error_);
    }
}

void DecoderLibrary::set_debug_build(int64_t flag)
{
    if (api_)
        api_->set_debug_build(flag);
}

void DecoderLibrary::CreateTessareneAcarsStuff(const void* planeList, int64_t recordCount)
{
    if (api_)
        api_->CreateTessareneAcarsStuff(planeList, recordCount);
}

void DecoderLibrary::SetTessareneAcarsDemodParams(int32_t agcOn, int32_t agcHang, double ifWidthHz,
                                                  double agcThreshold, double agcGain, double agcSlope,
                                                  double agcDecay)
{
    if (api_)
        api_->SetTessareneAcarsDemodParams(agcOn, agcHang, ifWidthHz, agcThreshold, agcGain, agcSlope, agcDecay);
}

void DecoderLibrary::SetQACARSDelayTime(int64_t delayMs)
{
    if (api_)
        api_->SetQACARSDelayTime(delayMs);
}

void DecoderLibrary::SetTessareneAcarsFrequencies(int64_t count, const double* channelFrequenciesHz)
{
    if (api_)
        api_->SetTessareneAcarsFrequencies(count, channelFrequenciesHz);
}

int64_t DecoderLibrary::SetTessareneAcarsDecoders(double* decoderFrequenciesMHz, double centreHz,
                                                  double sampleRate, double bandwidthHz)
{
    // Returns 0 when the library is not loaded.
    return api_ ? api_->SetTessareneAcarsDecoders(decoderFrequenciesMHz, centreHz, sampleRate, bandwidthHz) : 0;
}

void DecoderLibrary::SetAcarsParity(int64_t suppressParityErrors, int64_t decoder)
{
    if (api_)
        api_->SetAcarsParity(suppressParityErrors, decoder);
}

void DecoderLibrary::SetAcarsDataEnd(int64_t endByte)
{
    if (api_)
        api_->SetAcarsDataEnd(endByte);
}

void DecoderLibrary::ProcessAcarsIqFile(const char* path, int64_t dataStart, int64_t bitsPerSample,
                                        double centreHz, double sampleRate)
{
    if (api_)
        api_->ProcessAcarsIqFile(path, dataStart, bitsPerSample, centreHz, sampleRate);
}

int64_t DecoderLibrary::TessareneAcarsGetStatus(int64_t unused)
{
    return api_ ? api_->TessareneAcarsGetStatus(unused) : 0;
}

int64_t DecoderLibrary::GetDataFeedTaskStatus()
{
    // Without the library this returns 1, where the other status calls return 0.
    return api_ ? api_->GetDataFeedTaskStatus() : 1;
}

int64_t DecoderLibrary::ReadAcarsDecodeText(char* buffer, int32_t maxBytes, int64_t decoder)
{
    return api_ ? api_->ReadAcarsDecodeText(buffer, maxBytes, decoder) : 0;
}

int64_t DecoderLibrary::GetAcarsGoodPackets(int32_t decoder)
{
    return api_ ? api_->GetAcarsGoodPackets(decoder) : 0;
}

int64_t DecoderLibrary::GetAcarsBadPackets(int32_t decoder)
{
    return api_ ? api_->GetAcarsBadPackets(decoder) : 0;
}

void DecoderLibrary::ResetAcarsGoodBadPackets(int32_t decoder)
{
    if (api_)
        api_->ResetAcarsGoodBadPackets(decoder);
}

void DecoderLibrary::TSRN_ACARS_DisplayTime(int64_t secondsSince1970, char* timeText)
{
    // When the library is not loaded, timeText is left as the caller passed it.
    if (api_)
        api_->TSRN_ACARS_DisplayTime(secondsSince1970, timeText);
}

void DecoderLibrary::AbortDataFeedTask(int64_t flag)
{
    if (api_)
        api_->AbortDataFeedTask(flag);
}

void DecoderLibrary::QuitTessareneAcarsStuff()
{
    if (api_)
        api_->QuitTessareneAcarsStuff();
}
