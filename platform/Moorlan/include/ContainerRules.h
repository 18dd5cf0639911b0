#pragma once

// What the output containers hold and which muxer writes each one, answered
// once for every writer: the lossless copy, the transcode, the packet remux
// and the output page. Containers and codecs go by their FFmpeg names
// ("matroska", "mp4", "mpegts"; "h264", "aac"), so callers outside the media
// layers ask without FFmpeg's types.

#include <cstdint>
#include <string>

namespace Moorland {

class ContainerRules
{
public:
    // The muxer that writes an output: the one the format names, else the
    // one of the path's extension, else that of the profile's extension
    // (".mkv"; ".*" names none). "" when none fits.
    static std::string MuxerFor(const std::string& format, const std::string& path, const std::string& extension);
    // The muxer that writes a file of the source's own container (by its
    // demuxer's name), for an output whose name says nothing of its own.
    // "" when none does.
    static std::string MuxerOfSource(const std::string& demuxer);
    // The container's name in the system's texts: "MKV", "MP4", "M2TS",
    // "QuickTime", "AVI", else FFmpeg's long name of the muxer.
    static std::string DisplayName(const std::string& muxer);

    // Whether the muxer's container holds a stream of the codec as its
    // own, so that players read it back.
    static bool Holds(const std::string& muxer, const std::string& codec);
    // The codec a stream of the codec copied into the muxer's container is
    // read back as: MP4 states MPEG-1 and MPEG-2 sound of every layer by
    // one object type, which its readers name "mp3" (the bytes are those
    // copied, and the MP3 decoder plays every layer); QuickTime names each
    // layer. Any other as it stands.
    static std::string CodecReadBack(const std::string& muxer, const std::string& codec);
    // Whether the muxer writes a track for a copy of a data stream of the
    // codec and its four-character tag (0 none), as the ffmpeg program's
    // stream copy would (QuickTime, MP4 and AVI keep a camera's telemetry
    // track "gpmd"; Matroska and a transport stream hold none).
    static bool HoldsDataTrack(const std::string& muxer, const std::string& codec, uint32_t codecTag);
    // Whether the muxer's writer keeps attached files (Matroska does; MP4,
    // QuickTime and AVI refuse them; WebM's writer drops them; a transport
    // stream would carry them as data no player reads, so it holds none).
    static bool HoldsAttachedFiles(const std::string& muxer);
    // The lossless outputs' containers that hold the codec, in the texts'
    // names and order: "MKV,MP4,M2TS", "" none.
    static std::string ContainersHolding(const std::string& codec);

    // QuickTime's family (mov, mp4, 3gp, ipod …): a display matrix keeps a
    // picture stream's turn.
    static bool IsQuickTimeFamily(const std::string& muxer);
    // Where a copy into the container keeps a picture stream's turn, the
    // same for every kind of copy: QuickTime's family in a display matrix,
    // which every player reads; Matroska only as a "rotate" tag, which
    // other players don't read; any other container nowhere.
    enum class TurnKept { InMatrix, AsTag, Not };
    static TurnKept KeepsTurn(const std::string& muxer);
    // Whether the muxer writes edit lists, which hide what a stream holds
    // before its start.
    static bool KeepsEditLists(const std::string& muxer);
    // Whether the container keeps chapters.
    static bool HoldsChapters(const std::string& muxer);
    // Whether the muxer writes a timecode track of its own from the picture
    // stream's timecode.
    static bool WritesTimecodeTrack(const std::string& muxer);
    // Whether the container keeps a track's language: Matroska and
    // QuickTime's family for every track, a transport stream for sound and
    // subtitles only (it names none for pictures).
    static bool KeepsTrackLanguage(const std::string& muxer, bool pictures);
    // Whether the container keeps a track's title (Matroska's track names).
    static bool KeepsTrackTitle(const std::string& muxer);
    // Whether the container states where each chapter ends (Matroska);
    // QuickTime's family states only where each starts, the next one's
    // start ending it.
    static bool StatesChapterEnds(const std::string& muxer);
    // Whether the container carries H.264 and HEVC with start codes and AAC
    // with ADTS headers (a transport stream, the raw streams), rather than
    // with their parameters in the track's header.
    static bool WritesStartCodes(const std::string& muxer);
    // Whether MPEG-1 and MPEG-2 pictures in the container are known only by
    // the sequence headers in the stream itself (a transport stream, a
    // program stream of any kind, a raw stream): the container keeps no
    // description of the stream a reader could take the header from.
    static bool CarriesSequenceHeadersOnlyInStream(const std::string& muxer);
    // Whether the container states where each stream starts and when each
    // frame plays. An AVI states neither: its readers count each stream's
    // frames from the file's start, so a stream that starts late plays
    // early, and its sound plays frame after frame.
    static bool StatesFrameTimes(const std::string& muxer);
    // Whether the container's sound header states the block size of a
    // stream as the size of every chunk of it, its readers timing the
    // chunks by their bytes (AVI): sound whose frames differ in size is
    // written there with none stated, each chunk one frame.
    static bool TimesSoundChunksByBlockSize(const std::string& muxer);
    // The plain 16-bit PCM codec the container holds: little-endian, else
    // big-endian where the muxer's list of codecs leaves little-endian out
    // (MP4, Sun AU).
    static std::string PcmCodec(const std::string& muxer);
    // The time in microseconds the muxer leaves its readers to fill their
    // buffers, as the ffmpeg program gives it (a transport stream's 0.7 s);
    // 0 where the muxer's own holds.
    static int64_t ReaderDelayUs(const std::string& muxer);
    // The bytes of each pack and the rate in bits a second a disc's player
    // reads (a DVD's 2048-byte packs at 10.08 Mbit/s); 0 where the muxer's
    // own do.
    static int PackBytes(const std::string& muxer);
    static int64_t PackRate(const std::string& muxer);
    // Whether the muxer writes a CRC-32 element in every cluster unless told
    // not to (Matroska's "write_crc32"), which players don't read.
    static bool WritesClusterChecksums(const std::string& muxer);
    // What a disc format's players allow its pictures beyond their codec's
    // own rules ("dvd", "svcd", "vcd"); all 0 (no limit) for any other
    // muxer.
    struct VideoLimits
    {
        int gopNtsc = 0;     // longest group of pictures at 30000/1001 (and 24000/1001)
        int gopPal = 0;      // longest group of pictures at 25
        int64_t maxRate = 0; // bit/s
        int bufferSize = 0;  // bits of the decoder's buffer
        bool constantRate = false;
    };
    static VideoLimits DiscVideoLimits(const std::string& muxer);
    // Whether the container carries its pictures and sound together, frame
    // by frame from its start to its end (DV), so that its writer leaves
    // out what it can't pair.
    static bool CarriesStreamsTogether(const std::string& muxer);
    // Whether the container is no file without a sound track (PSP players
    // want one): pictures without sound get a silent one.
    static bool WantsSoundTrack(const std::string& muxer);
    // How a reader of the container times each sound frame as written: by
    // the time the file states for it (Stated); a transport stream gathers
    // several frames into one packet that states the first one's time, the
    // later ones timed on by their lengths (FirstOfPacket); a program
    // stream's or an Ogg file's reader times the frames of a pack or a page
    // by their lengths, no frame's time stated (Counted).
    enum class SoundFrameTimes { Stated, FirstOfPacket, Counted };
    static SoundFrameTimes SoundFramesTimed(const std::string& muxer);
    // Whether a seek in a file of the demuxer lands no earlier than the
    // first key picture its cues list, skipping the other streams' blocks
    // before it, and a byte seek resyncs at the next cluster past the
    // header (Matroska): such a file is read from its very start only when
    // opened again.
    static bool SeeksFromItsCues(const std::string& demuxer);
    // Whether a seek in a file of the demuxer puts every stream where the
    // one sought lands by time (AVI), so that a seek to a late stream's own
    // start would read the others from there too.
    static bool SeeksEveryStreamTogether(const std::string& demuxer);
    // The structure of a source's file that the media layer's own readers
    // walk beside the demuxer (its index, what its headers promise, where
    // its data ends): QuickTime's boxes (MP4, MOV, 3GP), AVI's RIFF lists,
    // Matroska's elements (WebM's too), FLV's tags; Other where they walk
    // none.
    enum class FileStructure { QuickTimeBoxes, AviRiff, MatroskaElements, FlvTags, Other };
    static FileStructure StructureOf(const std::string& demuxer);
    // Whether a file of the demuxer states its length in a header written
    // before its data (WAV, Wave64, AIFF, ASF): what its writer planned or
    // left unfinished, and for ASF what the writer meant to play, not what
    // the data holds.
    static bool StatesLengthBeforeData(const std::string& demuxer);
    // Whether the demuxer leaves a reference picture without a time (an
    // MPEG program stream's), to be shown where the next one is decoded.
    static bool LeavesReferencePicturesUntimed(const std::string& demuxer);
    // Whether each packet of a file of the demuxer carries its own time, so
    // that read from any byte the times are where the data really is
    // (Matroska, FLV, Ogg, transport and program streams, NUT). Elsewhere
    // (MP3, WAV, raw streams) the demuxer counts from wherever reading
    // began.
    static bool PacketsCarryTheirTimes(const std::string& demuxer);
    // Whether the index of a file of the demuxer holds every packet's time
    // once it is opened (QuickTime's sample table, AVI's index), so that no
    // packet needs reading to know them.
    static bool IndexHoldsEveryPacket(const std::string& demuxer);
    // Whether the demuxer rebuilds the index of a cut file from the data
    // that is left (AVI): the index then states what the file holds now,
    // its headers' counts what it was written to hold.
    static bool RebuildsIndexOfCutFile(const std::string& demuxer);
    // Whether a file of the demuxer is read from end to end when it is
    // opened, for damage in its packets' times (transport and program
    // streams, Matroska, FLV): nothing else shows where they jump.
    static bool ReadThroughForTimes(const std::string& demuxer);
    // Whether the format's packets flag where its clock restarts (a
    // transport stream's discontinuity indicator, a VOB's cell change),
    // which players follow.
    static bool RestartsWhereFlagged(const std::string& demuxer);
    // Whether a file of the demuxer states when each picture is decoded
    // beside when it is shown (a transport stream's packet headers), so that
    // pictures read in order step forward only.
    static bool StatesDecodingTimes(const std::string& demuxer);
    // Whether the picture count in the header of a file of the demuxer holds
    // even where the rest of the file is missing (AVI). Other containers
    // count samples an edit list may leave out.
    static bool HeaderPictureCountHolds(const std::string& demuxer);
    // Whether a file of the demuxer states one play length for the whole
    // file, which the demuxer gives each stream (ASF): each stream ends there
    // on the file's clock.
    static bool StatesOneLengthForEveryStream(const std::string& demuxer);
    // Whether a file of the demuxer may keep a stream's length as a tag
    // (Matroska's "DURATION").
    static bool KeepsStreamLengthAsTag(const std::string& demuxer);
    // Whether a file of the demuxer may state no length but the whole
    // file's, written when the file is finished (FLV's script data; the
    // segment of a Matroska file without lengths of its streams).
    static bool StatesFileLengthWhenFinished(const std::string& demuxer);
    // Whether a header of a file of the demuxer states the length of data
    // whose packets carry their own times (Matroska, FLV, QuickTime's
    // family), against which a packet stamped far from it is a stray. (MP3
    // and AVI count the times themselves; in a transport stream, which may
    // be recordings joined end to end, only the data says where it ends.)
    static bool StatesLengthOfStampedData(const std::string& demuxer);
    // Whether the demuxer reads still pictures: picture files, or pictures
    // piped one after another.
    static bool ReadsStillPictures(const std::string& demuxer);
    // Whether a whole copy from a file of the demuxer into the muxer may
    // have the kernel move its samples: QuickTime's family into MP4 or
    // QuickTime, whose writers read nothing of a sample but its first bytes.
    static bool TakesKernelCopy(const std::string& demuxer, const std::string& muxer);
};

} // namespace Moorland
