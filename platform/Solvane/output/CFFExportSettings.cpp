/*
 * Turns a job profile into plain settings values that hold their own copies of its strings. The
 * container is read first, then the main video and sound, since the video limits depend on the
 * muxer's name. The free-form parameters and the per-stream list come from the profile's XML tree,
 * and a last pass copies the shared encoder options into each listed stream. Absent optional parts
 * leave the defaults in place, while a missing profile, missing file settings or a nameless option
 * throws.
 */
#include "CFFExportSettings.h"

#include "CBaseException.h"
#include "FFStepFailure.h"
#include "Moorlan.h"

#include "IProfile.h"
#include "ITixmlNode.h"

#include <cstring>

namespace Solvane {

namespace {
// A missing attribute reads as an empty string, because a std::string must not be built from a
// null pointer.
std::string Attribute(ITixmlNode* node, const char* name)
{
    const char* v = node->GetAttribute(name);
    return v ? v : "";
}

// Gives the first child of the root with this name, or null when the root, its node interface or
// the child is missing. Callers take null as an empty list. A nameless element compares as "".
ITixmlNode* RootChild(IProfile* profile, const char* name)
{
    IDravenelObject* root = profile->GetRootObject();
    auto* node = root ? static_cast<ITixmlNode*>(root->QueryInterface("ITixmlNode")) : nullptr;
    ITixmlNode* child = node ? node->FirstChild() : nullptr;
    while (child && std::string(child->GetName() ? child->GetName() : "") != name)
        child = child->NextSibling();
    return child;
}

// The FFmpeg options among the profile's parameters: "ff:video:<name>",
// "ff:audio:<name>" and "ff:format:<name>". The picture format is the
// encoder's input, not an option, and is taken apart.
void ReadOptions(IProfile* profile, ExportSettings& s)
{
    ITixmlNode* params = RootChild(profile, "Params");
    for (ITixmlNode* e = params ? params->FirstChild() : nullptr; e; e = e->NextSibling()) {
        if (std::string(e->GetName() ? e->GetName() : "") != "Param")
            continue;
        const std::string key = Attribute(e, "Key");
        const std::string value = Attribute(e, "Value");
        // Stores the parameter when its key starts with the prefix and tells whether it did, so
        // the calls below can be chained. With "ff:video:crf" the prefix is 9 characters long and
        // the option stored is "crf"; "ff:video:" alone names nothing and throws.
        auto take = [&](const char* prefix, FFOptions& into) {
            const size_t n = std::strlen(prefix);
            if (key.compare(0, n, prefix) != 0)
                return false;
            if (key.size() == n)
                QB_FAIL_SETTINGS(QB_ERR_BAD_PARAM, MediaStep::OpenOutput, "", "",
                                 "the profile's parameter \"" + key + "\" names no option");
            into.emplace_back(key.substr(n), value);
            return true;
        };
        // Tested before the prefixes, since "ff:video:" matches this key too and would put it
        // among the encoder's options. Keys that match no prefix are ignored.
        if (key == "ff:video:pix_fmt")
            s.video.pixelFormat = value;
        else if (!take("ff:video:", s.video.options) && !take("ff:audio:", s.audio.options))
            take("ff:format:", s.formatOptions);
    }
}
} // namespace

namespace {
// The streams of a multi-stream profile: "StreamParams" under the document's
// root, one "VideoParam", "AudioParam" or "SubtitleParam" a stream. Only
// read: a profile without them is left as it is.
void ReadStreams(IProfile* profile, ExportSettings& s)
{
    ITixmlNode* params = RootChild(profile, "StreamParams");
    for (ITixmlNode* e = params ? params->FirstChild() : nullptr; e; e = e->NextSibling()) {
        const std::string name = e->GetName() ? e->GetName() : "";
        StreamExportSettings st;
        st.copy = e->GetIntAttribute("Remux") != 0;
        st.language = Attribute(e, "Language");
        if (name == "VideoParam") {
            st.type = 1;
            st.video.present = true;
            st.video.codec = Attribute(e, "VideoCodecName");
            st.video.width = e->GetIntAttribute("Width");
            st.video.height = e->GetIntAttribute("Height");
            st.video.bitrateKbps = e->GetIntAttribute("VideoBitrate");
            st.video.frameRate = e->GetDoubleAttribute("FrameRate");
            st.video.aspect = Attribute(e, "Aspect");
        } else if (name == "AudioParam") {
            st.type = 2;
            st.audio.present = true;
            st.audio.codec = Attribute(e, "AudioCodecName");
            st.audio.channels = e->GetIntAttribute("Channel");
            st.audio.bitrate = e->GetIntAttribute("AudioBitrate");
            st.audio.sampleRate = e->GetIntAttribute("Samplerate");
        } else if (name == "SubtitleParam") {
            // A subtitle stream has no settings of its own, so its codec name goes into both the
            // sound and the video part, and neither is marked present.
            st.type = 3;
            st.audio.codec = Attribute(e, "SubtitleCodecName");
            st.video.codec = st.audio.codec;
        }
        // Any other element keeps its place as a stream of no kind, so
        // indexes stay those of the worker's items.
        s.streams.push_back(st);
    }
}
} // namespace

ExportSettings ReadExportSettings(IProfile* profile)
{
    // A null profile or one without file settings throws before anything is read from it; the
    // video and audio parts may be missing.
    if (!profile)
        QB_FAULT(QB_ERR_BAD_POINTER, "no profile");
    ExportSettings s;
    IFileProfile* file = profile->GetFileProfile();
    if (!file)
        QB_FAULT(QB_ERR_UNEXPECTED, "a profile without its file settings");
    s.avInclude = Moorland::AVIncludeFromValue(file->GetAVInclude());
    const char* ext = file->GetFileExt();
    // The wildcard ".*" is no real extension, so it counts as none and the field stays empty.
    if (ext && std::string(ext) != ".*")
        s.extension = ext;
    const char* muxer = file->GetMuxerName();
    if (muxer)
        s.format = muxer;
    if (IVideoProfile* v = profile->GetVideoProfile()) {
        const char* codec = v->GetCodecName();
        // A video part without a codec name still has its other values read, but does not count as
        // present.
        s.video.present = codec && *codec;
        s.video.codec = codec ? codec : "";
        s.video.width = v->GetWidth();
        s.video.height = v->GetHeight();
        s.video.frameRate = v->GetFrameRate();
        // -1 (automatic) and the quality codes 1 to 3 (high, medium, low)
        // become a rate for the picture size; 0 (the source's) stays 0 here.
        const int bitrate = v->GetBitrate();
        // The rate depends on codec, width and height, which must be set by now. The codes are
        // turned round for the mapping: 1 gives 2, 2 gives 1 and 3 gives 0, while -1 gives 1, the
        // same as medium.
        if (bitrate == -1 || (bitrate >= 1 && bitrate <= 3))
            s.video.bitrateKbps = MoorlandMapBitrateCode(s.video.codec.c_str(), s.video.width, s.video.height,
                                                         bitrate == -1 ? 1 : 3 - bitrate);
        else
            s.video.bitrateKbps = bitrate;
        const char* aspect = v->GetAspect();
        s.video.aspect = aspect ? aspect : "";
        const char* fourcc = v->GetFourCC();
        s.video.fourcc = fourcc ? fourcc : "";
        s.video.limits = Moorland::ContainerRules::DiscVideoLimits(s.format);
    }
    if (IAudioProfile* a = profile->GetAudioProfile()) {
        const char* codec = a->GetCodecName();
        s.audio.present = codec && *codec;
        s.audio.codec = codec ? codec : "";
        s.audio.bitrate = a->GetBitrate();
        s.audio.sampleRate = a->GetSampleRate();
        s.audio.channels = a->GetChannels();
    }
    // Both readers must run before the loop below, which copies the options found by the first
    // into the streams listed by the second.
    ReadOptions(profile, s);
    ReadStreams(profile, s);
    // The encoders' options hold for every encoded stream of their kind.
    for (StreamExportSettings& st : s.streams) {
        // Set on each entry whatever its kind, copied streams included; type and copy tell which
        // of the values matter.
        st.video.pixelFormat = s.video.pixelFormat;
        st.video.options = s.video.options;
        st.video.limits = Moorland::ContainerRules::DiscVideoLimits(s.format);
        st.audio.options = s.audio.options;
    }
    return s;
}

} // namespace Solvane
