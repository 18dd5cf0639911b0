#pragma once

// What the H.264 slice rewriters read of a stream's parameter sets: how a
// slice header's frame number and picture order fields are coded, and which
// sequence set a picture set stands on.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Solvane {
namespace H264Sets {

struct Sequence
{
    int log2MaxFrameNum = 4;
    int pocType = 0;
    int log2MaxPocLsb = 4;
    bool deltaAlwaysZero = false;
    bool frameMbsOnly = true;
    bool separateColourPlane = false;
    size_t gapsAt = 0; // the bit of gaps_in_frame_num_value_allowed_flag
};

struct Picture
{
    int sequence = 0;
    bool cabac = false;
    bool bottomFieldPoc = false;
    bool redundantCount = false;
    bool deblockingControl = false;
};

// A sequence parameter set unit (without prefix) and its id; false where it
// can't be read or holds what the rewriters don't take.
bool ReadSequence(const std::string& unit, int& id, Sequence& sequence);
// A picture parameter set unit and its id; false where it can't be read or
// has slice groups.
bool ReadPicture(const std::string& unit, int& id, Picture& picture);

} // namespace H264Sets
} // namespace Solvane
