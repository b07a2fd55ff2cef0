// Files written whole or not at all: a frame on a disk that fills up (simulated by a file-size
// limit, which makes write() fail as ENOSPC would) leaves neither a cut file under the final
// name nor a temporary beside it.
#include "core/KeBmp.h"
#include "core/KeFileOut.h"
#include "support/file_text.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace kolm;

namespace {

std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Writes bigger than `limit` bytes fail with EFBIG while it is in force.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = m_saved;
        l.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

TEST(FileOut, WholeOrNotAtAll) {
    ScratchDir dir;
    ASSERT_TRUE(dir.create("/tmp/kolm-file-out-"));
    const std::string path = dir.path + "/f_000000.bmp";
    std::vector<uint8_t> rgb(64 * 48 * 3, 0x80);

    ASSERT_TRUE(keWriteBmp24(path.c_str(), 64, 48, rgb.data()));
    const std::string first = kolmtest::readFile(path);
    EXPECT_EQ(first.size(), 54u + 64u * 48u * 3u);
    EXPECT_EQ(names(dir.path), std::vector<std::string>{"f_000000.bmp"});

    // The disk "fills up" in the middle of the next frame: the old file stays as it was, and
    // no temporary is left.
    std::vector<uint8_t> other(64 * 48 * 3, 0x20);
    {
        FileSizeLimit limit(4096);
        errno = 0;
        EXPECT_FALSE(keWriteBmp24(path.c_str(), 64, 48, other.data()));
        EXPECT_EQ(errno, EFBIG);
        EXPECT_FALSE(keWriteBmp24((dir.path + "/f_000001.bmp").c_str(), 64, 48, other.data()));
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(kolmtest::readFile(path), first);
    EXPECT_EQ(names(dir.path), std::vector<std::string>{"f_000000.bmp"});

    // Replacing works once there is room again; the file has the usual mode.
    ASSERT_TRUE(keWriteFileWhole(path.c_str(), "abc", 3));
    EXPECT_EQ(kolmtest::readFile(path), "abc");
    std::ofstream(dir.path + "/plain") << "x";
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::status(dir.path + "/plain").permissions());
    std::filesystem::remove(dir.path + "/plain");

    // A missing folder is the caller's to make: the reason is kept.
    errno = 0;
    EXPECT_FALSE(keWriteFileWhole((dir.path + "/missing/f.bmp").c_str(), "abc", 3));
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
