/*
 * Feeds the WAV reader files built in memory and checks either the decoded samples or the refusal
 * code. WavBuilder chains chunks into a byte vector, and readExact copies it into a block of
 * exactly that size before calling the reader. Valid files cover 16 and 24 bits, mono and stereo,
 * and chunks to be skipped; the rest are damaged by hand, cut short or overwritten byte by byte. A
 * refusal has to leave the output empty, whatever it held before. The last test takes the path
 * through the file system.
 */
#include "WavTestFiles.h"

#include "sequencer/voices/WavReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace vesk
{
namespace
{

using test::WavBuilder;

// Reads from a heap block of exactly the file's size, so any read past the end trips the address
// sanitizer.
SampleResult readExact(const std::vector<std::byte>& file, SampleData& out, std::size_t size)
{
    // A size of 0 still gets a one-byte block, so the reader sees a valid pointer with no readable
    // length. size must not exceed file.size(), because the copy takes that many bytes from it.
    auto block = std::make_unique<std::byte[]>(size == 0 ? 1 : size);
    if (size > 0)
        std::memcpy(block.get(), file.data(), size);
    return readWavFile(block.get(), size, out);
}

SampleResult readExact(const std::vector<std::byte>& file, SampleData& out)
{
    return readExact(file, out, file.size());
}

TEST(WavReader, Reads16BitMonoAtFullScale)
{
    // Samples are divided by 32768, so -32768 gives exactly -1 while 32767 stays just below 1, at
    // about 0.99997.
    const auto file = WavBuilder().fmt(1, 1, 44100, 16).data16({-32768, 32767, 0, 16384}).finish();
    SampleData s;
    ASSERT_EQ(readExact(file, s), SampleResult::Stored);
    EXPECT_EQ(s.sampleRate, 44100);
    EXPECT_EQ(s.frames, 4u);
    EXPECT_EQ(s.channels, 1);
    ASSERT_EQ(s.left.size(), 4u);
    EXPECT_FLOAT_EQ(s.left[0], -1.0f);
    EXPECT_NEAR(s.left[1], 0.99997f, 1e-5);
    EXPECT_FLOAT_EQ(s.left[2], 0.0f);
    EXPECT_FLOAT_EQ(s.left[3], 0.5f);
    // A mono file fills both channels with the same values.
    EXPECT_EQ(s.right, s.left);
}

TEST(WavReader, Reads24BitStereoWithPaddedOddDataChunk)
{
    // Two stereo frames of 24-bit samples, then an odd-sized chunk with its pad byte.
    const auto file = WavBuilder()
                          .fmt(1, 2, 48000, 24)
                          .data24({static_cast<std::int32_t>(0x800000), 0x7FFFFF, 0x400000, -0x200000})
                          .chunk("LIST", 3)
                          .finish();
    // The scale is 8388608: 0x400000 gives 0.5 and -0x200000 gives -0.25. 0x800000 has the top bit
    // of its 24 set, so it must be read as negative and gives -1.
    SampleData s;
    ASSERT_EQ(readExact(file, s), SampleResult::Stored);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.frames, 2u);
    EXPECT_FLOAT_EQ(s.left[0], -1.0f);
    EXPECT_NEAR(s.right[0], 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(s.left[1], 0.5f);
    EXPECT_FLOAT_EQ(s.right[1], -0.25f);
}

TEST(WavReader, SkipsOddSizedChunksByTheirPadByte)
{
    // "LIST" of size 5 is followed by one pad byte; a longer "fmt " (18 bytes) is read from its first 16.
    const auto file =
        WavBuilder().chunk("LIST", 5).fmt(1, 1, 22050, 16, 18).chunk("junk", 1).data16({100, -100}).finish();
    SampleData s;
    // Without the step over the pad byte, the reader would look for the next chunk one byte too
    // early and miss "fmt ".
    ASSERT_EQ(readExact(file, s), SampleResult::Stored);
    EXPECT_EQ(s.sampleRate, 22050);
    EXPECT_EQ(s.frames, 2u);
    EXPECT_FLOAT_EQ(s.left[1], -100.0f / 32768.0f);
}

// One damaged file with the code it must give; the name labels a failure in the trace.
struct RefusalCase
{
    const char* name;
    std::vector<std::byte> file;
    SampleResult expected;
};

std::vector<std::byte> withDataSize(std::uint32_t declared)
{
    // Declares a data chunk of `declared` bytes and then holds four bytes of it.
    return WavBuilder().fmt(1, 1, 44100, 16).header("data", declared).u32(0x01020304).finish();
}

// Each case starts from a plausible file and breaks one rule. Malformed stands for a broken
// structure, Unsupported for a well-formed file whose format is not read.
std::vector<RefusalCase> refusalCases()
{
    std::vector<RefusalCase> cases;
    // A 12-byte file header and a 24-byte format chunk make 36 bytes, with no data chunk.
    cases.push_back({"tooShort", WavBuilder().fmt(1, 1, 44100, 16).finish(), SampleResult::Malformed});
    {
        auto f = WavBuilder().fmt(1, 1, 44100, 16).data16({1, 2, 3}).finish();
        f[0] = std::byte{'X'};
        cases.push_back({"notRiff", f, SampleResult::Malformed});
    }
    {
        auto f = WavBuilder().fmt(1, 1, 44100, 16).data16({1, 2, 3}).finish();
        // Byte 8 is the first letter of "WAVE", after the four-byte tag and the four-byte size.
        f[8] = std::byte{'A'};
        cases.push_back({"notWave", f, SampleResult::Malformed});
    }
    cases.push_back({"emptyData44Bytes", WavBuilder().fmt(1, 1, 44100, 16).header("data", 0).finish(),
                     SampleResult::Malformed});
    cases.push_back({"missingFmt", WavBuilder().chunk("LIST", 16).data16({1, 2, 3, 4}).finish(),
                     SampleResult::Malformed});
    cases.push_back({"missingData", WavBuilder().fmt(1, 1, 44100, 16).chunk("LIST", 20).finish(),
                     SampleResult::Malformed});
    // The fields written add up to 14 bytes, so the bits per sample are missing from the chunk.
    cases.push_back({"fmtTooShort",
                     WavBuilder()
                         .header("fmt ", 14)
                         .u16(1)
                         .u16(1)
                         .u32(44100)
                         .u32(88200)
                         .u16(2)
                         .data16({1, 2, 3, 4})
                         .finish(),
                     SampleResult::Malformed});
    // A mono 16-bit frame takes 2 bytes, but the header claims 4.
    cases.push_back({"blockAlignMismatch",
                     WavBuilder().fmtWithAlign(1, 1, 44100, 16, 4).data16({1, 2, 3, 4}).finish(),
                     SampleResult::Malformed});
    // Three 16-bit values are 6 bytes, or one and a half stereo frames of 4 bytes.
    cases.push_back({"dataNotWholeFrames",
                     WavBuilder().fmt(1, 2, 44100, 16).data16({1, 2, 3}).chunk("LIST", 2).finish(),
                     SampleResult::Malformed});
    cases.push_back(
        {"eightBit", WavBuilder().fmt(1, 1, 44100, 8).chunk("data", 8).finish(), SampleResult::Unsupported});
    cases.push_back({"thirtyTwoBit", WavBuilder().fmt(1, 1, 44100, 32).chunk("data", 8).finish(),
                     SampleResult::Unsupported});
    // 12 bytes are two whole frames of three channels, so the channel count is the only reason to
    // refuse.
    cases.push_back({"threeChannels", WavBuilder().fmt(1, 3, 44100, 16).chunk("data", 12).finish(),
                     SampleResult::Unsupported});
    cases.push_back(
        {"float", WavBuilder().fmt(3, 1, 44100, 32).chunk("data", 8).finish(), SampleResult::Unsupported});
    cases.push_back(
        {"zeroRate", WavBuilder().fmt(1, 1, 0, 16).data16({1, 2, 3, 4}).finish(), SampleResult::Unsupported});
    // 0x80000000 is one more than the largest value a signed 32-bit rate can hold.
    cases.push_back({"rateBeyondSignedRange",
                     WavBuilder().fmt(1, 1, 0x80000000u, 16).data16({1, 2, 3, 4}).finish(),
                     SampleResult::Unsupported});
    // Chunk sizes that run past the end of the file, including ones that wrap around in 32 bits.
    cases.push_back({"dataRunsPastFile", withDataSize(6), SampleResult::Malformed});
    cases.push_back({"dataSizeAllOnes", withDataSize(0xFFFFFFFFu), SampleResult::Malformed});
    // The data starts at byte 44, and 44 + 0xFFFFFFF0 wraps to 28 in 32 bits, which would seem to
    // lie inside the file.
    cases.push_back({"dataSizeWrapsOffset", withDataSize(0xFFFFFFF0u), SampleResult::Malformed});
    cases.push_back(
        {"skippedChunkRunsPastFile",
         WavBuilder().fmt(1, 1, 44100, 16).header("LIST", 0xFFFFFFFEu).data16({1, 2, 3, 4}).finish(),
         SampleResult::Malformed});
    // The chunk's body starts at byte 20, and 20 + 0xFFFFFFF8 wraps to 12, the chunk's own header.
    // A reader adding in 32 bits would come back to it forever.
    cases.push_back(
        {"skippedChunkWrapsToData",
         WavBuilder().header("LIST", 0xFFFFFFF8u).fmt(1, 1, 44100, 16).data16({1, 2, 3, 4}).finish(),
         SampleResult::Malformed});
    return cases;
}

TEST(WavReader, RefusesMalformedAndUnsupportedFilesWithoutReadingPastThem)
{
    for (const auto& c : refusalCases())
    {
        SCOPED_TRACE(c.name);
        SampleData s;
        // Old contents go in first, so the checks below show that a refusal clears them.
        s.sampleRate = 1;
        s.frames = 3;
        s.left.assign(3, 0.5f);
        EXPECT_EQ(readExact(c.file, s), c.expected);
        // The output is cleared whatever the outcome.
        EXPECT_EQ(s.frames, 0u);
        EXPECT_EQ(s.sampleRate, 0);
        EXPECT_TRUE(s.left.empty());
        EXPECT_TRUE(s.right.empty());
    }
}

TEST(WavReader, EveryTruncationOfAValidFileIsRefused)
{
    // The data chunk comes last and has an even size, 18 bytes, so every cut removes something the
    // reader needs and no optional tail can be lost unnoticed.
    const auto file =
        WavBuilder().chunk("LIST", 5).fmt(1, 2, 44100, 24, 18).data24({1, 2, 3, 4, 5, 6}).finish();
    SampleData s;
    ASSERT_EQ(readExact(file, s), SampleResult::Stored);
    for (std::size_t size = 0; size < file.size(); ++size)
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(readExact(file, s, size), SampleResult::Malformed);
    }
    EXPECT_EQ(readWavFile(nullptr, 0, s), SampleResult::Malformed);
}

TEST(WavReader, CorruptedBytesNeverReadOutOfBounds)
{
    const auto file = WavBuilder().chunk("LIST", 3).fmt(1, 1, 44100, 16).data16({1, -2, 3, -4, 5}).finish();
    // Starts after the four-byte "RIFF" tag and overwrites one byte at a time with three values.
    for (std::size_t at = 4; at < file.size(); ++at)
        for (const auto value : {std::byte{0x00}, std::byte{0x7F}, std::byte{0xFF}})
        {
            auto damaged = file;
            damaged[at] = value;
            SampleData s;
            const SampleResult code = readExact(damaged, s);
            // Some damage still leaves a readable file, such as a changed sample byte, so both
            // outcomes are allowed. A stored result must then have channels that match its frame
            // count.
            if (code == SampleResult::Stored)
            {
                EXPECT_EQ(s.left.size(), s.frames);
                EXPECT_EQ(s.right.size(), s.frames);
                EXPECT_GT(s.frames, 0u);
            }
            else
            {
                EXPECT_TRUE(code == SampleResult::Malformed || code == SampleResult::Unsupported);
                EXPECT_EQ(s.frames, 0u);
            }
        }
}

TEST(WavReader, ReadsFilesFromDiskAndRefusesMissingOnes)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("harvo-wav-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto file = test::monoRamp16(50, 32000);
    {
        // The inner scope closes the stream, so all bytes are written before the reader opens the
        // file.
        std::ofstream out(dir / "ramp.wav", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    SampleData s;
    EXPECT_EQ(readWavFile(dir / "ramp.wav", s), SampleResult::Stored);
    EXPECT_EQ(s.frames, 50u);
    EXPECT_EQ(s.sampleRate, 32000);
    EXPECT_EQ(readWavFile(dir / "missing.wav", s), SampleResult::Malformed);
    // The 50 frames read before must be gone after the failed read.
    EXPECT_EQ(s.frames, 0u);
    EXPECT_EQ(readWavFile(dir, s), SampleResult::Malformed); // a folder is not a file
    // The checks above are all EXPECT and not ASSERT, so a failed one does not skip this cleanup.
    fs::remove_all(dir);
}

} // namespace
} // namespace vesk
