/*
 * Keeps a profile's streams and chapters as child elements of two containers under its root,
 * "StreamParams" and "ChapterParams", and converts them to and from ProfileInfo and ChapterInfo.
 * SetProfile has to come first, as Root faults without a profile. Streams and chapters are
 * addressed by their position among the container's children, so inserting or removing one moves
 * those behind it. Reads fill one stream record and one chapter record owned by the object; a
 * returned pointer therefore shows the latest read and must not be freed by the caller.
 */
#include "profile_multi.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "Failure.h"
#include "IProfile.h"
#include "ITixmlNode.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// An empty text counts as none.
char* Dup(const char* text)
{
    return text && *text ? strdup(text) : nullptr;
}

// The pointers are set to null after freeing, so a second call, or the destructor after it, frees
// nothing twice.
void FreeTexts(ProfileInfo& info)
{
    std::free(info.pszName);
    std::free(info.pszCodecName);
    std::free(info.pszLanguage);
    std::free(info.pszAspect);
    info.pszName = info.pszCodecName = info.pszLanguage = info.pszAspect = nullptr;
}

void FreeTexts(ChapterInfo& info)
{
    std::free(info.pszChapterName);
    std::free(info.pszChapterLanguage);
    info.pszChapterName = info.pszChapterLanguage = nullptr;
}

bool HasText(const char* text)
{
    return text && *text;
}

// Optional texts are written only when the record holds one, or to clear
// what an earlier write left in the element.
void SetOptional(ITixmlNode& node, const char* name, const char* text)
{
    // Clearing leaves the attribute in place with an empty text, which Dup reads back as null. A
    // language "eng" overwritten with null thus reads as no language.
    if (HasText(text))
        node.SetAttribute(name, text);
    else if (node.GetAttribute(name))
        node.SetAttribute(name, "");
}

// Four characters in memory order; a short code (a zero byte before the
// fourth) is padded with blanks, as FourCCs are ("rle ").
void FourCCToText(uint32_t value, char text[5])
{
    std::memcpy(text, &value, 4);
    text[4] = '\0';
    // Zero means no code and becomes an empty text. Padded like the others it would be four
    // blanks, which TextToFourCC would read back as a code other than 0.
    if (value == 0) {
        text[0] = '\0';
        return;
    }
    bool ended = false;
    // Everything from the first zero byte on turns blank, even a later byte that isn't zero: 'a',
    // 0, 'b', 'c' gives "a" and three blanks.
    for (int i = 0; i < 4; ++i) {
        ended |= text[i] == '\0';
        if (ended)
            text[i] = ' ';
    }
}

// The way back from FourCCToText: a shorter text is filled up with blanks, a longer one cut after
// four characters. A code stored with a zero byte comes back with a blank in its place, so the two
// numbers differ although the text is the same.
uint32_t TextToFourCC(const char* text)
{
    if (!HasText(text))
        return 0;
    char bytes[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && text[i]; ++i)
        bytes[i] = text[i];
    uint32_t value = 0;
    std::memcpy(&value, bytes, 4);
    return value;
}

// The element's name is the only place the stream type is stored. GetStreamInfo compares with the
// same three names, so a change here needs the same change there.
const char* ElementName(Moorland::StreamType type)
{
    switch (type) {
    case Moorland::StreamTypeVideo: return "VideoParam";
    case Moorland::StreamTypeAudio: return "AudioParam";
    case Moorland::StreamTypeSubtitle: return "SubtitleParam";
    default: return "";
    }
}

} // namespace

// Zeroed memory matters: FreeTexts runs on these records before the first read has filled them,
// and needs null pointers there.
CMultiProfile::CMultiProfile()
    : m_pInfo(static_cast<ProfileInfo*>(std::calloc(1, sizeof(ProfileInfo)))),
      m_pChapter(static_cast<ChapterInfo*>(std::calloc(1, sizeof(ChapterInfo))))
{
    // A constructor that throws gets no destructor call, so whichever record was allocated is
    // freed here; free takes the null one.
    if (!m_pInfo || !m_pChapter) {
        std::free(m_pInfo);
        std::free(m_pChapter);
        QB_FAIL(QB_ERR_NO_MEMORY, FailureKind::NoMemory);
    }
}

// Frees the two records with their texts. The profile passed to SetProfile is left alone and stays
// with its owner.
CMultiProfile::~CMultiProfile()
{
    FreeTexts(*m_pInfo);
    std::free(m_pInfo);
    FreeTexts(*m_pChapter);
    std::free(m_pChapter);
}

// Stores the bare pointer, so the profile has to outlive its use here. A null is refused before
// the assignment, and the earlier profile stays set.
int CMultiProfile::SetProfile(IProfile* profile)
{
    return QB_GUARDED(0, {
        if (!profile)
            QB_FAULT(QB_ERR_BAD_POINTER, "no profile");
        m_pProfile = profile;
        return 1;
    });
}

// Asks the profile each time and keeps no node, so after another SetProfile the next call works on
// the new profile's settings.
ITixmlNode* CMultiProfile::Root()
{
    if (!m_pProfile)
        QB_FAULT(QB_ERR_BAD_POINTER, "no profile");
    IDravenelObject* root = m_pProfile->GetRootObject();
    ITixmlNode* node = root ? static_cast<ITixmlNode*>(root->QueryInterface("ITixmlNode")) : nullptr;
    if (!node)
        QB_FAULT(QB_ERR_BAD_POINTER, "a profile without its settings");
    return node;
}

// Returns the first child of that name and creates it when there is none. Methods that only read
// or count come through here too, so they can add an empty container to the profile.
ITixmlNode* CMultiProfile::Container(const char* name)
{
    ITixmlNode* root = Root();
    for (ITixmlNode* n = root->FirstChild(); n; n = n->NextSibling())
        if (std::strcmp(n->GetName(), name) == 0)
            return n;
    return root->InsertChild(nullptr, name);
}

ITixmlNode* CMultiProfile::GetStreamParams()
{
    return Container("StreamParams");
}

ITixmlNode* CMultiProfile::GetChapterParams()
{
    return Container("ChapterParams");
}

// Walks the siblings, so the cost grows with the index. With three children, index 2 stops at the
// third and index 3 runs off the end to null; a negative index is null as well. Callers have to
// check for it.
ITixmlNode* CMultiProfile::Child(ITixmlNode* parent, int index)
{
    if (index < 0)
        return nullptr;
    ITixmlNode* n = parent->FirstChild();
    for (int i = 0; n && i < index; ++i)
        n = n->NextSibling();
    return n;
}

ITixmlNode* CMultiProfile::GetNode(int index)
{
    return Child(GetStreamParams(), index);
}

// Counts children of any name, to agree with the positions Child uses; one that GetStreamInfo
// reports as unknown is counted too.
int CMultiProfile::GetStreamCount()
{
    int count = 0;
    for (ITixmlNode* n = GetStreamParams()->FirstChild(); n; n = n->NextSibling())
        ++count;
    return count;
}

// The info's type decides which attributes are written, while reading goes by the element's name.
// The two have to agree, because the name isn't changed here. Attributes outside the chosen group
// stay untouched.
void CMultiProfile::WriteStream(ITixmlNode& node, ProfileInfo const& info)
{
    node.SetIntAttribute("Remux", info.bRemux ? 1 : 0);
    switch (info.nStreamType) {
    case Moorland::StreamTypeVideo: {
        SetOptional(node, "Language", info.pszLanguage);
        SetOptional(node, "VideoCodecName", info.pszCodecName);
        node.SetIntAttribute("Width", info.nWidth);
        node.SetIntAttribute("Height", info.nHeight);
        node.SetIntAttribute("VideoBitrate", info.nBitrate);
        node.SetDoubleAttribute("FrameRate", info.dFrameRate);
        SetOptional(node, "Aspect", info.pszAspect);
        char fourcc[5];
        FourCCToText(info.nFourCC, fourcc);
        // Written even when empty, unlike the optional texts, so a code of 0 replaces one from an
        // earlier write.
        node.SetAttribute("FourCC", fourcc);
        break;
    }
    case Moorland::StreamTypeAudio:
        SetOptional(node, "Language", info.pszLanguage);
        SetOptional(node, "AudioCodecName", info.pszCodecName);
        node.SetIntAttribute("Channel", info.nChannels);
        node.SetIntAttribute("AudioBitrate", info.nBitrate);
        node.SetIntAttribute("Samplerate", info.nSampleRate);
        break;
    case Moorland::StreamTypeSubtitle:
        SetOptional(node, "Language", info.pszLanguage);
        SetOptional(node, "SubtitleCodecName", info.pszCodecName);
        break;
    default: break;
    }
}

// The new element is inserted relative to the child at `index`. An index that finds none passes
// null, the same position argument that Container and AddChapter use, so it isn't an error here.
int CMultiProfile::AddStream(int index, ProfileInfo const* info)
{
    if (!m_pProfile || !info)
        QB_FAULT(QB_ERR_BAD_POINTER, "no profile or stream settings");
    ITixmlNode* streams = GetStreamParams();
    ITixmlNode* after = Child(streams, index);
    ITixmlNode* node = streams->InsertChild(after, ElementName(info->nStreamType));
    WriteStream(*node, *info);
    return 1;
}

// Gives 0 when the index finds nothing or the node can't be removed. Later streams move down by
// one: after deleting 1 of 0, 1, 2, the former 2 is 1, so deleting several goes best from the
// highest index.
int CMultiProfile::DelStream(int index)
{
    ITixmlNode* streams = GetStreamParams();
    ITixmlNode* node = Child(streams, index);
    return node && streams->RemoveNode(node) ? 1 : 0;
}

// The texts are freed first, since the memset wipes the only pointers to them. Zeroing keeps one
// type's values out of the next: a sound stream read after a picture stream would otherwise still
// show its width and height.
void CMultiProfile::ReBuildInfo()
{
    FreeTexts(*m_pInfo);
    std::memset(m_pInfo, 0, sizeof(ProfileInfo));
}

// The index is checked before the record is emptied, so a failed call leaves the last result
// readable. A successful one frees the texts of the record returned before; a caller who needs
// them longer has to copy them.
ProfileInfo* CMultiProfile::GetStreamInfo(int index)
{
    ITixmlNode* node = GetNode(index);
    if (!node)
        QB_FAULT(QB_ERR_INDEX, "no stream " + std::to_string(index));
    std::string name = node->GetName();
    ReBuildInfo();
    ProfileInfo& info = *m_pInfo;
    info.bRemux = node->GetIntAttribute("Remux") != 0;
    if (name == "VideoParam") {
        info.nStreamType = Moorland::StreamTypeVideo;
        info.pszLanguage = Dup(node->GetAttribute("Language"));
        info.pszCodecName = Dup(node->GetAttribute("VideoCodecName"));
        info.nWidth = node->GetIntAttribute("Width");
        info.nHeight = node->GetIntAttribute("Height");
        info.nBitrate = node->GetIntAttribute("VideoBitrate");
        info.dFrameRate = node->GetDoubleAttribute("FrameRate");
        info.nFourCC = TextToFourCC(node->GetAttribute("FourCC"));
        info.pszAspect = Dup(node->GetAttribute("Aspect"));
    } else if (name == "AudioParam") {
        info.nStreamType = Moorland::StreamTypeAudio;
        info.pszLanguage = Dup(node->GetAttribute("Language"));
        info.pszCodecName = Dup(node->GetAttribute("AudioCodecName"));
        info.nChannels = node->GetIntAttribute("Channel");
        info.nBitrate = node->GetIntAttribute("AudioBitrate");
        info.nSampleRate = node->GetIntAttribute("Samplerate");
    } else if (name == "SubtitleParam") {
        info.nStreamType = Moorland::StreamTypeSubtitle;
        info.pszLanguage = Dup(node->GetAttribute("Language"));
        info.pszCodecName = Dup(node->GetAttribute("SubtitleCodecName"));
    } else {
        // Another element name isn't a failure: the record then carries just this type and the
        // Remux flag, the rest being zero.
        info.nStreamType = Moorland::StreamTypeUnknown;
    }
    return m_pInfo;
}

// `info` may be the record GetStreamInfo returned, since nothing on this path empties it: read a
// stream, change a field, write it back.
int CMultiProfile::SetStreamInfo(int index, ProfileInfo const* info)
{
    if (!info)
        QB_FAULT(QB_ERR_BAD_POINTER, "no stream settings");
    ITixmlNode* node = GetNode(index);
    if (!node)
        QB_FAULT(QB_ERR_INDEX, "no stream " + std::to_string(index));
    WriteStream(*node, *info);
    return 1;
}

// Fits only an object made with new, as CreateMultiProfile does; no member may be used afterwards.
void CMultiProfile::Free()
{
    delete this;
}

// Null texts are stored as empty ones, and GetChapterInfo turns them back into null.
int CMultiProfile::AddChapter(ChapterInfo const* info)
{
    return QB_GUARDED(0, {
        if (!m_pProfile || !info)
            QB_FAULT(QB_ERR_BAD_POINTER, "no profile or chapter");
        ITixmlNode* node = GetChapterParams()->InsertChild(nullptr, "ChapterParam");
        node->SetIntAttribute("start", info->nStart);
        node->SetIntAttribute("end", info->nEnd);
        node->SetAttribute("name", info->pszChapterName ? info->pszChapterName : "");
        node->SetAttribute("language", info->pszChapterLanguage ? info->pszChapterLanguage : "");
        return 1;
    });
}

// A position without a chapter gives null and raises no fault, unlike GetStreamInfo. The chapter
// has a record of its own, so this call leaves the last stream record valid, but it frees the
// texts of the chapter returned before.
ChapterInfo* CMultiProfile::GetChapterInfo(int index)
{
    return QB_GUARDED(static_cast<ChapterInfo*>(nullptr), {
        ITixmlNode* node = Child(GetChapterParams(), index);
        if (!node)
            return static_cast<ChapterInfo*>(nullptr);
        FreeTexts(*m_pChapter);
        m_pChapter->nStart = node->GetIntAttribute("start");
        m_pChapter->nEnd = node->GetIntAttribute("end");
        m_pChapter->pszChapterName = Dup(node->GetAttribute("name"));
        m_pChapter->pszChapterLanguage = Dup(node->GetAttribute("language"));
        return m_pChapter;
    });
}

// The guard's value is -1 because 0 is a real answer, a profile without chapters.
int CMultiProfile::GetChapterCount()
{
    return QB_GUARDED(-1, {
        int count = 0;
        for (ITixmlNode* n = GetChapterParams()->FirstChild(); n; n = n->NextSibling())
            ++count;
        return count;
    });
}

// The record is cleared first, so an error found there after a null result comes from this call.
// The caller ends the object with Free.
IMultiProfile* CreateMultiProfile()
{
    GetQuentaException()->Clear();
    return QB_GUARDED(static_cast<IMultiProfile*>(nullptr),
                      { return static_cast<IMultiProfile*>(new CMultiProfile()); });
}
