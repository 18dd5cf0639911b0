#pragma once

// VLC as a writer of sources and as a decoder of outputs, beside FFmpeg
// and GStreamer. VLC is run from the command line with its dummy interface,
// no sound and no window, and told to quit after its one file
// (vlc://quit), so it ends on its own. VLC refuses to run as root; under
// root it runs in a user namespace whose user is not root, which still
// reads and writes the caller's files.

#include "RunProgram.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>

#include <cstdio>
#include <string>
#include <vector>

namespace MediaTest {

// The start of a command line running VLC's command-line player.
inline std::string VlcCommand()
{
    const std::string vlc = "cvlc -q -I dummy --no-audio --no-video-title-show --play-and-exit ";
    return (geteuid() == 0 ? "unshare --user --map-user=1000 --map-group=1000 " : "") + vlc;
}

// Writes the file `from` again into a transport stream `to` by VLC's own
// writer (its packets, PES headers and times as VLC stamps them).
inline bool VlcWriteTs(const std::string& from, const std::string& to)
{
    return Run(VlcCommand() + "'" + from + "' --sout '#std{access=file,mux=ts,dst=\"" + to +
               "\"}' vlc://quit >/dev/null 2>&1") &&
           Run("test -s '" + to + "'");
}

// Writes the file `from` again by VLC's writer `mux` ("ts", "ps") into
// `to`, the sound written too (VLC told to play no sound writes none
// either).
inline bool VlcWriteWith(const std::string& from, const std::string& mux, const std::string& to)
{
    const std::string vlc = "cvlc -q -I dummy --no-video-title-show --play-and-exit ";
    return Run((geteuid() == 0 ? "unshare --user --map-user=1000 --map-group=1000 " : "") + vlc + "'" + from +
               "' --sout '#std{access=file,mux=" + mux + ",dst=\"" + to + "\"}' vlc://quit >/dev/null 2>&1") &&
           Run("test -s '" + to + "'");
}

// As VlcWriteTs, the sound written too.
inline bool VlcWriteTsWithSound(const std::string& from, const std::string& to)
{
    return VlcWriteWith(from, "ts", to);
}

// The pictures VLC decodes of the file `path`, in the order it shows them:
// each one's MD5 over its planes as 8-bit 4:2:0 (I420) of `width` x
// `height`, as the ffmpeg program's framemd5 gives them for yuv420p.
// `scratch` is the raw file VLC writes; it is removed afterwards. VLC's
// stream output would write the file's sound into it too, between the
// pictures (--no-audio only keeps it from being played): it is told to
// leave the sound out. Written to a file, VLC reads as fast as it decodes,
// on no clock; its decoder is told never to hurry (its default skips or
// half-decodes pictures it deems late, more of them the busier the
// machine) and never to drop pictures, so that a file gives the same
// pictures on every run.
inline std::vector<std::string> VlcPictureHashes(const std::string& path, int width, int height,
                                                 const std::string& scratch)
{
    std::vector<std::string> hashes;
    std::remove(scratch.c_str());
    if (!Run(VlcCommand() + "--no-sout-audio --no-avcodec-hurry-up --no-skip-frames --no-drop-late-frames '" + path +
             "' --sout '#transcode{vcodec=I420}:std{access=file,mux=raw,dst=\"" + scratch +
             "\"}' vlc://quit >/dev/null 2>&1"))
        return hashes;
    QFile file(QString::fromStdString(scratch));
    if (!file.open(QIODevice::ReadOnly))
        return hashes;
    const qint64 picture = qint64(width) * height * 3 / 2;
    for (QByteArray bytes = file.read(picture); bytes.size() == picture; bytes = file.read(picture))
        hashes.push_back(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString());
    file.close();
    std::remove(scratch.c_str());
    return hashes;
}

} // namespace MediaTest
