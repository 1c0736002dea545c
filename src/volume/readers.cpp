#include "volume/readers.h"

#include <cstddef>
#include <cstring>

#include "volume/kvx_reader.h"
#include "volume/raw_reader.h"
#include "volume/vox_reader.h"

namespace {

// Raw extents are 16-bit and the grid adds two layers of air on each side;
// the voxel-model formats allow 256 cells along each axis.
constexpr VolumeReader READERS[] = {
    {"dat", {nullptr, nullptr}, nullptr, decode_dat, load_dat_volume, 65535 + 4},
    {"kvx", {".kvx", ".KVX"}, "it's a *.KVX", decode_kvx, load_kvx_volume, 256},
    {"vox", {".vox", ".VOX"}, "it's a *.VOX", decode_vox, load_vox_volume, 256},
};

bool ends_with(const char* name, size_t len, const char* suffix)
{
    if (!suffix) return false;
    const size_t n = std::strlen(suffix);
    return len >= n && std::strcmp(name + len - n, suffix) == 0;
}

}  // namespace

const VolumeReader& volume_reader(VolumeFormat format)
{
    return READERS[static_cast<size_t>(format)];
}

std::span<const VolumeReader> volume_readers()
{
    return READERS;
}

const VolumeReader& volume_reader_for(const char* name)
{
    const size_t len = std::strlen(name);
    for (const VolumeReader& reader : READERS)
        for (const char* suffix : reader.suffixes)
            if (ends_with(name, len, suffix)) return reader;
    return volume_reader(VolumeFormat::dat);
}
