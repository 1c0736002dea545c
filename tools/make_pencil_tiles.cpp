// Writes src/data/pencil_tiles.cpp: the five 64 x 64 pencil textures of the
// first-hit sketch style. Each tile's look comes from a seamless darkness field
// (paper grain, fibres, pencil strokes); its grey levels come from a target
// histogram, handed out by rank of darkness, so every tile meets its range,
// its mean brightness and (for the paper) its count of pure-white texels
// exactly, whatever the field looks like. Run once; the output is checked in.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

constexpr int N = 64;
constexpr int TEXELS = N * N;

struct Rng {
    uint64_t s;
    uint64_t next()
    {
        uint64_t z = (s += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
};

int wrap(int v)
{
    return ((v % N) + N) % N;
}

// Periodic value noise with a lattice of `cells` per tile side.
void add_noise(std::vector<double>& field, Rng& rng, int cells, double amplitude)
{
    std::vector<double> lattice(static_cast<size_t>(cells * cells));
    for (double& v : lattice) v = rng.uniform();
    const double scale = static_cast<double>(cells) / N;
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const double fx = x * scale, fy = y * scale;
            const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
            const double tx = fx - x0, ty = fy - y0;
            const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
            auto at = [&](int i, int j) {
                return lattice[static_cast<size_t>((j % cells) * cells + (i % cells))];
            };
            const double top = at(x0, y0) * (1 - sx) + at(x0 + 1, y0) * sx;
            const double bottom = at(x0, y0 + 1) * (1 - sx) + at(x0 + 1, y0 + 1) * sx;
            field[static_cast<size_t>(y * N + x)] += amplitude * (top * (1 - sy) + bottom * sy);
        }
    }
}

// A pencil stroke: darkest in its middle, fading towards both ends; drawn with
// wrap-around so the tile repeats without seams.
void add_stroke(std::vector<double>& field, double x0, double y0, double angle, double length, double width,
                double darkness)
{
    const double dx = std::cos(angle), dy = std::sin(angle);
    const int samples = static_cast<int>(length * 3) + 1;
    for (int k = 0; k < samples; ++k) {
        const double u = static_cast<double>(k) / samples;
        const double fade = std::sin(u * 3.14159265358979);
        const double px = x0 + dx * length * u, py = y0 + dy * length * u;
        for (int oy = -2; oy <= 2; ++oy) {
            for (int ox = -2; ox <= 2; ++ox) {
                const int cx = static_cast<int>(std::floor(px)) + ox;
                const int cy = static_cast<int>(std::floor(py)) + oy;
                const double dist = std::hypot(cx + 0.5 - px, cy + 0.5 - py);
                if (dist > width) continue;
                const double w = (1.0 - dist / width) * fade * darkness / 3.0;
                field[static_cast<size_t>(wrap(cy) * N + wrap(cx))] += w;
            }
        }
    }
}

void add_hatching(std::vector<double>& field, Rng& rng, int count, double base_angle, double length,
                  double darkness)
{
    for (int i = 0; i < count; ++i) {
        const double angle = base_angle + (rng.uniform() - 0.5) * 0.12;
        add_stroke(field, rng.uniform() * N, rng.uniform() * N, angle, length * (0.6 + 0.8 * rng.uniform()),
                   0.9 + 0.5 * rng.uniform(), darkness * (0.6 + 0.8 * rng.uniform()));
    }
}

// Counts per grey level (levels listed light to dark) for `total` texels with
// the given mean: an exponential fall-off from the lightest level, its rate
// found by bisection, every level used at least once.
std::vector<int> target_histogram(const std::vector<int>& levels, int total, double mean)
{
    const size_t n = levels.size();
    auto counts_for = [&](double rate) {
        std::vector<double> w(n);
        for (size_t i = 0; i < n; ++i)
            w[i] = std::exp(-rate * static_cast<double>(i) / static_cast<double>(n));
        const double sum = std::accumulate(w.begin(), w.end(), 0.0);
        std::vector<int> c(n, 1);
        int left = total - static_cast<int>(n);
        double carry = 0;
        for (size_t i = 0; i < n; ++i) {
            carry += w[i] / sum * left;
            const int take = static_cast<int>(std::floor(carry));
            c[i] += take;
            carry -= take;
        }
        c[0] += total - std::accumulate(c.begin(), c.end(), 0);
        return c;
    };
    auto mean_of = [&](const std::vector<int>& c) {
        double s = 0;
        for (size_t i = 0; i < n; ++i) s += static_cast<double>(c[i]) * levels[i];
        return s / total;
    };
    double lo = -20, hi = 40;
    for (int it = 0; it < 100; ++it) {
        const double mid = 0.5 * (lo + hi);
        if (mean_of(counts_for(mid)) > mean)
            hi = mid;
        else
            lo = mid;
    }
    std::vector<int> c = counts_for(0.5 * (lo + hi));
    // Move single texels one level at a time until the mean is as close as a
    // whole texel allows.
    for (int guard = 0; guard < 10000; ++guard) {
        const double err = mean_of(c) - mean;
        bool moved = false;
        if (err > 0.5 / total) {
            for (size_t i = 0; i + 1 < n && !moved; ++i)
                if (c[i] > 1) {
                    --c[i];
                    ++c[i + 1];
                    moved = true;
                }
        } else if (err < -0.5 / total) {
            for (size_t i = n - 1; i > 0 && !moved; --i)
                if (c[i] > 1) {
                    --c[i];
                    ++c[i - 1];
                    moved = true;
                }
        }
        if (!moved) break;
    }
    return c;
}

// Greys handed out by rank: the lightest texels of the field get the lightest levels.
std::vector<int> assign(const std::vector<double>& darkness, const std::vector<int>& levels,
                        const std::vector<int>& counts)
{
    std::vector<int> order(TEXELS);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return darkness[a] < darkness[b]; });
    std::vector<int> grey(TEXELS);
    size_t level = 0;
    int used = 0;
    for (int r = 0; r < TEXELS; ++r) {
        while (used == counts[level]) {
            ++level;
            used = 0;
        }
        grey[static_cast<size_t>(order[r])] = levels[level];
        ++used;
    }
    return grey;
}

std::vector<int> range_levels(int light, int dark)
{
    std::vector<int> v;
    for (int g = light; g >= dark; --g) v.push_back(g);
    return v;
}

struct TileTarget {
    int light, dark;
    double mean;
    int tinted;  // texels whose red and blue lie one above green, as scanned pencil does
};

std::vector<uint32_t> make_tile(int k, const TileTarget& target, Rng& rng)
{
    std::vector<double> field(TEXELS, 0.0);
    add_noise(field, rng, 16, 0.25);
    add_noise(field, rng, 32, 0.15);
    std::vector<int> grey;
    if (k == 0) {
        // Paper: grain plus a few faint fibres; 1136 texels stay pure white and
        // the rest take 33 levels between 221 and 254.
        for (int i = 0; i < 14; ++i)
            add_stroke(field, rng.uniform() * N, rng.uniform() * N, rng.uniform() * 6.2832,
                       6 + 10 * rng.uniform(), 0.8, 0.5);
        std::vector<int> levels = range_levels(254, 221);
        levels.erase(std::find(levels.begin(), levels.end(), 222));
        const int white = 1136;
        const double rest_mean = (target.mean * TEXELS - 255.0 * white) / (TEXELS - white);
        std::vector<int> counts = target_histogram(levels, TEXELS - white, rest_mean);
        levels.insert(levels.begin(), 255);
        counts.insert(counts.begin(), white);
        grey = assign(field, levels, counts);
    } else {
        const double h = 0.0, v = 1.5707963;
        switch (k) {
            case 1:
                add_hatching(field, rng, 10, h, 22, 1.6);
                break;
            case 2:
                add_hatching(field, rng, 22, h, 24, 1.6);
                break;
            case 3:
                add_hatching(field, rng, 22, h, 24, 1.8);
                add_hatching(field, rng, 22, v, 24, 1.8);
                break;
            default:
                add_hatching(field, rng, 34, h, 26, 2.0);
                add_hatching(field, rng, 34, v, 26, 2.0);
                add_hatching(field, rng, 16, 0.785398, 20, 1.6);
                break;
        }
        const std::vector<int> levels = range_levels(target.light, target.dark);
        grey = assign(field, levels, target_histogram(levels, TEXELS, target.mean));
    }
    std::vector<uint32_t> tile(TEXELS);
    for (int i = 0; i < TEXELS; ++i) {
        const uint32_t g = static_cast<uint32_t>(grey[static_cast<size_t>(i)]);
        tile[static_cast<size_t>(i)] = (g << 16) | (g << 8) | g;
    }
    // The tint goes on texels below the lightest level, spread evenly over the tile.
    int tinted = 0;
    for (int i = 0; i < TEXELS && tinted < target.tinted; i += 7) {
        const uint32_t g = tile[static_cast<size_t>(i)] & 0xff;
        if (g >= static_cast<uint32_t>(target.light)) continue;
        tile[static_cast<size_t>(i)] = ((g + 1) << 16) | (g << 8) | (g + 1);
        ++tinted;
    }
    return tile;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "src/data/pencil_tiles.cpp";
    const TileTarget targets[5] = {
        {255, 221, 248.5, 0}, {255, 162, 231.5, 22}, {254, 165, 224.4, 54},
        {255, 85, 182.0, 68}, {248, 67, 151.7, 192},
    };
    Rng rng{20050301};
    FILE* out = std::fopen(path, "w");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    std::fprintf(out, "// Generated by tools/make_pencil_tiles.cpp; edit the generator, not this file.\n");
    std::fprintf(out, "#include \"data/pencil_tiles.h\"\n\n");
    std::fprintf(out, "const uint32_t pencil_tile_data[PENCIL_TILE_COUNT * PENCIL_TILE_TEXELS] = {\n");
    for (int k = 0; k < 5; ++k) {
        const std::vector<uint32_t> tile = make_tile(k, targets[k], rng);
        std::fprintf(out, "    // tile %d\n", k);
        for (int i = 0; i < TEXELS; i += 8) {
            std::fprintf(out, "   ");
            for (int j = 0; j < 8; ++j) std::fprintf(out, " 0x%06x,", tile[static_cast<size_t>(i + j)]);
            std::fprintf(out, "\n");
        }
    }
    std::fprintf(out, "};\n");
    std::fclose(out);
    return 0;
}
