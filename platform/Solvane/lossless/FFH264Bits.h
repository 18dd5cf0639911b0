// The bit-level reading and writing of H.264 NAL units that the lossless
// copy's edits share: a unit's payload without its emulation prevention
// bytes and back, and the Exp-Golomb codes of its headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Solvane {
namespace H264Bits {

enum : int { kNonIdrSlice = 1, kIdrSlice = 5, kSequenceSet = 7, kPictureSet = 8 };

// The unit's type, from its first byte; -1 for an empty unit.
inline int UnitType(const std::string& unit)
{
    return unit.empty() ? -1 : static_cast<uint8_t>(unit[0]) & 0x1f;
}

// The payload of a NAL unit without its emulation prevention bytes.
inline std::vector<uint8_t> Unescape(const std::string& unit)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(unit.size());
    int zeros = 0;
    for (char c : unit) {
        const auto b = static_cast<uint8_t>(c);
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        bytes.push_back(b);
    }
    return bytes;
}

// A payload as a NAL unit, with the emulation prevention bytes it needs.
inline std::string Escape(const std::vector<uint8_t>& bytes)
{
    std::string unit;
    unit.reserve(bytes.size() + bytes.size() / 64 + 2);
    int zeros = 0;
    for (uint8_t b : bytes) {
        if (zeros >= 2 && b <= 3) {
            unit += '\x03';
            zeros = 0;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        unit += static_cast<char>(b);
    }
    // A unit can't end in a zero byte (cabac_zero_words are followed by 3).
    if (!unit.empty() && unit.back() == '\0')
        unit += '\x03';
    return unit;
}

class Reader
{
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    bool Ok() const { return m_ok; }
    size_t At() const { return m_at; }
    uint32_t Bit()
    {
        if (m_at >= m_bytes.size() * 8) {
            m_ok = false;
            return 0;
        }
        const uint32_t v = (m_bytes[m_at / 8] >> (7 - m_at % 8)) & 1;
        ++m_at;
        return v;
    }
    uint32_t Bits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | Bit();
        return v;
    }
    uint32_t Ue()
    {
        int zeros = 0;
        while (m_ok && Bit() == 0 && zeros < 32)
            ++zeros;
        if (zeros >= 32)
            m_ok = false;
        return m_ok ? (1u << zeros) - 1 + Bits(zeros) : 0;
    }
    int32_t Se()
    {
        const uint32_t k = Ue();
        return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
    }
    // Where the unit's stop bit lies: the last bit set.
    size_t StopBit() const
    {
        size_t last = m_bytes.size() * 8;
        while (last > 0 && ((m_bytes[(last - 1) / 8] >> (7 - (last - 1) % 8)) & 1) == 0)
            --last;
        return last == 0 ? 0 : last - 1;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
    bool m_ok = true;
};

class Writer
{
public:
    void Bit(uint32_t b)
    {
        if (m_used == 0)
            m_bytes.push_back(0);
        if (b)
            m_bytes.back() |= static_cast<uint8_t>(0x80 >> m_used);
        m_used = (m_used + 1) % 8;
    }
    void Bits(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            Bit((v >> i) & 1);
    }
    void Ue(uint32_t v)
    {
        const uint64_t x = static_cast<uint64_t>(v) + 1;
        int n = 0;
        while ((x >> (n + 1)) != 0)
            ++n;
        Bits(0, n);
        for (int i = n; i >= 0; --i)
            Bit(static_cast<uint32_t>((x >> i) & 1));
    }
    bool Aligned() const { return m_used == 0; }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    int m_used = 0; // bits of the last byte
};

} // namespace H264Bits
} // namespace Solvane
