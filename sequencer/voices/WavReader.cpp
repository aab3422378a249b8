/*
 * Decodes integer PCM WAV data into left and right float channels. The overload taking a path
 * loads the file into memory and hands it to the span overload, which passes pointer and size to
 * the one that decodes. That one wraps the buffer in Bytes, finds the "fmt " and "data" chunks
 * with findChunk, checks the header fields against each other, and then converts frame by frame.
 * Bytes reads without checking, so each range has to be tested with has() before a value is taken
 * from it.
 */
#include "sequencer/voices/WavReader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>
#include <vector>

namespace vesk
{
namespace
{

// All offsets and sizes are 64-bit so that a 32-bit chunk size near 4 GiB cannot wrap around.
struct Bytes
{
    const std::uint8_t* p = nullptr;
    std::uint64_t size = 0;

    // The offset is tested first so that size - offset cannot wrap below zero. With size 44,
    // offset 40 and length 8, the second test is 8 <= 4 and the range is refused.
    bool has(std::uint64_t offset, std::uint64_t length) const noexcept
    {
        return offset <= size && length <= size - offset;
    }
    // Assembles the value from single bytes, low byte first, so neither alignment nor the host's
    // byte order matters. The caller must already know that both bytes lie inside the data.
    std::uint16_t u16(std::uint64_t o) const noexcept
    {
        return static_cast<std::uint16_t>(p[o] | (p[o + 1] << 8));
    }
    std::uint32_t u32(std::uint64_t o) const noexcept
    {
        return static_cast<std::uint32_t>(p[o]) | (static_cast<std::uint32_t>(p[o + 1]) << 8) |
               (static_cast<std::uint32_t>(p[o + 2]) << 16) | (static_cast<std::uint32_t>(p[o + 3]) << 24);
    }
    bool id(std::uint64_t o, const char* fourCc) const noexcept { return std::memcmp(p + o, fourCc, 4) == 0; }
};

struct Chunk
{
    bool found = false;
    std::uint64_t body = 0;
    std::uint64_t size = 0;
};

// Walks the chunk list from offset 12. The walk stops, without a result, at the first chunk whose
// declared size runs past the data, or when no further chunk header fits after a skipped chunk.
Chunk findChunk(const Bytes& b, const char* fourCc) noexcept
{
    Chunk result;
    // 20 is the 12-byte RIFF/WAVE header plus one 8-byte chunk header, the least that can hold a
    // chunk.
    if (b.size < 20)
        return result;
    std::uint64_t o = 12;
    while (b.has(o, 8))
    {
        const std::uint64_t n = b.u32(o + 4);
        if (!b.has(o + 8, n))
            return result;
        if (b.id(o, fourCc))
        {
            result.found = true;
            result.body = o + 8;
            result.size = n;
            return result;
        }
        // RIFF pads an odd-sized chunk with one byte that its size does not count. A 5-byte chunk
        // at offset 12 ends at 25, so the next header is at 26; without the padding term each
        // later header would be read one byte early.
        const std::uint64_t next = o + 8 + n + (n % 2);
        if (!b.has(next, 8))
            return result;
        o = next;
    }
    return result;
}

float clampUnit(float v) noexcept
{
    return std::clamp(v, -1.0f, 1.0f);
}

} // namespace

SampleResult readWavFile(const void* data, std::size_t size, SampleData& out)
{
    out.reset();
    if (data == nullptr)
        return SampleResult::Malformed;
    const Bytes b{static_cast<const std::uint8_t*>(data), static_cast<std::uint64_t>(size)};
    // 44 bytes is the 12-byte header, a "fmt " chunk of 8 + 16 bytes and an 8-byte "data" header.
    // The RIFF size field at offset 4 is not consulted; the buffer's own size sets the limits.
    if (b.size < 44 || !b.id(0, "RIFF") || !b.id(8, "WAVE"))
        return SampleResult::Malformed;

    const Chunk fmt = findChunk(b, "fmt ");
    const Chunk body = findChunk(b, "data");
    // The fields below reach up to byte 16 of the format chunk and are read unchecked, so a
    // shorter chunk must be refused here.
    if (!fmt.found || !body.found || fmt.size < 16)
        return SampleResult::Malformed;

    const std::uint16_t formatTag = b.u16(fmt.body);
    const std::uint16_t channels = b.u16(fmt.body + 2);
    const std::uint32_t sampleRate = b.u32(fmt.body + 4);
    const std::uint16_t blockAlign = b.u16(fmt.body + 12);
    const std::uint16_t bitsPerSample = b.u16(fmt.body + 14);

    // A rate that does not fit the sample's signed field would play backwards: refused like any
    // other rate the player cannot use.
    if (formatTag != 1 || (channels != 1 && channels != 2) || (bitsPerSample != 16 && bitsPerSample != 24) ||
        sampleRate == 0 || sampleRate > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return SampleResult::Unsupported;

    const std::uint64_t bytesPerSample = bitsPerSample / 8u;
    // The first test also rules out a zero blockAlign before the modulo, because bytesPerSample is
    // 2 or 3 and channels 1 or 2 by now. 24-bit stereo must give 3 * 2 = 6. An empty data chunk
    // fails the second test, a partial last frame the third.
    if (blockAlign != bytesPerSample * channels || body.size < blockAlign || body.size % blockAlign != 0)
        return SampleResult::Malformed;

    const std::uint64_t frames = body.size / blockAlign;
    // out.frames has 32 bits; a larger count would be cut short by the cast below and disagree
    // with the channel lengths.
    if (frames > std::numeric_limits<std::uint32_t>::max())
        return SampleResult::Malformed;

    out.sampleRate = static_cast<std::int32_t>(sampleRate);
    out.frames = static_cast<std::uint32_t>(frames);
    out.channels = static_cast<std::uint8_t>(channels);
    out.left.resize(frames);
    out.right.resize(frames);

    // Converts the sample at byte offset o to a float by dividing by the negative full scale: for
    // 16 bits, -32768 becomes -1.0 and 16384 becomes 0.5.
    auto readSample = [&](std::uint64_t o) -> float
    {
        if (bytesPerSample == 2)
        {
            const auto v = static_cast<std::int16_t>(b.u16(o));
            return clampUnit(static_cast<float>(v) * (1.0f / 32768.0f));
        }
        std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(b.p[o]) |
                                                   (static_cast<std::uint32_t>(b.p[o + 1]) << 8) |
                                                   (static_cast<std::uint32_t>(b.p[o + 2]) << 16));
        // Bit 23 is the sign of a 24-bit value. 0xFFFFFF is 16777215 here, and taking off 16777216
        // gives -1.
        if (v & 0x800000)
            v -= 0x1000000;
        return clampUnit(static_cast<float>(v) * (1.0f / 8388608.0f));
    };

    for (std::uint64_t f = 0; f < frames; ++f)
    {
        const std::uint64_t o = body.body + f * blockAlign;
        // The data chunk was checked to lie inside the buffer; this guards every read regardless.
        if (!b.has(o, blockAlign))
        {
            out.reset();
            return SampleResult::Malformed;
        }
        const float l = readSample(o);
        out.left[f] = l;
        // Mono is copied to both channels, so left and right are filled whatever the file's
        // channel count.
        out.right[f] = channels == 2 ? readSample(o + bytesPerSample) : l;
    }
    return SampleResult::Stored;
}

SampleResult readWavFile(std::span<const std::byte> data, SampleData& out)
{
    return readWavFile(data.data(), data.size(), out);
}

SampleResult readWavFile(const std::filesystem::path& file, SampleData& out)
{
    out.reset();
    std::error_code error;
    // The error_code overloads report failure without throwing; a missing file or a directory ends
    // here as Malformed.
    if (!std::filesystem::is_regular_file(file, error))
        return SampleResult::Malformed;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        return SampleResult::Malformed;
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxWavFileBytes)
        return SampleResult::OverBudget;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return SampleResult::Malformed;
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // A file that shrank while it was read is decoded from what arrived.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return readWavFile(std::span<const std::byte>(bytes), out);
}

} // namespace vesk
