/*
 * Exercises a sound ring that is filled by byte writes and emptied by a play cursor, on a scripted
 * null device, on ALSA's null device and on a WAV file sink. Two tables hold many of the cases: a
 * row gets a fresh ring, runs its steps and compares the result with what is expected. Init has to
 * come first, then CreateStreamBuffer, then the writes; playback begins once it is requested and
 * enough bytes are queued. The null device's settings and call counts are static, so they are
 * reset around each test and again before each row. The last test sends a decoded track through
 * the ring and compares the WAV with the decoded bytes.
 */
#include "stream/LW32DSnd.h"

#include "platform/sound/DirectSound.h"
#include "platform/sound/SoundNull.h"
#include "stream/LOggVorbisStream.h"
#include "tests/support/ManualMilliseconds.h"
#include "tests/support/OggFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

namespace {

// Opens a ring of `size` bytes (0: 5 seconds) at `rate`, 2 channels, 16 bits on the null device.
::testing::AssertionResult OpenRing(LW32DSnd& sound, int32_t rate, int32_t size) {
    // The failure message names the step that failed, since the caller's ASSERT_TRUE shows only
    // that the ring did not open.
    if (!sound.Init(nullptr, rate, 2, 16, "null")) {
        return ::testing::AssertionFailure() << "Init";
    }
    if (!sound.CreateStreamBuffer(rate, 2, 16, DSBCAPS_GLOBALFOCUS, size)) {
        return ::testing::AssertionFailure() << "CreateStreamBuffer";
    }
    return ::testing::AssertionSuccess();
}

// Returns what Write returns: the bytes taken, which can be fewer than `count`, or -1 on a
// failure. `count` must not be negative, because the cast would turn it into a huge size. The
// content is one repeated byte, as the callers look only at counts and positions.
int32_t WriteBytes(LW32DSnd& sound, int32_t count) {
    const std::vector<uint8_t> bytes(static_cast<size_t>(count), 0x5A);
    return sound.Write(bytes.data(), count);
}

class LW32DSndTest : public testing::Test {
protected:
    // The null device is reached through static functions, so an armed failure, a cursor or a call
    // count would otherwise carry over from one test to the next.
    void SetUp() override { NullSound::Reset(); }
    void TearDown() override { NullSound::Reset(); }
};

// One row: a ring made at `rate` with `size`, the steps run on it (the last one's result), and
// the state after them.
struct RingRow {
    const char* name;
    int32_t rate;
    int32_t size;
    // Runs on a ring that has just been opened; the counters below are read only after it returns.
    // Bool results are widened, so 1 means true.
    std::function<int64_t(LW32DSnd&)> steps;
    int64_t result;
    int32_t bufferSize;
    // Bytes that must be queued before a requested playback starts: a tenth of a second, 176,400 /
    // 10 = 17,640 at 44,100 Hz, but no more than the ring holds, hence 12 for the 12-byte ring.
    int32_t threshold;
    // Nine tenths of the ring: 793,800 of 882,000 bytes. For 12 bytes that would be 10.8, and 11
    // is expected.
    int32_t jitterLimit;
    // The counters run on in bytes and do not wrap with the ring. They are unsigned, so a shift
    // below zero shows as a value close to 2^64.
    uint64_t played;
    // After SyncTo without zero fill this is the new played position plus a lead. The lead is a
    // fifth of the rate, taken as bytes: 44,100 / 5 = 8,820. At 22,050 Hz it would be 4,410, which
    // is not a whole number of 4-byte blocks, so 4,412 is expected.
    uint64_t written;
    // Offset inside the ring for the next write; unlike `written` it returns to 0 at the ring's
    // end.
    int32_t writeOffset;
    int32_t underruns;
    bool playing;
};

TEST_F(LW32DSndTest, RingOnTheNullDevice) {
    const RingRow rows[] = {
        {"size 0 holds 5 seconds", 44100, 0, [](LW32DSnd&) { return int64_t{0}; }, 0, 882000, 17640,
         793800, 0, 0, 0, 0, false},
        {"10 bytes in 4-byte blocks", 44100, 10, [](LW32DSnd&) { return int64_t{0}; }, 0, 12, 12,
         11, 0, 0, 0, 0, false},
        {"after Play 17,639 bytes take whole blocks and do not start", 44100, 0,
         [](LW32DSnd& sound) {
             // Playback is requested while the ring is empty, so the start is left to a later
             // write. 17,639 bytes are cut to 4,409 blocks of 4, or 17,636, which is one block
             // short of the threshold.
             EXPECT_TRUE(sound.Play(true));
             return int64_t{WriteBytes(sound, 17639)};
         },
         17636, 882000, 17640, 793800, 0, 17636, 17636, 0, false},
        {"one more block starts it", 44100, 0,
         [](LW32DSnd& sound) {
             EXPECT_TRUE(sound.Play(true));
             EXPECT_EQ(WriteBytes(sound, 17639), 17636);
             const int32_t taken = WriteBytes(sound, 4);
             // A single device call shows that neither the request nor the first write tried to
             // start the buffer early.
             EXPECT_EQ(NullSound::Calls(NullSoundCall::Play), 1);
             return int64_t{taken};
         },
         4, 882000, 17640, 793800, 0, 17640, 17640, 0, true},
        // Locked as 4 bytes to the end and 3 from the start; the cut of the part block comes
        // off the second part.
        {"7 bytes at offset 8 of a 12-byte ring take 4 and wrap", 44100, 12,
         [](LW32DSnd& sound) {
             // These 8 bytes would leave only 4 free. Moving the play cursor to 8 empties the
             // ring, so the next result of 4 comes from cutting 7 bytes to whole blocks and not
             // from a lack of room. The offset then goes from 8 to 12, which is 0 again.
             EXPECT_EQ(WriteBytes(sound, 8), 8);
             EXPECT_TRUE(NullSound::SetPlayCursor(8));
             return int64_t{WriteBytes(sound, 7)};
         },
         4, 12, 12, 11, 8, 12, 0, 0, false},
        {"a play cursor stepping back is held, counters kept", 44100, 0,
         [](LW32DSnd& sound) {
             EXPECT_EQ(WriteBytes(sound, 20000), 20000);
             EXPECT_TRUE(NullSound::SetPlayCursor(100));
             // Records 100 as the last play cursor. Without this call the later 48 would be a step
             // forward from 0. It also shows that both output pointers may be null.
             EXPECT_TRUE(sound.UpdatePositions(nullptr, nullptr));
             // Back to 48 (cursors are whole blocks), the device's write cursor at 8,868: the
             // write cursor reported is as far beyond the held play cursor as the device's gap
             // reaches past the step back.
             EXPECT_TRUE(NullSound::SetPlayCursor(48));
             NullSound::SetWriteGap(8820);
             DWORD play = 0;
             DWORD write = 0;
             const bool updated = sound.UpdatePositions(&play, &write);
             EXPECT_EQ(play, 100u);
             EXPECT_EQ(write, 8868u);
             EXPECT_EQ(sound.GetLastPlayCursor(), 100);
             return int64_t{updated};
         },
         1, 882000, 17640, 793800, 100, 20000, 20000, 0, false},
        {"an overtaken write cursor restarts at the written position", 44100, 0,
         [](LW32DSnd& sound) {
             EXPECT_EQ(WriteBytes(sound, 20000), 20000);
             // 20,000 bytes are already beyond the threshold of 17,640, so this call starts the
             // device itself without waiting for another write.
             EXPECT_TRUE(sound.Play(true));
             EXPECT_TRUE(sound.IsPlaying());
             // Moves the device 5,000 bytes beyond the data. The played counter must stop at the
             // 20,000 written, one underrun is counted, playback ends and both ring offsets go
             // back to 0.
             EXPECT_TRUE(NullSound::Advance(25000));
             int64_t played = 0;
             int64_t written = 0;
             EXPECT_TRUE(sound.GetPositions(played, written));
             EXPECT_EQ(played, 20000);
             EXPECT_EQ(sound.GetLastPlayCursor(), 0);
             return written;
         },
         20000, 882000, 17640, 793800, 20000, 20000, 0, 1, false},
        {"SyncTo leads a fifth of the rate at 44,100 Hz", 44100, 0,
         [](LW32DSnd& sound) { return int64_t{sound.SyncTo(1000, false, false)}; }, 1, 882000,
         17640, 793800, 1000, 1000 + 8820, 8820, 0, false},
        {"SyncTo leads whole blocks at 22,050 Hz", 22050, 0,
         [](LW32DSnd& sound) { return int64_t{sound.SyncTo(0, false, false)}; }, 1, 441000, 8820,
         396900, 0, 4412, 4412, 0, false},
        {"SyncTo past the device's write gap", 44100, 0,
         [](LW32DSnd& sound) {
             // The new write offset is counted from the device's write cursor: 1,000 + 7,056 +
             // 8,820 = 16,876. The written counter gets the same gap and lead on top of the new
             // position: 400,000 + 15,876 = 415,876. The bytes written here no longer count.
             EXPECT_EQ(WriteBytes(sound, 20000), 20000);
             EXPECT_TRUE(NullSound::SetPlayCursor(1000));
             NullSound::SetWriteGap(7056);
             return int64_t{sound.SyncTo(400000, false, false)};
         },
         1, 882000, 17640, 793800, 400000, 415876, 16876, 0, false},
        {"SyncTo with zero fill restarts at the position", 44100, 0,
         [](LW32DSnd& sound) {
             // With zero fill there is no lead: both counters become 5,000 and the write offset
             // goes from 20,000 to 0.
             EXPECT_EQ(WriteBytes(sound, 20000), 20000);
             return int64_t{sound.SyncTo(5000, false, true)};
         },
         1, 882000, 17640, 793800, 5000, 5000, 0, 0, false},
        {"a lost buffer is restored before a write", 44100, 0,
         [](LW32DSnd& sound) {
             EXPECT_TRUE(NullSound::MarkLost());
             const int32_t taken = WriteBytes(sound, 400);
             EXPECT_EQ(NullSound::Calls(NullSoundCall::Restore), 1);
             return int64_t{taken};
         },
         400, 882000, 17640, 793800, 0, 400, 400, 0, false},
        {"shifted counters", 44100, 0,
         [](LW32DSnd& sound) {
             EXPECT_EQ(WriteBytes(sound, 800), 800);
             // Only the counters move, written from 800 to 500 and played from 0 to -300 in
             // unsigned form. The write offset stays at 800 because the data in the ring has not
             // moved.
             sound.ShiftPositions(-300);
             return int64_t{0};
         },
         0, 882000, 17640, 793800, static_cast<uint64_t>(-300), 500, 800, 0, false},
    };
    for (const RingRow& row : rows) {
        SCOPED_TRACE(row.name);
        // SetUp runs once for the whole table, so each row has to clear the device itself. The
        // previous row's `sound` has already been destroyed at this point.
        NullSound::Reset();
        LW32DSnd sound;
        ASSERT_TRUE(OpenRing(sound, row.rate, row.size));
        // Must run before the checks below, which read the state that the steps leave.
        EXPECT_EQ(row.steps(sound), row.result);
        EXPECT_EQ(sound.GetBufferSize(), row.bufferSize);
        EXPECT_EQ(sound.GetStartThreshold(), row.threshold);
        EXPECT_EQ(sound.GetJitterLimit(), row.jitterLimit);
        EXPECT_EQ(sound.GetPlayedPosition(), row.played);
        EXPECT_EQ(sound.GetWrittenPosition(), row.written);
        EXPECT_EQ(sound.GetWriteOffset(), row.writeOffset);
        EXPECT_EQ(sound.GetUnderrunCount(), row.underruns);
        EXPECT_EQ(sound.IsPlaying(), row.playing);
    }
}

TEST_F(LW32DSndTest, WithoutABufferEverythingFails) {
    LW32DSnd sound;
    // Start values that differ from the expected -1, so the checks show that a failing
    // GetPositions overwrites its outputs. The same goes for the status of 7 that becomes 0.
    int64_t played = 0;
    int64_t written = 0;
    EXPECT_FALSE(sound.GetPositions(played, written));
    EXPECT_EQ(played, -1);
    EXPECT_EQ(written, -1);
    EXPECT_EQ(WriteBytes(sound, 16), -1);
    EXPECT_FALSE(sound.SyncTo(0, false, false));
    EXPECT_FALSE(sound.Play(true));
    EXPECT_FALSE(sound.Stop());
    DWORD status = 7;
    EXPECT_FALSE(sound.GetStatus(status));
    EXPECT_EQ(status, 0u);
    EXPECT_FALSE(sound.CreateStreamBuffer(44100, 2, 16, 0, 0)); // no device
    EXPECT_EQ(sound.GetFrameBytes(), 4);

    ASSERT_TRUE(sound.Init(nullptr, 44100, 2, 16, "null"));
    EXPECT_TRUE(sound.HasPriorityLevel());
    EXPECT_EQ(sound.GetPrimaryFormatObtained().nSamplesPerSec, 44100u);
    EXPECT_EQ(sound.GetPrimaryFormatObtained().nBlockAlign, 4u);
    EXPECT_FALSE(sound.GetPositions(played, written)); // a device, still no buffer
}

TEST_F(LW32DSndTest, PlayStopAndTheLoopMode) {
    LW32DSnd sound;
    ASSERT_TRUE(OpenRing(sound, 44100, 0));
    // More than the threshold, so that the following Play starts at once.
    ASSERT_EQ(WriteBytes(sound, 20000), 20000);
    EXPECT_TRUE(sound.Play(true));
    EXPECT_TRUE(sound.IsPlaying());
    // Taken as a baseline, so that only a Stop caused by the change of loop mode is counted below.
    const int stops = NullSound::Calls(NullSoundCall::Stop);
    DWORD status = 0;
    EXPECT_TRUE(sound.GetStatus(status));
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);

    // Another loop mode stops first and plays again from where it is.
    EXPECT_TRUE(sound.Play(false));
    EXPECT_TRUE(sound.GetStatus(status));
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    EXPECT_EQ(NullSound::Calls(NullSoundCall::Stop), stops + 1);

    EXPECT_TRUE(sound.Stop());
    EXPECT_FALSE(sound.IsPlaying());
    // Stop withdraws the request as well as halting the device, which is why the write below
    // cannot start it again.
    EXPECT_FALSE(sound.IsPlaybackRequested());
    EXPECT_TRUE(sound.GetStatus(status));
    EXPECT_EQ(status, 0u);

    // Not requested: a full threshold does not start it.
    ASSERT_EQ(WriteBytes(sound, 20000), 20000);
    EXPECT_FALSE(sound.IsPlaying());

    sound.Shutdown();
    EXPECT_EQ(sound.GetBufferSize(), 0);
    EXPECT_EQ(sound.GetWrittenPosition(), 0u);
    EXPECT_FALSE(sound.HasPriorityLevel());
}

// Each row arms one failure of the null device before `operation`, which returns what the
// operation returned; `usable` says whether the ring still takes a write afterwards.
struct FailureRow {
    const char* name;
    NullSoundCall call;
    std::function<int64_t(LW32DSnd&)> operation;
    int64_t result;
    // The check behind this makes a new ring and writes one block to it, so true also means that
    // the device from Init has survived the failure.
    bool usable;
};

TEST_F(LW32DSndTest, FailuresOfTheDevice) {
    const auto init = [](LW32DSnd& sound) {
        return int64_t{sound.Init(nullptr, 44100, 2, 16, "null")};
    };
    const auto create = [](LW32DSnd& sound) {
        return int64_t{sound.CreateStreamBuffer(44100, 2, 16, 0, 0)};
    };
    // Expected results differ by cause: 0 means nothing was taken this time, while -1 reports a
    // failure.
    const auto write = [](LW32DSnd& sound) { return int64_t{WriteBytes(sound, 20000)}; };
    const FailureRow rows[] = {
        {"no device", NullSoundCall::Create, init, 0, false},
        {"no priority level", NullSoundCall::SetCooperativeLevel, init, 0, false},
        {"the primary format refused", NullSoundCall::SetFormat, init, 0, false},
        {"no buffer: the device goes too", NullSoundCall::CreateSoundBuffer, create, 0, false},
        {"no notification interface", NullSoundCall::QueryInterface, create, 0, false},
        {"no notification", NullSoundCall::SetNotificationPositions, create, 0, false},
        {"no status: nothing written", NullSoundCall::GetStatus, write, 0, true},
        {"no cursors: a failure", NullSoundCall::GetCurrentPosition, write, -1, true},
        {"no lock: a failure", NullSoundCall::Lock, write, -1, true},
        {"a refused play keeps the bytes", NullSoundCall::Play,
         [](LW32DSnd& sound) {
             // Succeeds although a Play failure is armed, because an empty ring does not yet call
             // the device. The failure strikes when the write passes the threshold, and the bytes
             // still count as taken.
             EXPECT_TRUE(sound.Play(true));
             const int32_t taken = WriteBytes(sound, 20000);
             EXPECT_FALSE(sound.IsPlaying());
             return int64_t{taken};
         },
         20000, true},
        {"a lost buffer that cannot be restored: nothing written", NullSoundCall::Restore,
         [](LW32DSnd& sound) {
             EXPECT_TRUE(NullSound::MarkLost());
             return int64_t{WriteBytes(sound, 100)};
         },
         0, true},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        NullSound::Reset();
        LW32DSnd sound;
        // These calls belong to Init, which is the operation under test in their rows, so it must
        // not run beforehand. Likewise, the rows that fail inside CreateStreamBuffer get a device
        // but no ring.
        const bool building = row.call == NullSoundCall::Create ||
                              row.call == NullSoundCall::SetCooperativeLevel ||
                              row.call == NullSoundCall::SetFormat;
        if (!building) {
            ASSERT_TRUE(sound.Init(nullptr, 44100, 2, 16, "null"));
            if (row.call != NullSoundCall::CreateSoundBuffer &&
                row.call != NullSoundCall::QueryInterface &&
                row.call != NullSoundCall::SetNotificationPositions) {
                ASSERT_TRUE(sound.CreateStreamBuffer(44100, 2, 16, 0, 0));
            }
        }
        // Armed after the preparation, which would otherwise use up the failure before the
        // operation runs.
        NullSound::FailNext(row.call, DSERR_GENERIC);
        EXPECT_EQ(row.operation(sound), row.result);
        // A failure while building leaves nothing behind: no buffer can be made without Init.
        EXPECT_EQ(sound.CreateStreamBuffer(44100, 2, 16, 0, 0) && WriteBytes(sound, 4) == 4,
                  row.usable);
    }
}

// ALSA's "null" device swallows what the layer's task hands it, paced by the clock: one second
// written, the played counter moves on its own. Skipped where the build has no ALSA or the device
// does not open.
TEST_F(LW32DSndTest, TheRingPlaysOnAlsasNullDevice) {
    LW32DSnd sound;
    if (!sound.Init(nullptr, 44100, 2, 16, "alsa:null")) {
        GTEST_SKIP() << "no ALSA null device";
    }
    ASSERT_TRUE(sound.CreateStreamBuffer(44100, 2, 16, DSBCAPS_GLOBALFOCUS, 0));
    ASSERT_TRUE(sound.Play(true));
    // One second at 176,400 bytes per second, well above the threshold, so the write itself starts
    // playback.
    EXPECT_EQ(WriteBytes(sound, 176400), 176400);
    EXPECT_TRUE(sound.IsPlaying());

    // The device's task plays in real time: wait (bounded) for the counter to leave 0.
    int64_t played = 0;
    int64_t written = 0;
    // The steady clock keeps the limit of 20 seconds independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (played == 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(sound.GetPositions(played, written));
        if (played == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    EXPECT_GT(played, 0);
    // Played positions come in whole 4-byte blocks.
    EXPECT_EQ(played % 4, 0);
    EXPECT_LE(played, written);
    EXPECT_TRUE(sound.Stop());
    sound.Shutdown();
}

// The Super Preview's pump: the decoded track in blocks of a fifth of a second, one block per
// 10 ms of the clock, into the ring on the WAV sink; the WAV holds what the play cursor passed.
TEST_F(LW32DSndTest, TheTrackPlaysIntoTheWavSink) {
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.PathOf("played.wav");

    // Declared before the reader that is given its address, so it is destroyed after it.
    ogg_fixtures::MemoryOggData data(ogg_fixtures::SineTrack());
    LOggVorbisStream reader;
    ASSERT_TRUE(reader.Open(&data));
    const int32_t rate = reader.GetSampleRate();
    // The division comes first: 44,100 / 5 = 8,820 frames of 4 bytes, or 35,280 bytes.
    const int32_t blockBytes = rate / 5 * reader.GetBytesPerFrame();
    ASSERT_EQ(blockBytes, 35280);

    // Kept outside the inner scope because it is compared with the file after the ring is gone.
    std::vector<uint8_t> decoded;
    {
        // Declared before `sound`, so the ring is destroyed while this clock still exists. Both
        // are gone before the WAV is read.
        ManualMilliseconds clock;
        LW32DSnd sound;
        ASSERT_TRUE(sound.Init(nullptr, rate, reader.GetChannels(), 16, ("wav:" + path).c_str()));
        ASSERT_TRUE(
            sound.CreateStreamBuffer(rate, reader.GetChannels(), 16, DSBCAPS_GLOBALFOCUS, 0));
        ASSERT_TRUE(sound.Play(true));

        std::vector<uint8_t> pending;
        bool ended = false;
        int64_t played = 0;
        int64_t written = 0;
        // Each 10 ms plays 1,764 bytes, so 264,600 bytes need 150 advances; the limit of 400 ends
        // the loop if the cursor stalls.
        for (int step = 0; step < 400 && played < 264600; ++step) {
            // Read may return less than a block, so it is repeated until a block is pending or it
            // returns 0, the end of the track. The track is 7.5 blocks long, so the last write is
            // a short one.
            while (!ended && pending.size() < static_cast<size_t>(blockBytes)) {
                std::vector<uint8_t> buffer(static_cast<size_t>(blockBytes));
                bool changed = false;
                const int32_t got = reader.Read(buffer.data(), blockBytes, changed);
                ASSERT_GE(got, 0);
                ended = got == 0;
                pending.insert(pending.end(), buffer.begin(), buffer.begin() + got);
                decoded.insert(decoded.end(), buffer.begin(), buffer.begin() + got);
            }
            if (!pending.empty()) {
                const int32_t count = std::min(blockBytes, static_cast<int32_t>(pending.size()));
                const int32_t taken = sound.Write(pending.data(), count);
                ASSERT_GE(taken, 0);
                // Only the bytes taken are removed; whatever the ring refused is offered again in
                // the next step.
                pending.erase(pending.begin(), pending.begin() + taken);
            }
            ASSERT_TRUE(sound.GetPositions(played, written));
            ManualMilliseconds::Advance(10);
        }
        EXPECT_GE(played, 264600);
        EXPECT_EQ(written, 264600);
        EXPECT_EQ(sound.GetUnderrunCount(), 0);
    }
    ASSERT_EQ(decoded.size(), size_t{264600});

    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
    ASSERT_GE(wav.size(), size_t{44 + 264600});
    const std::vector<uint8_t> header(wav.begin(), wav.begin() + 44);
    // Taken from the file's real length, because the sink may have written more than the track.
    // The outer size in the header is 36 larger: the 44 header bytes without the first 8.
    const uint32_t dataBytes = static_cast<uint32_t>(wav.size() - 44);
    // Splits a value into four bytes, lowest first, whatever the byte order of the machine.
    const auto le32 = [](uint32_t v) {
        return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    };
    std::vector<uint8_t> expected{'R', 'I', 'F', 'F'};
    for (const std::vector<uint8_t>& part :
         {le32(36 + dataBytes), std::vector<uint8_t>{'W', 'A', 'V', 'E', 'f', 'm', 't', ' '},
          le32(16), std::vector<uint8_t>{1, 0, 2, 0, 0x44, 0xAC, 0,   0,   0x10, 0xB1,
                                         2, 0, 4, 0, 16,   0,    'd', 'a', 't',  'a'},
          le32(dataBytes)}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(header, expected);
    // Compares only the track's length, so anything after it in the file is ignored. The size
    // check above ensures that the WAV has enough bytes for this.
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), wav.begin() + 44));
}

} // namespace
