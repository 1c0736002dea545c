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
#include "render/core/render_threads.h"

namespace {

// Takes every FLAG=VALUE out of argv, so the benchmark library never sees
// it, and hands VALUE to `take`; false as soon as `take` refuses one.
template <class Take>
bool take_option(int& argc, char** argv, const char* flag, Take&& take)
{
    const size_t flag_len = std::strlen(flag);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, flag_len) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        if (!take(argv[i] + flag_len)) return false;
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

// The value of --threads=: a count from 1 to 256.
bool choose_threads(const char* value, std::string& error)
{
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || n < 1 || n > 256) {
        error = "--threads takes a count from 1 to 256";
        return false;
    }
    set_render_threads(static_cast<unsigned>(n));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string error;
    if (!take_option(argc, argv, "--camera=", [&](const char* v) { return choose_camera(v, error); }) ||
        !take_option(argc, argv, "--threads=", [&](const char* v) { return choose_threads(v, error); })) {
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
