#pragma once

// What the tests' own readers share of FFmpeg's libraries, used in the
// test's process as ffprobe and the ffmpeg program use them (not through the
// project's reader, so that a check stays independent of the code it
// checks): a file opened as the programs open it, their words for an error,
// a stream's decoder and a picture's scaler as the ffmpeg program makes
// them.

#include "FFOwners.h"

#include <memory>
#include <string>

namespace MediaTest {

using OpenedInput = std::unique_ptr<AVFormatContext, CloseInput>;

// The file opened with every program of a transport stream looked for, its
// streams found. `format` names the demuxer as the programs' -f before -i
// does ("h264": a raw H.264 stream); "" lets FFmpeg tell it from the file.
// Null where the file can't be opened or its streams can't be found,
// FFmpeg's words then in `error` ("<path>: <words>").
OpenedInput OpenInput(const std::string& path, const std::string& format, std::string* error);

// FFmpeg's words for one of its error codes.
std::string ErrorWords(int error);

// The program's decoder for a stream, opened as it opens it (on as many
// threads as it chooses, the stream's clock and rate given), with `mark` as
// its `opaque` (LogListening::Mark). Null where there is none.
std::unique_ptr<AVCodecContext, FreeDecoder> OpenProgramDecoder(const AVStream& st, void* mark);

// The scaler the program's scale filter makes to convert a picture of
// `from`'s size and format to `to` at that size: its flags, and the
// picture's own range where it states one. Null where there is none.
std::unique_ptr<SwsContext, FreeScaler> ProgramScaler(const AVFrame& from, AVPixelFormat to);

} // namespace MediaTest
