// Fixture builders: grids from a lambda, and byte writers for the three volume
// formats, written from the format descriptions independently of the readers.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace fixtures {

// Installs a dim_x x dim_y x dim_z grid as the current volume (replacing and
// freeing any previous one, setting volume_loaded), each word from word(x, y, z).
void make_grid(uint32_t dx, uint32_t dy, uint32_t dz,
               const std::function<uint32_t(uint32_t, uint32_t, uint32_t)>& word);

// A well-mixed 32-bit value of a voxel's coordinates, for grids whose
// neighbouring densities must differ (a value read from the wrong voxel then
// shows in the image). `salt` gives another such grid.
inline uint32_t scramble(uint32_t x, uint32_t y, uint32_t z, uint32_t salt = 3)
{
    uint32_t h = x * 2654435761u ^ y * 40503u ^ (z + salt) * 97u;
    h ^= h >> 13;
    h *= 0x45d9f3bu;
    h ^= h >> 15;
    return h;
}

// The program's transfer-function tables (allocated when missing), zeroed for
// a test and put back as they were when it ends. A test writes them through
// `colors` and `opacity` before it renders; a write between renders, which
// the skip tables and traced words must see, goes through a DataWriteScope
// as the program's edits do.
class TfTables {
  public:
    TfTables();
    ~TfTables();
    TfTables(const TfTables&) = delete;
    TfTables& operator=(const TfTables&) = delete;
    std::span<uint32_t> colors;
    std::span<float> opacity;

  private:
    bool had_tables_;
    std::vector<uint32_t> old_colors_;
    std::vector<float> old_opacity_;
};

// Sets the extents alone, through a scope: for code that reads only them, or
// sizes that must fail before the words are touched. Put the real ones back
// before the grid is read again.
void claim_extents(uint32_t dx, uint32_t dy, uint32_t dz);

// Releases the current grid and derived data, back to the state before any load.
void clear_grid();

// A fresh path in a per-test temporary directory.
std::string temp_path(const std::string& name);

// Writes bytes to a file; returns the path.
std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace fixtures
