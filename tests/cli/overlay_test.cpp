// Black-box cases on an overlay mount, as in a container: the input by the
// name of its other layer is the listing, and a copy of it is another file.

#include "cli_case.h"

#include "same_text.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace cli;

// Where the upper layer lies: beside the lower one, or on a file system of
// its own (a tmpfs, gone with the mount), where xino gives the inode numbers
// of each layer a range of their own; or beside it with metacopy, where a
// change of owner or time copies up only the file's metadata, its data read
// from the lower file still.
enum class Layers { one_file_system, apart_with_xino, metacopy };

// One directory seen through an overlay mount, as in a container, and as the
// upper layer itself: two devices, one inode number for each file.
struct Overlay {
    Layers layers;
    fs::path lower;
    fs::path apart;
    fs::path upper;
    fs::path work;
    fs::path merged;
    std::string failure;
    bool apart_mounted = false;
    bool mounted = false;
    Overlay(const fs::path& directory, Layers layers_wanted)
        : layers(layers_wanted)
        , lower(directory / "lower")
        , apart(directory / "apart")
        , upper((layers == Layers::apart_with_xino ? apart : directory) / "upper")
        , work((layers == Layers::apart_with_xino ? apart : directory) / "work")
        , merged(directory / "merged")
    {
        if (layers == Layers::apart_with_xino) {
            fs::create_directory(apart);
            apart_mounted = mount("tmpfs", apart.c_str(), "tmpfs", 0, nullptr) == 0;
            if (!apart_mounted)
                failure = std::strerror(errno);
        }
        for (const fs::path& path : {lower, upper, work, merged})
            fs::create_directory(path);
    }
    // The layers are filled first: a layer changed under a mounted overlay
    // gives no defined view. Returns why it would not mount, or "".
    std::string mount_layers()
    {
        if (!failure.empty())
            return failure;
        const std::string options = "lowerdir=" + lower.string() + ",upperdir=" + upper.string()
            + ",workdir=" + work.string() + (layers == Layers::apart_with_xino ? ",xino=on" : "")
            + (layers == Layers::metacopy ? ",metacopy=on" : "");
        mounted = mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) == 0;
        return mounted ? "" : std::strerror(errno);
    }
    ~Overlay()
    {
        // Detached, so that a process still standing in it cannot keep it.
        if (mounted)
            umount2(merged.c_str(), MNT_DETACH);
        if (apart_mounted)
            umount2(apart.c_str(), MNT_DETACH);
    }
};

// The listing's modification time set through the merged directory, which
// copies a file of the lower layer up: the copy keeps the inode number.
void set_listing_time(const Overlay& overlay, time_t seconds, long nanoseconds)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    utimensat(AT_FDCWD, (overlay.merged / "zevtext.lst").c_str(), times, 0);
}

timespec lower_listing_time(const Overlay& overlay)
{
    struct stat status;
    stat((overlay.lower / "zevtext.lst").c_str(), &status);
    return status.st_mtim;
}

// What a container does to a file it changes: any open for writing copies
// it up, and the copy has an inode number of its own in the upper layer.
void copy_up(const Overlay& overlay)
{
    close(open((overlay.merged / "zevtext.lst").c_str(), O_WRONLY | O_APPEND));
}

// The merged file rewritten as content, its time kept: the same inode
// number, size and time as the lower file, other bytes.
void rewrite_keeping_time(const Overlay& overlay, const std::string& content)
{
    const timespec time = lower_listing_time(overlay);
    write_file(overlay.merged / "zevtext.lst", content);
    set_listing_time(overlay, time.tv_sec, time.tv_nsec);
}

struct OverlayCase {
    const char* name = "";
    const char* layer = ""; // where zevtext.lst, holding SAMPLE, is made
    std::function<void(const Overlay&)> change = nullptr; // then, through the merged directory
    const char* directory = ""; // where the program runs
    std::string input = {};
    std::string out = {};
    int status = 0;
    Files after = {}; // in the layers, once unmounted
    const char* launcher_cannot_tell = nullptr; // why a launcher's platform cannot tell the files apart
    Layers layers = Layers::one_file_system;
    std::string faults = {}; // for the preloaded fault shim
};

class OverlayTest : public testing::TestWithParam<OverlayCase> { };

TEST_P(OverlayTest, InputKeptCopyListed)
{
    const OverlayCase& c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount an overlay";
    if (launcher_has("captured-only"))
        GTEST_SKIP() << "DOSBox mounts the run's directory alone, so a path up out of it reaches nothing";
    if (!launcher_keeps_host() && c.launcher_cannot_tell)
        GTEST_SKIP() << c.launcher_cannot_tell;
    if (const char* reason = c.faults.empty() ? nullptr : reason_to_skip(Needs::faults))
        GTEST_SKIP() << reason;
    ScratchDirectory scratch;
    Result result;
    {
        Overlay overlay(scratch.path, c.layers);
        write_file(scratch.path / c.layer / "zevtext.lst", SAMPLE);
        if (const std::string failure = overlay.mount_layers(); !failure.empty())
            GTEST_SKIP() << "the overlay would not mount: " << failure;
        if (c.change)
            c.change(overlay);
        result = run_program(scratch.path / c.directory, {.args = {c.input}, .faults = c.faults});
    }
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
    EXPECT_PRED_FORMAT2(same_files, comparable(files_in(scratch.path)), comparable(c.after));
}

INSTANTIATE_TEST_SUITE_P(Overlays, OverlayTest,
    testing::Values(OverlayCase {.name = "input_by_its_upper_path",
                        .layer = "upper",
                        .directory = "merged",
                        .input = "../upper/zevtext.lst",
                        .out = CREATE_FAILED,
                        .status = 10,
                        .after = {{"upper/zevtext.lst", SAMPLE}}},
        // The input grows while the listing, the input by its other name,
        // is measured or compared with it: two sizes, or bytes that differ,
        // yet one file.
        OverlayCase {.name = "input_growing_while_measured",
            .layer = "upper",
            .directory = "merged",
            .input = "../upper/zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"upper/zevtext.lst", SAMPLE + "x"}},
            .faults = "grow_after_fstat=3"},
        OverlayCase {.name = "input_growing_while_compared",
            .layer = "upper",
            .directory = "merged",
            .input = "../upper/zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"upper/zevtext.lst", SAMPLE + "x"}},
            .faults = "grow_after_read=2"},
        OverlayCase {.name = "input_by_its_merged_path",
            .layer = "upper",
            .directory = "upper",
            .input = "../merged/zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"upper/zevtext.lst", SAMPLE}}},
        // The lower layer is the listing, the input that file seen through
        // the overlay, whose xino sets the highest bits of its inode number.
        OverlayCase {.name = "input_by_its_merged_path_with_layered_inode_numbers",
            .layer = "lower",
            .directory = "lower",
            .input = "../merged/zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"lower/zevtext.lst", SAMPLE}},
            .layers = Layers::apart_with_xino},
        // Copied up, the merged file keeps the lower file's inode number and
        // the upper file has its own: two numbers for one file, both ways.
        OverlayCase {.name = "copied_up_input_by_its_upper_path",
            .layer = "lower",
            .change = copy_up,
            .directory = "merged",
            .input = "../upper/zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"lower/zevtext.lst", SAMPLE}, {"upper/zevtext.lst", SAMPLE}}},
        OverlayCase {.name = "copied_up_input_by_its_merged_path",
            .layer = "lower",
            .change = copy_up,
            .directory = "upper",
            .input = "../merged/zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"lower/zevtext.lst", SAMPLE}, {"upper/zevtext.lst", SAMPLE}}},
        // With metacopy the merged file's data is the lower file's; its upper
        // file holds only a hole of its size.
        OverlayCase {.name = "metacopied_input_by_its_merged_path_in_the_lower_layer",
            .layer = "lower",
            .change =
                [](const Overlay& overlay) {
                    const fs::path merged = overlay.merged / "zevtext.lst";
                    chown(merged.c_str(), NOBODY, NOGROUP);
                    utimensat(AT_FDCWD, merged.c_str(), nullptr, 0);
                },
            .directory = "lower",
            .input = "../merged/zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"lower/zevtext.lst", SAMPLE}, {"upper/zevtext.lst", std::string(SAMPLE.size(), '\0')}},
            .layers = Layers::metacopy},
        // A copy up that holds the input's bytes is refused, which loses
        // nothing; one of another size and start, or the same size but other
        // bytes, is another file, however alike its inode number and time.
        OverlayCase {.name = "copy_with_another_time_refused",
            .layer = "lower",
            .change = [](const Overlay& overlay) { set_listing_time(overlay, 1577836800, 0); },
            .directory = "merged",
            .input = "../lower/zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"lower/zevtext.lst", SAMPLE}, {"upper/zevtext.lst", SAMPLE}}},
        OverlayCase {.name = "copy_changed_in_its_last_byte_listed",
            .layer = "lower",
            .change = [](const Overlay& overlay) { rewrite_keeping_time(overlay, SAMPLE_BUT_ITS_LAST_BYTE); },
            .directory = "merged",
            .input = "../lower/zevtext.lst",
            .out = "",
            .status = 0,
            .after = {{"lower/zevtext.lst", SAMPLE}, {"upper/zevtext.lst", SAMPLE_LISTING}}},
        OverlayCase {.name = "copy_of_another_size_listed",
            .layer = "lower",
            .change = [](const Overlay& overlay) { rewrite_keeping_time(overlay, OLD + SAMPLE); },
            .directory = "merged",
            .input = "../lower/zevtext.lst",
            .out = "",
            .status = 0,
            .after = {{"lower/zevtext.lst", SAMPLE}, {"upper/zevtext.lst", SAMPLE_LISTING}}}),
    CaseName {});

} // namespace
