// The process's standard output and standard error as the library's
// messages reach them: --help and --version, "Try '... --help'.", the
// refusals of a command and its progress line.  Every write of the
// libraries to the two streams goes through here.
//
// A build for a host that owns the console (the R package: R's console is
// no C stream, and a package may not write to stdout or stderr) defines
// QUORVANE_HOST_CONSOLE; then nothing here names the C streams, and the
// texts go to the sink the host sets (SetConsoleSink), or nowhere.  The
// commands' builds write the bytes to the C streams as they are.
#pragma once

namespace support {

enum class Stream { kOutput, kError };

// WriteStream: `text` (NUL-terminated) to the stream, flushed.
//   Given:    stream  Stream
//             text    the bytes to write
//   Returned: false when the stream refuses the bytes or the flush (errno
//             tells why); true under a host's console
bool WriteStream(Stream stream, const char* text);

// IsTerminal: whether the stream is a terminal (isatty); false under a
// host's console, whose lines are the host's.
bool IsTerminal(Stream stream);

// ConsoleSink: where a host's build sends the texts: called with the
// stream and the text, from the thread that writes it.
using ConsoleSink = void (*)(Stream stream, const char* text);

// SetConsoleSink: the host's sink (null: the texts are dropped).  Only a
// build with QUORVANE_HOST_CONSOLE uses it; a command's build ignores it.
void SetConsoleSink(ConsoleSink sink);

}  // namespace support
