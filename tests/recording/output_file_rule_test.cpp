/*
 * Checks which paths may be written or read as recordings, judged by what lies at the path and,
 * for a regular file to be written, by its first line. The tests lay out files and links under a
 * SpecialPaths object, call openOutputFile or openInputFile, and compare the outcome with tables
 * of cases. Contents are taken before an open and compared after it, so that a change to a kept
 * file is noticed. The last test asks for the same refusals as a user without permission.
 */
#include "recording/output_file_rule.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recording/csv_format.h"
#include "recording/input_file.h"
#include "special_paths.h"

using namespace meter::recording;

namespace {

using meter::recording::ExistingFile;
using meter::recording::FileRefusal;
using meter::recording::openInputFile;
using meter::recording::openOutputFile;
using meter::recording::OutputAction;

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A path that cannot be opened gives an empty string here, the same as an empty file.
    out << in.rdbuf();
    return out.str();
}

bool isFile(const std::string& path)
{
    std::error_code ec;
    // Links are followed, so a link to a recording counts as a file. The error_code overload makes
    // a loop of links give false instead of throwing.
    return std::filesystem::is_regular_file(path, ec);
}

void put(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // a test opens it.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(OutputFileRule, NewAndEmptyAreWrittenOursAppendedAndEverythingElseRefused)
{
    SpecialPaths paths;
    const std::string ours = csvHeader() + "2026-12-22 08:15:03.120,...\r\n";
    const std::string oursV1 = csvHeader(CsvLayout::RepliesV1);
    const std::string notes = "notes about the bench\nline two\n";
    put(paths.file("empty.csv"), "");
    put(paths.file("ours.csv"), ours);
    // The byte order mark adds three bytes, which count in the append position but not in the
    // first line expected back.
    put(paths.file("ours-v1.csv"), "\xEF\xBB\xBF" + oursV1);
    put(paths.file("notes.txt"), notes);
    std::filesystem::create_symlink("ours.csv", paths.file("link-to-ours.csv"));
    struct Case {
        const char* what;
        std::string path;
        ExistingFile existing;
        OutputAction action;
        FileRefusal refusal;
        std::string firstLine;
    };
    // The first line is reported without its line end, so the last two characters come off.
    const std::string header = csvHeader().substr(0, csvHeader().size() - 2);
    // The FIFO stands here under Keep and under Replace: a confirmation gives up the content of a
    // regular file, but does not make another kind of path writable.
    const std::vector<Case> cases = {
        {"a new file", paths.file("new.csv"), ExistingFile::Keep, OutputAction::Create, FileRefusal::None, ""},
        {"an empty file", paths.file("empty.csv"), ExistingFile::Keep, OutputAction::Create, FileRefusal::None, ""},
        {"our recording", paths.file("ours.csv"), ExistingFile::Keep, OutputAction::Append, FileRefusal::None, header},
        {"our recording through a link", paths.file("link-to-ours.csv"), ExistingFile::Keep, OutputAction::Append,
         FileRefusal::None, header},
        {"our recording of the first format, a byte order mark in front", paths.file("ours-v1.csv"),
         ExistingFile::Keep, OutputAction::Append, FileRefusal::None, oursV1.substr(0, oursV1.size() - 2)},
        {"another file", paths.file("notes.txt"), ExistingFile::Keep, OutputAction::Refused, FileRefusal::NotOurs, ""},
        {"a folder", paths.folder(), ExistingFile::Keep, OutputAction::Refused, FileRefusal::Folder, ""},
        {"a FIFO with no reader", paths.fifo(), ExistingFile::Keep, OutputAction::Refused, FileRefusal::Fifo, ""},
        {"a socket", paths.socket(), ExistingFile::Keep, OutputAction::Refused, FileRefusal::Socket, ""},
        {"a device", "/dev/null", ExistingFile::Keep, OutputAction::Refused, FileRefusal::Device, ""},
        {"a loop of links", paths.loop(), ExistingFile::Keep, OutputAction::Refused, FileRefusal::LinkLoop, ""},
        {"a link to nothing", paths.dangling(), ExistingFile::Keep, OutputAction::Refused, FileRefusal::DanglingLink,
         ""},
        {"a folder that is not there", paths.file("gone/new.csv"), ExistingFile::Keep, OutputAction::Refused,
         FileRefusal::MissingFolder, ""},
        {"a FIFO, even when replacing was confirmed", paths.fifo(), ExistingFile::Replace, OutputAction::Refused,
         FileRefusal::Fifo, ""},
    };
    for (const Case& c : cases) {
        // Read before the open, since the open itself may empty a file. Without the isFile guard,
        // reading the FIFO would wait for a writer.
        const std::string before = isFile(c.path) ? contentsOf(c.path) : "";
        const auto out = openOutputFile(c.path, &isCsvHeader, c.existing);
        EXPECT_EQ(out.action, c.action) << c.what;
        EXPECT_EQ(out.problem.refusal, c.refusal) << c.what;
        EXPECT_EQ(out.fd.valid(), c.action != OutputAction::Refused) << c.what;
        EXPECT_EQ(out.firstLine, c.firstLine) << c.what;
        if ((c.action == OutputAction::Refused || c.action == OutputAction::Append) &&
            isFile(c.path)) {
            EXPECT_EQ(contentsOf(c.path), before) << c.what << ": a refused or kept file is left as it was";
        }
        if (c.action == OutputAction::Append) {
            // The next write must land after the last byte. At position 0 it would overwrite the
            // header of the recording being continued.
            EXPECT_EQ(::lseek(out.fd.get(), 0, SEEK_CUR), static_cast<off_t>(before.size())) << c.what;
        }
    }
    // A missing folder is refused, not made on the way.
    EXPECT_FALSE(std::filesystem::exists(paths.file("gone")));
    EXPECT_FALSE(std::filesystem::exists(paths.file("nowhere"))) << "a link to nothing makes no file";
}

TEST(OutputFileRule, AConfirmedReplaceEmptiesAnyRegularFile)
{
    SpecialPaths paths;
    put(paths.file("notes.txt"), "notes about the bench\n");
    const auto out = openOutputFile(paths.file("notes.txt"), &isCsvHeader, ExistingFile::Replace);
    EXPECT_EQ(out.action, OutputAction::Replace);
    // Nothing was written through the descriptor, so the empty content shows that the open itself
    // truncates.
    EXPECT_EQ(contentsOf(paths.file("notes.txt")), "");
}

TEST(OutputFileRule, AFifoWithAReaderIsStillNoFileToWrite)
{
    SpecialPaths paths;
    // A reader on the other end: the open would not block, but what goes
    // there is lost to the file, and a slow reader would stall the writer.
    const int reader = ::open(paths.fifo().c_str(), O_RDONLY | O_NONBLOCK);
    // Without this reader the test would only repeat the case of a FIFO with no reader, so it
    // stops here. O_NONBLOCK lets the read end open although no writer is there yet.
    ASSERT_GE(reader, 0);
    const auto out = openOutputFile(paths.fifo(), &isCsvHeader);
    EXPECT_EQ(out.problem.refusal, FileRefusal::Fifo);
    ::close(reader);
}

TEST(InputFile, OnlyARegularFileIsOpenedAndNothingBlocks)
{
    SpecialPaths paths;
    put(paths.file("ours.csv"), csvHeader());
    std::filesystem::create_symlink("ours.csv", paths.file("link.csv"));
    struct Case {
        const char* what;
        std::string path;
        FileRefusal refusal;
    };
    // A path inside a missing folder is plain Missing for reading, while openOutputFile reports
    // MissingFolder for it.
    const std::vector<Case> cases = {
        {"a recording", paths.file("ours.csv"), FileRefusal::None},
        {"a link to a recording", paths.file("link.csv"), FileRefusal::None},
        {"nothing there", paths.file("missing.csv"), FileRefusal::Missing},
        {"inside a folder that is not there", paths.file("gone/missing.csv"), FileRefusal::Missing},
        {"a folder", paths.folder(), FileRefusal::Folder},
        {"a FIFO with no writer", paths.fifo(), FileRefusal::Fifo},
        {"a socket", paths.socket(), FileRefusal::Socket},
        {"/dev/zero", "/dev/zero", FileRefusal::Device},
        {"a loop of links", paths.loop(), FileRefusal::LinkLoop},
        {"a link to nothing", paths.dangling(), FileRefusal::DanglingLink},
    };
    for (const Case& c : cases) {
        const auto in = openInputFile(c.path);
        EXPECT_EQ(in.problem.refusal, c.refusal) << c.what;
        EXPECT_EQ(in.fd.valid(), c.refusal == FileRefusal::None) << c.what;
    }
    // The file holds the header alone, so its size in bytes is the length of that string.
    EXPECT_EQ(openInputFile(paths.file("ours.csv")).size, csvHeader().size());
}

TEST(FilePermissions, AFileWithoutPermissionIsRefusedBothWays)
{
    SpecialPaths paths;
    const std::string locked = paths.file("locked.csv");
    put(locked, csvHeader());
    ::chmod(locked.c_str(), 0);
    ::chmod(paths.temp().path().c_str(), 0755);
    // The temporary folder was opened to other users just above, so that a refusal comes from the
    // locked file or this locked folder and not from the way there.
    const std::string lockedFolder = paths.file("locked-folder");
    std::filesystem::create_directory(lockedFolder);
    ::chmod(lockedFolder.c_str(), 0);
    // Mode 0 does not stop root, so the opens have to run as another user. They are joined with
    // &&, so one wrong refusal makes the whole result false.
    EXPECT_EQ(asUnprivilegedUser([&] {
                  return openInputFile(locked).problem.refusal == FileRefusal::NoPermission &&
                         openOutputFile(locked, &isCsvHeader).problem.refusal == FileRefusal::NoPermission &&
                         openOutputFile(lockedFolder + "/new.csv", &isCsvHeader).problem.refusal ==
                             FileRefusal::NoPermission &&
                         openInputFile(lockedFolder + "/x.csv").problem.refusal == FileRefusal::NoPermission;
              }),
              0);
    ::chmod(lockedFolder.c_str(), 0755); // so that the folder can be removed
    ::chmod(locked.c_str(), 0644);
    // Readable again only because the mode was restored first. The refused opens must have left
    // the content alone.
    EXPECT_EQ(contentsOf(locked), csvHeader());
}

} // namespace
