// Trilinear refinement of the two surface modes: every pixel marched at the
// sample distance, each sample interpolated from its eight corners, gated by
// the interpolated corner opacity, classified by its mode (region boundary or
// contour with the additional surfaces), lit after or before interpolation,
// and composited front to back. One march and one kernel; the classification
// is the template parameter.
#include "common/frame.h"
#include "common/settings.h"
#include "render/core/compositing.h"
#include "render/core/ray.h"
#include "render/core/refine.h"
#include "render/core/trilinear.h"
#include "render/surface/contour_classify.h"
#include "render/surface/rbs_classify.h"
#include "render/surface/surface.h"
#include "render/surface/surface_present.h"
#include "volume/grid.h"

namespace {

// Region boundary: (base * k) * magnitude, base the opacity at the
// interpolated density, or the interpolated corner opacity with the modified
// classification; corrected for the sample distance when asked.
struct BoundaryClassifier {
    float dependency;
    bool modified;
    bool correction;
    float distance;

    static BoundaryClassifier current()
    {
        return {rbs_gradient_dependency, rbs_modified_classification != 0, rbs_alpha_correction != 0,
                sample_distance};
    }
    float operator()(float p, float d, float m) const
    {
        const float base = modified ? p : tf_opacity_at(d);
        const float a = rbs_trilinear_alpha(base, m, dependency);
        return correction ? correct_alpha(a, distance) : a;
    }
};

struct ContourClassifier {
    ContourSurfaces surfaces;

    static ContourClassifier current() { return {current_contour_surfaces()}; }
    float operator()(float p, float d, float m) const { return contour_trilinear_alpha(surfaces, d, m, p); }
};

// The corners of the cell a ray is in, reloaded only when it moves to another
// cell: at sample distances below one voxel most samples share their cell.
struct CornerCache {
    uint32_t cell[3] = {0xffffffffu, 0xffffffffu, 0xffffffffu};
    size_t index[8];
    uint32_t density[8];
    float density_f[8];
    float opacity[8];
    float magnitude[8];
};

template <class Classifier, bool PreShading>
struct SurfaceTrilinearKernel {
    const GridView& grid;
    const Classifier& classify;
    Vec3 half;
    bool occlusion;
    RayComposite acc{};
    CornerCache cache{};

    void load(const uint32_t* i)
    {
        trilinear_detail::corner_indices(grid, i, cache.index);
        for (int k = 0; k < 8; ++k) {
            const uint32_t d = load_voxel(grid.voxels, cache.index[k]) & DENSITY_MASK;
            cache.density[k] = d;
            cache.density_f[k] = static_cast<float>(d);
            cache.opacity[k] = load_opacity(tf_opacity, d);
            cache.magnitude[k] = grid.gradients[cache.index[k]].magnitude;
        }
        cache.cell[0] = i[0], cache.cell[1] = i[1], cache.cell[2] = i[2];
    }

    uint32_t shade(const float* p, const uint32_t* i, const float w[8]) const
    {
        const float fx = p[0] - static_cast<float>(i[0]);
        const float fy = p[1] - static_cast<float>(i[1]);
        const float fz = p[2] - static_cast<float>(i[2]);
        uint32_t col[8];
        if constexpr (PreShading) {
            // Every corner lit with its own stored normal; no occlusion.
            for (int k = 0; k < 8; ++k) {
                const Gradient& g = grid.gradients[cache.index[k]];
                col[k] = shade_sample<OcclusionForm::none>(tf_colors[cache.density[k]], {g.gx, g.gy, g.gz}, half,
                                                           0.0f);
            }
            return blend_corner_colors(col, fx, fy, fz);
        } else {
            for (int k = 0; k < 8; ++k) col[k] = tf_colors[cache.density[k]];
            const uint32_t base = blend_corner_colors(col, fx, fy, fz);
            float gx = 0.0f, gy = 0.0f, gz = 0.0f, occ = 0.0f;
            for (int k = 0; k < 8; ++k) {
                const Gradient& g = grid.gradients[cache.index[k]];
                gx += w[k] * g.gx;
                gy += w[k] * g.gy;
                gz += w[k] * g.gz;
            }
            if (occlusion) {
                for (int k = 0; k < 8; ++k)
                    occ += w[k] * static_cast<float>(load_voxel(grid.voxels, cache.index[k]) >> OCCLUSION_SHIFT);
                occ = occ < 0.0f ? 0.0f : (occ > 255.0f ? 255.0f : occ);
            }
            return shade_sample<OcclusionForm::byte_scaled>(base, normalize_floor({gx, gy, gz}), half, occ);
        }
    }

    bool operator()(const float* p, const uint32_t* i)
    {
        using trilinear_detail::weighted_sum;
        if (i[0] != cache.cell[0] || i[1] != cache.cell[1] || i[2] != cache.cell[2]) load(i);
        float w[8];
        trilinear_detail::corner_weights(p, i, w);
        const float opacity = weighted_sum(w, cache.opacity);
        if (!(opacity > 0.0f)) return true;
        acc.met = true;
        const float alpha = classify(opacity, weighted_sum(w, cache.density_f), weighted_sum(w, cache.magnitude));
        return !composite_front_to_back(acc, shade(p, i, w), alpha);
    }
};

template <class Classifier, bool PreShading>
void composite_trilinear_rows(const RenderCall& call)
{
    const RayOrigin origin = ray_origin(call.camera);
    const auto cast = [&](uint32_t x, uint32_t y, const float* dir) {
        // Settings as this ray finds them; they change only between pumps.
        const Classifier classify = Classifier::current();
        const GridView grid = current_grid(call.volume);
        SurfaceTrilinearKernel<Classifier, PreShading> k{
            grid, classify, {half_vector[0], half_vector[1], half_vector[2]}, use_occlusion != 0};
        float start[3];
        if (tf_colors && tf_opacity && march_grid_ready(grid) && ray_start(origin, dir, start))
            trilinear_march(grid, start, dir, sample_distance, march_sample_limit(), k);
        RenderImage& img = *call.image;
        img.color[static_cast<size_t>(y) * img.width + x] =
            k.acc.met ? apply_faint_whisps(k.acc.color, k.acc.opacity) : 0u;
    };
    RefinePolicy policy{};
    policy.rows = PumpRows::every;
    policy.pump_pixels = true;
    policy.stop_on_colorsel = true;
    refine_rows(call, policy, cast);
}

template <class Classifier>
void surface_refine_trilinear(RenderImage* image, const VoxelWord* voxels, const Camera& cam)
{
    const RenderCall call{image, voxels, cam};
    const uint32_t generation = buffer_generation;
    if (pre_shading)
        composite_trilinear_rows<Classifier, true>(call);
    else
        composite_trilinear_rows<Classifier, false>(call);
    present_surface_pass(*call.image, generation, PresentRule::unless_stale);
}

}  // namespace

void render_rbs_refine_trilinear(RenderImage* image, const VoxelWord* voxels, const float* eye,
                                 const float* forward, const float* up_dir, const float* right)
{
    surface_refine_trilinear<BoundaryClassifier>(image, voxels, Camera{eye, forward, up_dir, right});
}

void render_ics_refine_trilinear(RenderImage* image, const VoxelWord* voxels, const float* eye,
                                 const float* forward, const float* up_dir, const float* right)
{
    surface_refine_trilinear<ContourClassifier>(image, voxels, Camera{eye, forward, up_dir, right});
}
