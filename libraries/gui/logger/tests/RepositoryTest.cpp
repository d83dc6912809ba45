/*
 * Drives a Repository against a temporary folder and judges it by the files it leaves there. A
 * test sets the manual clock through open(), which starts a session, then passes records with
 * times of their own; the date changes through those record times, not through the clock. Files
 * are mostly read back while the repository is still open, so a record has to reach the disk as it
 * is written. Only the count of a run of repeats is held back, until another record or the closing
 * of the file releases it.
 */
#include "gui/logger/Repository.h"

#include "core/util/DirectorySize.h"
#include "core/util/Version.h"
#include "core/zip/Archive.h"
#include "gui/logger/tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qov::log {
namespace {

using test::localMs;
using test::localTime;
using test::message;
using test::parse;
using test::readLines;

// 5 * 1024 * 1024 bytes, stated here as a number of its own: a change to the repository's cap has
// to be repeated here.
constexpr qint64 limit = 5242880;
// One mebibyte above the limit, so that a file of this size has to be cut.
constexpr int oversize = 6 * 1024 * 1024;

const Info siteA{"/src/libraries/app/a.cpp", 10, "run"};
const Info siteB{"/src/libraries/app/b.cpp", 20, "stop"};

// Creates the parent folders and replaces an existing file. The content is on disk on return, as
// the QFile closes when it goes out of scope. A failed ASSERT leaves only this helper; the calling
// test runs on.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class RepositoryTest : public ::testing::Test {
protected:
    /// A repository whose clock reads the given local day at noon.
    std::unique_ptr<Repository> open(int year, int month, int day) {
        // The clock is set first because the constructor reads it, both to choose the day folder
        // and to stamp the version record.
        clock.set(localMs(year, month, day));
        return std::make_unique<Repository>(QDir(root.path()), clock.clock());
    }
    QString path(const QString& relative) const { return QDir(root.path()).filePath(relative); }
    QList<QByteArray> lines(const QString& relative) const { return readLines(path(relative)); }
    // Suits the JSON files only; monitor files hold bare rows and are read with lines() or
    // readLines().
    QStringList messages(const QString& relative) const {
        QStringList result;
        for (const QByteArray& line : lines(relative)) {
            result.append(message(line));
        }
        return result;
    }

    // The repositories are locals of the tests, so they have closed their files by the time this
    // folder is deleted.
    QTemporaryDir root;
    test::ManualClock clock{0};
};

TEST_F(RepositoryTest, EventsFileOpensWithVersionInfoStampedWhenTheSessionBegan) {
    auto repository = open(2024, 3, 10);
    const QString session = "2024-03/10/Session 001";
    ASSERT_TRUE(QDir(path(session)).exists());
    // The session folder exists from construction, but the file waits for its first record.
    EXPECT_FALSE(QFile::exists(path(session + "/events.log")));

    // Three different hours tell the sources apart: 12 can only come from the clock at
    // construction, 13 only from the record, and 15 would mean that the clock was read too late.
    clock.set(localMs(2024, 3, 10, 15));
    repository->write(localTime(2024, 3, 10, 13), siteA, Level::info, "first");
    const QList<QByteArray> written = lines(session + "/events.log");
    ASSERT_EQ(written.size(), 2);
    const QJsonObject version = parse(written[0]);
    EXPECT_EQ(version.value("message"), "Version info");
    // The prefix stops before the offset, which depends on the time zone of the machine.
    EXPECT_TRUE(version.value("timestamp").toString().startsWith("2024-03-10T12:00:00.000"));
    const QJsonObject record = parse(written[1]);
    EXPECT_EQ(record.value("message"), "first");
    EXPECT_TRUE(record.value("timestamp").toString().startsWith("2024-03-10T13:00:00.000"));
    EXPECT_EQ(record.value("info").toObject().value("file"), "libraries/app/a.cpp");
}

TEST_F(RepositoryTest, SessionsTakeTheHighestNumberInUsePlusOne) {
    // Numbers compare as numbers: 1000 beats 999, though it sorts before it as text. "Session
    // 0042" counts as 42 and leads to 043, padded to three digits. Names with a letter after the
    // digits, no number, a minus sign or a small first letter do not count.
    const struct {
        std::vector<const char*> existing;
        const char* next;
    } cases[] = {
        {{}, "Session 001"},
        {{"Session 001", "Session 007"}, "Session 008"},
        {{"Session 999", "Session 1000"}, "Session 1001"},
        {{"Session 0042", "Session 12a", "Session", "Session -3", "session 77"}, "Session 043"},
    };
    for (const auto& c : cases) {
        QTemporaryDir temp;
        const QDir day(QDir(temp.path()).filePath("2024-03/10"));
        for (const char* name : c.existing) {
            day.mkpath(name);
        }
        // A plain file must not raise the number, or the next session would be 5001.
        writeFile(day.filePath("Session 5000"), "a file, not a session");
        clock.set(localMs(2024, 3, 10));
        Repository repository(QDir(temp.path()), clock.clock());
        EXPECT_TRUE(day.exists(c.next)) << c.next;
        // Exactly one folder was added; the file is not among the subfolders.
        EXPECT_EQ(test::subfolders(day.path()).size(), static_cast<int>(c.existing.size()) + 1)
            << c.next;
    }
    // Every run gets a folder of its own.
    auto first = open(2024, 3, 10);
    // The first repository has written no record yet, so its folder alone must be enough to take
    // number 1.
    auto second = open(2024, 3, 10);
    EXPECT_EQ(test::subfolders(path("2024-03/10")), (QStringList{"Session 001", "Session 002"}));
}

TEST_F(RepositoryTest, RunsOfIdenticalRecordsFoldIntoACount) {
    auto repository = open(2024, 3, 10);
    const QDateTime t1 = localTime(2024, 3, 10, 13, 0, 1);
    const QDateTime t9 = localTime(2024, 3, 10, 13, 0, 9);
    // The first record is written at once and the next two are only counted.
    for (int i = 0; i < 3; ++i) {
        repository->write(t1, siteA, Level::warn, "again");
    }
    // This different record ends the run, and the count goes out before it. The note takes level,
    // function and line from the run but its time from this record, hence 13:00:09 and not
    // 13:00:01. The 3 includes the record already written.
    repository->write(t9, siteB, Level::info, "other");
    // Not repeats: separated by another record, or differing in level, line or text.
    repository->write(t9, siteA, Level::warn, "again");
    repository->write(t9, siteB, Level::info, "other");
    repository->write(t9, siteA, Level::warn, "again");
    repository->write(t9, siteA, Level::error, "again");
    repository->write(t9, Info{siteA.file, 11, siteA.function}, Level::error, "again");
    repository->write(t9, Info{siteA.file, 11, siteA.function}, Level::error, "again!");

    const QList<QByteArray> written = lines("2024-03/10/Session 001/events.log");
    // Version info, the first "again", its note, and the seven records that follow, none of which
    // repeats its predecessor.
    ASSERT_EQ(written.size(), 10);
    EXPECT_EQ(message(written[1]), "again");
    const QJsonObject note = parse(written[2]);
    EXPECT_EQ(note.value("message"), " x 3");
    EXPECT_EQ(note.value("level"), "warn");
    EXPECT_EQ(note.value("info").toObject().value("function"), "run");
    EXPECT_EQ(note.value("info").toObject().value("line"), 10);
    EXPECT_TRUE(note.value("timestamp").toString().startsWith("2024-03-10T13:00:09"));
    for (int i = 3; i < 10; ++i) {
        EXPECT_FALSE(message(written[i]).startsWith(" x ")) << i;
    }
}

TEST_F(RepositoryTest, PendingRepeatsAreWrittenWhenTheRepositoryCloses) {
    auto repository = open(2024, 3, 10);
    for (int i = 0; i < 4; ++i) {
        repository->write(localTime(2024, 3, 10, 13), siteA, Level::info, "same");
    }
    repository->writeScannerEntry("S1", localTime(2024, 3, 10, 13), siteB, Level::monitor, "row");
    repository->writeScannerEntry("S1", localTime(2024, 3, 10, 13), siteB, Level::monitor, "row");
    // Both runs are still pending, as no other record followed them; destroying the repository is
    // what writes their counts.
    repository.reset();
    EXPECT_EQ(messages("2024-03/10/Session 001/events.log"),
              (QStringList{"Version info", "same", " x 4"}));
    // mid(1) skips the line of column names that opens a monitor file.
    EXPECT_EQ(readLines(path("2024-03/10/Session 001/S1_monitor.log")).mid(1),
              (QList<QByteArray>{"row", " x 2"}));
}

TEST_F(RepositoryTest, DateChangeClosesTheOldFileAndOpensANewSession) {
    auto repository = open(2024, 3, 10);
    repository->write(localTime(2024, 3, 10, 23, 59, 58), siteA, Level::info, "late");
    repository->write(localTime(2024, 3, 10, 23, 59, 59), siteA, Level::info, "late");
    // The clock still reads noon on the 10th, so the change of day can only be noticed from this
    // record's time. That time also stamps the version record of the new session, down to its 5
    // milliseconds.
    const QDateTime midnight = localTime(2024, 3, 11, 0, 0, 0, 5);
    repository->write(midnight, siteB, Level::info, "early");

    // Lines about a date change start with the build, so that a file continued from another day
    // still names it.
    const std::string build =
        std::string(version::fullVersion()) + " : " + version::commitId() + " : ";
    const QList<QByteArray> old = lines("2024-03/10/Session 001/events.log");
    // The order in the old file matters: version info, "late", the pending count, then the closing
    // line. A count written after the move would land in the wrong day's file.
    ASSERT_EQ(old.size(), 4);
    EXPECT_EQ(message(old[2]), " x 2");
    const QJsonObject closing = parse(old[3]);
    EXPECT_EQ(closing.value("message").toString().toStdString(),
              build + "Date change detected: log continues on 2024-03-11");
    EXPECT_EQ(closing.value("level"), "info");
    EXPECT_EQ(closing.value("info").toObject().value("function"), "printInfo");

    const QList<QByteArray> fresh = lines("2024-03/11/Session 001/events.log");
    // The new day numbers its sessions from 001 again, and the triggering record comes after the
    // two opening lines.
    ASSERT_EQ(fresh.size(), 3);
    EXPECT_EQ(message(fresh[0]), "Version info");
    EXPECT_TRUE(
        parse(fresh[0]).value("timestamp").toString().startsWith("2024-03-11T00:00:00.005"));
    EXPECT_EQ(message(fresh[1]).toStdString(),
              build + "Date change detected: log continued from 2024-03-10");
    EXPECT_EQ(message(fresh[2]), "early");

    // A record received before the change but written after it stays in the new folder.
    repository->write(localTime(2024, 3, 10, 23, 59, 59), siteA, Level::info, "straggler");
    EXPECT_EQ(message(lines("2024-03/11/Session 001/events.log").last()), "straggler");
}

TEST_F(RepositoryTest, ScannerEntriesGoToFilesOfTheirOwn) {
    auto repository = open(2024, 3, 10);
    // Given in UTC, unlike the local times elsewhere, so that the "Z" checked below shows that a
    // scanner's time is written as it was passed.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(localMs(2024, 3, 10, 13), Qt::UTC);
    const Info where{"embedded/fw/main.c", 5, "loop"};
    repository->writeScannerEntry("Q-1", t, where, Level::error, "overheat");
    for (int i = 0; i < 3; ++i) {
        // The newline and the tab each become one space, giving "1, 2, 3 4", because a row has to
        // stay on one line.
        repository->writeScannerEntry("Q-1", t, where, Level::monitor, "1, 2,\n3\t4");
    }
    // A debug entry goes to the other file and so does not end the run of monitor rows: their
    // count stays pending and is absent from the expected lines.
    repository->writeScannerEntry("Q-1", t, where, Level::debug, "next");

    const QString session = "2024-03/10/Session 001/";
    EXPECT_FALSE(QFile::exists(path(session + "events.log")));
    const QList<QByteArray> main = lines(session + "Q-1_quorvel.log");
    // Just the two entries: a scanner's JSON file has no version record, unlike events.log.
    ASSERT_EQ(main.size(), 2);
    EXPECT_EQ(message(main[0]), "overheat");
    EXPECT_TRUE(parse(main[0]).value("timestamp").toString().endsWith("Z"));
    EXPECT_EQ(message(main[1]), "next");
    // The column names come once, ahead of the first row.
    EXPECT_EQ(lines(session + "Q-1_monitor.log"),
              (QList<QByteArray>{"time, imaging, fr, battery, temp, degrees, wifi, entropy, "
                                 "fan_detected, fan_enabled",
                                 "1, 2, 3 4"}));
}

TEST_F(RepositoryTest, AnotherScannerReplacesTheStreamsAndFlushesTheirRepeats) {
    auto repository = open(2024, 3, 10);
    const QDateTime t = localTime(2024, 3, 10, 13);
    repository->writeScannerEntry("A", t, siteA, Level::monitor, "a-row");
    repository->writeScannerEntry("A", t, siteA, Level::monitor, "a-row");
    // Only one scanner's files are open at a time. Changing to B closes A's, which writes the
    // pending " x 2".
    repository->writeScannerEntry("B", t, siteA, Level::monitor, "b-row");
    repository->writeScannerEntry("A", t, siteA, Level::monitor, "a-row");
    repository->writeScannerEntry("", t, siteA, Level::info, "anonymous");

    const QString session = "2024-03/10/Session 001/";
    const QList<QByteArray> a = lines(session + "A_monitor.log");
    // Column names, row and count from the first visit, then column names and row again from the
    // second: coming back appends to the file and repeats the header.
    ASSERT_EQ(a.size(), 5);
    EXPECT_EQ(a[1], "a-row");
    EXPECT_EQ(a[2], " x 2");
    EXPECT_EQ(a[3], a[0]);
    EXPECT_EQ(a[4], "a-row");
    EXPECT_EQ(lines(session + "B_monitor.log").size(), 2);
    EXPECT_EQ(messages(session + "unknown_quorvel.log"), QStringList{"anonymous"});
    // A monitor file appears only with a monitor row, and this scanner sent none.
    EXPECT_FALSE(QFile::exists(path(session + "unknown_monitor.log")));
}

TEST_F(RepositoryTest, ScannerNamesNeverLeaveTheSessionFolder) {
    auto repository = open(2024, 3, 10);
    const QDateTime t = localTime(2024, 3, 10, 13);
    const QString session = "2024-03/10/Session 001/";
    // Slashes, backslashes and line breaks each turn into an underscore while dots stay, so "../"
    // becomes ".._". The bare ".." is harmless once the suffix makes it part of a longer file
    // name.
    const std::vector<std::pair<QString, QString>> cases{
        {"../../../../escaped", ".._.._.._.._escaped_quorvel.log"},
        {"/tmp/abs", "_tmp_abs_quorvel.log"},
        {"a\\b\nc", "a_b_c_quorvel.log"},
        {"..", ".._quorvel.log"},
    };
    for (const auto& [name, file] : cases) {
        repository->writeScannerEntry(name, t, siteA, Level::info, "hello");
        EXPECT_EQ(messages(session + file), QStringList{"hello"}) << name.toStdString();
    }
    repository.reset();
    // Nothing but the dated folder was created below the root, and nothing beside it.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"2024-03"});
    // A separator left in a name would show up here as a subfolder.
    EXPECT_EQ(QDir(path(session)).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
}

TEST_F(RepositoryTest, ScannerFilesFollowOnlyAfterTheApplicationMovesTheSession) {
    auto repository = open(2024, 3, 10);
    repository->writeScannerEntry("S", localTime(2024, 3, 10, 23), siteA, Level::info, "before");
    // Already the 11th by its own time, yet it stays in the old folder: a scanner's time may come
    // from another clock, and only write() moves the session.
    repository->writeScannerEntry("S", localTime(2024, 3, 11, 0, 5), siteA, Level::info, "after");
    EXPECT_EQ(messages("2024-03/10/Session 001/S_quorvel.log"), (QStringList{"before", "after"}));

    // An application record from the new day moves the session; the next scanner entry then lands
    // in the new folder.
    repository->write(localTime(2024, 3, 11, 0, 6), siteB, Level::info, "app");
    repository->writeScannerEntry("S", localTime(2024, 3, 11, 0, 7), siteA, Level::info, "moved");
    EXPECT_TRUE(messages("2024-03/10/Session 001/S_quorvel.log")
                    .last()
                    .endsWith("Date change detected: log continues on 2024-03-11"));
    const QStringList fresh = messages("2024-03/11/Session 001/S_quorvel.log");
    // No version record here either: the note about the earlier day comes first.
    ASSERT_EQ(fresh.size(), 2);
    EXPECT_TRUE(fresh[0].endsWith("Date change detected: log continued from 2024-03-10"));
    EXPECT_EQ(fresh[1], "moved");
}

TEST_F(RepositoryTest, ClearingRemovesOnlyDatedDayFoldersBeforeTheCutoff) {
    // With the cutoff at 3 March, day 02 goes and day 03 stays, so the cutoff day itself is kept.
    // 29 February is a real date in 2024 and goes; month 13, "notaday" and "keep" are no dates and
    // stay, whatever lies in them.
    const QStringList folders = {"2024-02/29", "2024-03/02", "2024-03/03", "2024-03/notaday",
                                 "2024-01/15", "2023-13/01", "keep/01"};
    for (const QString& folder : folders) {
        writeFile(path(folder + "/Session 001/events.log"), "{}\n");
    }
    // A month folder left without day folders is removed even if a file lies in it, which is why
    // 2023-12 is missing from the expected list.
    writeFile(path("2023-12/notes.txt"), "no day folders, only a file");
    writeFile(path("misc/notes.txt"), "not a month folder");
    writeFile(path("logs.ini"), "[a]\n");
    auto repository = open(2024, 3, 10);

    repository->clearLogs(QDate(2024, 3, 3));
    // 2024-01 and 2024-02 are gone altogether: a month folder goes with its last day.
    EXPECT_EQ(test::subfolders(root.path()), (QStringList{"2023-13", "2024-03", "keep", "misc"}));
    EXPECT_EQ(test::subfolders(path("2024-03")), (QStringList{"03", "10", "notaday"}));
    EXPECT_TRUE(QFile::exists(path("logs.ini")));
    EXPECT_TRUE(QFile::exists(path("keep/01/Session 001/events.log")));

    // The clearing is itself logged, in the session that is still open.
    const QJsonObject note = parse(lines("2024-03/10/Session 001/events.log").last());
    EXPECT_EQ(note.value("message"), "Clearing logs...");
    EXPECT_EQ(note.value("level"), "info");
    EXPECT_EQ(note.value("info").toObject().value("function"), "clearLogs");
}

TEST_F(RepositoryTest, CapCutsLogFilesAtTheLastWholeLineWithinTheLimit) {
    QByteArray lines100;
    // Each line is 99 padded characters and a newline, exactly 100 bytes, which makes the cut easy
    // to work out.
    for (int i = 0; lines100.size() <= oversize; ++i) {
        lines100 += QByteArray::number(i).rightJustified(99, '.') + '\n';
    }
    // A file of exactly the limit that ends in a newline: the largest that must stay untouched.
    const QByteArray exact = QByteArray(limit - 1, 'y') + '\n';
    const QByteArray noNewline(oversize, 'x');
    // For 100-byte lines, 5242880 / 100 * 100 keeps 5242800 bytes, as the last 80 would be part of
    // a line. With a tail added, the cut falls right at the limit. A file without a newline has no
    // whole line to keep and ends empty, and a file not named .log is left alone.
    const struct {
        const char* name;
        QByteArray content;
        qint64 kept;
    } cases[] = {
        {"2024-03/01/Session 001/events.log", lines100, limit / 100 * 100},
        {"2024-03/01/Session 001/S_monitor.log", exact + "tail\n", limit},
        {"2024-03/01/Session 001/S_quorvel.log", exact, limit},
        {"2024-03/01/Session 001/one.log", noNewline, 0},
        {"2024-03/01/Session 001/other.txt", lines100, lines100.size()},
    };
    for (const auto& c : cases) {
        writeFile(path(c.name), c.content);
    }
    auto repository = open(2024, 3, 10);
    // The cutoff lies before the March folder, so nothing is deleted and only the cap is at work.
    repository->clearLogs(QDate(2024, 1, 1));
    for (const auto& c : cases) {
        EXPECT_EQ(test::readAll(path(c.name)), c.content.left(c.kept)) << c.name;
    }
}

TEST_F(RepositoryTest, CapAppliesToTheOpenEventsFileWhichGoesOnAfterTheCut) {
    auto repository = open(2024, 3, 10);
    const QString events = "2024-03/10/Session 001/events.log";
    const std::string text(1000, 'm');
    // The number makes each text unique. Identical records would fold into a pending count, the
    // file would stop growing and the loop would not end.
    for (int i = 0; QFileInfo(path(events)).size() <= oversize; ++i) {
        repository->write(localTime(2024, 3, 10, 13), siteA, Level::info, text + std::to_string(i));
    }
    repository->clearLogs(QDate(2024, 1, 1));
    ASSERT_LE(QFileInfo(path(events)).size(), limit);
    // The stream was open during the cut and has to go on at the new end of the file. Writing at
    // the old position would leave a gap, which the parsing of each line below would catch.
    repository->write(localTime(2024, 3, 10, 14), siteB, Level::info, "after the cut");

    const QList<QByteArray> written = lines(events);
    EXPECT_EQ(message(written.first()), "Version info");
    EXPECT_EQ(message(written.last()), "after the cut");
    for (const QByteArray& line : written) {
        ASSERT_FALSE(parse(line).isEmpty()) << line.left(80).toStdString();
    }
}

TEST_F(RepositoryTest, ZipPacksEveryFileUnderRelativeNames) {
    writeFile(path("2024-03/01/Session 004/events.log"), "old\n");
    writeFile(path("logs.ini"), "[x]\n");
    auto repository = open(2024, 3, 10);
    repository->write(localTime(2024, 3, 10, 13), siteA, Level::info, "zip me");
    const QString archive = path("logs_package.zip");
    // The target lies inside the folder being packed and already exists: it must be replaced, and
    // must not appear among its own entries.
    writeFile(archive, "an earlier package");

    repository->zipLogs(archive);
    std::map<std::string, std::string> entries;
    zip::decompress(QFile::encodeName(archive).toStdString(),
                    [&](const std::string& name, const std::vector<unsigned char>& data) {
                        // Appending joins the content of an entry even if it arrives in several
                        // pieces.
                        entries[name].append(data.begin(), data.end());
                        return true;
                    });
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.first);
    }
    // The map sorts the names, so the order inside the archive is not tested.
    EXPECT_EQ(names, (std::vector<std::string>{"2024-03/01/Session 004/events.log",
                                               "2024-03/10/Session 001/events.log", "logs.ini"}));
    EXPECT_EQ(entries["2024-03/01/Session 004/events.log"], "old\n");
    const QStringList packed =
        QString::fromStdString(entries["2024-03/10/Session 001/events.log"]).split('\n');
    // Index 0 is the version record. value() gives an empty string for a missing line, so a short
    // file fails the comparison instead of crashing the test.
    EXPECT_EQ(message(packed.value(1).toUtf8()), "zip me");
    // The note is in the packed copy, so it has to be written before the events file is read into
    // the archive.
    EXPECT_EQ(message(packed.value(2).toUtf8()), "Zipping logs...");
    EXPECT_EQ(parse(packed.value(2).toUtf8()).value("info").toObject().value("function"),
              "zipLogs");
}

TEST_F(RepositoryTest, AFailedZipThrows) {
    auto repository = open(2024, 3, 10);
    // The parent folders do not exist and are not created for the archive, so opening it fails.
    EXPECT_THROW(repository->zipLogs(path("missing/folder/logs.zip")), std::runtime_error);
    // The repository goes on writing.
    repository->write(localTime(2024, 3, 10, 13), siteA, Level::info, "still here");
    EXPECT_EQ(message(lines("2024-03/10/Session 001/events.log").last()), "still here");
}

TEST_F(RepositoryTest, SizeCountsEveryFileBelowTheRoot) {
    auto repository = open(2024, 3, 10);
    repository->write(localTime(2024, 3, 10, 13), siteA, Level::info, "x");
    writeFile(path("logs.ini"), "12345");
    // The first check ties the size to the shared helper, the second to a sum made by hand: the
    // events file plus the 5 bytes of logs.ini.
    EXPECT_EQ(repository->size(), directorySize(QDir(root.path())));
    EXPECT_EQ(repository->size(), QFileInfo(path("2024-03/10/Session 001/events.log")).size() + 5);
}

TEST_F(RepositoryTest, AFileThatCannotBeOpenedDropsRecordsUntilItCan) {
    auto repository = open(2024, 3, 10);
    const QString events = path("2024-03/10/Session 001/events.log");
    ASSERT_TRUE(QDir().mkpath(events)); // a folder where the file should be
    repository->write(localTime(2024, 3, 10, 13), siteA, Level::info, "lost");
    // rmdir removes only an empty folder, so this also shows that the failed write put nothing
    // inside.
    ASSERT_TRUE(QDir().rmdir(events));
    // The file is tried again with the next record. It still opens with the version info, and
    // "lost" was not kept for later.
    repository->write(localTime(2024, 3, 10, 14), siteA, Level::info, "kept");
    EXPECT_EQ(messages("2024-03/10/Session 001/events.log"), (QStringList{"Version info", "kept"}));
}

} // namespace
} // namespace qov::log
