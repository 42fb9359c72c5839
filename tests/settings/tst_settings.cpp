/*
 * Tests the INI reader and writer and the settings store against files in temporary folders. Each
 * test function gets a new temporary folder from init, and Folders points a store's standard
 * locations into it, so WriteConfig can put a Config.ini exactly where such a store reads it. A
 * typical test writes bytes, builds a store, calls InitSettingsPaths to create the settings folder
 * and load, then checks the fields, the file's bytes and what reached the recording sink. IniFile
 * is driven through SetText and Text, or through Load and Save where bytes on disk matter. POSIX
 * calls make FIFOs to check that loading and saving never wait on one.
 */
#include "platform/MessageSink.h"
#include "settings/IniFile.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorvane;
using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps errors and plain messages apart, since load and save failures are expected as errors and a
// settings folder that cannot be created as a message.
class RecordingSink final : public MessageSink {
public:
    void ShowError(const QString& text) override { errors.append(text); }
    void ShowMessage(const QString& text) override { messages.append(text); }
    QStringList errors;
    QStringList messages;
};

// One line per field, so that a failed comparison names the field at fault.
QString Describe(const ConversionSettings& s) {
    return u"sameAsSource=%1 speedMode=%2 speedPercent=%3 bitrateIndex=%4 channelMode=%5 "
           u"frequencyIndex=%6 encoderQuality=%7 outputFolder=%8 lastFolder=%9"_s.arg(
               QString::number(s.sameAsSource), QString::number(s.speedMode),
               QString::number(s.speedPercent), QString::number(s.bitrateIndex),
               QString::number(s.channelMode), QString::number(s.frequencyIndex),
               QString::number(s.encoderQuality), s.outputFolder, s.lastFolder);
}

// Maps an INI key to the field it loads, so one table of rows can test every numeric key; an
// unknown key stops the run through qFatal.
int FieldForKey(const ConversionSettings& s, const QString& key) {
    if (key == u"SameAsSrc") {
        return s.sameAsSource;
    }
    if (key == u"Mode") {
        return s.speedMode;
    }
    if (key == u"Speed") {
        return s.speedPercent;
    }
    if (key == u"LameBits") {
        return s.bitrateIndex;
    }
    if (key == u"LameChannel") {
        return s.channelMode;
    }
    if (key == u"Freq") {
        return s.frequencyIndex;
    }
    qFatal("no field for key");
}

// Returns a marker when the file cannot be opened, so a missing file never matches the empty
// content that firstStartCreatesEmptyFile expects.
QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// True only when the file opened and every byte was written.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs `work` on a thread of its own and tells whether it ended without
// help. Should it block opening the FIFO at `fifo` for a reader, a writer
// comes and goes after a generous wait until it ends, so that the test
// fails instead of hanging.
bool EndsWithoutBlockingOn(const QString& fifo, const std::function<void()>& work) {
    // The future from std::async waits for its thread when destroyed, so returning while the work
    // is still blocked would hang anyway; hence the loop below before returning.
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready) {
        return true;
    }
    // Opening for writing lets a reader blocked in opening the FIFO go on, and the close gives it
    // end of file; with O_NONBLOCK the open fails at once while no reader waits, so the loop can
    // repeat until the work ends, however often it opens the FIFO.
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Needing help counts as failure even though the work has ended by now.
    return false;
}

} // namespace

// QTest runs the private slots in the order declared, calling init before each, so every test
// starts with a new folder and an empty sink.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void iniReadInt_data();
    void iniReadInt();
    void iniLookup();
    void iniWriteString_data();
    void iniWriteString();
    void iniKeepsLineEndsOnDisk();

    void systemFoldersFollowEnvironment();
    void firstStartCreatesEmptyFile();
    void defaultOutputFolder_data();
    void defaultOutputFolder();
    void roundTrip();
    void savedFileLayout();
    void missingFolderKeys();
    void outOfRangeValues_data();
    void outOfRangeValues();
    void longStringsTruncated_data();
    void longStringsTruncated();
    void nonAsciiFolders();
    void folderNamesRoundTrip_data();
    void folderNamesRoundTrip();
    void olderFilesReadTheSame_data();
    void olderFilesReadTheSame();
    void undecodableFolderIsRefused_data();
    void undecodableFolderIsRefused();
    void foreignLinesSurviveSave();
    void resetDeletesFile();
    void summaryText_data();
    void summaryText();
    void settingsFolderCannotBeCreated();
    void unreadableFileShowsLoadError();
    void configNotARegularFile_data();
    void configNotARegularFile();
    void saveIntoUnwritableLocation_data();
    void saveIntoUnwritableLocation();

private:
    // Every folder lies in the current test's temporary folder; the program path is a fixed
    // string, and only the folder derived from it is checked.
    StandardFolders Folders() const;
    // Writes Config.ini where a store made with Folders() looks for it.
    void WriteConfig(const QByteArray& text) const;
    // The exact text a store saves from its defaults, with the given last folder and no slash
    // added to it.
    QString ExpectedTenLines(const QString& treeFolder) const;

    // Lives for the whole run and receives HOME and XDG_CONFIG_HOME; m_dir is replaced for each
    // test.
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    RecordingSink m_sink;
};

void TestSettings::initTestCase() {
    // Whatever asks the system for folders lands here, never in the user's own.
    QVERIFY(m_home.isValid());
    // Set before any test calls StandardFolders::FromSystem, which reads these locations.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + u"/config"_s));
}

void TestSettings::init() {
    // Replacing the pointer deletes the previous test's folder with its files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sink = RecordingSink();
}

StandardFolders TestSettings::Folders() const {
    StandardFolders folders;
    folders.music = m_dir->filePath(u"Music"_s);
    folders.desktop = m_dir->filePath(u"Desktop"_s);
    folders.home = m_dir->path();
    folders.genericConfig = m_dir->filePath(u"config"_s);
    folders.programFilePath = u"/opt/zorvane/bin/zorvane"_s;
    return folders;
}

// The folder is made first because no store has created it yet; a failed QVERIFY only returns from
// this helper, and the caller goes on.
void TestSettings::WriteConfig(const QByteArray& text) const {
    const QString folder = Folders().genericConfig + u"/Zorvane"_s;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(WriteBytes(folder + u"/Config.ini"_s, text));
}

// Ten lines in the order a new store writes them: OUTPUT keys, then MP3 keys, with the Music
// folder plus a slash as output folder.
QString TestSettings::ExpectedTenLines(const QString& treeFolder) const {
    return u"[OUTPUT]\nSameAsSrc=0\nMode=1\nSpeed=100\nDesDir=%1/\nLastDir=%2\n"
           u"[MP3]\nLameBits=11\nLameChannel=0\nFreq=0\n"_s.arg(Folders().music, treeFolder);
}

// Key k of section S is read with default 77: blanks and a sign may lead, reading stops at the
// first non-digit, no digits gives 0, and only an empty value or a missing key or section gives
// the default.
void TestSettings::iniReadInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << u"[S]\nk=42"_s << 42;
    QTest::newRow("blanks before") << u"[S]\nk=   42"_s << 42;
    QTest::newRow("negative") << u"[S]\nk=-7"_s << -7;
    QTest::newRow("plus sign") << u"[S]\nk=+5"_s << 5;
    QTest::newRow("digits then text") << u"[S]\nk=12abc"_s << 12;
    QTest::newRow("two numbers") << u"[S]\nk=1 2"_s << 1;
    QTest::newRow("no digits") << u"[S]\nk=abc"_s << 0;
    QTest::newRow("sign only") << u"[S]\nk=-"_s << 0;
    QTest::newRow("hexadecimal is not read") << u"[S]\nk=0x10"_s << 0;
    // 4294967297 is 2^32 + 1, so keeping 32 bits leaves 1.
    QTest::newRow("wraps past 32 bits") << u"[S]\nk=4294967297"_s << 1;
    QTest::newRow("empty value") << u"[S]\nk="_s << 77;
    QTest::newRow("missing key") << u"[S]\nother=5"_s << 77;
    QTest::newRow("missing section") << u"[T]\nk=5"_s << 77;
}

void TestSettings::iniReadInt() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    IniFile ini;
    ini.SetText(text);
    QCOMPARE(ini.ReadInt(u"S", u"k", 77), expected);
}

// Section and key names match without regard to case or surrounding blanks, and values lose their
// outer blanks but keep inner ones.
void TestSettings::iniLookup() {
    IniFile ini;
    ini.SetText(u"before=0\n;Speed=3\n[Output]\n  sPeEd  =  fast lane  \n[B]\ncolour=red\n"
                u"[ output ]\ncolour=blue\n"_s);
    QCOMPARE(ini.ReadString(u"OUTPUT", u"Speed", u"-"_s), u"fast lane"_s);
    // A second section of the same name is searched too.
    QCOMPARE(ini.ReadString(u"OUTPUT", u"Colour", u"-"_s), u"blue"_s);
    QCOMPARE(ini.ReadString(u"B", u"colour", u"-"_s), u"red"_s);
    // Keys above the first section and comments belong to no section.
    QCOMPARE(ini.ReadString(u"OUTPUT", u"before", u"-"_s), u"-"_s);
    // An empty section name does not reach keys above the first section either.
    QCOMPARE(ini.ReadString(u"", u"before", u"-"_s), u"-"_s);
    QCOMPARE(ini.ReadString(u"OUTPUT", u";Speed", u"-"_s), u"-"_s);
}

void TestSettings::iniWriteString_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("after");
    QTest::newRow("replace in place")
        << u"[S]\nk=1\nj=2\n"_s << u"S"_s << u"k"_s << u"9"_s << u"[S]\nk=9\nj=2\n"_s;
    // The key is rewritten as the caller spells it, while the section header keeps its own case.
    QTest::newRow("replace ignores case")
        << u"[s]\nK=1\n"_s << u"S"_s << u"k"_s << u"9"_s << u"[s]\nk=9\n"_s;
    QTest::newRow("only the first of two")
        << u"[S]\na=1\na=2\n"_s << u"S"_s << u"a"_s << u"3"_s << u"[S]\na=3\na=2\n"_s;
    // A new key goes after the section's last key, before the blank lines that separate it from
    // the next section.
    QTest::newRow("add before blank lines") << u"[S]\na=1\n\n[T]\nb=2\n"_s << u"S"_s << u"c"_s
                                            << u"3"_s << u"[S]\na=1\nc=3\n\n[T]\nb=2\n"_s;
    QTest::newRow("add to last section")
        << u"[S]\na=1\n"_s << u"S"_s << u"b"_s << u"2"_s << u"[S]\na=1\nb=2\n"_s;
    QTest::newRow("add to empty section")
        << u"[S]\n[T]\n"_s << u"S"_s << u"a"_s << u"1"_s << u"[S]\na=1\n[T]\n"_s;
    // With no matching section, a new one is appended at the end.
    QTest::newRow("new section at the end")
        << u"x\n[S]\na=1\n"_s << u"T"_s << u"b"_s << u"2"_s << u"x\n[S]\na=1\n[T]\nb=2\n"_s;
    QTest::newRow("empty file") << QString() << u"S"_s << u"a"_s << u"1"_s << u"[S]\na=1\n"_s;
    // Only the text before a line break is written, so a value can never add a line.
    QTest::newRow("value cut at a line break")
        << QString() << u"S"_s << u"a"_s << u"x\ny=1"_s << u"[S]\na=x\n"_s;
}

void TestSettings::iniWriteString() {
    QFETCH(QString, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, after);
    IniFile ini;
    ini.SetText(before);
    ini.WriteString(section, key, value);
    QCOMPARE(ini.Text(), after);
}

// Load drops the UTF-8 byte order mark and the carriage returns from the lines, and Save writes
// both back, so a file edited by hand keeps its form.
void TestSettings::iniKeepsLineEndsOnDisk() {
    const QString path = m_dir->filePath(u"hand.ini"_s);
    QVERIFY(WriteBytes(path, "\xEF\xBB\xBF[S]\r\na=1\r\n"));
    IniFile ini;
    QVERIFY(ini.Load(path));
    QCOMPARE(ini.Lines(), QStringList({u"[S]"_s, u"a=1"_s}));
    ini.WriteString(u"S"_s, u"b"_s, u"2"_s);
    QVERIFY(ini.Save(path));
    QCOMPARE(ReadBytes(path), QByteArray("\xEF\xBB\xBF[S]\r\na=1\r\nb=2\r\n"));

    // Saving into a folder that does not exist fails, while loading a file that does not exist
    // succeeds with no lines.
    QVERIFY(!ini.Save(m_dir->filePath(u"missing/hand.ini"_s)));
    QVERIFY(ini.Load(m_dir->filePath(u"absent.ini"_s)));
    QVERIFY(ini.Lines().isEmpty());
}

void TestSettings::systemFoldersFollowEnvironment() {
    const StandardFolders folders = StandardFolders::FromSystem();
    QCOMPARE(folders.genericConfig, m_home.path() + u"/config"_s);
    QCOMPARE(folders.home, m_home.path());
    QCOMPARE(folders.programFilePath, QCoreApplication::applicationFilePath());
}

void TestSettings::firstStartCreatesEmptyFile() {
    SettingsStore store(&m_sink, Folders());
    store.InitSettingsPaths();

    // The program folder is the program path without its file name.
    QCOMPARE(store.programFolder, u"/opt/zorvane/bin"_s);
    QCOMPARE(store.settingsFolder, Folders().genericConfig + u"/Zorvane"_s);
    QCOMPARE(store.ConfigFilePath(), store.settingsFolder + u"/Config.ini"_s);
    // The first start leaves an empty Config.ini behind.
    QCOMPARE(ReadBytes(store.ConfigFilePath()), QByteArray());
    ConversionSettings expected;
    expected.outputFolder = Folders().music + u'/';
    // Apart from the output folder, the store holds a default-built ConversionSettings.
    QCOMPARE(Describe(store.settings), Describe(expected));
    QVERIFY(m_sink.errors.isEmpty());
    QVERIFY(m_sink.messages.isEmpty());
}

void TestSettings::defaultOutputFolder_data() {
    QTest::addColumn<bool>("hasMusic");
    QTest::addColumn<bool>("hasDesktop");
    QTest::addColumn<QString>("expected");
    QTest::newRow("music") << true << true << u"Music"_s;
    QTest::newRow("desktop") << false << true << u"Desktop"_s;
    QTest::newRow("home") << false << false << QString();
}

// Music is chosen over Desktop and Desktop over home, an empty entry counting as absent; the
// chosen folder always gets a trailing slash.
void TestSettings::defaultOutputFolder() {
    QFETCH(bool, hasMusic);
    QFETCH(bool, hasDesktop);
    QFETCH(QString, expected);
    StandardFolders folders = Folders();
    folders.music = hasMusic ? folders.music : QString();
    folders.desktop = hasDesktop ? folders.desktop : QString();
    SettingsStore store(&m_sink, folders);
    store.InitSettingsPaths();
    const QString folder = expected.isEmpty() ? m_dir->path() : m_dir->filePath(expected);
    QCOMPARE(store.settings.outputFolder, folder + u'/');
}

void TestSettings::roundTrip() {
    SettingsStore first(&m_sink, Folders());
    first.InitSettingsPaths();
    first.settings.sameAsSource = 1;
    first.settings.speedMode = SpeedModeResample;
    first.settings.speedPercent = 250;
    first.settings.bitrateIndex = 3;
    first.settings.channelMode = ChannelStereo;
    first.settings.frequencyIndex = 7;
    first.settings.outputFolder = u"/srv/out put/"_s;
    QCOMPARE(first.SaveSettings(u"/home/u/Audio books"_s), 1);
    // Saving records the given folder as the last folder.
    QCOMPARE(first.settings.lastFolder, u"/home/u/Audio books"_s);

    SettingsStore second(&m_sink, Folders());
    second.InitSettingsPaths();
    // A new store has loaded in InitSettingsPaths already; loading again returns 1 and changes
    // nothing.
    QCOMPARE(Describe(second.settings), Describe(first.settings));
    QCOMPARE(second.LoadSettings(), 1);
    QCOMPARE(Describe(second.settings), Describe(first.settings));
    QVERIFY(m_sink.errors.isEmpty());
}

void TestSettings::savedFileLayout() {
    SettingsStore store(&m_sink, Folders());
    store.InitSettingsPaths();
    QCOMPARE(store.SaveSettings(u"/media/tree"_s), 1);
    QCOMPARE(QString::fromUtf8(ReadBytes(store.ConfigFilePath())),
             ExpectedTenLines(u"/media/tree"_s));
}

// Keys absent from the file: the output folder falls back to its default, and the last folder is
// emptied even though it held text before loading.
void TestSettings::missingFolderKeys() {
    WriteConfig("[OUTPUT]\nSpeed=150\n[MP3]\nFreq=2\n");
    SettingsStore store(&m_sink, Folders());
    store.settings.lastFolder = u"/left/over"_s;
    store.InitSettingsPaths();
    QCOMPARE(store.settings.speedPercent, 150);
    QCOMPARE(store.settings.frequencyIndex, 2);
    QCOMPARE(store.settings.outputFolder, Folders().music + u'/');
    QCOMPARE(store.settings.lastFolder, QString());
}

void TestSettings::outOfRangeValues_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    // Each row writes one key alone. SameAsSrc counts only when exactly 1; Mode gives 1 for any
    // non-zero number; LameChannel keeps 0 to 4 and Freq 0 to 9, else 0; LameBits keeps 0 to 16,
    // else 11; Speed keeps 20 to 500, else 100. For Speed and LameBits only the low 16 bits are
    // judged: 65656 − 65536 = 120 is kept, and 65538 gives 2.
    const struct {
        const char* section;
        const char* key;
        const char* value;
        int expected;
    } rows[] = {
        {"OUTPUT", "SameAsSrc", "1", 1},
        {"OUTPUT", "SameAsSrc", "2", 0},
        {"OUTPUT", "SameAsSrc", "-1", 0},
        {"OUTPUT", "SameAsSrc", "65537", 0},
        {"OUTPUT", "Mode", "0", 0},
        {"OUTPUT", "Mode", "2", 1},
        {"OUTPUT", "Mode", "-1", 1},
        {"OUTPUT", "Mode", "sideways", 0},
        {"OUTPUT", "Speed", "20", 20},
        {"OUTPUT", "Speed", "500", 500},
        {"OUTPUT", "Speed", "19", 100},
        {"OUTPUT", "Speed", "750", 100},
        {"OUTPUT", "Speed", "0", 100},
        {"OUTPUT", "Speed", "-5", 100},
        {"OUTPUT", "Speed", "fast", 100},
        {"OUTPUT", "Speed", "65656", 120},
        {"OUTPUT", "Speed", "99999999999", 100},
        {"OUTPUT", "Speed", "", 100},
        {"MP3", "LameBits", "16", 16},
        {"MP3", "LameBits", "17", 11},
        {"MP3", "LameBits", "-1", 11},
        {"MP3", "LameBits", "70000", 11},
        {"MP3", "LameBits", "65538", 2},
        {"MP3", "LameBits", " 7kbps", 7},
        {"MP3", "LameBits", "", 11},
        {"MP3", "LameChannel", "4", 4},
        {"MP3", "LameChannel", "5", 0},
        {"MP3", "LameChannel", "7", 0},
        {"MP3", "LameChannel", "-3", 0},
        {"MP3", "Freq", "9", 9},
        {"MP3", "Freq", "10", 0},
        {"MP3", "Freq", "-1", 0},
        {"MP3", "Freq", "auto", 0},
    };
    // Row names come out as key=value, such as Speed=19.
    for (const auto& row : rows) {
        QTest::addRow("%s=%s", row.key, row.value)
            << QString::fromLatin1(row.section) << QString::fromLatin1(row.key)
            << QString::fromLatin1(row.value) << row.expected;
    }
}

void TestSettings::outOfRangeValues() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, expected);
    WriteConfig(u"[%1]\n%2=%3\n"_s.arg(section, key, value).toUtf8());
    SettingsStore store(&m_sink, Folders());
    store.InitSettingsPaths();
    QCOMPARE(FieldForKey(store.settings, key), expected);
    // A value out of range falls back silently, without an error in the sink.
    QVERIFY(m_sink.errors.isEmpty());
}

void TestSettings::longStringsTruncated_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("expected");
    QTest::newRow("1023") << 1023 << 1023;
    QTest::newRow("1024") << 1024 << 1023;
    QTest::newRow("5000") << 5000 << 1023;
}

// Folder values are cut to 1023 characters; é takes two bytes in UTF-8, so the limit counts
// characters, not bytes.
void TestSettings::longStringsTruncated() {
    QFETCH(int, length);
    QFETCH(int, expected);
    const QString desDir = QString(length, u'd');
    const QString lastDir = QString(length, u'\u00e9');
    WriteConfig(u"[OUTPUT]\nDesDir=%1\nLastDir=%2\n"_s.arg(desDir, lastDir).toUtf8());
    SettingsStore store(&m_sink, Folders());
    store.InitSettingsPaths();
    QCOMPARE(store.settings.outputFolder, desDir.left(expected));
    QCOMPARE(store.settings.lastFolder, lastDir.left(expected));
}

void TestSettings::nonAsciiFolders() {
    StandardFolders folders = Folders();
    // A non-ASCII settings path must work as well as non-ASCII folder values.
    folders.genericConfig = m_dir->filePath(u"Einstellungen äö"_s);
    SettingsStore first(&m_sink, folders);
    first.InitSettingsPaths();
    first.settings.outputFolder = u"/tmp/Hörbücher/東京/"_s;
    QCOMPARE(first.SaveSettings(u"/home/ü/Musik 🎵"_s), 1);

    const QByteArray bytes = ReadBytes(first.ConfigFilePath());
    // Both values reach the file as plain UTF-8, unquoted.
    QVERIFY(bytes.contains(u"DesDir=/tmp/Hörbücher/東京/\n"_s.toUtf8()));
    QVERIFY(bytes.contains(u"LastDir=/home/ü/Musik 🎵\n"_s.toUtf8()));

    SettingsStore second(&m_sink, folders);
    second.InitSettingsPaths();
    QCOMPARE(second.settings.outputFolder, u"/tmp/Hörbücher/東京/"_s);
    QCOMPARE(second.settings.lastFolder, u"/home/ü/Musik 🎵"_s);
    QVERIFY(m_sink.messages.isEmpty());
}

// A folder name may hold any character but NUL; whatever it holds, the next
// start must find the same folder, and the file stays one key to a line.
void TestSettings::folderNamesRoundTrip_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("stored"); // the value as the file shows it
    const auto plain = [](const QString& folder) {
        QTest::newRow(qPrintable(folder)) << folder << folder;
    };
    plain(u"/srv/Audio books/"_s);
    plain(u"/tmp/Hörbücher/東京 🎵/"_s);
    // Older versions wrote backslashes as they are, and still read them so.
    plain(u"/m/a\\b\\n/"_s);
    plain(u"/m/\"quoted\" name/"_s);
    // Values that need it are written in double quotes, with a line feed as \n and a carriage
    // return as \r, so each key stays on one line.
    QTest::newRow("line feed") << u"/m/one\ntwo/"_s << u"\"/m/one\\ntwo/\""_s;
    QTest::newRow("carriage return") << u"/m/one\rtwo/"_s << u"\"/m/one\\rtwo/\""_s;
    QTest::newRow("both") << u"/m/one\r\ntwo/"_s << u"\"/m/one\\r\\ntwo/\""_s;
    // Inside quotes a backslash is doubled, unlike the plain row with backslashes above.
    QTest::newRow("line feed and backslash") << u"/m/a\\b\nc\\/"_s << u"\"/m/a\\\\b\\nc\\\\/\""_s;
    // Outer blanks force quotes, since the reader trims them from unquoted values.
    QTest::newRow("leading blank") << u" /m/x/"_s << u"\" /m/x/\""_s;
    QTest::newRow("trailing blank") << u"/m/x "_s << u"\"/m/x \""_s;
    // Other control characters become \x and two hexadecimal digits.
    QTest::newRow("other control character") << u"/m/bell\a/"_s << u"\"/m/bell\\x07/\""_s;
    // A value that starts and ends with a quote is quoted in turn, with its own quotes escaped, so
    // reading does not strip them.
    QTest::newRow("quotes around") << u"\"/m/x/\""_s << u"\"\\\"/m/x/\\\"\""_s;
}

void TestSettings::folderNamesRoundTrip() {
    QFETCH(QString, folder);
    QFETCH(QString, stored);
    SettingsStore first(&m_sink, Folders());
    first.InitSettingsPaths();
    first.settings.sameAsSource = 1; // the folder as it is, no separator added
    first.settings.outputFolder = folder;
    QCOMPARE(first.SaveSettings(folder), 1);
    const QStringList lines = QString::fromUtf8(ReadBytes(first.ConfigFilePath())).split(u'\n');
    // Eleven parts, as the file ends in a line feed; more would mean a value spilled onto a line
    // of its own.
    QCOMPARE(lines.size(), 11); // ten lines, each ended by a line feed
    QCOMPARE(lines.at(4), u"DesDir="_s + stored);
    QCOMPARE(lines.at(5), u"LastDir="_s + stored);

    SettingsStore second(&m_sink, Folders());
    second.InitSettingsPaths();
    QCOMPARE(second.settings.outputFolder, folder);
    QCOMPARE(second.settings.lastFolder, folder);
    // On failure the store's last error reason is printed.
    QVERIFY2(m_sink.errors.isEmpty(), qPrintable(second.LastErrorReason()));
}

// Unquoted values and those with only one quote are read as they stand: a backslash is no escape
// there.
void TestSettings::olderFilesReadTheSame_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative with backslashes") << QByteArray("C\\My Music\\") << u"C\\My Music\\"_s;
    QTest::newRow("backslash n") << QByteArray("/m/a\\nb/") << u"/m/a\\nb/"_s;
    QTest::newRow("opening quote only") << QByteArray("\"/m/half") << u"\"/m/half"_s;
    QTest::newRow("closing quote only") << QByteArray("/m/half\"") << u"/m/half\""_s;
    QTest::newRow("lone quote") << QByteArray("\"") << u"\""_s;
}

void TestSettings::olderFilesReadTheSame() {
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    WriteConfig("[OUTPUT]\nDesDir=" + value + "\nLastDir=" + value + "\n");
    SettingsStore store(&m_sink, Folders());
    store.InitSettingsPaths();
    QCOMPARE(store.settings.outputFolder, expected);
    QCOMPARE(store.settings.lastFolder, expected);
    QVERIFY(m_sink.errors.isEmpty());
}

// A quoted value that cannot be decoded names no folder for sure: it is
// reported, and the field keeps what it had rather than a guess.
void TestSettings::undecodableFolderIsRefused_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("unknown escape") << u"DesDir"_s << QByteArray("\"/m/a\\q/\"");
    QTest::newRow("short hex escape") << u"DesDir"_s << QByteArray("\"/m/a\\x4/\"");
    // An escape decoding to NUL is refused, as no folder name can hold it.
    QTest::newRow("NUL") << u"DesDir"_s << QByteArray("\"/m/a\\x00b/\"");
    QTest::newRow("bare quote inside") << u"DesDir"_s << QByteArray("\"/m/a\"b/\"");
    // The escaped final quote leaves the quoted value without an end.
    QTest::newRow("escaped closing quote") << u"LastDir"_s << QByteArray("\"/m/a\\\"");
}

void TestSettings::undecodableFolderIsRefused() {
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    // The first of two keys of one name counts: put the bad one first.
    WriteConfig("[OUTPUT]\n" + key.toUtf8() + "=" + value +
                "\nSpeed=150\nDesDir=/m/good/\nLastDir=/m/last\n");
    SettingsStore store(&m_sink, Folders());
    store.InitSettingsPaths();
    // One load error reaches the sink, and the reason names the file and then the bad key.
    QCOMPARE(m_sink.errors, QStringList(u"An Error Occurred while loading settings!"_s));
    QVERIFY2(store.LastErrorReason().startsWith(store.ConfigFilePath() + u": "_s + key),
             qPrintable(store.LastErrorReason()));
    // Loading goes on past the bad key, and the later duplicate key does not replace it: a bad
    // DesDir keeps the default folder, a bad LastDir leaves it empty.
    QCOMPARE(store.settings.speedPercent, 150);
    QCOMPARE(store.settings.outputFolder,
             key == u"DesDir" ? Folders().music + u'/' : u"/m/good/"_s);
    QCOMPARE(store.settings.lastFolder, key == u"LastDir" ? QString() : u"/m/last"_s);
    // Loading again fails the same way.
    QCOMPARE(store.LoadSettings(), 0);
}

// Lines the store does not own are kept in place, and its keys are rewritten where they are, even
// under a section spelled in other case.
void TestSettings::foreignLinesSurviveSave() {
    WriteConfig("; written by hand\n[OUTPUT]\nSpeed=150\nColour=blue\n\n[Extra]\nKey=Value\n"
                "[mp3]\nlamebits=3\n");
    SettingsStore store(&m_sink, Folders());
    store.InitSettingsPaths();
    QCOMPARE(store.settings.bitrateIndex, 3);
    QCOMPARE(store.SaveSettings(u"/t"_s), 1);
    // New OUTPUT keys go after Colour, before the blank line, while lamebits keeps its place under
    // its new spelling.
    const QString expected = u"; written by hand\n[OUTPUT]\nSpeed=150\nColour=blue\nSameAsSrc=0\n"
                             u"Mode=1\nDesDir=%1/\nLastDir=/t\n\n[Extra]\nKey=Value\n[mp3]\n"
                             u"LameBits=3\nLameChannel=0\nFreq=0\n"_s.arg(Folders().music);
    QCOMPARE(QString::fromUtf8(ReadBytes(store.ConfigFilePath())), expected);
}

// ResetSettings deletes the file and restores the defaults in memory; the next save writes a new
// file holding none of the earlier values.
void TestSettings::resetDeletesFile() {
    SettingsStore store(&m_sink, Folders());
    store.InitSettingsPaths();
    store.settings.speedPercent = 300;
    store.settings.channelMode = ChannelDual;
    store.settings.outputFolder = u"/elsewhere/"_s;
    QCOMPARE(store.SaveSettings(u"/old/tree"_s), 1);

    store.ResetSettings();
    QVERIFY(!QFile::exists(store.ConfigFilePath()));
    ConversionSettings expected;
    expected.outputFolder = Folders().music + u'/';
    QCOMPARE(Describe(store.settings), Describe(expected));

    QCOMPARE(store.SaveSettings(u"/new/tree"_s), 1);
    QCOMPARE(QString::fromUtf8(ReadBytes(store.ConfigFilePath())),
             ExpectedTenLines(u"/new/tree"_s));
    QVERIFY(m_sink.errors.isEmpty());
}

// Bit rates are padded to three places and frequencies to five; an index outside its table falls
// back to 128 kbps or to automatic frequency, and an unknown channel mode leaves the channel out.
void TestSettings::summaryText_data() {
    QTest::addColumn<int>("bitrateIndex");
    QTest::addColumn<int>("frequencyIndex");
    QTest::addColumn<int>("channelMode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("defaults") << 11 << 0 << 0
                              << u"  MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel;"_s;
    QTest::newRow("mono") << 0 << 1 << 1 << u"  MP3:  CBR   8 kbps;  8000 Hz; Mono;"_s;
    QTest::newRow("stereo") << 16 << 9 << 2 << u"  MP3:  CBR 320 kbps; 48000 Hz; Stereo;"_s;
    QTest::newRow("joint") << 11 << 8 << 3 << u"  MP3:  CBR 128 kbps; 44100 Hz; Joint Stereo;"_s;
    QTest::newRow("dual") << 9 << 0 << 4
                          << u"  MP3:  CBR  96 kbps; Automatic Frequency; Dual Channel;"_s;
    QTest::newRow("unknown channel")
        << 11 << 0 << 7 << u"  MP3:  CBR 128 kbps; Automatic Frequency;"_s;
    QTest::newRow("negative channel") << 2 << 2 << -1 << u"  MP3:  CBR  24 kbps; 11025 Hz;"_s;
    QTest::newRow("indices past the tables")
        << 17 << 10 << 0 << u"  MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel;"_s;
    QTest::newRow("negative indices")
        << -1 << -1 << 1 << u"  MP3:  CBR 128 kbps; Automatic Frequency; Mono;"_s;
}

void TestSettings::summaryText() {
    QFETCH(int, bitrateIndex);
    QFETCH(int, frequencyIndex);
    QFETCH(int, channelMode);
    QFETCH(QString, expected);
    SettingsStore store(&m_sink, Folders());
    store.settings.bitrateIndex = static_cast<int16_t>(bitrateIndex);
    store.settings.frequencyIndex = static_cast<int16_t>(frequencyIndex);
    store.settings.channelMode = static_cast<int16_t>(channelMode);
    // The speed is not part of the line.
    store.settings.speedPercent = 750;
    // The free function and the store's member give the same text.
    QCOMPARE(SettingsSummaryText(store.settings), expected);
    QCOMPARE(store.SettingsSummaryText(), expected);
}

// A file standing where the settings folder should go is reported as a message, not an error, and
// the store keeps its defaults.
void TestSettings::settingsFolderCannotBeCreated() {
    StandardFolders folders = Folders();
    folders.genericConfig = m_dir->filePath(u"blocker"_s);
    QVERIFY(WriteBytes(folders.genericConfig, "a file, not a folder"));
    SettingsStore store(&m_sink, folders);
    store.InitSettingsPaths();
    QCOMPARE(m_sink.messages,
             QStringList(u"Fail to create folder %1/Zorvane !!"_s.arg(folders.genericConfig)));
    QVERIFY(m_sink.errors.isEmpty());
    ConversionSettings expected;
    expected.outputFolder = Folders().music + u'/';
    QCOMPARE(Describe(store.settings), Describe(expected));
}

void TestSettings::unreadableFileShowsLoadError() {
    SettingsStore store(&m_sink, Folders());
    // A folder standing where Config.ini should be.
    QVERIFY(QDir().mkpath(Folders().genericConfig + u"/Zorvane/Config.ini"_s));
    store.InitSettingsPaths();
    QCOMPARE(m_sink.errors, QStringList(u"An Error Occurred while loading settings!"_s));
    QCOMPARE(store.LastErrorReason(), u"%1: a folder, not a file"_s.arg(store.ConfigFilePath()));
    // Loading again fails too, and the defaults stay in place.
    QCOMPARE(store.LoadSettings(), 0);
    QCOMPARE(store.settings.outputFolder, Folders().music + u'/');
}

void TestSettings::configNotARegularFile_data() {
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("FIFO") << false;
    QTest::newRow("link to a FIFO") << true;
}

// Opening a FIFO for reading waits for a writer for ever, and replacing one
// with a regular file would change what someone else set up.
void TestSettings::configNotARegularFile() {
    QFETCH(bool, throughLink);
    const QString folder = Folders().genericConfig + u"/Zorvane"_s;
    const QString path = folder + u"/Config.ini"_s;
    QVERIFY(QDir().mkpath(folder));
    // With a link, the FIFO lies elsewhere and Config.ini is a symbolic link to it.
    const QString fifo = throughLink ? m_dir->filePath(u"pipe"_s) : path;
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    if (throughLink) {
        QVERIFY(QFile::link(fifo, path));
    }

    SettingsStore store(&m_sink, Folders());
    // Start values the checks reject, so a step that never ran fails the test.
    int saved = -1;
    bool iniLoaded = true;
    bool iniSaved = true;
    QString loadError;
    QString saveError;
    // Everything that could open the file runs inside the guard, so a blocking open fails the test
    // instead of hanging the run.
    QVERIFY(EndsWithoutBlockingOn(fifo, [&] {
        store.InitSettingsPaths();
        saved = store.SaveSettings(u"/tree"_s);
        IniFile ini;
        iniLoaded = ini.Load(path, &loadError);
        iniSaved = ini.Save(path, &saveError);
    }));

    // The reason names Config.ini, even when it is a link to the FIFO.
    const QString reason = path + u": not a regular file (a device, FIFO or socket)"_s;
    QCOMPARE(m_sink.errors, QStringList({u"An Error Occurred while loading settings!"_s,
                                         u"An error occurred while saving settings!"_s}));
    QCOMPARE(store.LastErrorReason(), reason);
    QCOMPARE(saved, 0);
    QVERIFY(!iniLoaded);
    QCOMPARE(loadError, reason);
    QVERIFY(!iniSaved);
    QCOMPARE(saveError, reason);
    // Neither the link nor the FIFO is replaced by a regular file.
    QVERIFY(QFileInfo(path).isSymLink() == throughLink);
    QVERIFY(QFileInfo::exists(fifo) && !QFileInfo(fifo).isFile());
}

void TestSettings::saveIntoUnwritableLocation_data() {
    QTest::addColumn<bool>("folderIsFile");
    QTest::addColumn<QString>("reason");
    QTest::newRow("settings folder is a file") << true << u"Not a directory"_s;
    QTest::newRow("settings folder removed") << false << u"No such file or directory"_s;
}

void TestSettings::saveIntoUnwritableLocation() {
    QFETCH(bool, folderIsFile);
    QFETCH(QString, reason);
    SettingsStore store(&m_sink, Folders());
    store.InitSettingsPaths();
    // SaveSettings does not create the folder again, so the system's own reason for the failure
    // reaches LastErrorReason.
    QVERIFY(QDir(store.settingsFolder).removeRecursively());
    if (folderIsFile) {
        QVERIFY(WriteBytes(store.settingsFolder, "in the way"));
    }
    QCOMPARE(store.SaveSettings(u"/tree"_s), 0);
    QCOMPARE(m_sink.errors, QStringList(u"An error occurred while saving settings!"_s));
    QCOMPARE(store.LastErrorReason(), u"%1: %2"_s.arg(store.ConfigFilePath(), reason));
}

// The settings tests need no windows, so a GUI-less application runs them.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
