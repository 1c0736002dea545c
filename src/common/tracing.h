// Render workers trace rays from the grid and its derived data, the
// transfer-function tables and the image buffers while the main thread pumps.
// Those are read-only to everyone: the globals are declared as views of
// const data, and their mutable forms are handed out only to a code path
// that holds a DataWriteScope. Opening the scope joins the workers, and no
// worker starts while one is open, so no worker ever reads data part-way
// through a write; closing it marks the data changed, so a pass context
// taken later sees the change by comparing stamps, never the data.
#pragma once

#include <cstdint>
#include <initializer_list>

// What a scope may write, each with its own stamp.
enum class TracedData : unsigned {
    grid,           // the voxel words and the extents
    derived,        // gradients, block map and ranges, the compact copy
    tf_colors,      // the colour table
    tf_opacity,     // the opacity table
    image_buffers,  // the render image's buffers, scratch and file images
    count
};

class DataWriteScope {
  public:
    // Joins the render workers (nothing when none runs). `what`: the data the
    // scope writes, named where it opens; a scope that names none moves only
    // traced_data_stamp.
    DataWriteScope(std::initializer_list<TracedData> what);
    // Bumps traced_data_stamp and the stamps of what was written, and
    // buffer_generation when something was replaced.
    ~DataWriteScope();
    DataWriteScope(const DataWriteScope&) = delete;
    DataWriteScope& operator=(const DataWriteScope&) = delete;

    // Called by the accessor that hands out the mutable form of `what`, for a
    // scope that learns only there what it writes. The derived data and the
    // image buffers are only ever written whole, in new or rebuilt arrays, so
    // writing them replaces them.
    void writes(TracedData what);
    // Called where `what` gets new storage or new extents (the grid's): a
    // pass part-way through holds the old ones and must end.
    void replaces(TracedData what);

  private:
    static unsigned bit(TracedData what) { return 1u << static_cast<unsigned>(what); }

    unsigned written_ = 0;
    bool replaced_ = false;
};

// True while a DataWriteScope is open (scopes nest: a pump inside one may
// open another).
bool data_write_open();

// Bumped at the end of every DataWriteScope: a word traced under another stamp
// may have read data that has changed since.
extern const uint64_t& traced_data_stamp;

// Bumped at the end of every DataWriteScope that took the mutable form of
// `what`.
uint64_t written_stamp(TracedData what);

// Bumped at the end of every DataWriteScope that replaced data, so a pass
// interrupted by a pump can tell that its world changed.
extern const uint32_t& buffer_generation;
