// What a renderer benchmark draws: a volume with its transfer function, seen
// from one of the two cameras, under a name tag that leads the benchmark's
// name ("ct256x256x108/peer").
#pragma once

#include <string>
#include <vector>

#include "bench_camera.h"

enum class Volume { generated, ct_slab, ct_scan, mri, file };

struct Scene {
    std::string tag;
    Volume volume;
    View view;
    std::string dat;  // the raw volume's path, for Volume::file
};

// Makes the scene's volume current with its transfer function, gradients and
// block map, unless it already is; false when the raw file cannot be loaded.
bool install_volume(const Scene& scene);

// The scenes every renderer benchmark covers: the generated volume (oblique),
// the scanner CT-like and the MRI-like head (peer), and the raw volume, when
// one is given, from both cameras. Under --camera=peer the oblique scenes use
// the peer camera instead and their tags gain "/peer"; one that then repeats
// another scene is left out.
std::vector<Scene> renderer_scenes(const std::string& dat);

// `scene` as the run's camera option shows it: itself, or under --camera=peer
// its peer form.
Scene with_run_camera(Scene scene);

// Registers a bench file's benchmarks on every renderer scene. All hooks run
// for one scene before the next, so each volume is built once per run.
struct SceneBenchmarks {
    explicit SceneBenchmarks(void (*fn)(const Scene& scene));
};
