#include "update/zip_archive.h"

#include <gtest/gtest.h>

#include "update/update_test_support.h"

namespace quill {
namespace {

using update_test::make_zip;
using update_test::memory_read_at;
using update_test::TempDir;
using Json = nlohmann::json;

// `v` written little-endian over `bytes` bytes of `zip` at `at`.
void put_le(std::string& zip, size_t at, uint64_t v, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) zip[at + i] = static_cast<char>(v >> (8 * i));
}

// An end record for one disk that claims `entries` entries in `size` bytes at `offset`.
std::string end_record(uint16_t entries, uint32_t size, uint32_t offset) {
    std::string e("PK\x05\x06", 4);
    e.resize(22, '\0');
    put_le(e, 8, entries, 2);
    put_le(e, 10, entries, 2);
    put_le(e, 12, size, 4);
    put_le(e, 16, offset, 4);
    return e;
}

TEST(ZipDirectory, Zip64RecordsAPrefixAndNameEncodings) {
    const struct {
        const char* name;
        Json options;
    } cases[] = {
        {"plain", Json::object()},
        {"zip64 end records and extra fields", {{"zip64", true}}},
        {"a stub before the archive", {{"prefix_hex", std::string(2000, 'a')}}},
        {"both", {{"zip64", true}, {"prefix_hex", "cafe"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        make_zip(dir / "a.zip", "raw", 8,
                 {{"B.app/Contents/MacOS/quillrow-rts", "program bytes", false, 0100755},
                  {"B.app/caf\u00e9.txt", "utf-8 name"},
                  {"", "cp437 name", false, 0, {{"name_hex", "422e6170702f828a2e747874"}}}},  // "B.app/éè.txt"
                 c.options);
        const std::string zip = read_whole_file(dir / "a.zip");
        const ReadAtFn read_at = memory_read_at(zip);
        Result<ZipDirectory> d = read_zip_directory(read_at, zip.size());
        ASSERT_TRUE(d) << d.message();
        ASSERT_EQ(d->entries.size(), 3u);
        EXPECT_EQ(d->entries[0].name, "B.app/Contents/MacOS/quillrow-rts");
        EXPECT_EQ(d->entries[1].name, "B.app/caf\u00e9.txt");
        EXPECT_EQ(d->entries[2].name, "B.app/\u00e9\u00e8.txt");
        EXPECT_EQ(zip_unix_mode(d->entries[0]), std::optional<uint32_t>(0100755));
        EXPECT_EQ(d->entries[1].uncompressed_size, 10u);
        Result<uint64_t> at = zip_entry_data_offset(read_at, *d, d->entries[1]);
        ASSERT_TRUE(at) << at.message();
        EXPECT_EQ(d->entries[1].method, ZIP_DEFLATE);
        EXPECT_LE(*at + d->entries[1].compressed_size, zip.size());
        EXPECT_EQ(zip.substr(*at - 6, 6), "\xc3\xa9.txt");  // the data starts right after the local name
    }
}

// Folder entries count like files: an archive of only folders, as many as allowed, is read
// whole; the same directory claiming one entry more is refused before any entry is read.
TEST(ZipDirectory, AnArchiveOfAsManyFoldersAsAllowedIsReadWhole) {
    TempDir dir;
    make_zip(dir / "a.zip", "raw", 0, {{"B.app/{}/", "", true, 0, {{"copies", MAX_ZIP_ENTRIES}}}});
    const std::string zip = read_whole_file(dir / "a.zip");
    Result<ZipDirectory> d = read_zip_directory(memory_read_at(zip), zip.size());
    ASSERT_TRUE(d) << d.message();
    ASSERT_EQ(d->entries.size(), MAX_ZIP_ENTRIES);
    EXPECT_EQ(d->entries.back().name, "B.app/99999/");
    EXPECT_TRUE(zip_entry_is_folder(d->entries.back()));

    // Past 65,535 entries the count is in the zip64 end record, before its locator and the end record.
    std::string one_more = zip;
    const size_t zip64_end = zip.size() - 22 - 20 - 56;
    ASSERT_EQ(one_more.substr(zip64_end, 4), std::string("PK\x06\x06", 4));
    put_le(one_more, zip64_end + 24, MAX_ZIP_ENTRIES + 1, 8);  // on this disk
    put_le(one_more, zip64_end + 32, MAX_ZIP_ENTRIES + 1, 8);  // in all
    Result<ZipDirectory> refused = read_zip_directory(memory_read_at(one_more), one_more.size());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.message(), "the archive holds more than 100000 entries");
}

TEST(ZipDirectory, DamagedArchivesFailWithAText) {
    TempDir dir;
    make_zip(dir / "a.zip", "raw", 0, {{"B.app/x", "abc"}, {"B.app/y", "def"}});
    const std::string good = read_whole_file(dir / "a.zip");
    const size_t end = good.size() - 22;
    auto patched = [&](size_t at, std::string bytes) {
        std::string z = good;
        z.replace(at, bytes.size(), bytes);
        return z;
    };
    const struct {
        const char* name;
        std::string zip;
        const char* error;
    } cases[] = {
        {"empty", "", "file too small to be a zip archive"},
        {"comment length past the end", patched(end + 20, std::string("\x05\x00", 2)), "no end of central directory record"},
        {"more entries than fit", patched(end + 8, std::string("\xff\x00\xff\x00", 4)),
         "entry count does not fit the central directory"},
        {"directory larger than the file", patched(end + 12, std::string("\xff\xff\xff\x00", 4)),
         "central directory larger than the file"},
        {"on two disks", patched(end + 4, std::string("\x01\x00", 2)), "multi-disk archives are not supported"},
        {"bad entry signature", patched(good.find("PK\x01\x02"), "PK\x09\x09"), "bad central directory entry signature"},
        // It fits the file, but a directory that large is refused before it is read in.
        {"directory past its limit",
         std::string(MAX_CENTRAL_DIRECTORY_BYTES + 1, '\0') +
             end_record(1, static_cast<uint32_t>(MAX_CENTRAL_DIRECTORY_BYTES + 1), 0),
         "central directory too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result<ZipDirectory> d = read_zip_directory(memory_read_at(c.zip), c.zip.size());
        ASSERT_FALSE(d);
        EXPECT_EQ(d.message(), c.error);
    }
    // A long file without an end record is searched only where one could be: in its last
    // 22 bytes plus the longest comment.
    const std::string no_end(4 << 20, '\0');
    uint64_t bytes_read = 0;
    const ReadAtFn in_memory = memory_read_at(no_end);
    const ReadAtFn counted = [&](uint64_t at, std::span<uint8_t> buf) {
        bytes_read += buf.size();
        return in_memory(at, buf);
    };
    Result<ZipDirectory> none = read_zip_directory(counted, no_end.size());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.message(), "no end of central directory record");
    EXPECT_EQ(bytes_read, 22u + 65'535u);

    // A local header offset that points at nothing readable fails when the entry is opened.
    std::string moved = patched(good.find("PK\x01\x02") + 42, std::string("\x00\x00\x01\x00", 4));
    Result<ZipDirectory> d = read_zip_directory(memory_read_at(moved), moved.size());
    ASSERT_TRUE(d) << d.message();
    Result<uint64_t> at = zip_entry_data_offset(memory_read_at(moved), *d, d->entries[0]);
    ASSERT_FALSE(at);
    EXPECT_EQ(at.message(), "local header out of range");
}

}  // namespace
}  // namespace quill
