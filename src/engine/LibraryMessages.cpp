#include "LibraryMessages.h"

#include "ConversionState.h"

#include <cstdio>

namespace zorvane {

namespace {

thread_local ConversionState* currentRun = nullptr;

} // namespace

LibraryMessages::LibraryMessages(ConversionState& state) : previous(currentRun) {
    currentRun = &state;
}

LibraryMessages::~LibraryMessages() {
    currentRun = previous;
}

void LibraryMessages::Post(const char* library, const char* source, const char* format,
                           va_list arguments) {
    if (!currentRun || !format) {
        return;
    }
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    QString line = QString::fromLatin1(library);
    if (source && *source) {
        line += u' ' + QString::fromLocal8Bit(source);
    }
    // LAME ends its messages with a line break; the log has lines of its own.
    currentRun->PostLog(line + QStringLiteral(": ") + QString::fromLocal8Bit(text).trimmed(),
                        LogWarning);
}

} // namespace zorvane
