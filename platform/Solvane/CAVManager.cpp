/*
 * Hands out importers, exporters, sources, effects and disc creators as raw interface pointers,
 * and keeps the text options that shape new importers. The options are read into a fresh
 * ImporterSettings each time a CFFImporter is built, so an option has to be set before the
 * importer or source it is meant for. Making a source from an address runs from parsing the
 * address through a short-lived importer to MakeSource, and leaves the opened file behind for
 * GetProperty to question. Work that can fail runs inside QB_GUARDED, whose first argument is the
 * value a failed call answers with.
 */
#include "CAVManager.h"
#include "SolvaneFFLog.h"
#include "ProcessMemory.h"

#include "CBaseException.h"
#include "Failure.h"
#include "CFFAccurateTrim.h"
#include "CFFBDCreator.h"
#include "CFFDVDCreator.h"
#include "CFFExporter.h"
#include "CFFStreamEncoder.h"
#include "CQTExporter.h"
#include "SolvaneEdit.h"
#include "moorlan_srcutils/moorlan_url.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Solvane {

namespace {
// Deleter for ImporterPtr: importers end through Release(), so a plain unique_ptr with its default
// delete would bypass that. An importer handed to a caller leaves the pointer by release(), which
// does not run this.
void ReleaseImporter(CFFImporter* importer)
{
    if (importer)
        importer->Release();
}
using ImporterPtr = std::unique_ptr<CFFImporter, void (*)(CFFImporter*)>;
} // namespace

CAVManager::CAVManager(const std::string& folder, QuentaBased::IMessageHandler* handler)
    : m_folder(folder), m_handler(handler)
{}

// The object deletes itself, so it must come from new, as CreateAVManager makes it, and no member
// may be touched after this call.
void CAVManager::Release()
{
    delete this;
}

// Takes a snapshot of the options under the lock and returns it by value, so importers are built
// and files opened without holding m_lock. The mutex is not recursive: never call this with it
// held.
ImporterSettings CAVManager::Settings()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ImporterSettings s;
    auto decoder = m_options.find("SELECTED_DECODER");
    if (decoder != m_options.end())
        s.decoder.selected = decoder->second;
    // "DecoderThreads": how many threads a large picture decodes on (not
    // set or 0: as many as the processors allow).
    auto threads = m_options.find("DecoderThreads");
    // atoi gives 0 for text that is not a number, and max turns a negative count into 0 as well,
    // so "abc" and "-3" both mean the automatic choice.
    if (threads != m_options.end())
        s.decoder.threads = std::max(0, std::atoi(threads->second.c_str()));
    auto key = m_options.find("TiVoMediaAccessKey");
    if (key != m_options.end())
        s.tivoKey = key->second;
    auto subtitles = m_options.find("ReadSubtitleOnly");
    // The match is exact and case-sensitive: "TRUE" and "1" switch it on, while "true" or "yes"
    // leave it off.
    s.subtitlesOnly = subtitles != m_options.end() && (subtitles->second == "TRUE" || subtitles->second == "1");
    return s;
}

void CAVManager::NotSupported(const std::string& what)
{
    QB_FAULT(QB_ERR_UNEXPECTED, what + " is not supported by this media manager yet");
}

// Builds an importer that has no file yet; the caller still has to call OpenFile. An unknown name
// ends in NotSupported, which does not return, so no value is needed after it.
ImporterPtr CAVManager::NewByName(const std::string& name, bool forOneSource)
{
    ImporterSettings settings = Settings();
    // Keeps the demuxer opened for probing so that the one source made next can take it over. The
    // callers that ask for this drop any leftover with TakeProbedDemuxer.
    settings.keepProbe = forOneSource;
    if (name == CFFImporter::kName)
        return ImporterPtr(new CFFImporter(false, settings), ReleaseImporter);
    if (name == CFFImporter::kImageName)
        return ImporterPtr(new CFFImporter(true, settings), ReleaseImporter);
    NotSupported("The importer \"" + name + "\"");
}

// Returns an importer that already has its file open. The kind of file is known only after
// opening, so an ordinary importer opens it first and is kept unless the file turns out to be an
// image.
ImporterPtr CAVManager::NewForFile(const std::string& path, bool forOneSource)
{
    ImporterSettings settings = Settings();
    settings.keepProbe = forOneSource;
    ImporterPtr importer(new CFFImporter(false, settings), ReleaseImporter);
    importer->OpenFile(path);
    if (!importer->File()->IsImage())
        return importer;
    // The image importer adopts the file already opened instead of opening the path again; the
    // first importer is released on return.
    ImporterPtr still(new CFFImporter(true, Settings()), ReleaseImporter);
    still->AdoptFile(importer->File());
    return still;
}

Moorland::IAVImporter* CAVManager::CreateImporterByName(const char* name)
{
    // The edit importers get the first look at the name; only a name they do not take reaches
    // NewByName, which raises the error for unknown ones.
    return QB_GUARDED(static_cast<Moorland::IAVImporter*>(nullptr), {
        if (!name || !*name)
            QB_FAULT(QB_ERR_BAD_PARAM, "Bad param");
        if (Moorland::IAVImporter* edit = CreateEditImporter(this, name))
            return edit;
        return static_cast<Moorland::IAVImporter*>(NewByName(name).release());
    });
}

Moorland::IAVImporter* CAVManager::CreateImporter(const char* path)
{
    return QB_GUARDED(static_cast<Moorland::IAVImporter*>(nullptr), {
        if (!path)
            QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
        return static_cast<Moorland::IAVImporter*>(NewForFile(path).release());
    });
}

Moorland::IAVExporter* CAVManager::CreateExporterByName(const char* name)
{
    return QB_GUARDED(static_cast<Moorland::IAVExporter*>(nullptr), {
        if (name && std::strcmp(name, CFFExporter::kName) == 0)
            return static_cast<Moorland::IAVExporter*>(new CFFExporter());
        if (name && std::strcmp(name, CQTExporter::kName) == 0)
            return static_cast<Moorland::IAVExporter*>(new CQTExporter());
        NotSupported(std::string("The exporter \"") + (name ? name : "") + "\"");
        return static_cast<Moorland::IAVExporter*>(nullptr);
    });
}

// Turns a source address into a source in one step. The out parameters may each be null and are
// written only after the source exists, so a failed call leaves them as they were.
Moorland::IAVSource* CAVManager::CreateSourceFromAddress(const char* address, const char* importerName, int* movieId,
                                                         int* videoStreamId, int* audioStreamId,
                                                         Moorland::MovieInfo** movieInfo)
{
    // With no importer name given, the address's protocol serves as the name; if that is empty
    // too, NewForFile picks the importer and has already opened the path, which is why OpenFile is
    // called only for a named one. A named importer receives the duration option before it opens.
    return QB_GUARDED(static_cast<Moorland::IAVSource*>(nullptr), {
        if (!address)
            QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
        if (Moorland::IsEditDescriptionSource(importerName, address))
            return CreateEditSource(this, address, movieId, videoStreamId, audioStreamId, movieInfo);
        Moorland::CSourceURL url(address);
        std::string name = importerName && *importerName ? importerName : url.GetProtocol();
        const std::string path = url.GetFilePath();
        ImporterPtr importer = name.empty() ? NewForFile(path, true) : NewByName(name, true);
        const std::string duration = url.GetParam("duration");
        if (!duration.empty())
            importer->SetOption("duration", duration.c_str());
        if (!name.empty())
            importer->OpenFile(path);
        if (url.GetParam("usemultithreaddecode") == "1")
            importer->SetProperty(1, 1);

        // A still picture has one movie and no sound: the movie and sound of
        // the clip it stands in for are not its own.
        const bool still = importer->IsStill();
        const FFMovie& movie = importer->MovieOrThrow(still ? -2 : url.GetMovieID());
        auto pick = [&movie](int id, Moorland::StreamType type) {
            // Stream ids have two special values: -2 asks for the first stream of the type, -1 for
            // none. Any other id must exist in the movie with that type.
            if (id == -2)
                return CFFMediaFile::FirstStreamId(movie, type);
            if (id != -1 && CFFMediaFile::StreamIndexOf(movie, id, type) < 0)
                QB_FAULT(QB_ERR_BAD_PARAM, "Bad stream id");
            return id;
        };
        const int video = pick(url.GetVideoStreamID(), Moorland::StreamTypeVideo);
        const int audio = still ? -1 : pick(url.GetAudioStreamID(), Moorland::StreamTypeAudio);
        if (video == -1 && audio == -1) {
            // An address that drops both streams is its maker's fault; a
            // file that holds neither, the file's.
            if (url.GetVideoStreamID() == -1 && (still || url.GetAudioStreamID() == -1))
                QB_FAULT(QB_ERR_BAD_PARAM, "No video or audio streams");
            // Reached when the address did ask for a stream, for instance -2 for both, but the
            // file had none to give. This failure carries the path and a reason, unlike the plain
            // bad parameter for an address with -1 for both.
            QB_FAIL(QB_ERR_BAD_PARAM, FailureKind::NotMedia, {"file", path}, {"why", "NoStreams"});
        }
        Moorland::MovieInfo* info = nullptr;
        Moorland::IAVSource* source = importer->MakeSource(movie.info->id, video, audio, &info);
        // A probe the source did not take over closes now, not with the file.
        importer->File()->TakeProbedDemuxer();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_currentFile = importer->File();
            m_currentVideoIndex =
                video >= 0 ? CFFMediaFile::StreamIndexOf(movie, video, Moorland::StreamTypeVideo) : -1;
        }
        if (movieId)
            *movieId = movie.info->id;
        if (videoStreamId)
            *videoStreamId = video;
        if (audioStreamId)
            *audioStreamId = audio;
        if (movieInfo)
            *movieInfo = info;
        return source;
    });
}

Moorland::IVideoProcessor* CAVManager::CreateVideoProcessor(const char* name)
{
    return CreateNamedVideoProcessor(this, name);
}

Moorland::IAudioEffect* CAVManager::CreateAudioEffect(const char* name)
{
    return CreateNamedAudioEffect(this, name);
}

bool CAVManager::ApplyConfigString(const char* config)
{
    // Each pair goes through SetOption, which takes m_lock itself, so the lock must not be held
    // here. Pairs take effect one by one, and a later duplicate name overwrites an earlier one.
    return QB_GUARDED(false, {
        if (!config)
            QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
        std::string text(config);
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find_first_of(";\n", start);
            // The last item needs no separator. For "a=1;b=2" the ends are 3 and 7, and start then
            // becomes 8, past the size of 7, which stops the loop.
            if (end == std::string::npos)
                end = text.size();
            std::string item = text.substr(start, end - start);
            size_t eq = item.find('=');
            // Items without "=" or with nothing before it are skipped, empty ones included. Only
            // the first "=" splits, so "k=x=y" stores "x=y" under "k"; blanks are not trimmed.
            if (eq != std::string::npos && eq > 0)
                SetOption(item.substr(0, eq).c_str(), item.substr(eq + 1).c_str());
            start = end + 1;
        }
        return true;
    });
}

// Must agree with the bound in GetImporterInfoAt, where index 0 is the general importer and 1 the
// image one.
uint32_t CAVManager::GetImporterCount()
{
    return 2;
}

const Moorland::ImporterInfo* CAVManager::GetImporterInfoAt(uint32_t index)
{
    return index < 2 ? CFFImporter::Info(index == 1) : nullptr;
}

// Must agree with GetExporterNameAt, which answers null from index 2 on.
uint32_t CAVManager::GetExporterCount()
{
    return 2;
}

const char* CAVManager::GetExporterNameAt(uint32_t index)
{
    return index == 0 ? CFFExporter::kName : index == 1 ? CQTExporter::kName : nullptr;
}

const char* CAVManager::GetOption(const char* name)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_options.find(name);
    // The pointer leads into the map's own string, so it outlives the lock but holds only until
    // the same option is set again or the manager is released.
    return it == m_options.end() ? nullptr : it->second.c_str();
}

const char* CAVManager::GetVersion()
{
    // Static, so the text is built once and the returned pointer stays valid after the call.
    static const std::string version = std::string("Solvane 1.0, libavformat ") + AV_STRINGIFY(LIBAVFORMAT_VERSION);
    return version.c_str();
}

bool CAVManager::CanImportFile(const char* path)
{
    // Really opens the file rather than judging by its name, then drops the result; reaching the
    // return is the answer.
    return QB_GUARDED(false, {
        if (!path)
            QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
        CFFMediaFile::Open(path);
        return true;
    });
}

void CAVManager::SetMessageHandler(QuentaBased::IMessageHandler* handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_handler = handler;
}

Moorland::IAVSource* CAVManager::CreateSourceFromFile(const char* path, int videoStreamId, int audioStreamId)
{
    // Unlike the address route, the stream ids go to MakeSource without a check here, and
    // m_currentFile is not changed, so GetProperty goes on answering for the last source made from
    // an address.
    return QB_GUARDED(static_cast<Moorland::IAVSource*>(nullptr), {
        if (!path)
            QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
        ImporterPtr importer = NewForFile(path, true);
        Moorland::IAVSource* source = importer->MakeSource(-2, videoStreamId, audioStreamId, nullptr);
        importer->File()->TakeProbedDemuxer();
        return source;
    });
}

void CAVManager::SetOption(const char* name, const char* value)
{
    // A null value is stored as empty text; the option then counts as set, and GetOption answers
    // "" instead of null.
    QB_GUARDED_VOID({
        if (!name)
            QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
        std::lock_guard<std::mutex> guard(m_lock);
        m_options[name] = value ? value : "";
    });
}

bool CAVManager::GetProperty(const char* name, char* buffer, int* length)
{
    // The full length is reported even when the text is cut. With the value "1920" and *length 2,
    // the buffer receives "19" and a terminator, three bytes, and *length becomes 4. A null buffer
    // asks for the length alone, so a caller can size its buffer first.
    return QB_GUARDED(false, {
        if (!name || !length)
            QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
        std::string value;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_currentFile)
                value = m_currentFile->Property(name, m_currentVideoIndex);
        }
        if (!buffer) {
            *length = static_cast<int>(value.size());
            // False means the value is empty, which is also the answer while no source has been
            // made from an address.
            return !value.empty();
        }
        if (*length < 0)
            QB_FAULT(QB_ERR_BAD_PARAM, "Bad param");
        // The caller's buffer holds *length + 1 bytes: the text and its end.
        const size_t room = static_cast<size_t>(*length);
        const size_t n = std::min(room, value.size());
        memcpy(buffer, value.data(), n);
        buffer[n] = '\0';
        *length = static_cast<int>(value.size());
        return !value.empty();
    });
}

Moorland::IAccurateTrimManager* CAVManager::CreateAccurateTrimManager(const char* path)
{
    return QB_GUARDED(static_cast<Moorland::IAccurateTrimManager*>(nullptr), {
        if (!path || !*path)
            QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
        return static_cast<Moorland::IAccurateTrimManager*>(new CFFAccurateTrim(path));
    });
}

Moorland::IDiscCreator* CAVManager::CreateDiscCreator(const char* name)
{
    return QB_GUARDED(static_cast<Moorland::IDiscCreator*>(nullptr), {
        if (name && std::strcmp(name, "IDVDCreator") == 0)
            return static_cast<Moorland::IDiscCreator*>(new CFFDVDCreator(this));
        if (name && std::strcmp(name, "IBDCreator") == 0)
            return static_cast<Moorland::IDiscCreator*>(new CFFBDCreator(this));
        NotSupported(std::string("The disc creator \"") + (name ? name : "") + "\"");
        return static_cast<Moorland::IDiscCreator*>(nullptr);
    });
}

int CAVManager::EncoderKeepsPassStatistics(const char* videoCodecName)
{
    // Three answers: 1 for yes, 0 for no and -1 when the question itself failed, such as on a null
    // or empty name.
    return QB_GUARDED(-1, {
        if (!videoCodecName || !*videoCodecName)
            QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
        return KeepsPassStatistics(FindEncoder(videoCodecName, nullptr, true)) ? 1 : 0;
    });
}

} // namespace Solvane

extern "C" Moorland::IAVManager* CreateAVManager(const char* folder, QuentaBased::IMessageHandler* handler)
{
    // A null folder becomes empty text, because a std::string cannot be built from a null pointer.
    // The caller ends the manager with Release().
    return QB_GUARDED(static_cast<Moorland::IAVManager*>(nullptr), {
        // FFmpeg's warnings about damaged files go to the log, naming the file.
        Solvane::InstallFFLog();
        Solvane::KeepMediaMemory();
        return static_cast<Moorland::IAVManager*>(new Solvane::CAVManager(folder ? folder : "", handler));
    });
}
