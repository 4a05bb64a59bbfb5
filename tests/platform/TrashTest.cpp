// The trash as file managers read it: the records, the names, the checks before a file goes
// back, and the trash as another user, whose permission bits hold (they mean nothing to root).

#include "platform/Trash.h"
#include "platform/FileNames.h"

#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files by the bytes of their names, which need not be text.
bool writeBytes(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool wrote = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && wrote;
}

QByteArray readBytes(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "(none)";
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    ::close(fd);
    return bytes;
}

bool exists(const QByteArray& path)
{
    struct stat st { };
    return ::lstat(path.constData(), &st) == 0;
}

// The entries of a folder with their contents, to tell whether anything in it changed.
QMap<QString, QByteArray> contents(const QString& folder)
{
    QMap<QString, QByteArray> found;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(info.filePath());
        found[info.fileName()] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    return found;
}

// A home trash of the test's own ($XDG_DATA_HOME in a temporary folder) and a folder of files.
class TrashFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("data"))));
        ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("pics/sub"))));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", oldDataHome); }

    QByteArray pics() const { return QFile::encodeName(tmp.filePath(QStringLiteral("pics"))); }
    QString trash(const QString& name) const { return tmp.filePath(QStringLiteral("data/Trash/") + name); }

    TrashedFile trashed(const QByteArray& path)
    {
        std::optional<TrashedFile> t;
        try {
            t = moveFileToTrash(fileNameFromBytes(path));
        } catch (const Exception& e) {
            ADD_FAILURE() << e.what();
        }
        if (!t) {
            ADD_FAILURE() << "not trashed: " << path.constData();
            return {};
        }
        return *t;
    }

    QTemporaryDir tmp;
    QByteArray oldDataHome;
};

using TrashRecords = TrashFiles;

// A record's Path is the bytes of the path with everything but the unreserved characters and
// "/" escaped: a desktop that restores the file puts it back under its own name, in its own
// folder, and the record stays three lines.
TEST_F(TrashRecords, PathIsEscapedByteForByteAndTheFileGoesBackThere)
{
    const struct {
        const char* folder;
        QByteArray name;
        QByteArray escaped;
    } cases[] = {
        { "", "a%41.jpg", "a%2541.jpg" }, // read back unescaped, the name would be aA.jpg
        { "sub/", "..%2Fescaped.jpg", "..%252Fescaped.jpg" }, // ... and go back to the parent
        { "", "new\nline.jpg", "new%0Aline.jpg" }, // ... and split the record
        { "", "sp ace#?&=+;:@$,[].jpg", "sp%20ace%23%3F%26%3D%2B%3B%3A%40%24%2C%5B%5D.jpg" },
        { "", "\x82\xa0\x93\xfa.jpg", "%82%A0%93%FA.jpg" }, // Shift_JIS bytes, not text
        { "", "写真.jpg", "%E5%86%99%E7%9C%9F.jpg" },
        { "", "keep-_.!~*'().jpg", "keep-_.!~*'().jpg" }, // unreserved
    };
    // The folder's own part of the path needs no escaping, so the expected record is plain.
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9/_.-]+$")).match(tmp.path()).hasMatch())
        << tmp.path().toStdString();
    const QRegularExpression date(QStringLiteral("^DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QByteArray path = pics() + '/' + c.folder + c.name;
        ASSERT_TRUE(writeBytes(path, "picture " + c.name));
        const TrashedFile t = trashed(path);
        EXPECT_FALSE(exists(path));
        const QList<QByteArray> lines = readBytes(t.info).split('\n');
        ASSERT_EQ(lines.size(), 4) << readBytes(t.info).toStdString();
        EXPECT_EQ(lines[0], "[Trash Info]");
        EXPECT_EQ(lines[1], "Path=" + pics() + '/' + c.folder + c.escaped);
        EXPECT_TRUE(date.match(QString::fromLatin1(lines[2])).hasMatch()) << lines[2].toStdString();
        EXPECT_EQ(lines[3], "");
        EXPECT_EQ(QByteArray::fromPercentEncoding(lines[1].mid(5)), path);

        EXPECT_EQ(fileNameToBytes(trashedFrom(t)), path);
        EXPECT_TRUE(restoreFileFromTrash(t));
        EXPECT_EQ(readBytes(path), "picture " + c.name);
        EXPECT_FALSE(exists(t.info));
        EXPECT_FALSE(exists(t.inTrash));
        ::unlink(path.constData());
    }
    // Nothing went anywhere else.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList({ "data", "pics" }));
    EXPECT_EQ(
        QDir(QFile::decodeName(pics())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList({ "sub" }));
    EXPECT_TRUE(QDir(QFile::decodeName(pics() + "/sub"))
                    .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(contents(trash(QStringLiteral("files"))).isEmpty());
    EXPECT_TRUE(contents(trash(QStringLiteral("info"))).isEmpty());
}

// A name the trash holds already (a record, or a file without one) is not taken over: the next
// name is tried, and each file goes back to its own folder.
TEST_F(TrashRecords, ANameTakenInTheTrashGivesTheNextName)
{
    ASSERT_TRUE(writeBytes(pics() + "/a.jpg", "first"));
    ASSERT_TRUE(writeBytes(pics() + "/sub/a.jpg", "second"));
    ASSERT_TRUE(writeBytes(pics() + "/noext", "third"));
    ASSERT_TRUE(writeBytes(pics() + "/sub/noext", "fourth"));
    const TrashedFile first = trashed(pics() + "/a.jpg");
    // Another program's file without its record.
    ASSERT_TRUE(writeBytes(QFile::encodeName(trash(QStringLiteral("files/a.2.jpg"))), "stray"));
    const TrashedFile second = trashed(pics() + "/sub/a.jpg");
    const TrashedFile third = trashed(pics() + "/noext");
    const TrashedFile fourth = trashed(pics() + "/sub/noext");
    EXPECT_EQ(first.inTrash, QFile::encodeName(trash(QStringLiteral("files/a.jpg"))));
    EXPECT_EQ(second.inTrash, QFile::encodeName(trash(QStringLiteral("files/a.3.jpg"))));
    EXPECT_EQ(second.info, QFile::encodeName(trash(QStringLiteral("info/a.3.jpg.trashinfo"))));
    EXPECT_EQ(fourth.inTrash, QFile::encodeName(trash(QStringLiteral("files/noext.2"))));
    EXPECT_EQ(contents(trash(QStringLiteral("info"))).keys(),
        QStringList({ "a.3.jpg.trashinfo", "a.jpg.trashinfo", "noext.2.trashinfo", "noext.trashinfo" }));

    for (const TrashedFile* t : { &second, &first, &fourth, &third })
        EXPECT_TRUE(restoreFileFromTrash(*t));
    EXPECT_EQ(readBytes(pics() + "/a.jpg"), "first");
    EXPECT_EQ(readBytes(pics() + "/sub/a.jpg"), "second");
    EXPECT_EQ(readBytes(pics() + "/noext"), "third");
    EXPECT_EQ(readBytes(pics() + "/sub/noext"), "fourth");
    EXPECT_EQ(contents(trash(QStringLiteral("files"))).keys(), QStringList({ "a.2.jpg" }));
    EXPECT_TRUE(contents(trash(QStringLiteral("info"))).isEmpty());
}

TEST_F(TrashRecords, AFileNoLongerThereIsNothingToTrash)
{
    EXPECT_FALSE(moveFileToTrash(fileNameFromBytes(pics() + "/gone.jpg")).has_value());
    EXPECT_TRUE(contents(trash(QStringLiteral("info"))).isEmpty());
}

using TrashRestore = TrashFiles;

// What the trash holds under the name must still be what this viewer left there: the record
// byte for byte, the file with its size and time. Anything else (emptied, or the name taken by
// another program since) is not ours: nothing is moved, nothing removed.
TEST_F(TrashRestore, WhatTheTrashNoLongerHoldsAsLeftIsNotPutBack)
{
    const auto record = [](const QByteArray& path, const char* date) {
        return "[Trash Info]\nPath=" + path + "\nDeletionDate=" + date + "\n";
    };
    const struct {
        const char* what;
        bool removeFile, removeRecord;
        QByteArray otherFile; // written in the file's place, when not empty
        QByteArray otherRecord; // with %1 for the trashed path
        bool touch; // the file's time changed
    } cases[] = {
        { "emptied", true, true, {}, {}, false },
        { "the file gone", true, false, {}, {}, false },
        { "the record gone", false, true, {}, {}, false },
        { "another folder's b.jpg trashed since", false, false, "another picture",
            record("/elsewhere/b.jpg", "2026-12-31T23:59:59"), false },
        { "b.jpg of the same folder trashed again", false, false, "a newer picture",
            record("%1", "2001-01-01T00:00:00"), false },
        { "the record rewritten", false, false, {}, record("%1", "2001-01-01T00:00:00"), false },
        { "the file of another size", false, false, "x", {}, false },
        { "the file of another time", false, false, {}, {}, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray path = pics() + "/b.jpg";
        ASSERT_TRUE(writeBytes(path, "our picture"));
        const TrashedFile t = trashed(path);
        if (c.removeFile) {
            ASSERT_EQ(::unlink(t.inTrash.constData()), 0);
        }
        if (c.removeRecord) {
            ASSERT_EQ(::unlink(t.info.constData()), 0);
        }
        if (!c.otherFile.isEmpty()) {
            ASSERT_TRUE(writeBytes(t.inTrash, c.otherFile));
        }
        if (!c.otherRecord.isEmpty()) {
            ASSERT_TRUE(writeBytes(t.info, QByteArray(c.otherRecord).replace("%1", trashInfoPath(path))));
        }
        if (c.touch) {
            const struct timespec times[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
            ASSERT_EQ(::utimensat(AT_FDCWD, t.inTrash.constData(), times, 0), 0);
        }
        const QMap<QString, QByteArray> files = contents(trash(QStringLiteral("files")));
        const QMap<QString, QByteArray> infos = contents(trash(QStringLiteral("info")));
        bool restored = true;
        try {
            restored = restoreFileFromTrash(t);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_FALSE(restored);
        EXPECT_FALSE(exists(path));
        EXPECT_EQ(contents(trash(QStringLiteral("files"))), files);
        EXPECT_EQ(contents(trash(QStringLiteral("info"))), infos);
        QDir(trash(QString())).removeRecursively();
    }
}

TEST_F(TrashRestore, AFileThereAgainIsNotReplaced)
{
    const QByteArray path = pics() + "/c.jpg";
    ASSERT_TRUE(writeBytes(path, "trashed"));
    const TrashedFile t = trashed(path);
    ASSERT_TRUE(writeBytes(path, "new"));
    try {
        restoreFileFromTrash(t);
        ADD_FAILURE() << "put back over the new file";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("c.jpg"))) << e.what();
    }
    EXPECT_EQ(readBytes(path), "new");
    EXPECT_EQ(readBytes(t.inTrash), "trashed");
    EXPECT_TRUE(exists(t.info));
}

// A file on another file system goes to the trash at that one's top, named there from the
// top, never copied to the home's trash.
TEST_F(TrashRecords, AFileOnAnotherFileSystemGoesToTheTrashAtItsTop)
{
    struct stat home { };
    struct stat shm { };
    if (::stat(tmp.path().toLocal8Bit().constData(), &home) != 0 || ::stat("/dev/shm", &shm) != 0
        || home.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable file system apart from the temporary folder's";
    // The trash made there stays, as a desktop leaves it: another run of this test may be using it.
    const QByteArray top = "/dev/shm/.Trash-" + QByteArray::number(::getuid());
    QTemporaryDir other(QStringLiteral("/dev/shm/vantiro-trash-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const QByteArray path = QFile::encodeName(other.filePath(QStringLiteral("d e.jpg")));
    ASSERT_TRUE(writeBytes(path, "elsewhere"));
    const TrashedFile t = trashed(path);
    const QByteArray name = QFile::encodeName(QFileInfo(other.path()).fileName());
    EXPECT_TRUE(t.inTrash.startsWith(top + "/files/d e")) << t.inTrash.constData();
    EXPECT_TRUE(readBytes(t.info).contains("\nPath=" + name + "/d%20e.jpg\n"))
        << readBytes(t.info).constData();
    EXPECT_TRUE(contents(trash(QStringLiteral("files"))).isEmpty());
    EXPECT_EQ(fileNameToBytes(trashedFrom(t)), path);
    EXPECT_TRUE(restoreFileFromTrash(t));
    EXPECT_EQ(readBytes(path), "elsewhere");
}

// The trash run by another user where its folders cannot be written: the file stays and the
// error names it; nothing waits for ever.
TEST(TrashAsAnotherUser, ATrashThatCannotBeWrittenRefusesTheFile)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const bool root = ::geteuid() == 0;
    constexpr uid_t kOther = 65534;
    if (root && setpriv.isEmpty())
        GTEST_SKIP() << "root, and no setpriv to run as another user";
    const auto run = [&](const QString& program, const QStringList& arguments, const QByteArray& dataHome) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), QFile::decodeName(dataHome));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (root)
            p.start(setpriv,
                QStringList { QStringLiteral("--reuid=%1").arg(kOther),
                    QStringLiteral("--regid=%1").arg(kOther), QStringLiteral("--clear-groups"),
                    QStringLiteral("--") }
                    + QStringList { program } + arguments);
        else
            p.start(program, arguments);
        // Far above a normal run, which takes milliseconds.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return std::make_pair(-1, QByteArray("did not end"));
        }
        return std::make_pair(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, p.readAll());
    };
    if (root && run(QStringLiteral("/bin/true"), {}, {}).first != 0)
        GTEST_SKIP() << "setpriv cannot run a program as another user here";

    const struct {
        const char* what;
        QList<QByteArray> made; // folders made under the data folder ("" the data folder itself)
        std::optional<QByteArray> locked; // the one made read-only (r-x)
        bool trashes;
    } cases[] = {
        { "a trash that can be written", { "Trash/files", "Trash/info" }, {}, true },
        { "info read-only", { "Trash/files", "Trash/info" }, "Trash/info", false },
        { "files read-only", { "Trash/files", "Trash/info" }, "Trash/files", false },
        { "the trash read-only, without its folders", { "Trash" }, "Trash", false },
        { "the data folder read-only, without a trash", { "" }, "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QByteArray top = QFile::encodeName(tmp.path());
        const QByteArray data = top + "/data";
        const QByteArray file = top + "/pics/f.jpg";
        const auto under
            = [&](const QByteArray& folder) { return folder.isEmpty() ? data : data + '/' + folder; };
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(top + "/pics")));
        for (const QByteArray& folder : c.made) {
            ASSERT_TRUE(QDir().mkpath(QFile::decodeName(under(folder))));
        }
        ASSERT_TRUE(writeBytes(file, "picture"));
        if (root) {
            for (const QByteArray& path : { top, top + "/pics", file, data, data + "/Trash",
                     data + "/Trash/files", data + "/Trash/info" })
                if (exists(path)) {
                    ASSERT_EQ(::chown(path.constData(), kOther, kOther), 0) << path.constData();
                }
        }
        ASSERT_EQ(::chmod(top.constData(), 0755), 0);
        if (c.locked) {
            ASSERT_EQ(::chmod(under(*c.locked).constData(), 0555), 0);
        }

        const auto [status, said]
            = run(QStringLiteral(VANTIRO_TRASH_PROBE), { QFile::decodeName(file) }, data);
        if (c.locked)
            ::chmod(under(*c.locked).constData(), 0755);
        if (c.trashes) {
            EXPECT_EQ(status, 0) << said.constData();
            EXPECT_FALSE(exists(file));
            EXPECT_EQ(readBytes(data + "/Trash/files/f.jpg"), "picture");
            continue;
        }
        EXPECT_EQ(status, 1) << said.constData();
        EXPECT_TRUE(said.contains("f.jpg")) << said.constData();
        EXPECT_EQ(readBytes(file), "picture");
        EXPECT_TRUE(contents(QFile::decodeName(data + "/Trash/files")).isEmpty());
        EXPECT_TRUE(contents(QFile::decodeName(data + "/Trash/info")).isEmpty());
    }
}

} // namespace
