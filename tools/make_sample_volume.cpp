// Writes a small raw volume for a first run: three nested ellipsoidal shells
// of rising density around a dense core, pierced by an off-centre tunnel, so
// slices, surfaces and projections each show inner structure.
// Usage: make_sample_volume <output.dat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int NX = 96;
constexpr int NY = 80;
constexpr int NZ = 72;

uint16_t density(int x, int y, int z)
{
    // Normalised ellipsoid radius: 1 on the outer skin.
    const double dx = (x - 47.5) / 44.0;
    const double dy = (y - 39.5) / 36.0;
    const double dz = (z - 35.5) / 32.0;
    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A tunnel along z, off the centre in x and y, opens every layer on one side.
    const double tx = x - 62.0;
    const double ty = y - 30.0;
    if (tx * tx + ty * ty < 7.0 * 7.0 && z > 20) return 0;
    if (r > 1.0) return 0;
    if (r > 0.85) return 900;
    if (r > 0.70) return 0;
    if (r > 0.55) return 1800;
    if (r > 0.40) return 600;
    if (r > 0.25) return 2700;
    return 3900;
}

void put_u16(std::FILE* f, uint16_t v)
{
    std::fputc(v & 0xff, f);
    std::fputc(v >> 8, f);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.dat>\n", argv[0]);
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    put_u16(f, NX);
    put_u16(f, NY);
    put_u16(f, NZ);
    for (int z = 0; z < NZ; ++z)
        for (int y = 0; y < NY; ++y)
            for (int x = 0; x < NX; ++x) put_u16(f, density(x, y, z));
    const bool ok = std::fflush(f) == 0 && !std::ferror(f);
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "%s: write failed\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    std::printf("wrote %s (%d x %d x %d)\n", argv[1], NX, NY, NZ);
    return 0;
}
