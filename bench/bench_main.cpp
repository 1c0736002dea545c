// The bench program's entry: an optional --camera=peer|oblique, an optional
// --threads=N (render threads, the main thread included), Google Benchmark's
// flags, then an optional raw volume path (or ZEMPH_BENCH_DAT).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_camera.h"
#include "bench_scene.h"
#include "render/core/trace_pool.h"

namespace {

// Takes --threads=N out of argv; false for a value that is not a count >= 1.
bool take_threads_option(int& argc, char** argv)
{
    const char* const flag = "--threads=";
    const size_t flag_len = std::strlen(flag);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, flag_len) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        char* end = nullptr;
        const long n = std::strtol(argv[i] + flag_len, &end, 10);
        if (end == argv[i] + flag_len || *end != '\0' || n < 1 || n > 256) return false;
        set_render_threads(static_cast<unsigned>(n));
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string error;
    if (!take_camera_option(argc, argv, error)) {
        std::fprintf(stderr, "zemph_bench: %s\n", error.c_str());
        return 2;
    }
    if (!take_threads_option(argc, argv)) {
        std::fprintf(stderr, "zemph_bench: --threads takes a count from 1 to 256\n");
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
