// "Take Screenshot" and "Render to File (1024x1024 pixels)": PNG exports of the
// render area as shown, and of the current view rendered again at 1024 x 1024.
// They run inside gui_pump, possibly in the middle of a refinement.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t EXPORT_SIZE = 1024;

// True while Render to File renders and writes.
bool export_in_progress();
// A window resize that arrives during an export is applied when it ends.
void defer_resize(int width, int height);

// The output name for a chosen name: ".png" appended unless the name is
// longer than 5 characters and already ends in .png (any letter case).
// Prints the steps of that decision and "saving to file ...".
std::string png_output_name(const char* chosen);

// A refusal or failure below is printed and, unless no volume is loaded, also
// shown in the panel's message window (show_export_failure); a file already
// under the name is then left as it was. A later export of the same kind that
// saves its file closes that window (export_saved).

// Writes the render area of the window to `path`. False, with the reason
// printed, when no volume is loaded, an export runs, or the file was not written.
bool take_screenshot(const char* path);
// Renders the current mode at 1024 x 1024 into file_image and writes it to
// `path`; the window-sized buffers are restored afterwards. False, with the
// reason printed and no file left from this call, when no volume is loaded,
// an export or data action runs, a change stopped the rendering, or the file
// was not written.
bool render_to_file_png(const char* path);
