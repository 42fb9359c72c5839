#pragma once

#include <QApplication>
#include <QStringList>

namespace zorvane {

// Zorvane's application: one copy per user and program file, which a later
// start brings to the front (handing it the files it was started with), the
// per-user settings store's name, and the main window run until it closes.
class CVELTApp : public QApplication {
    Q_OBJECT
public:
    CVELTApp(int& argc, char** argv);

    // The whole start and run; returns the process's exit status: 0 after a
    // normal close, and also for a later copy that handed over to the first.
    int InitInstance();

    // The files and folders named on the command line, made absolute; the
    // options of the toolkit (-style, -platform ...) are already gone. "--"
    // ends the options: what follows is a path even when it starts with "-".
    // Paths that name nothing go to `missing` (when given), not the result;
    // an option this program does not know goes to `unknown`.
    static QStringList PathArguments(const QStringList& arguments, QStringList* missing = nullptr,
                                     QStringList* unknown = nullptr);

    // What `zorvane --help` prints.
    static QString UsageText();
    // Answers --help (-h) and --version (-v) on standard output; returns
    // true when it did, and the program then ends without opening a window.
    // Looks at the raw arguments, before any display is needed.
    static bool AnswerInformationRequest(int argc, char** argv);
};

} // namespace zorvane
