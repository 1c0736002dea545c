// Shared set-up of the application tests: the real render window and control
// panel, started once per process, a stepped main loop, small volume files
// written byte by byte, and a PNG decoder outside the program (python3 zlib).
#pragma once

#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/main_loop.h"
#include "app/tf_gestures.h"
#include "app/window.h"
#include "common/frame.h"
#include "common/settings.h"
#include "panel/dialogs.h"
#include "panel/panel.h"
#include "volume/derived.h"
#include "volume/grid.h"
#include "volume/tf_editor.h"
#include "volume/transfer_function.h"

namespace harness {

// Starts the program as main does, once per process. A test display shared
// by many test processes starting together now and then refuses a
// connection, which would end the program at once; the connections are
// therefore made here first, with a few retries, and the start-up then finds
// both toolkits open.
inline void start_once()
{
    static bool started = false;
    if (started) return;
    started = true;
    for (int attempt = 0; attempt < 50 && SDL_WasInit(SDL_INIT_VIDEO) == 0; ++attempt) {
        if (SDL_Init(SDL_INIT_VIDEO) == 0) break;
        usleep(100000);
    }
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (gtk_init_check(nullptr, nullptr)) break;
        usleep(100000);
    }
    static char arg0[] = "ui_tests";
    static char* argv[] = {arg0, nullptr};
    start_viewer(1, argv);
}

// The program state between tests: no volume, no editor, start settings,
// the start window with its buffers, the loop idle.
inline void reset_program()
{
    start_once();
    close_color_dialog();
    if (export_failure_dialog) gtk_widget_destroy(export_failure_dialog);
    release_grid();
    release_derived_data();
    tf_free_node_lists();
    tf_release_surface();
    volume_loaded = 0;
    reset_settings();
    refine_pending = 0;
    reset_input_state();
    reset_tf_gestures();
    colorsel_open = 0;
    const bool window_ok = window_width == 512 && window_height == 512 && render_image.color &&
                           render_image.width == 512 && render_image.height == 409;
    if (!window_ok) resize_window(512, 512);
    refresh = 1;
}

// Puts back what a test may have changed beyond reset_program's reach: the
// start camera, no volume name, an empty event queue, a free pointer.
inline void restore_program()
{
    reset_program();
    std::memset(volume_filename, 0, sizeof volume_filename);
    volume_file_chosen = 0;
    panel_take_emptied_volume_choice();
    ipos[0] = ipos[1] = ipos[2] = 0.0f;
    ifor[0] = 0.0f, ifor[1] = 0.0f, ifor[2] = -1.0f;
    istr[0] = -1.0f, istr[1] = 0.0f, istr[2] = 0.0f;
    iup[0] = 0.0f, iup[1] = 1.0f, iup[2] = 0.0f;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_ShowCursor(SDL_ENABLE);
    SDL_WM_GrabInput(SDL_GRAB_OFF);
    refresh = 1;
}

// Runs main-loop iterations until `done` holds; false after `limit_ms`. The
// limit is generous so a machine with every core busy is not taken for a
// fault; a wait that succeeds returns at once.
inline bool step_until(const std::function<bool()>& done, int limit_ms = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < end) {
        main_loop_iteration();
        if (done()) return true;
    }
    return false;
}

inline void step(int iterations)
{
    for (int i = 0; i < iterations; ++i) main_loop_iteration();
}

inline std::string temp_path(const std::string& name)
{
    static const std::string dir = [] {
        char templ[] = "/tmp/zemph_app_XXXXXX";
        const char* d = mkdtemp(templ);
        return std::string(d ? d : "/tmp");
    }();
    return dir + "/" + name;
}

inline std::string write_bytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = temp_path(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A raw volume: three little-endian 16-bit extents, then 16-bit samples with x fastest.
inline std::vector<uint8_t> dat_bytes(uint16_t nx, uint16_t ny, uint16_t nz,
                                      const std::function<uint16_t(uint32_t, uint32_t, uint32_t)>& sample)
{
    std::vector<uint8_t> b;
    auto put = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v & 0xff));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    put(nx);
    put(ny);
    put(nz);
    for (uint32_t z = 0; z < nz; ++z)
        for (uint32_t y = 0; y < ny; ++y)
            for (uint32_t x = 0; x < nx; ++x) put(sample(x, y, z));
    return b;
}

// Every sample of the 5 x 3 x 7 test volume differs, and is dense (>= 500),
// so each voxel's colour tells its coordinates.
inline uint16_t probe_density(uint32_t x, uint32_t y, uint32_t z)
{
    return static_cast<uint16_t>(600 + 30 * (x + 5 * (y + 3 * z)));
}

// The raw reader puts a two-voxel air border around the file's samples.
constexpr uint32_t BORDER = 2;

// Chooses `path` in the panel's volume chooser, as a user would, and steps the
// loop until the chooser reported it and the loop loaded it.
inline bool choose_volume(const std::string& path, uint32_t expect_dim_x)
{
    GtkWidget* chooser = lookup_widget(gui_window, "GUIloadvolume");
    if (!chooser) return false;
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), path.c_str());
    return step_until([&] { return volume_loaded && dim_x == expect_dim_x && path == volume_filename; });
}

struct DecodedPng {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> rgba;  // 0xRRGGBBAA per pixel
    std::string error;
};

// Decodes a PNG with python3's zlib: checks signature, chunk CRCs and the
// zlib stream, and undoes the row filters.
inline DecodedPng decode_png(const std::string& path)
{
    static const char* const script = R"PY(
import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
pos = 8; idat = b''; w = h = None
while pos < len(data):
    n, = struct.unpack('>I', data[pos:pos+4]); kind = data[pos+4:pos+8]; body = data[pos+8:pos+8+n]
    crc, = struct.unpack('>I', data[pos+8+n:pos+12+n])
    assert zlib.crc32(kind + body) & 0xffffffff == crc, 'crc of ' + kind.decode()
    if kind == b'IHDR':
        w, h, depth, ctype = struct.unpack('>IIBB', body[:10]); assert depth == 8 and ctype == 6, 'format'
    elif kind == b'IDAT': idat += body
    elif kind == b'IEND': break
    pos += 12 + n
raw = zlib.decompress(idat); stride = 4 * w; out = []; prev = bytearray(stride); p = 0
for y in range(h):
    f = raw[p]; row = bytearray(raw[p+1:p+1+stride]); p += 1 + stride
    assert f <= 4, 'filter type'
    for i in (range(stride) if f else ()):
        a = row[i-4] if i >= 4 else 0; b = prev[i]; c = prev[i-4] if i >= 4 else 0
        if f == 1: row[i] = (row[i] + a) & 255
        elif f == 2: row[i] = (row[i] + b) & 255
        elif f == 3: row[i] = (row[i] + (a + b) // 2) & 255
        elif f == 4:
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    out.append(bytes(row)); prev = row
sys.stdout.write('%d %d\n' % (w, h)); sys.stdout.flush()
sys.stdout.buffer.write(b''.join(out))
)PY";
    DecodedPng png;
    const std::string script_path = temp_path("decode_png.py");
    {
        std::ofstream s(script_path);
        s << script;
    }
    const std::string cmd = "python3 " + script_path + " '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return png;
    char line[256] = {};
    if (!std::fgets(line, sizeof line, p) || std::sscanf(line, "%u %u", &png.width, &png.height) != 2) {
        png.error = line;
        pclose(p);
        return png;
    }
    const size_t n = static_cast<size_t>(png.width) * png.height;
    std::vector<uint8_t> bytes(4 * n);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), p);
    pclose(p);
    if (got != bytes.size()) {
        png.error = "short pixel data";
        return png;
    }
    png.rgba.resize(n);
    for (size_t i = 0; i < n; ++i)
        png.rgba[i] = static_cast<uint32_t>(bytes[4 * i]) << 24 |
                      static_cast<uint32_t>(bytes[4 * i + 1]) << 16 |
                      static_cast<uint32_t>(bytes[4 * i + 2]) << 8 | bytes[4 * i + 3];
    png.ok = true;
    return png;
}

// The window's pixel at (x, y).
inline uint32_t screen_pixel(uint32_t x, uint32_t y)
{
    const auto* row = static_cast<const uint8_t*>(screen->pixels) + static_cast<size_t>(y) * screen->pitch;
    uint32_t p;
    std::memcpy(&p, row + 4 * static_cast<size_t>(x), sizeof p);
    return p & 0xffffff;
}

// A poll with nothing held and no motion.
struct Poll {
    std::array<uint8_t, SDLK_LAST> keys{};
    InputPoll p;
    Poll() { p.keys = keys.data(); }
    Poll& key(SDLKey k)
    {
        keys[k] = 1;
        return *this;
    }
    Poll& mods(int m)
    {
        p.mods = m;
        return *this;
    }
    Poll& buttons(uint8_t b)
    {
        p.buttons = b;
        return *this;
    }
    Poll& motion(int rx, int ry)
    {
        p.rel_x = rx;
        p.rel_y = ry;
        return *this;
    }
    Poll& at(int x, int y)
    {
        p.pointer_x = x;
        p.pointer_y = y;
        return *this;
    }
    Poll& ticks(uint32_t t)
    {
        p.ticks = t;
        return *this;
    }
    void apply() const { apply_input_poll(p); }
};

}  // namespace harness
