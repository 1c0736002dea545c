/*
 * Builds the volumes the renderer benchmarks draw and runs every registered scene hook on each
 * renderer scene. Each SceneBenchmarks object adds its hook to one shared list; the single
 * BenchExtension then walks the scenes and calls every hook on one scene before moving to the
 * next. install_volume makes a scene's volume current only when its key or grid changed, then
 * derives gradients and the block map. renderer_scenes applies the run's camera option and drops
 * any scene whose tag repeats.
 */
#include "scenes.h"

#include <cstddef>

#include "bench_scene.h"
#include "head_volumes.h"
#include "support/volumes.h"
#include "volume/derived.h"
#include "volume/grid.h"
#include "volume/occlusion.h"
#include "volume/raw_reader.h"

namespace {

// What install_volume installed last. Other benchmarks of this program load
// volumes of their own, so the grid pointer is compared too.
std::string loaded_key;
const VoxelWord* loaded_grid = nullptr;

// Generated and head volumes have one fixed key each, while a file scene is keyed on its path, so
// two file scenes with the same path share one load.
std::string volume_key(const Scene& scene)
{
    switch (scene.volume) {
        case Volume::generated:
            return "#generated";
        case Volume::ct_slab:
            return "#ct-slab";
        case Volume::ct_scan:
            return "#ct-scan";
        case Volume::mri:
            return "#mri";
        case Volume::file:
            break;
    }
    return "file:" + scene.dat;
}

// A grid filled from `word`, backed by huge pages as the loader backs a
// loaded grid when `huge_pages`, so the figures are those of the program
// rather than of address translation.
void build_grid(uint32_t dx, uint32_t dy, uint32_t dz, uint32_t (*word)(uint32_t, uint32_t, uint32_t),
                bool huge_pages)
{
    if (!huge_pages) {
        fixtures::make_grid(dx, dy, dz, word);
        return;
    }
    // The old grid's derived data is dropped before the grid is replaced; install_volume rebuilds
    // it for the new grid.
    release_derived_data();
    // The first factor is widened before the multiplication, so the element count is computed in
    // size_t rather than in 32-bit arithmetic.
    const size_t count = static_cast<size_t>(dx) * dy * dz;
    auto* grid = new VoxelWord[count];
    advise_huge_pages(grid, count * sizeof(VoxelWord));
    for (uint32_t x = 0; x < dx; ++x)
        for (uint32_t z = 0; z < dz; ++z)
            for (uint32_t y = 0; y < dy; ++y) grid[grid_order_index(x, y, z, dy, dz)] = word(x, y, z);
    replace_grid(grid, dx, dy, dz);
    volume_loaded = 1;
}

std::vector<void (*)(const Scene&)>& scene_hooks()
{
    // A function-local static is built on first use, so SceneBenchmarks objects in other files can
    // register during static initialisation in any order.
    static std::vector<void (*)(const Scene&)> list;
    return list;
}

void register_on_renderer_scenes(const std::string& dat)
{
    for (const Scene& scene : renderer_scenes(dat))
        for (auto* hook : scene_hooks()) hook(scene);
}

const BenchExtension scene_benchmarks(register_on_renderer_scenes);

}  // namespace

SceneBenchmarks::SceneBenchmarks(void (*fn)(const Scene& scene))
{
    scene_hooks().push_back(fn);
}

bool install_volume(const Scene& scene)
{
    const std::string key = volume_key(scene);
    // A null grid never matches, so when nothing is loaded the volume is always built.
    if (volume && volume == loaded_grid && loaded_key == key) return true;
    switch (scene.volume) {
        case Volume::generated:
            build_grid(EDGE, EDGE, EDGE, generated_density, false);
            install_bench_tables();
            break;
        case Volume::ct_slab:
            build_grid(CT_SLAB_X, CT_SLAB_Y, CT_SLAB_Z, ct_slab_word, true);
            install_ct_slab_tables();
            break;
        case Volume::ct_scan:
            build_grid(CT_SCAN_X, CT_SCAN_Y, CT_SCAN_Z, ct_scan_word, false);
            install_radiology_window_tables();
            break;
        case Volume::mri:
            build_grid(MRI_X, MRI_Y, MRI_Z, mri_word, true);
            install_radiology_window_tables();
            break;
        case Volume::file:
            // A failed load returns before the key is recorded, so that file is never treated as
            // installed.
            if (!load_dat_volume(scene.dat.c_str())) return false;
            reset_voxel_occlusion(128);
            break;
    }
    compute_gradients();
    build_mipmap();
    loaded_key = key;
    loaded_grid = volume;
    return true;
}

Scene with_run_camera(Scene scene)
{
    if (peer_camera_everywhere && scene.view == View::oblique) {
        scene.view = View::peer;
        scene.tag += "/peer";
    }
    return scene;
}

std::vector<Scene> renderer_scenes(const std::string& dat)
{
    std::vector<Scene> all = {
        {"generated256", Volume::generated, View::oblique, ""},
        {"ct256x256x108/peer", Volume::ct_scan, View::peer, ""},
        {"mri181x217x181/peer", Volume::mri, View::peer, ""},
    };
    if (!dat.empty()) {
        all.push_back({"file", Volume::file, View::oblique, dat});
        all.push_back({"file/peer", Volume::file, View::peer, dat});
    }
    std::vector<Scene> out;
    for (const Scene& s : all) {
        const Scene shown = with_run_camera(s);
        bool repeated = false;
        // Example with --camera=peer and a file: "file" becomes "file/peer" and is kept, and the
        // later "file/peer" scene repeats it and is dropped.
        for (const Scene& o : out) repeated = repeated || o.tag == shown.tag;
        if (!repeated) out.push_back(shown);
    }
    return out;
}
