#include "app/export.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/render_dispatch.h"
#include "app/window.h"
#include "common/frame.h"
#include "common/png_writer.h"
#include "common/settings.h"
#include "common/shell.h"
#include "panel/dialogs.h"
#include "render/core/refine.h"
#include "volume/edits.h"
#include "volume/grid.h"

namespace {

bool exporting = false;
bool resize_pending = false;
int pending_width = 0;
int pending_height = 0;

// Writes width x height pixels, fetched row by row. False when any step of
// the writer failed (it prints why and leaves the name as it was).
template <typename Pixel>
bool write_png(const char* path, uint32_t width, uint32_t height, Pixel pixel)
{
    if (!png_begin(path, width, height)) return false;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (!png_put_pixel(pixel(x, y))) return false;
    return true;
}

// An export that saved nothing says so on standard output and in the panel,
// where the user asked for it; the panel also shows the writer's reason.
void report_not_saved(ExportKind kind, const std::string& line, const char* reason = "")
{
    std::puts(line.c_str());
    show_export_failure(kind, line.c_str(), reason);
}

}  // namespace

bool export_in_progress()
{
    return exporting;
}

void defer_resize(int width, int height)
{
    resize_pending = true;
    pending_width = width;
    pending_height = height;
}

std::string png_output_name(const char* chosen)
{
    std::string out;
    try {
        // Room for ".png" up front: the appends below then allocate nothing.
        out.reserve(std::strlen(chosen) + 5);
    } catch (const std::bad_alloc&) {
        // An exception must not cross the toolkit's C frames of the click handler.
        cleanup_and_exit(1, "out of mem - filesaving");
    }
    out = chosen;
    const size_t len = out.size();
    if (len <= 5) {
        std::puts("adding <.png> to filename!");
        out += ".png";
    } else {
        const std::string tail = out.substr(len - 4);
        std::printf("\t%s\n", tail.c_str());
        std::string lower = tail;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == ".png") {
            std::puts("\tit's a <.png>");
        } else {
            std::puts("\tadding <.png> to filename!");
            out += ".png";
        }
    }
    std::printf("saving to file %s\n", out.c_str());
    return out;
}

bool take_screenshot(const char* path)
{
    if (!volume_loaded) return false;
    if (exporting) {
        report_not_saved(ExportKind::screenshot, "Take Screenshot: an export is running; nothing saved");
        return false;
    }
    if (!screen) return false;
    // The window's rows are read with the surface's own pitch, and never more
    // of them than the surface has.
    const uint32_t width = std::min<uint32_t>(render_image.width, static_cast<uint32_t>(screen->w));
    const uint32_t height = std::min<uint32_t>(render_image.height, static_cast<uint32_t>(screen->h));
    SDL_LockSurface(screen);
    const auto* base = static_cast<const uint8_t*>(screen->pixels);
    const auto pitch = static_cast<size_t>(screen->pitch);
    const bool ok = write_png(path, width, height, [&](uint32_t x, uint32_t y) {
        uint32_t p;
        std::memcpy(&p, base + y * pitch + 4 * static_cast<size_t>(x), sizeof p);
        return p;
    });
    SDL_UnlockSurface(screen);
    if (ok)
        export_saved(ExportKind::screenshot);
    else
        report_not_saved(ExportKind::screenshot, std::string("Take Screenshot: ") + path + " was not saved",
                         png_failure());
    return ok;
}

bool render_to_file_png(const char* path)
{
    if (!volume_loaded) {
        std::puts("no action performed");
        return false;
    }
    if (exporting) {
        report_not_saved(ExportKind::file_render, "Render to File: an export is running; nothing saved");
        return false;
    }
    // Some refinements stop at once while the colour dialog is open, which
    // would leave only the preview in the file.
    if (colorsel_open && refinement_stops_for_color_dialog(render_mode, interpolation)) {
        report_not_saved(ExportKind::file_render, "Render to File: the colour dialog is open; nothing saved");
        return false;
    }
    DataActionGuard guard;
    if (!guard.acquired()) {
        report_not_saved(ExportKind::file_render,
                         "Render to File: another data action is running; nothing saved");
        return false;
    }
    const int32_t dialog_was_open = colorsel_open;
    exporting = true;
    resize_pending = false;
    // A redraw already due (say, this export interrupted a refinement) must
    // not stop the export's own refinement; the restore below requests it again.
    refresh = 0;
    render_to_file = 1;
    replace_image_buffers(EXPORT_SIZE, EXPORT_SIZE, true);
    derive_view_geometry();
    const uint32_t generation = buffer_generation;

    const int32_t mode = render_mode;
    const uint32_t cut_short = refinements_cut_short;
    render_preview(mode);
    if (is_3d_mode(mode)) render_refinement(mode, interpolation);

    // A change during the refinement's pumps stops it part-way; a replaced
    // buffer or derived data means the image no longer matches the view. A
    // refinement may also leave pixels uncast for a reason of its own mode;
    // whatever the cause, the file would hold part preview, part refinement.
    const bool changed = refresh || (colorsel_open && !dialog_was_open) || buffer_generation != generation;
    const bool incomplete = refinements_cut_short != cut_short;
    bool saved = false;
    if (changed) {
        report_not_saved(ExportKind::file_render,
                         std::string("Render to File: stopped by a change; ") + path + " was not written");
    } else if (incomplete) {
        report_not_saved(
            ExportKind::file_render,
            std::string("Render to File: the refinement ended early; ") + path + " was not written");
    } else {
        const uint32_t* image = file_image;
        saved = write_png(path, EXPORT_SIZE, EXPORT_SIZE, [&](uint32_t x, uint32_t y) {
            return image[static_cast<size_t>(y) * EXPORT_SIZE + x];
        });
        if (!saved)
            report_not_saved(ExportKind::file_render,
                             std::string("Render to File: ") + path + " was not saved", png_failure());
    }

    const int width = resize_pending ? pending_width : screen->w;
    const int height = resize_pending ? pending_height : screen->h;
    resize_pending = false;
    resize_window(width, height);
    render_to_file = 0;
    exporting = false;
    if (saved) {
        std::puts("saved the file");
        export_saved(ExportKind::file_render);
    }
    return saved;
}
