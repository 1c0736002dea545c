// Generated stand-ins for medical head scans, so the renderer benchmarks see
// data with noise everywhere inside the head (few empty blocks) without
// shipping a scan. Each function gives the grid word of voxel (x, y, z).
#pragma once

#include <cstdint>

// A CT head lying in a slab of 256 x 256 x 108 that it fills to the edges:
// skin, a skull shell and brain with darker ventricles, all noisy, and faint
// noise in the air next to the skin. Drawn with ct_slab_tables.
constexpr uint32_t CT_SLAB_X = 256, CT_SLAB_Y = 256, CT_SLAB_Z = 108;
uint32_t ct_slab_word(uint32_t x, uint32_t y, uint32_t z);

// A head in a CT scanner's field of view, 256 x 256 x 108: skin and soft
// tissue around a brain, a skull of uneven thickness, a patient table below,
// noisy air inside the circular field of view and exact zeros outside it, so
// only the corners of each slice leave empty blocks. Drawn with
// radiology_window_tables.
constexpr uint32_t CT_SCAN_X = 256, CT_SCAN_Y = 256, CT_SCAN_Z = 108;
uint32_t ct_scan_word(uint32_t x, uint32_t y, uint32_t z);

// An MRI head of 181 x 217 x 181 one-millimetre voxels: scalp fat, a dark
// skull shell, grey matter folded around white matter, the only tissue above
// the start isovalue 2048, dark cerebrospinal fluid in thin layers and small ventricles, all
// noisy and all above the loader's air threshold, so no air lies inside the
// head; outside it the background is air, as the loader leaves scanner noise
// below its threshold. Drawn with radiology_window_tables.
constexpr uint32_t MRI_X = 181, MRI_Y = 217, MRI_Z = 181;
uint32_t mri_word(uint32_t x, uint32_t y, uint32_t z);

// Installs the transfer function of the slab head: skin, brain and bone
// each in a colour band with a fixed opacity.
void install_ct_slab_tables();

// Installs a radiology window: nothing below 1100, a linear rise to fully
// opaque at 3000, grey levels following the opacity.
void install_radiology_window_tables();
