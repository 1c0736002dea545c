/*
 * Runs the follow-up steps of a grid change in a fixed order, calling the optional progress hook
 * after each rebuild stage.
 */
#include "volume/volume_steps.h"

#include "common/settings.h"
#include "volume/derived.h"
#include "volume/grid.h"
#include "volume/occlusion.h"
#include "volume/tf_editor.h"

void finish_volume_load()
{
    reset_voxel_occlusion(128);
    compute_gradients();
    build_mipmap();
}

void rebuild_after_grid_edit(RebuildProgress progress)
{
    update_histogram_max();
    tf_redraw_surface();
    if (progress) progress(RebuildStage::editor_redrawn);
    compute_gradients();
    if (progress) progress(RebuildStage::gradients_built);
    build_mipmap();
    if (progress) progress(RebuildStage::block_map_built);
    // Set last, so the redraw sees fully rebuilt data.
    refresh = 1;
}
