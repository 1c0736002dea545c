// The bench program's entry: an optional --camera=peer|oblique, Google
// Benchmark's flags, then an optional raw volume path (or ZEMPH_BENCH_DAT).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_camera.h"
#include "bench_scene.h"

int main(int argc, char** argv)
{
    std::string error;
    if (!take_camera_option(argc, argv, error)) {
        std::fprintf(stderr, "zemph_bench: %s\n", error.c_str());
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    std::string dat;
    if (argc > 1)
        dat = argv[1];
    else if (const char* env = std::getenv("ZEMPH_BENCH_DAT"))
        dat = env;
    register_bench_extensions(dat);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
