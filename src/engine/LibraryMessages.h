#pragma once

#include <cstdarg>

namespace zorvane {

class ConversionState;

// libsox and LAME print what they have to say to standard error, with no
// file name: in a batch nobody could tell which file a "tempo clipped"
// belonged to. Their message hooks come here instead, and each message goes
// to the log of the file that the calling thread is working on, as a
// warning line. A stage thread names its run's state for as long as an
// object of this class lives; messages on threads that name none are dropped.
class LibraryMessages {
public:
    explicit LibraryMessages(ConversionState& state);
    ~LibraryMessages();
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

    // Posts "<library> <source>: <message>" (the source is libsox's effect
    // name, or empty) to the calling thread's run, if it has one.
    static void Post(const char* library, const char* source, const char* format,
                     va_list arguments);

private:
    ConversionState* previous;
};

} // namespace zorvane
