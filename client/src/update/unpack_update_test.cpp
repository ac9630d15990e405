#include "update/unpack_update.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "update/update_test_support.h"

namespace quill {
namespace {

using update_test::FixtureEntry;
using update_test::make_zip;
using update_test::mode_of;
using update_test::program_like_bytes;
using update_test::TempDir;
using update_test::write_file;
using Json = nlohmann::json;

// The umask is process-wide: each test that looks at modes sets it and puts it back.
class Umask {
public:
    explicit Umask(mode_t m) : old_(::umask(m)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

// A small bundle update: program, a resource with a non-ASCII name, an empty folder, and one
// file long enough to take several reads and writes, with matches up to 60,000 bytes back
// (past Deflate's 32 KiB window).
std::vector<FixtureEntry> bundle_entries() {
    return {
        {"B.app/", "", true},
        {"B.app/Contents/", "", true},
        {"B.app/Contents/MacOS/", "", true},
        {"B.app/Contents/MacOS/quillrow-rts", "#!/bin/sh\n" + program_like_bytes(3'000, 1), false, 0100700},
        {"B.app/Contents/Resources/bots/été.py", "print('hi')\n", false, 0100644},
        {"B.app/Contents/Resources/sdk/big.bin", program_like_bytes(3 * STREAM_PIECE, 2), false, 0104775},
        {"B.app/Contents/Resources/empty/", "", true},
    };
}

void expect_bundle_staged(const std::filesystem::path& staging, const std::vector<FixtureEntry>& want) {
    EXPECT_EQ(read_whole_file(staging / "Contents/MacOS/quillrow-rts"), want[3].bytes);
    EXPECT_EQ(read_whole_file(staging / "Contents/Resources/bots/été.py"), want[4].bytes);
    EXPECT_EQ(read_whole_file(staging / "Contents/Resources/sdk/big.bin"), want[5].bytes);
    EXPECT_TRUE(std::filesystem::is_directory(staging / "Contents/Resources/empty"));
    EXPECT_FALSE(std::filesystem::exists(staging / "B.app"));
    EXPECT_EQ(mode_of(staging / "Contents/MacOS/quillrow-rts"), 0755u);  // made runnable at the end
}

TEST(UnpackUpdate, EveryMethodAndToolUnpacksABundle) {
    const struct {
        const char* tool;
        Json method;
        Json options;
    } cases[] = {
        {"zipfile", 0, {}},
        {"zipfile", 8, {}},
        {"zipfile", 12, {}},
        {"zipfile", 14, {}},  // LZMA with an end marker
        {"zipfile", 8, {{"stream", true}}},  // data descriptors after every entry
        {"7zz", "Deflate64", {}},
        {"7zz", "LZMA", {}},
        {"7zz", "LZMA:eos=off", {}},  // LZMA ended by its size alone
        {"7zz", "xz", {}},
        {"7zz", "BZip2", {}},
        {"raw", 93, {}},  // zstd
        {"raw", 95, {}},  // xz, our own writer
    };
    const Umask umask(022);
    const std::vector<FixtureEntry> entries = bundle_entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tool << " " << c.method.dump() << " " << c.options.dump());
        TempDir dir;
        make_zip(dir / "update.zip", c.tool, c.method, entries, c.options);
        Status s = unpack_update(UnpackJob{dir / "update.zip", dir / "B.app.new", true});
        ASSERT_TRUE(s) << s.message();
        expect_bundle_staged(dir / "B.app.new", entries);
        // Recorded modes are kept, masked to the permission bits (no set-user-id).
        EXPECT_EQ(mode_of(dir / "B.app.new/Contents/Resources/sdk/big.bin"), 0775u);
        EXPECT_EQ(mode_of(dir / "B.app.new/Contents/Resources/bots/été.py"), 0644u);
        EXPECT_FALSE(std::filesystem::exists(dir / "update.zip"));  // deleted after success
    }
}

TEST(UnpackUpdate, InstallFolderUpdateKeepsWholeNamesAndMakesTheProgramRunnable) {
    const Umask umask(027);
    TempDir dir;
    make_zip(dir / "u.zip", "zipfile", 8,
             {{"quillrow.exe", "#!/bin/sh\nnew program", false, 0100600},
              {"sdk/quillrow_sdk.py", "sdk", false, 0100644},
              {"bots/simple.py", "bot", false, 0100644}});
    // A stale file from an earlier attempt must not survive into the new staging folder.
    write_file(dir / "_update_staging/stale.txt", "old");
    Status s = unpack_update(UnpackJob{dir / "u.zip", dir / "_update_staging", false});
    ASSERT_TRUE(s) << s.message();
    EXPECT_EQ(read_whole_file(dir / "_update_staging/quillrow.exe"), "#!/bin/sh\nnew program");
    EXPECT_EQ(read_whole_file(dir / "_update_staging/sdk/quillrow_sdk.py"), "sdk");
    EXPECT_EQ(read_whole_file(dir / "_update_staging/bots/simple.py"), "bot");
    EXPECT_FALSE(std::filesystem::exists(dir / "_update_staging/stale.txt"));
    EXPECT_EQ(mode_of(dir / "_update_staging/quillrow.exe"), 0755u);
    // Without a bundle the recorded modes are not applied: created 0666 under the caller's umask.
    EXPECT_EQ(mode_of(dir / "_update_staging/bots/simple.py"), 0640u);
}

// "d/d/.../d/": `depth` folders, one inside the other.
std::string deep_name(size_t depth) {
    std::string name;
    for (size_t i = 0; i < depth; ++i) name += "d/";
    return name;
}

// A hostile or broken archive: what unpacking says, and that nothing lands outside staging.
TEST(UnpackUpdate, HostileArchivesFailOrAreSkippedInsideStaging) {
    const std::string exe = "#!/bin/sh\n";
    const FixtureEntry program{"B.app/Contents/MacOS/quillrow-rts", exe};
    const struct {
        const char* name;
        std::vector<FixtureEntry> entries;
        const char* error;  // nullptr: succeeds, the bad entry skipped
    } cases[] = {
        {"climbs out of the archive root", {program, {"../evil.txt", "x"}}, nullptr},
        {"climbs out once the bundle folder is dropped",
         {program, {"X/../B.app/Contents/MacOS/quillrow-rts", "evil"}, {"X/../evil.txt", "x"}}, nullptr},
        {"absolute name", {program, {"/tmp/quillrow-absolute-evil.txt", "x"}}, nullptr},
        {"link entry, then a file through it",
         {program,
          {"B.app/Contents/link", "", false, 0, {{"symlink", ".."}}},
          {"B.app/Contents/link/evil.txt", "x"}},
         nullptr},
        {"declared size smaller than the data",
         {{"B.app/Contents/MacOS/quillrow-rts", "0123456789", false, 0, {{"declared_size", 4}}}},
         "Extract copy error: B.app/Contents/MacOS/quillrow-rts: entry data is longer than its declared size"},
        {"declared size larger than the data",
         {{"B.app/Contents/MacOS/quillrow-rts", "0123456789", false, 0, {{"declared_size", 11}}}},
         "Extract copy error: B.app/Contents/MacOS/quillrow-rts: entry data is shorter than its declared size"},
        {"deflate bomb: expands far past its declared size",
         {{"B.app/Contents/MacOS/quillrow-rts", std::string(5'000'000, '\0'), false, 0,
           {{"method", 8}, {"declared_size", 1000}}}},
         "Extract copy error: B.app/Contents/MacOS/quillrow-rts: entry data is longer than its declared size"},
        {"wrong CRC-32", {{"B.app/Contents/MacOS/quillrow-rts", "abc", false, 0, {{"crc", 1}}}},
         "Extract copy error: B.app/Contents/MacOS/quillrow-rts: CRC-32 mismatch"},
        {"encrypted entry", {program, {"B.app/secret", "x", false, 0, {{"flags", 1}}}},
         "Zip entry error: B.app/secret: encrypted entries are not supported"},
        {"unknown method", {program, {"B.app/ppmd", "x", false, 0, {{"method_field", 98}}}},
         "Zip entry error: B.app/ppmd: unsupported compression method 98"},
        {"bomb: declared sizes beyond the limit",
         {program, {"B.app/huge", "x", false, 0, {{"declared_size", 0xFFFFFFF0u}}},
          {"B.app/huge2", "x", false, 0, {{"declared_size", 0xFFFFFFF0u}}}},
         "Invalid zip: the update unpacks to more than 4096 MiB"},
        {"no program", {{"B.app/Contents/readme.txt", "x"}}, "Invalid zip: the update holds no Contents/MacOS/quillrow-rts"},
        {"program is a folder", {{"B.app/Contents/MacOS/quillrow-rts/", "", true}},
         "Invalid zip: the update holds no Contents/MacOS/quillrow-rts"},
        {"program is empty", {{"B.app/Contents/MacOS/quillrow-rts", ""}},
         "Invalid zip: the update's Contents/MacOS/quillrow-rts is not a program this system can start"},
        {"program is text without a #! line", {{"B.app/Contents/MacOS/quillrow-rts", "echo new\n"}},
         "Invalid zip: the update's Contents/MacOS/quillrow-rts is not a program this system can start"},
        {"program is for another system", {{"B.app/Contents/MacOS/quillrow-rts", "MZ\x90\x00 a Windows program"}},
         "Invalid zip: the update's Contents/MacOS/quillrow-rts is not a program this system can start"},
        {"more entries than the limit, folders counting too",
         {program, {"B.app/{}/", "", true, 0, {{"copies", MAX_ZIP_ENTRIES}}}},
         "Invalid zip: the archive holds more than 100000 entries"},
        {"few entries whose names imply more folders than the limit",
         {program, {"B.app/0/" + deep_name(25'000), "", true}, {"B.app/1/" + deep_name(25'000), "", true},
          {"B.app/2/" + deep_name(25'000), "", true}, {"B.app/3/" + deep_name(25'000) + "f.txt", "x"}},
         "Invalid zip: the update unpacks to more than 100000 files and folders"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        make_zip(dir / "in/u.zip", "raw", 0, c.entries);
        write_file(dir / "in/B.app/Contents/MacOS/quillrow-rts", "installed");
        Status s = unpack_update(UnpackJob{dir / "in/u.zip", dir / "in/B.app.new", true});
        if (c.error != nullptr) {
            ASSERT_FALSE(s);
            EXPECT_EQ(s.message(), c.error);
            EXPECT_TRUE(std::filesystem::exists(dir / "in/u.zip"));  // kept after a failure
            if (std::string_view(c.error).find("more than") != std::string_view::npos) {
                EXPECT_FALSE(std::filesystem::exists(dir / "in/B.app.new"));  // refused before writing
            }
        } else {
            ASSERT_TRUE(s) << s.message();
            EXPECT_EQ(read_whole_file(dir / "in/B.app.new/Contents/MacOS/quillrow-rts"), exe);
        }
        // Never outside staging, never written through a link.
        EXPECT_EQ(read_whole_file(dir / "in/B.app/Contents/MacOS/quillrow-rts"), "installed");
        EXPECT_FALSE(std::filesystem::exists(dir / "evil.txt"));
        EXPECT_FALSE(std::filesystem::exists(dir / "in/evil.txt"));
        EXPECT_FALSE(std::filesystem::exists("/tmp/quillrow-absolute-evil.txt"));
        for (const auto& p : std::filesystem::recursive_directory_iterator(dir.path())) {
            EXPECT_FALSE(p.is_symlink()) << p.path();
        }
        // Never more than the declared size on disk.
        const std::filesystem::path staged = dir / "in/B.app.new/Contents/MacOS/quillrow-rts";
        if (std::string(c.name) == "declared size smaller than the data") {
            EXPECT_LE(std::filesystem::file_size(staged), 4u);
        }
        if (std::string(c.name).starts_with("deflate bomb")) {
            EXPECT_LE(std::filesystem::file_size(staged), 1000u);
        }
    }
}

ZipEntry entry_named(std::string name, uint64_t size = 0, uint32_t mode = 0) {
    ZipEntry e;
    e.name = std::move(name);
    e.uncompressed_size = size;
    if (mode != 0) {
        e.made_by = 3 << 8;  // Unix
        e.external_attributes = mode << 16;
    }
    return e;
}

// Each file in whole blocks (an empty one still takes one), each folder a block, whether an
// entry names it or a deeper name implies it, and each counted once.
TEST(UnpackUpdate, TotalsCostEveryFileAndFolderAtLeastABlock) {
    constexpr uint64_t BLOCK = 4096;
    const struct {
        const char* name;
        bool bundle;
        std::vector<ZipEntry> entries;
        UnpackTotals want;
    } cases[] = {
        {"folder entries",
         true,
         {entry_named("B.app/"), entry_named("B.app/a/"), entry_named("B.app/a/b/"), entry_named("B.app/c/")},
         {0, 3, 0, 3 * BLOCK}},
        {"files",
         true,
         {entry_named("B.app/empty"), entry_named("B.app/one", 1), entry_named("B.app/full", BLOCK),
          entry_named("B.app/over", BLOCK + 1)},
         {4, 0, 2 * BLOCK + 2, 5 * BLOCK}},
        {"folders implied by deeper names",
         true,
         {entry_named("B.app/a/b/c.txt", 10), entry_named("B.app/a/b/d.txt", 10), entry_named("B.app/a/e/"),
          entry_named("B.app/a/"), entry_named("B.app/x/a/b/c.txt", 10)},
         {3, 6, 30, 9 * BLOCK}},
        {"skipped entries",
         true,
         {entry_named("../up.txt", 100), entry_named("B.app/link", 100, 0120777), entry_named("/abs/", 0)},
         {0, 0, 0, 0}},
        {"an install folder's names kept whole",
         false,
         {entry_named("quillrow.exe", 10), entry_named("sdk/"), entry_named("sdk/a.py", 10)},
         {2, 1, 20, 3 * BLOCK}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZipDirectory dir;
        dir.entries = c.entries;
        const Result<UnpackTotals> t = unpack_totals(dir, c.bundle, BLOCK);
        ASSERT_TRUE(t) << t.message();
        EXPECT_EQ(t->files, c.want.files);
        EXPECT_EQ(t->folders, c.want.folders);
        EXPECT_EQ(t->bytes, c.want.bytes);
        EXPECT_EQ(t->disk_bytes, c.want.disk_bytes);
    }
}

// A small file system of its own (a 96 MiB tmpfs) mounted on `folder`, seen by no other
// process: it lives in the mount namespace of a child that holds it until the end of the test,
// and is reached through that child's /proc root. Needs unshare(1) and user namespaces.
class SmallDisk {
public:
    static constexpr uint64_t BYTES = uint64_t{96} << 20;

    explicit SmallDisk(const std::filesystem::path& folder) : child_(mount_on(folder), true) {
        mounted_ = child_.started() && child_.read_line(test::STUCK_AFTER) == "mounted";
        path_ = "/proc/" + std::to_string(child_.pid()) + "/root" + folder.string();
    }

    bool mounted() const { return mounted_; }
    const std::filesystem::path& path() const { return path_; }

private:
    // The child's arguments, once the folder to mount on is there.
    static std::vector<std::string> mount_on(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        return {"unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                "mount -t tmpfs -o size=" + std::to_string(BYTES >> 20) + "m tmpfs \"$0\" && echo mounted && exec cat",
                folder.string()};
    }

    ChildProcess child_;
    bool mounted_ = false;
    std::filesystem::path path_;
};

// Staging must leave 64 MiB free beside the update: on a 96 MiB disk an update that takes
// 48 MiB is refused before anything is written, while a small one unpacks.
TEST(UnpackUpdate, StagingLeavesRoomToSpareOnItsDisk) {
    TempDir dir;
    const SmallDisk disk(dir / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs of our own here (unshare --user --mount)";
    const struct {
        const char* name;
        uint64_t declared;  // of a 1-byte resource
        const char* error;
    } cases[] = {
        {"fits with room to spare", 1, nullptr},
        {"fits, but not with 64 MiB to spare", uint64_t{48} << 20,
         "Extract write error: not enough disk space (112 MiB needed, 96 MiB free)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_zip(dir / "u.zip", "raw", 0,
                 {{"B.app/Contents/MacOS/quillrow-rts", "#!/bin/sh\n"},
                  {"B.app/Contents/Resources/big.bin", "x", false, 0, {{"declared_size", c.declared}}}});
        const std::filesystem::path staging = disk.path() / "B.app.new";
        Status s = unpack_update(UnpackJob{dir / "u.zip", staging, true});
        if (c.error == nullptr) {
            ASSERT_TRUE(s) << s.message();
            EXPECT_EQ(read_whole_file(staging / "Contents/Resources/big.bin"), "x");
        } else {
            ASSERT_FALSE(s);
            EXPECT_EQ(s.message(), c.error);
            EXPECT_FALSE(std::filesystem::exists(staging));
        }
    }
}

// The soft limit on open files, lowered for one test to macOS's default for programs.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = std::min(soft, old_.rlim_cur);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }

private:
    rlimit old_{};
};

// A folder chain deeper than the open-file limit (a remover that keeps a folder open per level
// gives up there), left in staging by an update that failed, is gone before the next update is
// unpacked there.
TEST(UnpackUpdate, StagingLeftoversOfAnyDepthAreRemovedFirst) {
    TempDir dir;
    make_zip(dir / "failed.zip", "raw", 0, {{"B.app/" + deep_name(1'000), "", true}});  // and no program
    make_zip(dir / "next.zip", "raw", 0, {{"B.app/Contents/MacOS/quillrow-rts", "#!new"}});
    const OpenFileLimit limit(256);
    Status first = unpack_update(UnpackJob{dir / "failed.zip", dir / "B.app.new", true});
    ASSERT_FALSE(first);
    EXPECT_EQ(first.message(), "Invalid zip: the update holds no Contents/MacOS/quillrow-rts");
    ASSERT_TRUE(std::filesystem::is_directory(dir / ("B.app.new/" + deep_name(1'000))));

    Status second = unpack_update(UnpackJob{dir / "next.zip", dir / "B.app.new", true});
    ASSERT_TRUE(second) << second.message();
    std::vector<std::string> staged;
    for (const auto& p : std::filesystem::directory_iterator(dir / "B.app.new")) {
        staged.push_back(p.path().filename().string());
    }
    EXPECT_EQ(staged, std::vector<std::string>{"Contents"});
    EXPECT_EQ(read_whole_file(dir / "B.app.new/Contents/MacOS/quillrow-rts"), "#!new");
}

TEST(UnpackUpdate, NamesComeFromTheCentralDirectory) {
    TempDir dir;
    make_zip(dir / "u.zip", "raw", 8,
             {{"B.app/Contents/MacOS/quillrow-rts", "#!prog", false, 0, {{"local_name", "../../escaped"}}}});
    Status s = unpack_update(UnpackJob{dir / "u.zip", dir / "B.app.new", true});
    ASSERT_TRUE(s) << s.message();
    EXPECT_EQ(read_whole_file(dir / "B.app.new/Contents/MacOS/quillrow-rts"), "#!prog");
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escaped"));
}

TEST(UnpackUpdate, ArchiveThatIsNotThereOrNotAZip) {
    TempDir dir;
    make_zip(dir / "real.zip", "zipfile", 0, {{"B.app/Contents/MacOS/quillrow-rts", "p"}});
    std::filesystem::create_symlink(dir / "real.zip", dir / "link.zip");
    write_file(dir / "garbage.zip", std::string(5000, 'G'));
    std::string truncated = read_whole_file(dir / "real.zip");
    write_file(dir / "truncated.zip", truncated.substr(0, truncated.size() - 10));
    const struct {
        const char* file;
        const char* error;
    } cases[] = {
        {"missing.zip", "Can't open zip: No such file or directory"},
        {"link.zip", "Can't open zip: Too many levels of symbolic links"},
        {"garbage.zip", "Invalid zip: no end of central directory record"},
        {"truncated.zip", "Invalid zip: no end of central directory record"},
        {".", "Can't open zip: not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Status s = unpack_update(UnpackJob{dir / c.file, dir / "B.app.new", true});
        ASSERT_FALSE(s);
        EXPECT_EQ(s.message(), c.error);
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "real.zip"));  // the link's target is untouched
}

TEST(UnpackUpdate, CorruptCompressedDataFailsAsACopyError) {
    const struct {
        const char* tool;
        Json method;
    } cases[] = {{"zipfile", 0},  // stored: only the CRC-32 can tell
                 {"zipfile", 8}, {"7zz", "Deflate64"}, {"zipfile", 12}, {"zipfile", 14},
                 {"7zz", "LZMA:eos=off"}, {"raw", 93}, {"raw", 95}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method.dump());
        TempDir dir;
        const std::string data = program_like_bytes(200'000, 5);
        make_zip(dir / "u.zip", c.tool, c.method, {{"B.app/Contents/MacOS/quillrow-rts", data}});
        std::string zip = read_whole_file(dir / "u.zip");
        // Scramble the middle of the compressed data (the central directory at the end stays).
        for (size_t i = zip.size() / 3; i < zip.size() / 3 + 64; ++i) zip[i] = static_cast<char>(zip[i] ^ 0x5A);
        write_file(dir / "u.zip", zip);
        Status s = unpack_update(UnpackJob{dir / "u.zip", dir / "B.app.new", true});
        ASSERT_FALSE(s);
        EXPECT_EQ(s.message().rfind("Extract copy error: B.app/Contents/MacOS/quillrow-rts: ", 0), 0u) << s.message();
    }
}

}  // namespace
}  // namespace quill
