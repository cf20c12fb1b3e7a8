#pragma once

#include <cstddef>

// Layout of the asset table that the build generates from the assets/ folder.
namespace brivane::host::embedded {

struct Blob
{
    const unsigned char *data;
    std::size_t compressedSize;
    std::size_t size;
};

struct Entry
{
    const char *path;
    std::size_t blob;
};

extern const Blob blobs[];
extern const std::size_t blobCount;
extern const Entry entries[]; // sorted by path
extern const std::size_t entryCount;

} // namespace brivane::host::embedded
