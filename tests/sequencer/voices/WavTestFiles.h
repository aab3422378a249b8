/*
 * Assembles a RIFF/WAVE image byte by byte, low byte first, in one growing vector. The constructor
 * lays down the 12-byte preamble with a zero size, the chained writers append chunks in call
 * order, and finish() must come last because it fills in that size from the final length. header()
 * takes its size on trust from the caller, so a test can declare more or less than the body it
 * then writes.
 */
#pragma once

// Builds small RIFF/WAVE files in memory for the reader and bank tests.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vesk::test
{

struct WavBuilder
{
    std::vector<std::byte> bytes;

    WavBuilder()
    {
        text("RIFF");
        u32(0); // patched by finish()
        text("WAVE");
    }

    WavBuilder& text(const char* fourCc)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::byte>(fourCc[i]));
        return *this;
    }
    WavBuilder& u8(std::uint32_t v)
    {
        bytes.push_back(static_cast<std::byte>(v & 0xFF));
        return *this;
    }
    WavBuilder& u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    WavBuilder& u24(std::uint32_t v) { return u8(v).u8(v >> 8).u8(v >> 16); }
    WavBuilder& u32(std::uint32_t v) { return u16(v).u16(v >> 16); }

    // A chunk header with the size it declares; the body follows through the byte writers.
    WavBuilder& header(const char* fourCc, std::uint32_t declaredSize)
    {
        return text(fourCc).u32(declaredSize);
    }

    WavBuilder& fmt(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                    std::uint32_t chunkSize = 16)
    {
        // Bytes per frame: 16 bits and 2 channels give 4. The division comes first, so 12 bits
        // count as 1 byte.
        const std::uint16_t align = static_cast<std::uint16_t>(bits / 8 * channels);
        header("fmt ", chunkSize)
            .u16(formatTag)
            .u16(channels)
            .u32(rate)
            .u32(rate * align)
            .u16(align)
            .u16(bits);
        // The fields above fill 16 bytes; a chunkSize of 18 adds two zeros, while one below 16
        // shrinks only the declared size.
        for (std::uint32_t i = 16; i < chunkSize; ++i)
            u8(0);
        if (chunkSize % 2)
            u8(0);
        return *this;
    }
    // Here the block align may contradict bits and channels; the byte rate follows it.
    WavBuilder& fmtWithAlign(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t rate,
                             std::uint16_t bits, std::uint16_t align)
    {
        return header("fmt ", 16)
            .u16(formatTag)
            .u16(channels)
            .u32(rate)
            .u32(rate * align)
            .u16(align)
            .u16(bits);
    }
    WavBuilder& data16(std::initializer_list<std::int16_t> samples)
    {
        header("data", static_cast<std::uint32_t>(samples.size() * 2));
        for (auto s : samples)
            u16(static_cast<std::uint16_t>(s));
        return *this;
    }
    WavBuilder& data24(std::initializer_list<std::int32_t> samples)
    {
        header("data", static_cast<std::uint32_t>(samples.size() * 3));
        for (auto s : samples)
            u24(static_cast<std::uint32_t>(s));
        // Chunks start on even offsets: 3 samples declare 9 bytes and a tenth, uncounted, pads
        // them.
        if (samples.size() % 2)
            u8(0);
        return *this;
    }
    WavBuilder& chunk(const char* fourCc, std::uint32_t size)
    {
        header(fourCc, size);
        for (std::uint32_t i = 0; i < size; ++i)
            u8(0x55);
        if (size % 2)
            u8(0);
        return *this;
    }
    // Writes the RIFF size and returns the file.
    std::vector<std::byte> finish()
    {
        // The size leaves out the tag and the size field themselves: a 48-byte file stores 40.
        const auto riff = static_cast<std::uint32_t>(bytes.size() - 8);
        for (int i = 0; i < 4; ++i)
            bytes[4 + static_cast<std::size_t>(i)] = static_cast<std::byte>((riff >> (8 * i)) & 0xFF);
        return bytes;
    }
};

// A mono 16-bit file of `frames` frames holding a ramp.
inline std::vector<std::byte> monoRamp16(std::uint32_t frames, std::uint32_t rate = 44100)
{
    WavBuilder b;
    b.fmt(1, 1, rate, 16).header("data", frames * 2);
    // The ramp wraps at 16 bits: frame 511 holds 32704, frame 512 holds -32768.
    for (std::uint32_t i = 0; i < frames; ++i)
        b.u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(i * 64)));
    return b.finish();
}

} // namespace vesk::test
