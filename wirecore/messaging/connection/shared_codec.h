// The shared codec: the one MessageCodec that every connection of the
// process frames and unframes its messages with.
//
// Start-up calls InitSharedCodec() once, on one thread, after main() has
// begun (so after program initialisation built the registry) and before the
// first connection starts; the workers then take SharedCodec() anew for
// every read and write. A further call builds a new codec with the value
// that MaxMessageSize holds then; it must not overlap a running connection
// worker.
//
// Thread safety: InitSharedCodec() publishes the finished codec with release
// order and SharedCodec() reads it with acquire order, and the codec is only
// read afterwards, so any number of threads may use SharedCodec() at once.
// No lock is taken.
#pragma once

#include <cstdint>

#include "wirecore/messaging/codec/codec.h"

namespace wirecore::messaging {

// The built-in default of MaxMessageSize: 16 MiB. A payload is one record of
// texts and integers, so this leaves any sane message far below the limit,
// while one frame can make its reader claim no more than 16 MiB before a
// single payload byte has arrived (the buffer is created at its announced
// length). The fuzz target's per-allocation limit rests on this number.
inline constexpr std::int64_t kDefaultMaxMessageSize = std::int64_t{16} << 20;

// The largest payload length, in bytes, that the shared codec's reader
// accepts (inclusive). Holds kDefaultMaxMessageSize from program start.
// Nothing in this library writes it; a program that wants another limit sets
// it before it calls InitSharedCodec(), which copies it. A change made
// afterwards does not reach the shared codec until the next InitSharedCodec().
extern std::int64_t MaxMessageSize;

// Builds a codec of the thirteen kinds of messageRegistry() with
// MaxMessageSize as its limit, and makes it the shared codec. A codec that
// it replaces is never freed, so a stale reference to it stays valid.
void InitSharedCodec();

// Returns true once InitSharedCodec() has been called.
bool HasSharedCodec() noexcept;

// The shared codec. Before the first InitSharedCodec() this is a codec that
// knows no kinds, so every read and write fails with ErrUnknownMessageType
// instead of crashing; calling it then is a caller's error all the same.
const MessageCodec& SharedCodec() noexcept;

}  // namespace wirecore::messaging
