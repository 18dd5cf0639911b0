#pragma once

// The parameters that make a profile's job one kind or another, as the
// output page writes them: a copy of the packets, an accurate trim, every
// stream by its own setting, parts of a size, a disc. The tables of job
// kinds take their rows' parameters from here and write them into their
// profiles with WriteJobParams.

#include "IProfile.h"

#include <cstdint>
#include <map>
#include <string>

namespace MediaTest {

// A profile's parameters by name; "ExportPerFileSize" is a size in bytes,
// the others whole numbers.
using JobParams = std::map<std::string, double>;

namespace JobKind {

// The streams' packets copied into another container.
inline JobParams Remux()
{
    return {{"remux", 1}};
}

// The source's bytes copied as they are.
inline JobParams StreamCopy()
{
    return {{"remux", 2}};
}

// Packets copied between cut points: at the exact picture (`exact`, the
// pictures up to the next key picture encoded again) or at the key picture
// before the in-point.
inline JobParams AccurateTrim(bool exact)
{
    return {{"remux", 3}, {"AccurateTrimMode", exact ? 1 : 0}};
}

// Each stream converted or copied as its own setting says.
inline JobParams MultiStream()
{
    return {{"MultiStream", 1}};
}

// Parts of about `partBytes` each: the worker keeps 5 MiB of a part's size in
// reserve.
inline JobParams SplitInParts(double partBytes)
{
    return {{"ExportPerFileSize", 5242880.0 + partBytes}};
}

// One part of any size.
inline JobParams SplitAsOne()
{
    return {{"ExportPerFileSize", static_cast<double>(int64_t(1) << 40)}};
}

// A disc of the type (1 DVD, 2 Blu-ray).
inline JobParams Disc(int type)
{
    return {{"remux", 4}, {"DiscType", type}};
}

} // namespace JobKind

// Writes the parameters into the profile.
inline void WriteJobParams(IProfile* profile, const JobParams& params)
{
    for (const auto& kv : params) {
        if (kv.first == "ExportPerFileSize")
            profile->GetParams()->SetDouble(kv.first.c_str(), kv.second);
        else
            profile->GetParams()->SetInt(kv.first.c_str(), static_cast<int>(kv.second));
    }
}

} // namespace MediaTest
