/*
 * Builds one small valid file for each of the dat, kvx and vox formats, adds three real voxel
 * files, and runs thousands of seeded random mutants of them through fuzz_read_volume and all
 * three decoders. It counts how many mutants are accepted and how many are refused. A second test
 * writes mutants to disk, loads each with its format's loader, and checks that every refusal
 * prints an error and leaves the snapshot unchanged. The fixture resets volume state before and
 * after each test, so loads from one test never leak into the next.
 */
#include "volume/reader_fuzz.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/fake_shell.h"
#include "support/volume_files.h"
#include "support/volumes.h"
#include "volume/grid.h"
#include "volume/kvx_reader.h"
#include "volume/raw_reader.h"
#include "volume/vox_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes dat_seed()
{
    // 3 x 2 x 4 samples ranging from 450 at the origin to 564 at the far corner (450 + 14 + 13 +
    // 87).
    return fixtures::dat_bytes(3, 2, 4, [](uint32_t x, uint32_t y, uint32_t z) {
        return static_cast<uint16_t>(450 + 7 * x + 13 * y + 29 * z);
    });
}

Bytes kvx_seed()
{
    fixtures::KvxModel m;
    m.x = 3;
    m.y = 2;
    m.z = 9;
    m.columns = {{{0, 0x10, {1, 2}}, {5, 0x00, {3}}},
                 {},
                 {{8, 0x00, {0}}},
                 {{2, 0x3f, {4, 5, 6}}},
                 {{1, 0x10, {7}}, {3, 0x10, {8}}, {6, 0x00, {9, 10, 11}}},
                 {{0, 0x00, {12, 13, 14, 15, 16, 17, 18, 19, 20}}}};
    m.palette = fixtures::make_palette([](int i) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(i), static_cast<uint8_t>(i / 4), 63};
    });
    m.further_levels = {1, 2, 3, 4, 5};
    return fixtures::kvx_bytes(m);
}

Bytes vox_seed()
{
    return fixtures::vox_bytes(
        2, 3, 5,
        [](uint32_t x, uint32_t y, uint32_t z) {
            // Palette index 255 wherever (37x + 11y + 5z) is a multiple of 7, and the coordinate
            // sum elsewhere.
            return static_cast<uint8_t>((x * 37 + y * 11 + z * 5) % 7 == 0 ? 255 : x + y + z);
        },
        fixtures::make_palette([](int i) {
            return std::array<uint8_t, 3>{static_cast<uint8_t>(i & 63), 0, 0};
        }));
}

// A small structure-blind mutator: byte flips, boundary values in 8, 16 and
// 32 bits (the fields the formats have), truncation, growth and splices.
class Mutator {
  public:
    // A fixed seed makes mt19937 give the same mutants on every run, so a failing mutant can be
    // reproduced.
    explicit Mutator(uint32_t seed) : rng_(seed) {}

    Bytes mutate(Bytes b)
    {
        // Each call applies one to three edits, each picked from seven kinds.
        const int rounds = 1 + pick(3);
        for (int r = 0; r < rounds; ++r) {
            switch (pick(7)) {
                case 0:
                    if (!b.empty()) b[pick(b.size())] ^= static_cast<uint8_t>(1u << pick(8));
                    break;
                case 1:
                    if (!b.empty()) b[pick(b.size())] = interesting8[pick(std::size(interesting8))];
                    break;
                case 2:
                    if (b.size() >= 2)
                        fixtures::put_u16(
                            b, pick(b.size() - 1),
                            static_cast<uint16_t>(interesting32[pick(std::size(interesting32))]));
                    break;
                case 3:
                    if (b.size() >= 4)
                        fixtures::put_i32(b, pick(b.size() - 3),
                                          interesting32[pick(std::size(interesting32))]);
                    break;
                case 4:
                    // Truncates to any length from 0 to the full size, which can leave the buffer
                    // empty.
                    b.resize(pick(b.size() + 1));
                    break;
                case 5:
                    // Appends 1 to 16 random bytes.
                    for (size_t n = 1 + pick(16); n > 0; --n) b.push_back(static_cast<uint8_t>(pick(256)));
                    break;
                default:
                    if (!b.empty()) {
                        const size_t from = pick(b.size());
                        const size_t len = pick(b.size() - from + 1);
                        // The chunk is copied out before insert, because inserting a range taken
                        // from b itself could read through invalidated iterators. Its length runs
                        // from 0 to the bytes left after from.
                        const Bytes chunk(b.begin() + static_cast<long>(from),
                                          b.begin() + static_cast<long>(from + len));
                        b.insert(b.begin() + static_cast<long>(pick(b.size() + 1)), chunk.begin(),
                                 chunk.end());
                    }
            }
        }
        return b;
    }

  private:
    // Returns 0 for n == 0 instead of building a distribution over 0..n-1, whose upper bound would
    // wrap to SIZE_MAX.
    size_t pick(size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng_) : 0; }
    static constexpr uint8_t interesting8[] = {0, 1, 3, 0x10, 0x7f, 0x80, 0xfe, 0xff};
    static constexpr int32_t interesting32[] = {0,    1,    -1,     2,      24,    255,     256,    257,
                                                4095, 4096, 0x7fff, 0xffff, 65536, INT_MAX, INT_MIN};
    std::mt19937 rng_;
};

class ReaderFuzz : public ::testing::Test {
  protected:
    void SetUp() override { fixtures::reset_volume_state(); }
    void TearDown() override { fixtures::reset_volume_state(); }
};

TEST_F(ReaderFuzz, DecodersSurviveMutatedFiles)
{
    std::vector<Bytes> seeds = {dat_seed(), kvx_seed(), vox_seed()};
    std::string missing;
    const std::string voxels = fixtures::real_voxels_dir(missing);
    // real_voxels_dir reports any files it could not find through its argument, and the test stops
    // if any are missing.
    ASSERT_TRUE(missing.empty()) << missing;
    for (const char* name : {"twin.kvx", "twin.vox", "MEDIA.kvx"}) {
        std::ifstream in(voxels + name, std::ios::binary);
        ASSERT_TRUE(in) << "cannot read " << voxels << name;
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Each seed must decode as itself, so mutants start from valid files.
    using Decoder = bool (*)(std::span<const uint8_t>, DecodedVolume&, std::string&);
    const Decoder own[] = {decode_dat, decode_kvx, decode_vox};
    // Only the three generated seeds are paired with their own decoders. The real files at indices
    // 3 to 5 are used only as mutation sources.
    for (size_t s = 0; s < 3; ++s) {
        DecodedVolume out;
        std::string error;
        EXPECT_TRUE(own[s](seeds[s], out, error)) << "seed " << s << ": " << error;
    }

    Mutator mutator(20261214);
    int accepted = 0, refused = 0;
    // 6 seeds times 1500 mutants gives 9000 inputs, and each goes through three decoders, for
    // 27000 decode calls.
    for (const Bytes& seed : seeds)
        for (int i = 0; i < 1500; ++i) {
            const Bytes b = mutator.mutate(seed);
            fuzz_read_volume(b.data(), b.size());
            for (const Decoder d : own) {
                DecodedVolume out;
                std::string error;
                (d(b, out, error) ? accepted : refused) += 1;
            }
        }
    // Both outcomes must occur, or the mutants never reached the checks.
    EXPECT_GT(accepted, 500);
    EXPECT_GT(refused, 500);
}

TEST_F(ReaderFuzz, RefusedLoadsChangeNothing)
{
    struct Format {
        const char* name;
        Bytes seed;
        bool (*load)(const char*);
    };
    const Format formats[] = {{"v.dat", dat_seed(), load_dat_volume},
                              {"m.kvx", kvx_seed(), load_kvx_volume},
                              {"m.vox", vox_seed(), load_vox_volume}};
    // With seed 7 and 60 mutants per format, 180 files are loaded.
    Mutator mutator(7);
    int refusals = 0;
    for (const auto& f : formats)
        for (int i = 0; i < 60; ++i) {
            const std::string path = fixtures::write_file(f.name, mutator.mutate(f.seed));
            // The snapshot is taken before the load, so an unchanged result means a refused file
            // touched nothing.
            const auto before = fixtures::take_snapshot();
            ::testing::internal::CaptureStdout();
            ::testing::internal::CaptureStderr();
            const bool loaded = f.load(path.c_str());
            const std::string out = ::testing::internal::GetCapturedStdout();
            ::testing::internal::GetCapturedStderr();
            if (loaded) {
                ASSERT_NE(volume, nullptr);
                ASSERT_EQ(volume_loaded, 1);
                // An accepted mutant is only checked to have installed a volume. What it decodes
                // to is not compared.
                continue;
            }
            ++refusals;
            SCOPED_TRACE(out);
            EXPECT_NE(out.find("error in file " + path + ": "), std::string::npos);
            fixtures::expect_unchanged(before);
        }
    EXPECT_GT(refusals, 30);
}

}  // namespace
