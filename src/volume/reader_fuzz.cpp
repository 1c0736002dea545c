#include "volume/reader_fuzz.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "volume/raw_reader.h"
#include "volume/readers.h"

namespace {

void check(bool promise, const char* what)
{
    if (promise) return;
    std::fprintf(stderr, "fuzz: broken promise: %s\n", what);
    std::abort();
}

// An accepted volume has its grid, extents a reader can produce, densities of
// 12 bits, no occlusion yet and a histogram that counts real densities only.
// A refusal explains itself and leaves no grid behind.
int run(const VolumeReader& reader, const uint8_t* data, size_t size)
{
    DecodedVolume out;
    std::string error;
    const std::span<const uint8_t> bytes(data, size);
    if (!reader.decode(bytes, out, error)) {
        check(!error.empty(), "a refusal names its reason");
        return 0;
    }
    check(out.grid != nullptr, "an accepted volume has a grid");
    const size_t count = static_cast<size_t>(out.dim[0]) * out.dim[1] * out.dim[2];
    for (int a = 0; a < 3; ++a) check(out.dim[a] >= 1 && out.dim[a] <= reader.max_extent, "extents in range");
    for (size_t i = 0; i < count; ++i) check(out.grid[i] <= 0xfff, "densities fit in 12 bits, no occlusion");
    check(out.colors[0] == 0 && out.opacity[0] == 0.0f, "density 0 stays clear");
    for (int i = 0; i < TF_SIZE; ++i)
        check(out.opacity[i] >= 0.0f && out.opacity[i] <= 1.0f, "opacities in 0..1");
    return 0;
}

}  // namespace

int fuzz_read_dat_file(const uint8_t* data, size_t size)
{
    std::FILE* f = std::tmpfile();
    if (!f) return 0;
    if (std::fwrite(data, 1, size, f) != size) {
        std::fclose(f);
        return 0;
    }
    // The length the OS reports is only a claim: none at all (as for /proc
    // files), too short, exact, too long (a file cut while it loads).
    const uint64_t claims[] = {0, size / 2, size, size + 4096};
    for (const uint64_t claim : claims) {
        std::rewind(f);
        FileBytes bytes;
        std::string error;
        const bool read = read_dat_file(f, claim, bytes, error);
        check(bytes.size <= size && bytes.size <= bytes.capacity, "never more bytes than the file holds");
        check(std::equal(bytes.view().begin(), bytes.view().end(), data), "the bytes as the file holds them");
        if (!read) {
            check(!error.empty(), "a refusal names its reason");
            continue;
        }
        run(volume_reader(VolumeFormat::dat), bytes.data.get(), bytes.size);
    }
    std::fclose(f);
    return 0;
}

int fuzz_read_volume(const uint8_t* data, size_t size)
{
    for (const VolumeReader& reader : volume_readers()) run(reader, data, size);
    fuzz_read_dat_file(data, size);
    return 0;
}

#ifdef ZEMPH_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_read_volume(data, size);
}
#endif
