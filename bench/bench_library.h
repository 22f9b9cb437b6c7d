// A music library that looks like a real one, made once per build tree and reused:
// 1,000 distinct MP3 files of 3.2-4.9 MB in four kinds (LAME CBR with an Info header,
// LAME VBR with a Xing header, FFmpeg's encoder, LAME CBR with no header frame), with
// ID3v2.3 tags in UTF-16 or Latin-1 and ID3v2.4 tags in UTF-8, 80 % with a ~200 KB JPEG
// picture, 40 % with an ID3v1 block and a third with Chinese texts (and names); and a
// second folder of 10,000 names, ten hard links to each of the 1,000 files.
//
// Encoding 1,000 files would take long: each kind is encoded once from a six-minute
// source, and every file is a different run of that kind's frames with its header
// frame's counts patched to match, behind its own tag.
#pragma once

#include <string>
#include <vector>

namespace mf::bench {

struct Library {
    std::string folder_1000, folder_10000;
    std::vector<std::string> files_1000, files_10000;  // full paths, in no particular order
};

// Makes what is missing (printing progress to stderr); exits the program when a tool fails.
Library bench_library();

// Drops the file's cached pages, so that the next read comes from the disk.
void drop_cached_pages(const std::string& path);

}  // namespace mf::bench
