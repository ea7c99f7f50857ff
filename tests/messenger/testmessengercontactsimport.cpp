/*
 * Tests the import of a TAB-separated contacts file into the core database and the contact tree.
 * Each test writes a file, or points at an unusual one, runs importContacts() and then compares
 * the result record, the stored rows, the log and sometimes the tree. Two outcomes are kept apart
 * throughout: a line that cannot be used is noted and skipped alone, while a failure of the file
 * or the database keeps nothing from the import. Encodings, line ends, the Boolean flag and memory
 * use have their own tests.
 */
#include "localdb/localdbfixture.h"
#include "localdb/treestate.h"
#include "messenger/contactsfile.h"
#include "messenger/contactsimport.h"
#include "treetext.h"

#include <QFile>

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using localdb::Db;
using localdb_test::LocalFiles;
using messenger_test::treeText;

namespace {

// Writes the bytes exactly as given, without text mode, since line ends and encodings are what the
// tests vary. The file is closed when the function returns, so the import sees its full contents.
QString writeFile(LocalFiles& f, const QByteArray& bytes,
                  const QString& name = QStringLiteral("contacts.txt"))
{
    const QString path = f.t.sandbox.file(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

// One text per contact, in the order the rows were first stored. In SQL a NULL in any part makes
// the whole concatenation NULL, so a column left NULL would spoil the line and be noticed.
QStringList contacts(LocalFiles& f)
{
    return f.column(Db::Core,
                    "SELECT mobile_name || '|' || mobile_number || '|' || public_id || '|' || mmn_user || "
                    "'|' || folder_name FROM c_users_mobile ORDER BY rowid");
}

// Reads the folder table, which is separate from the folder name kept with each contact; a test
// can therefore see whether a skipped line left a folder behind.
QStringList folders(LocalFiles& f)
{
    return f.column(Db::Core, "SELECT folder_name FROM contacts_folders ORDER BY rowid");
}

// Lines that each say what they test; the header has five fields and is still skipped.
const QByteArrayList kLines = {
    "Name\tNumber\tID\tMMN\tFolder",
    " Ann \t0771\tA001\tTRUE\tFriends",                 // 2: values kept as they stand
    "Bob\t0772\t\t0\tWork",                             // 3
    "Cat\t0773\t\tperhaps\tWork",                       // 4: a flag that is not a Boolean
    "Dan\t0774\t\t1\t",                                 // 5: no folder: no folder row
    "Eve\t0775\t\t1\tWork\t",                           // 6: trailing TAB
    "Fay\t0776\t\t1",                                   // 7: four fields
    "Gus\t0777\t\t1\tAn overlong folder name, 31 chr",  // 8
    "\t0778\t\t1\tNowhere",                             // 9: no name
    "Bobby\t0772\tB002\t-1\tHome",                      // 10: the same number again
    "",                                                 // a blank line is no contact
    "Hal\t0779\t\t" + QByteArray(5000, '1') + "\tWork", // 12: over 4096 characters
};

} // namespace

TEST(MessengerContactsImport, EveryLineEndGivesTheSameRows)
{
    // The same lines are joined with each of the three line ends, and the rows, notes and line
    // numbers must not differ.
    for (const QByteArray ending : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(ending.toHex().toStdString());
        LocalFiles f;
        localdb::TreeState tree;
        const ContactsImportResult r =
            cls_contactsimport(f.access, tree).importContacts(writeFile(f, kLines.join(ending)));
        EXPECT_FALSE(r.failed);
        EXPECT_EQ(r.stored, 4) << "lines 3 and 10 share a number: one row";
        EXPECT_EQ(contacts(f), QStringList({" Ann |0771|A001|-1|Friends", "Bobby|0772|B002|-1|Home",
                                            "Cat|0773||0|Work", "Dan|0774||-1|"}));
        // Work stays although Bob has moved to Home. Nowhere is missing, because a skipped line
        // creates no folder, and Dan's empty name creates none either.
        EXPECT_EQ(folders(f), QStringList({"Friends", "Work", "Home"}));
        EXPECT_EQ(r.notes, QStringList({
                               "line 4: stored without the MMN flag, \"perhaps\" is not a Boolean",
                               "line 6: skipped, 6 fields, not 5",
                               "line 7: skipped, 4 fields, not 5",
                               "line 8: skipped, folder_name is longer than 30 characters",
                               "line 9: skipped, mobile_name is empty",
                               "line 12: skipped, longer than 4096 characters",
                           }));
        const QStringList log = f.t.logTexts();
        EXPECT_TRUE(log.contains("importContacts() line 9: skipped, mobile_name is empty"));
        EXPECT_TRUE(log.filter("importContacts() ").last().endsWith(": 4 contacts stored, 6 lines noted"));
        // The tree is rebuilt from the store; the contact without a folder is not listed.
        EXPECT_EQ(treeText(tree).filter("M|").size(), 3) << treeText(tree).join('\n').toStdString();
    }
}

TEST(MessengerContactsImport, AnEditedContactKeepsItsFlagWhenTheLineHasNone)
{
    LocalFiles f;
    f.run(Db::Core,
          "INSERT INTO c_users_mobile (mobile_name, mobile_number, mmn_user, public_id, folder_name) "
          "VALUES ('Old', '0771', -1, '', 'Old')");
    localdb::TreeState tree;
    // The number finds the existing row. Name, public id and folder are replaced, but "?" is no
    // flag, so the stored -1 stays.
    cls_contactsimport(f.access, tree).importContacts(writeFile(f, "h\nNew\t0771\tA001\t?\tNew\n"));
    EXPECT_EQ(contacts(f), QStringList({"New|0771|A001|-1|New"}));
}

// Encodes a text as UTF-16 with its byte order mark. Working by code unit also keeps surrogate
// pairs intact, because the order of the units is the same in both forms and just the bytes within
// a unit swap.
QByteArray utf16(const QString& text, bool littleEndian)
{
    QByteArray bytes = littleEndian ? QByteArray("\xff\xfe") : QByteArray("\xfe\xff");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xff);
        bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
    }
    return bytes;
}

TEST(MessengerContactsImport, TextEncodings)
{
    struct Case
    {
        QByteArray file;
        QString stored;
    };
    const QString unicode = QStringLiteral("h\r\nZo\u00eb \u20ac\t0771\t\t0\tF\r\n");
    // No encoding is stated to the import, which has to tell from the bytes. In the second file
    // 0xEB is followed by a blank, which is invalid UTF-8, so the whole file is read as
    // Windows-1252, where 0x80 is the euro sign. The UTF-16 files begin with their byte order
    // mark.
    const Case cases[] = {
        {"h\nZo\xc3\xab\t0771\t\t0\tF", QStringLiteral("Zo\u00eb")},         // UTF-8
        {"h\nZo\xeb \x80\t0771\t\t0\tF", QStringLiteral("Zo\u00eb \u20ac")}, // not UTF-8: Windows-1252
        {utf16(unicode, true), QStringLiteral("Zo\u00eb \u20ac")},           // a spreadsheet's "Unicode text"
        {utf16(unicode, false), QStringLiteral("Zo\u00eb \u20ac")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toHex().toStdString());
        LocalFiles f;
        localdb::TreeState tree;
        const ContactsImportResult r =
            cls_contactsimport(f.access, tree).importContacts(writeFile(f, c.file));
        EXPECT_EQ(r.notes, QStringList());
        EXPECT_EQ(f.column(Db::Core, "SELECT mobile_name FROM c_users_mobile"), QStringList({c.stored}));
    }
}

// A control character refuses just the line that holds it: three lines are noted and the fourth is
// stored.
TEST(MessengerContactsImport, ControlCharactersRefuseTheirLine)
{
    LocalFiles f;
    localdb::TreeState tree;
    // The store compares text only up to a NUL: these two numbers would be one.
    static const char file[] =
        "h\nAA\t07\0AA\t\t0\tF\nBB\t07\0BB\t\t0\tF\nCC\t07\x1b\t\t0\tF\nDD\t0799\t\t0\tF";
    // The length is passed because the text contains NULs and would otherwise end at the first
    // one; the 1 taken off is the literal's own terminator.
    const ContactsImportResult r =
        cls_contactsimport(f.access, tree).importContacts(writeFile(f, QByteArray(file, sizeof file - 1)));
    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(r.notes, QStringList({"line 2: skipped, holds the control character 0x00",
                                    "line 3: skipped, holds the control character 0x00",
                                    "line 4: skipped, holds the control character 0x1b"}));
    EXPECT_EQ(contacts(f), QStringList({"DD|0799||0|F"}));
}

TEST(MessengerContactsImport, TheFlagIsTrueFalseOrADecimalNumber)
{
    // An empty optional means that the text is not a flag, which is different from false. Any
    // nonzero decimal is true, so " 2.5 " counts, blanks included, while "True " with a blank does
    // not. Exponents, hexadecimal, a decimal comma and the special values nan and inf are refused.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"True", true},  {"fALSE", false}, {"1", true},   {"-1", true}, {"0", false},      {"0.00", false},
        {" 2.5 ", true}, {".5", true},     {"nan", {}},   {"inf", {}},  {"-Infinity", {}}, {"1e3", {}},
        {"", {}},        {"0x1", {}},      {"True ", {}}, {"1,5", {}},
    };
    for (const auto& [text, flag] : cases)
        EXPECT_EQ(cls_contactsimport::readBoolean(QString::fromLatin1(text)), flag) << text;
}

TEST(MessengerContactsImport, TheSummaryNamesTheFileAsItIs)
{
    LocalFiles f;
    localdb::TreeState tree;
    // The name holds what QString::arg() would take for place markers. If the path were put into
    // the summary before the counts, a later arg() could replace part of the name.
    const QString path = writeFile(f, "h\nAnn\t0771\t\t0\tF", QStringLiteral("contacts%3 %4.txt"));
    cls_contactsimport(f.access, tree).importContacts(path);
    EXPECT_EQ(f.t.logTexts().last(), "importContacts() " + path + ": 1 contacts stored, 0 lines noted");
}

// A constraint violation counts against its line alone: the import goes on, stores the next
// contact and does not report a failure.
TEST(MessengerContactsImport, ARefusedLineIsSkippedAlone)
{
    LocalFiles f;
    // Editing the first 0771 to B002 would give a second (0771, B002).
    f.run(Db::Core,
          "INSERT INTO c_users_mobile (mobile_name, mobile_number, mmn_user, public_id, folder_name) "
          "VALUES ('One', '0771', 0, 'A001', 'F'), ('Two', '0771', 0, 'B002', 'F')");
    localdb::TreeState tree;
    const ContactsImportResult r =
        cls_contactsimport(f.access, tree)
            .importContacts(writeFile(f, "h\nClash\t0771\tB002\t0\tClashing\nNext\t0772\t\t0\tNext"));
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.stored, 1);
    ASSERT_EQ(r.notes.size(), 1);
    EXPECT_TRUE(r.notes[0].startsWith("line 2: skipped, refused by the database: "))
        << r.notes[0].toStdString();
    // The row One is unchanged, so the refused edit was undone as a whole and not left half
    // applied.
    EXPECT_EQ(contacts(f), QStringList({"One|0771|A001|0|F", "Two|0771|B002|0|F", "Next|0772||0|Next"}));
    // The refused line's folder row went with it.
    EXPECT_EQ(folders(f), QStringList({"Next"}));
}

// Two kinds of failure must end alike: a file that cannot be opened, and a database error after
// some lines have already been stored.
TEST(MessengerContactsImport, AFailureKeepsNothingAndStillRebuildsTheTree)
{
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable);
        LocalFiles f;
        f.run(Db::Core,
              "INSERT INTO c_users_mobile (mobile_name, mobile_number, mmn_user, public_id, folder_name) "
              "VALUES ('Kept', '0700', 0, '', 'Old')");
        // A database failure (not a refusal) half way through the file.
        f.run(Db::Core,
              "CREATE TRIGGER fail_mid_import BEFORE INSERT ON c_users_mobile WHEN NEW.mobile_name = 'Boom' "
              "BEGIN SELECT abs(-9223372036854775807 - 1); END");
        localdb::TreeState tree;
        const QString path =
            writeFile(f, "h\nAnn\t0771\t\t0\tNew\nBoom\t0772\t\t0\tNew\nCat\t0773\t\t0\tNew");
        const ContactsImportResult r =
            cls_contactsimport(f.access, tree).importContacts(unreadable ? path + ".missing" : path);
        EXPECT_TRUE(r.failed);
        // Ann's line had gone through before Boom failed, yet neither her row nor the folder New
        // may remain, and the count goes back to 0.
        EXPECT_EQ(r.stored, 0);
        EXPECT_EQ(contacts(f), QStringList({"Kept|0700||0|Old"}));
        EXPECT_EQ(folders(f), QStringList());
        // The tree started empty, so finding Kept in it proves that it was rebuilt from the store
        // in spite of the failure.
        EXPECT_EQ(treeText(tree), QStringList({"R|Old = Old #6 +", "  M|Kept|0700|False| = Kept #3"}))
            << treeText(tree).join('\n').toStdString();
    }
}

// The kind and the size of a file are settled before its contents are read, and a refusal is a
// failure with a single note.
TEST(MessengerContactsImport, AFileTooLargeOrNotRegularIsRefusedUnread)
{
    LocalFiles f;
    // Begins with a valid contact, so reading even the first lines would show up in the stored
    // rows, which must be empty at the end.
    const QString large = f.t.sandbox.file(QStringLiteral("large.txt"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("h\nAnn\t0771\t\t0\tF\n");
        // Sparse: the size is checked before a byte is read.
        ASSERT_TRUE(file.resize(ContactsFile::kMaxBytes + 1));
    }
    const QString fifo = f.t.sandbox.file(QStringLiteral("pipe.txt"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::pair<QString, QString> cases[] = {
        {large, QStringLiteral("file refused, larger than 67108864 bytes")},
        // Neither waits for a writer nor reads for ever.
        {fifo, QStringLiteral("file refused, not a regular file")},
        {QStringLiteral("/dev/zero"), QStringLiteral("file refused, not a regular file")},
    };
    for (const auto& [path, note] : cases) {
        SCOPED_TRACE(path.toStdString());
        localdb::TreeState tree;
        const ContactsImportResult r = cls_contactsimport(f.access, tree).importContacts(path);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.notes, QStringList{note});
        // A failed import ends its summary with an extra phrase, and the refusal counts as one
        // noted line.
        EXPECT_EQ(f.t.logTexts().last(),
                  "importContacts() " + path + ": 0 contacts stored, 1 lines noted, import failed");
    }
    EXPECT_EQ(contacts(f), QStringList());
}

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
qint64 statusKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line looks like "VmRSS:   1234 kB". The text after the colon is trimmed and cut at the
    // blank, which leaves 1234.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

// Measures the peak of resident memory to show that an overlong line is passed over in pieces and
// not held in memory until its end.
TEST(MessengerContactsImport, AFileIsReadLineByLine)
{
    LocalFiles f;
    // 40 MiB is far over the line limit but below the file limit of 64 MiB, so the file is
    // accepted and the reading itself is tested.
    constexpr qsizetype kLineBytes = 40 * 1024 * 1024;
    QString path;
    {
        // The inner scope frees this buffer before the measurement; its 40 MiB would otherwise
        // still be part of the resident memory taken as the start value.
        QByteArray bytes = "h\n" + QByteArray(kLineBytes, 'x');
        bytes += "\nAnn\t0771\t\t0\tF\n";
        path = writeFile(f, bytes);
    }
    // Writing 5 to clear_refs starts the peak of resident memory afresh.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Without the reset the peak would still contain the buffer just written, and the comparison
    // would mean nothing, so the test is skipped where the system does not allow it.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        GTEST_SKIP() << "the peak of resident memory cannot be reset here";
    // Closing flushes QFile's buffer, so the reset has been sent to the kernel before the start
    // value is read.
    clear.close();
    const qint64 before = statusKiB("VmRSS");

    localdb::TreeState tree;
    const ContactsImportResult r = cls_contactsimport(f.access, tree).importContacts(path);
    // The peak since the reset minus the resident memory before the import gives the most that the
    // import added, even if it was freed again.
    const qint64 grown = statusKiB("VmHWM") - before;

    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(r.notes, QStringList{"line 2: skipped, longer than 4096 characters"});
    // Holding the 40 MiB line whole even once would not pass this.
    EXPECT_LT(grown, 16 * 1024) << "KiB the import added to the peak";
}
