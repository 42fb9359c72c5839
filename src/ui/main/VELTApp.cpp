#include "VELTApp.h"

#include "VELTDlg.h"

#include "engine/EngineContext.h"
#include "platform/DisplayText.h"
#include "platform/FileActions.h"
#include "platform/MessageSink.h"
#include "platform/ProfileStore.h"
#include "platform/Shell.h"
#include "platform/SingleInstance.h"
#include "platform/TaskbarProgress.h"
#include "settings/SettingsStore.h"
#include "ui/toolkit/MyDropTarget.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace zorvane {

using namespace Qt::StringLiterals;

namespace {

// The settings store's messages, as modal boxes over whatever window is active.
class MessageBoxSink final : public MessageSink {
public:
    void ShowError(const QString& text) override {
        QMessageBox::critical(QApplication::activeWindow(), u"Zorvane"_s, text);
    }
    void ShowMessage(const QString& text) override {
        QMessageBox::information(QApplication::activeWindow(), u"Zorvane"_s, text);
    }
};

// Files handed in from outside (the command line, a later copy) are added as
// dropped ones are; while a load runs the window takes no drop, so they wait
// for it to end.
void HandPathsToWindow(CVELTDlg* window, const QStringList& paths) {
    if (paths.isEmpty() || window == nullptr) {
        return;
    }
    if (window->IsLoading() || window->ListBusyFlag().load() != 0) {
        QTimer::singleShot(200, window, [window, paths] { HandPathsToWindow(window, paths); });
        return;
    }
    window->AddOutsidePaths(paths);
}

} // namespace

CVELTApp::CVELTApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf16(ProfileStore::kApplication));
    setOrganizationName(QString::fromUtf16(ProfileStore::kOrganization));
    setApplicationVersion(QStringLiteral(ZORVANE_VERSION));
    setDesktopFileName(u"zorvane"_s);
}

QStringList CVELTApp::PathArguments(const QStringList& arguments, QStringList* missing,
                                    QStringList* unknown) {
    QStringList paths;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.isEmpty()) {
            continue;
        }
        if (!optionsEnded && argument == u"--"_s) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.size() > 1 && argument.startsWith(u'-')) {
            if (unknown != nullptr) {
                *unknown << argument;
            }
            continue;
        }
        // The desktop entry's %F hands local paths; a file manager may still
        // hand a file:// URL.
        const QUrl url(argument);
        const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
        const QFileInfo info(path);
        // A link that leads nowhere names nothing to add either.
        if (!info.exists()) {
            if (missing != nullptr) {
                *missing << path;
            }
            continue;
        }
        paths << QDir::cleanPath(info.absoluteFilePath());
    }
    return paths;
}

QString CVELTApp::UsageText() {
    return u"Usage: zorvane [OPTION] [--] [FILE or FOLDER...]\n"
           u"\n"
           u"Opens Zorvane, which converts MP3 files at another speed, with the files\n"
           u"named in its list (a folder brings the MP3 files in it and its subfolders).\n"
           u"When Zorvane already runs, the files join the list of the running copy.\n"
           u"\n"
           u"  -h, --help     show this help and exit\n"
           u"  -v, --version  show the version and exit\n"
           u"  --             what follows are files or folders, even when they\n"
           u"                 start with \"-\"\n"
           u"\n"
           u"To convert without a window, see zorvane-convert --help.\n"_s;
}

bool CVELTApp::AnswerInformationRequest(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--") {
            return false;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(UsageText().toLocal8Bit().constData(), stdout);
            return true;
        }
        if (argument == "--version" || argument == "-v") {
            std::printf("zorvane %s\n", ZORVANE_VERSION);
            return true;
        }
    }
    return false;
}

int CVELTApp::InitInstance() {
    QStringList missing;
    QStringList unknown;
    const QStringList paths = PathArguments(arguments(), &missing, &unknown);
    if (!unknown.isEmpty()) {
        std::fprintf(stderr, "zorvane: unknown option %s; see zorvane --help\n",
                     EscapedForDisplay(unknown.first()).toLocal8Bit().constData());
        return 2;
    }
    // Named before anything opens, whichever copy gets the others; the
    // window still opens with the rest.
    for (const QString& path : missing) {
        std::fprintf(stderr, "zorvane: %s: no such file or folder\n",
                     EscapedForDisplay(path).toLocal8Bit().constData());
    }
    SingleInstance instance(SingleInstance::DefaultInstanceName());
    if (instance.Start(paths) == SingleInstance::StartResult::OtherCopyRunning) {
        return 0;
    }

    MessageBoxSink messages;
    SettingsStore settings(&messages);
    ProfileStore profile;
    EngineContext engine;
    Shell shell;
    DiskFileActions fileActions;
    TaskbarProgress taskbar;

    CVELTDlg::Services services;
    services.settings = &settings;
    services.profile = &profile;
    services.engine = &engine;
    services.shell = &shell;
    services.fileActions = &fileActions;
    services.taskbar = &taskbar;

    CVELTDlg window(services);
    window.Initialise(paths);
    window.show();
    connect(&instance, &SingleInstance::RaiseRequested, &window,
            [&window] { BringToFront(&window); });
    connect(&instance, &SingleInstance::PathsRequested, &window,
            [&window](const QStringList& handed) { HandPathsToWindow(&window, handed); });
    HandPathsToWindow(&window, paths);
    // For bench/startup.sh: the moment the window is up and its event loop
    // turns, as wall-clock milliseconds, so the script can take the launch
    // time from it. The window then closes as the user would close it.
    if (qEnvironmentVariableIsSet("ZORVANE_STARTUP_PROBE")) {
        QTimer::singleShot(0, &window, [&window] {
            std::fprintf(stderr, "zorvane-startup-probe %lld\n",
                         static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            QTimer::singleShot(500, &window, &QWidget::close);
        });
    }
    exec();
    return 0;
}

} // namespace zorvane
