// The transfer-function editor's per-frame overlay (run on every main-loop
// pass while a volume is loaded) and its full repaint (run on every held poll
// of a node drag), at the 512 x 512 start window and at 1024 x 1024.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench_scene.h"
#include "common/frame.h"
#include "support/fake_shell.h"
#include "volume/grid.h"
#include "volume/tf_editor.h"
#include "volume/transfer_function.h"

namespace {

// A loaded-volume editor with a varied histogram, a grey ramp and a few inner
// nodes in each list, for a window of w x h.
void prepare_editor(uint32_t w, uint32_t h)
{
    fake_shell::reset();
    fake_shell::make_buffers(w, h);
    std::vector<uint32_t> colors(TF_SIZE);
    std::vector<float> opacity(TF_SIZE);
    for (uint32_t d = 0; d < TF_SIZE; ++d) {
        const uint32_t g = d >> 4;
        colors[d] = g << 16 | g << 8 | g;
        opacity[d] = static_cast<float>(d) / 4095.0f;
        histogram[d] = (d * 2654435761u) >> 20;
    }
    use_tf_tables(colors, opacity);
    volume_loaded = 1;
    // The load and the insertions print their diagnostics; keep them out of
    // the benchmark's table.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    tf_init_after_load();
    for (uint32_t i = 1; i <= 6; ++i) {
        const auto x = static_cast<uint16_t>(w * i / 7);
        colornode_edit_x = -1;
        tf_insert_color_node(x);
        tf_insert_opacity_node(x, static_cast<uint16_t>(render_image.height + (i * 13) % 60));
    }
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(null);
}

// Puts back what prepare_editor replaced, so the renderer benchmarks' tables
// are as they were.
struct EditorScope {
    std::vector<uint32_t> colors =
        tf_colors ? std::vector<uint32_t>(tf_colors, tf_colors + TF_SIZE) : std::vector<uint32_t>{};
    std::vector<float> opacity =
        tf_opacity ? std::vector<float>(tf_opacity, tf_opacity + TF_SIZE) : std::vector<float>{};
    int32_t loaded = volume_loaded;
    ~EditorScope()
    {
        if (!colors.empty() && !opacity.empty()) use_tf_tables(colors, opacity);
        volume_loaded = loaded;
    }
};

void BM_TfDrawOverlay(benchmark::State& state)
{
    const EditorScope scope;
    const auto size = static_cast<uint32_t>(state.range(0));
    prepare_editor(size, size);
    for (auto _ : state) {
        tf_draw_overlay();
        benchmark::DoNotOptimize(tf_surface[0]);
    }
    state.SetItemsProcessed(state.iterations() * tf_surface_width * tf_surface_height);
}
BENCHMARK(BM_TfDrawOverlay)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_TfRedrawSurface(benchmark::State& state)
{
    const EditorScope scope;
    const auto size = static_cast<uint32_t>(state.range(0));
    prepare_editor(size, size);
    for (auto _ : state) {
        tf_redraw_surface();
        benchmark::DoNotOptimize(tf_surface[0]);
    }
    state.SetItemsProcessed(state.iterations() * tf_surface_width * tf_surface_height);
}
BENCHMARK(BM_TfRedrawSurface)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
