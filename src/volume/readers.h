// The volume formats the program reads, in one table: the file names each
// one takes, its decoder from memory and its loader. Load dispatch and the
// fuzz entry points pick their readers here.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "volume/load.h"

// Decodes a whole file held in memory into `out`, touching no global. False
// with `error` set when the file is malformed or memory runs out.
using VolumeDecoder = bool (*)(std::span<const uint8_t> file, DecodedVolume& out, std::string& error);
// Loads a file as the program's volume. False, after one line on stdout, when
// it cannot be opened or is refused; the previous volume then stays exactly
// as it was.
using VolumeLoader = bool (*)(const char* path);

struct VolumeReader {
    const char* name;
    // A name ending in one of these, case as written, picks the reader; the
    // reader without any takes every name no other one takes.
    const char* suffixes[2];
    const char* announcement;  // printed when a name picks the reader, or null
    VolumeDecoder decode;
    VolumeLoader load;
    uint32_t max_extent;  // the largest grid extent the decoder builds
};

enum class VolumeFormat { dat, kvx, vox };

const VolumeReader& volume_reader(VolumeFormat format);
// Every reader, in the order of VolumeFormat.
std::span<const VolumeReader> volume_readers();
// The reader whose suffix ends `name`, else the raw reader.
const VolumeReader& volume_reader_for(const char* name);
