#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/fixture_files.h"
#include "media/media_length.h"
#include "text/encoding.h"

namespace mf::media {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file measured through a descriptor it already has open, with any part of its front
// already read, measures exactly as the file named by its path: cut anywhere, with an
// ID3v2 tag in front (whose end is where the loader's tag reading stops) or without.
TEST(OpenFileLength, TheFrontAlreadyReadChangesNothing) {
    for (const char* name : {"noise_tags.mp3", "noise_cbr_bare.mp3", "noise_vbr_bare.mp3", "noise_vbr.mp3",
                             "noise_ffmpeg.mp3", "noise.wav", "noise.wma", "tempo.mid", "cut.mp3"}) {
        SCOPED_TRACE(name);
        const std::string path = test::fixture(name);
        const std::vector<std::uint8_t> file = bytes_of(path);
        const int expected = media_file_length_ms(text_from_utf8(path));
        ASSERT_GT(expected, 0);
        std::size_t tag = 0;
        if (file.size() > 10 && file[0] == 'I' && file[1] == 'D' && file[2] == '3')
            tag = 10 + (std::size_t(file[6]) << 21 | std::size_t(file[7]) << 14 | std::size_t(file[8]) << 7 | file[9]);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (std::size_t front : {std::size_t(0), std::size_t(3), std::size_t(10), tag, tag + 1, tag + 5000,
                                  file.size() / 2, file.size() - 1, file.size()}) {
            front = std::min(front, file.size());
            EXPECT_EQ(media_length_ms_of_open_file(fd, file.size(), std::span(file.data(), front)), expected) << front;
        }
        ::close(fd);
    }
}

TEST(OpenFileLength, NoFileOrAnEmptyOneIsZero) {
    EXPECT_EQ(media_length_ms_of_open_file(-1, 1000), 0);
    const std::string dir = test::scratch_dir();
    std::ofstream(dir + "/empty.mp3").close();
    const int fd = ::open((dir + "/empty.mp3").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(media_length_ms_of_open_file(fd, 0), 0);
    ::close(fd);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mf::media
