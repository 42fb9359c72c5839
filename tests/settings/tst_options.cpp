// The Options dialog against a settings store in a temporary folder, with
// the picker and the message boxes answered by the test.

#include "platform/MessageSink.h"
#include "settings/OptionDlg.h"
#include "settings/SettingsStore.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zorvane;
using namespace Qt::Literals::StringLiterals;

namespace {

// Collects every text the store would show the user in one list, so that cleanup can require it to
// stay empty after each test.
class RecordingSink final : public MessageSink {
public:
    void ShowError(const QString& text) override { messages.append(text); }
    void ShowMessage(const QString& text) override { messages.append(text); }
    QStringList messages;
};

// Makes the dialog's controls reachable by id and replaces its three user prompts with answers and
// counters the tests set and read, so that no real folder picker or message box opens during a
// run.
class TestOption final : public COption {
public:
    using COption::COption;

    // The cast is unchecked, so the caller must name the type the control really has; the default
    // suits the buttons and check boxes read through Click and isChecked.
    template <typename T = QAbstractButton> T* Item(int id) const {
        return static_cast<T*>(GetDlgItem(id));
    }
    void Click(int id) const { Item(id)->click(); }

    // Answer given to the reset question; true lets the reset go ahead, false must leave the file
    // and the controls untouched.
    bool confirmReset = true;
    // Folder the picker returns; an empty string acts as a cancelled picker, which the picker
    // cancelled row expects to keep the stored folder.
    QString pickAnswer;
    // Every folder the picker was opened at, in order, so that a test can check both how often and
    // where the dialog started it.
    QStringList pickStarts;
    int resetQuestions = 0;
    int invalidFolderMessages = 0;

protected:
    // Records the start folder and answers at once, without any window.
    QString PickFolder(const QString& start) override {
        pickStarts << start;
        return pickAnswer;
    }
    // Counts the questions so that a test can tell a reset that was asked and refused from one
    // that never asked.
    bool AskReset() override {
        ++resetQuestions;
        return confirmReset;
    }
    void ShowInvalidFolder() override { ++invalidFolderMessages; }
};

// Field by field, so that a failed comparison names the field at fault.
QString Describe(const ConversionSettings& s) {
    return u"same=%1 mode=%2 speed=%3 bitrate=%4 channel=%5 frequency=%6 folder=%7"_s.arg(
        QString::number(s.sameAsSource), QString::number(s.speedMode),
        QString::number(s.speedPercent), QString::number(s.bitrateIndex),
        QString::number(s.channelMode), QString::number(s.frequencyIndex), s.outputFolder);
}

// What the controls show, in the same manner; lists with their entry count.
QString Shown(const TestOption& d) {
    // Renders a list as its current text and entry count, such as " 48000 Hertz/10", so that both
    // a wrong selection and a wrong number of entries show in the comparison.
    auto list = [&d](int id) {
        auto* c = d.Item<QComboBox>(id);
        return u"%1/%2"_s.arg(c->currentText(), QString::number(c->count()));
    };
    // With enabled set, reports whether the control can be used instead of whether it is checked;
    // only the browse button is read this way.
    auto flag = [&d](int id, bool enabled = false) {
        return QString::number(enabled ? d.Item(id)->isEnabled() : d.Item(id)->isChecked());
    };
    return u"tempo=%1 speed=%2 same=%3 browse=%4 folder=%5 frequency=%6 channel=%7 bitrate=%8"_s
        .arg(flag(COption::IdTempoMode),
             QString::number(d.Item<QSpinBox>(COption::IdSpeed)->value()),
             flag(COption::IdSameAsSource), flag(COption::IdBrowse, true),
             d.Item<QLineEdit>(COption::IdOutputFolder)->text(), list(COption::IdFrequencyList),
             list(COption::IdChannelList), list(COption::IdBitrateList));
}

} // namespace

// Runs each test against a new store in the temporary home and counts calls of the callback handed
// to each dialog; of these tests, only a confirmed reset expects such a call.
class TstOptions : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    // Declared before store, so it is destroyed after it and outlives every store that was given
    // its address.
    RecordingSink sink;
    std::unique_ptr<SettingsStore> store;
    int summaries = 0;

    // The dialog is shown so that the visibility and focus checks mean something; the caller owns
    // it, and it is destroyed when the test function returns.
    std::unique_ptr<TestOption> OpenDialog() {
        auto dialog = std::make_unique<TestOption>(*store, [this] { ++summaries; });
        dialog->show();
        return dialog;
    }

private slots:
    // Points HOME and the XDG folders into the temporary folder before any test runs, so nothing
    // the dialog or store asks of the system reaches the user's own folders.
    void initTestCase() {
        QVERIFY(home.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(u"config"_s)));
        qputenv("XDG_MUSIC_DIR", QFile::encodeName(home.filePath(u"Music"_s)));
    }

    // Builds a new store for each test function and each data row, so that settings changed in
    // memory by one test never reach the next, and clears the callback count.
    void init() {
        const StandardFolders folders{home.filePath(u"Music"_s), home.filePath(u"Desktop"_s),
                                      home.path(), home.filePath(u"config"_s),
                                      home.filePath(u"bin/zorvane"_s)};
        store = std::make_unique<SettingsStore>(&sink, folders);
        store->InitSettingsPaths();
        summaries = 0;
    }

    // The store reports its own failures only through the sink.
    void cleanup() { QCOMPARE(sink.messages, QStringList()); }

    // A refused reset changes nothing; a confirmed one deletes the file, shows the defaults while
    // the dialog stays open and calls the callback once; the layout checks follow.
    void resetShowsDefaultsAndKeepsDialogOpen() {
        store->settings = {1, SpeedModeResample, 250, 0, ChannelDual, 9, 9, u"/elsewhere/"_s, {}};
        // Saved first, so that the reset below has a file to delete.
        QCOMPARE(store->SaveSettings(QString()), 1);
        auto dialog = OpenDialog();
        // Resample mode leaves the tempo button unchecked and sameness disables Browse; bitrate
        // index 0 shows as 8 kbits and frequency index 9 as 48000 Hertz, from lists of 17, 5 and
        // 10 entries.
        const QString stored = u"tempo=0 speed=250 same=1 browse=0 folder=/elsewhere/ "
                               u"frequency= 48000 Hertz/10 channel= Dual Channel/5 "
                               u"bitrate=   8 kbits per second/17"_s;
        QCOMPARE(Shown(*dialog), stored);

        dialog->confirmReset = false;
        dialog->Click(COption::IdReset);
        QCOMPARE(dialog->resetQuestions, 1);
        // The refused reset must keep the file on disk as well as what the controls show.
        QVERIFY(QFile::exists(store->ConfigFilePath()));
        QCOMPARE(Shown(*dialog), stored);

        dialog->confirmReset = true;
        dialog->Click(COption::IdReset);
        QVERIFY(!QFile::exists(store->ConfigFilePath()));
        QCOMPARE(summaries, 1);
        // The dialog stays open after a reset, so the user can still cancel or accept the
        // defaults.
        QVERIFY(dialog->isVisible());
        const QString automatic = u" Automatic (Fastest & Optimal Way, Recommended)"_s;
        // Defaults: tempo mode, speed 100, Browse enabled, the Music folder with a trailing slash,
        // automatic frequency and channel, and 128 kbits, which is bitrate index 11.
        QCOMPARE(Shown(*dialog),
                 u"tempo=1 speed=100 same=0 browse=1 folder=%1/ "
                 u"frequency=%2/10 channel=%2/5 bitrate= 128 kbits per second/17"_s.arg(
                     home.filePath(u"Music"_s), automatic));
        auto* folder = dialog->Item<QLineEdit>(COption::IdOutputFolder);
        // The folder can be changed only through the picker; the tooltip repeats the whole path.
        QVERIFY(folder->isReadOnly());
        QCOMPARE(folder->toolTip(), folder->text());

        QCOMPARE(dialog->Item<QLabel>(COption::IdBitrateLabel)->text(), u"Bits per Second:"_s);
        using Id = COption::Control;
        // Each label must name its field as buddy, so that the label's shortcut moves focus to
        // that field.
        const QList<QPair<Id, Id>> buddies{{Id::IdSpeedLabel, Id::IdSpeed},
                                           {Id::IdFrequencyLabel, Id::IdFrequencyList},
                                           {Id::IdChannelLabel, Id::IdChannelList},
                                           {Id::IdBitrateLabel, Id::IdBitrateList}};
        for (const auto& [label, field] : buddies) {
            QCOMPARE(dialog->Item<QLabel>(label)->buddy(), dialog->GetDlgItem(field));
        }
        QVERIFY(dialog->Item<QComboBox>(COption::IdFrequencyList)->view()->minimumWidth() >= 256);
        // Asking for a tiny size must leave the dialog no smaller than its layout's minimum:
        // expandedTo changes nothing only when the size already covers the minimum in both
        // dimensions.
        dialog->resize(1, 1);
        QCOMPARE(dialog->size().expandedTo(dialog->layout()->minimumSize()), dialog->size());
    }

    // Each row sets a start speed, types text or presses arrow keys, then closes by Enter or OK;
    // the stored speed must land within 20 to 500.
    void speedStaysInRange_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("arrowSteps");
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<int>("expected");
        QTest::newRow("250") << 100 << u"250"_s << 0 << false << 250;
        // 5 is below the floor, so it is stored as 20 whichever way the dialog is closed.
        QTest::newRow("5, OK clicked") << 100 << u"5"_s << 0 << false << 20;
        QTest::newRow("5, Enter") << 100 << u"5"_s << 0 << true << 20;
        QTest::newRow("0") << 100 << u"0"_s << 0 << false << 20;
        // A number past 500 becomes 500, never the shorter number before the
        // last digit (50 for 501: slower instead of faster).
        QTest::newRow("9999") << 100 << u"9999"_s << 0 << true << 500;
        QTest::newRow("501") << 100 << u"501"_s << 0 << false << 500;
        // Five steps up from 498 would pass 500; the arrows stop at the limit instead.
        QTest::newRow("up stops at 500") << 498 << QString() << 5 << false << 500;
        QTest::newRow("down stops at 20") << 22 << QString() << -5 << false << 20;
    }

    void speedStaysInRange() {
        QFETCH(int, start);
        QFETCH(QString, typed);
        QFETCH(int, arrowSteps);
        QFETCH(bool, byEnter);
        QFETCH(int, expected);
        // Set before the dialog is built, since the dialog shows what the store holds when it
        // opens.
        store->settings.speedPercent = static_cast<int16_t>(start);
        auto dialog = OpenDialog();
        auto* speed = dialog->Item<QSpinBox>(COption::IdSpeed);
        if (!typed.isEmpty()) {
            // Selecting all first makes the typed text replace the shown 100 instead of joining
            // it.
            speed->selectAll();
            QTest::keyClicks(speed, typed);
        }
        for (int i = 0; i < qAbs(arrowSteps); ++i) {
            QTest::keyClick(speed, arrowSteps > 0 ? Qt::Key_Up : Qt::Key_Down);
        }
        if (byEnter) {
            QTest::keyClick(speed, Qt::Key_Return);
        } else {
            dialog->Click(COption::IdOk);
        }
        // Every row is accepted: a speed out of range is corrected, never refused.
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(int(store->settings.speedPercent), expected);
    }

    // What the field shows as the user types and after the user leaves it;
    // OK then stores what it shows.
    void typedSpeedIsShown_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("whileTyping");
        QTest::addColumn<QString>("afterLeaving");
        // A number above 500 is capped to 500 while the user is still typing.
        QTest::newRow("600 becomes 500") << u"600"_s << u"500"_s << u"500"_s;
        QTest::newRow("50000 stays 500") << u"50000"_s << u"500"_s << u"500"_s;
        QTest::newRow("500") << u"500"_s << u"500"_s << u"500"_s;
        QTest::newRow("150") << u"150"_s << u"150"_s << u"150"_s;
        QTest::newRow("20") << u"20"_s << u"20"_s << u"20"_s;
        // Below 20 may be the start of a longer number, so only leaving the
        // field makes it 20.
        QTest::newRow("5 becomes 20 on leaving") << u"5"_s << u"5"_s << u"20"_s;
    }

    void typedSpeedIsShown() {
        QFETCH(QString, typed);
        QFETCH(QString, whileTyping);
        QFETCH(QString, afterLeaving);
        store->settings.speedPercent = 100;
        auto dialog = OpenDialog();
        // Keyboard focus, and so the Tab that leaves the field, only works in the active window,
        // so the test waits for it.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        auto* speed = dialog->Item<QSpinBox>(COption::IdSpeed);
        speed->setFocus();
        QTRY_VERIFY(speed->hasFocus());
        speed->selectAll();
        QTest::keyClicks(speed, typed);
        QCOMPARE(speed->text(), whileTyping);

        // Leaving the field is the moment when a number below 20 is raised to 20.
        QTest::keyClick(speed, Qt::Key_Tab);
        QVERIFY(!speed->hasFocus());
        QCOMPARE(speed->text(), afterLeaving);
        dialog->Click(COption::IdOk);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // Compared as text so that the same row string serves both the field and the store.
        QCOMPARE(QString::number(store->settings.speedPercent), afterLeaving);
    }

    // Rows give sameness, the stored folder, whether Browse is used and what the picker returns,
    // then the folder expected after OK and whether OK closes the dialog.
    void outputFolderRule_data() {
        QTest::addColumn<int>("sameAsSource");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("browse");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("accepted");
        // A start folder over 300 characters long still reaches the picker whole.
        const QString longFolder = u"/m/"_s + QString(300, u'x') + u'/';
        QTest::newRow("same, empty") << 1 << QString() << false << QString() << QString() << true;
        QTest::newRow("same, bare") << 1 << u"/m/a"_s << false << QString() << u"/m/a"_s << true;
        // When output goes to a chosen folder, OK appends a missing slash; with sameness the
        // folder is stored as it is.
        QTest::newRow("save, bare") << 0 << u"/m/a"_s << false << QString() << u"/m/a/"_s << true;
        QTest::newRow("save, /") << 0 << u"/m/a/"_s << false << QString() << u"/m/a/"_s << true;
        // An empty folder while output goes to a chosen folder is the only row that OK refuses.
        QTest::newRow("save, empty") << 0 << QString() << false << QString() << QString() << false;
        QTest::newRow("picked") << 0 << u"/m/a/"_s << true << u"/m/b"_s << u"/m/b/"_s << true;
        QTest::newRow("picker cancelled")
            << 0 << u"/m/a/"_s << true << QString() << u"/m/a/"_s << true;
        QTest::newRow("long start") << 0 << longFolder << true << u"/m/b"_s << u"/m/b/"_s << true;
        // Stored whole; only the file needs to quote it.
        QTest::newRow("picked, line breaks")
            << 0 << u"/m/a/"_s << true << u"/m/b\nc\r\nd "_s << u"/m/b\nc\r\nd /"_s << true;
    }

    void outputFolderRule() {
        QFETCH(int, sameAsSource);
        QFETCH(QString, stored);
        QFETCH(bool, browse);
        QFETCH(QString, picked);
        QFETCH(QString, expected);
        QFETCH(bool, accepted);
        store->settings.sameAsSource = sameAsSource;
        store->settings.outputFolder = stored;
        auto dialog = OpenDialog();
        // Browse can be used only when output does not go beside the source.
        QCOMPARE(dialog->Item(COption::IdBrowse)->isEnabled(), sameAsSource == 0);
        if (browse) {
            dialog->pickAnswer = picked;
            dialog->Click(COption::IdBrowse);
            // The picker is opened exactly once, starting at the stored folder, whatever it
            // returns.
            QCOMPARE(dialog->pickStarts, QStringList{stored});
        }
        // Changing mode and speed too shows which fields OK stored before it refused an empty
        // folder.
        dialog->Click(COption::IdResampleMode);
        dialog->Item<QSpinBox>(COption::IdSpeed)->setValue(300);
        dialog->Click(COption::IdOk);

        QCOMPARE(dialog->result() == QDialog::Accepted, accepted);
        QCOMPARE(dialog->isVisible(), !accepted);
        // A refusal is reported once and leaves the dialog open for another try.
        QCOMPARE(dialog->invalidFolderMessages, accepted ? 0 : 1);
        QCOMPARE(store->settings.outputFolder, expected);
        // Sameness, folder and mode are stored before the folder is judged;
        // the speed only after it.
        QCOMPARE(int(store->settings.speedMode), int(SpeedModeResample));
        QCOMPARE(int(store->settings.speedPercent), accepted ? 300 : 100);
    }

    void okStoresCancelKeeps_data() {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }

    void okStoresCancelKeeps() {
        QFETCH(bool, ok);
        store->settings.outputFolder = u"/m/a/"_s;
        const ConversionSettings before = store->settings;
        auto dialog = OpenDialog();
        // Every control moves away from what the store holds, so a field that OK skipped or Cancel
        // wrote would show in the comparison.
        dialog->Item<QComboBox>(COption::IdFrequencyList)->setCurrentIndex(9);
        dialog->Item<QComboBox>(COption::IdChannelList)->setCurrentIndex(3);
        dialog->Item<QComboBox>(COption::IdBitrateList)->setCurrentIndex(16);
        dialog->Item<QSpinBox>(COption::IdSpeed)->setValue(40);
        dialog->Click(COption::IdResampleMode);
        dialog->pickAnswer = u"/m/c"_s;
        dialog->Click(COption::IdBrowse);
        // Turning sameness on after browsing keeps the picked folder, stored without an added
        // slash.
        dialog->Click(COption::IdSameAsSource);
        dialog->Click(ok ? COption::IdOk : COption::IdCancel);

        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(ok ? QDialog::Accepted : QDialog::Rejected));
        ConversionSettings expected = before;
        if (ok) {
            expected = {1, SpeedModeResample, 40, 16, 3, 9, 9, u"/m/c"_s, QString()};
        }
        QCOMPARE(Describe(store->settings), Describe(expected));
        // Neither OK nor Cancel calls the callback.
        QCOMPARE(summaries, 0);
    }
};

QTEST_MAIN(TstOptions)
#include "tst_options.moc"
